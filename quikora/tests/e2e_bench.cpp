// Timings of the suite on a booted device (not a test: the machines are shared and noisy), run by
// scripts/bench.sh inside the device as quikora_e2e_test.exe --benchmark MODE [ARGUMENTS]. Each
// figure is printed as one line "key value" (medians in ms, CPU in percent of one processor):
//
//   start RUNS                   Quikora and Wine's taskmgr.exe in turn, each from its start until
//                                a visible window of it has painted everything
//   paint RUNS                   one full-page paint of Quikora (ten per run) and, in turn, of a
//                                plain screen-sized window that paints one fill (the floor)
//   unanswered PROGRAMS SECONDS  with PROGRAMS helper programs showing windows: the longest time
//                                Quikora's window (on its tasks page, in front) and then
//                                taskmgr.exe's leave a message unanswered, over SECONDS each
//   idle SECONDS                 CPU use of Tapquit and Chargeline over SECONDS; a program that
//                                shows no window (still a stub that ends at once) is reported so
//                                and skipped
//   refresh PROGRAMS RUNS        with PROGRAMS helper programs showing windows: the tasks page's
//                                refresh button pressed RUNS times; the longest time Quikora's
//                                window leaves a message unanswered while a refresh runs (from
//                                the press until the new list is in place), and the refresh's
//                                time from the press
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "device_state.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kInstall[] = L"C:\\Program Files\\Quikora\\";
constexpr wchar_t kTaskmgr[] = L"C:\\windows\\system32\\taskmgr.exe";
constexpr wchar_t kGuiLog[] = L"C:\\QK.gui.txt";
constexpr wchar_t kHelperExe[] = L"qk_task_helper.exe";
constexpr DWORD kLimitMs = 20000;

std::wstring InstallPath(const wchar_t* file)
{
    return std::wstring(kInstall) + file;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Now()
{
    LARGE_INTEGER frequency, t;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Waits until the window has no region left to paint and has finished the message it was on.
bool Painted(HWND window)
{
    return WaitUntil(
        [&] {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
            return !GetUpdateRect(window, nullptr, FALSE);
        },
        kLimitMs, 1);
}

// The first visible top-level window of the process, or nullptr.
HWND VisibleWindowOf(DWORD processId)
{
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->processId || !IsWindowVisible(w) || GetParent(w))
                return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Starts the program and waits until a visible window of it has painted everything: the time the
// owner waits from the tap to a usable window. The window through *window; -1 on failure.
double StartToVisible(const std::wstring& program, Process* process, HWND* window, const std::wstring& arguments = L"")
{
    const double t0 = Now();
    *process = StartProgram(program, arguments);
    if (!process->Valid())
        return -1;
    *window = nullptr;
    if (!WaitUntil([&] { return (*window = VisibleWindowOf(process->Id())) != nullptr; }, kLimitMs, 1) ||
        !Painted(*window))
        return -1;
    return Now() - t0;
}

void Stop(Process& process)
{
    if (process.Valid() && process.IsRunning())
        process.Terminate();
}

void SetProductDword(const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Torvane\\Quikora", name, REG_DWORD, &value, sizeof value);
}

int Start(int runs)
{
    SetProductDword(L"EnableDebug", 0);
    // Quikora, Wine's taskmgr and the floor: a plain window program that shows one window.
    struct Starter {
        const char* key;
        std::wstring program;
        std::vector<double> ms;
    } starters[] = {{"quikora", InstallPath(L"Quikora.exe"), {}},
                    {"taskmgr", kTaskmgr, {}},
                    {"floor", JoinPath(WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), kHelperExe), {}}};
    // In turn, so that a slower or faster stretch of the shared machine falls on all.
    for (int i = 0; i < runs; ++i) {
        for (Starter& s : starters) {
            Process process;
            HWND window = nullptr;
            const double ms = StartToVisible(s.program, &process, &window);
            Stop(process);
            if (ms < 0) {
                fprintf(stderr, "benchmark: %s did not come up\n", s.key);
                return 1;
            }
            s.ms.push_back(ms);
        }
    }
    for (const Starter& s : starters)
        printf("start.%s %.0f\n", s.key, Median(s.ms));
    return 0;
}

// Ten full-window paints of the window, each from the invalidation until nothing is left to paint.
void TenPaints(HWND window, std::vector<double>* paints)
{
    for (int p = 0; p < 10; ++p) {
        const double t0 = Now();
        InvalidateRect(window, nullptr, FALSE);
        Painted(window);
        paints->push_back(Now() - t0);
    }
}

// Quikora's page and, in turn, the floor: a plain screen-sized window that paints one fill (what
// the measurement itself costs).
int Paint(int runs)
{
    SetProductDword(L"EnableDebug", 0);
    const std::wstring floorProgram = JoinPath(WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), kHelperExe);
    std::vector<double> paints, floor;
    for (int i = 0; i < runs; ++i) {
        Process process;
        HWND window = nullptr;
        if (StartToVisible(InstallPath(L"Quikora.exe"), &process, &window) < 0) {
            fprintf(stderr, "benchmark: Quikora did not come up\n");
            return 1;
        }
        TenPaints(window, &paints);
        Stop(process);
        if (StartToVisible(floorProgram, &process, &window, L"--screen") < 0) {
            fprintf(stderr, "benchmark: the plain window did not come up\n");
            return 1;
        }
        TenPaints(window, &floor);
        Stop(process);
    }
    printf("paint.quikora %.1f\n", Median(paints));
    printf("paint.floor %.1f\n", Median(floor));
    return 0;
}

// The longest round trip of a message through the window's queue over the given time.
double LongestUnanswered(HWND window, int seconds)
{
    double longest = 0;
    const double end = Now() + seconds * 1000.0;
    while (Now() < end) {
        const double t0 = Now();
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
        longest = std::max(longest, Now() - t0);
        Sleep(5);
    }
    return longest;
}

// PROGRAMS helper programs, each showing a window with two threads of its own beside it; false
// (told) when one does not come up.
bool StartHelpers(int programs, std::vector<Process>* helpers)
{
    const std::wstring helperPath = JoinPath(WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), kHelperExe);
    for (int i = 0; i < programs; ++i) {
        const std::wstring title = L"Bench helper " + std::to_wstring(i);
        helpers->push_back(StartProgram(helperPath, QuoteArgument(L"--title=" + title) + L" --threads=2"));
        if (!helpers->back().Valid() ||
            !WaitForWindow(L"QKTASKHELPER", title.c_str(), kLimitMs, helpers->back().Id())) {
            fprintf(stderr, "benchmark: helper %d did not come up\n", i);
            return false;
        }
    }
    return true;
}

// Quikora started with its log on, on its tasks page; the window through *window. False (told)
// when it does not come up or the page does not open.
bool StartOnTasksPage(Process* quikora, HWND* window)
{
    SetProductDword(L"EnableDebug", 1);
    DeleteFileW(kGuiLog);
    if (StartToVisible(InstallPath(L"Quikora.exe"), quikora, window) < 0) {
        fprintf(stderr, "benchmark: Quikora did not come up\n");
        return false;
    }
    DWORD width = 0;
    device::ReadDeviceDword(L"ScreenWidth", &width);
    const int s = width >= 480 ? 2 : 1;  // the menu's first line
    if (!Tap(*window, POINT{100 * s, 20 * s}) ||
        !WaitUntil([] { return CountLinesStartingWith(kGuiLog, "currp 1") > 0; }, kLimitMs)) {
        fprintf(stderr, "benchmark: the tasks page did not open\n");
        return false;
    }
    return true;
}

int Unanswered(int programs, int seconds)
{
    std::vector<Process> helpers;
    if (!StartHelpers(programs, &helpers))
        return 1;

    // Quikora on its tasks page, in front, so that its 3.5-second refresh runs.
    Process quikora;
    HWND window = nullptr;
    int rc = 0;
    if (!StartOnTasksPage(&quikora, &window)) {
        rc = 1;
    } else {
        if (GetForegroundWindow() != window)
            fprintf(stderr, "benchmark: Quikora is not in front; its refresh will not run\n");
        printf("unanswered.quikora.%d %.0f\n", programs, LongestUnanswered(window, seconds));
    }
    Stop(quikora);
    SetProductDword(L"EnableDebug", 0);

    Process taskmgr;
    if (rc == 0) {
        if (StartToVisible(kTaskmgr, &taskmgr, &window) < 0) {
            fprintf(stderr, "benchmark: taskmgr did not come up\n");
            rc = 1;
        } else {
            printf("unanswered.taskmgr.%d %.0f\n", programs, LongestUnanswered(window, seconds));
        }
    }
    Stop(taskmgr);
    for (Process& helper : helpers)
        Stop(helper);
    return rc;
}

// The tasks page's refresh button pressed RUNS times (from the list's first line, where every
// refresh leaves the focus: Up, then Enter; posted, so that the press itself is not waited on):
// the longest round trip of a message through the window's queue from the press until the list
// is in place ("-GetProcessList done" in the log), and that time itself.
int Refresh(int programs, int runs)
{
    std::vector<Process> helpers;
    if (!StartHelpers(programs, &helpers))
        return 1;
    Process quikora;
    HWND window = nullptr;
    int rc = 0;
    std::vector<double> longest, took;
    // The list read after start-up first: each press below is then the only read running.
    if (!StartOnTasksPage(&quikora, &window) ||
        !WaitUntil([] { return CountLinesStartingWith(kGuiLog, "-GetProcessList done") > 0; }, kLimitMs)) {
        fprintf(stderr, "benchmark: no task list after start-up\n");
        rc = 1;
    }
    for (int i = 0; i < runs && rc == 0; ++i) {
        const int lists = CountLinesStartingWith(kGuiLog, "-GetProcessList done");
        const double t0 = Now();
        for (UINT key : {VK_UP, VK_RETURN}) {
            PostMessageW(window, WM_KEYDOWN, key, 1);
            PostMessageW(window, WM_KEYUP, key, 0xC0000001);
        }
        double worst = 0;
        bool done = false;
        while (!done && Now() - t0 < kLimitMs) {
            const double t = Now();
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
            worst = std::max(worst, Now() - t);
            done = CountLinesStartingWith(kGuiLog, "-GetProcessList done") > lists;
            if (!done)
                Sleep(5);
        }
        if (!done) {
            fprintf(stderr, "benchmark: refresh %d did not finish within %lu ms\n", i + 1, kLimitMs);
            rc = 1;
            break;
        }
        took.push_back(Now() - t0);
        longest.push_back(worst);
        // The page settles (the new list painted) before the next press.
        Painted(window);
    }
    if (rc == 0) {
        printf("refresh.unanswered.%d %.0f\n", programs, Median(longest));
        printf("refresh.unanswered.max.%d %.0f\n", programs, *std::max_element(longest.begin(), longest.end()));
        printf("refresh.took.%d %.0f\n", programs, Median(took));
    }
    Stop(quikora);
    SetProductDword(L"EnableDebug", 0);
    for (Process& helper : helpers)
        Stop(helper);
    return rc;
}

// Kernel and user time of every thread of the process, in 100 ns units.
int64_t CpuTime(DWORD processId)
{
    auto value = [](FILETIME t) { return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    int64_t sum = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        FILETIME c, e, k, u;
        if (thread && GetThreadTimes(thread, &c, &e, &k, &u))
            sum += value(k) + value(u);
        if (thread)
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return sum;
}

// A window of the process: one of its top-level windows, shown or not, or a window it put inside
// another program's window (the add-ons' buttons and bars live in the taskbar).
struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK NoteWindowOf(HWND w, LPARAM p)
{
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != s->processId)
        return TRUE;
    s->found = w;
    return FALSE;
}

BOOL CALLBACK NoteChildWindowOf(HWND w, LPARAM p)
{
    EnumChildWindows(w, NoteWindowOf, p);
    return reinterpret_cast<WindowSearch*>(p)->found ? FALSE : TRUE;
}

HWND WindowOf(DWORD processId)
{
    WindowSearch search{processId, nullptr};
    EnumWindows(NoteWindowOf, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        EnumWindows(NoteChildWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The process of a running copy of the program (by its file name); 0 when none runs.
DWORD RunningCopyOf(const std::wstring& program)
{
    const std::wstring name = program.substr(program.find_last_of(L'\\') + 1);
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name.c_str()) == 0)
            found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

// CPU use over seconds of the add-ons, which show their windows inside the taskbar, beside the
// floor: a plain window program whose timer reads the foreground window every 500 ms (Tapquit's
// period) and every 5 s (Chargeline's). A program that does not come up is reported and left out.
int Idle(int seconds)
{
    const std::wstring helper = JoinPath(WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), kHelperExe);
    struct Program {
        const char* key;
        std::wstring program;
        std::wstring arguments;
        Process process;
        DWORD runningId = 0;  // a copy that was running before, when the started one ended
        int64_t before = 0;
        bool shown = false;
        DWORD Id() const { return runningId ? runningId : process.Id(); }
    } programs[] = {
        {"tapquit", InstallPath(L"Tapquit.exe"), L"", {}},
        {"chargeline", InstallPath(L"Chargeline.exe"), L"", {}},
        {"floor500", helper, L"--foreground-timer=500", {}},
        {"floor5000", helper, L"--foreground-timer=5000", {}},
    };
    SetProductDword(L"EnableDebug", 0);
    for (Program& p : programs) {
        p.process = StartProgram(p.program, p.arguments);
        p.shown = p.process.Valid() &&
                  WaitUntil([&] { return p.process.IsRunning() && WindowOf(p.process.Id()) != nullptr; }, kLimitMs,
                            10);
        // An add-on runs once: a copy the device started already (its switch is on) is the one
        // measured, and the new one ends at once.
        DWORD running = 0;
        if (!p.shown && p.process.Valid() && !p.process.IsRunning() && (running = RunningCopyOf(p.program)) != 0) {
            p.process = Process();
            p.runningId = running;
            p.shown = WindowOf(running) != nullptr;
        }
        if (!p.shown) {
            fprintf(stderr, "benchmark: %s showed no window within %lu ms%s\n", p.key, kLimitMs,
                    p.process.Valid() && !p.process.IsRunning() ? " (it ended)" : "");
            printf("idle.%s none\n", p.key);
        }
    }
    Sleep(2000);  // past the start-up (images loaded, first paint), into the idle timer ticks
    const double t0 = Now();
    for (Program& p : programs)
        if (p.shown)
            p.before = CpuTime(p.Id());
    Sleep(static_cast<DWORD>(seconds) * 1000);  // the measured interval itself
    const double wall = Now() - t0;
    for (Program& p : programs) {
        if (!p.shown)
            continue;
        const double used = static_cast<double>(CpuTime(p.Id()) - p.before) / 10000.0;
        printf("idle.%s %.3f\n", p.key, used * 100.0 / wall);
        Stop(p.process);
    }
    return 0;
}

}  // namespace

// Called from the test entry with --benchmark MODE [ARGUMENTS].
int RunBenchmark(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 0 ? argv[0] : L"";
    const int a = argc > 1 ? _wtoi(argv[1]) : 0;
    const int b = argc > 2 ? _wtoi(argv[2]) : 0;
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (mode == L"start" && a > 0)
        return Start(a);
    if (mode == L"paint" && a > 0)
        return Paint(a);
    if (mode == L"unanswered" && a > 0 && b > 0)
        return Unanswered(a, b);
    if (mode == L"idle" && a > 0)
        return Idle(a);
    if (mode == L"refresh" && a > 0 && b > 0)
        return Refresh(a, b);
    fprintf(stderr,
            "usage: --benchmark start RUNS | paint RUNS | unanswered PROGRAMS SECONDS | idle SECONDS | refresh PROGRAMS "
            "RUNS\n");
    return 2;
}
