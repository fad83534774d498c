// Tapquit end to end inside a booted device (run-e2e.sh makes one per profile): started and
// stopped by the add-on control as the add-ons page calls it, driven with real pen input on its
// button and keys in its menu, with helper programs as the running tasks. Checked by what a person
// sees (the button's pixels on the screen, which program is in front) and what stays behind
// (processes, windows, the debug log).
#include <windows.h>

#include <gtest/gtest.h>

#include <ce/ce.h>

#include <algorithm>
#include <string>
#include <vector>

#include "button_on_screen.h"
#include "close_button.h"
#include "control.h"
#include "device_state.h"
#include "qk/system.h"
#include "tweaks/addons.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kLogFile[] = L"C:\\QK.cb.txt";
constexpr wchar_t kHelper[] = L"C:\\Windows\\qktqhelper.exe";
constexpr wchar_t kHelperClass[] = L"QKTQHELPER";
constexpr wchar_t kProductKey[] = L"Software\\Torvane\\Quikora";
constexpr DWORD kLimitMs = 20000;

int LogCount(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

RECT WindowRect(HWND w)
{
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

using device::DeviceValue;

void SaveShot(const wchar_t* name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    if (dir.empty()) return;
    const RECT screen{0, 0, static_cast<LONG>(DeviceValue(L"ScreenWidth")),
                      static_cast<LONG>(DeviceValue(L"ScreenHeight"))};
    std::wstring error;
    EXPECT_TRUE(SavePng(CaptureScreenRect(screen), JoinPath(dir, std::wstring(name) + L".png"), &error))
        << Narrow(error);
}

// A helper program with one titled window, and its process.
struct Helper {
    Process process;
    HWND window = nullptr;
};

bool StartHelper(const std::wstring& title, Helper* h)
{
    h->process = StartProgram(kHelper, L"--class=" + std::wstring(kHelperClass) + L" " +
                                           QuoteArgument(L"--title=" + title));
    if (!h->process.Valid()) return false;
    h->window = WaitForWindow(kHelperClass, title.c_str(), kLimitMs, h->process.Id());
    return h->window != nullptr;
}

bool BringForward(HWND w)
{
    SetForegroundWindow(w);
    return WaitUntil([&] { return GetForegroundWindow() == w; }, kLimitMs);
}

class Tapquit : public testing::Test {
protected:
    void SetUp() override
    {
        DWORD on = 1;
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", REG_DWORD, &on, sizeof on);
        DeleteFileW(kLogFile);
        taskbar = FindWindowOf(kTaskbarWindow);
        ASSERT_NE(taskbar, nullptr);
        scale = DeviceValue(L"ScreenWidth") >= 480 ? 2 : 1;

        SetCloseButtonEnabled(true);  // what the add-ons page does
        anchor = WaitForWindowOf(kTapquitWindow);
        ASSERT_NE(anchor, nullptr) << "Tapquit did not start";
        DWORD pid = 0;
        GetWindowThreadProcessId(anchor, &pid);
        tapquit = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        button = WaitForWindow(kButtonClass, kButtonTitle, kLimitMs, pid);
        ASSERT_NE(button, nullptr) << "no button";
        tapquitPid = pid;
    }
    void TearDown() override
    {
        SetCloseButtonEnabled(false);
        if (tapquit) CloseHandle(tapquit);
    }
    static HWND WaitForWindowOf(const WindowIdentity& id)
    {
        HWND w = nullptr;
        WaitUntil([&] { return (w = FindWindowOf(id)) != nullptr; }, kLimitMs);
        return w;
    }
    // The button's rectangle on the screen where it belongs: the taskbar's right end.
    RECT WantedButton() const
    {
        const RECT bar = WindowRect(taskbar);
        RECT r = ButtonPlacement(bar, 20 * scale);
        OffsetRect(&r, bar.left, bar.top);
        return r;
    }
    bool ButtonInPlace() const
    {
        const RECT want = WantedButton(), got = WindowRect(button);
        return EqualRect(&want, &got) != FALSE;
    }
    // The button on a taskbar along the top of a screen of that width.
    RECT PlacementFor(int screenWidth) const
    {
        return ButtonPlacement(RECT{0, 0, screenWidth, 26 * scale}, 20 * scale);
    }
    bool ButtonPlacedFor(int screenWidth) const
    {
        const RECT want = PlacementFor(screenWidth), got = WindowRect(button);
        return EqualRect(&want, &got) != FALSE;
    }
    POINT ButtonCentre() const
    {
        const RECT r = WindowRect(button);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    bool TapButton(DWORD holdMs = 0) const
    {
        const POINT c = ButtonCentre();
        return device::Tap(c.x, c.y, holdMs);
    }
    testing::AssertionResult CellShown(int cell) const
    {
        std::string differing;
        if (WaitUntil([&] { return ButtonCellOnScreen(WindowRect(button)) == cell; }, kLimitMs, 50))
            return testing::AssertionSuccess();
        ButtonCellOnScreen(WindowRect(button), &differing);
        return testing::AssertionFailure() << "pixels each cell changes: " << differing;
    }
    // Tap-and-hold on the button: Tapquit's menu comes up.
    HWND HoldForMenu(int* tasksListed) const
    {
        const int before = LogCount("Menu opens with ");
        if (!TapButton(900)) return nullptr;
        HWND popup = nullptr;
        WaitUntil([&] { return (popup = FindTopWindow(L"#32768", nullptr, tapquitPid)) != nullptr; }, kLimitMs);
        if (tasksListed) {
            *tasksListed = -1;
            for (const std::string& line : ReadTextLines(kLogFile))
                if (line.rfind("Menu opens with ", 0) == 0) *tasksListed = std::stoi(line.substr(16));
        }
        EXPECT_EQ(LogCount("Menu opens with "), before + 1);
        return popup;
    }
    // Keys in the open menu (each posted to it, in order), then waits for it to close.
    static bool MenuKeys(HWND popup, const std::vector<UINT>& keys)
    {
        for (UINT k : keys) PostMessageW(popup, WM_KEYDOWN, k, 1);
        return WaitForWindowGone(popup, kLimitMs);
    }
    // The tasks the last menu listed, in order, from the log.
    static std::vector<std::string> ListedTasks()
    {
        std::vector<std::string> all;
        for (const std::string& line : ReadTextLines(kLogFile)) {
            if (line.rfind("Task ", 0) != 0) continue;
            const size_t open = line.find('['), close = line.find(']');
            if (line.rfind("Task 0:", 0) == 0) all.clear();
            all.push_back(line.substr(open + 1, close - open - 1));
        }
        return all;
    }

    HWND taskbar = nullptr, anchor = nullptr, button = nullptr;
    HANDLE tapquit = nullptr;
    DWORD tapquitPid = 0;
    int scale = 1;
};

}  // namespace

// The button at the taskbar's right end, drawn (screen pixels), above the taskbar.
TEST_F(Tapquit, ButtonIsDrawnOverTheTaskbarsRightEnd)
{
    EXPECT_TRUE(WaitUntil([&] { return ButtonInPlace(); }, kLimitMs))
        << Show(WindowRect(button)) << " want " << Show(WantedButton());
    EXPECT_EQ(WindowFromPoint(ButtonCentre()), button) << "the pen reaches the button, not the taskbar";
    EXPECT_TRUE(CellShown(0)) << "Minimise at rest";
    SaveShot(L"tapquit-button");

    // Starting it twice: the second copy ends at once.
    Process second = StartProgram(L"C:\\Program Files\\Quikora\\Tapquit.exe");
    ASSERT_TRUE(second.Valid());
    const auto code = second.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(LogCount("Duplicate instance: monitor window found!"), 1);
    EXPECT_TRUE(IsWindow(button));
}

// One run through what a person does with it: minimise, switch, choose Close, close, close all,
// turn the screen, and turn it off on the add-ons page.
TEST_F(Tapquit, TapsMenusAndTurningOff)
{
    Helper one, two;
    ASSERT_TRUE(StartHelper(L"Helper One", &one));
    ASSERT_TRUE(StartHelper(L"Helper Two", &two));
    ASSERT_TRUE(BringForward(two.window));

    // A tap with Minimise hides the program in front; the next one comes forward.
    ASSERT_TRUE(TapButton());
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(two.window); }, kLimitMs)) << "Helper Two still shown";
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == one.window; }, kLimitMs)) << "Helper One not in front";
    EXPECT_TRUE(two.process.IsRunning()) << "minimised, not closed";

    // Tap-and-hold lists the running helpers; "switch to" brings the chosen one forward.
    ShowWindow(two.window, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(two.window) != FALSE; }));
    int listed = 0;
    HWND popup = HoldForMenu(&listed);
    ASSERT_NE(popup, nullptr) << "no menu after tap-and-hold";
    SaveShot(L"tapquit-menu");
    const std::vector<std::string> tasks = ListedTasks();
    EXPECT_EQ(listed, 2);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), "Helper One"), tasks.end());
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), "Helper Two"), tasks.end());
    const int twoAt = static_cast<int>(std::find(tasks.begin(), tasks.end(), "Helper Two") - tasks.begin());
    // Main menu: Tap action, Minimize, Close, Close all, Close all but this, Switch to (6th).
    std::vector<UINT> keys(6, VK_DOWN);
    keys.push_back(VK_RIGHT);                       // the switch-to list, "Today" first
    keys.insert(keys.end(), twoAt + 1, VK_DOWN);
    keys.push_back(VK_RETURN);
    ASSERT_TRUE(MenuKeys(popup, keys));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == two.window; }, kLimitMs)) << "Helper Two not in front";

    // Choose Close as the tap action: the button shows its cell.
    popup = HoldForMenu(nullptr);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(MenuKeys(popup, {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}));
    EXPECT_TRUE(WaitUntil([] { return LogCount("Menu command 1201.") == 1; }, kLimitMs));
    EXPECT_TRUE(CellShown(1)) << "Close at rest";
    SaveShot(L"tapquit-close-action");

    // A tap now closes the program in front: its process ends.
    ASSERT_TRUE(BringForward(two.window));
    ASSERT_TRUE(TapButton());
    EXPECT_TRUE(two.process.WaitForExit(kLimitMs).has_value()) << "Helper Two still running";
    EXPECT_TRUE(one.process.IsRunning());

    // The Today screen in front: a tap only beeps (the shell is never closed).
    HWND today = FindWindowW(L"DesktopExplorerWindow", L"Desktop");
    ASSERT_TRUE(BringForward(today));
    ASSERT_TRUE(TapButton());
    EXPECT_TRUE(WaitUntil([&] { return LogCount("Tap: held=0 action=1 outcome=3") == 1; }, kLimitMs)) << "a beep";
    EXPECT_TRUE(IsWindowVisible(today));
    EXPECT_EQ(LogCount("Closing ["), 1) << "only Helper Two was closed";

    // Close all: the helpers end; the shell, its taskbar and Tapquit stay.
    Helper three;
    ASSERT_TRUE(StartHelper(L"Helper Three", &three));
    ASSERT_TRUE(BringForward(one.window));
    popup = HoldForMenu(&listed);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(listed, 2);
    ASSERT_TRUE(MenuKeys(popup, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
    EXPECT_TRUE(one.process.WaitForExit(kLimitMs).has_value()) << "Helper One still running";
    EXPECT_TRUE(three.process.WaitForExit(kLimitMs).has_value()) << "Helper Three still running";
    EXPECT_TRUE(IsWindow(taskbar));
    EXPECT_TRUE(IsWindow(today));
    EXPECT_TRUE(device::FindShellWindow() != nullptr);
    EXPECT_TRUE(IsWindow(anchor));
    EXPECT_TRUE(IsWindow(button));

    // The screen turns: the button follows the taskbar's new right end.
    LRESULT result = 0;
    ASSERT_TRUE(device::SendShellCommand(L"rotate landscape", kLimitMs, &result));
    ASSERT_EQ(result, 1);
    // Placed for the turned screen's taskbar (320 wide; it does not wait for the taskbar's own
    // rectangle, which Wine under load at times reports at its old size after the turn).
    EXPECT_TRUE(WaitUntil([&] { return ButtonPlacedFor(320 * scale); }, kLimitMs))
        << Show(WindowRect(button)) << " want " << Show(PlacementFor(320 * scale));
    EXPECT_EQ(WindowFromPoint(ButtonCentre()), button) << "the pen reaches it there";
    // No pixels here: after the device turns, Wine shows neither the taskbar nor the windows on it
    // in a capture (the taskbar is visible, on top and hit by WindowFromPoint, yet its pixels are
    // those of the Today screen beneath), with or without Tapquit.
    SaveShot(L"tapquit-landscape");
    ASSERT_TRUE(device::SendShellCommand(L"rotate portrait", kLimitMs, &result));
    EXPECT_TRUE(WaitUntil([&] { return ButtonPlacedFor(240 * scale); }, kLimitMs))
        << Show(WindowRect(button)) << " want " << Show(PlacementFor(240 * scale));

    // Turned off on the add-ons page: the process ends and the button goes.
    SetCloseButtonEnabled(false);
    EXPECT_EQ(WaitForSingleObject(tapquit, kLimitMs), WAIT_OBJECT_0) << "Tapquit still running";
    EXPECT_FALSE(IsWindow(button));
    EXPECT_EQ(LogCount("App terminated."), 1);
}


namespace {

// The menu windows Tapquit shows, each with its rectangle.
std::vector<RECT> ShownMenus(DWORD pid)
{
    struct Found {
        DWORD pid;
        std::vector<RECT> rects;
    } found{pid, {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<Found*>(p);
            if (WindowProcessId(w) == f->pid && IsWindowVisible(w) && WindowClass(w) == L"#32768")
                f->rects.push_back(WindowRect(w));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.rects;
}

bool Inside(const RECT& r, const RECT& screen)
{
    return r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom &&
           r.right > r.left && r.bottom > r.top;
}

// A window of the test's own under the menu, which counts the pen's presses that reach it.
struct PenCounter {
    static inline int downs = 0;
    HWND window = nullptr;
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) ++downs;
        return DefWindowProcW(w, msg, wp, lp);
    }
    explicit PenCounter(const RECT& area)
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QKPenCounter";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"Pen counter", WS_POPUP | WS_VISIBLE, area.left, area.top,
                                 area.right - area.left, area.bottom - area.top, nullptr, nullptr, wc.hInstance,
                                 nullptr);
    }
    ~PenCounter()
    {
        if (window) DestroyWindow(window);
    }
};

}  // namespace

// Every menu and submenu opens inside the device screen with one short-titled task, as a desktop
// menu keeps to its monitor (submenus open on the other side of their parent at the screen's
// edge), in both orientations.
TEST_F(Tapquit, MenusAndSubmenusStayOnTheScreen)
{
    Helper one;
    ASSERT_TRUE(StartHelper(L"Ab", &one));
    ASSERT_TRUE(BringForward(one.window));
    const DWORD width = DeviceValue(L"ScreenWidth"), height = DeviceValue(L"ScreenHeight");
    // The main menu's submenus by the Down presses that reach them: tap action, switch to, close
    // program, system.
    const struct {
        const char* name;
        int downs;
    } kSubmenus[] = {{"tap action", 1}, {"switch to", 6}, {"close program", 7}, {"system", 8}};
    for (const bool turned : {false, true}) {
        LRESULT result = 0;
        if (turned) {
            ASSERT_TRUE(device::SendShellCommand(width < height ? L"rotate landscape" : L"rotate portrait", kLimitMs,
                                                 &result));
            ASSERT_EQ(result, 1);
            ASSERT_TRUE(WaitUntil([&] { return DeviceValue(L"ScreenWidth") == height; }, kLimitMs));
            ASSERT_TRUE(WaitUntil([&] { return ButtonPlacedFor(static_cast<int>(height)); }, kLimitMs));
        }
        const RECT screen{0, 0, static_cast<LONG>(DeviceValue(L"ScreenWidth")),
                          static_cast<LONG>(DeviceValue(L"ScreenHeight"))};
        for (const auto& sub : kSubmenus) {
            SCOPED_TRACE(std::string(sub.name) + (turned ? " (turned)" : ""));
            HWND popup = HoldForMenu(nullptr);
            ASSERT_NE(popup, nullptr);
            for (int i = 0; i < sub.downs; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 1);
            PostMessageW(popup, WM_KEYDOWN, VK_RIGHT, 1);
            std::vector<RECT> menus;
            EXPECT_TRUE(WaitUntil([&] { return (menus = ShownMenus(tapquitPid)).size() == 2; }, kLimitMs))
                << "the submenu opened";
            for (const RECT& r : menus) EXPECT_TRUE(Inside(r, screen)) << Show(r) << " on " << Show(screen);
            if (sub.downs == 6) {
                // Once the menus are drawn: two pictures of the screen in a row alike.
                Bitmap last = CaptureScreenRect(screen);
                WaitUntil([&] {
                    Bitmap now = CaptureScreenRect(screen);
                    const bool same = SameBitmap(now, last);
                    last = now;
                    return same;
                }, kLimitMs, 100);
                SaveShot(turned ? L"tapquit-switch-to-turned" : L"tapquit-switch-to");
            }
            ASSERT_TRUE(MenuKeys(popup, {VK_ESCAPE, VK_ESCAPE, VK_ESCAPE}));
        }
        if (turned) {
            ASSERT_TRUE(device::SendShellCommand(width < height ? L"rotate portrait" : L"rotate landscape", kLimitMs,
                                                 &result));
            ASSERT_TRUE(WaitUntil([&] { return DeviceValue(L"ScreenWidth") == width; }, kLimitMs));
        }
    }
}

// Tapquit's menu is opened by a program that never comes in front; as on the device, a tap outside
// it closes it and reaches nothing beneath, and a tap on the button only closes it.
TEST_F(Tapquit, ATapOutsideTheMenuOnlyClosesIt)
{
    const RECT bar = WindowRect(taskbar);
    const RECT area{0, bar.bottom, static_cast<LONG>(DeviceValue(L"ScreenWidth")),
                    static_cast<LONG>(DeviceValue(L"ScreenHeight"))};
    PenCounter counter(area);
    ASSERT_NE(counter.window, nullptr);
    ASSERT_TRUE(BringForward(counter.window));
    PumpMessages();

    HWND popup = HoldForMenu(nullptr);
    ASSERT_NE(popup, nullptr);
    const RECT menu = WindowRect(popup);
    // Below the menu, in the middle of the screen's width: on the counter's window.
    const POINT outside{(area.left + area.right) / 2, (menu.bottom + area.bottom) / 2};
    ASSERT_GT(outside.y, menu.bottom);
    PenCounter::downs = 0;
    ASSERT_TRUE(device::Tap(outside.x, outside.y, 0));
    EXPECT_TRUE(WaitForWindowGone(popup, kLimitMs)) << "the menu closed";
    // The counter's window has had every chance to see the tap: one round of its messages after
    // the menu is gone.
    PumpMessages();
    SendMessageW(counter.window, WM_NULL, 0, 0);
    PumpMessages();
    EXPECT_EQ(PenCounter::downs, 0) << "the tap reached the window beneath the menu";
    EXPECT_EQ(GetForegroundWindow(), counter.window) << "the program in front stays in front";

    // A tap on the button while its menu is open: the menu closes and nothing else happens.
    popup = HoldForMenu(nullptr);
    ASSERT_NE(popup, nullptr);
    const int menus = LogCount("Menu opens with "), taps = LogCount("Tap: ");
    ASSERT_TRUE(TapButton());
    EXPECT_TRUE(WaitForWindowGone(popup, kLimitMs)) << "the menu closed";
    // Tapquit has handled whatever reached it once it answers.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(button, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &ignored);
    EXPECT_EQ(LogCount("Menu opens with "), menus) << "no menu opened again";
    EXPECT_EQ(LogCount("Tap: "), taps) << "no tap action";
    EXPECT_EQ(FindTopWindow(L"#32768", nullptr, tapquitPid), nullptr);
    EXPECT_TRUE(IsWindowVisible(counter.window)) << "the program in front was not minimised";

    // Afterwards the pen reaches programs again.
    PenCounter::downs = 0;
    ASSERT_TRUE(device::Tap(outside.x, outside.y, 0));
    EXPECT_TRUE(WaitUntil([] { return PenCounter::downs == 2; }, kLimitMs)) << PenCounter::downs;
}
