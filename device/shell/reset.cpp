// Soft reset: every program but the shell ends, then the startup folder runs again. Programs get
// WM_CLOSE first and are terminated when they do not end in time. ExitWindowsEx is no use here:
// under Wine it ends every windowed process of the prefix, the test runners with them.
#include <windows.h>
#include <tlhelp32.h>
#include <utility>
#include <strsafe.h>

#include "device_state.h"
#include "shell.h"

namespace shell {

static constexpr size_t kMaxVictims = 256;
static constexpr DWORD kCloseWaitMs = 2000;
static constexpr DWORD kTerminateWaitMs = 3000;

struct Victim {
    DWORD pid;
    HANDLE process;
    wchar_t name[MAX_PATH];
};

static size_t CollectVictims(Victim* victims, size_t capacity)
{
    // Both system folders go to IsKeptOnReset. A failed call leaves its buffer as L"", and the
    // empty WOW64 folder then skips the second check.
    wchar_t system[MAX_PATH] = L"", wow[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    GetSystemWow64DirectoryW(wow, MAX_PATH);
    wchar_t keep[2048];
    // When the keep list cannot be read, the buffer is cleared so that leftover stack bytes are
    // never read as names.
    if (!device::ReadDeviceMultiString(device::kKeepOnResetValue, keep, ARRAYSIZE(keep)))
        ZeroMemory(keep, sizeof keep);

    size_t n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
        device::DeviceLog(L"reset: no process snapshot (error %lu)", GetLastError());
        return 0;
    }
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        // OpenProcess can fail for some processes. In that case no image path is queried, and the
        // process is only logged and left running unless it is kept.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     pe.th32ProcessID);
        wchar_t image[MAX_PATH] = L"";
        DWORD size = MAX_PATH;
        if (process && !QueryFullProcessImageNameW(process, 0, image, &size))
            image[0] = 0;
        device::ProcessRecord record{pe.th32ProcessID, pe.szExeFile, image};
        DWORD self = GetCurrentProcessId();
        bool kept = device::IsKeptOnReset(record, self, system, keep) ||
                    (wow[0] && device::IsKeptOnReset(record, self, wow, keep));
        // Kept processes are skipped without logging. Processes that could not be opened are
        // skipped with a log line.
        if (kept || !process) {
            if (!kept)
                device::DeviceLog(L"reset: cannot open %s (%lu), left running", pe.szExeFile, pe.th32ProcessID);
            if (process)
                CloseHandle(process);
            continue;
        }
        // The handle just opened is closed before breaking. Processes beyond capacity are found by
        // the next round's fresh snapshot.
        if (n == capacity) {
            CloseHandle(process);
            device::DeviceLog(L"reset: more than %u programs; the rest ends in the next round", unsigned(capacity));
            break;
        }
        victims[n].pid = pe.th32ProcessID;
        victims[n].process = process;
        StringCchCopyW(victims[n].name, MAX_PATH, pe.szExeFile);
        ++n;
    }
    CloseHandle(snap);
    return n;
}

// Posts WM_CLOSE to every top-level window whose process is in the list, skipping IME windows. It
// returns TRUE so that enumeration goes on.
static BOOL CALLBACK CloseWindowsOf(HWND hwnd, LPARAM param)
{
    auto* victims = reinterpret_cast<const std::pair<const Victim*, size_t>*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[32];
    if (GetClassNameW(hwnd, cls, ARRAYSIZE(cls)) && wcscmp(cls, L"IME") == 0)
        return TRUE;
    for (size_t i = 0; i < victims->second; ++i)
        if (victims->first[i].pid == pid)
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

// A zero-timeout poll: only WAIT_TIMEOUT counts as still running, so a failed wait counts as
// ended.
static bool AllEnded(const Victim* victims, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (WaitForSingleObject(victims[i].process, 0) == WAIT_TIMEOUT)
            return false;
    return true;
}

// Waits for the victims to end while the shell keeps handling its messages (a dying program
// may still send to the taskbar).
static bool WaitEnded(const Victim* victims, size_t n, DWORD limitMs)
{
    // Absolute deadline: with a 2000 ms limit at tick 10000, the loop gives up once the tick
    // reaches 12000.
    ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        if (AllEnded(victims, n))
            return true;
        ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        // Sleeps at most 20 ms, or less when a message arrives, so the processes are polled about
        // every 20 ms.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // WM_QUIT is posted again so the shell's main loop still sees it and exits. The
                // wait reports failure.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

static void EndPrograms()
{
    // Static, because 256 entries of over 500 bytes each would be over 130 KB on the stack.
    static Victim victims[kMaxVictims];
    // Programs may start others while they end: look again until none is left (a few rounds).
    for (int round = 0; round < 4; ++round) {
        // Each round takes a new snapshot. The loop stops early once no process is left to end.
        size_t n = CollectVictims(victims, kMaxVictims);
        if (n == 0)
            return;
        for (size_t i = 0; i < n; ++i)
            device::DeviceLog(L"reset: ending %s (%lu)", victims[i].name, victims[i].pid);
        std::pair<const Victim*, size_t> list{victims, n};
        EnumWindows(CloseWindowsOf, reinterpret_cast<LPARAM>(&list));
        if (!WaitEnded(victims, n, kCloseWaitMs)) {
            // Only processes still running after the close wait are terminated. The others already
            // ended.
            for (size_t i = 0; i < n; ++i) {
                if (WaitForSingleObject(victims[i].process, 0) == WAIT_TIMEOUT) {
                    device::DeviceLog(L"reset: %s (%lu) did not close; terminated", victims[i].name, victims[i].pid);
                    TerminateProcess(victims[i].process, 1);
                }
            }
            if (!WaitEnded(victims, n, kTerminateWaitMs))
                device::DeviceLog(L"reset: some programs are still ending");
        }
        // Handles are released at the end of every round, and the next round opens new ones.
        for (size_t i = 0; i < n; ++i)
            CloseHandle(victims[i].process);
    }
}

void SoftReset()
{
    // Guards against re-entry: WaitEnded dispatches messages, so a second reset request can arrive
    // during EndPrograms.
    if (g_shell.resetting)
        return;
    g_shell.resetting = true;
    // The booted flag stays 0 from here until the startup folder has run.
    device::WriteDeviceDword(device::kBootedValue, 0);
    device::DeviceLog(L"reset: soft reset");
    // Hides the suspend screen first, so it does not stay over the Today screen brought forward
    // below.
    Resume();
    EndPrograms();
    // The last program's windows are gone, so the taskbar must not fall back to it.
    g_shell.lastProgram = nullptr;
    BringTodayForward();
    UpdateTaskbar(true);
    int started = RunStartupFolder();
    DWORD count = 0;
    // If the read fails, count stays 0 and this boot is recorded as 1.
    device::ReadDeviceDword(device::kBootCountValue, &count);
    device::WriteDeviceDword(device::kBootCountValue, count + 1);
    device::WriteDeviceDword(device::kBootedValue, 1);
    device::DeviceLog(L"reset: done (%d startup programs), boot %lu", started, count + 1);
    g_shell.resetting = false;
}

}  // namespace shell
