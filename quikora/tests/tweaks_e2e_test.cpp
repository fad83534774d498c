// The system tweaks end to end, inside a booted device (run-tweaks-e2e.sh makes it, with the
// companion helper as Tapquit and Chargeline and a browser cache holding links): the first start's
// copy of the device's values, every switch and the slider driven by taps and checked in the
// device's registry, the storage cards for the browser files, the clean-up, the revert of the
// menu's seventh line, and the reset question on leaving, answered No and Yes.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "control.h"
#include "device_state.h"
#include "qk/scoped.h"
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

void SetTyped(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const wchar_t* value)
{
    ASSERT_EQ(RegSetKeyValueW(root, key, name, type, value, static_cast<DWORD>((wcslen(value) + 1) * 2)),
              ERROR_SUCCESS);
}

using device::DeviceValue;

// The whole registry as "ROOT\key\name" -> "type data", keys as "ROOT\key\" -> "(key)".
using Export = std::map<std::wstring, std::wstring>;

std::wstring ValueText(DWORD type, const std::vector<BYTE>& data)
{
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && data.size() % 2 == 0) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return (type == REG_SZ ? L"REG_SZ \"" : L"REG_EXPAND_SZ \"") + text + L"\"";
    }
    if (type == REG_DWORD && data.size() == 4)
        return L"REG_DWORD " + std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
    std::wstring text = L"type " + std::to_wstring(type) + L":";
    wchar_t hex[4];
    for (BYTE b : data) {
        swprintf(hex, 4, L"%02x", b);
        text += hex;
    }
    return text;
}

// The buffers one export reads names and data into, made once for all its keys (the registry
// holds thousands).
struct ExportBuffers {
    std::vector<wchar_t> name = std::vector<wchar_t>(16384);
    std::vector<BYTE> data = std::vector<BYTE>(65536);
};

void ExportKey(HKEY key, const std::wstring& path, int depth, ExportBuffers& buffers, Export& out)
{
    out[path + L"\\"] = L"(key)";
    std::vector<wchar_t>& name = buffers.name;
    std::vector<BYTE>& data = buffers.data;
    for (DWORD i = 0;; ++i) {
        DWORD nameChars = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
        LONG rc = RegEnumValueW(key, i, name.data(), &nameChars, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            data.resize(size + 2);
            nameChars = static_cast<DWORD>(name.size());
            size = static_cast<DWORD>(data.size());
            rc = RegEnumValueW(key, i, name.data(), &nameChars, nullptr, &type, data.data(), &size);
        }
        if (rc != ERROR_SUCCESS)
            break;
        const std::wstring valueName = nameChars ? std::wstring(name.data(), nameChars) : L"(default)";
        out[path + L"\\" + valueName] = ValueText(type, std::vector<BYTE>(data.begin(), data.begin() + size));
    }
    if (depth >= 40)
        return;  // a loop of links
    for (DWORD i = 0;; ++i) {
        DWORD nameChars = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, i, name.data(), &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring child(name.data(), nameChars);
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, child.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            out[path + L"\\" + child + L"\\"] = L"(key, cannot be opened)";
            continue;
        }
        ExportKey(sub, path + L"\\" + child, depth + 1, buffers, out);
        RegCloseKey(sub);
    }
}

// HKEY_CLASSES_ROOT and HKEY_CURRENT_USER are views of these two.
Export ExportRegistry()
{
    Export out;
    ExportBuffers buffers;
    ExportKey(HKEY_LOCAL_MACHINE, L"HKLM", 0, buffers, out);
    ExportKey(HKEY_USERS, L"HKU", 0, buffers, out);
    return out;
}

// One line per entry that differs: "path: before -> after".
std::vector<std::string> Differences(const Export& before, const Export& after)
{
    std::vector<std::string> lines;
    auto line = [&](const std::wstring& path, const std::wstring& a, const std::wstring& b) {
        lines.push_back(Narrow(path) + ": " + Narrow(a) + " -> " + Narrow(b));
    };
    for (const auto& [path, value] : before) {
        const auto other = after.find(path);
        if (other == after.end())
            line(path, value, L"(none)");
        else if (other->second != value)
            line(path, value, other->second);
    }
    for (const auto& [path, value] : after)
        if (!before.count(path))
            line(path, L"(none)", value);
    return lines;
}

bool LongExists(const std::wstring& path)
{
    return GetFileAttributesW((L"\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A device path below folder (a rooted device path) exactly units long: folders of 100 units named
// by tag while there is room, then a file; all made on the device drive.
std::wstring MakeFileOfLength(const std::wstring& folder, size_t units, wchar_t tag)
{
    std::wstring path = folder + L"\\" + tag;
    CreateDirectoryW((L"\\\\?\\C:" + path).c_str(), nullptr);
    while (units - path.size() > 1 + 100 + 1 + 5) {
        path += L"\\" + std::wstring(100, tag);
        CreateDirectoryW((L"\\\\?\\C:" + path).c_str(), nullptr);
    }
    path += L"\\" + std::wstring(units - path.size() - 1 - 4, L'f') + L".txt";
    HANDLE f = CreateFileW((L"\\\\?\\C:" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    return path;
}

// Every file and folder of the tree below root (no link followed) as path -> "attributes size
// time" and, for files up to 1 MB outside Wine's own system folders, a hash of the contents,
// leaving out the paths skipped.
using Tree = std::map<std::wstring, std::string>;

void ReadTree(const std::wstring& root, const std::vector<std::wstring>& skipped, Tree& out)
{
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((L"\\\\?\\" + root + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = d.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = root + L"\\" + name;
        bool skip = false;
        for (const std::wstring& s : skipped)
            skip = skip || _wcsicmp(path.c_str(), s.c_str()) == 0;
        if (skip)
            continue;
        const unsigned long long size = (static_cast<unsigned long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
        std::string entry = std::to_string(d.dwFileAttributes) + " " + std::to_string(size) + " " +
                            std::to_string(d.ftLastWriteTime.dwLowDateTime) + ":" +
                            std::to_string(d.ftLastWriteTime.dwHighDateTime);
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ReadTree(path, skipped, out);
        } else if (size <= (1u << 20) && _wcsnicmp(path.c_str(), L"C:\\windows\\sys", 14) != 0) {
            const std::string bytes = ReadFileBytes(L"\\\\?\\" + path);
            unsigned long long hash = 1469598103934665603ull;  // FNV-1a
            for (unsigned char c : bytes)
                hash = (hash ^ c) * 1099511628211ull;
            entry += " " + std::to_string(hash);
        }
        out[path] = entry;
    } while (FindNextFileW(h, &d));
    FindClose(h);
}

std::vector<std::string> TreeDifferences(const Tree& before, const Tree& after)
{
    std::vector<std::string> lines;
    for (const auto& [path, entry] : before) {
        const auto other = after.find(path);
        if (other == after.end() || other->second != entry)
            lines.push_back(Narrow(path) + ": " + entry + " -> " + (other == after.end() ? "(gone)" : other->second));
    }
    for (const auto& [path, entry] : after)
        if (!before.count(path))
            lines.push_back(Narrow(path) + ": (new) " + entry);
    return lines;
}

// The part of a picture inside area.
Bitmap Crop(const Bitmap& picture, const RECT& area)
{
    Bitmap out = MakeBitmap(area.right - area.left, area.bottom - area.top, 0);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            out.pixels[(y - area.top) * out.width + (x - area.left)] = picture.pixel(x, y);
    return out;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int CountLogLines(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

std::wstring ShotPath(const wchar_t* name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    return dir.empty() ? std::wstring() : JoinPath(dir, std::wstring(name) + L".png");
}

const std::string kNoCard = "No storage card was found. The browser files stay where they are.";
const std::string kRestoreQuestion = "Restore all settings to the values the device had before Quikora changed them?";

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
    // The inside of that square, where the tick shows (the focus frame lies around it).
    Bitmap SwitchTick(int r)
    {
        return Crop(SettledClient(window, kLimitMs),
                    RECT{13 * scale, (r * 40 + 13) * scale, 25 * scale, (r * 40 + 25) * scale});
    }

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

    // The menu's seventh line, "Restore defaults" (Down six times from the first, Enter), and the
    // answer to its question.
    void RestoreDefaults(int answer)
    {
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(PressKey(window, VK_DOWN));
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
        Answer(kRestoreQuestion, answer);
    }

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
    ASSERT_NO_FATAL_FAILURE(RestoreDefaults(IDNO));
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
    const Bitmap off = SwitchTick(4);
    const DWORD beeps = DeviceValue(device::kBeepCountValue);
    TapSwitch(4);
    Answer(kNoCard, IDOK);
    EXPECT_EQ(DeviceValue(device::kBeepCountValue), beeps + 1);
    EXPECT_EQ(DeviceValue(device::kLastBeepTypeValue), 0u);
    EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder)) << "nothing changed";
    EXPECT_EQ(Product(L"storperfIETmpToStorage"), 0) << "the switch goes back off";
    EXPECT_TRUE(SameBitmap(SwitchTick(4), off)) << "and shows off";
    EXPECT_EQ(CountLogLines("non storage path: SD Card"), 1);
    EXPECT_EQ(CountLogLines("no storage card: Cache left as it is"), 1);

    // Two cards: the one named for storage is used.
    for (const wchar_t* card : {L"C:\\Flash Disk", L"C:\\Storage Card 2"}) {
        ASSERT_TRUE(CreateDirectoryW(card, nullptr));
        ASSERT_TRUE(SetFileAttributesW(card, FILE_ATTRIBUTE_SYSTEM));
    }
    TapSwitch(4);
    EXPECT_EQ(FindMessageBox(L"Quikora", process.Id()), nullptr);
    EXPECT_EQ(Narrow(CacheFolder()), "Storage Card 2\\Temporary Internet Files");
    EXPECT_EQ(Product(L"storperfIETmpToStorage"), 1);
    EXPECT_FALSE(SameBitmap(SwitchTick(4), off)) << "on shows the tick";
    EXPECT_EQ(CountLogLines("storage path: Storage Card 2"), 1);
    EXPECT_EQ(CountLogLines("non storage path: Flash Disk"), 1);
    TapSwitch(4);
    EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder)) << "off writes the saved folder";
    EXPECT_EQ(Product(L"storperfIETmpToStorage"), 0);
    EXPECT_TRUE(SameBitmap(SwitchTick(4), off));

    RemoveDirectoryW(L"C:\\Flash Disk");
    RemoveDirectoryW(L"C:\\Storage Card 2");
    ASSERT_TRUE(MoveFileW(L"C:\\SD Card", L"C:\\Storage Card"));
}

// Any refusal is told the same way: a beep, String37QK, the switch off again, and the reason in the
// log: a card whose name leaves no room for the folder, and a device without a saved folder.
TEST_F(Tweaks, RefusedCardMoveBeepsTellsAndLeavesTheSwitchOff)
{
    ASSERT_TRUE(MoveFileW(L"C:\\Storage Card", L"C:\\SD Card"));
    const std::wstring longCard = L"Storage " + std::wstring(240, L'x');
    ASSERT_TRUE(CreateDirectoryW((L"C:\\" + longCard).c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesW((L"C:\\" + longCard).c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenPage(4);
    const Bitmap off = SwitchTick(4);

    struct Refusal {
        const char* what;
        std::string reason;
    } refusals[] = {
        {"a card name of 248 units", "the folder on the card would pass 259 units: " + Narrow(longCard) +
                                         ": Cache left as it is"},
        {"an empty saved folder", "no saved default cache folder: Cache left as it is"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        if (&r == &refusals[1]) {
            ASSERT_TRUE(RemoveDirectoryW((L"C:\\" + longCard).c_str()));
            ASSERT_TRUE(MoveFileW(L"C:\\SD Card", L"C:\\Storage Card"));
            SetText(HKEY_LOCAL_MACHINE, kProduct, L"storperfCache", L"");
        }
        const DWORD beeps = DeviceValue(device::kBeepCountValue);
        TapSwitch(4);
        Answer(kNoCard, IDOK);
        EXPECT_EQ(DeviceValue(device::kBeepCountValue), beeps + 1) << "a beep";
        EXPECT_EQ(DeviceValue(device::kLastBeepTypeValue), 0u);
        EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder));
        EXPECT_EQ(Product(L"storperfIETmpToStorage"), 0);
        EXPECT_TRUE(SameBitmap(SwitchTick(4), off)) << "the switch shows off";
        EXPECT_EQ(CountLogLines(r.reason), 1);
    }
    // The switch really is off: with the folder back, the next tap moves the cache to the card.
    SetText(HKEY_LOCAL_MACHINE, kProduct, L"storperfCache", kCacheFolder);
    TapSwitch(4);
    EXPECT_EQ(FindMessageBox(L"Quikora", process.Id()), nullptr);
    EXPECT_EQ(Narrow(CacheFolder()), "Storage Card\\Temporary Internet Files");
    EXPECT_EQ(Product(L"storperfIETmpToStorage"), 1);
    TapSwitch(4);
    EXPECT_EQ(Narrow(CacheFolder()), Narrow(kCacheFolder));
}

TEST_F(Tweaks, CleanUpDeletesFilesAndSparesFoldersLinksAndBusyFiles)
{
    const std::wstring guest = L"C:\\Windows\\Profiles\\guest\\";
    const std::wstring cache = guest + L"Temporary Internet Files\\";
    ASSERT_TRUE(SetFileAttributesW((cache + L"Content.IE5\\readonly.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    ScopedFile open(CreateFileW((cache + L"Content.IE5\\open.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open.Valid());

    // Names that desktop Win32 rewrites, and paths at the device's limit of 259 units and past it.
    const std::wstring deviceCache = L"\\Windows\\Profiles\\guest\\Temporary Internet Files";
    const std::wstring at259 = MakeFileOfLength(deviceCache, 259, L'p');
    const std::wstring at261 = MakeFileOfLength(deviceCache, 261, L'r');
    ASSERT_EQ(at259.size(), 259u);
    ASSERT_EQ(at261.size(), 261u);
    for (const wchar_t* name : {L"name.", L"name "}) {
        HANDLE f = CreateFileW((L"\\\\?\\" + cache + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
    }

    ASSERT_NO_FATAL_FAILURE(Start());
    OpenPage(4);
    TapAt(120, 3 * 40 + 20);
    Answer("Delete the browser's temporary files, history and cookies?", IDNO);
    EXPECT_TRUE(Exists(cache + L"Content.IE5\\index.dat")) << "No deletes nothing";
    // Everything outside the three folders, but the logs that grow meanwhile.
    const std::vector<std::wstring> skipped = {
        cache.substr(0, cache.size() - 1), guest + L"History", guest + L"Cookies", kLogFile,
        L"C:\\Windows\\QKDevice.log"};
    Tree outsideBefore;
    ReadTree(L"C:", skipped, outsideBefore);
    ASSERT_GT(outsideBefore.size(), 100u);
    ASSERT_TRUE(outsideBefore.count(L"C:\\My Documents\\letter.txt"));
    TapAt(120, 3 * 40 + 20);
    Answer("Delete the browser's temporary files, history and cookies?", IDYES);
    EXPECT_EQ(CountLogLines("+CleanBrowserData call."), 1);
    EXPECT_EQ(CountLogLines("-CleanBrowserData done."), 1);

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
        {cache + L"name.", false},
        {cache + L"name ", false},
        {L"C:" + at259, false},
        {L"C:" + at261, true},  // past the device's limit: kept, and logged
    };
    for (const Want& w : wants)
        EXPECT_EQ(LongExists(w.path), w.kept) << Narrow(w.path);
    EXPECT_EQ(CountLogLines("link, not entered: docs-link"), 1);
    EXPECT_EQ(CountLogLines("link, not deleted: "), 1) << "no other file is taken for a link";
    EXPECT_EQ(CountLogLines("link, not deleted: \\Windows\\Profiles\\guest\\Cookies\\letter-link.txt"), 1);
    const size_t cut = at261.rfind(L'\\');
    EXPECT_EQ(CountLogLines("path too long, skipped: " + Narrow(at261.substr(0, cut)) + "\\" +
                            Narrow(at261.substr(cut + 1))), 1);
    Tree outsideAfter;
    ReadTree(L"C:", skipped, outsideAfter);
    EXPECT_EQ(TreeDifferences(outsideBefore, outsideAfter), std::vector<std::string>{})
        << "nothing outside the three folders changed";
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
    // A saved copy of the wrong type counts as missing: the fallback is written.
    SetText(HKEY_LOCAL_MACHINE, kProduct, L"PPTP1DisPwrMngmt", L"0");
    {
        HANDLE f = CreateFileW(kSettingsDb, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Comm\\Irsir1");

    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(RestoreDefaults(IDYES));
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
    EXPECT_EQ(Hklm(L"Comm\\PPTP1\\Parms", L"DisablePowerManagement"), 1) << "a wrong-typed copy gives the fallback";
    EXPECT_EQ(CountLogLines("saved PPTP1DisPwrMngmt of the wrong type: the fallback written"), 1);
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

// A device whose CAB command is a REG_EXPAND_SZ and whose glyph cache limit is a text: the first
// start cannot read either and keeps their fallbacks. Every tweak changed, then "Restore defaults":
// the whole registry is as it was before the first tweak, but for what the design itself leaves:
// the fallbacks come back with their own type, and the card switch keeps its state.
TEST_F(Tweaks, RestoreDefaultsUndoesEveryTweakWhateverTheDeviceStored)
{
    for (const wchar_t* copy : {L"DefaultRegistrySaved", L"videolimit", L"videoAnimate", L"storperfEnableCache",
                                L"storperfCacheSize", L"storperfReplStoreCacheSize", L"storperfCacheLimit",
                                L"storperfCache", L"storperfCommand", L"asyncMac1DisPwrMngmt", L"Irsir1DisPwrMngmt",
                                L"PPTP1DisPwrMngmt", L"L2TP1DisPwrMngmt"})
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProduct, copy);
    SetDword(HKEY_LOCAL_MACHINE, kProduct, L"storperfIETmpToStorage", 0);
    SetTyped(HKEY_LOCAL_MACHINE, kGlyph, L"limit", REG_SZ, L"8192");
    SetTyped(HKEY_CLASSES_ROOT, kCab, nullptr, REG_EXPAND_SZ, kCabPlain);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(CountLogLines("write default"), 1);
    EXPECT_EQ(CountLogLines("SYSTEM\\GDI\\GLYPHCACHE\\limit cannot be read: videolimit saved as the fallback"), 1);
    EXPECT_EQ(CountLogLines("cabfile\\Shell\\open\\command(default) cannot be read: storperfCommand saved as the "
                            "fallback"),
              1);
    EXPECT_EQ(Product(L"videolimit"), 8192);
    EXPECT_EQ(Narrow(Text(HKEY_LOCAL_MACHINE, kProduct, L"storperfCommand")), Narrow(kCabPlain));
    const Export before = ExportRegistry();
    ASSERT_GT(before.size(), 1000u);

    OpenPage(3);
    TapAt(168, 42);  // "+" from the unreadable limit, counted as the smallest step
    EXPECT_EQ(Hklm(kGlyph, L"limit"), 8192);
    TapAt(168, 42);
    EXPECT_EQ(Hklm(kGlyph, L"limit"), 16384);
    TapAt(40, 110);
    EXPECT_EQ(Hklm(kGwe, L"Animate"), 0);
    BackToMenu();
    OpenPage(4);
    for (int line : {0, 1, 2, 4, 5})
        TapSwitch(line);
    EXPECT_EQ(Hklm(kFatfs, L"CacheSize"), 4096);
    EXPECT_EQ(Hklm(kRepl, L"ReplStoreCacheSize"), 4096);
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, kBrowserCache, L"CacheLimit"), 8192);
    EXPECT_EQ(Narrow(CacheFolder()), "Storage Card\\Temporary Internet Files");
    EXPECT_EQ(Narrow(CabCommand()), Narrow(kCabKeep)) << "the unreadable command showed off; on keeps the files";
    BackToMenu();
    OpenPage(5);
    TapSwitch(0);
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"TAPQUIT", L"Tapquit") != nullptr; }, kLimitMs));
    TapSwitch(1);
    EXPECT_TRUE(WaitUntil([] { return FindWindowW(L"CHARGELINETOPLVL", L"ChargelineTopLvl") == nullptr; }, kLimitMs));
    TapSwitch(2);
    for (const wchar_t* driver : kDrivers)
        EXPECT_EQ(Hklm(driver, L"DisablePowerManagement"), 0) << Narrow(driver);
    BackToMenu();

    ASSERT_NO_FATAL_FAILURE(RestoreDefaults(IDYES));
    Settled();
    EXPECT_EQ(CountLogLines("-RevertToDefaultRegistryKeys done."), 1);
    const std::vector<std::string> expected = {
        "HKLM\\Software\\Classes\\cabfile\\Shell\\open\\command\\(default): REG_EXPAND_SZ \"wceload.exe \"%1\"\" -> "
        "REG_SZ \"wceload.exe \"%1\"\"",
        "HKLM\\Software\\Torvane\\Quikora\\storperfIETmpToStorage: REG_DWORD 0 -> REG_DWORD 1",
        "HKLM\\System\\GDI\\GLYPHCACHE\\limit: REG_SZ \"8192\" -> REG_DWORD 8192",
    };
    EXPECT_EQ(Differences(before, ExportRegistry()), expected);

    SetDword(HKEY_LOCAL_MACHINE, kProduct, L"storperfIETmpToStorage", 0);
    if (HWND tapquit = FindWindowW(L"TAPQUIT", L"Tapquit"))
        PostMessageW(tapquit, WM_CLOSE, 0, 0);
}
