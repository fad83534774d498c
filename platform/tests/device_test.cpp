// What the layer reads from the device key and sends to the device shell. These tests own
// HKLM\Software\QuikoraDevice and a window of the shell's class while they run, so they take the
// desktop lock.
#include <ce/ce.h>
#include <ce/device.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "test_support.h"

namespace {

using qktest::DeviceKey;

// With the device key present but holding no values, the platform type falls back to "PocketPC"
// and the OEM text to some non-empty name. The size passed is in bytes, so 510 is the
// 255-character buffer.
TEST(DeviceKeyTest, PlatformTypeAndOemInfoDefaultsWithoutKey) {
    DeviceKey key;
    wchar_t text[64] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETPLATFORMTYPE, 64, text, 0));
    EXPECT_STREQ(text, L"PocketPC");
    wchar_t name[255] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, 510, name, 0));
    EXPECT_GT(wcslen(name), 0u);
}

// Values written to the device key replace the defaults. 520 bytes is the 260-character buffer.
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
    // small[13] lies just past the 26 bytes given, so finding it still '#' shows that the failed
    // call wrote nothing beyond the stated size.
    EXPECT_EQ(small[13], L'#');
    EXPECT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, 28, small, 0));
    EXPECT_STREQ(small, L"HTC Blueangel");
}

// A value of the wrong registry type is treated as absent. A DWORD platform type gives "PocketPC",
// and a string language gives the host's LANGID.
TEST(DeviceKeyTest, WrongTypeFallsBackToDefault) {
    DeviceKey key;
    key.SetDword(device::kPlatformValue, 7);
    key.SetString(device::kLanguageValue, L"1031");
    wchar_t text[64] = {};
    ASSERT_TRUE(ce::SystemParametersInfoW(ce::SPI_GETPLATFORMTYPE, 64, text, 0));
    EXPECT_STREQ(text, L"PocketPC");
    EXPECT_EQ(ce::GetUserDefaultLangID(), ::GetUserDefaultLangID());
}

// MessageBeep records each call in the device key only once the key exists.
TEST(DeviceKeyTest, BeepsAreCountedInTheDeviceKey) {
    DeviceKey key;
    ce::MessageBeep(0);  // no device key: nothing counted, nothing made
    HKEY none;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, device::kDeviceKey, 0, KEY_READ, &none), ERROR_SUCCESS);
    // Any value makes the key exist. Three beeps then give a count of 3, and the last type is that
    // of the third call, 1.
    key.SetDword(device::kPlatformValue, 0);
    for (UINT type : {UINT(MB_ICONEXCLAMATION), UINT(0), UINT(1)}) ce::MessageBeep(type);
    // last starts at 99 so that a read which left it untouched could not pass as type 1.
    DWORD count = 0, last = 99;
    ASSERT_TRUE(ce::detail::ReadDeviceDword(device::kBeepCountValue, &count));
    ASSERT_TRUE(ce::detail::ReadDeviceDword(device::kLastBeepTypeValue, &last));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(last, 1u);
}

// An action the layer does not handle returns exactly what the host's SystemParametersInfoW
// returns.
TEST(DeviceKeyTest, OtherActionsPassThrough) {
    DeviceKey key;
    RECT area = {}, want = {};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &want, 0));
    EXPECT_TRUE(ce::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_TRUE(EqualRect(&area, &want));
}

// The language is taken from the key only when it fits a LANGID. 0x12345 needs more than 16 bits,
// so the host's language is used and the value is ignored.
TEST(DeviceKeyTest, LanguageFromKey) {
    DeviceKey key;
    EXPECT_EQ(ce::GetUserDefaultLangID(), ::GetUserDefaultLangID());
    key.SetDword(device::kLanguageValue, 0x0407);
    EXPECT_EQ(ce::GetUserDefaultLangID(), 0x0407);
    key.SetDword(device::kLanguageValue, 0x12345);
    EXPECT_EQ(ce::GetUserDefaultLangID(), ::GetUserDefaultLangID()) << "not a LANGID";
}

// A run date as the device writes it: in its language's format, whatever the host's locale.
TEST(DeviceKeyTest, DatesAndTimesInTheDevicesLocale) {
    // For each language in the key, the layer's formatting with LOCALE_USER_DEFAULT must match the
    // host's formatting with that language named outright, and the date must also match the
    // literal in the table.
    DeviceKey key;
    const SYSTEMTIME run = {2026, 12, 4, 17, 15, 5, 9, 0};
    struct Row {
        DWORD language;
        const wchar_t* date;  // what the device's locale writes, short format
    } rows[] = {
        {0x0409, L"12/17/2026"},
        {0x0407, L"17.12.2026"},
        {0x0413, L"17-12-2026"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "language 0x" << std::hex << r.language);
        key.SetDword(device::kLanguageValue, r.language);
        wchar_t want[64] = {}, got[64] = {};
        ASSERT_GT(::GetDateFormatW(MAKELCID(r.language, SORT_DEFAULT), 0, &run, nullptr, want, 64), 0);
        ASSERT_GT(ce::GetDateFormatW(LOCALE_USER_DEFAULT, 0, &run, nullptr, got, 64), 0);
        EXPECT_STREQ(got, want);
        EXPECT_STREQ(got, r.date);
        ASSERT_GT(::GetTimeFormatW(MAKELCID(r.language, SORT_DEFAULT), 0, &run, nullptr, want, 64), 0);
        ASSERT_GT(ce::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &run, nullptr, got, 64), 0);
        EXPECT_STREQ(got, want);
    }
    // A locale named outright is kept.
    wchar_t got[64] = {};
    // After the loop the key still holds 0x0413, so getting the US format here shows that an
    // explicit LCID is not replaced by the key's language.
    ASSERT_GT(ce::GetDateFormatW(MAKELCID(0x0409, SORT_DEFAULT), 0, &run, nullptr, got, 64), 0);
    EXPECT_STREQ(got, L"12/17/2026");
}

// Without values the screen size is the display's. With them, HORZRES and VERTRES report 320 by
// 240, while other capabilities such as BITSPIXEL still come from the host.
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

// Without battery values every field equals the host's GetSystemPowerStatus.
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
    // The key holds no lifetime, so BatteryLifeTime reads as unknown even though the other fields
    // come from the key.
    EXPECT_EQ(s.BatteryLifeTime, BATTERY_LIFE_UNKNOWN);

    // The three values are read together: one of another type is unknown, the others still count.
    key.SetString(device::kBatteryFlagValue, L"low");
    key.SetDword(device::kACLineValue, 0);
    key.SetDword(device::kBatteryPercentValue, 81);
    ASSERT_TRUE(ce::GetSystemPowerStatusEx(&s, FALSE));
    EXPECT_EQ(s.BatteryLifePercent, 81);
    EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_UNKNOWN);
    EXPECT_EQ(s.ACLineStatus, 0);
    // A null status pointer fails instead of being written through.
    EXPECT_FALSE(ce::GetSystemPowerStatusEx(nullptr, FALSE));
}

// A stand-in for the device shell's control window on a thread of its own.
class FakeShell {
public:
    // The constructor waits, for at most five seconds, until the shell thread has made its window.
    // Commands sent right after construction can then find it.
    explicit FakeShell(LRESULT answer) : answer_(answer) {
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &FakeShell::Run, this, 0, nullptr);
        WaitForSingleObject(ready_, 5000);
    }
    // WM_CLOSE is handled on the shell thread, which destroys the window and ends its loop, so the
    // wait on the thread can return.
    ~FakeShell() {
        if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    // This list is filled on the shell thread inside WM_COPYDATA and read by the test once its
    // sends have returned.
    std::vector<std::wstring> commands;

private:
    // GWLP_USERDATA is set only after CreateWindowExW returns. Messages during creation therefore
    // see no self and fall through to DefWindowProcW.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<FakeShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_COPYDATA && self) {
            auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
            // Only data carrying the command tag counts as a command. Any other WM_COPYDATA is
            // refused with FALSE and not recorded.
            if (cds->dwData != device::kCommandTag) return FALSE;
            // The length comes from cbData in characters, so the command text need not be
            // terminated.
            self->commands.emplace_back(static_cast<const wchar_t*>(cds->lpData),
                                        cds->cbData / sizeof(wchar_t));
            // The fixed answer is what the sender receives. TRUE lets a reset succeed, and FALSE
            // makes it fail.
            return self->answer_;
        }
        // PostQuitMessage makes GetMessageW return 0, which ends the loop in Run.
        if (msg == WM_CLOSE) {
            DestroyWindow(hwnd);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // The window is registered under the shell's class and title, so the layer's lookup of the
    // shell finds it. ready_ is set only after the window and its back pointer exist.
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
    // What every tagged WM_COPYDATA returns.
    LRESULT answer_;
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
};

// total is totalKB times 1024 bytes. used is the system share in bytes plus programBytes, capped
// at total. For example, 18432 KB is 18 MB, plus 60 MB of programs makes 78 MB, which is capped at
// the 64 MB total.
TEST(DeviceMemory, FiguresAreTheSystemShareAndWhatIsUsedAtMostTheTotal) {
    struct Row {
        const char* label;
        unsigned long long totalKB, systemKB, programBytes, used;
    } rows[] = {
        {"nothing running", 65536, 18432, 0, 18432ull << 10},
        {"programs add their bytes", 65536, 18432, 5ull << 20, (18432ull << 10) + (5ull << 20)},
        {"never above the total", 65536, 18432, 60ull << 20, 65536ull << 10},
        {"a system share above the total", 1024, 4096, 0, 1024ull << 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        ce::detail::MemoryProfile profile;
        profile.totalKB = r.totalKB;
        profile.systemKB = r.systemKB;
        const ce::detail::MemoryFigures f = ce::detail::DeviceMemoryFigures(profile, r.programBytes);
        EXPECT_EQ(f.total, r.totalKB << 10);
        EXPECT_EQ(f.used, r.used);
    }
}

// The private bytes of this process, in MB (1048576 bytes each).
double OwnMB() { return ce::detail::PrivateBytesOf(GetCurrentProcessId()) / 1048576.0; }

TEST(DeviceMemory, ProgramMemoryIsTheProfilesAndFollowsWhatProgramsHold) {
    {
        // With no profile in the key, the reported total is the host's.
        DeviceKey key;  // no profile: the host's figures
        MEMORYSTATUS status = {};
        status.dwLength = sizeof(status);
        ce::GlobalMemoryStatus(&status);
        MEMORYSTATUS host = {};
        host.dwLength = sizeof(host);
        ::GlobalMemoryStatus(&host);
        EXPECT_EQ(status.dwTotalPhys, host.dwTotalPhys);
    }
    DeviceKey key;
    // 256 * 1024 KB is a 256 MB total, of which 16 MB is the system's share.
    key.SetDword(device::kProgramMemoryValue, 256 * 1024);
    key.SetDword(device::kProgramMemorySystemValue, 16 * 1024);
    MEMORYSTATUS status = {};
    status.dwLength = sizeof(status);
    ce::GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(status));
    EXPECT_EQ(status.dwTotalPhys, 256u << 20);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    const double used = (status.dwTotalPhys - status.dwAvailPhys) / 1048576.0;
    // The lower bound counts only half of this program's own size, leaving room for its figure to
    // change between the two readings.
    EXPECT_GT(used, 16.0 + OwnMB() / 2) << "the system's share and the programs, this one among them";
    EXPECT_LT(used, 256.0);

    // What a program holds counts: the programs of the shared test prefix come and go, so the
    // figure of this one is what is compared.
    const double before = OwnMB();

    // 20 MB that this program holds (written, so that the host charges them to it).
    const size_t bytes = 20u << 20;
    // The memset touches every page, so the host charges the 20 MB as committed private memory to
    // this process.
    char* block = static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    memset(block, 0x5A, bytes);
    EXPECT_NEAR(OwnMB() - before, 20.0, 1.0);
    VirtualFree(block, 0, MEM_RELEASE);
    EXPECT_NEAR(OwnMB(), before, 1.0) << "freed memory leaves the figure";
    // A process ID that should not exist gives 0 instead of an error value.
    EXPECT_EQ(ce::detail::PrivateBytesOf(0x7FFFFFF0), 0u) << "no such process";
}

TEST(DeviceMemory, StoreIsTheProfilesAndFollowsTheFilesKept) {
    DeviceKey key;
    // A 32 MB store with 4 MB taken by the system leaves at most 28 MB free.
    key.SetDword(device::kStoreValue, 32 * 1024);
    key.SetDword(device::kStoreSystemValue, 4 * 1024);
    ce::STORE_INFORMATION info = {};
    ASSERT_TRUE(ce::GetStoreInformation(&info));
    EXPECT_EQ(info.dwStoreSize, 32u << 20);
    ASSERT_LE(info.dwFreeSize, (32u - 4u) << 20) << "the system's files take their share";

    // A file in \My Documents takes its size from the store; deleted, it gives it back.
    const bool made = CreateDirectoryW(L"C:\\My Documents", nullptr) != FALSE;
    const wchar_t* file = L"C:\\My Documents\\qk-store-test.bin";
    HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<char> bytes(3u << 20, 'x');
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
    ce::STORE_INFORMATION with = {};
    ASSERT_TRUE(ce::GetStoreInformation(&with));
    // The 3 MB file lowers the free size by exactly its byte count.
    EXPECT_EQ(info.dwFreeSize - with.dwFreeSize, 3u << 20);
    DeleteFileW(file);
    if (made) RemoveDirectoryW(L"C:\\My Documents");
    ce::STORE_INFORMATION after = {};
    ASSERT_TRUE(ce::GetStoreInformation(&after));
    EXPECT_EQ(after.dwFreeSize, info.dwFreeSize);

    // A store smaller than the system's share is full, not negative.
    key.SetDword(device::kStoreValue, 1024);
    ASSERT_TRUE(ce::GetStoreInformation(&info));
    EXPECT_EQ(info.dwStoreSize, 1u << 20);
    EXPECT_EQ(info.dwFreeSize, 0u);
}

// With no window of the shell's class, a reset request has nowhere to go and fails.
TEST(ShellCommands, ResetWithoutShellFails) {
    ASSERT_EQ(FindWindowW(device::kShellClass, nullptr), nullptr) << "no shell in this test";
    EXPECT_FALSE(ce::KernelIoControl(ce::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
}

// Only the reset code reaches the shell: the other code fails and adds no command. The VK_OFF
// press and release together send one "suspend", which makes two commands in all.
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

// A shell that answers FALSE makes the reset fail, although the command was still delivered once.
TEST(ShellCommands, RefusedResetIsFalse) {
    FakeShell shell(FALSE);
    EXPECT_FALSE(ce::KernelIoControl(ce::IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
    ASSERT_EQ(shell.commands.size(), 1u);
}

}  // namespace
