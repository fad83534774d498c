// The owner's day, end to end on a freshly made device (run-day.sh makes one per screen profile):
// the whole suite used together as the owner of a handheld uses it, from Quikora's first start to
// the soft reset that ends the day and the add-ons that the startup folder brings back after it.
// Every step is checked by what the device shows and keeps (windows, pixels, the registry, files,
// processes and their threads); the programs' logs only help to find a line on a page.
//
// The device holds copies of the task helper as the owner's programs: \Windows\notes.exe,
// \Windows\maps.exe and \Windows\calendar.exe, each showing one window titled by its name.
#include <windows.h>

#include <gtest/gtest.h>

#include <ce/ce.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bar_on_screen.h"
#include "button_on_screen.h"
#include "close_button.h"
#include "control.h"
#include "device_state.h"
#include "meter.h"
#include "qk/system.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kInstall[] = L"C:\\Program Files\\Quikora\\";
constexpr wchar_t kGuiLog[] = L"C:\\QK.gui.txt";
constexpr wchar_t kTapquitLog[] = L"C:\\QK.cb.txt";
constexpr wchar_t kStartup[] = L"C:\\Windows\\StartUp\\";
constexpr wchar_t kDocuments[] = L"C:\\My Documents\\";
constexpr wchar_t kProduct[] = L"Software\\Torvane\\Quikora";
constexpr wchar_t kGlyph[] = L"SYSTEM\\GDI\\GLYPHCACHE";
constexpr wchar_t kFatfs[] = L"System\\StorageManager\\FATFS";
constexpr wchar_t kHelperClass[] = L"QKTASKHELPER";
constexpr wchar_t kGuest[] = L"C:\\Windows\\Profiles\\guest\\";
constexpr DWORD kLimitMs = 20000;
// Priowatch sets a program started after its pass on the next one, 20 s later.
constexpr DWORD kPassLimitMs = 30000;
constexpr DWORD kRunLimitMs = 90000;
constexpr size_t kTaskRecordBytes = 602;
constexpr size_t kResultBytes = 568;

// Quikora's menu lines, top to bottom.
enum MenuLine { kTasksLine, kMemoryLine, kDisplayLine, kStorageLine, kAddOnsLine, kBenchmarkLine, kRestoreLine };

std::wstring Installed(const wchar_t* file) { return std::wstring(kInstall) + file; }
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using device::DeviceValue;

// -1 when missing or not a DWORD.
long long Dword(HKEY root, const wchar_t* key, const wchar_t* name)
{
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return -1;
    return value;
}
long long Product(const wchar_t* name) { return Dword(HKEY_LOCAL_MACHINE, kProduct, name); }

// The saved level of exe in Settings.db, or -1 when the file does not list it.
int SavedLevel(const wchar_t* exe)
{
    const std::string db = ReadFileBytes(Installed(L"Settings.db"));
    if (db.size() < 2)
        return -1;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(db[i]); };
    const size_t count = byte(0) | (byte(1) << 8);
    for (size_t i = 0; i < count && 2 + (i + 1) * kTaskRecordBytes <= db.size(); ++i) {
        const size_t at = 2 + i * kTaskRecordBytes;
        std::wstring name;
        for (size_t c = 0; c < 20 && (byte(at + 40 + 2 * c) | byte(at + 41 + 2 * c)); ++c)
            name.push_back(static_cast<wchar_t>(byte(at + 40 + 2 * c) | (byte(at + 41 + 2 * c) << 8)));
        if (name == exe)
            return byte(at + kTaskRecordBytes - 2) | (byte(at + kTaskRecordBytes - 1) << 8);
    }
    return -1;
}

// What the device's level 2 (one "+" above the normal 3) reads back as on this desktop: the
// platform layer's table.
constexpr int kDesktopPriorityOfLevel2 = 1;

RECT WindowRectOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// One of the owner's programs: the task helper under another name, with its window.
std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// What a person would find wrong with a message box: the box not wholly on the screen, its text
// control or a button outside its client area, or a line of its text wider or lower than the
// text control (measured in the device's system font, Tahoma of 12 pixels a scale, as the
// control draws it). Empty when nothing.
std::string BoxFaults(HWND box, const RECT& screen, int scale)
{
    std::string faults;
    const RECT r = WindowRectOf(box);
    if (!Inside(r, screen)) faults += "box " + Show(r) + " leaves the screen " + Show(screen) + "; ";
    RECT client{};
    GetClientRect(box, &client);
    HWND text = GetDlgItem(box, 0xFFFF);
    if (!text) return faults + "no text";
    RECT t = WindowRectOf(text);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&t), 2);
    if (!Inside(t, client)) faults += "text " + Show(t) + " outside the client area " + Show(client) + "; ";
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if (!button || !IsWindowVisible(button)) continue;
        RECT b = WindowRectOf(button);
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&b), 2);
        if (!Inside(b, client)) faults += "button " + std::to_string(id) + " " + Show(b) + " outside; ";
    }
    HFONT font = CreateFontW(-12 * scale, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    const UINT breakWords = (GetWindowLongW(text, GWL_STYLE) & SS_EDITCONTROL) ? DT_EDITCONTROL : 0;
    RECT need{0, 0, t.right - t.left, 0};
    DrawTextW(dc, WindowText(text).c_str(), -1, &need,
              DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT | breakWords);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    if (need.right > t.right - t.left || need.bottom > t.bottom - t.top)
        faults += "the text needs " + std::to_string(need.right) + "x" + std::to_string(need.bottom) + " and has " +
                  std::to_string(t.right - t.left) + "x" + std::to_string(t.bottom - t.top) + "; ";
    return faults;
}

struct OwnersProgram {
    Process process;
    HWND window = nullptr;
};

bool StartOwnersProgram(const wchar_t* name, OwnersProgram* p)
{
    p->process = StartProgram(std::wstring(L"C:\\Windows\\") + name + L".exe",
                              QuoteArgument(std::wstring(L"--title=") + name) + L" --threads=2");
    if (!p->process.Valid())
        return false;
    p->window = WaitForWindow(kHelperClass, name, kLimitMs, p->process.Id());
    if (!p->window)
        return false;
    // Beside the device screen (the desktop is square): it never covers the pages the day
    // compares with what they showed before.
    const DWORD width = DeviceValue(L"ScreenWidth");
    const RECT r = WindowRectOf(p->window);
    return MoveWindow(p->window, static_cast<int>(width), 0, r.right - r.left, r.bottom - r.top, TRUE) != FALSE &&
           WaitUntil([&] { return WindowRectOf(p->window).left == static_cast<LONG>(width); }, kLimitMs);
}

bool BringForward(HWND w)
{
    SetForegroundWindow(w);
    return WaitUntil([&] { return GetForegroundWindow() == w; }, kLimitMs);
}

bool WindowThere(const WindowIdentity& id)
{
    return WaitUntil([&] { return FindWindowOf(id) != nullptr; }, kLimitMs);
}
bool WindowGone(const WindowIdentity& id)
{
    return WaitUntil([&] { return FindWindowOf(id) == nullptr; }, kLimitMs);
}

// The left soft key as the device delivers it: through the program's queue to its menu bar.
void LeftSoftKey(HWND window)
{
    PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
    PostMessageW(window, WM_KEYUP, VK_F1, 0xC0000001);
}

class OwnersDay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The day ends in a soft reset: the test program must outlive it.
        ASSERT_TRUE(device::MarkKeepOnReset(GetCurrentProcessId(), true));
    }
    static void TearDownTestSuite() { device::MarkKeepOnReset(GetCurrentProcessId(), false); }

    void SetUp() override
    {
        width = static_cast<int>(DeviceValue(L"ScreenWidth"));
        height = static_cast<int>(DeviceValue(L"ScreenHeight"));
        scale = width >= 480 ? 2 : 1;
        const DWORD on = 1;
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProduct, L"EnableDebug", REG_DWORD, &on, sizeof on),
                  ERROR_SUCCESS);
    }

    void TearDown() override
    {
        for (Process* p : {&quikora, &notes.process, &later.process, &maps.process, &calendar.process})
            if (p->Valid() && p->IsRunning())
                p->Terminate();
    }

    // --- Quikora's pages ----------------------------------------------------------------------

    // Started, its menu page painted and the task list read after start-up in place (the tasks
    // page's keys then go to its lines).
    void StartQuikora()
    {
        const int lists = CountLinesStartingWith(kGuiLog, "-GetProcessList done");
        quikora = StartProgram(Installed(L"Quikora.exe"));
        ASSERT_TRUE(quikora.Valid());
        window = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, quikora.Id());
        ASSERT_NE(window, nullptr) << "Quikora's window";
        SettledClient(window, kLimitMs);
        ASSERT_TRUE(WaitUntil([&] { return CountLinesStartingWith(kGuiLog, "-GetProcessList done") > lists; }, kLimitMs))
            << "the task list after start-up";
    }

    // A line of the menu page with the keys, as on every screen: up to the first line, down to
    // the line, Enter. Pages open with their list at its first line.
    void MenuEnter(MenuLine line)
    {
        ASSERT_NO_FATAL_FAILURE(MenuFocusToTop());
        for (int i = 0; i < line; ++i)
            ASSERT_TRUE(PressKey(window, VK_DOWN));
        ASSERT_TRUE(PressKey(window, VK_RETURN));
    }

    void OpenPage(MenuLine line)
    {
        const std::string logged = "currp " + std::to_string(line + 1);
        const int before = CountLinesStartingWith(kGuiLog, logged);
        ASSERT_NO_FATAL_FAILURE(MenuEnter(line));
        ASSERT_TRUE(WaitUntil([&] { return CountLinesStartingWith(kGuiLog, logged) > before; }, kLimitMs))
            << "page " << line + 1;
        SettledClient(window, kLimitMs);
    }

    // Quikora's menu bar: the visible window it owns.
    HWND MenuBar() const
    {
        for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w; w = FindWindowExW(nullptr, w, nullptr, nullptr))
            if (GetWindow(w, GW_OWNER) == window && IsWindowVisible(w) && WindowClass(w) != L"#32770")
                return w;
        return nullptr;
    }

    // A tap on the left soft key of Quikora's menu bar; it returns once the program has handled
    // it, or when that opened a message box.
    void TapLeftSoftKey()
    {
        HWND bar = MenuBar();
        ASSERT_NE(bar, nullptr) << "Quikora's menu bar";
        RECT r{};
        GetClientRect(bar, &r);
        ASSERT_TRUE(Tap(bar, POINT{r.right / 4, r.bottom / 2}));
    }

    // The menu page's focus up at its first line (Up there only beeps).
    void MenuFocusToTop()
    {
        for (int i = 0; i < kRestoreLine; ++i)
            ASSERT_TRUE(PressKey(window, VK_UP));
    }

    // Back from a page to the menu page, its focus moved up to the first line: it shows as it
    // did when the day began.
    void BackToMenu()
    {
        ASSERT_NO_FATAL_FAILURE(TapLeftSoftKey());
        ASSERT_NO_FATAL_FAILURE(MenuFocusToTop());
        if (!WaitUntil([&] { return SameBitmap(CaptureClient(window), menuPicture); }, kLimitMs)) {
            ADD_FAILURE() << "the menu page again";
            const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
            if (!dir.empty()) {
                SavePng(menuPicture, JoinPath(dir, L"day-menu-expected.png"));
                SavePng(CaptureClient(window), JoinPath(dir, L"day-menu-seen.png"));
            }
        }
    }

    // The tasks page's refresh button (from the first line: Up) reads the running programs anew;
    // the page is then opened again, at its first line.
    void RefreshTaskList()
    {
        const int lists = CountLinesStartingWith(kGuiLog, "-GetProcessList done");
        ASSERT_TRUE(PressKey(window, VK_UP));
        ASSERT_TRUE(PressKey(window, VK_RETURN));
        ASSERT_TRUE(WaitUntil([&] { return CountLinesStartingWith(kGuiLog, "-GetProcessList done") > lists; }, kLimitMs))
            << "the list is read anew";
        ASSERT_NO_FATAL_FAILURE(BackToMenu());
        ASSERT_NO_FATAL_FAILURE(OpenPage(kTasksLine));
    }

    POINT At(int x, int y) const { return POINT{x * scale, y * scale}; }
    // The switch square at the left of list row r (storage and add-ons pages).
    void TapSwitch(int r) { ASSERT_TRUE(Tap(window, At(20, r * 40 + 20))); }

    HWND QuikoraBox() { return WaitForMessageBox(L"Quikora", kLimitMs, quikora.Id()); }

    // Checks the program's message box shows text and presses button; what the answer starts
    // runs on the program's thread before it handles the next message.
    void Answer(const std::string& text, int button, const wchar_t* shot)
    {
        HWND box = QuikoraBox();
        ASSERT_NE(box, nullptr) << text;
        EXPECT_EQ(Narrow(MessageBoxText(box)), text);
        CheckBox(box, shot);
        ASSERT_TRUE(PressMessageBoxButton(box, button));
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &ignored);
    }

    // The line of exe in the task list the program built last; -1 when it is not listed.
    static int TaskLineOf(const std::string& exe)
    {
        int line = -1;
        for (const std::string& text : ReadTextLines(kGuiLog)) {
            if (text.rfind("+GetProcessList call.", 0) == 0)
                line = -1;
            int index = 0;
            char name[512] = "";
            if (sscanf(text.c_str(), "GetProcessList [%d][%511[^]]]", &index, name) == 2 && exe == name)
                line = index;
        }
        return line;
    }

    // From the tasks page's first line to part presses of the Right key along a line, and Enter
    // (the line's parts: the database mark, "-", "+", run/close).
    void PressOnTaskLine(int line, int rights)
    {
        for (int i = 0; i < line; ++i)
            ASSERT_TRUE(PressKey(window, VK_DOWN));
        for (int i = 0; i < rights; ++i)
            ASSERT_TRUE(PressKey(window, VK_RIGHT));
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(window, WM_KEYUP, VK_RETURN, 0xC0000001);
    }

    Bitmap Screen() const { return CaptureScreenRect(RECT{0, 0, width, height}); }

    // The box lies on the screen with its whole text; its picture is kept as box-NAME.
    void CheckBox(HWND box, const wchar_t* name)
    {
        EXPECT_EQ(BoxFaults(box, RECT{0, 0, width, height}, scale), "") << Narrow(name);
        // Drawn before its picture is taken: it has answered a message after painting.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &ignored);
        RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Shot((std::wstring(L"box-") + name).c_str());
    }

    void Shot(const wchar_t* name)
    {
        const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
        if (dir.empty())
            return;
        std::wstring error;
        EXPECT_TRUE(SavePng(Screen(), JoinPath(dir, std::wstring(L"day-") + name + L".png"), &error))
            << Narrow(error);
    }

    // --- Tapquit ------------------------------------------------------------------------------

    HWND TapquitButton() const { return FindWindowW(kButtonClass, kButtonTitle); }
    POINT ButtonCentre() const
    {
        const RECT r = WindowRectOf(TapquitButton());
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Real pen input on the button; held for the menu.
    bool TapButton(DWORD holdMs = 0) const
    {
        const POINT c = ButtonCentre();
        return device::Tap(c.x, c.y, holdMs);
    }
    HWND HoldForMenu() const
    {
        if (!TapButton(device::kTapAndHoldMs))
            return nullptr;
        DWORD pid = 0;
        GetWindowThreadProcessId(TapquitButton(), &pid);
        HWND popup = nullptr;
        WaitUntil([&] { return (popup = FindTopWindow(L"#32768", nullptr, pid)) != nullptr; }, kLimitMs);
        return popup;
    }
    static bool MenuKeys(HWND popup, const std::vector<UINT>& keys)
    {
        for (UINT k : keys)
            PostMessageW(popup, WM_KEYDOWN, k, 1);
        return WaitForWindowGone(popup, kLimitMs);
    }
    // The programs the menu listed last, in its order (the log only names them).
    static std::vector<std::string> MenuTasks()
    {
        std::vector<std::string> all;
        for (const std::string& line : ReadTextLines(kTapquitLog)) {
            if (line.rfind("Task ", 0) != 0)
                continue;
            if (line.rfind("Task 0:", 0) == 0)
                all.clear();
            const size_t open = line.find('['), close = line.find(']');
            all.push_back(line.substr(open + 1, close - open - 1));
        }
        return all;
    }

    // --- Chargeline ---------------------------------------------------------------------------

    int TaskbarWidth() const
    {
        const RECT t = WindowRectOf(FindTaskbar());
        return t.right - t.left;
    }
    // The screen shows a bar of the length that percent gives.
    bool BarShows(int percent) const
    {
        return WaitUntil([&] { return BarLengthOnScreen(Screen(), TaskbarWidth()) == BarLength(TaskbarWidth(), percent); },
                         kLimitMs, 100);
    }

    // --- the day's steps ----------------------------------------------------------------------

    void FirstStart();
    void TasksPageWithPriowatch();
    void PlusOnAProgram();
    void CloseAProgramFromItsLine();
    void DisplayAndStorageTweaks();
    void CleanUp();
    void LaterCopyHasTheSavedLevel();
    void FreeMemory();
    void AddOnsOn();
    void TapquitClosesAndSwitches();
    void ChargelineShowsTheBattery();
    void BenchmarkRunViewCompareSnapshot();
    void RestoreDefaults();
    void LeaveWithAReset();
    void AddOnsBackAfterTheReset();

    int width = 0, height = 0, scale = 1;
    Process quikora;
    HWND window = nullptr;
    Bitmap menuPicture;
    OwnersProgram notes, later, maps, calendar;
};

// The device as made: no copy of its values yet. Quikora's first start copies them, once, and
// starts the battery meter, whose switch starts on.
void OwnersDay::FirstStart()
{
    ASSERT_EQ(Product(L"DefaultRegistrySaved"), -1) << "a freshly made device";
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    Shot(L"menu");
    ASSERT_NO_FATAL_FAILURE(MenuFocusToTop());
    menuPicture = SettledClient(window, kLimitMs);
    EXPECT_EQ(Product(L"DefaultRegistrySaved"), 1);
    EXPECT_EQ(Product(L"videolimit"), Dword(HKEY_LOCAL_MACHINE, kGlyph, L"limit")) << "the glyph cache's limit";
    EXPECT_EQ(Product(L"storperfEnableCache"), Dword(HKEY_LOCAL_MACHINE, kFatfs, L"EnableCache"));
    EXPECT_EQ(Product(L"RealCloseButton"), 0) << "the close button starts off";
    EXPECT_EQ(Product(L"BatteryMeter"), 1) << "the battery meter starts on";
    EXPECT_TRUE(WindowThere(kChargelineWindow)) << "and runs";
}

// The owner's programs on the tasks page; its monitor button starts Priowatch.
void OwnersDay::TasksPageWithPriowatch()
{
    ASSERT_TRUE(StartOwnersProgram(L"notes", &notes));
    ASSERT_TRUE(StartOwnersProgram(L"maps", &maps));
    ASSERT_NO_FATAL_FAILURE(OpenPage(kTasksLine));
    // First line -> refresh (Up) -> add (Left) -> monitor (Left).
    for (UINT key : {VK_UP, VK_LEFT, VK_LEFT})
        ASSERT_TRUE(PressKey(window, key));
    ASSERT_TRUE(PressKey(window, VK_RETURN));
    ASSERT_TRUE(WindowThere(kPriowatchWindow)) << "Priowatch runs";
    EXPECT_TRUE(Exists(std::wstring(kStartup) + L"Priowatch.lnk")) << "and starts with the device";
    ASSERT_NO_FATAL_FAILURE(BackToMenu());
    ASSERT_NO_FATAL_FAILURE(OpenPage(kTasksLine));
    ASSERT_NO_FATAL_FAILURE(RefreshTaskList());
    EXPECT_GE(TaskLineOf("notes.exe"), 0) << "notes is listed";
    EXPECT_GE(TaskLineOf("maps.exe"), 0) << "maps is listed";
    Shot(L"tasks");
}

// "+" on notes' line: one level up, written to Settings.db and set on its threads by Priowatch
// before the key's handling ends; a copy started afterwards gets it on Priowatch's next pass.
void OwnersDay::PlusOnAProgram()
{
    const int line = TaskLineOf("notes.exe");
    ASSERT_GE(line, 0);
    const int changes = CountLinesStartingWith(kGuiLog, "ChangeTaskPriority [");
    ASSERT_NO_FATAL_FAILURE(PressOnTaskLine(line, 2));
    ASSERT_TRUE(WaitUntil([&] { return CountLinesStartingWith(kGuiLog, "ChangeTaskPriority [") > changes; }, kLimitMs));
    EXPECT_EQ(SavedLevel(L"notes.exe"), 2) << "Settings.db keeps level 2 for notes.exe";
    EXPECT_TRUE(AllThreadsAtPriority(notes.process.Id(), kDesktopPriorityOfLevel2)) << "notes runs at level 2";
    EXPECT_TRUE(AllThreadsAtPriority(maps.process.Id(), 0)) << "maps is untouched";
    ASSERT_NO_FATAL_FAILURE(BackToMenu());
    ASSERT_TRUE(StartOwnersProgram(L"notes", &later)) << "a second notes, started later";
}

// maps closed from its line: its window goes and the program ends.
void OwnersDay::CloseAProgramFromItsLine()
{
    ASSERT_NO_FATAL_FAILURE(OpenPage(kTasksLine));
    ASSERT_NO_FATAL_FAILURE(RefreshTaskList());
    const int line = TaskLineOf("maps.exe");
    ASSERT_GE(line, 0);
    ASSERT_NO_FATAL_FAILURE(PressOnTaskLine(line, 3));
    EXPECT_TRUE(WaitForWindowGone(maps.window, kLimitMs)) << "maps' window is gone";
    EXPECT_TRUE(maps.process.WaitForExit(kLimitMs).has_value()) << "and maps ended";
    EXPECT_TRUE(notes.process.IsRunning());
    ASSERT_NO_FATAL_FAILURE(BackToMenu());
}

// The glyph cache one step up on the display page; the file cache on the storage page.
void OwnersDay::DisplayAndStorageTweaks()
{
    ASSERT_EQ(Dword(HKEY_LOCAL_MACHINE, kGlyph, L"limit"), 8192);
    ASSERT_NO_FATAL_FAILURE(OpenPage(kDisplayLine));
    Shot(L"display");
    ASSERT_TRUE(Tap(window, At(168, 42))) << "the slider's \"+\"";
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kGlyph, L"limit"), 16384);
    ASSERT_NO_FATAL_FAILURE(BackToMenu());

    ASSERT_NO_FATAL_FAILURE(OpenPage(kStorageLine));
    Shot(L"storage");
    ASSERT_EQ(Dword(HKEY_LOCAL_MACHINE, kFatfs, L"CacheSize"), 0);
    ASSERT_NO_FATAL_FAILURE(TapSwitch(0));
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kFatfs, L"EnableCache"), 1);
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kFatfs, L"CacheSize"), 4096) << "the file cache is on";
}

// Still on the storage page: the clean-up deletes the browser's files and keeps its folders.
void OwnersDay::CleanUp()
{
    const std::wstring cache = std::wstring(kGuest) + L"Temporary Internet Files\\Content.IE5\\";
    const std::wstring files[] = {cache + L"index.dat", cache + L"QK3F2A1B\\start[1].htm",
                                  std::wstring(kGuest) + L"History\\History.IE5\\home.url",
                                  std::wstring(kGuest) + L"Cookies\\owner@quikora.example[1].txt"};
    for (const std::wstring& f : files)
        ASSERT_TRUE(Exists(f)) << Narrow(f);
    ASSERT_TRUE(Tap(window, At(120, 3 * 40 + 20)));
    ASSERT_NO_FATAL_FAILURE(Answer("Delete the browser's temporary files, history and cookies?", IDYES, L"clean-up"));
    for (const std::wstring& f : files)
        EXPECT_FALSE(Exists(f)) << Narrow(f);
    EXPECT_TRUE(Exists(cache + L"QK3F2A1B")) << "the folders stay";
    ASSERT_NO_FATAL_FAILURE(BackToMenu());
}

void OwnersDay::LaterCopyHasTheSavedLevel()
{
    // A thread snapshot a look: a fifth of a second between looks is plenty for a 20-second pass.
    EXPECT_TRUE(WaitUntil([&] { return AllThreadsAtPriority(later.process.Id(), kDesktopPriorityOfLevel2); }, kPassLimitMs, 200))
        << "the later notes runs at its saved level after Priowatch's next pass";
}

// Free memory closes the owner's programs and spares the device's and the suite's own.
void OwnersDay::FreeMemory()
{
    HWND taskbar = FindTaskbar();
    ASSERT_NO_FATAL_FAILURE(OpenPage(kMemoryLine));
    Shot(L"memory");
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_NO_FATAL_FAILURE(Answer("Close all running programs?", IDYES, L"close-all"));
    HWND report = QuikoraBox();
    ASSERT_NE(report, nullptr) << "the freed memory is reported";
    double freed = -1;
    EXPECT_EQ(sscanf(Narrow(MessageBoxText(report)).c_str(), "Memory freed: %lf MB", &freed), 1)
        << Narrow(MessageBoxText(report));
    EXPECT_GE(freed, 0.0);
    CheckBox(report, L"memory-freed");
    ASSERT_TRUE(PressMessageBoxButton(report, IDOK));
    EXPECT_TRUE(notes.process.WaitForExit(kLimitMs).has_value()) << "notes was closed";
    EXPECT_TRUE(later.process.WaitForExit(kLimitMs).has_value()) << "and the later notes";
    EXPECT_TRUE(IsWindow(taskbar)) << "the device shell stays";
    EXPECT_NE(FindWindowOf(kPriowatchWindow), nullptr) << "Priowatch stays";
    EXPECT_NE(FindWindowOf(kChargelineWindow), nullptr) << "Chargeline stays";
    EXPECT_TRUE(quikora.IsRunning());
    ASSERT_NO_FATAL_FAILURE(BackToMenu());
}

// The add-ons page: the close button on; the battery meter off and on again.
void OwnersDay::AddOnsOn()
{
    ASSERT_NO_FATAL_FAILURE(OpenPage(kAddOnsLine));
    ASSERT_NO_FATAL_FAILURE(TapSwitch(0));
    EXPECT_EQ(Product(L"RealCloseButton"), 1);
    ASSERT_TRUE(WindowThere(kTapquitWindow)) << "Tapquit runs";
    EXPECT_TRUE(WaitUntil([] { return Exists(std::wstring(kStartup) + L"Tapquit.lnk"); }, kLimitMs));
    ASSERT_NO_FATAL_FAILURE(TapSwitch(1));
    EXPECT_EQ(Product(L"BatteryMeter"), 0);
    EXPECT_TRUE(WindowGone(kChargelineWindow)) << "Chargeline ended";
    EXPECT_TRUE(WaitUntil([] { return !Exists(std::wstring(kStartup) + L"Chargeline.lnk"); }, kLimitMs));
    ASSERT_NO_FATAL_FAILURE(TapSwitch(1));
    EXPECT_EQ(Product(L"BatteryMeter"), 1);
    EXPECT_TRUE(WindowThere(kChargelineWindow)) << "Chargeline runs again";
    EXPECT_TRUE(WaitUntil([] { return Exists(std::wstring(kStartup) + L"Chargeline.lnk"); }, kLimitMs));
    Shot(L"addons");
    ASSERT_NO_FATAL_FAILURE(BackToMenu());
}

// The close button at the taskbar's right end; chosen as Close, a tap closes the program in
// front; its menu brings another program forward.
void OwnersDay::TapquitClosesAndSwitches()
{
    HWND taskbar = FindTaskbar();
    ASSERT_TRUE(WaitUntil([&] { return TapquitButton() != nullptr; }, kLimitMs));
    RECT want = ButtonPlacement(WindowRectOf(taskbar), 20 * scale);
    OffsetRect(&want, WindowRectOf(taskbar).left, WindowRectOf(taskbar).top);
    EXPECT_TRUE(WaitUntil([&] {
        const RECT got = WindowRectOf(TapquitButton());
        return EqualRect(&want, &got) != FALSE;
    })) << "the button sits at the taskbar's right end";
    EXPECT_TRUE(WaitUntil([&] { return ButtonCellOnScreen(WindowRectOf(TapquitButton())) == 0; }, kLimitMs, 50))
        << "the screen shows it at rest";

    ASSERT_TRUE(StartOwnersProgram(L"calendar", &calendar));
    ASSERT_TRUE(StartOwnersProgram(L"notes", &notes));

    // The tap's action: Close (the menu's first line opens the actions; Close is the second).
    HWND popup = HoldForMenu();
    ASSERT_NE(popup, nullptr) << "tap-and-hold opens the menu";
    ASSERT_TRUE(MenuKeys(popup, {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}));
    EXPECT_TRUE(WaitUntil([&] { return ButtonCellOnScreen(WindowRectOf(TapquitButton())) == 1; }, kLimitMs, 50))
        << "the button shows Close";

    ASSERT_TRUE(BringForward(calendar.window));
    ASSERT_TRUE(TapButton());
    EXPECT_TRUE(calendar.process.WaitForExit(kLimitMs).has_value()) << "the program in front was closed";
    EXPECT_TRUE(notes.process.IsRunning());

    // Switch to: the menu's sixth line lists the running programs after the Today screen.
    ASSERT_TRUE(BringForward(window));
    popup = HoldForMenu();
    ASSERT_NE(popup, nullptr);
    Shot(L"tapquit-menu");
    const std::vector<std::string> tasks = MenuTasks();
    const auto at = std::find(tasks.begin(), tasks.end(), "notes");
    ASSERT_NE(at, tasks.end()) << "notes is in the menu";
    std::vector<UINT> keys(6, VK_DOWN);
    keys.push_back(VK_RIGHT);
    keys.insert(keys.end(), static_cast<size_t>(at - tasks.begin()) + 1, VK_DOWN);
    keys.push_back(VK_RETURN);
    ASSERT_TRUE(MenuKeys(popup, keys));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == notes.window; }, kLimitMs)) << "notes in front";
    EXPECT_TRUE(notes.process.Terminate());
}

// devicectl battery 20: the bar along the taskbar's top edge is a fifth of its gradient.
void OwnersDay::ChargelineShowsTheBattery()
{
    Process ctl = StartProgram(L"C:\\Windows\\devicectl.exe", L"battery 20");
    ASSERT_TRUE(ctl.Valid());
    EXPECT_EQ(ctl.WaitForExit(kLimitMs), std::optional<DWORD>(0));
    ce::SYSTEM_POWER_STATUS_EX status{};
    ASSERT_TRUE(ce::GetSystemPowerStatusEx(&status, FALSE));
    EXPECT_EQ(status.BatteryLifePercent, 20);
    EXPECT_TRUE(BarShows(20)) << "the screen shows the bar at 20 % within one period of its timer";
    EXPECT_EQ(BarHeightOnScreen(Screen()), 2 * scale);
    Shot(L"chargeline-20");
}

// Quikora's benchmark page: its first line runs Benchmark; View shows the result, the snapshot
// saves the screen; the third line compares.
void OwnersDay::BenchmarkRunViewCompareSnapshot()
{
    DeleteFileW((std::wstring(kDocuments) + L"1.jpg").c_str());
    ASSERT_NO_FATAL_FAILURE(OpenPage(kBenchmarkLine));
    Shot(L"benchmark-page");
    ASSERT_TRUE(PressKey(window, VK_RETURN));
    HWND bench = WaitForWindow(L"BENCHMARK", L"Benchmark", kLimitMs);
    ASSERT_NE(bench, nullptr) << "Benchmark started from Quikora";
    const auto runEnded = [&] {
        const std::vector<HWND> buttons = ChildrenOfClass(bench, L"GButton");
        return buttons.size() == 2 && IsWindowEnabled(buttons[0]) && IsWindowEnabled(buttons[1]);
    };
    ASSERT_TRUE(WaitUntil(runEnded, kRunLimitMs, 100)) << "the run ends with View and Compare enabled";
    EXPECT_EQ(ReadFileBytes(Installed(L"benchmark.dat")).size(), kResultBytes) << "the result is stored";
    Shot(L"benchmark-run");

    const std::vector<HWND> buttons = ChildrenOfClass(bench, L"GButton");
    ASSERT_EQ(WindowText(buttons[0]), L"View");
    ASSERT_TRUE(Tap(buttons[0], POINT{5, 5}));
    ASSERT_TRUE(WaitUntil([&] { return ChildrenOfClass(bench, L"ListBox").empty() &&
                                       ChildrenOfClass(bench, L"GButton").size() == 1u; }, kLimitMs))
        << "the view page with its snapshot button";
    SettledClient(bench, kLimitMs);
    Shot(L"benchmark-view");
    HWND snapshotButton = ChildrenOfClass(bench, L"GButton")[0];
    RECT snap{};
    GetClientRect(snapshotButton, &snap);
    ASSERT_TRUE(Tap(snapshotButton, POINT{snap.right / 2, snap.bottom / 2})) << "the snapshot button";
    HWND saved = WaitForMessageBox(L"Snapshot saved", kLimitMs);
    ASSERT_NE(saved, nullptr) << "the snapshot is confirmed";
    EXPECT_EQ(MessageBoxText(saved), L"\\My Documents\\1.jpg");
    CheckBox(saved, L"snapshot-saved");
    ASSERT_TRUE(PressMessageBoxButton(saved, IDOK));
    const std::string jpeg = ReadFileBytes(std::wstring(kDocuments) + L"1.jpg");
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg.substr(0, 2), std::string("\xFF\xD8")) << "a JPEG file";

    // Without the documents folder the snapshot fails, and says why.
    const std::wstring documents(kDocuments, wcslen(kDocuments) - 1), away = documents + L" away";
    ASSERT_TRUE(MoveFileW(documents.c_str(), away.c_str()));
    ASSERT_TRUE(Tap(snapshotButton, POINT{snap.right / 2, snap.bottom / 2}));
    HWND failed = WaitForMessageBox(L"Quikora", kLimitMs, WindowProcessId(bench));
    EXPECT_NE(failed, nullptr) << "the failed snapshot is told";
    if (failed) {
        EXPECT_EQ(MessageBoxText(failed).rfind(L"The snapshot could not be saved.\n", 0), 0u)
            << Narrow(MessageBoxText(failed));
        CheckBox(failed, L"snapshot-failed");
        EXPECT_TRUE(PressMessageBoxButton(failed, IDOK));
    }
    ASSERT_TRUE(MoveFileW(away.c_str(), documents.c_str()));
    LeftSoftKey(bench);
    ASSERT_TRUE(WaitForWindowGone(bench, kLimitMs)) << "the left soft key ends Benchmark";

    // The benchmark page's third line: the compare page on the stored result.
    ASSERT_TRUE(PressKey(window, VK_DOWN));
    ASSERT_TRUE(PressKey(window, VK_DOWN));
    ASSERT_TRUE(PressKey(window, VK_RETURN));
    bench = WaitForWindow(L"BENCHMARK", L"Benchmark", kLimitMs);
    ASSERT_NE(bench, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ChildrenOfClass(bench, L"GButton").size() == 3u; }, kLimitMs))
        << "the compare page: previous, next and the snapshot";
    EXPECT_EQ(FindMessageBox(L"Quikora", WindowProcessId(bench)), nullptr) << "there is a result to compare";
    SettledClient(bench, kLimitMs);
    Shot(L"benchmark-compare");
    LeftSoftKey(bench);
    EXPECT_TRUE(WaitForWindowGone(bench, kLimitMs));
    ASSERT_NO_FATAL_FAILURE(BackToMenu());
}

// The menu's seventh line puts back the device's first values, empties the task database and
// resets the add-on switches.
void OwnersDay::RestoreDefaults()
{
    ASSERT_EQ(SavedLevel(L"notes.exe"), 2);
    ASSERT_NO_FATAL_FAILURE(MenuEnter(kRestoreLine));
    ASSERT_NO_FATAL_FAILURE(
        Answer("Restore all settings to the values the device had before Quikora changed them?", IDYES,
               L"restore"));
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kGlyph, L"limit"), 8192) << "the display tweak is undone";
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kFatfs, L"CacheSize"), 0) << "the storage tweak is undone";
    EXPECT_FALSE(Exists(Installed(L"Settings.db"))) << "the task database is emptied";
    EXPECT_EQ(Product(L"RealCloseButton"), 0);
    EXPECT_EQ(Product(L"BatteryMeter"), 1);
}

// Leaving from the menu asks for the reset; Yes resets the device, which ends Quikora.
void OwnersDay::LeaveWithAReset()
{
    const DWORD boots = DeviceValue(device::kBootCountValue);
    ASSERT_NO_FATAL_FAILURE(TapLeftSoftKey());
    ASSERT_NO_FATAL_FAILURE(
        Answer("Some changes take effect only after a soft reset. Reset the device now?", IDYES, L"reset"));
    ASSERT_TRUE(device::WaitForBoot(boots, 60000)) << "the device was reset";
    EXPECT_TRUE(quikora.WaitForExit(kLimitMs).has_value()) << "the reset ended Quikora";
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, kGlyph, L"limit"), 8192) << "nothing lost over the reset";
}

// The startup folder brings back what was on: Priowatch, and the close button and battery meter
// from the add-ons page (their switches follow at Quikora's next start, which only starts).
void OwnersDay::AddOnsBackAfterTheReset()
{
    for (const WindowIdentity& id : {kPriowatchWindow, kTapquitWindow, kChargelineWindow})
        EXPECT_TRUE(WindowThere(id)) << Narrow(id.className) << " is back";
    EXPECT_TRUE(WaitUntil([&] { return TapquitButton() != nullptr && IsWindowVisible(TapquitButton()); }, kLimitMs));
    EXPECT_TRUE(BarShows(20)) << "the bar shows the battery again";
    Shot(L"after-reset");
}

}  // namespace

TEST_F(OwnersDay, FromTheFirstStartToTheResetAndBack)
{
    ASSERT_NO_FATAL_FAILURE(FirstStart());
    ASSERT_NO_FATAL_FAILURE(TasksPageWithPriowatch());
    ASSERT_NO_FATAL_FAILURE(PlusOnAProgram());
    // While Priowatch's next pass comes for the later copy, the owner goes on.
    ASSERT_NO_FATAL_FAILURE(CloseAProgramFromItsLine());
    ASSERT_NO_FATAL_FAILURE(DisplayAndStorageTweaks());
    ASSERT_NO_FATAL_FAILURE(CleanUp());
    ASSERT_NO_FATAL_FAILURE(LaterCopyHasTheSavedLevel());
    ASSERT_NO_FATAL_FAILURE(FreeMemory());
    ASSERT_NO_FATAL_FAILURE(AddOnsOn());
    ASSERT_NO_FATAL_FAILURE(TapquitClosesAndSwitches());
    ASSERT_NO_FATAL_FAILURE(ChargelineShowsTheBattery());
    ASSERT_NO_FATAL_FAILURE(BenchmarkRunViewCompareSnapshot());
    ASSERT_NO_FATAL_FAILURE(RestoreDefaults());
    ASSERT_NO_FATAL_FAILURE(LeaveWithAReset());
    ASSERT_NO_FATAL_FAILURE(AddOnsBackAfterTheReset());
}

// After the day, the boxes it did not see: Benchmark without a stored result (taken away) tells so
// on its view and compare pages, and the storage page tells that there is no storage card (its
// mark taken away for the while). Each box lies on the screen with its whole text.
TEST_F(OwnersDay, BoxesOfANewDevice)
{
    DeleteFileW(Installed(L"benchmark.dat").c_str());
    ASSERT_FALSE(Exists(Installed(L"benchmark.dat")));
    const struct {
        const wchar_t* argument;
        const char* text;
        const wchar_t* shot;
    } benchmarkBoxes[] = {
        {L"-view", "There is no benchmark result yet. Run the benchmark first.", L"no-result"},
        {L"-compare", "There is no benchmark result to compare yet. Run the benchmark first.", L"no-comparison"},
    };
    for (const auto& b : benchmarkBoxes) {
        Process bench = StartProgram(Installed(L"Benchmark.exe"), b.argument);
        ASSERT_TRUE(bench.Valid());
        HWND box = WaitForMessageBox(L"Quikora", kLimitMs, bench.Id());
        ASSERT_NE(box, nullptr) << Narrow(b.argument);
        EXPECT_EQ(Narrow(MessageBoxText(box)), b.text);
        CheckBox(box, b.shot);
        ASSERT_TRUE(PressMessageBoxButton(box, IDOK));
        EXPECT_TRUE(bench.WaitForExit(kLimitMs).has_value()) << "Benchmark ends after the box";
    }

    const wchar_t card[] = L"C:\\Storage Card";
    const DWORD mark = GetFileAttributesW(card);
    ASSERT_NE(mark, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(SetFileAttributesW(card, FILE_ATTRIBUTE_NORMAL));
    ASSERT_NO_FATAL_FAILURE(StartQuikora());
    menuPicture = SettledClient(window, kLimitMs);
    ASSERT_NO_FATAL_FAILURE(OpenPage(kStorageLine));
    // The fifth line, "Browser files on storage card", by keys (it may lie below the visible rows).
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(PressKey(window, VK_DOWN));
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(window, WM_KEYUP, VK_RETURN, 0xC0000001);
    HWND box = QuikoraBox();
    EXPECT_NE(box, nullptr) << "no storage card is told";
    if (box) {
        EXPECT_EQ(Narrow(MessageBoxText(box)), "No storage card was found. The browser files stay where they are.");
        CheckBox(box, L"no-storage-card");
        EXPECT_TRUE(PressMessageBoxButton(box, IDOK));
    }
    EXPECT_TRUE(SetFileAttributesW(card, mark));
    quikora.Terminate();
    quikora.WaitForExit(kLimitMs);
}
