// Timing of Priowatch (not a test: the machines are shared and noisy). Starts PROGRAMS helper
// programs under as many executable names, puts the first DATABASE of them into a Settings.db
// beside a copy of Priowatch.exe, starts it, and times the refresh message (reload and one pass)
// with SendMessageW; then the monitor's CPU use while idle over IDLE seconds.
//
//   priowatch_bench.exe [PROGRAMS=50] [DATABASE=10] [ROUNDS=10] [IDLE=60]
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "qk/system.h"
#include "task_table.h"
#include "task_test_support.h"

namespace {

double Ms(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::wstring Name(int i)
{
    wchar_t name[32];
    swprintf(name, 32, L"bench_%02d.exe", i);
    return name;
}

// Kernel and user time of every thread of the process (Wine reports no times for another process
// as a whole, but does for its threads).
int64_t CpuTime(DWORD processId)
{
    auto v = [](FILETIME t) { return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    int64_t sum = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        FILETIME c, e, k, u;
        if (thread && GetThreadTimes(thread, &c, &e, &k, &u)) sum += v(k) + v(u);
        if (thread) CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return sum;
}

// Where the time of a pass goes, measured in this process: Wine's own snapshots, the device's
// (the host's programs taken out), the window walk, the image paths, the whole snapshot of the
// monitor and the rows' thread list.
void Breakdown(DWORD someProcess)
{
    static TaskTable table;
    // Once beforehand: the first snapshot of a process judges every process it lists.
    SnapshotTasks(table, true, true, false);
    LARGE_INTEGER t[12];
    QueryPerformanceCounter(&t[0]);
    HANDLE s = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    CloseHandle(s);
    QueryPerformanceCounter(&t[1]);
    s = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    CloseHandle(s);
    QueryPerformanceCounter(&t[2]);
    s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS, 0);
    std::vector<DWORD> ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ce::Process32FirstW(s, &entry); more; more = ce::Process32NextW(s, &entry))
        ids.push_back(entry.th32ProcessID);
    ce::CloseToolhelp32Snapshot(s);
    QueryPerformanceCounter(&t[3]);
    s = ce::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ce::CloseToolhelp32Snapshot(s);
    QueryPerformanceCounter(&t[4]);
    int windows = 0;
    for (HWND w = ce::GetWindow(ce::GetDesktopWindow(), GW_HWNDFIRST); w; w = ce::GetWindow(w, GW_HWNDNEXT)) {
        wchar_t text[64];
        GetClassNameW(w, text, 64);
        GetWindowTextW(w, text, 64);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        IsWindowVisible(w);
        GetParent(w);
        ++windows;
    }
    QueryPerformanceCounter(&t[5]);
    for (DWORD id : ids) {
        HANDLE p = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
        wchar_t path[MAX_PATH];
        if (p) ce::GetModuleFileNameW(p, path, MAX_PATH);
        if (p) CloseHandle(p);
    }
    QueryPerformanceCounter(&t[6]);
    for (DWORD id : ids) {
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        FILETIME c, e, k, u;
        if (p) GetProcessTimes(p, &c, &e, &k, &u);
        if (p) CloseHandle(p);
    }
    QueryPerformanceCounter(&t[7]);
    SnapshotTasks(table, true, true, false);
    QueryPerformanceCounter(&t[8]);
    static ThreadList threads;
    ReadRowThreads(table, threads);
    QueryPerformanceCounter(&t[9]);
    int level = 0;
    GetAveragePriority(table, someProcess, &level);
    QueryPerformanceCounter(&t[10]);
    SetProcessPriority(table, someProcess, level);
    QueryPerformanceCounter(&t[11]);
    wprintf(L"in this process: process snapshot %.1f ms, thread snapshot %.1f ms; without the host's programs: "
            L"process snapshot %.1f ms (%d processes), thread snapshot %.1f ms; window walk %.1f ms (%d windows); "
            L"image paths %.1f ms; creation times %.1f ms; SnapshotTasks (monitor flags, %d rows) %.1f ms; "
            L"thread list of the rows %.1f ms; GetAveragePriority %.1f ms, "
            L"SetProcessPriority %.1f ms\n",
            Ms(t[0], t[1]), Ms(t[1], t[2]), Ms(t[2], t[3]), static_cast<int>(ids.size()), Ms(t[3], t[4]),
            Ms(t[4], t[5]), windows, Ms(t[5], t[6]), Ms(t[6], t[7]), table.rowCount, Ms(t[7], t[8]),
            Ms(t[8], t[9]), Ms(t[9], t[10]), Ms(t[10], t[11]));
}

// The window walk as each version of the snapshot asks it, and the other steps of a pass one by
// one, each the median of several repetitions (the machine is shared: single figures jump).
struct WalkCount {
    int windows = 0;
    int titled = 0;
};

BOOL CALLBACK CountWindow(HWND w, LPARAM param)
{
    WalkCount& c = *reinterpret_cast<WalkCount*>(param);
    wchar_t title[260] = L"";
    GetWindowTextW(w, title, 260);
    ++c.windows;
    if (title[0]) ++c.titled;
    return TRUE;
}

// Before: title, then class, parent, visibility and process of every titled window.
BOOL CALLBACK AskAsBefore(HWND w, LPARAM)
{
    wchar_t title[260] = L"", className[260] = L"";
    GetWindowTextW(w, title, 260);
    if (!title[0]) return TRUE;
    GetClassNameW(w, className, 260);
    GetParent(w);
    IsWindowVisible(w);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return TRUE;
}

// Now: class (the input-method windows end there), title, style (visibility, and whether a parent
// is possible), process.
BOOL CALLBACK AskAsNow(HWND w, LPARAM)
{
    wchar_t title[260] = L"", className[260] = L"";
    GetClassNameW(w, className, 260);
    if (wcscmp(className, L"IME") == 0 || wcscmp(className, L"Ime") == 0) return TRUE;
    GetWindowTextW(w, title, 260);
    if (!title[0]) return TRUE;
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    if ((style & (WS_POPUP | WS_CHILD)) && GetParent(w)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return TRUE;
}

template <typename Step>
double MedianMs(int times, Step step)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        step();
        QueryPerformanceCounter(&b);
        ms.push_back(Ms(a, b));
    }
    return Median(ms);
}

void Steps(int times, const std::wstring& settings)
{
    static TaskTable table;
    static ThreadList threads;
    static constexpr SettingsReadLog kLog{kLogMonitor, L"%d", L"%d %s %d"};
    ReadSettingsFile(table, settings.c_str(), kLog);  // the monitor's records: its saved programs
    SnapshotTasks(table, true, true, false);  // every process judged once beforehand
    WalkCount count;
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
    std::vector<HWND> rowWindows;
    std::vector<DWORD> rowIds;
    for (int i = 0; i < table.rowCount; ++i) {
        if (table.rows[i].window) rowWindows.push_back(table.rows[i].window);
        if (table.rows[i].running) rowIds.push_back(table.rows[i].processId);
    }
    auto snapshot = [](DWORD flags) {
        HANDLE s = ce::CreateToolhelp32Snapshot(flags, 0);
        ce::CloseToolhelp32Snapshot(s);
    };
    const double processes = MedianMs(times, [&] { snapshot(TH32CS_SNAPPROCESS | ce::TH32CS_SNAPNOHEAPS); });
    const double threadsOnly = MedianMs(times, [&] { snapshot(TH32CS_SNAPTHREAD); });
    const double both = MedianMs(times, [&] { snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | ce::TH32CS_SNAPNOHEAPS); });
    const double rawBoth = MedianMs(times, [&] {
        HANDLE s = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
        CloseHandle(s);
    });
    // Wine's snapshot asks the system for its process list starting from a 4 KB buffer, doubling
    // it until the list fits (each try a whole query); the same list asked once, in a buffer that
    // fits.
    using QuerySystem = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    const auto query =
        reinterpret_cast<QuerySystem>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    static std::vector<BYTE> buffer;
    const double queryDoubling = MedianMs(times, [&] {
        for (ULONG size = 4096;; size *= 2) {
            buffer.resize(size);
            if (query(5, buffer.data(), size, nullptr) != static_cast<LONG>(0xC0000004)) break;
        }
    });
    ULONG needed = 0;
    buffer.resize(1 << 20);
    query(5, buffer.data(), 1 << 20, &needed);
    const double queryOnce = MedianMs(times, [&] { query(5, buffer.data(), 1 << 20, nullptr); });
    wprintf(L"system process list (%lu bytes): from 4 KB doubling %.1f ms, in one buffer that fits %.1f ms\n", needed,
            queryDoubling, queryOnce);
    const double walkBefore = MedianMs(times, [&] { EnumWindows(AskAsBefore, 0); });
    const double walkNow = MedianMs(times, [&] { EnumWindows(AskAsNow, 0); });
    const double reask = MedianMs(times, [&] {
        wchar_t text[260];
        for (HWND w : rowWindows) {
            GetClassNameW(w, text, 260);
            GetWindowTextW(w, text, 260);
        }
    });
    // Each row's process opened, asked (or not) and closed again.
    auto eachOpened = [&](auto ask) {
        return MedianMs(times, [&] {
            for (DWORD id : rowIds) {
                HANDLE p = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
                if (!p) continue;
                ask(p);
                CloseHandle(p);
            }
        });
    };
    wchar_t path[MAX_PATH];
    const double pathsHost = eachOpened([&](HANDLE p) {
        DWORD size = MAX_PATH;
        QueryFullProcessImageNameW(p, 0, path, &size);
    });
    const double pathsDevice = eachOpened([&](HANDLE p) { ce::GetModuleFileNameW(p, path, MAX_PATH); });
    const double openClose = eachOpened([](HANDLE) {});
    const double snapshotTasks = MedianMs(times, [&] { SnapshotTasks(table, true, true, false); });
    const double withThreads = MedianMs(
        times, [&] { SnapshotTasksAndThreads(table, true, true, false, threads, ThreadScope::SavedPrograms); });
    const double savedOnly = MedianMs(times, [&] {
        SnapshotTasksAndThreads(table, true, true, false, threads, ThreadScope::SavedPrograms, RowScope::SavedPrograms);
    });
    const double levels = MedianMs(times, [&] {
        for (int i = 0; i < table.rowCount; ++i)
            if (table.rows[i].inDatabase && table.rows[i].running)
                AverageThreadLevel(threads, table.rows[i].processId, kNormalPriority);
    });
    wprintf(L"steps (median of %d): process snapshot %.1f ms, thread snapshot %.1f, both in one %.1f (Wine's own "
            L"%.1f); window walk of %d windows (%d titled) as before %.1f, as now %.1f; class and title of %d "
            L"rows asked again %.1f; paths of %d rows: host's call %.1f, device's (kept) %.1f, of which "
            L"OpenProcess+CloseHandle %.1f; SnapshotTasks %.1f; with the threads %.1f; the saved programs' "
            L"rows only %.1f; levels of the saved programs' %d threads %.1f\n",
            times, processes, threadsOnly, both, rawBoth, count.windows, count.titled, walkBefore, walkNow,
            static_cast<int>(rowWindows.size()), reask, static_cast<int>(rowIds.size()), pathsHost, pathsDevice,
            openClose, snapshotTasks, withThreads, savedOnly, static_cast<int>(threads.threads.size()), levels);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetCurrentDirectoryW(L"C:\\");
    const int programs = argc > 1 ? _wtoi(argv[1]) : 50;
    const int database = argc > 2 ? _wtoi(argv[2]) : 10;
    const int rounds = argc > 3 ? _wtoi(argv[3]) : 10;
    const int idleSeconds = argc > 4 ? _wtoi(argv[4]) : 60;

    TempFolder dir;
    std::vector<uidriver::Process> helpers;
    for (int i = 0; i < programs; ++i) {
        const std::wstring exe = dir / Name(i);
        CopyFileW(HelperPath().c_str(), exe.c_str(), FALSE);
        helpers.push_back(StartHelper(L"\"--title=Bench " + std::to_wstring(i) + L"\" --threads=2", exe));
        if (!helpers.back().Valid()) {
            fwprintf(stderr, L"helper %d did not start\n", i);
            return 1;
        }
    }
    const std::wstring program = dir / L"Priowatch.exe";
    CopyFileW(uidriver::JoinPath(uidriver::WindowsPathFromEnv(L"QK_BIN_DIR"), L"Priowatch.exe").c_str(),
              program.c_str(), FALSE);

    auto writeDatabase = [&](int level) {
        Bytes file;
        PutU16(file, static_cast<unsigned>(database));
        for (int i = 0; i < database; ++i) {
            const Bytes r = RecordBytes(L"Bench", Name(i), dir / Name(i), level);
            file.insert(file.end(), r.begin(), r.end());
        }
        WriteFileBytes(dir / L"Settings.db", file);
    };
    writeDatabase(5);

    uidriver::Process monitor = uidriver::StartProgram(program);
    HWND window = nullptr;
    if (!uidriver::WaitUntil([&] { return (window = FindPriowatchWindow()) != nullptr; })) {
        fwprintf(stderr, L"Priowatch did not start\n");
        return 1;
    }
    const UINT refresh = RegisterWindowMessageW(kRefreshMessageName);

    // Each round: a new level for the database programs (every one of them is set), then the
    // same file again (every one is only checked).
    std::vector<double> changing, unchanged;
    // The monitor's own CPU time over all the refreshes: steadier than the wall time on a shared
    // machine, where a pass waits its turn for a processor and for the window server.
    const int64_t cpuBefore = CpuTime(monitor.Id());
    for (int r = 0; r < rounds; ++r) {
        writeDatabase(r % 2 ? 5 : 4);
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        SendMessageW(window, refresh, 0, 0);
        QueryPerformanceCounter(&t1);
        SendMessageW(window, refresh, 0, 0);
        QueryPerformanceCounter(&t2);
        changing.push_back(Ms(t0, t1));
        unchanged.push_back(Ms(t1, t2));
    }
    const double cpuPerPass = rounds > 0 ? (CpuTime(monitor.Id()) - cpuBefore) / 10000.0 / (2.0 * rounds) : 0;
    const bool applied = AllThreadsAt(helpers[0].Id(), (rounds - 1) % 2 ? 5 : 4);
    wprintf(L"programs %d, in the database %d, rounds %d\n", programs, database, rounds);
    wprintf(L"refresh with %d priority changes: median %.1f ms (min %.1f, max %.1f)\n", database, Median(changing),
            *std::min_element(changing.begin(), changing.end()), *std::max_element(changing.begin(), changing.end()));
    wprintf(L"refresh without changes:       median %.1f ms (min %.1f, max %.1f)\n", Median(unchanged),
            *std::min_element(unchanged.begin(), unchanged.end()),
            *std::max_element(unchanged.begin(), unchanged.end()));
    wprintf(L"levels applied: %ls\n", applied ? L"yes" : L"NO");
    wprintf(L"the monitor's CPU time per refresh (both kinds, %d refreshes): %.2f ms\n", 2 * rounds, cpuPerPass);
    // The same medians as key and value, for scripts/bench.sh.
    wprintf(L"pass.changes %.1f\npass.nochanges %.1f\n", Median(changing), Median(unchanged));
    Breakdown(helpers[0].Id());
    Steps(7, dir / L"Settings.db");

    if (idleSeconds > 0) {
        const int64_t before = CpuTime(monitor.Id());
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        Sleep(static_cast<DWORD>(idleSeconds) * 1000);  // the measured interval itself
        QueryPerformanceCounter(&t1);
        const int64_t used = CpuTime(monitor.Id()) - before;
        const double ms = used / 10000.0;
        wprintf(L"idle %d s (its 20-second passes included): CPU %.1f ms = %.3f %%\n", idleSeconds, ms,
                ms * 100.0 / Ms(t0, t1));
        wprintf(L"idle.priowatch %.3f\n", ms * 100.0 / Ms(t0, t1));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    monitor.WaitForExit();
    return applied ? 0 : 1;
}
