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

#include "bar_on_screen.h"
#include "button_on_screen.h"
#include "close_button.h"
#include "meter.h"
#include "control.h"
#include "device_state.h"
#include "qk/system.h"
#include "tweaks/addons.h"
#include "task_menu.h"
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

void SaveBitmap(const Bitmap& picture, const wchar_t* name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    if (dir.empty()) return;
    std::wstring error;
    EXPECT_TRUE(SavePng(picture, JoinPath(dir, std::wstring(name) + L".png"), &error)) << Narrow(error);
}

void SaveShot(const wchar_t* name)
{
    const RECT screen{0, 0, static_cast<LONG>(DeviceValue(L"ScreenWidth")),
                      static_cast<LONG>(DeviceValue(L"ScreenHeight"))};
    SaveBitmap(CaptureScreenRect(screen), name);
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

// A program of the close helper: it asks before closing, shows a question box or hangs when told.
constexpr wchar_t kCloser[] = L"C:\\Windows\\qkcloser.exe";
constexpr wchar_t kCloserClass[] = L"QKCLOSEHELPER";
constexpr UINT kCloserHang = WM_APP;
constexpr UINT kCloserAskNow = WM_APP + 1;
constexpr UINT kCloserBusy = WM_APP + 2;

struct Closer {
    Process process;
    HWND window = nullptr;
    std::wstring title;
};

std::wstring CloserLog(const std::wstring& title) { return L"C:\\qkcloser-" + title + L".txt"; }

bool StartCloser(const std::wstring& title, bool asks, Closer* c)
{
    c->title = title;
    DeleteFileW(CloserLog(title).c_str());
    c->process = StartProgram(kCloser, QuoteArgument(L"--title=" + title) + (asks ? L" --ask" : L""));
    if (!c->process.Valid()) return false;
    c->window = WaitForWindow(kCloserClass, title.c_str(), kLimitMs, c->process.Id());
    return c->window != nullptr;
}

// How many WM_CLOSE the program's window received.
int ClosesReceived(const Closer& c) { return CountLinesStartingWith(CloserLog(c.title), "WM_CLOSE"); }

// The last line of the log that starts with prefix; empty when there is none.
std::string LastLogLine(const std::string& prefix)
{
    std::string last;
    for (const std::string& line : ReadTextLines(kLogFile))
        if (line.rfind(prefix, 0) == 0) last = line;
    return last;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
        // The next test's SetUp starts a new log: this copy must have written its last line.
        if (tapquit) {
            EXPECT_EQ(WaitForSingleObject(tapquit, kLimitMs), WAIT_OBJECT_0) << "Tapquit still running";
            CloseHandle(tapquit);
        }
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
        if (!TapButton(device::kTapAndHoldMs)) return nullptr;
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
    // Chooses the tap action in the menu (held open): the tap-action list, then its entry.
    void ChooseTapAction(int action) const
    {
        const std::string chosen = "Menu command " + std::to_string(kCmdTapMinimise + action) + ".";
        const int before = LogCount(chosen);
        HWND popup = HoldForMenu(nullptr);
        ASSERT_NE(popup, nullptr) << "no menu after tap-and-hold";
        std::vector<UINT> keys = {VK_DOWN, VK_RIGHT};
        keys.insert(keys.end(), action, VK_DOWN);
        keys.push_back(VK_RETURN);
        ASSERT_TRUE(MenuKeys(popup, keys));
        ASSERT_TRUE(WaitUntil([&] { return LogCount(chosen) == before + 1; }, kLimitMs)) << chosen;
    }
    // The tap-action list opened from the menu popup: Tapquit's other, shorter menu window.
    HWND TapActionList(HWND mainMenu) const
    {
        for (HWND w : ChildrenOfClass(GetDesktopWindow(), L"#32768")) {
            if (w != mainMenu && IsWindowVisible(w) && WindowProcessId(w) == tapquitPid) return w;
        }
        return nullptr;
    }
    // For each of the list's three entries, 1 when its right end shows the radio mark (pixels in
    // the menu's text colour where the entry has no text), else 0.
    static std::vector<int> RadioMarks(const Bitmap& list, int scale)
    {
        std::vector<int> marks(3, 0);
        if (list.Empty()) return marks;
        const int row = 20 * scale;
        const int top = (list.height - 3 * row) / 2;
        const uint32_t ink = OpaqueFromColorRef(GetSysColor(COLOR_MENUTEXT));
        for (int i = 0; i < 3; ++i) {
            const RECT end{list.width - 16 * scale, top + i * row, list.width - 3, top + (i + 1) * row};
            marks[i] = CountPixels(list, end, ink) > 0 ? 1 : 0;
        }
        return marks;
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

    // The tap-action list marks Close as the chosen action.
    popup = HoldForMenu(nullptr);
    ASSERT_NE(popup, nullptr);
    PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(popup, WM_KEYDOWN, VK_RIGHT, 1);
    HWND actions = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (actions = TapActionList(popup)) != nullptr; }, kLimitMs));
    std::vector<int> marks;
    Bitmap list;
    EXPECT_TRUE(WaitUntil([&] {
        list = SettledClient(actions);
        marks = RadioMarks(list, scale);
        return marks == std::vector<int>{0, 1, 0};
    }, kLimitMs, 100)) << "entries with a mark: " << marks[0] << " " << marks[1] << " " << marks[2];
    SaveShot(L"tapquit-menu-close-chosen");
    // The list on its own as well: on this device the submenu opens past the screen's right edge.
    SaveBitmap(list, L"tapquit-tap-action-list");
    ASSERT_TRUE(MenuKeys(popup, {VK_ESCAPE, VK_ESCAPE}));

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
        // One hold per orientation: each submenu in turn is opened from the main menu and closed
        // again (Escape leaves the main menu open on its line).
        HWND popup = HoldForMenu(nullptr);
        ASSERT_NE(popup, nullptr);
        int downsSoFar = 0;
        for (const auto& sub : kSubmenus) {
            SCOPED_TRACE(std::string(sub.name) + (turned ? " (turned)" : ""));
            for (; downsSoFar < sub.downs; ++downsSoFar) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 1);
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
            PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 1);
            ASSERT_TRUE(WaitUntil([&] { return ShownMenus(tapquitPid).size() == 1; }, kLimitMs))
                << "the submenu closed, the main menu stays";
        }
        ASSERT_TRUE(MenuKeys(popup, {VK_ESCAPE, VK_ESCAPE}));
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

// A program that asks before it closes: a Close tap sends it one WM_CLOSE and leaves its question to
// the user; a second tap while the question is up sends nothing; the user's answer closes it.
TEST_F(Tapquit, AProgramThatAsksBeforeClosingGetsOneClose)
{
    Closer editor;
    ASSERT_TRUE(StartCloser(L"Asking editor", true, &editor));
    ASSERT_NO_FATAL_FAILURE(ChooseTapAction(kTapClose));
    ASSERT_TRUE(BringForward(editor.window));

    const int notClosed = LogCount("Not closed [");
    ASSERT_TRUE(TapButton());
    HWND box = WaitForMessageBox(editor.title.c_str(), kLimitMs, editor.process.Id());
    ASSERT_NE(box, nullptr) << "the program asks";
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Not closed [") == notClosed + 1; }, kLimitMs));
    EXPECT_TRUE(Contains(LastLogLine("Not closed ["), "asking the user")) << LastLogLine("Not closed [");
    EXPECT_EQ(ClosesReceived(editor), 1);
    EXPECT_TRUE(IsWindow(box)) << "its question waits for the user";

    // Tapped again while the question is in front: the program is asking, nothing is sent.
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }, kLimitMs));
    const int notClosing = LogCount("Not closing [");
    ASSERT_TRUE(TapButton());
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Not closing [") == notClosing + 1; }, kLimitMs));
    EXPECT_TRUE(Contains(LastLogLine("Not closing ["), "asking the user")) << LastLogLine("Not closing [");
    EXPECT_TRUE(IsWindow(box)) << "not answered in the user's place";
    EXPECT_EQ(ClosesReceived(editor), 1);

    // The user answers No (do not save): the program closes, after its one WM_CLOSE.
    ASSERT_TRUE(PressMessageBoxButton(box, IDNO));
    EXPECT_TRUE(editor.process.WaitForExit(kLimitMs).has_value()) << "closed once the user answered";
    EXPECT_EQ(ClosesReceived(editor), 1);
    EXPECT_EQ(LogCount("Closed ["), 0) << "Tapquit never claimed it closed it";
}

// "Close all but this" with a program's own question box in front: that program is the one in
// front and stays, its question unanswered; the others close. "Close all" then leaves it too, as
// it is asking the user.
TEST_F(Tapquit, AQuestionBoxInFrontSurvivesCloseAllButThis)
{
    Closer editor;
    ASSERT_TRUE(StartCloser(L"Editor with a question", false, &editor));
    Helper other;
    ASSERT_TRUE(StartHelper(L"Other program", &other));
    ASSERT_TRUE(BringForward(editor.window));
    ASSERT_TRUE(PostMessageW(editor.window, kCloserAskNow, 0, 0));
    HWND box = WaitForMessageBox(editor.title.c_str(), kLimitMs, editor.process.Id());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }, kLimitMs)) << "the question in front";

    int listed = 0;
    HWND popup = HoldForMenu(&listed);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(listed, 2);
    // Main menu: Tap action, Minimize, Close, Close all, Close all but this (5th).
    ASSERT_TRUE(MenuKeys(popup, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
    EXPECT_TRUE(other.process.WaitForExit(kLimitMs).has_value()) << "the other program is closed";
    EXPECT_TRUE(WaitUntil([] { return LogCount("Keeping [") == 1; }, kLimitMs)) << "the program in front is kept";
    EXPECT_TRUE(editor.process.IsRunning());
    EXPECT_TRUE(IsWindow(box)) << "its question is not answered in the user's place";
    EXPECT_EQ(ClosesReceived(editor), 0);

    // Close all: the program is asking the user, so it is not closed either.
    const int notClosing = LogCount("Not closing [");
    popup = HoldForMenu(nullptr);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(MenuKeys(popup, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Not closing [") == notClosing + 1; }, kLimitMs));
    EXPECT_TRUE(Contains(LastLogLine("Not closing ["), "asking the user")) << LastLogLine("Not closing [");
    EXPECT_TRUE(IsWindow(box));
    EXPECT_EQ(ClosesReceived(editor), 0);

    ASSERT_TRUE(PressMessageBoxButton(box, IDNO));
    EXPECT_TRUE(editor.process.IsRunning()) << "a question only";
}

// A program busy for longer than a message send waits (saving, say) when Close is tapped: the
// request waits for it, and it closes once it gets to it.
TEST_F(Tapquit, AProgramBusyWhenAskedClosesOnceItGetsToTheRequest)
{
    Closer busy;
    ASSERT_TRUE(StartCloser(L"Busy program", false, &busy));
    ASSERT_NO_FATAL_FAILURE(ChooseTapAction(kTapClose));
    ASSERT_TRUE(BringForward(busy.window));
    ASSERT_TRUE(PostMessageW(busy.window, kCloserBusy, 2500, 0));
    ASSERT_TRUE(WaitUntil([&] { return CountLinesStartingWith(CloserLog(busy.title), "BUSY") == 1; }, kLimitMs))
        << "the program is busy";

    const int closed = LogCount("Closed [");
    ASSERT_TRUE(TapButton());
    EXPECT_TRUE(busy.process.WaitForExit(kLimitMs).has_value()) << "it closed once it got to the request";
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Closed [") == closed + 1; }, kLimitMs));
    EXPECT_TRUE(Contains(LastLogLine("Closed ["), ": closed.")) << LastLogLine("Closed [");
    EXPECT_EQ(ClosesReceived(busy), 1);
}

// A hung program in front: a Minimise tap and a Close tap come back while it still hangs, Tapquit
// answers the taps that follow, and the Close ends the program hard, as the log says.
TEST_F(Tapquit, AHungProgramInFrontNeverFreezesTheButton)
{
    Closer hung;
    ASSERT_TRUE(StartCloser(L"Hung program", false, &hung));
    ASSERT_TRUE(BringForward(hung.window));
    ASSERT_TRUE(PostMessageW(hung.window, kCloserHang, 0, 0));
    ASSERT_TRUE(WaitUntil([&] {
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutW(hung.window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &ignored) == 0;
    }, kLimitMs)) << "the program hangs";
    ASSERT_EQ(GetForegroundWindow(), hung.window);

    // Minimise, the start action: the shell's smart minimise meets the hung program; the tap comes
    // back all the same.
    const int pressed = LogCount("Taskbar close button");
    ASSERT_TRUE(TapButton());
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Taskbar close button") == pressed + 1; }, kLimitMs))
        << "the Minimise tap did not come back";
    EXPECT_TRUE(hung.process.IsRunning()) << "still hung: the tap did not wait for it";
    EXPECT_EQ(LogCount("Closing ["), 0) << "a Minimise closes nothing";

    // The button answers: a hold opens the menu (not taken for a short tap), Close is chosen. The
    // shell could not hide the hung window (only its own thread can) and let another come in
    // front: the owner brings the hung program forward again to close it.
    ASSERT_NO_FATAL_FAILURE(ChooseTapAction(kTapClose));
    ASSERT_TRUE(BringForward(hung.window));

    const int closed = LogCount("Closed [");
    ASSERT_TRUE(TapButton());
    ASSERT_TRUE(WaitUntil([&] { return LogCount("Closed [") == closed + 1; }, kLimitMs))
        << "the Close tap did not come back";
    EXPECT_TRUE(Contains(LastLogLine("Closed ["), "ended hard")) << LastLogLine("Closed [");
    EXPECT_TRUE(hung.process.WaitForExit(kLimitMs).has_value()) << "ended";
    EXPECT_EQ(ClosesReceived(hung), 0) << "a hung program handles nothing";

    // And the next tap is handled.
    const int taps = LogCount("Tap: ");
    ASSERT_TRUE(TapButton());
    EXPECT_TRUE(WaitUntil([&] { return LogCount("Tap: ") == taps + 1; }, kLimitMs));
}

// --- the add-on switches ----------------------------------------------------------------------

namespace {

constexpr wchar_t kStartupFolder[] = L"C:\\Windows\\StartUp\\";

DWORD ProductSwitch(const wchar_t* name)
{
    DWORD value = 0xFFFFFFFF, size = sizeof value;
    RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

bool ShortcutThere(const wchar_t* name)
{
    return GetFileAttributesW((std::wstring(kStartupFolder) + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The screen shows the add-on: Tapquit's button at rest at the taskbar's right end, Chargeline's bar
// along the taskbar's top edge.
bool TapquitOnScreen()
{
    HWND taskbar = FindWindowOf(kTaskbarWindow);
    if (!taskbar) return false;
    const int scale = DeviceValue(L"ScreenWidth") >= 480 ? 2 : 1;
    const RECT bar = WindowRect(taskbar);
    RECT at = ButtonPlacement(bar, 20 * scale);
    OffsetRect(&at, bar.left, bar.top);
    return ButtonCellOnScreen(at) == 0;
}

bool ChargelineOnScreen()
{
    HWND taskbar = FindWindowOf(kTaskbarWindow);
    if (!taskbar) return false;
    const RECT bar = WindowRect(taskbar);
    return BarLengthOnScreen(CaptureScreenRect(bar), bar.right - bar.left) > 0;
}

struct AddOn {
    const char* name;
    void (*set)(bool);
    const wchar_t* exeName;
    const wchar_t* registrySwitch;
    const wchar_t* shortcut;
    WindowIdentity window;
    bool (*onScreen)();
};

const AddOn kAddOns[] = {
    {"close button", SetCloseButtonEnabled, L"Tapquit.exe", L"RealCloseButton", L"Tapquit.lnk", kTapquitWindow,
     TapquitOnScreen},
    {"battery meter", SetBatteryMeterEnabled, L"Chargeline.exe", L"BatteryMeter", L"Chargeline.lnk",
     kChargelineWindow, ChargelineOnScreen},
};

}  // namespace

class AddOnSwitches : public testing::Test {
protected:
    void SetUp() override
    {
        for (const AddOn& a : kAddOns) a.set(false);
    }
    void TearDown() override
    {
        for (const AddOn& a : kAddOns) a.set(false);
    }
};

// Switched on and off as fast as a person taps, or faster: afterwards the running copies, the
// registry switch, the startup shortcut and the screen all say what the last tap said.
TEST_F(AddOnSwitches, QuickTapsLeaveSwitchAndProgramAgreeing)
{
    // Ending off and ending on; the switch back to off after each case stops a copy that has only
    // just been started as well.
    const std::vector<std::vector<bool>> sequences = {{true, false}, {true, false, true}};
    const DWORD gapsMs[] = {0, 50, 150, 300};
    for (const AddOn& a : kAddOns) {
        for (const DWORD gap : gapsMs) {
            for (const std::vector<bool>& taps : sequences) {
                std::string what = std::string(a.name) + ", " + std::to_string(gap) + " ms apart:";
                for (bool on : taps) what += on ? " on" : " off";
                SCOPED_TRACE(what);
                for (size_t i = 0; i < taps.size(); ++i) {
                    if (i > 0) Sleep(gap);  // the pace of the taps under test, not a wait for anything
                    a.set(taps[i]);
                }
                const bool on = taps.back();
                EXPECT_EQ(ProductSwitch(a.registrySwitch), on ? 1u : 0u);
                EXPECT_EQ(ShortcutThere(a.shortcut), on);
                EXPECT_EQ(CountProcessesNamed(a.exeName), on ? 1 : 0) << "copies when the last tap returned";
                if (on) {
                    EXPECT_TRUE(WaitUntil([&] { return FindWindowOf(a.window) != nullptr; }, kLimitMs));
                    EXPECT_TRUE(WaitUntil(a.onScreen, kLimitMs, 50)) << "shown";
                } else {
                    EXPECT_EQ(FindWindowOf(a.window), nullptr);
                    EXPECT_TRUE(WaitUntil([&] { return !a.onScreen(); }, kLimitMs, 50)) << "nothing left on the screen";
                }
                EXPECT_EQ(CountProcessesNamed(a.exeName), on ? 1 : 0) << "copies once it is shown";
                a.set(false);
                ASSERT_EQ(CountProcessesNamed(a.exeName), 0);
            }
        }
    }
}

// --- a taskbar made anew -----------------------------------------------------------------------

namespace {

HWND WaitForBar()
{
    HWND bar = nullptr;
    WaitUntil([&] { return (bar = FindWindowW(L"CHARGELINE", L"Chargeline")) != nullptr; }, kLimitMs);
    return bar;
}

// Chargeline's bar along the top edge of that taskbar, as long as the level asks for.
bool BarAlongTheTopOf(HWND taskbar, int percent)
{
    HWND bar = FindWindowW(L"CHARGELINE", L"Chargeline");
    if (!bar || !IsWindow(taskbar)) return false;
    const RECT b = WindowRect(bar), t = WindowRect(taskbar);
    const int scale = DeviceValue(L"ScreenWidth") >= 480 ? 2 : 1;
    return b.left == t.left && b.top == t.top && b.right - b.left == BarLength(t.right - t.left, percent) &&
           b.bottom - b.top == 2 * scale;
}

HANDLE OpenProgramOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

}  // namespace

// The shell makes its taskbar anew (as after the taskbar failed) while both add-ons run. The bar
// and the button go with the old taskbar by the time the shell has answered; Chargeline ends and
// Tapquit runs on with only its anchor. Tapquit's check before a close takes the new taskbar for
// the taskbar, whatever handle it kept. The main program's next start starts Chargeline again,
// along the new taskbar's top edge; Tapquit, still running, is not started twice. Switched off and
// on, Tapquit's button sits on the new taskbar, and its tap minimises through the new taskbar.
TEST_F(AddOnSwitches, ATaskbarMadeAnewIsFoundAgainAndNothingOfTheOldOneStays)
{
    LRESULT answer = 0;
    ASSERT_TRUE(device::SendShellCommand(L"battery 80", kLimitMs, &answer) && answer == 1);
    SetBatteryMeterEnabled(true);
    SetCloseButtonEnabled(true);
    const HWND oldTaskbar = FindTaskbar();
    ASSERT_NE(oldTaskbar, nullptr);
    const RECT place = WindowRect(oldTaskbar);
    HWND meter = nullptr, anchor = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (meter = FindChargelineWindow()) && (anchor = FindTapquitWindow()); }, kLimitMs));
    const HWND bar = WaitForBar();
    const HWND button = WaitForWindow(kButtonClass, kButtonTitle, kLimitMs, WindowProcessId(anchor));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return BarAlongTheTopOf(oldTaskbar, 80); }, kLimitMs));
    ASSERT_TRUE(WaitUntil(TapquitOnScreen, kLimitMs, 50));
    HANDLE chargeline = OpenProgramOf(meter), tapquit = OpenProgramOf(anchor);
    ASSERT_NE(chargeline, nullptr);
    ASSERT_NE(tapquit, nullptr);

    ASSERT_TRUE(device::SendShellCommand(L"new-taskbar", kLimitMs, &answer));
    ASSERT_EQ(answer, 1);
    const HWND taskbar = FindTaskbar();
    ASSERT_NE(taskbar, nullptr);
    EXPECT_NE(taskbar, oldTaskbar);
    EXPECT_FALSE(IsWindow(oldTaskbar));
    EXPECT_EQ(Show(WindowRect(taskbar)), Show(place)) << "in the old one's place";
    // Gone with the old taskbar, not at some later look at it.
    EXPECT_FALSE(IsWindow(bar)) << "Chargeline's bar outlived its taskbar";
    EXPECT_FALSE(IsWindow(button)) << "Tapquit's button outlived its taskbar";

    EXPECT_EQ(WaitForSingleObject(chargeline, kLimitMs), WAIT_OBJECT_0) << "Chargeline ends with its bar";
    EXPECT_EQ(FindChargelineWindow(), nullptr);
    EXPECT_EQ(WaitForSingleObject(tapquit, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "Tapquit runs on";
    EXPECT_EQ(FindTapquitWindow(), anchor);
    EXPECT_EQ(FindWindowW(kButtonClass, kButtonTitle), nullptr) << "no button on the new taskbar";

    // The check before a close: with the handle a running copy took at its start, and with none.
    CloseButtonState kept{};
    kept.desktop = ce::GetDesktopWindow();
    for (HWND keptTaskbar : {oldTaskbar, static_cast<HWND>(nullptr)}) {
        kept.taskbar = keptTaskbar;
        SCOPED_TRACE(keptTaskbar ? "the old taskbar kept" : "no taskbar kept");
        EXPECT_EQ(CheckBeforeClose(kept, taskbar, 0, false), CloseVerdict::Taskbar);
        EXPECT_EQ(CheckBeforeClose(kept, oldTaskbar, 0, false), CloseVerdict::Gone);
    }

    // The main program's next start: Chargeline again, along the new taskbar.
    Process quikora = StartProgram(L"C:\\Program Files\\Quikora\\Quikora.exe");
    ASSERT_TRUE(quikora.Valid());
    const HWND window = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, quikora.Id());
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return BarAlongTheTopOf(taskbar, 80); }, kLimitMs))
        << "bar " << Show(WindowRect(FindWindowW(L"CHARGELINE", L"Chargeline"))) << " taskbar "
        << Show(WindowRect(taskbar));
    EXPECT_TRUE(WaitUntil(ChargelineOnScreen, kLimitMs, 50)) << "the bar drawn";
    EXPECT_EQ(CountProcessesNamed(L"Chargeline.exe"), 1);
    EXPECT_EQ(CountProcessesNamed(L"Tapquit.exe"), 1) << "the running copy is not started again";
    EXPECT_EQ(FindTapquitWindow(), anchor);
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(quikora.WaitForExit(kLimitMs).has_value()) << "Quikora ended";

    // Tapquit off and on: its button on the new taskbar, pressing the new taskbar's close button.
    SetCloseButtonEnabled(false);
    EXPECT_EQ(WaitForSingleObject(tapquit, kLimitMs), WAIT_OBJECT_0);
    SetCloseButtonEnabled(true);
    HWND again = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (again = FindWindowW(kButtonClass, kButtonTitle)) != nullptr; }, kLimitMs));
    EXPECT_TRUE(WaitUntil(TapquitOnScreen, kLimitMs, 50)) << "the button drawn at the new taskbar's right end";
    Helper helper;
    ASSERT_TRUE(StartHelper(L"Helper Anew", &helper));
    ASSERT_TRUE(BringForward(helper.window));
    const RECT r = WindowRect(again);
    ASSERT_TRUE(device::Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(helper.window); }, kLimitMs)) << "minimised";
    EXPECT_TRUE(helper.process.IsRunning());
    helper.process.Terminate();

    CloseHandle(chargeline);
    CloseHandle(tapquit);
}
