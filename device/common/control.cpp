// The device's control interface as seen from outside the shell.
#include <windows.h>
#include "control.h"

#include <strsafe.h>
#include <cwchar>

#include "device_logic.h"
#include "device_state.h"

namespace device {

HWND FindShellWindow()
{
    return FindWindowW(kShellClass, kShellTitle);
}

bool SendShellCommand(const wchar_t* command, DWORD timeoutMs, LRESULT* result)
{
    HWND shell = FindShellWindow();
    if (!shell)
        return false;
    size_t len = 0;
    if (FAILED(StringCchLengthW(command, kMaxCommandChars + 1, &len)))
        return false;
    COPYDATASTRUCT cds{};
    cds.dwData = kCommandTag;
    cds.cbData = static_cast<DWORD>(len * sizeof(wchar_t));
    cds.lpData = const_cast<wchar_t*>(command);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(shell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, timeoutMs,
                             &answer))
        return false;
    if (result)
        *result = static_cast<LRESULT>(answer);
    return true;
}

// Waits for cond() with a time limit, checking every 20 ms.
template <typename Cond>
static bool WaitFor(DWORD timeoutMs, Cond cond)
{
    ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (cond())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(20);
    }
}

bool WaitForBoot(DWORD afterBootCount, DWORD timeoutMs)
{
    return WaitFor(timeoutMs, [&] {
        DWORD booted = 0, count = 0;
        return FindShellWindow() && ReadDeviceDword(kBootedValue, &booted) && booted == 1 &&
               ReadDeviceDword(kBootCountValue, &count) && count > afterBootCount;
    });
}

HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs)
{
    HWND found = nullptr;
    WaitFor(timeoutMs, [&] {
        found = FindWindowW(className, title);
        return found && IsWindowVisible(found);
    });
    return found && IsWindowVisible(found) ? found : nullptr;
}

bool Tap(int x, int y, DWORD holdMs)
{
    // The position travels with each event (absolute, normalised to the desktop), so the tap
    // lands where asked whatever the pointer did in between.
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    if (cx <= 1 || cy <= 1)
        return false;
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((x * 65535LL + (cx - 1) / 2) / (cx - 1));
    in.mi.dy = static_cast<LONG>((y * 65535LL + (cy - 1) / 2) / (cy - 1));
    in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    if (SendInput(1, &in, sizeof in) != 1)
        return false;
    in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
    if (SendInput(1, &in, sizeof in) != 1)
        return false;
    if (holdMs)
        Sleep(holdMs);  // the pen stays down: that is the gesture itself
    in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
    return SendInput(1, &in, sizeof in) == 1;
}

bool PressKey(WORD vk)
{
    INPUT in[2]{};
    in[0].type = INPUT_KEYBOARD;
    in[0].ki.wVk = vk;
    in[1] = in[0];
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, in, sizeof in[0]) == 2;
}

bool StartDeviceProgram(const wchar_t* program, const wchar_t* args, PROCESS_INFORMATION* started)
{
    wchar_t path[MAX_PATH];
    if (!DeviceToHostPath(program, path, MAX_PATH))
        return false;
    // Bare names: the device's own programs in \Windows come first.
    if (!wcschr(path, L'\\') && !wcschr(path, L':')) {
        wchar_t inWindows[MAX_PATH];
        if (GetWindowsDirectoryW(inWindows, MAX_PATH) && SUCCEEDED(StringCchCatW(inWindows, MAX_PATH, L"\\")) &&
            SUCCEEDED(StringCchCatW(inWindows, MAX_PATH, path)) &&
            GetFileAttributesW(inWindows) != INVALID_FILE_ATTRIBUTES)
            StringCchCopyW(path, MAX_PATH, inWindows);
    }
    wchar_t commandLine[2 * MAX_PATH + 8];
    if (FAILED(StringCchPrintfW(commandLine, ARRAYSIZE(commandLine), args && args[0] ? L"\"%s\" %s" : L"\"%s\"",
                                path, args)))
        return false;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const wchar_t* app = wcschr(path, L'\\') ? path : nullptr;
    // Detached: a device program must not hold on to the caller's console or pipes (a script
    // that reads devicectl's output would otherwise wait for the program to end).
    if (!CreateProcessW(app, commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, L"C:\\", &si, &pi))
        return false;
    if (started) {
        *started = pi;
    } else {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return true;
}

bool MarkKeepOnReset(DWORD pid, bool keep)
{
    wchar_t list[2048];
    if (!ReadDeviceMultiString(kKeepOnResetValue, list, ARRAYSIZE(list)))
        ZeroMemory(list, sizeof list);
    wchar_t id[16];
    StringCchPrintfW(id, ARRAYSIZE(id), L"%lu", pid);
    // Rebuild the list without this id, then add it back when keeping.
    wchar_t rebuilt[2048]{};
    size_t used = 0;
    for (const wchar_t* e = list; *e; e += wcslen(e) + 1) {
        size_t n = wcslen(e);
        if (wcscmp(e, id) == 0 || used + n + 2 >= ARRAYSIZE(rebuilt))
            continue;
        wmemcpy(rebuilt + used, e, n + 1);
        used += n + 1;
    }
    if (keep) {
        size_t n = wcslen(id);
        if (used + n + 2 >= ARRAYSIZE(rebuilt))
            return false;
        wmemcpy(rebuilt + used, id, n + 1);
        used += n + 1;
    }
    rebuilt[used] = 0;
    return WriteDeviceMultiString(kKeepOnResetValue, rebuilt, used + 1);
}

}  // namespace device
