// Quikora on the Smartphone edition, inside a booted device (run-e2e.sh smartphone and
// smartphone-176): the owner has keys only. Every page is reached with the direction pad and the
// action key and left with the left soft key, all as real key input; a pen tap reaches nothing.
// On the 176x220 screen the suite has no scale factor and its pages collapse: it still starts and
// ends cleanly.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "control.h"
#include "device_state.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kQuikora[] = L"C:\\Program Files\\Quikora\\Quikora.exe";
constexpr wchar_t kLogFile[] = L"C:\\QK.gui.txt";
constexpr wchar_t kProductKey[] = L"Software\\Torvane\\Quikora";
constexpr DWORD kLimitMs = 20000;

using device::DeviceValue;

int CountLogLines(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

class KeysOnlyDevice : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t platform[32] = L"";
        ASSERT_TRUE(device::ReadDeviceString(device::kPlatformValue, platform, 32));
        ASSERT_STREQ(platform, L"SmartPhone") << "run on a Smartphone profile";
        width = static_cast<int>(DeviceValue(device::kScreenWidthValue));
        height = static_cast<int>(DeviceValue(device::kScreenHeightValue));
        DWORD on = 1;
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", REG_DWORD, &on, sizeof on);
        DeleteFileW(kLogFile);
        process = StartProgram(kQuikora);
        ASSERT_TRUE(process.Valid());
        window = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, process.Id());
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, kLimitMs));
        // The task list read after start-up in place: the tasks page's keys then go to its lines.
        ASSERT_TRUE(WaitUntil([&] { return CountLogLines("-GetProcessList done") >= 1; }, kLimitMs))
            << "the task list after start-up";
    }

    void TearDown() override
    {
        if (process.Valid() && process.IsRunning())
            process.Terminate();
    }

    Bitmap Settled() { return SettledClient(window); }

    // A key of the phone's keypad, as the device delivers it to the program in front.
    void Key(WORD vk)
    {
        ASSERT_TRUE(device::PressKey(vk));
        Settled();
    }

    void SaveShot(const wchar_t* name)
    {
        const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
        if (dir.empty())
            return;
        std::wstring error;
        EXPECT_TRUE(SavePng(CaptureScreenRect(RECT{0, 0, width, height}), JoinPath(dir, std::wstring(name) + L".png"),
                            &error));
    }

    int width = 0, height = 0;
    Process process;
    HWND window = nullptr;
};

using Smartphone = KeysOnlyDevice;
using SmallSmartphone = KeysOnlyDevice;

}  // namespace

TEST_F(Smartphone, KeysReachEveryPageAndATapChangesNothing)
{
    EXPECT_EQ(CountLogLines("Platform: [SMARTPHONE]."), 1);
    const Bitmap menu = Settled();
    SaveShot(L"menu");

    // A tap on the first menu line, and one where a Pocket PC has its close button: the device has
    // no touch screen, so neither reaches anything.
    RECT client;
    GetClientRect(window, &client);
    POINT row{client.right / 2, 20};
    ClientToScreen(window, &row);
    ASSERT_TRUE(device::Tap(row.x, row.y, 0));
    ASSERT_TRUE(device::Tap(width - 10, 16, 0));
    EXPECT_TRUE(SameBitmap(Settled(), menu)) << "the menu is as it was";
    EXPECT_EQ(CountLogLines("currp 1"), 0) << "no page was opened";
    EXPECT_EQ(GetForegroundWindow(), window) << "Quikora stays in front";

    for (int page = 1; page <= 6; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        for (int i = 1; i < page; ++i)
            ASSERT_NO_FATAL_FAILURE(Key(VK_DOWN));
        const std::string opened = "currp " + std::to_string(page);
        ASSERT_NO_FATAL_FAILURE(Key(VK_RETURN));
        ASSERT_TRUE(WaitUntil([&] { return CountLogLines(opened) == 1; }, kLimitMs));
        EXPECT_FALSE(SameBitmap(Settled(), menu)) << "the page replaced the menu";
        ASSERT_NO_FATAL_FAILURE(Key(VK_F1));  // the left soft key: back to the menu, at its top
        ASSERT_TRUE(WaitUntil([&] { return SameBitmap(Settled(), menu); }, kLimitMs));
        }
    // The left soft key on the menu ends the program.
    ASSERT_TRUE(device::PressKey(VK_F1));
    const auto code = process.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

TEST_F(SmallSmartphone, StartsAndEndsCleanlyOnTheCollapsedScreen)
{
    EXPECT_EQ(CountLogLines("Screen size=176x220."), 1);
    EXPECT_EQ(CountLogLines("Platform: [SMARTPHONE]."), 1);
    Settled();
    SaveShot(L"menu");
    EXPECT_TRUE(process.IsRunning());
    ASSERT_TRUE(device::PressKey(VK_F1));
    const auto code = process.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value()) << "the left soft key ends it";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(CountLogLines("App terminating."), 1);
}

// The program picker by keys alone: Add on the tasks page opens it, Back leaves it.
TEST_F(Smartphone, KeysReachThePickerAndBackLeavesIt)
{
    ASSERT_NO_FATAL_FAILURE(Key(VK_RETURN));
    ASSERT_TRUE(WaitUntil([&] { return CountLogLines("currp 1") == 1; }, kLimitMs));
    // From the first task line: Up to the buttons above the list, Left to Add.
    ASSERT_NO_FATAL_FAILURE(Key(VK_UP));
    ASSERT_NO_FATAL_FAILURE(Key(VK_LEFT));
    ASSERT_TRUE(device::PressKey(VK_RETURN));
    HWND picker = WaitForWindow(nullptr, L"Add Shortcut or Program", kLimitMs, process.Id());
    ASSERT_NE(picker, nullptr) << "Add opens the picker";
    EXPECT_TRUE(WaitUntil([&] {
        HWND tree = GetDlgItem(picker, 701);
        return tree && SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0) != 0;
    }, kLimitMs));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == picker; }, kLimitMs));
    // The tree takes the direction pad: Right opens the root.
    ASSERT_TRUE(device::PressKey(VK_RIGHT));
    EXPECT_TRUE(WaitUntil([&] { return CountLogLines("picker: reading \\*.*") == 1; }, kLimitMs));
    SettledClient(picker, kLimitMs);
    SaveShot(L"picker");
    ASSERT_TRUE(device::PressKey(VK_ESCAPE));  // Back
    EXPECT_TRUE(WaitForWindowGone(picker, kLimitMs)) << "Back leaves the picker";
    EXPECT_EQ(CountLogLines("AddProgramToList"), 0);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, kLimitMs));
}

// Tapquit is worked with the pen alone: on a device with keys only its switch says so and does
// not turn on.
TEST_F(Smartphone, TheCloseButtonSwitchSaysItNeedsAPen)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(Key(VK_DOWN));
    ASSERT_NO_FATAL_FAILURE(Key(VK_RETURN));
    ASSERT_TRUE(WaitUntil([&] { return CountLogLines("currp 5") == 1; }, kLimitMs));
    Settled();
    SaveShot(L"addons");
    ASSERT_NO_FATAL_FAILURE(Key(VK_RETURN));
    EXPECT_TRUE(WaitUntil([&] { return CountLogLines("Close button needs a pen") == 1; }, kLimitMs));
    DWORD on = 7, size = sizeof on;
    const LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, L"RealCloseButton", RRF_RT_REG_DWORD, nullptr, &on, &size);
    EXPECT_TRUE(status != ERROR_SUCCESS || on == 0) << "the switch stays off";
    EXPECT_EQ(FindWindowW(L"TAPQUIT", nullptr), nullptr) << "no close button started";
}
