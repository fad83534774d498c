// Closing programs, the add-on control and the program picker end to end, inside a booted device
// (run-close-e2e.sh makes one per screen profile, with the companion helper standing in for
// Tapquit, Chargeline and Benchmark). The add-on control is called directly, as the main program
// calls it; everything else is driven in Quikora with keys and answered message boxes, and checked
// by what stays behind: windows, the startup folder, the registry, Settings.db and the debug log.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <ce/ce.h>

#include "control.h"
#include "device_state.h"
#include "qk/system.h"
#include "tasks/task_table.h"
#include "tweaks/addons.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

// Fixed paths on the device's drive. SetUp deletes the settings file and the debug log before each
// test, and the tests read both back to see what Quikora did.
constexpr wchar_t kQuikora[] = L"C:\\Program Files\\Quikora\\Quikora.exe";
constexpr wchar_t kSettingsDb[] = L"C:\\Program Files\\Quikora\\Settings.db";
constexpr wchar_t kLogFile[] = L"C:\\QK.gui.txt";
constexpr wchar_t kStartup[] = L"C:\\Windows\\StartUp";
// Key under HKEY_LOCAL_MACHINE that holds the product's DWORD switches. SetUp writes them, and the
// add-on tests read them back through ProductDword.
constexpr wchar_t kProductKey[] = L"Software\\Torvane\\Quikora";
constexpr wchar_t kPickerTitle[] = L"Add Shortcut or Program";
// The limit for every wait and message-box search in the suite. Only the boot waits after a device
// reset use their own 60000 ms.
constexpr DWORD kLimitMs = 20000;
// The two caption colours counted pixel by pixel in MonitorButtonCaptionTurnsGreenAndRed: a
// stopped monitor must show some red and no green, a running one some green.
constexpr uint32_t kMonitorGreen = Opaque(23, 166, 32);
constexpr uint32_t kMonitorRed = Opaque(255, 20, 14);

using device::DeviceValue;

// The result of RegSetKeyValueW is ignored, so a failed write shows up only later, as an
// unexpected value or behaviour.
void SetProductDword(const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, name, REG_DWORD, &value, sizeof value);
}

// -1 when missing.
long long ProductDword(const wchar_t* name)
{
    // size must hold the buffer's size on entry. RRF_RT_REG_DWORD also makes a value of another
    // type fail, and that case returns -1 like a missing value.
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kProductKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return -1;
    // Returned as long long, so -1 for "missing" stays apart from every DWORD, 0xFFFFFFFF
    // included.
    return value;
}

std::vector<std::string> LogLines() { return ReadTextLines(kLogFile); }

// Tests take this count before an action and wait for it to grow, so only log lines written after
// that point count.
int CountLogLines(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

// What the log says of the programs close-all looked at, for a failure's message.
std::string ClosingLogLines()
{
    // rfind with position 0 is a starts-with test: only lines that begin with "task " or "close
    // request" are collected, each after a newline so they list well in a failure message.
    std::string out;
    for (const std::string& line : LogLines())
        if (line.rfind("task ", 0) == 0 || line.rfind("close request", 0) == 0)
            out += "\n" + line;
    return out;
}

bool FileExists(const std::wstring& path)
{
    // A folder counts as existing too, since only INVALID_FILE_ATTRIBUTES means no such path.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FileBytes(const std::wstring& path) { return ReadFileBytes(path); }

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    // Opened in binary mode so the bytes land unchanged, with no newline translation. An existing
    // file is overwritten.
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    // True only when every byte was written; the file is closed whether or not the write
    // succeeded.
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    return ok;
}

// The command lines a helper recorded (UTF-16 lines).
std::wstring HelperRecord(const wchar_t* exeName)
{
    // The helper's record file is named after the exe, e.g. Benchmark.exe gives
    // C:\qkhelper-Benchmark.exe.txt. Callers count its L'\n' characters to count starts.
    const std::string bytes = FileBytes(std::wstring(L"C:\\qkhelper-") + exeName + L".txt");
    // The raw bytes are read as UTF-16 code units; the integer division drops a trailing odd byte.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// Names of the startup folder's files that start with stem.
std::vector<std::wstring> StartupFiles(const wchar_t* stem)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    // The pattern is the stem plus "*", e.g. Tapquit gives C:\Windows\StartUp\Tapquit*. It matches
    // Tapquit.lnk and any other name that begins the same way, which lets the tests see
    // duplicates.
    HANDLE h = FindFirstFileW((std::wstring(kStartup) + L"\\" + stem + L"*").c_str(), &fd);
    // No match gives an empty vector. Tests use that to check that a shortcut is gone.
    if (h == INVALID_HANDLE_VALUE)
        return names;
    // do-while, because FindFirstFileW has already filled fd with the first match.
    do
        names.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

// The device's shortcut text "<length>#<target>" in UTF-8.
std::string ShortcutText(const std::wstring& target)
{
    // The length is the size of the wide string, counted before narrowing. For example, the
    // 36-character target "\Program Files\Quikora\Tapquit.exe" (quotes included) gives
    // 36#"\Program Files\Quikora\Tapquit.exe".
    return std::to_string(target.size()) + "#" + Narrow(target);
}

std::wstring QuotedInstallPath(const wchar_t* exeName)
{
    // Quotes the whole path, which starts at the drive's root with no drive letter. Tapquit.exe
    // gives "\Program Files\Quikora\Tapquit.exe", quotes included, as the add-ons' shortcuts are
    // expected to hold.
    return std::wstring(L"\"\\Program Files\\Quikora\\") + exeName + L"\"";
}

// A device shortcut file with that target.
bool WriteShortcut(const std::wstring& path, const std::wstring& target)
{
    return WriteBytes(path, ShortcutText(target));
}

// Settings.db with one record per name (priority 3), in the file's layout.
std::string SettingsBytes(const std::vector<std::pair<std::wstring, std::wstring>>& records)
{
    // Layout: a 16-bit count, then for each record 20 units of the name without its last four
    // characters, 20 units of the exe name, 260 units of the path and a 16-bit 3. That is 602
    // bytes a record, so one record makes a 604-byte file.
    std::string out;
    // Writes low byte first, so every 16-bit value and text unit is little-endian.
    auto u16 = [&](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    // Writes exactly units code units. Shorter text is padded with zeros; longer text is cut, with
    // no terminator.
    auto text = [&](const std::wstring& s, size_t units) {
        for (size_t i = 0; i < units; ++i)
            u16(i < s.size() ? s[i] : 0);
    };
    // The count is stored in 16 bits, ahead of the records it counts.
    u16(static_cast<unsigned>(records.size()));
    for (const auto& [exe, path] : records) {
        // Drops the last four characters, so notepad.exe is stored as notepad in the first field
        // and in full in the second.
        text(exe.substr(0, exe.size() - 4), 20);
        text(exe, 20);
        text(path, 260);
        u16(3);
    }
    return out;
}

bool WindowGone(const WindowIdentity& id)
{
    // Polls until no window matches the identity. False when one is still there after 20 seconds.
    return WaitUntil([&] { return FindWindowOf(id) == nullptr; }, kLimitMs);
}

bool WindowThere(const WindowIdentity& id)
{
    return WaitUntil([&] { return FindWindowOf(id) != nullptr; }, kLimitMs);
}

std::wstring ShotPath(const wchar_t* name)
{
    // With QK_SHOT_DIR unset the path is empty and SaveShot takes no picture, so screenshots are
    // optional and never fail a test by their absence.
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    return dir.empty() ? std::wstring() : JoinPath(dir, std::wstring(name) + L".png");
}

void SaveShot(const wchar_t* name)
{
    const std::wstring path = ShotPath(name);
    if (path.empty())
        return;
    // Captures the whole screen from its origin to the size the device reports. A failed save
    // fails the test softly and carries the error text.
    const int w = static_cast<int>(DeviceValue(L"ScreenWidth"));
    const int h = static_cast<int>(DeviceValue(L"ScreenHeight"));
    std::wstring error;
    EXPECT_TRUE(SavePng(CaptureScreenRect(RECT{0, 0, w, h}), path, &error)) << Narrow(error);
}

// Ends the companions a test may have left, and their shortcuts.
void StopCompanions()
{
    // Stops all three named companions whether or not the test started them.
    for (Companion c : {Companion::Tapquit, Companion::Chargeline, Companion::Priowatch})
        StopCompanion(c);
    // Starts in quick succession can each find no window yet and stay: every copy is closed, and
    // the next test starts without any.
    for (int copies = 0; copies < 8; ++copies) {
        HWND w = FindWindowOf(kBenchmarkWindow);
        if (!w)
            break;
        // Each copy is closed and waited out before the next search, so the same window is never
        // counted twice. The loop ends after eight copies at most.
        PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitForWindowGone(w, kLimitMs)) << "a Benchmark stand-in did not close";
    }
}

// The items of a tree view in another process, read through memory of that process.
class RemoteTree {
public:
    // Tree-view messages that carry a pointer need it to point into the tree's own process. The
    // constructor therefore opens that process and commits one 4096-byte page there: the TVITEMW
    // goes at its start and the text buffer 1024 bytes in.
    explicit RemoteTree(HWND tree) : tree_(tree)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(tree, &pid);
        // If OpenProcess fails, no page is allocated, Valid() is false and Text returns empty
        // names.
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_)
            memory_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    }
    // The page is freed before the handle is closed, because VirtualFreeEx needs the handle.
    ~RemoteTree()
    {
        if (memory_)
            VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
        if (process_)
            CloseHandle(process_);
    }
    // Copying is deleted so the page and the handle are released exactly once.
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;

    bool Valid() const { return memory_ != nullptr; }
    // TVGN_ROOT ignores the item argument, so nullptr is passed.
    HTREEITEM Root() const { return Next(nullptr, TVGN_ROOT); }
    // TVM_GETNEXTITEM carries no pointer, so it needs no remote memory. It returns null when there
    // is no such item, which ends the sibling walk in Children.
    HTREEITEM Next(HTREEITEM item, UINT how) const
    {
        return reinterpret_cast<HTREEITEM>(
            SendMessageW(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
    }
    std::wstring Text(HTREEITEM item, int* image = nullptr) const
    {
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_IMAGE;
        tv.hItem = item;
        // The text buffer lives in the remote page, 1024 bytes past the struct; 260 wide
        // characters (520 bytes) fit before the page ends.
        tv.pszText = reinterpret_cast<wchar_t*>(memory_ + 1024);
        tv.cchTextMax = 260;
        // The request struct is copied into the page first. A failed copy, or a zero result from
        // TVM_GETITEMW (for example on a stale item), gives an empty name and leaves *image
        // untouched.
        if (!WriteProcessMemory(process_, memory_, &tv, sizeof tv, nullptr) ||
            !SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory_)))
            return L"";
        wchar_t text[260] = L"";
        // Reads back the text the tree wrote into the remote buffer. The next line ends it in case
        // the tree filled all 260 units.
        ReadProcessMemory(process_, memory_ + 1024, text, sizeof text, nullptr);
        text[259] = L'\0';
        if (image) {
            TVITEMW back{};
            // The image index comes from the struct as the tree updated it in the remote page.
            ReadProcessMemory(process_, memory_, &back, sizeof back, nullptr);
            *image = back.iImage;
        }
        return text;
    }
    std::vector<std::wstring> Children(HTREEITEM parent, std::vector<int>* images = nullptr) const
    {
        std::vector<std::wstring> names;
        // Walks the first child and then its siblings. A collapsed or childless item gives an
        // empty vector; ExpandRoot and the collapse check in the root test rely on that.
        for (HTREEITEM it = Next(parent, TVGN_CHILD); it; it = Next(it, TVGN_NEXT)) {
            // Stays -1 when Text failed for that item, since Text then does not write the image.
            int image = -1;
            names.push_back(Text(it, &image));
            if (images)
                images->push_back(image);
        }
        return names;
    }

private:
    HWND tree_;
    HANDLE process_ = nullptr;
    char* memory_ = nullptr;
};

// Fixture shared by every test. SetUp resets the switches and deletes the log and Settings.db, so
// Quikora starts with no saved programs and no old log lines. TearDown ends Quikora and the
// companions; StartQuikora fills process, window and menu.
class Quikora : public testing::Test {
protected:
    // Static suite setup: a failed mark stops the suite's tests before any device reset could end
    // the test program.
    static void SetUpTestSuite()
    {
        // A device reset must not end the test program itself.
        ASSERT_TRUE(device::MarkKeepOnReset(GetCurrentProcessId(), true));
    }
    static void TearDownTestSuite() { device::MarkKeepOnReset(GetCurrentProcessId(), false); }

    void SetUp() override
    {
        // EnableDebug 1 makes Quikora write the log the tests read. Both add-on switches off means
        // start-up starts no add-on unless a test turns one on.
        SetProductDword(L"EnableDebug", 1);
        SetProductDword(L"RealCloseButton", 0);
        SetProductDword(L"BatteryMeter", 0);
        DeleteFileW(kLogFile);
        DeleteFileW(kSettingsDb);
        // 2 on screens 480 or more wide, else 1. Expected sizes and positions are multiplied by
        // it, e.g. the path line must be 20 * 2 = 40 high at 480.
        scale = DeviceValue(L"ScreenWidth") >= 480 ? 2 : 1;
    }

    void TearDown() override
    {
        // process is empty when a test failed before StartQuikora, hence the Valid check before
        // IsRunning.
        if (process.Valid() && process.IsRunning())
            process.Terminate();
        StopCompanions();
    }

    // Started, its menu page painted and the task list read after start-up in place: the keys of
    // the tasks page then go to its lines, as the owner's would once the list shows.
    void StartQuikora()
    {
        // Counted before the start, so the wait below is met only by a list this start built. This
        // matters in AFullListSaysSo, which starts Quikora a second time.
        const int lists = CountLogLines("-GetProcessList done");
        DWORD error = ERROR_SUCCESS;
        process = StartProgram(kQuikora, {}, &error);
        ASSERT_TRUE(process.Valid()) << "Quikora.exe did not start: CreateProcess error " << error;
        // The main window is looked up by class and title, only among the windows of the process
        // just started.
        window = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, process.Id());
        ASSERT_NE(window, nullptr) << "no main window";
        // The settled menu picture. A later test compares the screen with it to know the menu is
        // back.
        menu = Settled();
        ASSERT_TRUE(WaitUntil([&] { return CountLogLines("-GetProcessList done") > lists; }, kLimitMs))
            << "the task list after start-up";
    }

    // The client area once the window has painted and the picture holds.
    Bitmap Settled() { return SettledClient(window, kLimitMs); }

    // Opens the page of menu line row with the keys.
    void OpenPage(int row)
    {
        // The log numbers pages from 1, so row 0 waits for "currp 1".
        const std::string line = "currp " + std::to_string(row + 1);
        const int before = CountLogLines(line);
        // Counts Downs from the first menu line, so the caller must be on the menu with its first
        // line selected.
        for (int i = 0; i < row; ++i)
            ASSERT_TRUE(PressKey(window, VK_DOWN));
        ASSERT_TRUE(PressKey(window, VK_RETURN));
        // Met only by one more such line than before, so a page opened earlier does not count.
        ASSERT_TRUE(WaitUntil([&] { return CountLogLines(line) > before; }, kLimitMs)) << "page " << row + 1;
    }

    // The row of exeName in the task list the program built last; -1 when it is not listed.
    static int TaskRowOf(const std::string& exeName)
    {
        // Reads the whole log. Each "+GetProcessList call." resets the row, so only the list built
        // last counts; "GetProcessList [3][qkcloseapp.exe]" then gives 3 for qkcloseapp.exe.
        int row = -1;
        for (const std::string& line : LogLines()) {
            if (line.rfind("+GetProcessList call.", 0) == 0)
                row = -1;
            int index = 0;
            char name[512] = "";
            // %511[^]] reads up to the closing bracket, no further than the buffer holds. The name
            // must match exactly, case included.
            if (sscanf(line.c_str(), "GetProcessList [%d][%511[^]]]", &index, name) == 2 && exeName == name)
                row = index;
        }
        return row;
    }

    // From the first line of the tasks page to the run/close button of row, and Enter.
    void PressRunCloseOfRow(int row)
    {
        // Counts Downs from the tasks page's first line. A failed key ends only this helper, since
        // ASSERT in a void function just returns.
        for (int i = 0; i < row; ++i)
            ASSERT_TRUE(PressKey(window, VK_DOWN));
        for (int i = 0; i < 3; ++i)  // part 0 -> 5 -> 8 -> 9
            ASSERT_TRUE(PressKey(window, VK_RIGHT));
        // Posted rather than pressed and awaited, so the test goes straight on to look for a
        // message box that may answer the press.
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    }

    // The tasks page's add button (from the first line: Up to refresh, Left to add) and the picker.
    HWND OpenPicker()
    {
        EXPECT_TRUE(PressKey(window, VK_UP));
        EXPECT_TRUE(PressKey(window, VK_LEFT));
        // Posted for the same reason: the picker opens as a window of its own, and the wait below
        // looks for it.
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
        // Found by title alone, among the windows of Quikora's process.
        HWND picker = WaitForWindow(nullptr, kPickerTitle, kLimitMs, process.Id());
        EXPECT_NE(picker, nullptr) << "the picker did not open";
        // The window shows before its children are made.
        EXPECT_TRUE(WaitUntil([&] {
            HWND tree = picker ? Tree(picker) : nullptr;
            // Ready only when the tree has a root item and control 502 exists too; until then,
            // reading the tree or pressing keys in it would miss.
            return tree && SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0) != 0 && GetDlgItem(picker, 502);
        }, kLimitMs)) << "the picker has its folder tree";
        return picker;
    }

    // Control ids as the picker uses them: 701 is the tree and 501 the line PathLine reads.
    static HWND Tree(HWND picker) { return GetDlgItem(picker, 701); }
    static std::wstring PathLine(HWND picker) { return WindowText(GetDlgItem(picker, 501)); }

    // Selects the root and expands it.
    static bool ExpandRoot(HWND picker, RemoteTree& tree)
    {
        HWND t = Tree(picker);
        // Home selects the root, and the path line shows "\" once the selection is there.
        if (!PressKey(t, VK_HOME) || !WaitUntil([&] { return PathLine(picker) == L"\\"; }, kLimitMs))
            return false;
        // Right expands the root. Its result is not checked, since the wait for children below is
        // what counts.
        PressKey(t, VK_RIGHT);
        // True once the root has at least one child in the tree.
        return WaitUntil([&] { return !tree.Children(tree.Root()).empty(); }, kLimitMs);
    }

    // Moves the selection down until the path line shows path.
    static bool SelectDownTo(HWND picker, const std::wstring& path)
    {
        HWND t = Tree(picker);
        // At most 400 Downs. The comparison ignores case, so "\Windows" and "\windows" match. A
        // Down on the last item changes nothing, so a path that is never shown ends in false after
        // the loop.
        for (int i = 0; i < 400; ++i) {
            if (_wcsicmp(PathLine(picker).c_str(), path.c_str()) == 0)
                return true;
            if (!PressKey(t, VK_DOWN))
                return false;
        }
        // One more check after the 400th Down.
        return _wcsicmp(PathLine(picker).c_str(), path.c_str()) == 0;
    }

    // Root, then the file at path (one folder deep at most).
    static bool Pick(HWND picker, RemoteTree& tree, const std::wstring& folder, const std::wstring& path)
    {
        // The folder must come before the file in tree order, since the selection only moves down.
        // After the folder is expanded, the search goes on into its children.
        if (!ExpandRoot(picker, tree))
            return false;
        if (!folder.empty()) {
            if (!SelectDownTo(picker, folder))
                return false;
            // The expansion is not waited for: the Downs that follow in SelectDownTo reach the new
            // children as they appear.
            PressKey(Tree(picker), VK_RIGHT);
        }
        return SelectDownTo(picker, path);
    }

    // The picker, opened, with path selected (inside folder when it is not empty); nullptr when
    // either step failed.
    HWND OpenPickerAt(const std::wstring& folder, const std::wstring& path)
    {
        HWND picker = OpenPicker();
        if (!picker)
            return nullptr;
        // The RemoteTree lives only while picking; the picker window it read stays open for the
        // caller.
        RemoteTree tree(Tree(picker));
        return Pick(picker, tree, folder, path) ? picker : nullptr;
    }

    static void SoftKey(HWND picker, UINT key)
    {
        HWND t = Tree(picker);
        // F1 and F2 go to the tree as a posted key down and key up. 0xC0000001 sets the
        // previous-state and transition bits of a key release, with a repeat count of 1.
        PostMessageW(t, WM_KEYDOWN, key, 1);
        PostMessageW(t, WM_KEYUP, key, 0xC0000001);
    }

    // Only boxes titled Quikora in Quikora's process count, so a companion's own boxes are not
    // mistaken for Quikora's.
    HWND MessageBoxOfQuikora() { return WaitForMessageBox(L"Quikora", kLimitMs, process.Id()); }

    int scale = 1;
    Process process;
    HWND window = nullptr;
    Bitmap menu;
};

}  // namespace

// --- add-on control ----------------------------------------------------------------------------

TEST_F(Quikora, StartingACompanionWritesItsSwitchAndShortcutTwiceLeavesOne)
{
    // One case per add-on: its on/off setter, exe, shortcut stem, registry switch and window
    // identity, driven the way the main program drives the add-on control.
    struct Case {
        const char* what;
        void (*set)(bool);
        const wchar_t* exeName;
        const wchar_t* shortcut;
        const wchar_t* registrySwitch;
        WindowIdentity window;
    } cases[] = {
        {"close button", SetCloseButtonEnabled, L"Tapquit.exe", L"Tapquit", L"RealCloseButton", kTapquitWindow},
        {"battery meter", SetBatteryMeterEnabled, L"Chargeline.exe", L"Chargeline", L"BatteryMeter",
         kChargelineWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts the newline-ended lines in the helper's record, one for each time the program
        // started.
        auto starts = [&] {
            const std::wstring record = HelperRecord(c.exeName);
            return std::count(record.begin(), record.end(), L'\n');
        };
        // Taken first, because the record file is never deleted and earlier starts stay in it.
        const auto startsBefore = starts();
        c.set(true);
        ASSERT_TRUE(WindowThere(c.window)) << "the add-on started from the install folder";
        // Read as soon as the window exists, so the start must be recorded before the window is
        // made.
        EXPECT_EQ(starts(), startsBefore + 1) << "it records its start before it makes its window";
        c.set(true);  // it runs: no second copy; the shortcut is written again
        EXPECT_EQ(CountProcessesNamed(c.exeName), 1) << "one copy after two starts";
        EXPECT_EQ(ProductDword(c.registrySwitch), 1);
        const std::vector<std::wstring> files = StartupFiles(c.shortcut);
        ASSERT_EQ(files.size(), 1u) << "one shortcut after two starts";
        EXPECT_EQ(Narrow(files[0]), Narrow(std::wstring(c.shortcut) + L".lnk"));
        EXPECT_EQ(FileBytes(std::wstring(kStartup) + L"\\" + files[0]), ShortcutText(QuotedInstallPath(c.exeName)))
            << "the device's shortcut text, pointing at the quoted install path";
        EXPECT_EQ(starts(), startsBefore + 1) << "only the first start ran the program";

        // The handle is kept before stopping, so IsWindow below checks that very window, not
        // merely some window found again.
        HWND running = FindWindowOf(c.window);
        c.set(false);
        EXPECT_EQ(ProductDword(c.registrySwitch), 0);
        EXPECT_FALSE(IsWindow(running)) << "the window found by class and title is destroyed";
        EXPECT_EQ(CountProcessesNamed(c.exeName), 0) << "the program has ended when the switch returns";
        EXPECT_TRUE(StartupFiles(c.shortcut).empty()) << "the shortcut is deleted";
        c.set(false);  // stopping what does not run only deletes (nothing)
        EXPECT_TRUE(StartupFiles(c.shortcut).empty());
    }
}

TEST_F(Quikora, MonitorStartsAndStopsWithItsShortcut)
{
    // Starting the monitor must write its shortcut with the quoted install path; stopping it must
    // close its window and delete the shortcut.
    StartPriowatch();
    ASSERT_TRUE(WindowThere(kPriowatchWindow));
    EXPECT_EQ(FileBytes(std::wstring(kStartup) + L"\\Priowatch.lnk"), ShortcutText(QuotedInstallPath(L"Priowatch.exe")));
    StopPriowatch();
    EXPECT_TRUE(WindowGone(kPriowatchWindow));
    EXPECT_FALSE(FileExists(std::wstring(kStartup) + L"\\Priowatch.lnk"));
}

TEST_F(Quikora, DeviceResetStartsWhatTheStartupFolderHolds)
{
    SetBatteryMeterEnabled(true);
    ASSERT_TRUE(WindowThere(kChargelineWindow));
    // The boot count before the reset. The first wait passes this value; the second passes boots +
    // 1, as one boot has happened since.
    const DWORD boots = DeviceValue(device::kBootCountValue);
    LRESULT result = 0;
    ASSERT_TRUE(device::SendShellCommand(L"reset", kLimitMs, &result));
    // The shell answers 1 when it took the command; the boot wait only makes sense if it did.
    ASSERT_EQ(result, 1);
    ASSERT_TRUE(device::WaitForBoot(boots, 60000)) << "no boot after the reset";
    EXPECT_TRUE(WindowThere(kChargelineWindow)) << "the startup shortcut started the battery meter again";
    SetBatteryMeterEnabled(false);
    EXPECT_TRUE(WindowGone(kChargelineWindow));
    // Nothing in the startup folder: the next reset starts nothing of the suite.
    ASSERT_TRUE(device::SendShellCommand(L"reset", kLimitMs, &result));
    ASSERT_TRUE(device::WaitForBoot(boots + 1, 60000));
    EXPECT_EQ(FindWindowOf(kChargelineWindow), nullptr);
}

TEST_F(Quikora, StartUpStartsTheSwitchedOnAddOns)
{
    // SetUp wrote 0. This turns the battery meter on, so Quikora's start-up must start it and
    // leave the close button off.
    SetProductDword(L"BatteryMeter", 1);
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    EXPECT_TRUE(WindowThere(kChargelineWindow)) << "BatteryMeter 1: started with the main program";
    EXPECT_EQ(FindWindowOf(kTapquitWindow), nullptr) << "RealCloseButton 0: not started";
    EXPECT_EQ(FileBytes(std::wstring(kStartup) + L"\\Chargeline.lnk"), ShortcutText(QuotedInstallPath(L"Chargeline.exe")));
}

TEST_F(Quikora, MonitorButtonCaptionTurnsGreenAndRed)
{
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    ASSERT_NO_FATAL_FAILURE(OpenPage(0));
    // First line -> refresh (Up) -> add (Left) -> monitor (Left).
    ASSERT_TRUE(PressKey(window, VK_UP));
    ASSERT_TRUE(PressKey(window, VK_LEFT));
    ASSERT_TRUE(PressKey(window, VK_LEFT));
    // Settled waits until the repainted picture holds, so the pixel counts see the caption as it
    // now is. Each count covers the whole client area.
    Bitmap before = Settled();
    EXPECT_GT(CountPixels(before, RECT{0, 0, before.width, before.height}, kMonitorRed), 0u) << "stopped: red";
    EXPECT_EQ(CountPixels(before, RECT{0, 0, before.width, before.height}, kMonitorGreen), 0u);

    // Return on the monitor button toggles it: this press starts the monitor, and the press
    // further down stops it.
    ASSERT_TRUE(PressKey(window, VK_RETURN));
    ASSERT_TRUE(WindowThere(kPriowatchWindow)) << "the monitor started";
    Bitmap on = Settled();
    EXPECT_GT(CountPixels(on, RECT{0, 0, on.width, on.height}, kMonitorGreen), 0u) << "running: green";
    EXPECT_TRUE(FileExists(std::wstring(kStartup) + L"\\Priowatch.lnk"));
    SaveShot(L"tasks-monitor-on");

    ASSERT_TRUE(PressKey(window, VK_RETURN));
    EXPECT_TRUE(WindowGone(kPriowatchWindow)) << "the monitor stopped";
    Bitmap off = Settled();
    EXPECT_EQ(CountPixels(off, RECT{0, 0, off.width, off.height}, kMonitorGreen), 0u);
    EXPECT_GT(CountPixels(off, RECT{0, 0, off.width, off.height}, kMonitorRed), 0u) << "stopped again: red";
    EXPECT_FALSE(FileExists(std::wstring(kStartup) + L"\\Priowatch.lnk"));
}

TEST_F(Quikora, BenchmarkLinesStartItWithTheirOption)
{
    // The record is deleted so that it holds only the three starts below, in the order they
    // happened.
    DeleteFileW(L"C:\\qkhelper-Benchmark.exe.txt");
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    // Row 5 opens the page logged as "currp 6".
    ASSERT_NO_FATAL_FAILURE(OpenPage(5));
    // Each start is waited for before the next line is pressed: started programs write their
    // records in whatever order they get going, so only one at a time gives the order of the lines.
    for (int line = 0; line < 3; ++line) {
        if (line > 0) {
            ASSERT_TRUE(PressKey(window, VK_DOWN));
        }
        ASSERT_TRUE(PressKey(window, VK_RETURN));
        // After line n is pressed, the record must have n + 1 lines: one new start for each press.
        ASSERT_TRUE(WaitUntil([line] {
            const std::wstring r = HelperRecord(L"Benchmark.exe");
            return std::count(r.begin(), r.end(), L'\n') >= line + 1;
        })) << "start " << line + 1;
    }
    // The options expected for the three lines, top to bottom.
    const wchar_t* options[] = {L"-run", L"-view", L"-compare"};
    const std::wstring record = HelperRecord(L"Benchmark.exe");
    size_t at = 0;
    for (const wchar_t* option : options) {
        SCOPED_TRACE(Narrow(option));
        // Looks for the exe name, a closing quote, a space and the option, e.g. Benchmark.exe"
        // -view. Moving at past each match makes the options count only in this order.
        const size_t found = record.find(std::wstring(L"Benchmark.exe") + L"\" " + option, at);
        ASSERT_NE(found, std::wstring::npos) << Narrow(record);
        at = found + 1;
    }
}

// --- closing -----------------------------------------------------------------------------------

TEST_F(Quikora, AProgramsLineClosesItAndASystemLineIsRefused)
{
    Process app = StartProgram(L"C:\\Windows\\qkcloseapp.exe");
    ASSERT_TRUE(app.Valid());
    // The helper's window has the class QKCOMPANIONHELPER and the exe's name as its title.
    HWND appWindow = WaitForWindow(L"QKCOMPANIONHELPER", L"qkcloseapp.exe", kLimitMs);
    ASSERT_NE(appWindow, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    ASSERT_NO_FATAL_FAILURE(OpenPage(0));

    // Taken from the list Quikora logged last, which is the one the tasks page shows.
    const int shellRow = TaskRowOf("shell32.exe");
    ASSERT_GE(shellRow, 0) << "the device shell is listed";
    // The taskbar's handle is taken before the press, so the IsWindow check afterwards tests that
    // same window.
    HWND taskbar = FindTaskbar();
    PressRunCloseOfRow(shellRow);
    HWND box = MessageBoxOfQuikora();
    ASSERT_NE(box, nullptr) << "a system process is refused with a message";
    EXPECT_EQ(Narrow(MessageBoxText(box)), "This is a system process. It cannot be closed or started here.");
    EXPECT_TRUE(PressMessageBoxButton(box, IDOK));
    EXPECT_TRUE(IsWindow(taskbar)) << "the shell's taskbar was not closed";
    EXPECT_TRUE(IsWindow(appWindow));
    // Exactly one: the press reached the run/close handler once, for the shell's line.
    EXPECT_EQ(CountLogLines("RunCloseTask: name shell32.exe"), 1);

    // Back to the menu; the list starts from its first line when the page opens anew.
    PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
    PostMessageW(window, WM_KEYUP, VK_F1, 0xC0000001);
    // Waits until the screen matches the menu picture taken at start-up.
    ASSERT_TRUE(WaitUntil([&] { return SameBitmap(Settled(), menu); }, kLimitMs));
    ASSERT_NO_FATAL_FAILURE(OpenPage(0));
    const int appRow = TaskRowOf("qkcloseapp.exe");
    ASSERT_GE(appRow, 0) << "the helper is listed";
    PressRunCloseOfRow(appRow);
    EXPECT_TRUE(WaitForWindowGone(appWindow, kLimitMs)) << "its window is destroyed";
    EXPECT_TRUE(app.WaitForExit(kLimitMs).has_value()) << "and the program ended with it";
    // Closing a program's line must not end Quikora.
    EXPECT_TRUE(process.IsRunning());
}

TEST_F(Quikora, CloseAllSparesTheSuiteSystemAndDatabaseLines)
{
    // Deleted so an empty record afterwards proves qkdbline.exe never started.
    DeleteFileW(L"C:\\qkhelper-qkdbline.exe.txt");
    // One saved program that is not running, so its line exists only because of Settings.db.
    ASSERT_TRUE(WriteBytes(kSettingsDb, SettingsBytes({{L"qkdbline.exe", L"\\Windows\\qkdbline.exe"}})));
    Process app = StartProgram(L"C:\\Windows\\qkcloseapp.exe");
    ASSERT_TRUE(app.Valid());
    HWND appWindow = WaitForWindow(L"QKCOMPANIONHELPER", L"qkcloseapp.exe", kLimitMs);
    ASSERT_NE(appWindow, nullptr);
    // Started before Quikora, so the task list built at start-up includes it.
    StartTapquit();  // the suite's own close button
    ASSERT_TRUE(WindowThere(kTapquitWindow));
    HWND tapquit = FindWindowOf(kTapquitWindow);
    HWND taskbar = FindTaskbar();
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    ASSERT_NO_FATAL_FAILURE(OpenPage(1));  // memory page: the focus is on its button

    // Posted so the modal question does not hold up the test, which then finds the box.
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    HWND question = MessageBoxOfQuikora();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(Narrow(MessageBoxText(question)), "Close all running programs?");
    ASSERT_TRUE(PressMessageBoxButton(question, IDNO));
    EXPECT_TRUE(IsWindow(appWindow)) << "No closes nothing";
    // After No, Quikora must not even measure the memory it would free.
    EXPECT_EQ(CountLogLines("memusage before"), 0) << "and measures nothing";

    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    question = MessageBoxOfQuikora();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(PressMessageBoxButton(question, IDYES));
    HWND report = MessageBoxOfQuikora();
    ASSERT_NE(report, nullptr) << "the freed memory is reported";
    const std::string text = Narrow(MessageBoxText(report));
    double freed = -1;
    char unit[8] = "";
    // Both the number and the unit must be read; %7s stops at seven characters to fit unit.
    ASSERT_EQ(sscanf(text.c_str(), "Memory freed: %lf %7s", &freed, unit), 2) << text;
    EXPECT_GE(freed, 0.0) << text;
    EXPECT_EQ(std::string(unit), "MB");
    // The first '.' in the text is the decimal point. "Memory freed: 1.234 MB" leaves " MB" four
    // characters past it only with exactly three decimals.
    const size_t dot = text.find('.');
    ASSERT_NE(dot, std::string::npos);
    EXPECT_EQ(text.substr(dot + 4), " MB") << "three decimals: " << text << ClosingLogLines();
    SaveShot(L"memory-freed");
    EXPECT_TRUE(PressMessageBoxButton(report, IDOK));

    // Checked after the report is dismissed, with the wait's limit for the ordinary program to
    // end.
    EXPECT_TRUE(WaitForWindowGone(appWindow, kLimitMs)) << "an ordinary program is closed";
    EXPECT_TRUE(IsWindow(tapquit)) << "the suite's close button is spared";
    EXPECT_TRUE(IsWindow(taskbar)) << "the device shell is spared";
    EXPECT_TRUE(process.IsRunning()) << "Quikora does not close itself";
    EXPECT_TRUE(HelperRecord(L"qkdbline.exe").empty()) << "a database line that does not run is not started";
    EXPECT_EQ(CountLogLines("this task will be closed title: qkcloseapp.exe"), 1);
    EXPECT_EQ(CountLogLines("this task will be closed title: Tapquit.exe"), 0);
    EXPECT_EQ(CountLogLines("this task will be closed title: shell32.exe"), 0);
    EXPECT_EQ(CountLogLines("this task will be closed title: Quikora.exe"), 0);
}

// What the memory page shows: the store and program memory in use, in MB.
double MemoryFigure() { return GetUsedStoreMemory() + GetUsedProgramMemory(); }

// The private memory a process holds, as the device counts it.
double HeldMB(const Process& process)
{
    // Zeroed, so a process that cannot be opened counts as 0 MB.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.Id());
    if (h) {
        K32GetProcessMemoryInfo(h, &counters, sizeof counters);
        CloseHandle(h);
    }
    // PagefileUsage is in bytes; dividing by 1048576 gives MB.
    return counters.PagefileUsage / 1048576.0;
}

// The figure once it holds still (programs settle after they start or end).
double SteadyMemoryFigure()
{
    // last starts at -100 so the first sample is never steady. Two samples in a row less than 0.5
    // MB apart end the wait, and the latest sample is returned even if the limit ran out.
    double last = -100, now = 0;
    WaitUntil(
        [&] {
            now = MemoryFigure();
            const bool steady = now > last - 0.5 && now < last + 0.5;
            last = now;
            return steady;
        },
        kLimitMs, 300);
    return now;
}

// Whether the task list the program built last shows exeName as running (-1: not listed).
int ListedRunning(const std::string& exeName)
{
    // Same reset as TaskRowOf. Only lines with the [running=%d] part count; the result is the
    // logged 1 or 0, or -1 when exeName is missing from the last list.
    int running = -1;
    for (const std::string& line : LogLines()) {
        if (line.rfind("+GetProcessList call.", 0) == 0)
            running = -1;
        int index = 0, run = 0;
        char name[512] = "";
        if (sscanf(line.c_str(), "GetProcessList [%d][%511[^]]][running=%d]", &index, name, &run) == 3 &&
            exeName == name)
            running = run;
    }
    return running;
}

TEST_F(Quikora, FreeMemoryCountsOnlyTheProgramsThatClosed)
{
    // Three helpers: one that hangs, one that asks before closing, and a plain one. Each holds 2
    // MB.
    Process hung = StartProgram(L"C:\\Windows\\qkhungapp.exe", L"hang hold=2");
    Process asking = StartProgram(L"C:\\Windows\\qkaskapp.exe", L"ask hold=2");
    Process plain = StartProgram(L"C:\\Windows\\qkcloseapp.exe", L"hold=2");
    ASSERT_TRUE(hung.Valid() && asking.Valid() && plain.Valid());
    HWND hungWindow = WaitForWindow(L"QKCOMPANIONHELPER", L"qkhungapp.exe", kLimitMs);
    HWND askingWindow = WaitForWindow(L"QKCOMPANIONHELPER", L"qkaskapp.exe", kLimitMs);
    HWND plainWindow = WaitForWindow(L"QKCOMPANIONHELPER", L"qkcloseapp.exe", kLimitMs);
    ASSERT_TRUE(hungWindow && askingWindow && plainWindow);
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    ASSERT_NO_FATAL_FAILURE(OpenPage(1));
    // Measured while the plain program still runs, to know what closing it alone should free.
    const double plainHeld = HeldMB(plain);
    MEMORYSTATUS status{sizeof status};
    ce::GlobalMemoryStatus(&status);
    // Needs more than 4 MiB (4u << 20 = 4194304 bytes) available, or freed memory might not show.
    ASSERT_GT(status.dwAvailPhys, 4u << 20) << "the device's memory is not full, so what is freed shows";

    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    HWND question = MessageBoxOfQuikora();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(PressMessageBoxButton(question, IDYES));
    HWND report = MessageBoxOfQuikora();
    ASSERT_NE(report, nullptr) << "the report comes within the wait's limit";
    const std::string text = Narrow(MessageBoxText(report));
    double freed = -1;
    ASSERT_EQ(sscanf(text.c_str(), "Memory freed: %lf MB", &freed), 1) << text;
    // Each holds 2 MB and its own few: the plain one's figure, not two or three of them.
    EXPECT_GT(freed, 0.5 * plainHeld) << "the plain program's memory: " << text;
    // With plainHeld and HeldMB(hung) both about 2.5 MB, freed must lie between 1.25 and 3.75 MB.
    // Counting one of the others as freed would push it near 5 and fail.
    EXPECT_LT(freed, plainHeld + 0.5 * HeldMB(hung)) << "the asking and the hung program's memory is not counted: "
                                                     << text;
    EXPECT_NE(text.find("\nPrograms that did not close: 2"), std::string::npos) << text;
    SaveShot(L"memory-not-closed");
    // Counted before OK, so the wait below sees close-all finish after the report is dismissed.
    const int done = CountLogLines("-CloseAllTasks done.");
    EXPECT_TRUE(PressMessageBoxButton(report, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return CountLogLines("-CloseAllTasks done.") > done; }, kLimitMs));

    EXPECT_TRUE(plain.WaitForExit(kLimitMs).has_value()) << "the plain program closed";
    EXPECT_TRUE(hung.IsRunning());
    EXPECT_TRUE(asking.IsRunning());
    // The asking program's own box, titled Companion, in that program's process, must still be
    // open.
    HWND save = WaitForMessageBox(L"Companion", kLimitMs, asking.Id());
    ASSERT_NE(save, nullptr) << "the asking program's question stands";
    EXPECT_EQ(CountLogLines("task did not close: qkhungapp.exe"), 1);
    EXPECT_EQ(CountLogLines("task did not close: qkaskapp.exe"), 1);
    EXPECT_EQ(CountLogLines("task did not close: qkcloseapp.exe"), 0);
    EXPECT_EQ(ListedRunning("qkhungapp.exe"), 1) << "its line stays, marked running";
    EXPECT_EQ(ListedRunning("qkaskapp.exe"), 1) << "its line stays, marked running";
    // -1: the program that closed is no longer in the last list.
    EXPECT_EQ(ListedRunning("qkcloseapp.exe"), -1);

    // The owner answers Cancel: the program keeps running, and so does its line.
    EXPECT_TRUE(PressMessageBoxButton(save, IDCANCEL));
    EXPECT_TRUE(IsWindow(askingWindow));
    // Ended here because neither program closes on its own.
    hung.Terminate();
    asking.Terminate();
}

TEST_F(Quikora, TheTaskListAndMemoryPageShowTheDevice)
{
    // The device's snapshot holds no program run from the host's system folder.
    HANDLE snapshot = ce::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int listed = 0;
    // Each process in the device's snapshot has its module path checked. "\windows\system32\" is
    // 18 characters, so _wcsnicmp compares exactly that prefix, ignoring case.
    for (BOOL more = ce::Process32FirstW(snapshot, &entry); more; more = ce::Process32NextW(snapshot, &entry)) {
        ++listed;
        wchar_t path[MAX_PATH] = L"";
        // When the process cannot be opened, path stays empty and the check passes.
        if (HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            ce::GetModuleFileNameW(p, path, MAX_PATH);
            CloseHandle(p);
        }
        EXPECT_NE(_wcsnicmp(path, L"\\windows\\system32\\", 18), 0) << Narrow(path);
    }
    ce::CloseToolhelp32Snapshot(snapshot);
    EXPECT_GE(listed, 2) << "the shell and this test at least";

    // A program of the owner's that happens to be named explorer.exe. Close-all must treat it as
    // ordinary, and its held memory stands for what any program holds besides its own allocation.
    Process owners = StartProgram(L"C:\\Program Files\\Owner\\explorer.exe");
    ASSERT_TRUE(owners.Valid());
    ASSERT_NE(WaitForWindow(L"QKCOMPANIONHELPER", L"explorer.exe", kLimitMs), nullptr);
    ASSERT_NO_FATAL_FAILURE(StartQuikora());

    // The profile's RAM: program memory and the store.
    const double programMB = DeviceValue(device::kProgramMemoryValue) / 1024.0;
    const double ramMB = programMB + DeviceValue(device::kStoreValue) / 1024.0;
    ASSERT_GT(programMB, 0.0) << "the profile states the device's RAM";
    const double before = SteadyMemoryFigure();
    // Used program memory must lie between the system's share and the profile's total.
    EXPECT_GT(GetUsedProgramMemory(), DeviceValue(device::kProgramMemorySystemValue) / 1024.0);
    EXPECT_LT(GetUsedProgramMemory(), programMB);
    EXPECT_LT(before, ramMB) << "a handheld's figure, not the host's";

    // A program that holds 20 MB.
    Process big = StartProgram(L"C:\\Windows\\qkmemapp.exe", L"hold=20");
    ASSERT_TRUE(big.Valid());
    ASSERT_NE(WaitForWindow(L"QKCOMPANIONHELPER", L"qkmemapp.exe", kLimitMs), nullptr);
    const double holding = SteadyMemoryFigure();
    // The program's 20 MB and what any program holds besides (as much as the owner's explorer.exe,
    // the same program without the 20 MB).
    const double ownMB = HeldMB(owners);
    // The rise must be 20 MB plus one program's overhead, within 2 MB; with ownMB 1.5 it must be
    // 21.5 ± 2.
    EXPECT_NEAR(holding - before, 20.0 + ownMB, 2.0)
        << "before " << before << " MB, holding " << holding << " MB, a program's own " << ownMB << " MB";
    EXPECT_LT(GetUsedProgramMemory(), programMB);
    EXPECT_LT(holding, ramMB);
    ASSERT_NO_FATAL_FAILURE(OpenPage(1));
    // The result is not needed: the call only waits for the page to settle before the screenshot.
    Settled();
    SaveShot(L"memory-page");

    // Free memory closes it (and the owner's explorer.exe, an ordinary program).
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    HWND question = MessageBoxOfQuikora();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(PressMessageBoxButton(question, IDYES));
    HWND report = MessageBoxOfQuikora();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(PressMessageBoxButton(report, IDOK));
    ASSERT_TRUE(big.WaitForExit(kLimitMs).has_value()) << "the program holding 20 MB was closed";
    const double after = SteadyMemoryFigure();
    // Both programs ended: the 20 MB and what each held besides.
    EXPECT_NEAR(holding - after, 20.0 + 2 * ownMB, 2.0) << "holding " << holding << " MB, after " << after << " MB";
    double logged = 0;
    for (const std::string& line : LogLines())
        sscanf(line.c_str(), "memusage before closing all apps %lf", &logged);
    EXPECT_NEAR(logged, holding, 2.0) << "Quikora measured the same figure";

    // Quikora's task list: the owner's explorer.exe, and nothing of Wine's.
    int explorers = 0;
    for (const std::string& line : LogLines()) {
        char name[512] = "";
        int index = 0;
        if (sscanf(line.c_str(), "GetProcessList [%d][%511[^]]]", &index, name) != 2)
            continue;
        explorers += std::string(name) == "explorer.exe";
        // None of these names may appear in any list Quikora logged.
        for (const char* wine : {"services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe", "conhost.exe"})
            EXPECT_NE(std::string(name), wine);
    }
    EXPECT_GT(explorers, 0) << "the owner's explorer.exe is listed";
    // Exactly one close line for explorer.exe, which can only be the owner's.
    EXPECT_EQ(CountLogLines("this task will be closed title: explorer.exe"), 1) << "once: only the owner's";
    EXPECT_TRUE(owners.WaitForExit(kLimitMs).has_value());
}

// --- picker ------------------------------------------------------------------------------------

class Picker : public Quikora {
protected:
    // Puts on the drive's root two exe files differing in case, a text file, a shortcut to a
    // quoted program with arguments and one to a document. It then opens the tasks page, ready for
    // OpenPicker.
    void SetUp() override
    {
        Quikora::SetUp();
        // A failed write stops the test here, since ASSERT in SetUp skips the test body.
        for (const wchar_t* f : {L"C:\\qklower.exe", L"C:\\QKUPPER.EXE", L"C:\\qknotes.txt"})
            ASSERT_TRUE(WriteBytes(f, "x"));
        ASSERT_TRUE(WriteShortcut(L"C:\\qkprog.lnk", L"\"\\Windows\\qkpicked.exe\" /open 1"));
        ASSERT_TRUE(WriteShortcut(L"C:\\qkdoc.lnk", L"\\My Documents\\notes.txt"));
        ASSERT_NO_FATAL_FAILURE(StartQuikora());
        ASSERT_NO_FATAL_FAILURE(OpenPage(0));
    }
};

TEST_F(Picker, RootShowsFoldersAndOnlyProgramsAndShortcutsSorted)
{
    HWND picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    RECT r{};
    GetWindowRect(picker, &r);
    // The picker must start at the screen's origin and span its full width.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0) << "full screen, over the taskbar";
    EXPECT_EQ(r.right, static_cast<LONG>(DeviceValue(L"ScreenWidth")));
    RECT line{};
    GetWindowRect(GetDlgItem(picker, 501), &line);
    // control 501's height scaled by the screen's density factor.
    EXPECT_EQ(line.bottom - line.top, 20 * scale) << "the path line is 20 units at the screen's density";
    ASSERT_NE(Tree(picker), nullptr) << "the folder tree is there";
    RemoteTree tree(Tree(picker));
    ASSERT_TRUE(tree.Valid()) << "error " << GetLastError();
    // The root item's text is "\".
    ASSERT_EQ(Narrow(tree.Text(tree.Root())), "\\");
    SaveShot(L"picker");
    ASSERT_TRUE(ExpandRoot(picker, tree)) << "path line " << Narrow(PathLine(picker));
    int rootImage = -1;
    tree.Text(tree.Root(), &rootImage);
    // Image 0 stands for an expanded folder.
    EXPECT_EQ(rootImage, 0) << "an expanded folder shows the open folder";
    std::vector<int> images;
    const std::vector<std::wstring> names = tree.Children(tree.Root(), &images);
    auto has = [&](const wchar_t* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    for (const wchar_t* n : {L"Program Files", L"windows", L"My Documents", L"Storage Card", L"qklower.exe",
                             L"qkprog.lnk", L"qkdoc.lnk"}) {
        SCOPED_TRACE(Narrow(n));
        EXPECT_TRUE(has(n));
    }
    // Files the root may not show: an exe with an upper-case extension, a text file, the dot
    // entries and the debug log.
    for (const wchar_t* n : {L"QKUPPER.EXE", L"qknotes.txt", L".", L"..", L"QK.gui.txt"}) {
        SCOPED_TRACE(Narrow(n));
        EXPECT_FALSE(has(n));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(Narrow(names[i]));
        const DWORD attributes = GetFileAttributesW((L"C:\\" + names[i]).c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Image 1 for a closed folder, 2 for a file.
        EXPECT_EQ(images[i], folder ? 1 : 2) << "closed folder or file";
        if (!folder) {
            // Compares the last four characters with case, so only lower-case .exe or .lnk files
            // pass.
            const std::wstring end = names[i].substr(names[i].size() - 4);
            EXPECT_TRUE(end == L".exe" || end == L".lnk");
        }
        if (i > 0) {
            // Neighbours compared without case must be in order.
            EXPECT_LE(lstrcmpiW(names[i - 1].c_str(), names[i].c_str()), 0) << "sorted by name";
        }
    }
    SaveShot(L"picker-root");

    // Collapsing forgets the folder; expanding reads it again and finds a new file.
    ASSERT_TRUE(PressKey(Tree(picker), VK_LEFT));
    ASSERT_TRUE(WaitUntil([&] { return tree.Children(tree.Root()).empty(); }, kLimitMs));
    tree.Text(tree.Root(), &rootImage);
    EXPECT_EQ(rootImage, 1) << "a collapsed folder shows the closed folder";
    // Written while the root is collapsed, so finding it after Right proves the folder is read
    // again.
    ASSERT_TRUE(WriteBytes(L"C:\\qknewer.exe", "x"));
    ASSERT_TRUE(PressKey(Tree(picker), VK_RIGHT));
    EXPECT_TRUE(WaitUntil([&] {
        const auto again = tree.Children(tree.Root());
        return std::find(again.begin(), again.end(), L"qknewer.exe") != again.end();
    }, kLimitMs));
    DeleteFileW(L"C:\\qknewer.exe");

    // A folder cannot be saved: the Down key posted after Save still finds the picker.
    ASSERT_TRUE(SelectDownTo(picker, L"\\Program Files"));
    // F1 and then a Down are posted. If Save did nothing, the Down moves the selection off
    // \Program Files; the wait ends on that change or on the picker's closing.
    SoftKey(picker, VK_F1);
    PostMessageW(Tree(picker), WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(picker) || _wcsicmp(PathLine(picker).c_str(), L"\\Program Files") != 0; },
                          kLimitMs));
    EXPECT_TRUE(IsWindow(picker)) << "Save on a folder does nothing";
    // F2 closes the picker without saving.
    SoftKey(picker, VK_F2);
    EXPECT_TRUE(WaitForWindowGone(picker, kLimitMs));
}

TEST_F(Picker, SaveAddsTheProgramToTheListAndSettings)
{
    HWND picker = OpenPickerAt(L"\\windows", L"\\windows\\notepad.exe");
    ASSERT_NE(picker, nullptr) << "the picker shows the file";
    EXPECT_EQ(Narrow(PathLine(picker)), "\\windows\\notepad.exe");
    SaveShot(L"picker-windows");
    SoftKey(picker, VK_F1);
    ASSERT_TRUE(WaitForWindowGone(picker, kLimitMs)) << "Save closes the picker";
    // Exactly one add line, and no more while the wait lasts.
    EXPECT_TRUE(WaitUntil([] { return CountLogLines("AddProgramToList: [") == 1; }, kLimitMs));
    bool added = false;
    for (const std::string& line : LogLines())
        added = added || (line.find("AddProgramToList: [") == 0 &&
                          line.find("[notepad.exe] \\windows\\notepad.exe") != std::string::npos);
    EXPECT_TRUE(added) << "the program joined the task list";
    // Settings.db must then hold exactly the bytes SettingsBytes builds for that one record.
    const std::string want = SettingsBytes({{L"notepad.exe", L"\\windows\\notepad.exe"}});
    EXPECT_TRUE(WaitUntil([&] { return FileBytes(kSettingsDb) == want; }, kLimitMs)) << "and Settings.db";
    // After Save, the main window must be in front again.
    EXPECT_EQ(GetForegroundWindow(), window) << "the main window is in front again";

    // The same program again: already listed.
    picker = OpenPickerAt(L"\\windows", L"\\windows\\notepad.exe");
    ASSERT_NE(picker, nullptr) << "the picker shows the file";
    SoftKey(picker, VK_F1);
    HWND box = MessageBoxOfQuikora();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Narrow(MessageBoxText(box)), "This program is already in the list.");
    EXPECT_TRUE(PressMessageBoxButton(box, IDOK));
    // Still one: the refused second add logged nothing new.
    EXPECT_EQ(CountLogLines("AddProgramToList: ["), 1);
}

TEST_F(Picker, ShortcutsAddTheirBareProgramOrAreRefused)
{
    HWND picker = OpenPickerAt(L"", L"\\qkprog.lnk");
    ASSERT_NE(picker, nullptr) << "the picker shows the file";
    SoftKey(picker, VK_F1);
    ASSERT_TRUE(WaitForWindowGone(picker, kLimitMs));
    EXPECT_TRUE(WaitUntil([] {
        // The logged path must be the quoted target's, without the "/open 1" after it.
        for (const std::string& line : LogLines())
            if (line.find("[qkpicked.exe] \\Windows\\qkpicked.exe") != std::string::npos)
                return true;
        return false;
    }, kLimitMs)) << "the quoted target without its arguments";

    picker = OpenPickerAt(L"", L"\\qkdoc.lnk");
    ASSERT_NE(picker, nullptr) << "the picker shows the file";
    SoftKey(picker, VK_F1);
    HWND box = MessageBoxOfQuikora();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Narrow(MessageBoxText(box)), "This shortcut does not lead to a program.");
    EXPECT_TRUE(PressMessageBoxButton(box, IDOK));
    // Still only the first add: the document's shortcut added nothing.
    EXPECT_EQ(CountLogLines("AddProgramToList: ["), 1);
}

TEST_F(Picker, CancelAddsNothing)
{
    HWND picker = OpenPickerAt(L"", L"\\qklower.exe");
    ASSERT_NE(picker, nullptr) << "the picker shows the file";
    SoftKey(picker, VK_F2);
    ASSERT_TRUE(WaitForWindowGone(picker, kLimitMs));
    // Waits for the main window to repaint, so the log checks come after the picker has fully
    // gone.
    Settled();
    EXPECT_EQ(CountLogLines("AddProgramToList"), 0);
    EXPECT_FALSE(FileExists(kSettingsDb)) << "nothing saved";
    EXPECT_TRUE(process.IsRunning());
}

TEST_F(Picker, DoubleReturnSaves)
{
    HWND picker = OpenPickerAt(L"", L"\\qklower.exe");
    ASSERT_NE(picker, nullptr) << "the picker shows the file";
    HWND t = Tree(picker);
    // Two Returns posted back to back with no wait between them; they must still end in one save.
    PostMessageW(t, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(t, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(WaitForWindowGone(picker, kLimitMs)) << "two Returns at once save";
    EXPECT_TRUE(WaitUntil([] { return CountLogLines("AddProgramToList: [") == 1; }, kLimitMs));
}

namespace {

// A command for the device shell ("rotate landscape"); true when it took it.
bool ShellCommand(const wchar_t* command)
{
    // True only when the command was sent and the shell answered nonzero.
    LRESULT result = 0;
    return device::SendShellCommand(command, kLimitMs, &result) && result != 0;
}

// The picker covers the screen above its menu bar, and its name line sits inside it.
bool CoversScreenAboveBar(HWND picker, int screenWidth, int screenHeight)
{
    // Any failed lookup gives false, so a wait on this function keeps polling until the layout
    // holds.
    HWND bar = ce::SHFindMenuBar(picker);
    RECT window{}, barRect{}, client{}, nameLine{};
    if (!bar || !GetWindowRect(picker, &window) || !GetWindowRect(bar, &barRect) || !GetClientRect(picker, &client) ||
        !GetWindowRect(GetDlgItem(picker, 502), &nameLine))
        return false;
    // The window spans the screen's width from its origin and ends where the menu bar starts. The
    // bar must reach the screen's bottom, and control 502 must lie inside the window and the
    // screen.
    return window.left == 0 && window.top == 0 && window.right == screenWidth && window.bottom == barRect.top &&
           barRect.bottom == screenHeight && nameLine.bottom <= window.bottom && nameLine.right <= screenWidth;
}

}  // namespace

TEST_F(Picker, FollowsATurnAndStillSaves)
{
    HWND picker = OpenPicker();
    ASSERT_NE(picker, nullptr);
    const int w = static_cast<int>(DeviceValue(L"ScreenWidth"));
    const int h = static_cast<int>(DeviceValue(L"ScreenHeight"));
    // Checked with the portrait size before the turn.
    ASSERT_TRUE(CoversScreenAboveBar(picker, w, h));
    ASSERT_TRUE(ShellCommand(L"rotate landscape"));
    // The destructor turns the screen back when the test leaves, also after a failed ASSERT, so
    // the next test starts in portrait.
    struct Restore {
        ~Restore() { ShellCommand(L"rotate portrait"); }
    } restore;
    // Width and height are swapped for the turned screen.
    EXPECT_TRUE(WaitUntil([&] { return CoversScreenAboveBar(picker, h, w); }, kLimitMs))
        << "the picker takes the turned screen, its bar and name line on it";
    // The tree is read only after the turn, while the same picker stays open.
    RemoteTree tree(Tree(picker));
    ASSERT_TRUE(Pick(picker, tree, L"", L"\\qklower.exe"));
    SaveShot(L"picker-landscape");
    SoftKey(picker, VK_F1);
    ASSERT_TRUE(WaitForWindowGone(picker, kLimitMs)) << "Save closes the turned picker";
    // The record Save must write: name qklower, path \qklower.exe.
    const std::string want = SettingsBytes({{L"qklower.exe", L"\\qklower.exe"}});
    EXPECT_TRUE(WaitUntil([&] { return FileBytes(kSettingsDb) == want; }, kLimitMs)) << "and adds the program";
}

TEST_F(Picker, BackClosesItAsCancel)
{
    HWND picker = OpenPickerAt(L"", L"\\qklower.exe");
    ASSERT_NE(picker, nullptr);
    // The Back key goes to the foreground window, so the picker must be in front first.
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == picker; }, kLimitMs));
    // Pressed at the device, not posted to a window.
    ASSERT_TRUE(device::PressKey(VK_ESCAPE)) << "the device's Back key";
    ASSERT_TRUE(WaitForWindowGone(picker, kLimitMs)) << "Back closes the picker";
    Settled();
    EXPECT_EQ(CountLogLines("AddProgramToList"), 0) << "and adds nothing";
    EXPECT_FALSE(FileExists(kSettingsDb));
    // After Back, the main window must come to the front again.
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, kLimitMs));
    EXPECT_TRUE(process.IsRunning());
}

TEST_F(Picker, PathLineShowsTheEndOfALongPath)
{
    const std::wstring folder = L"\\qk a folder whose name is far too long for the path line";
    // An existing folder from an earlier run is accepted.
    ASSERT_TRUE(CreateDirectoryW((L"C:" + folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteBytes(L"C:" + folder + L"\\qkdeep.exe", "x"));
    HWND picker = OpenPickerAt(folder, folder + L"\\qkdeep.exe");
    ASSERT_NE(picker, nullptr);
    HWND line = GetDlgItem(picker, 501);
    // The character at the line's left edge: past the start, so the file's name shows at its end.
    const LRESULT first = SendMessageW(line, EM_CHARFROMPOS, 0, MAKELPARAM(3 * scale, 5 * scale));
    EXPECT_GT(LOWORD(first), 20) << "the path line is scrolled to its end";
    SaveShot(L"picker-long-path");
    SoftKey(picker, VK_F2);
    EXPECT_TRUE(WaitForWindowGone(picker, kLimitMs));
}

TEST_F(Picker, AFullListSaysSo)
{
    // 100 saved programs, none running: the list is full from the start.
    process.Terminate();
    std::vector<std::pair<std::wstring, std::wstring>> records;
    // 100 records, qkfull0.exe to qkfull99.exe, each under \Programs; none of them runs.
    for (int i = 0; i < 100; ++i) {
        const std::wstring name = L"qkfull" + std::to_wstring(i) + L".exe";
        records.push_back({name, L"\\Programs\\" + name});
    }
    const std::string full = SettingsBytes(records);
    ASSERT_TRUE(WriteBytes(kSettingsDb, full));
    // The log is deleted so the list count below and any add line come from this start alone.
    DeleteFileW(kLogFile);
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    // A hundred lines take a while to read on a busy machine: the keys wait for the list.
    ASSERT_TRUE(WaitUntil([] { return CountLogLines("-GetProcessList done") >= 1; }, kLimitMs));
    ASSERT_NO_FATAL_FAILURE(OpenPage(0));
    HWND picker = OpenPickerAt(L"", L"\\qklower.exe");
    ASSERT_NE(picker, nullptr);
    SoftKey(picker, VK_F1);
    HWND box = MessageBoxOfQuikora();
    ASSERT_NE(box, nullptr) << "told, not only a beep";
    EXPECT_EQ(Narrow(MessageBoxText(box)),
              "The task list is full: it holds 100 programs. Close a program or take one out of the list, then add "
              "again.");
    SaveShot(L"picker-full-list");
    EXPECT_TRUE(PressMessageBoxButton(box, IDOK));
    EXPECT_TRUE(WaitUntil([] { return CountLogLines("AddProgramToList: task table full") == 1; }, kLimitMs));
    // The refused add must leave Settings.db byte for byte as written.
    EXPECT_EQ(FileBytes(kSettingsDb), full) << "Settings.db as it was";
}
