// The system tweaks end to end, inside a booted device (run-tweaks-e2e.sh makes it, with the
// companion helper as Tapquit and Chargeline and a browser cache holding links): the first start's
// copy of the device's values, every switch and the slider driven by taps and checked in the
// device's registry, the storage cards for the browser files, the clean-up, the revert of the
// menu's seventh line, and the reset question on leaving, answered No and Yes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control.h"
#include "device_state.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kQuikora[] = L"C:\\Program Files\\Quikora\\Quikora.exe";
constexpr wchar_t kSettingsDb[] = L"C:\\Program Files\\Quikora\\Settings.db";
constexpr wchar_t kLogFile[] = L"C:\\QK.gui.txt";
constexpr wchar_t kProduct[] = L"Software\\Torvane\\Quikora";
constexpr wchar_t kGlyph[] = L"SYSTEM\\GDI\\GLYPHCACHE";
constexpr wchar_t kGwe[] = L"SYSTEM\\GWE";
constexpr wchar_t kFatfs[] = L"System\\StorageManager\\FATFS";
constexpr wchar_t kRepl[] = L"System\\StorageManager\\Filters\\fsreplxfilt";
constexpr wchar_t kBrowserCache[] = L"SOFTWARE\\Microsoft\\Windows\\Current Version\\Internet Settings\\5.0\\Cache\\Content";
constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\shell Folders";
constexpr wchar_t kCab[] = L"cabfile\\Shell\\open\\command";
constexpr wchar_t kCacheFolder[] = L"\\Windows\\Profiles\\guest\\Temporary Internet Files";
constexpr wchar_t kCabPlain[] = L"wceload.exe \"%1\"";
constexpr wchar_t kCabKeep[] = L"wceload.exe \"%1\" /nodelete";
const wchar_t* const kDrivers[] = {L"Comm\\AsyncMac1\\Parms", L"Comm\\Irsir1\\Parms", L"Comm\\PPTP1\\Parms",
                                   L"Comm\\L2TP1\\Parms"};
constexpr DWORD kLimitMs = 20000;

// -1 when missing or not a DWORD.
long long Dword(HKEY root, const wchar_t* key, const wchar_t* name)
{
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return -1;
    return value;
}

// "(missing)" when missing or not REG_SZ.
std::wstring Text(HKEY root, const wchar_t* key, const wchar_t* name)
{
    wchar_t value[512] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, value, &size) != ERROR_SUCCESS)
        return L"(missing)";
    return value;
}

void SetDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value)
{
    ASSERT_EQ(RegSetKeyValueW(root, key, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS) << Narrow(name);
}

void SetText(HKEY root, const wchar_t* key, const wchar_t* name, const wchar_t* value)
{
    ASSERT_EQ(RegSetKeyValueW(root, key, name, REG_SZ, value, static_cast<DWORD>((wcslen(value) + 1) * 2)),
              ERROR_SUCCESS);
}

long long Product(const wchar_t* name) { return Dword(HKEY_LOCAL_MACHINE, kProduct, name); }
long long Hklm(const wchar_t* key, const wchar_t* name) { return Dword(HKEY_LOCAL_MACHINE, key, name); }
std::wstring CacheFolder() { return Text(HKEY_CURRENT_USER, kShellFolders, L"Cache"); }
std::wstring CabCommand() { return Text(HKEY_CLASSES_ROOT, kCab, nullptr); }

using device::DeviceValue;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int CountLogLines(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

std::wstring ShotPath(const wchar_t* name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    return dir.empty() ? std::wstring() : JoinPath(dir, std::wstring(name) + L".png");
}

class Tweaks : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The Yes to the reset question resets the device: the test program must stay.
        ASSERT_TRUE(device::MarkKeepOnReset(GetCurrentProcessId(), true));
    }
    static void TearDownTestSuite() { device::MarkKeepOnReset(GetCurrentProcessId(), false); }

    void SetUp() override
    {
        scale = DeviceValue(L"ScreenWidth") >= 480 ? 2 : 1;
        SetDword(HKEY_LOCAL_MACHINE, kProduct, L"EnableDebug", 1);
    }

    void TearDown() override
    {
        if (process.Valid() && process.IsRunning())
            process.Terminate();
    }

    void Start()
    {
        DeleteFileW(kLogFile);
        process = StartProgram(kQuikora);
        ASSERT_TRUE(process.Valid()) << "Quikora.exe did not start";
        window = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, process.Id());
        ASSERT_NE(window, nullptr) << "no main window";
        Settled();
    }

    void Settled() { SettledClient(window, kLimitMs); }

    void SaveShot(const wchar_t* name)
    {
        Settled();
        const std::wstring path = ShotPath(name);
        if (path.empty())
            return;
        const Bitmap screen = CaptureScreenRect(
            RECT{0, 0, static_cast<LONG>(DeviceValue(L"ScreenWidth")), static_cast<LONG>(DeviceValue(L"ScreenHeight"))});
        EXPECT_TRUE(SavePng(screen, path)) << Narrow(name);
    }

    POINT At(int x, int y) const { return POINT{x * scale, y * scale}; }
    void TapAt(int x, int y) { ASSERT_TRUE(Tap(window, At(x, y))); }
    // The switch square at the left of list row r (storage and add-ons pages).
    void TapSwitch(int r) { TapAt(20, r * 40 + 20); }

    // Menu line 0..4 opens pages 1..5.
    void OpenPage(int page)
    {
        const std::string line = "currp " + std::to_string(page);
        const int before = CountLogLines(line);
        TapAt((240 - 20) / 2, (page - 1) * 40 + 20);
        ASSERT_TRUE(WaitUntil([&] { return CountLogLines(line) > before; }, kLimitMs)) << "page " << page;
    }

    void LeftSoftKey()
    {
        PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
        PostMessageW(window, WM_KEYUP, VK_F1, 0xC0000001);
    }

    // From a page back to the menu (no question is asked there).
    void BackToMenu()
    {
        LeftSoftKey();
        Settled();
        EXPECT_EQ(FindMessageBox(L"Quikora", process.Id()), nullptr) << "leaving a page asks nothing";
    }

    HWND Box() { return WaitForMessageBox(L"Quikora", kLimitMs, process.Id()); }

    // Checks the program's message box shows text and presses button.
    void Answer(const std::string& text, int button)
    {
        HWND box = Box();
        ASSERT_NE(box, nullptr) << text;
        EXPECT_EQ(Narrow(MessageBoxText(box)), text);
        ASSERT_TRUE(PressMessageBoxButton(box, button));
        ASSERT_TRUE(WaitForWindowGone(box, kLimitMs));
        // What the answer starts runs on the program's thread before it handles the next message.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &ignored);
    }

    bool Ended() { return process.WaitForExit(kLimitMs).has_value(); }

    int scale = 1;
    Process process;
    HWND window = nullptr;
};

const std::string kResetQuestion = "Some changes take effect only after a soft reset. Reset the device now?";

}  // namespace

TEST_F(Tweaks, FirstStartCopiesTheDeviceValuesOnce)
{
    // A device without the infrared driver's key: its copy is the fallback.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Comm\\Irsir1");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProduct, L"DefaultRegistrySaved");
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(CountLogLines("write default"), 1);
    struct Copy {
        const wchar_t* name;
        long long value;
    } copies[] = {{L"videolimit", 8192},        {L"videoAnimate", 1},          {L"storperfEnableCache", 1},
                  {L"storperfCacheSize", 0},    {L"storperfReplStoreCacheSize", 0}, {L"storperfCacheLimit", 0},
                  {L"RealCloseButton", 0},      {L"BatteryMeter", 1},          {L"asyncMac1DisPwrMngmt", 1},
                  {L"Irsir1DisPwrMngmt", 1},    {L"PPTP1DisPwrMngmt", 1},      {L"L2TP1DisPwrMngmt", 1},
                  {L"DefaultRegistrySaved", 1}};
    for (const Copy& c : copies)
        EXPECT_EQ(Product(c.name), c.value) << Narrow(c.name);
    EXPECT_EQ(Narrow(Text(HKEY_LOCAL_MACHINE, kProduct, L"storperfCache")), Narrow(kCacheFolder));
    EXPECT_EQ(Narrow(Text(HKEY_LOCAL_MACHINE, kProduct, L"storperfCommand")), Narrow(kCabPlain));
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"CHARGELINETOPLVL", L"ChargelineTopLvl") != nullptr; }, kLimitMs))
        << "the battery meter starts on the first run";

    // A second start copies nothing, whatever the device has now.
    process.Terminate();
    SetDword(HKEY_LOCAL_MACHINE, kGlyph, L"limit", 16384);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(CountLogLines("+LoadDefaultRegistryInfo call."), 1);
    EXPECT_EQ(CountLogLines("write default"), 0);
    EXPECT_EQ(Product(L"videolimit"), 8192);

    // A flag of another type does not count as "not taken": the first values are kept.
    process.Terminate();
    SetText(HKEY_LOCAL_MACHINE, kProduct, L"DefaultRegistrySaved", L"1");
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(CountLogLines("write default"), 0);
    EXPECT_EQ(CountLogLines("DefaultRegistrySaved is no DWORD: the saved copies are kept"), 1);
    EXPECT_EQ(Product(L"videolimit"), 8192);
    SetDword(HKEY_LOCAL_MACHINE, kProduct, L"DefaultRegistrySaved", 1);
    SetDword(HKEY_LOCAL_MACHINE, kGlyph, L"limit", 8192);
}

TEST_F(Tweaks, AddOnSwitchesStartAndStopThemAndNeedNoReset)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenPage(5);
    SaveShot(L"tweaks-addons");
    // Stopping an add-on waits for its window while handling messages, so the tap may return
    // before the switch's work is done: wait for what it leaves behind.
    const wchar_t* shortcut = L"C:\\Windows\\StartUp\\Tapquit.lnk";
    TapSwitch(0);
    EXPECT_EQ(Product(L"RealCloseButton"), 1);
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"TAPQUIT", L"Tapquit") != nullptr; }, kLimitMs));
    EXPECT_TRUE(WaitUntil([&] { return Exists(shortcut); }, kLimitMs));
    TapSwitch(0);
    EXPECT_EQ(Product(L"RealCloseButton"), 0);
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"TAPQUIT", L"Tapquit") == nullptr; }, kLimitMs));
    EXPECT_TRUE(WaitUntil([&] { return !Exists(shortcut); }, kLimitMs));
    // The battery meter is on since the first run: off, then on again.
    TapSwitch(1);
    EXPECT_EQ(Product(L"BatteryMeter"), 0);
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"CHARGELINETOPLVL", L"ChargelineTopLvl") == nullptr; }, kLimitMs));
    EXPECT_TRUE(WaitUntil([] { return !Exists(L"C:\\Windows\\StartUp\\Chargeline.lnk"); }, kLimitMs));
    TapSwitch(1);
    EXPECT_EQ(Product(L"BatteryMeter"), 1);
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"CHARGELINETOPLVL", L"ChargelineTopLvl") != nullptr; }, kLimitMs));
    BackToMenu();
    LeftSoftKey();
    EXPECT_TRUE(Ended()) << "no reset question after the add-on switches";
    EXPECT_EQ(CountLogLines("App terminating."), 1);

    // Declining the revert of the menu's seventh line still makes leaving ask for the reset.
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(PressKey(window, VK_DOWN));
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    Answer("Restore all settings to the values the device had before Quikora changed them?", IDNO);
    EXPECT_EQ(CountLogLines("+RevertToDefaultRegistryKeys call."), 0);
    LeftSoftKey();
    Answer(kResetQuestion, IDNO);
    EXPECT_TRUE(Ended());
}

TEST_F(Tweaks, EveryTweakWritesTheDeviceRegistryAndLeavingAsks)
{
    const DWORD boots = DeviceValue(device::kBootCountValue);
    // A device without Animate: the switch shows on and the first tap writes 1. The power
    // switch shows what AsyncMac1 says, whatever the other three drivers have.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kGwe, L"Animate");
    SetDword(HKEY_LOCAL_MACHINE, kDrivers[0], L"DisablePowerManagement", 0);
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenPage(3);
    SaveShot(L"tweaks-display");
    // The slider from 8192: "-" to 4096, "-" beeps; "+" three times to 32768, "+" beeps.
    struct Step {
        int x;
        long long limit;
    } steps[] = {{70, 4096}, {70, 4096}, {168, 8192}, {168, 16384}, {168, 32768}, {168, 32768}};
    for (const Step& s : steps) {
        TapAt(s.x, 42);
        EXPECT_EQ(Hklm(kGlyph, L"limit"), s.limit) << (s.x == 70 ? "-" : "+");
    }
    TapAt(40, 110);
    EXPECT_EQ(Hklm(kGwe, L"Animate"), 1);
    TapAt(40, 110);
    EXPECT_EQ(Hklm(kGwe, L"Animate"), 0);
    BackToMenu();

    OpenPage(4);
    SaveShot(L"tweaks-storage");
    TapSwitch(0);
    EXPECT_EQ(Hklm(kFatfs, L"EnableCache"), 1);
    EXPECT_EQ(Hklm(kFatfs, L"CacheSize"), 4096);
    TapSwitch(0);
    EXPECT_EQ(Hklm(kFatfs, L"EnableCache"), 0);
    EXPECT_EQ(Hklm(kFatfs, L"CacheSize"), 0);
    TapSwitch(1);
    EXPECT_EQ(Hklm(kRepl, L"ReplStoreCacheSize"), 4096);
    TapSwitch(2);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kBrowserCache, L"CacheLimit"), 8192);
    TapSwitch(5);
    EXPECT_EQ(Narrow(CabCommand()), Narrow(kCabKeep));
    TapSwitch(5);
    EXPECT_EQ(Narrow(CabCommand()), Narrow(kCabPlain));
    BackToMenu();

    OpenPage(5);
    TapSwitch(2);  // on (AsyncMac1 is 0): off
    for (const wchar_t* driver : kDrivers)
        EXPECT_EQ(Hklm(driver, L"DisablePowerManagement"), 1) << Narrow(driver);
    TapSwitch(2);
    for (const wchar_t* driver : kDrivers)
        EXPECT_EQ(Hklm(driver, L"DisablePowerManagement"), 0) << Narrow(driver);
    BackToMenu();

    LeftSoftKey();
    Answer(kResetQuestion, IDNO);
    EXPECT_TRUE(Ended()) << "No ends the program";
    EXPECT_EQ(CountLogLines("Settings need reset"), 0);
    EXPECT_EQ(DeviceValue(device::kBootCountValue), boots) << "and the device is not reset";
    SetDword(HKEY_LOCAL_MACHINE, kGwe, L"Animate", 1);
    for (const wchar_t* driver : kDrivers)
        SetDword(HKEY_LOCAL_MACHINE, driver, L"DisablePowerManagement", 1);
}

TEST_F(Tweaks, BrowserFilesGoOnlyToAStorageCard)
{
    ASSERT_TRUE(MoveFileW(L"C:\\Storage Card", L"C:\\SD Card")) << "the device's card, renamed";
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenPage(4);
    TapSwitch(4);
    Answer("No storage card was found. The browser files stay where they are.", IDOK);
    EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder)) << "nothing changed";
    EXPECT_EQ(Product(L"storperfIETmpToStorage"), 1);
    EXPECT_EQ(CountLogLines("non storage path: SD Card"), 1);
    TapSwitch(4);
    EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder)) << "off writes the saved folder";
    EXPECT_EQ(Product(L"storperfIETmpToStorage"), 0);

    // Two cards: the one named for storage is used.
    for (const wchar_t* card : {L"C:\\Flash Disk", L"C:\\Storage Card 2"}) {
        ASSERT_TRUE(CreateDirectoryW(card, nullptr));
        ASSERT_TRUE(SetFileAttributesW(card, FILE_ATTRIBUTE_SYSTEM));
    }
    TapSwitch(4);
    EXPECT_EQ(FindMessageBox(L"Quikora", process.Id()), nullptr);
    EXPECT_EQ(Narrow(CacheFolder()), "Storage Card 2\\Temporary Internet Files");
    EXPECT_EQ(CountLogLines("storage path: Storage Card 2"), 1);
    EXPECT_EQ(CountLogLines("non storage path: Flash Disk"), 1);
    TapSwitch(4);
    EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder));

    RemoveDirectoryW(L"C:\\Flash Disk");
    RemoveDirectoryW(L"C:\\Storage Card 2");
    ASSERT_TRUE(MoveFileW(L"C:\\SD Card", L"C:\\Storage Card"));
}

TEST_F(Tweaks, CleanUpDeletesFilesAndSparesFoldersLinksAndBusyFiles)
{
    const std::wstring guest = L"C:\\Windows\\Profiles\\guest\\";
    const std::wstring cache = guest + L"Temporary Internet Files\\";
    ASSERT_TRUE(SetFileAttributesW((cache + L"Content.IE5\\readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE open = CreateFileW((cache + L"Content.IE5\\open.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    struct CloseOnExit {
        HANDLE h;
        ~CloseOnExit() { CloseHandle(h); }
    } closeOnExit{open};

    ASSERT_NO_FATAL_FAILURE(Start());
    OpenPage(4);
    TapAt(120, 3 * 40 + 20);
    Answer("Delete the browser's temporary files, history and cookies?", IDNO);
    EXPECT_TRUE(Exists(cache + L"Content.IE5\\index.dat")) << "No deletes nothing";
    TapAt(120, 3 * 40 + 20);
    Answer("Delete the browser's temporary files, history and cookies?", IDYES);

    struct Want {
        std::wstring path;
        bool kept;
    } wants[] = {
        {cache + L"Content.IE5\\index.dat", false},
        {cache + L"Content.IE5\\QK3F2A1B\\start[1].htm", false},
        {cache + L"Content.IE5\\QK3F2A1B\\logo[1].gif", false},
        {guest + L"History\\History.IE5\\index.dat", false},
        {guest + L"History\\History.IE5\\home.url", false},
        {guest + L"Cookies\\owner@quikora.example[1].txt", false},
        // Deleting a link to a file deletes the file it points at under Wine: the link stays.
        {guest + L"Cookies\\letter-link.txt", true},
        {cache + L".keep", true},
        {cache + L"Content.IE5\\readonly.dat", true},
        {cache + L"Content.IE5\\open.dat", true},
        {cache + L"Content.IE5\\QK3F2A1B", true},
        {cache + L"Content.IE5\\EMPTY1", true},
        {guest + L"History\\History.IE5", true},
        {L"C:\\My Documents\\letter.txt", true},
        {L"C:\\My Documents\\Notes\\todo.txt", true},
        {cache + L"docs-link\\letter.txt", true},
    };
    for (const Want& w : wants)
        EXPECT_EQ(Exists(w.path), w.kept) << Narrow(w.path);
    EXPECT_EQ(CountLogLines("link, not entered: docs-link"), 1);
    EXPECT_EQ(CountLogLines("link, not deleted: \\Windows\\Profiles\\guest\\Cookies\\letter-link.txt"), 1);
    SetFileAttributesW((cache + L"Content.IE5\\readonly.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Tweaks, RevertWritesTheCopiesBackAndYesResetsTheDevice)
{
    // What the owner changed since the first run, and a task database.
    SetDword(HKEY_LOCAL_MACHINE, kGlyph, L"limit", 32768);
    SetDword(HKEY_LOCAL_MACHINE, kGwe, L"Animate", 0);
    SetDword(HKEY_LOCAL_MACHINE, kFatfs, L"EnableCache", 0);
    SetDword(HKEY_LOCAL_MACHINE, kFatfs, L"CacheSize", 4096);
    SetDword(HKEY_LOCAL_MACHINE, kRepl, L"ReplStoreCacheSize", 4096);
    SetDword(HKEY_CURRENT_USER, kBrowserCache, L"CacheLimit", 8192);
    SetText(HKEY_CURRENT_USER, kShellFolders, L"Cache", L"Storage Card\\Temporary Internet Files");
    SetText(HKEY_CLASSES_ROOT, kCab, nullptr, kCabKeep);
    for (const wchar_t* driver : kDrivers)
        SetDword(HKEY_LOCAL_MACHINE, driver, L"DisablePowerManagement", 0);
    SetDword(HKEY_LOCAL_MACHINE, kProduct, L"RealCloseButton", 1);
    SetDword(HKEY_LOCAL_MACHINE, kProduct, L"BatteryMeter", 0);
    // A saved copy of the wrong type is never written as the device's value.
    SetText(HKEY_LOCAL_MACHINE, kProduct, L"PPTP1DisPwrMngmt", L"1");
    {
        HANDLE f = CreateFileW(kSettingsDb, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Comm\\Irsir1");

    ASSERT_NO_FATAL_FAILURE(Start());
    // The seventh menu line: Down six times from the first, Enter.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(PressKey(window, VK_DOWN));
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    Answer("Restore all settings to the values the device had before Quikora changed them?", IDYES);
    Settled();
    EXPECT_EQ(CountLogLines("-RevertToDefaultRegistryKeys done."), 1);
    EXPECT_EQ(Hklm(kGlyph, L"limit"), 8192);
    EXPECT_EQ(Hklm(kGwe, L"Animate"), 1);
    EXPECT_EQ(Hklm(kFatfs, L"EnableCache"), 1);
    EXPECT_EQ(Hklm(kFatfs, L"CacheSize"), 0);
    EXPECT_EQ(Hklm(kRepl, L"ReplStoreCacheSize"), 0);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kBrowserCache, L"CacheLimit"), 0);
    EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder));
    EXPECT_EQ(Narrow(CabCommand()), Narrow(kCabPlain));
    EXPECT_EQ(Hklm(L"Comm\\AsyncMac1\\Parms", L"DisablePowerManagement"), 1);
    EXPECT_EQ(Hklm(L"Comm\\Irsir1\\Parms", L"DisablePowerManagement"), 1) << "the key is made again";
    EXPECT_EQ(Hklm(L"Comm\\PPTP1\\Parms", L"DisablePowerManagement"), 0) << "a wrong-typed copy leaves it";
    EXPECT_EQ(CountLogLines("saved PPTP1DisPwrMngmt of the wrong type"), 1);
    EXPECT_EQ(Hklm(L"Comm\\L2TP1\\Parms", L"DisablePowerManagement"), 1);
    EXPECT_EQ(Product(L"RealCloseButton"), 0);
    EXPECT_EQ(Product(L"BatteryMeter"), 1);
    EXPECT_FALSE(Exists(kSettingsDb)) << "the task database is emptied";

    // Leaving asks; Yes flushes and resets the device.
    const DWORD boots = DeviceValue(device::kBootCountValue);
    LeftSoftKey();
    Answer(kResetQuestion, IDYES);
    ASSERT_TRUE(device::WaitForBoot(boots, 60000)) << "the device was reset";
    EXPECT_TRUE(Ended()) << "the reset ends the program";
    EXPECT_EQ(CountLogLines("Settings need reset, flushing registry."), 1);
    EXPECT_EQ(CountLogLines("Done, going for reset."), 1);
    EXPECT_GT(DeviceValue(device::kBootCountValue), boots);
    // Nothing is lost over the reset.
    EXPECT_EQ(Hklm(kGlyph, L"limit"), 8192);
    EXPECT_EQ(Narrow(CabCommand()), Narrow(kCabPlain));
    EXPECT_EQ(Product(L"DefaultRegistrySaved"), 1);
    SetDword(HKEY_LOCAL_MACHINE, kProduct, L"PPTP1DisPwrMngmt", 1);
}
