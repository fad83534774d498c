// Quikora end to end, inside a booted device (run-e2e.sh makes one per screen profile): start-up
// into the area between the taskbar and the menu bar, every page opened from the menu with taps
// and with keys, the about screen from the MENU soft key, a second start, and the way back and out
// with the left soft key. Screenshots of every page are saved for people to look at.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control.h"
#include "device_state.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kQuikora[] = L"C:\\Program Files\\Quikora\\Quikora.exe";
constexpr wchar_t kLogFile[] = L"C:\\QK.gui.txt";
constexpr wchar_t kProductKey[] = L"Software\\Torvane\\Quikora";
constexpr DWORD kLimitMs = 20000;
constexpr uint32_t kPageBackground = Opaque(201, 199, 199);
constexpr uint32_t kAboutPurple = Opaque(92, 3, 134);

using device::DeviceValue;

void SetProductDword(const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, name, REG_DWORD, &value, sizeof value);
}

std::vector<std::string> LogLines() { return ReadTextLines(kLogFile); }

int CountLogLines(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

std::wstring ShotPath(const wchar_t* name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    return dir.empty() ? std::wstring() : JoinPath(dir, std::wstring(name) + L".png");
}

struct MenuEntry {
    const wchar_t* shot;
    int page;
};
const MenuEntry kEntries[] = {{L"tasks", 1},   {L"memory", 2},  {L"display", 3},
                              {L"storage", 4}, {L"addons", 5}, {L"benchmark", 6}};

class Quikora : public testing::Test {
protected:
    void SetUp() override
    {
        width = static_cast<int>(DeviceValue(L"ScreenWidth"));
        height = static_cast<int>(DeviceValue(L"ScreenHeight"));
        ASSERT_GT(width, 0);
        scale = width >= 480 ? 2 : 1;
        SetProductDword(L"EnableDebug", 1);
        DeleteFileW(kLogFile);
        process = StartProgram(kQuikora);
        ASSERT_TRUE(process.Valid()) << "Quikora.exe did not start";
        window = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, process.Id());
        ASSERT_NE(window, nullptr) << "no main window";
        menu = Settled();
        ASSERT_FALSE(menu.Empty());
        ASSERT_GT(CountPixels(menu, RECT{0, 0, menu.width, menu.height}, kPageBackground), 100u)
            << "the menu page is painted";
    }

    void TearDown() override
    {
        if (process.Valid() && process.IsRunning())
            process.Terminate();
    }

    // The client area once the window has painted what it was asked to and the picture holds.
    Bitmap Settled() { return SettledClient(window, kLimitMs); }

    void SaveShot(const wchar_t* name)
    {
        Settled();
        const std::wstring path = ShotPath(name);
        if (path.empty())
            return;
        // The screen as it is now (it may have been turned).
        const int w = static_cast<int>(DeviceValue(L"ScreenWidth"));
        const int h = static_cast<int>(DeviceValue(L"ScreenHeight"));
        const Bitmap screen = CaptureScreenRect(RECT{0, 0, w, h});
        std::wstring error;
        EXPECT_TRUE(SavePng(screen, path, &error)) << "screenshot " << name << ": " << std::string(error.begin(), error.end());
    }

    // The left soft key, pressed on the device: the key goes through the program's queue, where
    // its menu bar takes it.
    void LeftSoftKey()
    {
        PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
        PostMessageW(window, WM_KEYUP, VK_F1, 0xC0000001);
    }

    bool BackOnMenu()
    {
        return WaitUntil([&] { return SameBitmap(Settled(), menu); }, kLimitMs, 50);
    }

    bool PageOpened(int page, int before)
    {
        const std::string line = "currp " + std::to_string(page);
        return WaitUntil([&] { return CountLogLines(line) > before; }, kLimitMs, 50);
    }

    // Centre of menu line r (the menu's rows leave room for its scrollbar).
    POINT MenuRow(int r) const { return POINT{(width - 20 * scale) / 2, r * 40 * scale + 20 * scale}; }
    POINT MenuDownArrow() const
    {
        const int bottom = 5 * 40 * scale;  // five rows fit both screens
        return POINT{width - 10 * scale, bottom - (bottom / 2 - 40 * scale) / 2 - 20 * scale};
    }

    int width = 0, height = 0, scale = 1;
    Process process;
    HWND window = nullptr;
    Bitmap menu;
};

// A command for the device shell ("rotate landscape"); true when it took it.
bool ShellCommand(const wchar_t* command)
{
    LRESULT result = 0;
    return device::SendShellCommand(command, kLimitMs, &result) && result != 0;
}

// The window order, top first: nothing shown lies beneath the Today screen. Says what does.
testing::AssertionResult TodayAtTheBottom()
{
    HWND today = FindTopWindow(L"DesktopExplorerWindow", L"Desktop");
    if (!today)
        return testing::AssertionFailure() << "no Today screen";
    for (HWND w = GetWindow(today, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w)) {
            std::string order;
            for (HWND o = GetTopWindow(nullptr); o; o = GetWindow(o, GW_HWNDNEXT))
                if (IsWindowVisible(o)) {
                    const std::wstring cls = WindowClass(o);
                    order += " " + std::string(cls.begin(), cls.end());
                }
            return testing::AssertionFailure() << "the shown windows from the top:" << order;
        }
    return testing::AssertionSuccess();
}

// upper lies somewhere above lower in the window order.
bool Above(HWND upper, HWND lower)
{
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower)
            return true;
    return false;
}

}  // namespace

TEST_F(Quikora, StartsBetweenTaskbarAndMenuBar)
{
    RECT r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    const int taskbar = 26 * scale;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, taskbar);
    EXPECT_EQ(r.right, width);
    EXPECT_EQ(r.bottom, height - taskbar);
    const std::string size = "Screen size=" + std::to_string(width) + "x" + std::to_string(height) + ".";
    EXPECT_EQ(CountLogLines(size), 1);
    EXPECT_EQ(CountLogLines("Platform: [POCKET PC]."), 1);
    EXPECT_EQ(CountLogLines("Monitor running [NO]"), 1);
    EXPECT_EQ(CountLogLines("+InitPageItems call."), 7);
    EXPECT_EQ(CountLogLines("Window [QUIKORA][Quikora]"), 1);
    EXPECT_EQ(CountLogLines("Refresh timer set [3500 ms]"), 1);
    bool taskbarLine = false;
    for (const std::string& line : LogLines())
        taskbarLine = taskbarLine || (line.rfind("Taskbar 0x", 0) == 0 &&
                                      line.find(" height = " + std::to_string(taskbar)) != std::string::npos);
    EXPECT_TRUE(taskbarLine) << "the taskbar was found and measured";
    // The menu: its logo's purple below the rows, the rows in the skin's light face.
    EXPECT_GT(CountPixels(menu, RECT{0, 200 * scale, width, menu.height}, Opaque(92, 3, 134)) +
                  CountPixels(menu, RECT{0, 200 * scale, width, menu.height}, Opaque(94, 2, 134)),
              0u);
    SaveShot(L"menu");
}

TEST_F(Quikora, OpensEveryPageWithTaps)
{
    for (const MenuEntry& entry : kEntries) {
        SCOPED_TRACE(std::string(entry.shot, entry.shot + wcslen(entry.shot)));
        const int row = entry.page - 1;
        int line = row;
        if (row >= 5) {
            // Below the fold: scroll the menu with its down arrow first.
            ASSERT_TRUE(Tap(window, MenuDownArrow()));
            line = 4;
        }
        const int before = CountLogLines("currp " + std::to_string(entry.page));
        ASSERT_TRUE(Tap(window, MenuRow(line)));
        ASSERT_TRUE(PageOpened(entry.page, before));
        const Bitmap shown = Settled();
        EXPECT_FALSE(SameBitmap(shown, menu)) << "the page replaced the menu";
        SaveShot(entry.shot);
        LeftSoftKey();
        ASSERT_TRUE(BackOnMenu()) << "the left soft key leads back to the menu, scrolled to its top";
        ASSERT_TRUE(process.IsRunning());
    }
}

TEST_F(Quikora, OpensEveryPageWithKeys)
{
    for (const MenuEntry& entry : kEntries) {
        SCOPED_TRACE(std::string(entry.shot, entry.shot + wcslen(entry.shot)));
        for (int i = 0; i < entry.page - 1; ++i)
            ASSERT_TRUE(PressKey(window, VK_DOWN));
        const int before = CountLogLines("currp " + std::to_string(entry.page));
        ASSERT_TRUE(PressKey(window, VK_RETURN));
        ASSERT_TRUE(PageOpened(entry.page, before));
        EXPECT_FALSE(SameBitmap(Settled(), menu));
        LeftSoftKey();
        ASSERT_TRUE(BackOnMenu());
    }
}

// Picks the n-th entry of the popup menu that the process shows.
static bool ChooseMenuEntry(DWORD processId, int n)
{
    HWND popup = nullptr;
    if (!WaitUntil([&] { return (popup = FindTopWindow(L"#32768", nullptr, processId)) != nullptr; }, kLimitMs))
        return false;
    for (int i = 0; i < n; ++i)
        PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 1);
    return WaitForWindowGone(popup, kLimitMs);
}

TEST_F(Quikora, AboutScreenFromTheMenuSoftKey)
{
    PostMessageW(window, WM_KEYDOWN, VK_F2, 1);
    ASSERT_TRUE(ChooseMenuEntry(process.Id(), 2)) << "MENU opened its popup and About was chosen";
    ASSERT_TRUE(WaitUntil([&] {
        const Bitmap b = Settled();
        return CountPixels(b, RECT{0, 0, b.width, 60 * scale}, kAboutPurple) > 20;
    }));
    SaveShot(L"about");
    // Taps and keys are ignored while it shows.
    ASSERT_TRUE(PressKey(window, VK_DOWN));
    ASSERT_TRUE(Tap(window, MenuRow(2)));
    EXPECT_EQ(CountLogLines("currp "), 0);
    LeftSoftKey();
    EXPECT_TRUE(BackOnMenu()) << "the left soft key closes the about screen";
    EXPECT_TRUE(process.IsRunning());
}

TEST_F(Quikora, SecondStartBringsTheFirstForward)
{
    HWND today = FindTopWindow(L"DesktopExplorerWindow", L"Desktop");
    ASSERT_NE(today, nullptr);
    SetForegroundWindow(today);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == today; }));
    Process second = StartProgram(kQuikora);
    ASSERT_TRUE(second.Valid());
    const auto code = second.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value()) << "the second copy ends by itself";
    EXPECT_EQ(*code, 0u);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; })) << "the first window is in front";
    EXPECT_TRUE(process.IsRunning());
    EXPECT_EQ(CountLogLines("Duplicate instance found, set focus on first and exit. "), 1);
}

TEST_F(Quikora, LeavingAPageReturnsToTheMenuAndLeavingTheMenuEnds)
{
    const int before = CountLogLines("currp 4");
    ASSERT_TRUE(Tap(window, MenuRow(3)));
    ASSERT_TRUE(PageOpened(4, before));
    LeftSoftKey();
    ASSERT_TRUE(BackOnMenu());
    EXPECT_TRUE(process.IsRunning()) << "leaving a page keeps the program";
    LeftSoftKey();
    const auto code = process.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value()) << "leaving the menu ends the program";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(CountLogLines("App terminating."), 1);
}

TEST_F(Quikora, RotatedScreenLaysTheMenuOutAgain)
{
    ASSERT_TRUE(ShellCommand(L"rotate landscape"));
    struct Restore {
        ~Restore() { ShellCommand(L"rotate portrait"); }
    } restore;
    const int w = height, h = width, taskbar = 26 * scale;
    ASSERT_TRUE(WaitUntil([&] {
        RECT r{};
        return GetWindowRect(window, &r) && r.right == w && r.bottom == h - taskbar;
    })) << "the window fills the landscape area";
    Settled();
    SaveShot(L"menu-landscape");
    // Three rows fit now ((188 - 41) / 40 at qvga): the down arrow sits in the lower half of a
    // scrollbar three rows high. It scrolls the list by one, so the third row shows entry 3.
    const int bottom = 3 * 40 * scale;
    const POINT downArrow{w - 10 * scale, bottom - (bottom / 2 - 40 * scale) / 2 - 20 * scale};
    ASSERT_TRUE(Tap(window, downArrow));
    const int before = CountLogLines("currp 4");
    ASSERT_TRUE(Tap(window, POINT{(w - 20 * scale) / 2, 2 * 40 * scale + 20 * scale}));
    EXPECT_TRUE(PageOpened(4, before)) << "the storage page, entry 3 of the scrolled menu";
}

// Minimised by the taskbar's close button (or only covered: Today brought to the front), started
// again: the window comes back with its soft-key bar shown above it and the Today screen at the
// bottom, and the left soft key leads from the open page back to the menu. Also on a turned screen.
TEST_F(Quikora, StartedAgainComesBackWithItsSoftKeys)
{
    HWND taskbar = FindTopWindow(L"HHTaskbar", L"");
    HWND today = FindTopWindow(L"DesktopExplorerWindow", L"Desktop");
    ASSERT_NE(taskbar, nullptr);
    ASSERT_NE(today, nullptr);
    struct Restore {
        ~Restore() { ShellCommand(L"rotate portrait"); }
    } restore;
    enum class Before { CloseButton, TodayInFront, Turn };
    const struct Row {
        const char* what;
        Before before;
    } rows[] = {{"the close button", Before::CloseButton},
                {"Today brought to the front", Before::TodayInFront},
                {"a turn, then the close button", Before::Turn}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bitmap menuShown = menu;
        if (r.before == Before::Turn) {
            ASSERT_TRUE(ShellCommand(L"rotate landscape"));
            ASSERT_TRUE(WaitUntil([&] {
                RECT w{};
                return GetWindowRect(window, &w) && w.right == height;
            })) << "the window fills the landscape area";
            menuShown = Settled();
        }
        // A page open, so that the left soft key has somewhere to lead back from.
        const int before = CountLogLines("currp 1");
        ASSERT_TRUE(PressKey(window, VK_RETURN));
        ASSERT_TRUE(PageOpened(1, before));
        if (r.before == Before::TodayInFront) {
            SetForegroundWindow(today);
            ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == today; }));
            EXPECT_TRUE(WaitUntil([] { return static_cast<bool>(TodayAtTheBottom()); }))
                << "Today came up over the program: " << TodayAtTheBottom().message();
        } else {
            RECT t{};
            GetWindowRect(taskbar, &t);
            const LPARAM at = MAKELPARAM(t.right - t.left - 10, t.bottom - t.top - 10);
            SendMessageW(taskbar, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageW(taskbar, WM_LBUTTONUP, MK_LBUTTON, at);
            ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); })) << "not minimised";
        }

        Process second = StartProgram(kQuikora);
        ASSERT_TRUE(second.Valid());
        const auto code = second.WaitForExit(kLimitMs);
        ASSERT_TRUE(code.has_value()) << "the second copy ends by itself";
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window && IsWindowVisible(window); }))
            << "the first window is not back in front";
        HWND bar = FindWindowExW(nullptr, nullptr, L"QKMenuBar", nullptr);
        while (bar && GetWindow(bar, GW_OWNER) != window)
            bar = FindWindowExW(nullptr, bar, L"QKMenuBar", nullptr);
        ASSERT_NE(bar, nullptr) << "the window has no soft-key bar";
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(bar) && Above(bar, window); }))
            << "the soft-key bar is not shown above the window";
        EXPECT_TRUE(WaitUntil([] { return static_cast<bool>(TodayAtTheBottom()); })) << TodayAtTheBottom().message();

        LeftSoftKey();
        EXPECT_TRUE(WaitUntil([&] { return SameBitmap(Settled(), menuShown); }, kLimitMs, 50))
            << "the left soft key did not lead back to the menu";
        ASSERT_TRUE(process.IsRunning());
    }
    ASSERT_TRUE(ShellCommand(L"rotate portrait"));
    EXPECT_TRUE(WaitUntil([] { return static_cast<bool>(TodayAtTheBottom()); }))
        << "after the turn back: " << TodayAtTheBottom().message();
    SaveShot(L"menu-after-turns");
}
