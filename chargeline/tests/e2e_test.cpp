// Chargeline end to end, inside a booted device (scripts/device-test.sh makes one): switched on through the
// add-on control as the main program does it, the bar along the taskbar's top edge is read back from
// screenshots while the device's battery changes and the screen turns; switched off, the program
// ends and the bar is gone. The debug log says what the program did on the way.
#include <windows.h>

#include <gtest/gtest.h>

#include <ce/ce.h>

#include <cstdio>
#include <string>

#include "bar_on_screen.h"
#include "control.h"
#include "device_state.h"
#include "meter.h"
#include "qk/system.h"
#include "tweaks/addons.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Torvane\\Quikora";
constexpr wchar_t kLogFile[] = L"C:\\QK.bm.txt";
constexpr wchar_t kBarClass[] = L"CHARGELINE";
constexpr wchar_t kBarTitle[] = L"Chargeline";
constexpr DWORD kLimitMs = 20000;

bool DeviceCommand(const wchar_t* command)
{
    LRESULT answer = 0;
    return device::SendShellCommand(command, kLimitMs, &answer) && answer == 1;
}

SIZE DeviceScreen()
{
    DWORD w = 0, h = 0;
    device::ReadDeviceDword(device::kScreenWidthValue, &w);
    device::ReadDeviceDword(device::kScreenHeightValue, &h);
    return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

HWND Taskbar() { return FindTaskbar(); }
HWND Bar() { return FindWindowW(kBarClass, kBarTitle); }

RECT WindowRectOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// The bar lies at the taskbar's top-left corner with this width (and is as high as it should be).
bool BarIs(int width, int height)
{
    HWND bar = Bar();
    HWND taskbar = Taskbar();
    if (!bar || !taskbar)
        return false;
    const RECT b = WindowRectOf(bar), t = WindowRectOf(taskbar);
    return b.left == t.left && b.top == t.top && b.right - b.left == width && b.bottom - b.top == height;
}

std::wstring ShotPath(const std::wstring& name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    return dir.empty() ? std::wstring() : JoinPath(dir, name + L".png");
}

// What the device screen shows.
Bitmap CaptureDevice()
{
    const SIZE screen = DeviceScreen();
    return CaptureScreenRect(RECT{0, 0, screen.cx, screen.cy});
}

// Saved under name for a person to look at.
void SaveShot(const Bitmap& shot, const std::wstring& name)
{
    const std::wstring path = ShotPath(name);
    std::wstring error;
    if (!path.empty()) {
        EXPECT_TRUE(SavePng(shot, path, &error)) << Narrow(error);
    }
}

uint32_t Rgb(const Bitmap& shot, int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; }

// The window is sized at once and painted a moment later: waits until the screen shows the bar
// length pixels long, and saves that screenshot under name.
Bitmap WaitForBarOnScreen(const std::wstring& name, int taskbarWidth, int length, DWORD limitMs)
{
    Bitmap shot;
    WaitUntil([&] {
        shot = CaptureDevice();
        return BarLengthOnScreen(shot, taskbarWidth) == length;
    }, limitMs, 50);
    SaveShot(shot, name);
    return shot;
}

struct Sample {
    int x;
    uint32_t rgb;  // worked out by hand in meter_test.cpp
};

void ExpectBar(const Bitmap& shot, int taskbarWidth, int length, int height, std::initializer_list<Sample> samples)
{
    ASSERT_FALSE(shot.Empty());
    EXPECT_EQ(BarLengthOnScreen(shot, taskbarWidth), length);
    EXPECT_EQ(BarHeightOnScreen(shot), height);
    for (const Sample& s : samples) {
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(Rgb(shot, s.x, y), s.rgb) << "x " << s.x << " y " << y;
    }
}

int CountLogLines(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

DWORD ProcessOf(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

TEST(Chargeline, FollowsTheBatteryAndTheScreenUntilSwitchedOff)
{
    const SIZE screen = DeviceScreen();
    const int scale = screen.cx >= 480 ? 2 : 1;
    const int height = 2 * scale;
    ASSERT_NE(Taskbar(), nullptr);
    const int taskbarWidth = WindowRectOf(Taskbar()).right - WindowRectOf(Taskbar()).left;
    ASSERT_EQ(taskbarWidth, screen.cx);

    const DWORD debug = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", REG_DWORD, &debug, sizeof debug),
              ERROR_SUCCESS);
    ASSERT_TRUE(DeviceCommand(L"battery 80"));

    // Switched on as the add-ons page does it: the switch, the shortcut, the program.
    SetBatteryMeterEnabled(true);
    HWND anchor = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (anchor = FindChargelineWindow()) != nullptr; }, kLimitMs));
    ASSERT_TRUE(WaitUntil([&] { return BarIs(BarLength(taskbarWidth, 80), height); }, kLimitMs))
        << "the first reading shows at once";
    EXPECT_NE(GetForegroundWindow(), Bar()) << "the bar never takes the foreground";
    EXPECT_FALSE(IsWindowVisible(anchor)) << "the anchor is never shown";
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessOf(anchor));
    ASSERT_NE(process, nullptr);

    // Every program reads the device's battery at once.
    ASSERT_TRUE(DeviceCommand(L"battery 37"));
    ce::SYSTEM_POWER_STATUS_EX status{};
    ASSERT_TRUE(ce::GetSystemPowerStatusEx(&status, FALSE));
    EXPECT_EQ(status.BatteryLifePercent, 37);
    const int length37 = BarLength(taskbarWidth, 37);
    const DWORD asked = GetTickCount();
    // It shows at the bar's next timer tick; how late that comes on a loaded machine is no fault
    // of the bar (the time is printed for whoever looks).
    EXPECT_TRUE(WaitUntil([&] { return BarIs(length37, height); }, kLimitMs)) << "37 % shows";
    std::printf("battery 37 reached the bar after %lu ms\n", GetTickCount() - asked);
    const Bitmap shot37 = WaitForBarOnScreen(L"chargeline-37", taskbarWidth, length37, kLimitMs);
    if (scale == 1)
        ExpectBar(shot37, taskbarWidth, 88, 2, {{0, 0xFF0000}, {44, 0xFF5B00}, {87, 0xFFB700}});
    else
        ExpectBar(shot37, taskbarWidth, 177, 4, {{0, 0xFF0000}, {88, 0xFF5B00}, {176, 0xFFBA00}});

    // The screen turns: the bar is fitted to the new taskbar width at once.
    ASSERT_TRUE(DeviceCommand(L"rotate landscape"));
    auto taskbarWidthNow = [] {
        const RECT r = WindowRectOf(Taskbar());
        return static_cast<int>(r.right - r.left);
    };
    const int widthAtAnswer = taskbarWidthNow();
    const int turnedWidth = DeviceScreen().cx;
    ASSERT_TRUE(WaitUntil([&] { return taskbarWidthNow() == turnedWidth; }, kLimitMs))
        << "the taskbar spans the turned screen: " << taskbarWidthNow() << " of " << turnedWidth;
    if (widthAtAnswer != turnedWidth)
        std::printf("the taskbar was %d wide when the rotation was answered\n", widthAtAnswer);
    EXPECT_TRUE(WaitUntil([&] { return BarIs(BarLength(turnedWidth, 37), height); }, kLimitMs));
    const Bitmap turned =
        WaitForBarOnScreen(L"chargeline-37-landscape", turnedWidth, BarLength(turnedWidth, 37), kLimitMs);
    if (scale == 1)
        ExpectBar(turned, turnedWidth, 118, 2, {{0, 0xFF0000}, {59, 0xFF5B00}, {117, 0xFFBA00}});
    else
        ExpectBar(turned, turnedWidth, 236, 4, {{0, 0xFF0000}, {118, 0xFF5B00}, {235, 0xFFBA00}});
    ASSERT_TRUE(DeviceCommand(L"rotate portrait"));
    EXPECT_TRUE(WaitUntil([&] { return BarIs(length37, height); }, kLimitMs)) << "and back";

    // The taskbar moves: the bar stays on its top edge.
    const RECT placed = WindowRectOf(Taskbar());
    for (int top : {static_cast<int>(placed.top) + 40, static_cast<int>(placed.top)}) {
        SetWindowPos(Taskbar(), nullptr, placed.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(WaitUntil([&] { return WindowRectOf(Bar()).top == top && BarIs(length37, height); }, kLimitMs))
            << "taskbar at " << top;
    }

    // A level the driver cannot tell: a full bar, green at its end.
    ASSERT_TRUE(DeviceCommand(L"battery 255"));
    EXPECT_TRUE(WaitUntil([&] { return BarIs(taskbarWidth, height); }, kLimitMs));
    const Bitmap full = WaitForBarOnScreen(L"chargeline-unknown", taskbarWidth, taskbarWidth, kLimitMs);
    ExpectBar(full, taskbarWidth, taskbarWidth, height,
              {{0, 0xFF0000}, {taskbarWidth / 2, 0xFFFF00}, {taskbarWidth - 1, 0x02FF00}});

    // A second copy finds the first and ends at once.
    Process second = StartProgram(L"C:\\Program Files\\Quikora\\Chargeline.exe");
    ASSERT_TRUE(second.Valid());
    EXPECT_EQ(second.WaitForExit(kLimitMs), std::optional<DWORD>(0));
    EXPECT_EQ(FindChargelineWindow(), anchor);

    // Switched off: the program ends and its bar goes with it.
    SetBatteryMeterEnabled(false);
    EXPECT_EQ(WaitForSingleObject(process, kLimitMs), WAIT_OBJECT_0) << "the process ended";
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
    EXPECT_EQ(Bar(), nullptr);
    EXPECT_EQ(FindChargelineWindow(), nullptr);
    EXPECT_EQ(BarLengthOnScreen(WaitForBarOnScreen(L"chargeline-off", taskbarWidth, 0, kLimitMs), taskbarWidth), 0)
        << "no gradient left on the taskbar";

    // What the log says.
    const char* const lines[] = {
        "Battery meter start.",
        "Duplicate instance: BM top lvl window found!",
        "WndProcTopLvl::WM_CREATE 0x",
        "WinMain::Top level wnd [CHARGELINETOPLVL][ChargelineTopLvl] 0x",
        "WndProc::WM_CREATE 0x",
        "WinMain::Top level wnd [CHARGELINE][Chargeline] 0x",
        "WinMain::timer on [5000 ms]",
        "GetBatteryStatus call. [0x",
        "GetBatteryStatus refresh done.",
        "WndProcTopLvl WM_DESTROY",
        "Chargeline:WinMain terminate",
    };
    for (const char* line : lines)
        EXPECT_GE(CountLogLines(line), 1) << line;
    int taskbarLines = 0;
    const std::string widthText = " width=" + std::to_string(taskbarWidth);
    for (const std::string& line : ReadTextLines(kLogFile)) {
        if (line.rfind("Taskbar 0x", 0) == 0 && line.size() > widthText.size() &&
            line.compare(line.size() - widthText.size(), widthText.size(), widthText) == 0)
            ++taskbarLines;
    }
    EXPECT_EQ(taskbarLines, 1) << "the taskbar measured once at start";
    EXPECT_GE(CountLogLines("WndProcTopLvl WM_SETTINGCHANGE taskbar width=" + std::to_string(turnedWidth)), 1);
    EXPECT_GE(CountLogLines("WndProcTopLvl WM_SETTINGCHANGE taskbar width=" + std::to_string(taskbarWidth)), 1);
    // At least: 80 at start, 37, the turn, the way back, 255.
    EXPECT_GE(CountLogLines("GetBatteryStatus refresh done."), 5);
}

}  // namespace
