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
#include <string>
#include <vector>

#include <ce/ce.h>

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
    const bool applied = AllThreadsAt(helpers[0].Id(), (rounds - 1) % 2 ? 5 : 4);
    wprintf(L"programs %d, in the database %d, rounds %d\n", programs, database, rounds);
    wprintf(L"refresh with %d priority changes: median %.1f ms (min %.1f, max %.1f)\n", database, Median(changing),
            *std::min_element(changing.begin(), changing.end()), *std::max_element(changing.begin(), changing.end()));
    wprintf(L"refresh without changes:       median %.1f ms (min %.1f, max %.1f)\n", Median(unchanged),
            *std::min_element(unchanged.begin(), unchanged.end()),
            *std::max_element(unchanged.begin(), unchanged.end()));
    wprintf(L"levels applied: %ls\n", applied ? L"yes" : L"NO");
    // The same medians as key and value, for scripts/bench.sh.
    wprintf(L"pass.changes %.1f\npass.nochanges %.1f\n", Median(changing), Median(unchanged));
    Breakdown(helpers[0].Id());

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
