// The device end to end, run inside a booted device by run-e2e.sh: the taskbar and its close
// button, a taskbar that stays drawn and a shell that stays answering whatever the program in
// front does (hangs, is killed, closes with its box open), a taskbar made anew, soft reset and the
// startup folder, rotation both ways, the battery, suspend, the stand-ins for the device's own
// programs, and commands the shell must refuse.
#include <windows.h>
#include <gtest/gtest.h>

#include <ce/ce.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture.h"
#include "control.h"
#include "device_logic.h"
#include "device_state.h"
#include "files.h"
#include "uidriver.h"

using namespace device;

namespace {

constexpr DWORD kLimitMs = 15000;
// A program's start on a machine busy with other devices: loading it can take Wine long.
constexpr DWORD kStartLimitMs = 30000;
constexpr wchar_t kAppClass[] = L"QKDeviceTestApp";
constexpr wchar_t kAppPath[] = L"\\Windows\\qkdevtestapp.exe";

template <typename Cond>
bool WaitUntil(Cond cond, DWORD limitMs = kLimitMs)
{
    ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        if (cond())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(20);
    }
}

std::vector<std::string> AppLog() { return uidriver::ReadTextLines(L"C:\\QKDeviceTestApp.log"); }

bool AppLogHas(const std::string& line)
{
    for (const std::string& l : AppLog())
        if (l == line)
            return true;
    return false;
}

size_t AppLogCount(const std::string& suffix)
{
    size_t n = 0;
    for (const std::string& l : AppLog())
        if (l.size() >= suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++n;
    return n;
}

struct App {
    PROCESS_INFORMATION pi{};
    HWND window = nullptr;
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App()
    {
        if (pi.hProcess) {
            TerminateProcess(pi.hProcess, 0);
            WaitForSingleObject(pi.hProcess, 5000);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
    bool Running() const { return pi.hProcess && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
};

struct FindApp {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindAppProc(HWND hwnd, LPARAM param)
{
    auto* f = reinterpret_cast<FindApp*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64];
    if (pid == f->pid && GetClassNameW(hwnd, cls, ARRAYSIZE(cls)) && wcscmp(cls, kAppClass) == 0) {
        f->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WindowOf(DWORD pid)
{
    FindApp f{pid, nullptr};
    EnumWindows(FindAppProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Starts the test program and waits for its window to show. A failure says how far the program
// came: whether it started, logged its start, ended (and how), or made a window that stays hidden.
testing::AssertionResult StartApp(const wchar_t* tag, App* app)
{
    if (!StartDeviceProgram(kAppPath, tag, &app->pi))
        return testing::AssertionFailure() << "not started (error " << GetLastError() << ")";
    const ULONGLONG start = GetTickCount64();
    if (WaitUntil([&] {
            app->window = WindowOf(app->pi.dwProcessId);
            return app->window && IsWindowVisible(app->window);
        }, kStartLimitMs))
        return testing::AssertionSuccess();
    DWORD code = 0;
    GetExitCodeProcess(app->pi.hProcess, &code);
    const std::string started = std::to_string(app->pi.dwProcessId) + " start " + uidriver::Narrow(tag);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "no window shown after " << GetTickCount64() - start << " ms; the program "
            << (AppLogHas(started) ? "logged its start" : "did not log its start") << ", "
            << (code == STILL_ACTIVE ? std::string("runs") : "ended with " + std::to_string(code)) << ", "
            << (app->window ? "made a hidden window" : "has no window");
    const std::vector<std::string> log = uidriver::ReadTextLines(L"C:\\Windows\\QKDevice.log");
    for (size_t i = log.size() > 8 ? log.size() - 8 : 0; i < log.size(); ++i)
        failure << "\n  device log: " << log[i];
    return failure;
}

LRESULT Command(const wchar_t* text)
{
    LRESULT result = -1;
    EXPECT_TRUE(SendShellCommand(text, 30000, &result)) << "no shell answered";
    return result;
}

DWORD KeyDword(const wchar_t* name)
{
    DWORD v = 0xDEADBEEF;
    EXPECT_TRUE(ReadDeviceDword(name, &v)) << "device key value missing";
    return v;
}

RECT WindowRect(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

::testing::AssertionResult RectIs(const RECT& r, LONG l, LONG t, LONG ri, LONG b)
{
    if (r.left == l && r.top == t && r.right == ri && r.bottom == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom
                                         << " want " << l << "," << t << "," << ri << "," << b;
}

bool PngSize(const wchar_t* path, unsigned* w, unsigned* h)
{
    FILE* f = _wfopen(path, L"rb");
    if (!f)
        return false;
    unsigned char b[24];
    size_t got = fread(b, 1, sizeof b, f);
    fclose(f);
    if (got != sizeof b || b[0] != 0x89 || b[1] != 'P' || memcmp(b + 12, "IHDR", 4) != 0)
        return false;
    *w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    *h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
    return true;
}

HWND Taskbar() { return FindWindowW(L"HHTaskbar", L""); }
HWND Today() { return FindWindowW(kTodayClass, kTodayTitle); }

std::string LastLine(const wchar_t* path)
{
    const std::vector<std::string> lines = uidriver::ReadTextLines(path);
    return lines.empty() ? std::string() : lines.back();
}

// Lines of the shell's log that hold text.
size_t DeviceLogCount(const std::string& text)
{
    size_t n = 0;
    for (const std::string& l : uidriver::ReadTextLines(L"C:\\Windows\\QKDevice.log"))
        if (l.find(text) != std::string::npos)
            ++n;
    return n;
}

// The window order, top first: nothing shown lies beneath the Today screen. Says what does.
::testing::AssertionResult TodayAtTheBottom()
{
    for (HWND w = GetWindow(Today(), GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w))
            continue;
        std::string order;
        for (HWND o = GetTopWindow(nullptr); o; o = GetWindow(o, GW_HWNDNEXT))
            if (IsWindowVisible(o)) {
                const std::wstring cls = uidriver::WindowClass(o);
                order += " " + std::string(cls.begin(), cls.end());
            }
        return ::testing::AssertionFailure() << "Today is not at the bottom; shown windows from the top:" << order;
    }
    return ::testing::AssertionSuccess();
}

// What the test program is asked to do (see test_app.cpp).
constexpr UINT kHangMessage = WM_APP + 1;
constexpr UINT kBoxMessage = WM_APP + 2;
constexpr wchar_t kReleaseEvent[] = L"QKDeviceTestAppRelease";

// The taskbar as the screen shows it: its own blue over most of the strip (the title, the clock
// and the close button take the rest), not what lies beneath it.
bool TaskbarDrawn()
{
    const uidriver::Bitmap shown = uidriver::CaptureScreenRect(WindowRect(Taskbar()));
    if (shown.Empty())
        return false;
    const size_t blue = uidriver::CountPixels(shown, RECT{0, 0, shown.width, shown.height}, uidriver::Opaque(0, 48, 120));
    return blue * 2 > static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height);
}

// Holds the test program's hangs until released (at the latest when it goes out of scope).
struct HangRelease {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent);
    HangRelease() { ResetEvent(event); }
    HangRelease(const HangRelease&) = delete;
    HangRelease& operator=(const HangRelease&) = delete;
    ~HangRelease()
    {
        Release();
        CloseHandle(event);
    }
    void Release() { SetEvent(event); }
};

bool Hang(const App& app)
{
    PostMessageW(app.window, kHangMessage, 0, 0);
    return WaitUntil([&] { return AppLogHas(std::to_string(app.pi.dwProcessId) + " hung"); });
}

bool AnswersAgain(const App& app) { return AppLogHas(std::to_string(app.pi.dwProcessId) + " answers again"); }

class Device : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A reset must not end the test itself.
        ASSERT_TRUE(MarkKeepOnReset(GetCurrentProcessId(), true));
        ASSERT_TRUE(WaitForBoot(0, 60000)) << "the device did not boot";
    }
    static void TearDownTestSuite() { MarkKeepOnReset(GetCurrentProcessId(), false); }
};

TEST_F(Device, BootShowsTaskbarTodayAndRunsTheStartupFolder)
{
    HWND taskbar = Taskbar(), today = Today();
    ASSERT_TRUE(taskbar);
    ASSERT_TRUE(today);
    EXPECT_TRUE(IsWindowVisible(taskbar));
    EXPECT_TRUE(IsWindowVisible(today));
    EXPECT_TRUE(RectIs(WindowRect(taskbar), 0, 0, 240, 26));
    EXPECT_TRUE(RectIs(WindowRect(today), 0, 26, 240, 294)) << "Today lies between the taskbar and the menu bars, never under them";
    EXPECT_TRUE(GetWindowLongW(taskbar, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(KeyDword(kBootedValue), 1u);
    EXPECT_TRUE(FindShellWindow());
    // The shortcut in \Windows\StartUp started the test program, in the device's root folder.
    EXPECT_TRUE(WaitUntil([] { return AppLogCount(" start boot") >= 1; })) << "startup shortcut did not run";
    EXPECT_TRUE(WaitForWindow(kAppClass, nullptr, kLimitMs));
}

TEST_F(Device, CloseButtonHidesTheProgramInFrontAndBringsTheNextForward)
{
    // Only the programs of this test are shown: the one the startup folder ran steps aside.
    for (HWND w = FindWindowW(kAppClass, nullptr); w; w = FindWindowExW(nullptr, w, kAppClass, nullptr))
        ShowWindow(w, SW_HIDE);
    struct Row {
        const char* how;
        bool realTap;
    } rows[] = {{"pen tap on the taskbar", true}, {"button messages as the close-button add-on sends", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        App below, front;
        ASSERT_TRUE(StartApp(L"below", &below));
        ASSERT_TRUE(StartApp(L"close", &front));
        SetForegroundWindow(front.window);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == front.window; }));
        HWND taskbar = Taskbar();
        RECT t = WindowRect(taskbar);
        POINT press{t.right - 10, t.bottom - 10};
        auto pressClose = [&] {
            if (r.realTap)
                return Tap(press.x, press.y, 0);
            LPARAM at = MAKELPARAM(press.x - t.left, press.y - t.top);
            SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(taskbar, WM_LBUTTONUP, MK_LBUTTON, at);
            return true;
        };
        ASSERT_TRUE(pressClose());
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(front.window); })) << "program still shown";
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == below.window; })) << "next program not in front";
        EXPECT_TRUE(front.Running()) << "smart minimise must not end the program";
        // The last program shown goes: Today comes forward.
        ASSERT_TRUE(pressClose());
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(below.window); })) << "program still shown";
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == Today(); })) << "Today not in front";
        EXPECT_TRUE(below.Running());
    }
}

TEST_F(Device, TheTaskbarIsDrawnAgainWhenTheProgramInFrontEndsAbnormally)
{
    struct Row {
        const char* how;
        bool box;
    } rows[] = {{"killed while hung", false}, {"told to close while its message box is open", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        HangRelease release;
        App app;
        ASSERT_TRUE(StartApp(L"abnormal", &app));
        SetForegroundWindow(app.window);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == app.window; }));
        ASSERT_TRUE(WaitUntil(TaskbarDrawn)) << "the taskbar is not drawn to begin with";
        if (r.box) {
            PostMessageW(app.window, kBoxMessage, 0, 0);
            ASSERT_TRUE(WaitUntil([] { return FindWindowW(L"#32770", L"Device Test App box") != nullptr; }));
            PostMessageW(app.window, WM_CLOSE, 0, 0);
        } else {
            // The owner first tries the close button, then has the hung program killed.
            ASSERT_TRUE(Hang(app));
            const RECT t = WindowRect(Taskbar());
            const size_t pressed = DeviceLogCount("taskbar: close button hides 'Device Test App abnormal'");
            ASSERT_TRUE(Tap(t.right - 10, t.bottom - 10, 0));
            ASSERT_TRUE(WaitUntil([&] {
                return DeviceLogCount("taskbar: close button hides 'Device Test App abnormal'") > pressed;
            })) << "the shell did not take the tap";
            TerminateProcess(app.pi.hProcess, 1);
        }
        ASSERT_EQ(WaitForSingleObject(app.pi.hProcess, kLimitMs), WAIT_OBJECT_0) << "the program did not end";
        const ULONGLONG ended = GetTickCount64();
        EXPECT_TRUE(WaitUntil(TaskbarDrawn, 1000)) << "the taskbar is not drawn a second after the program ended";
        std::printf("[ %s: taskbar drawn %llu ms after the end ]\n", r.how, GetTickCount64() - ended);
    }
}

TEST_F(Device, TheShellAnswersWhileAHungProgramIsInFront)
{
    HangRelease release;
    App below, hung;
    ASSERT_TRUE(StartApp(L"below", &below));
    ASSERT_TRUE(StartApp(L"hung", &hung));
    SetForegroundWindow(hung.window);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == hung.window; }));
    ASSERT_TRUE(Hang(hung));
    HWND taskbar = Taskbar();
    const RECT t = WindowRect(taskbar);

    // A pen tap on the close button: answered (the next program comes forward) while the program
    // that was in front still hangs; it is only released below.
    const ULONGLONG tapped = GetTickCount64();
    ASSERT_TRUE(Tap(t.right - 10, t.bottom - 10, 0));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == below.window; })) << "the tap was not answered";
    std::printf("[ tap on the close button answered after %llu ms ]\n", GetTickCount64() - tapped);
    EXPECT_FALSE(AnswersAgain(hung)) << "answered only once the hung program answered";

    // The close button as the close-button add-on presses it, with the hung program in front:
    // each message returns while the program still hangs.
    ASSERT_TRUE(Hang(below));
    const LPARAM at = MAKELPARAM(t.right - t.left - 10, t.bottom - t.top - 10);
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
        DWORD_PTR ignored = 0;
        EXPECT_TRUE(SendMessageTimeoutW(taskbar, message, MK_LBUTTON, at, SMTO_NORMAL, kLimitMs, &ignored))
            << "the shell waited on the hung program (message " << message << ")";
    }
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == Today(); })) << "Today not in front";
    EXPECT_FALSE(AnswersAgain(below) || AnswersAgain(hung)) << "answered only once the programs answered";

    // Released, both go out of sight as they were asked to, and keep running.
    release.Release();
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(hung.window) && !IsWindowVisible(below.window); }));
    EXPECT_TRUE(hung.Running());
    EXPECT_TRUE(below.Running());
}

// Runs this thread's messages (the shell's restacking of a window this thread owns waits for it)
// until done or the limit; says whether done.
template <typename Cond>
bool PumpUntil(Cond done, DWORD limitMs)
{
    const ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (done())
            return true;
        if (GetTickCount64() >= end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Whether window a lies above window b in the window order.
bool Above(HWND a, HWND b)
{
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == a)
            return true;
        if (w == b)
            return false;
    }
    return false;
}

TEST_F(Device, TheTaskbarRisesAboveAProgramThatCoversItAndOnlyThen)
{
    HWND taskbar = Taskbar();
    ASSERT_TRUE(taskbar);
    const RECT bar = WindowRect(taskbar);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    auto topmostPopup = [&](const RECT& r, HWND owner) {
        HWND w = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, r.left,
                                 r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, instance, nullptr);
        if (w) {
            ShowWindow(w, SW_SHOWNOACTIVATE);
            SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return w;
    };
    // A window inside the taskbar, as an add-on's is made: a topmost popup the taskbar owns.
    HWND inside = topmostPopup(RECT{bar.left, bar.top, bar.left + 10, bar.top + 2}, taskbar);
    ASSERT_TRUE(inside);
    // A topmost window above the taskbar that does not cover it: the shell leaves the taskbar
    // where it is (a raise restacks every window inside the taskbar and wakes their programs).
    HWND aside = topmostPopup(RECT{bar.left, bar.bottom + 40, bar.left + 40, bar.bottom + 60}, nullptr);
    ASSERT_TRUE(aside);
    ASSERT_TRUE(Above(aside, taskbar));
    PumpUntil([] { return false; }, 2000);  // several of the shell's 500 ms ticks
    EXPECT_TRUE(Above(aside, taskbar)) << "the taskbar rose over a window that did not cover it";

    // A program that makes itself topmost over the taskbar later: the taskbar comes back above it,
    // with the windows inside it.
    HWND cover = topmostPopup(RECT{bar.left, bar.top, bar.right, bar.bottom + 20}, nullptr);
    ASSERT_TRUE(cover);
    EXPECT_TRUE(PumpUntil([&] { return Above(taskbar, cover) && Above(inside, cover); }, kLimitMs))
        << "the taskbar stays beneath a topmost program";
    DestroyWindow(cover);
    DestroyWindow(aside);
    DestroyWindow(inside);
}

TEST_F(Device, TapOnTheTitleLeavesTheProgramShown)
{
    App app;
    ASSERT_TRUE(StartApp(L"title", &app));
    HWND taskbar = Taskbar();
    // A press on the title and a release on the close button is no tap on the button.
    SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 13));
    SendMessageW(taskbar, WM_LBUTTONUP, MK_LBUTTON, MAKELPARAM(230, 16));
    EXPECT_TRUE(IsWindowVisible(app.window));
    // A press on the button and a release beside it cancels.
    SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(230, 16));
    SendMessageW(taskbar, WM_LBUTTONUP, MK_LBUTTON, MAKELPARAM(20, 13));
    EXPECT_TRUE(IsWindowVisible(app.window));
}

TEST_F(Device, SoftResetEndsProgramsAndRunsTheStartupFolderAgain)
{
    App victim, kept;
    ASSERT_TRUE(StartApp(L"victim", &victim));
    ASSERT_TRUE(StartApp(L"kept", &kept));
    ASSERT_TRUE(MarkKeepOnReset(kept.pi.dwProcessId, true));
    size_t bootsBefore = AppLogCount(" start boot");
    DWORD count = KeyDword(kBootCountValue);

    EXPECT_EQ(Command(L"reset"), 1);
    ASSERT_TRUE(WaitForBoot(count, 60000)) << "no boot after the reset";
    EXPECT_EQ(KeyDword(kBootCountValue), count + 1);
    EXPECT_EQ(WaitForSingleObject(victim.pi.hProcess, 5000), WAIT_OBJECT_0) << "the program survived the reset";
    EXPECT_TRUE(kept.Running()) << "a marked process was ended";
    EXPECT_TRUE(WaitUntil([&] { return AppLogCount(" start boot") == bootsBefore + 1; }))
        << "the startup shortcut did not run again";
    EXPECT_TRUE(FindShellWindow()) << "the shell ended itself";
    EXPECT_TRUE(IsWindowVisible(Taskbar()));
    MarkKeepOnReset(kept.pi.dwProcessId, false);
}

TEST_F(Device, RotatesBothWays)
{
    App app;
    ASSERT_TRUE(StartApp(L"rotate", &app));
    std::string pid = std::to_string(app.pi.dwProcessId);
    struct Row {
        const wchar_t* command;
        LONG w, h;
    } rows[] = {{L"rotate landscape", 320, 240}, {L"rotate portrait", 240, 320}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.w << "x" << r.h);
        ASSERT_EQ(Command(r.command), 1);
        EXPECT_EQ(KeyDword(kScreenWidthValue), static_cast<DWORD>(r.w));
        EXPECT_EQ(KeyDword(kScreenHeightValue), static_cast<DWORD>(r.h));
        EXPECT_TRUE(RectIs(WindowRect(Taskbar()), 0, 0, r.w, 26));
        EXPECT_TRUE(RectIs(WindowRect(Today()), 0, 26, r.w, r.h - 26));
        EXPECT_TRUE(WaitUntil([] { return static_cast<bool>(TodayAtTheBottom()); })) << TodayAtTheBottom().message();
        // The program heard of it and read the new size back through the platform layer.
        std::string want = pid + " settingchange " + std::to_string(r.w) + "x" + std::to_string(r.h);
        EXPECT_TRUE(WaitUntil([&] { return AppLogHas(want); })) << "missing: " << want;
        wchar_t shot[MAX_PATH];
        GetTempPathW(MAX_PATH, shot);
        wcscat_s(shot, L"qk-rotate.png");
        DeleteFileW(shot);
        std::wstring cmd = std::wstring(L"shot ") + shot;
        ASSERT_EQ(Command(cmd.c_str()), 1);
        unsigned w = 0, h = 0;
        ASSERT_TRUE(PngSize(shot, &w, &h));
        EXPECT_EQ(w, static_cast<unsigned>(r.w));
        EXPECT_EQ(h, static_cast<unsigned>(r.h));
        DeleteFileW(shot);
    }
    // Asking for the orientation the screen has changes nothing.
    EXPECT_EQ(Command(L"rotate portrait"), 1);
    EXPECT_EQ(KeyDword(kScreenWidthValue), 240u);
}

TEST_F(Device, BatteryIsSetAndReadBack)
{
    struct Row {
        const wchar_t* command;
        DWORD percent, flag, ac;
    } rows[] = {{L"battery 37", 37, 0, 0}, {L"battery 37 8 1", 37, 8, 1}, {L"battery 100", 100, 1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.percent << " " << r.flag << " " << r.ac);
        ASSERT_EQ(Command(r.command), 1);
        EXPECT_EQ(KeyDword(kBatteryPercentValue), r.percent);
        EXPECT_EQ(KeyDword(kBatteryFlagValue), r.flag);
        EXPECT_EQ(KeyDword(kACLineValue), r.ac);
        ce::SYSTEM_POWER_STATUS_EX s{};
        ASSERT_TRUE(ce::GetSystemPowerStatusEx(&s, FALSE));
        EXPECT_EQ(s.BatteryLifePercent, r.percent);
        EXPECT_EQ(s.BatteryFlag, r.flag);
        EXPECT_EQ(s.ACLineStatus, r.ac);
    }
    EXPECT_EQ(Command(L"battery 101"), 0);
    EXPECT_EQ(KeyDword(kBatteryPercentValue), 100u) << "a refused command changed the battery";
}

TEST_F(Device, SuspendBlanksTheScreenUntilATap)
{
    ASSERT_EQ(Command(L"suspend"), 1);
    EXPECT_EQ(KeyDword(kSuspendedValue), 1u);
    HWND blank = FindWindowW(L"QKDeviceSuspend", nullptr);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(IsWindowVisible(blank));
    EXPECT_TRUE(RectIs(WindowRect(blank), 0, 0, 240, 320));
    ASSERT_TRUE(Tap(120, 160, 0));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(blank); }));
    DWORD suspended = 1;
    EXPECT_TRUE(WaitUntil([&] { return ReadDeviceDword(kSuspendedValue, &suspended) && suspended == 0; }));
}

TEST_F(Device, StandInsShowWhatTheyOpenAndRecordIt)
{
    // A page in the device's root, opened through the shell by the browser's bare name.
    FILE* f = _wfopen(L"C:\\QKTestPage.html", L"wb");
    ASSERT_TRUE(f);
    fputs("<html><head><title>Test Page</title></head><body><p>Hello <b>device</b> &amp; owner</p></body></html>",
          f);
    fclose(f);
    struct Row {
        bool throughPlatform;
        const wchar_t* program;
        const wchar_t* args;
        const wchar_t* cls;
        const wchar_t* log;
        const char* logLine;
        const wchar_t* title;
        WPARAM leaveKey;     // Back or the left soft key, pressed while the page text has the focus
    } rows[] = {
        {true, L"iexplore.exe", L"\\QKTestPage.html", L"QKIExplore", L"C:\\windows\\iexplore.log", "\\QKTestPage.html",
         L"Test Page - Internet Explorer", VK_ESCAPE},
        {false, L"ctlpnl.exe", L"cplmain.cpl,4,2", L"QKCtlPnl", L"C:\\windows\\ctlpnl.log", "cplmain.cpl,4,2",
         L"Settings", VK_F1},
        {true, L"\\windows\\fexplore.exe", L"", L"QKFExplore", L"C:\\windows\\fexplore.log", "", L"File Explorer",
         VK_ESCAPE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.logLine);
        SHELLEXECUTEINFOW sei{};
        sei.cbSize = sizeof sei;
        sei.lpFile = r.program;
        sei.lpParameters = r.args;
        sei.nShow = SW_SHOW;
        ASSERT_TRUE(r.throughPlatform ? ce::ShellExecuteEx(&sei) : ShellExecuteExW(&sei));
        HWND window = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            window = FindWindowW(r.cls, r.title);
            return window && IsWindowVisible(window);
        })) << "no window titled as expected";
        EXPECT_EQ(LastLine(r.log), std::string(r.logLine));
        if (wcscmp(r.cls, L"QKIExplore") == 0) {
            HWND body = FindWindowExW(window, nullptr, L"Edit", nullptr);
            ASSERT_TRUE(body);
            wchar_t text[256] = L"";
            SendMessageW(body, WM_GETTEXT, ARRAYSIZE(text), reinterpret_cast<LPARAM>(text));
            EXPECT_EQ(std::wstring(text), L"Hello device & owner");
        }
        // Left with a key, as on a phone without a pen.
        HWND body = FindWindowExW(window, nullptr, L"Edit", nullptr);
        ASSERT_TRUE(body);
        PostMessageW(body, WM_KEYDOWN, r.leaveKey, 1);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); })) << "the key did not leave it";
    }
    DeleteFileW(L"C:\\QKTestPage.html");
}

// The shell makes its taskbar anew, as after the taskbar failed: a new window in the old one's
// place, drawn, on top, its close button working; a window a program placed inside the old taskbar
// went with it by the time the shell answered.
TEST_F(Device, ATaskbarMadeAnewTakesTheWindowsInsideTheOldOneWithIt)
{
    for (HWND w = FindWindowW(kAppClass, nullptr); w; w = FindWindowExW(nullptr, w, kAppClass, nullptr))
        ShowWindow(w, SW_HIDE);
    HWND old = Taskbar();
    ASSERT_TRUE(old);
    const RECT place = WindowRect(old);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QKInsideTaskbar";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND inside = ce::CreateWindowExW(0, wc.lpszClassName, L"inside", WS_CHILD | WS_VISIBLE, 0, 0, 20, 4, old, nullptr,
                                      wc.hInstance, nullptr);
    ASSERT_TRUE(inside);

    ASSERT_EQ(Command(L"new-taskbar"), 1);
    HWND taskbar = Taskbar();
    ASSERT_TRUE(taskbar);
    EXPECT_NE(taskbar, old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_FALSE(IsWindow(inside)) << "outlived its taskbar";
    EXPECT_TRUE(IsWindowVisible(taskbar));
    EXPECT_TRUE(GetWindowLongW(taskbar, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(RectIs(WindowRect(taskbar), place.left, place.top, place.right, place.bottom));

    App front;
    ASSERT_TRUE(StartApp(L"anew", &front));
    SetForegroundWindow(front.window);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == front.window; }));
    ASSERT_TRUE(Tap(place.right - 10, place.bottom - 10, 0));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(front.window); })) << "the new close button hid nothing";
    EXPECT_TRUE(front.Running());
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

TEST_F(Device, RefusesMalformedControlMessages)
{
    HWND shell = FindShellWindow();
    ASSERT_TRUE(shell);
    ASSERT_EQ(Command(L"battery 50"), 1);
    DWORD boots = KeyDword(kBootCountValue);
    const std::wstring longText(600, L'x');
    struct Row {
        const char* what;
        ULONG_PTR tag;
        const void* data;
        DWORD bytes;
    } rows[] = {
        {"wrong tag", 0x12345678, L"battery 10", 20},
        {"odd byte count", kCommandTag, L"battery 10", 19},
        {"no data", kCommandTag, nullptr, 20},
        {"unknown command", kCommandTag, L"format c:", 18},
        {"too long", kCommandTag, longText.c_str(), 1200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        COPYDATASTRUCT cds{r.tag, r.bytes, const_cast<void*>(r.data)};
        DWORD_PTR result = 99;
        ASSERT_TRUE(SendMessageTimeoutW(shell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                        10000, &result));
        EXPECT_EQ(result, 0u);
    }
    EXPECT_EQ(KeyDword(kBatteryPercentValue), 50u);
    EXPECT_EQ(KeyDword(kBootCountValue), boots);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
