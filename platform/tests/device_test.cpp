// What the layer reads from the device key and sends to the device shell. These tests own
// HKLM\Software\QuikoraDevice and a window of the shell's class while they run, so they take the
// desktop lock.
#include <ce/ce.h>
#include <ce/device.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal.h"
#include "test_support.h"

namespace {

using qktest::DeviceKey;

TEST(DeviceKeyTest, PlatformTypeAndOemInfoDefaultsWithoutKey) {
    DeviceKey key;
    wchar_t text[64] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETPLATFORMTYPE, 64, text, 0));
    EXPECT_STREQ(text, L"PocketPC");
    wchar_t name[255] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, 510, name, 0));
    EXPECT_GT(wcslen(name), 0u);
}

TEST(DeviceKeyTest, PlatformTypeAndOemInfoFromKey) {
    DeviceKey key;
    key.SetString(device::kPlatformValue, L"SmartPhone");
    key.SetString(device::kOemInfoValue, L"HTC Blueangel");
    wchar_t text[64] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETPLATFORMTYPE, 64, text, 0));
    EXPECT_STREQ(text, L"SmartPhone");
    wchar_t name[260] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, 520, name, 0));
    EXPECT_STREQ(name, L"HTC Blueangel");

    // Size is in bytes: 13 characters and the terminator need 28.
    wchar_t small[14];
    wmemset(small, L'#', 14);
    EXPECT_FALSE(ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, 26, small, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[13], L'#');
    EXPECT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, 28, small, 0));
    EXPECT_STREQ(small, L"HTC Blueangel");
}

TEST(DeviceKeyTest, WrongTypeFallsBackToDefault) {
    DeviceKey key;
    key.SetDword(device::kPlatformValue, 7);
    key.SetString(device::kLanguageValue, L"1031");
    wchar_t text[64] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETPLATFORMTYPE, 64, text, 0));
    EXPECT_STREQ(text, L"PocketPC");
    EXPECT_EQ(ce::GetUserDefaultLangID(), ::GetUserDefaultLangID());
}

TEST(DeviceKeyTest, OtherActionsPassThrough) {
    DeviceKey key;
    RECT area = {}, want = {};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &want, 0));
    EXPECT_TRUE(ce::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_TRUE(EqualRect(&area, &want));
}

TEST(DeviceKeyTest, LanguageFromKey) {
    DeviceKey key;
    EXPECT_EQ(ce::GetUserDefaultLangID(), ::GetUserDefaultLangID());
    key.SetDword(device::kLanguageValue, 0x0407);
    EXPECT_EQ(ce::GetUserDefaultLangID(), 0x0407);
    key.SetDword(device::kLanguageValue, 0x12345);
    EXPECT_EQ(ce::GetUserDefaultLangID(), ::GetUserDefaultLangID()) << "not a LANGID";
}

TEST(DeviceKeyTest, ScreenSizeFromKeyElseDisplay) {
    DeviceKey key;
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(ce::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, HORZRES));
    EXPECT_EQ(ce::GetDeviceCaps(dc, VERTRES), ::GetDeviceCaps(dc, VERTRES));
    key.SetDword(device::kScreenWidthValue, 320);
    key.SetDword(device::kScreenHeightValue, 240);
    EXPECT_EQ(ce::GetDeviceCaps(dc, HORZRES), 320);
    EXPECT_EQ(ce::GetDeviceCaps(dc, VERTRES), 240);
    EXPECT_EQ(ce::GetDeviceCaps(dc, BITSPIXEL), ::GetDeviceCaps(dc, BITSPIXEL));
    ReleaseDC(nullptr, dc);
}

TEST(DeviceKeyTest, BatteryFromKeyElseMachine) {
    DeviceKey key;
    ce::SYSTEM_POWER_STATUS_EX s = {};
    ASSERT_TRUE(ce::GetSystemPowerStatusEx(&s, FALSE));
    SYSTEM_POWER_STATUS host = {};
    ASSERT_TRUE(GetSystemPowerStatus(&host));
    EXPECT_EQ(s.BatteryLifePercent, host.BatteryLifePercent);
    EXPECT_EQ(s.BatteryFlag, host.BatteryFlag);
    EXPECT_EQ(s.ACLineStatus, host.ACLineStatus);

    key.SetDword(device::kBatteryPercentValue, 37);
    key.SetDword(device::kBatteryFlagValue, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING);
    key.SetDword(device::kACLineValue, 1);
    ASSERT_TRUE(ce::GetSystemPowerStatusEx(&s, TRUE));
    EXPECT_EQ(s.BatteryLifePercent, 37);
    EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING);
    EXPECT_EQ(s.ACLineStatus, 1);
    EXPECT_EQ(s.BatteryLifeTime, BATTERY_LIFE_UNKNOWN);
    EXPECT_FALSE(ce::GetSystemPowerStatusEx(nullptr, FALSE));
}

// A stand-in for the device shell's control window on a thread of its own.
class FakeShell {
public:
    explicit FakeShell(LRESULT answer) : answer_(answer) {
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &FakeShell::Run, this, 0, nullptr);
        WaitForSingleObject(ready_, 5000);
    }
    ~FakeShell() {
        if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    std::vector<std::wstring> commands;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<FakeShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_COPYDATA && self) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
            if (cds->dwData != device::kCommandTag) return FALSE;
            self->commands.emplace_back(static_cast<const wchar_t*>(cds->lpData),
                                        cds->cbData / sizeof(wchar_t));
            return self->answer_;
        }
        if (msg == WM_CLOSE) {
            DestroyWindow(hwnd);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    static DWORD WINAPI Run(void* param) {
        auto* self = static_cast<FakeShell*>(param);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = device::kShellClass;
        RegisterClassW(&wc);
        self->window_ = CreateWindowExW(0, device::kShellClass, device::kShellTitle, WS_POPUP, 0, 0, 0,
                                        0, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        SetEvent(self->ready_);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 0;
    }
    LRESULT answer_;
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
};

TEST(ShellCommands, ResetWithoutShellFails) {
    ASSERT_EQ(FindWindowW(device::kShellClass, nullptr), nullptr) << "no shell in this test";
    EXPECT_FALSE(ce::KernelIoControl(ce::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
}

TEST(ShellCommands, ResetAndSuspendReachTheShell) {
    FakeShell shell(TRUE);
    EXPECT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_FALSE(ce::KernelIoControl(0x01010000, nullptr, 0, nullptr, 0, nullptr)) << "other codes";
    ce::keybd_event(ce::VK_OFF, 0, 0, 0);
    ce::keybd_event(ce::VK_OFF, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_EQ(shell.commands.size(), 2u);
    EXPECT_EQ(shell.commands[0], L"reset");
    EXPECT_EQ(shell.commands[1], L"suspend");
}

TEST(ShellCommands, RefusedResetIsFalse) {
    FakeShell shell(FALSE);
    EXPECT_FALSE(ce::KernelIoControl(ce::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
    ASSERT_EQ(shell.commands.size(), 1u);
}

}  // namespace
