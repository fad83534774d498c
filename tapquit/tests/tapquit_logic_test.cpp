// Tapquit's logic without its windows: image cells, where the button sits on the taskbars of the
// device profiles, tap decisions, the check before closing, the task list from a scan, the menus
// built from a task table (read back from the real menus), commands, and the drawing of entries.
#include <windows.h>

#include <gtest/gtest.h>

#include <ce/ce.h>

#include <string>
#include <vector>

#include "close_button.h"
#include "device_logic.h"
#include "qk/display.h"
#include "qk/scoped.h"
#include "task_menu.h"

namespace {

// Turns a wide string into ASCII for gtest messages and for comparing with char literals: each
// character below 128 is kept, any other becomes '?', and a null pointer gives an empty string.
std::string Narrow(const wchar_t* s)
{
    std::string out;
    for (; s && *s; ++s) out += *s < 128 ? static_cast<char>(*s) : '?';
    return out;
}

// Table test of ButtonCell: the three tap actions map to cells 0 to 2 when not pressed and 3 to 5
// when pressed, and any other action value gives -1 whether pressed or not.
TEST(CloseButton, CellForEachTapActionAndPressedState)
{
    const struct {
        int action;
        bool pressed;
        int cell;
    } rows[] = {
        {kTapMinimise, false, 0}, {kTapClose, false, 1}, {kTapMenu, false, 2},
        {kTapMinimise, true, 3},  {kTapClose, true, 4},  {kTapMenu, true, 5},
        {3, false, -1},           {-1, true, -1},        {100, true, -1},
    };
    // Every valid cell must also fall below kButtonCellCount; for example kTapMenu pressed gives
    // 5, which must be less than kButtonCellCount.
    for (const auto& r : rows) {
        EXPECT_EQ(ButtonCell(r.action, r.pressed), r.cell) << "action " << r.action << " pressed " << r.pressed;
        if (r.cell >= 0) {
            EXPECT_LT(r.cell, kButtonCellCount);
        }
    }
}

// The button on the taskbar of each device profile, and the point sent to the taskbar's own close
// button: it must lie on the device's close button and under Tapquit's button.
TEST(CloseButton, PlacementOnTheTaskbarsOfTheProfiles)
{
    // Each row gives a screen size and the button rectangle expected for it; from the margin
    // checks below, the qvga taskbar is 240 wide and 26 high (237 + 3 and 23 + 3).
    const struct {
        const char* profile;
        device::ScreenSize screen;
        RECT button;  // relative to the taskbar
    } rows[] = {
        {"qvga", {240, 320}, {217, 3, 237, 23}},
        {"vga", {480, 640}, {434, 6, 474, 46}},
        {"landscape", {320, 240}, {297, 3, 317, 23}},
        {"vga landscape", {640, 480}, {594, 6, 634, 46}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.profile);
        // ComputeLayout supplies the taskbar rectangle, the scale factor and the device's close
        // button; a scale of 2 doubles the 20-pixel button, so vga gets 434..474.
        const device::DeviceLayout layout = device::ComputeLayout(r.screen);
        const int scale = layout.scale;
        // The button side is 20 pixels times the profile's scale.
        const RECT got = ButtonPlacement(layout.taskbar, 20 * scale);
        EXPECT_EQ(got.left, r.button.left);
        EXPECT_EQ(got.top, r.button.top);
        EXPECT_EQ(got.right, r.button.right);
        EXPECT_EQ(got.bottom, r.button.bottom);
        // The right margin and the bottom margin must both equal the top margin, so the button
        // sits centred in the taskbar's height.
        EXPECT_EQ(layout.taskbar.right - got.right, got.top) << "same margin right as top";
        EXPECT_EQ(layout.taskbar.bottom - layout.taskbar.top - got.bottom, got.top) << "centred";

        // The point is 10 scaled pixels in from the taskbar's right and top edges, and it must hit
        // both rectangles; a tap passed on at that point then reaches the device's own close
        // button under Tapquit's button.
        const POINT p = TaskbarClosePoint(layout.taskbar, 10 * scale, 10 * scale);
        EXPECT_TRUE(PtInRect(&layout.closeButton, p)) << "on the device's close button: " << p.x << "," << p.y;
        EXPECT_TRUE(PtInRect(&got, p)) << "under Tapquit's button: " << p.x << "," << p.y;
    }
    // An odd margin is truncated toward zero.
    const RECT odd = ButtonPlacement(RECT{0, 0, 240, 27}, 20);
    // A 27-high bar leaves 7 spare pixels, and 7 / 2 gives a margin of 3, so left is 240 - 20 - 3
    // = 217.
    EXPECT_EQ(odd.top, 3);
    EXPECT_EQ(odd.left, 217);
}

TEST(CloseButton, TapAndHoldDecisions)
{
    using O = TapOutcome;
    // Rows cover holding, each action and each front window; a hold opens the menu for any action
    // value, even the unknown 7.
    const struct {
        bool held;
        int action;
        bool shell, desktop;
        O outcome;
    } rows[] = {
        {true, kTapMinimise, false, false, O::OpenMenu},
        {true, kTapClose, true, true, O::OpenMenu},
        {true, 7, false, false, O::OpenMenu},
        {false, kTapMenu, false, false, O::OpenMenu},
        {false, kTapMinimise, false, false, O::PressTaskbarClose},
        {false, kTapMinimise, true, true, O::Beep},          // the Today screen in front
        {false, kTapClose, false, false, O::CloseForeground},
        {false, kTapClose, true, false, O::PressTaskbarClose},  // a shell window: minimised only
        {false, kTapClose, true, true, O::Beep},
        {false, 7, false, false, O::Nothing},
        {false, -1, false, false, O::Nothing},
    };
    // Indexed so that a failure names its row.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(DecideTap(r.held, r.action, r.shell, r.desktop), r.outcome) << "row " << i;
    }
}

TEST(CloseButton, NeverClosesTheShellTaskbarItselfOrAWindowThatChanged)
{
    using V = CloseVerdict;
    // The baseline describes a live window of the same process that is in front and must be in
    // front; each row changes only what it names.
    CloseFacts ok{};
    ok.exists = ok.sameProcess = true;
    ok.mustBeInFront = ok.inFront = true;
    const struct {
        const char* what;
        // A captureless lambda converts to this plain function pointer, so each row can carry its
        // own change.
        void (*change)(CloseFacts&);
        V verdict;
    } rows[] = {
        {"a program in front", [](CloseFacts&) {}, V::Allowed},
        {"listed program not in front", [](CloseFacts& f) { f.mustBeInFront = false, f.inFront = false; }, V::Allowed},
        {"gone", [](CloseFacts& f) { f.exists = false; }, V::Gone},
        {"another program now in front", [](CloseFacts& f) { f.inFront = false; }, V::NotInFront},
        {"handle now of another process", [](CloseFacts& f) { f.sameProcess = false; }, V::Changed},
        {"Today screen", [](CloseFacts& f) { f.isDesktop = f.isShell = true; }, V::Desktop},
        {"taskbar", [](CloseFacts& f) { f.isTaskbar = f.isShell = true; }, V::Taskbar},
        {"shell window", [](CloseFacts& f) { f.isShell = true; }, V::Shell},
        {"Tapquit", [](CloseFacts& f) { f.isOurs = true; }, V::Ourselves},
        {"gone beats all", [](CloseFacts& f) { f.exists = false, f.isShell = true; }, V::Gone},
        {"asking the user under its own box", [](CloseFacts& f) { f.asking = true; }, V::Asking},
        {"asking, but no longer in front", [](CloseFacts& f) { f.asking = true, f.inFront = false; }, V::NotInFront},
        {"asking, listed program", [](CloseFacts& f) { f.asking = true, f.mustBeInFront = false; }, V::Asking},
    };
    // Each row starts again from the baseline, so no change carries over from an earlier row.
    for (const auto& r : rows) {
        CloseFacts f = ok;
        r.change(f);
        // The message names the verdict actually returned, through CloseVerdictName.
        EXPECT_EQ(JudgeClose(f), r.verdict) << r.what << ": " << Narrow(CloseVerdictName(JudgeClose(f)));
    }
}

// Uses real windows: a null handle counts as Gone, a window of this test process as Ourselves, and
// a destroyed handle as Gone again.
TEST(CloseButton, CheckBeforeCloseLooksAtTheWindowNow)
{
    // A zero-initialised state, shared by all of the calls below.
    CloseButtonState state{};
    EXPECT_EQ(CheckBeforeClose(state, nullptr, 0, false), CloseVerdict::Gone);
    // A plain STATIC popup with no owner gives a real handle that belongs to the test process.
    HWND own = CreateWindowExW(0, L"STATIC", L"own", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(CheckBeforeClose(state, own, GetCurrentProcessId(), false), CloseVerdict::Ourselves);
    // CloseCheckedWindow returns false when it refuses, and the window must stay alive.
    EXPECT_FALSE(CloseCheckedWindow(state, own, 0, false));
    EXPECT_TRUE(IsWindow(own)) << "refused: still there";
    DestroyWindow(own);
    EXPECT_EQ(CheckBeforeClose(state, own, 0, false), CloseVerdict::Gone);
}

// A close goes hard only on a program that does not answer: one that closed, kept its window after
// answering, asks the user or still answers messages at the limit is left as it is.
TEST(CloseButton, CloseStepsNeverEndAProgramThatAnswers)
{
    using S = CloseStep;
    // What the table encodes: gone always means Closed; an answer followed by a kept window is
    // Refused even at the limit; asking wins over hung; a hung program, or one silent at the
    // limit, is ended hard; one that still answers at the limit only times out; anything else
    // waits.
    const struct {
        const char* what;
        CloseWatch watch;  // gone, closeAnswered, settleOver, asking, hung, answers, limitReached
        S step;
    } rows[] = {
        {"window gone at once", {true, true, false, false, false, false, false}, S::Closed},
        {"gone at the limit", {true, false, true, false, true, false, true}, S::Closed},
        {"answered, window going", {false, true, false, false, false, false, false}, S::Wait},
        {"answered and kept its window", {false, true, true, false, false, false, false}, S::Refused},
        {"answered and kept it, at the limit", {false, true, true, false, false, true, true}, S::Refused},
        {"asks the user", {false, false, true, true, false, false, false}, S::Asking},
        {"asks, though long without a message", {false, false, true, true, true, false, true}, S::Asking},
        {"no answer yet", {false, false, true, false, false, false, false}, S::Wait},
        {"not responding", {false, false, true, false, true, false, false}, S::EndHard},
        {"answers messages at the limit", {false, false, true, false, false, true, true}, S::TimedOut},
        {"silent at the limit", {false, false, true, false, false, false, true}, S::EndHard},
    };
    for (const auto& r : rows) {
        // Both sides are cast to int so that gtest prints numbers for the enum class.
        EXPECT_EQ(static_cast<int>(NextCloseStep(r.watch)), static_cast<int>(r.step)) << r.what;
    }
    // Of the outcomes checked here, only Closed and EndedHard count as closed for good.
    EXPECT_TRUE(ClosedForGood(CloseOutcome::Closed));
    EXPECT_TRUE(ClosedForGood(CloseOutcome::EndedHard));
    for (CloseOutcome o : {CloseOutcome::Refused, CloseOutcome::Asking, CloseOutcome::TimedOut, CloseOutcome::EndFailed})
        EXPECT_FALSE(ClosedForGood(o)) << Narrow(CloseOutcomeName(o));
}

// "All but this" keeps the program whose window, box or dialog is in front.
TEST(CloseButton, TheProgramInFrontIncludesItsBoxes)
{
    // Two distinct handle values, not real windows; main is the task's window and box stands for
    // another of its windows.
    HWND main = reinterpret_cast<HWND>(0x100), box = reinterpret_cast<HWND>(0x200);
    // A front window of the task's own process counts as in front; when the process is 0
    // (unknown), only the task's exact window counts.
    const struct {
        const char* what;
        DWORD taskProcess;
        HWND front;
        DWORD frontProcess;
        bool inFront;
    } rows[] = {
        {"its window", 7, main, 7, true},
        {"its question box", 7, box, 7, true},
        {"another program's window", 7, box, 9, false},
        {"nothing in front", 7, nullptr, 0, false},
        {"process not known, its window", 0, main, 0, true},
        {"process not known, another window", 0, box, 0, false},
    };
    for (const auto& r : rows) EXPECT_EQ(TaskIsInFront(r.taskProcess, main, r.front, r.frontProcess), r.inFront) << r.what;
}

TEST(CloseButton, AClosedBoxMeansItsProgram)
{
    // Builds an owner chain main, then box, then inner, so ProgramWindowOf must climb two levels
    // from inner.
    HWND main = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindowExW(0, L"STATIC", L"box", WS_POPUP, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    HWND inner = CreateWindowExW(0, L"STATIC", L"inner", WS_POPUP, 0, 0, 10, 10, box, nullptr, nullptr, nullptr);
    ASSERT_TRUE(main && box && inner);
    EXPECT_EQ(ProgramWindowOf(main), main);
    EXPECT_EQ(ProgramWindowOf(box), main);
    EXPECT_EQ(ProgramWindowOf(inner), main) << "the top of the owner chain";
    EXPECT_EQ(ProgramWindowOf(nullptr), nullptr);
    // Destroying the owner also destroys the windows it owns, so box and inner go with it.
    DestroyWindow(main);
}

// --- task list ------------------------------------------------------------------------------

TEST(TaskList, SystemProcessesInAnyCase)
{
    // The system names match without regard to case; a suffix after .exe, a bare name without an
    // extension, an empty string and a null pointer must all be rejected.
    for (const wchar_t* name : {L"nk.exe", L"FILESYS.EXE", L"gwes.exe", L"device.exe", L"srvtrust.exe",
                                L"services.exe", L"Shell32.exe", L"cprog.exe", L"CProg.EXE"})
        EXPECT_TRUE(IsSystemProcess(name)) << Narrow(name);
    for (const wchar_t* name : {L"cprog.exe.bak", L"pword.exe", L"", L"nk"})
        EXPECT_FALSE(IsSystemProcess(name)) << Narrow(name);
    EXPECT_FALSE(IsSystemProcess(nullptr));
}

// Distinct non-null handle values four apart, starting at 0x1000; they are never created as
// windows.
HWND FakeWindow(int n) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1000 + 4 * n)); }

TEST(TaskList, FromAScanOfProcessesAndWindows)
{
    // The eight processes; only word.exe and two.exe are expected to produce tasks.
    const ProcessSeen processes[] = {
        {10, L"shell32.exe"}, {11, L"word.exe"}, {12, L"hidden.exe"}, {13, L"untitled.exe"},
        {14, L"CPROG.EXE"},  {15, L"two.exe"},  {16, L"nowindow.exe"}, {17, L"child.exe"},
    };
    // The others drop out for a reason each: the shell and CPROG.EXE are system processes,
    // hidden.exe shows no window, untitled.exe has an empty title, nowindow.exe has none,
    // child.exe's window has its fifth field set, and pid 99 has no process.
    const WindowSeen windows[] = {
        {FakeWindow(0), 10, L"DesktopExplorerWindow", L"Desktop", false, true},
        {FakeWindow(1), 11, L"WORD", L"Notes", false, true},
        {FakeWindow(2), 12, L"HID", L"Hidden one", false, false},
        {FakeWindow(3), 13, L"UNT", L"", false, true},
        {FakeWindow(4), 14, L"PHONE", L"Phone", false, true},
        {FakeWindow(5), 15, L"TWO", L"First of two", false, true},
        {FakeWindow(6), 15, L"TWO", L"Second of two", false, true},  // the later window wins
        {FakeWindow(7), 17, L"CHILD", L"A child", true, true},
        {FakeWindow(8), 11, L"Ime", L"Ime of word", false, true},   // Ime windows are skipped
        {FakeWindow(9), 99, L"ORPHAN", L"No such process", false, true},
        {FakeWindow(10), 11, L"IME", L"Default IME", false, false},  // the desktop's input method
        {FakeWindow(11), 15, L"TWOHIDDEN", L"Hidden of two", false, false},  // never replaces a shown one
        {FakeWindow(12), 12, L"HID", L"Hidden two", false, false},
    };
    MenuTask tasks[kMenuTaskCapacity];
    // Capacity, then 8 processes and all 13 windows; tasks come out in process order, so word.exe
    // (11) comes before two.exe (15).
    const int n = FillTaskList(tasks, static_cast<int>(kMenuTaskCapacity), processes, 8, windows, 13);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(Narrow(tasks[0].title), "Notes");
    EXPECT_EQ(tasks[0].window, FakeWindow(1));
    EXPECT_EQ(tasks[0].processId, 11u);
    EXPECT_EQ(Narrow(tasks[0].exeName), "word.exe");
    EXPECT_EQ(Narrow(tasks[1].title), "Second of two");
    EXPECT_EQ(tasks[1].window, FakeWindow(6));
    // A shown window after hidden ones takes the record.
    const WindowSeen hiddenFirst[] = {{FakeWindow(1), 11, L"A", L"Hidden", false, false},
                                      {FakeWindow(2), 11, L"B", L"Shown", false, true}};
    // processes + 1 is word.exe alone, given two windows that both belong to it.
    ASSERT_EQ(FillTaskList(tasks, 10, processes + 1, 1, hiddenFirst, 2), 1);
    EXPECT_EQ(Narrow(tasks[0].title), "Shown");
    EXPECT_EQ(tasks[0].window, FakeWindow(2));

    // Only the first `capacity` processes get a record.
    EXPECT_EQ(FillTaskList(tasks, 1, processes + 1, 7, windows, 10), 1);
    // The shell's entry uses up the single slot and is then left out as a system process, so
    // nothing is listed.
    EXPECT_EQ(FillTaskList(tasks, 1, processes, 8, windows, 10), 0) << "only the shell fits";
    // No processes at all gives an empty list, whatever windows are passed.
    EXPECT_EQ(FillTaskList(tasks, static_cast<int>(kMenuTaskCapacity), nullptr, 0, windows, 10), 0);
}

// 100 programs with titles longer than an entry holds.
struct HundredTasks {
    // The strings live in these vectors because ProcessSeen and WindowSeen hold only their c_str
    // pointers.
    std::vector<std::wstring> names, titles;
    std::vector<ProcessSeen> processes;
    std::vector<WindowSeen> windows;
    MenuTask tasks[kMenuTaskCapacity];
    int count = 0;
    HundredTasks()
    {
        // All names and titles are built before any pointer is taken: a later push_back could
        // reallocate and move a short string's inline buffer, which would leave its pointer
        // dangling.
        for (int i = 0; i < 120; ++i) {
            names.push_back(L"prog" + std::to_wstring(i) + L".exe");
            // Each title is "Program i " plus 200 'x', for example 211 characters for i = 99,
            // which is more than an entry holds.
            titles.push_back(L"Program " + std::to_wstring(i) + L" " + std::wstring(200, L'x'));
        }
        for (int i = 0; i < 120; ++i) {
            processes.push_back({static_cast<DWORD>(100 + i), names[i].c_str()});
            windows.push_back({FakeWindow(i), static_cast<DWORD>(100 + i), L"PROG", titles[i].c_str(), false, true});
        }
        // 120 programs are offered, but the list is expected to stop at its capacity of 100.
        count = FillTaskList(tasks, static_cast<int>(kMenuTaskCapacity), processes.data(), 120, windows.data(), 120);
    }
};

// --- menus ----------------------------------------------------------------------------------

struct Entry {
    // One menu entry as read back from the real menu; record stays -1 unless the entry carries an
    // IconMenuItem.
    UINT id;
    std::string text;
    bool separator, checked, disabled, popup;
    int record;
    int iconX;
};

// Reads each entry by position; text, record index and icon offset come from the owner-draw record
// that the entry's item data points to.
std::vector<Entry> Entries(HMENU menu)
{
    std::vector<Entry> out;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
        // TRUE selects the entry by position rather than by command ID.
        GetMenuItemInfoW(menu, i, TRUE, &mi);
        Entry e{};
        e.id = mi.wID;
        e.separator = (mi.fType & MFT_SEPARATOR) != 0;
        e.checked = (mi.fState & MFS_CHECKED) != 0;
        e.disabled = (mi.fState & MFS_DISABLED) != 0;
        e.popup = mi.hSubMenu != nullptr;
        e.record = -1;
        const auto* item = reinterpret_cast<const IconMenuItem*>(mi.dwItemData);
        // The item data is taken as a record only when it is not a separator and the marker
        // matches, and such an entry must also be owner-drawn.
        if (!e.separator && item && item->marker == kIconMenuItemMarker) {
            e.text = Narrow(item->text);
            e.record = item->index;
            e.iconX = item->sourceX;
            EXPECT_TRUE(mi.fType & MFT_OWNERDRAW) << e.text;
        }
        out.push_back(e);
    }
    return out;
}

class Menus : public testing::Test {
protected:
    // Every IconMenu is created before BuildFixedMenus fills them, and TearDown destroys each one.
    void SetUp() override
    {
        for (IconMenu& m : menus.menus) CreateIconMenu(m);
        BuildFixedMenus(menus, nullptr);
    }
    void TearDown() override
    {
        for (IconMenu& m : menus.menus) DestroyIconMenu(m);
    }
    TaskMenus menus{};
};

TEST_F(Menus, FixedEntriesMarksAndGreyedEntries)
{
    // The main menu should have 11 entries, popups and separators included; an entry in want with
    // id 0 must be a popup unless it is a separator.
    const std::vector<Entry> main = Entries(menus.menus[kMainMenu].menu);
    const struct {
        UINT id;  // 0: a submenu or separator
        bool separator;
        const char* text;
        int iconX;
    } want[] = {
        {0, false, "Tap action", kIconTapMenuEntry}, {0, true, "", 0},
        {kCmdMinimiseNow, false, "Minimize", kIconMinimiseNow}, {kCmdCloseNow, false, "Close", kIconCloseNow},
        {kCmdCloseAll, false, "Close all", kIconCloseAll},
        {kCmdCloseAllButFront, false, "Close all but this", kIconCloseAllButFront}, {0, true, "", 0},
        {0, false, "Switch to", kIconSwitchMenu}, {0, false, "Close program", kIconCloseMenu}, {0, true, "", 0},
        {0, false, "System", kIconSystemMenu},
    };
    ASSERT_EQ(main.size(), std::size(want));
    for (size_t i = 0; i < main.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(main[i].separator, want[i].separator);
        // For separators only the separator flag is checked.
        if (want[i].separator) continue;
        EXPECT_EQ(main[i].text, want[i].text);
        EXPECT_EQ(main[i].iconX, want[i].iconX);
        EXPECT_EQ(main[i].popup, want[i].id == 0);
        if (want[i].id) {
            EXPECT_EQ(main[i].id, want[i].id);
        }
    }

    // The tap action: a radio mark that moves.
    auto marks = [&] {
        // Builds one character per tap-action entry in menu order (Minimise, Close, Menu): 'x'
        // where the entry is checked, '-' where it is not.
        std::string m;
        for (const Entry& e : Entries(menus.menus[kTapActionMenu].menu)) m += e.checked ? 'x' : '-';
        return m;
    };
    EXPECT_EQ(marks(), "x--") << "Minimise at start";
    MarkTapAction(menus, kTapClose);
    EXPECT_EQ(marks(), "-x-");
    MarkTapAction(menus, kTapMenu);
    EXPECT_EQ(marks(), "--x");

    // The system menu holds five commands in fixed order, all drawn with the same icon,
    // kIconSystem.
    const std::vector<Entry> system = Entries(menus.menus[kSystemMenu].menu);
    ASSERT_EQ(system.size(), 5u);
    const UINT systemIds[] = {kCmdSoftReset, kCmdSuspend, kCmdMemoryPanel, kCmdSettingsPanel, kCmdFileExplorer};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(system[i].id, systemIds[i]);
        EXPECT_EQ(system[i].iconX, kIconSystem);
    }

    // Greyed by what is in front.
    const struct {
        // Index 2 (Minimize) must be greyed exactly when the desktop is in front, and index 3
        // (Close) exactly when a shell window is.
        bool desktop, shell;
        bool minimiseGreyed, closeGreyed;
    } fronts[] = {{true, true, true, true}, {false, false, false, false}, {false, true, false, true},
                  {true, false, true, false}};
    for (const auto& f : fronts) {
        UpdateNowEntries(menus, f.desktop, f.shell);
        const std::vector<Entry> now = Entries(menus.menus[kMainMenu].menu);
        EXPECT_EQ(now[2].disabled, f.minimiseGreyed) << "desktop " << f.desktop;
        EXPECT_EQ(now[3].disabled, f.closeGreyed) << "shell " << f.shell;
    }
}

TEST_F(Menus, OneProgramGivesTodayAndItsTitle)
{
    // The title contains '&'; the owner-drawn record keeps it as written, and the test expects it
    // back unchanged.
    MenuTask task{};
    task.window = FakeWindow(1);
    wcscpy(task.title, L"Notes & more");
    FillTaskMenus(menus, &task, 1, nullptr);
    // Filling a second time must rebuild the entries rather than add to them, so the counts below
    // stay at 2 and 1.
    FillTaskMenus(menus, &task, 1, nullptr);  // opened twice: no duplicates
    const std::vector<Entry> switchTo = Entries(menus.menus[kSwitchMenu].menu);
    // Switch to always starts with Today at kCmdToday, so the first task gets kCmdSwitchFirst as
    // the second entry; Close program has no Today entry.
    ASSERT_EQ(switchTo.size(), 2u);
    EXPECT_EQ(switchTo[0].text, "Today");
    EXPECT_EQ(switchTo[0].id, kCmdToday);
    EXPECT_EQ(switchTo[0].iconX, kIconToday);
    EXPECT_EQ(switchTo[1].text, "Notes & more");
    EXPECT_EQ(switchTo[1].id, kCmdSwitchFirst);
    EXPECT_EQ(switchTo[1].iconX, kIconTask);
    const std::vector<Entry> close = Entries(menus.menus[kCloseMenu].menu);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].text, "Notes & more");
    EXPECT_EQ(close[0].id, kCmdCloseFirst);
    EXPECT_EQ(menus.listedTasks, 1);

    // With no tasks, Switch to keeps only Today and Close program is empty.
    FillTaskMenus(menus, nullptr, 0, nullptr);
    EXPECT_EQ(Entries(menus.menus[kSwitchMenu].menu).size(), 1u) << "only Today";
    EXPECT_EQ(Entries(menus.menus[kCloseMenu].menu).size(), 0u);
}

TEST_F(Menus, AHundredTasksEachWithItsOwnRecord)
{
    HundredTasks h;
    // 120 programs were offered and exactly 100 are kept.
    ASSERT_EQ(h.count, 100) << "the list holds 100";
    FillTaskMenus(menus, h.tasks, h.count, nullptr);
    const std::vector<Entry> switchTo = Entries(menus.menus[kSwitchMenu].menu);
    const std::vector<Entry> close = Entries(menus.menus[kCloseMenu].menu);
    // Switch to holds Today plus 100 entries; Close program holds the 100 tasks alone.
    ASSERT_EQ(switchTo.size(), 101u);
    ASSERT_EQ(close.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // An entry's text is the title cut to kIconMenuTextChars - 1 characters, which leaves room
        // for the terminator.
        const std::string title = Narrow(h.tasks[i].title).substr(0, kIconMenuTextChars - 1);
        EXPECT_EQ(switchTo[i + 1].text, title) << "switch-to entry shows its own task";
        // Switch-to records are offset by one because Today takes record 0; close records start at
        // 0. Command IDs run consecutively from each menu's first ID.
        EXPECT_EQ(switchTo[i + 1].record, i + 1) << "no record reused";
        EXPECT_EQ(switchTo[i + 1].id, kCmdSwitchFirst + i);
        EXPECT_EQ(close[i].text, title);
        EXPECT_EQ(close[i].record, i);
        EXPECT_EQ(close[i].id, kCmdCloseFirst + i);
    }
    EXPECT_EQ(switchTo.back().text.substr(0, 12), "Program 99 x") << "cut to the entry's 149 characters";
    EXPECT_EQ(switchTo.back().text.size(), kIconMenuTextChars - 1);

    // The main menu's entries still show their own texts after the lists filled up.
    EXPECT_EQ(Entries(menus.menus[kMainMenu].menu)[2].text, "Minimize");

    // A full menu refuses more entries instead of writing over its first records.
    IconMenu& m = menus.menus[kCloseMenu];
    // Fills the Close menu with filler entries until every record is in use.
    while (m.nextItem < static_cast<int>(kIconMenuRecords))
        ASSERT_TRUE(AppendIconItem(m, L"filler", nullptr, 0, 4000 + m.nextItem, MF_STRING));
    // One more entry must be refused, leaving the entry count at kIconMenuRecords.
    EXPECT_FALSE(AppendIconItem(m, L"one too many", nullptr, 0, 4999, MF_STRING));
    EXPECT_EQ(GetMenuItemCount(m.menu), static_cast<int>(kIconMenuRecords));
    EXPECT_EQ(Entries(m.menu)[0].text, close[0].text) << "record 0 untouched";
}

TEST(MenuCommands, RangesInOrder)
{
    using A = MenuAction;
    // ClassifyCommand(command, task count): 2000 is Today; 2001 up to 2000 + count switches to
    // task command - 2001; 3000 up to 2999 + count closes task command - 3000. For example, 2003
    // with 3 tasks gives index 2, while 2004 gives None.
    const struct {
        UINT command;
        int tasks;
        A action;
        int index;
    } rows[] = {
        {2000, 0, A::Today, 0},         {2001, 0, A::None, 0},        {2001, 3, A::SwitchTo, 0},
        {2003, 3, A::SwitchTo, 2},      {2004, 3, A::None, 0},        {2100, 100, A::SwitchTo, 99},
        {2101, 100, A::None, 0},        {3000, 0, A::None, 0},        {3000, 3, A::CloseTask, 0},
        {3002, 3, A::CloseTask, 2},     {3003, 3, A::None, 0},        {3099, 100, A::CloseTask, 99},
        {1200, 0, A::TapAction, 0},     {1201, 0, A::TapAction, 1},   {1202, 0, A::TapAction, 2},
        {1203, 0, A::None, 0},          {1204, 0, A::SoftReset, 0},   {1205, 0, A::Suspend, 0},
        {1206, 0, A::RunPanel, 0},      {1207, 0, A::RunPanel, 0},    {1221, 0, A::RunPanel, 0},
        {1212, 0, A::MinimiseNow, 0},   {1214, 0, A::CloseNow, 0},    {1215, 0, A::CloseAll, 0},
        {1216, 0, A::CloseAllButFront, 0}, {1213, 0, A::None, 0},     {0, 0, A::None, 0},
        {2001, -5, A::None, 0},
    };
    for (const auto& r : rows) {
        const MenuChoice c = ClassifyCommand(r.command, r.tasks);
        EXPECT_EQ(c.action, r.action) << r.command << " with " << r.tasks << " tasks";
        EXPECT_EQ(c.index, r.index) << r.command;
    }
    // PanelProgram gives the program file and its parameters for each RunPanel command; a command
    // that is not a panel (1205, Suspend) returns false.
    const struct {
        UINT command;
        const char* file;
        const char* parameters;
    } panels[] = {{1206, "\\windows\\ctlpnl.exe", "cplmain.cpl,4,2"},
                  {1207, "\\windows\\ctlpnl.exe", "cplmain.cpl,10"},
                  {1221, "\\windows\\fexplore.exe", ""}};
    for (const auto& p : panels) {
        const wchar_t* file = nullptr;
        const wchar_t* parameters = nullptr;
        ASSERT_TRUE(PanelProgram(p.command, &file, &parameters)) << p.command;
        EXPECT_EQ(Narrow(file), p.file);
        EXPECT_EQ(Narrow(parameters), p.parameters);
    }
    const wchar_t* file = nullptr;
    const wchar_t* parameters = nullptr;
    EXPECT_FALSE(PanelProgram(1205, &file, &parameters));
}

// --- measuring and drawing entries ----------------------------------------------------------

class MenuDrawing : public Menus {
protected:
    // Pixels are stored row-major; at() drops the top byte so that a pixel compares as 0xRRGGBB.
    struct Drawn {
        std::vector<uint32_t> pixels;
        int width, height;
        uint32_t at(int x, int y) const { return pixels[y * width + x] & 0xFFFFFF; }
    };
    // Draws one entry into a width-by-height DIB the same way an owner-draw menu paint would,
    // through a DRAWITEMSTRUCT of type ODT_MENU with the record as item data.
    Drawn Draw(const IconMenuItem* item, UINT state, int width, int height)
    {
        Drawn d{{}, width, height};
        ScopedDibCanvas canvas(width, height);
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        draw.itemState = state;
        draw.hDC = canvas.dc();
        draw.rcItem = RECT{0, 0, width, height};
        draw.itemData = reinterpret_cast<ULONG_PTR>(item);
        DrawMenuItem(menus, &draw);
        // GdiFlush completes any batched GDI drawing so that the pixel memory holds the result
        // before it is copied.
        GdiFlush();
        // If the canvas could not be created, pixels stays empty.
        if (canvas.Valid()) d.pixels.assign(canvas.pixels(), canvas.pixels() + width * height);
        return d;
    }
    // A COLORREF holds red in its low byte, while a 32-bit DIB pixel read as uint32_t holds red in
    // bits 16 to 23; this converts the first into the second for comparison.
    static uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
};

TEST_F(MenuDrawing, MeasuresTextAndDrawsIconAndState)
{
    // Record 1 of the main menu is expected to be the Minimize entry.
    const IconMenuItem* item = &menus.menus[kMainMenu].items[1];  // "Minimize", icon 96
    ASSERT_EQ(Narrow(item->text), "Minimize");
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemData = reinterpret_cast<ULONG_PTR>(item);
    // An entry is ScaleY(20) high, and its width must leave more than the icon column, the gaps
    // and 20 pixels, so there is room for the text.
    MeasureMenuItem(menus, &measure);
    EXPECT_EQ(measure.itemHeight, static_cast<UINT>(ScaleY(20)));
    EXPECT_GT(measure.itemWidth, static_cast<UINT>(ScaleY(20) + ScaleX(2) + ScaleX(20))) << "room for the text";
    measure.itemData = 0;
    // Without a record, the width falls back to the icon column plus ScaleX(150).
    MeasureMenuItem(menus, &measure);
    EXPECT_EQ(measure.itemWidth, static_cast<UINT>(ScaleY(20) + ScaleX(150)));

    // With the real icon strip: the icon is drawn at the left, unless the entry is greyed.
    const std::string source = getenv("QK_SOURCE_DIR") ? getenv("QK_SOURCE_DIR") : "";
    // The source directory must be set; below it, the path gets a Z: prefix and its slashes become
    // backslashes before the image name is added.
    ASSERT_FALSE(source.empty());
    std::wstring path = L"Z:";
    for (char c : source) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    path += L"\\resources\\Images\\closebuttonic.gif";
    HBITMAP strip = ce::SHLoadImageFile(path.c_str());
    ASSERT_NE(strip, nullptr);
    // A copy, so that setting its image leaves the menu's own record untouched.
    IconMenuItem withIcon = *item;
    withIcon.image = strip;
    const int w = 200, h = ScaleY(20);
    const IconMenu& m = menus.menus[kMainMenu];
    // Counts the pixels in the icon column (ScaleY(20) wide) that are neither the background nor
    // white.
    auto iconPixels = [&](const Drawn& d, uint32_t back) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < ScaleY(20); ++x) n += d.at(x, y) != back && d.at(x, y) != 0xFFFFFF;
        return n;
    };
    // The far right pixel shows the entry's background: normalBack normally and selectedBack when
    // selected. More than 10 icon pixels must appear unless the entry is greyed, in which case
    // none may.
    const Drawn normal = Draw(&withIcon, 0, w, h);
    EXPECT_EQ(normal.at(w - 1, 0), Rgb(m.normalBack));
    EXPECT_GT(iconPixels(normal, Rgb(m.normalBack)), 10) << "the icon";
    const Drawn greyed = Draw(&withIcon, ODS_GRAYED, w, h);
    EXPECT_EQ(iconPixels(greyed, Rgb(m.normalBack)), 0) << "no icon on a greyed entry";
    const Drawn selected = Draw(&withIcon, ODS_SELECTED, w, h);
    EXPECT_EQ(selected.at(w - 1, 0), Rgb(m.selectedBack));
    DeleteObject(strip);
}

// The chosen tap action's entry shows a radio mark at its right end, in the entry's text colour;
// the tap-action entries are measured with room for it.
TEST_F(MenuDrawing, TheCheckedTapActionShowsItsRadioMark)
{
    // The colours come from the main menu's IconMenu, and record 1 of the tap-action menu must be
    // the Close tap action.
    const IconMenu& m = menus.menus[kMainMenu];
    const IconMenuItem* close = &menus.menus[kTapActionMenu].items[1];
    ASSERT_EQ(close->command, kCmdTapClose);
    const int w = 150, h = ScaleY(20);
    // RadioMarkRect places a ScaleX(6) square ScaleX(4) in from the right edge, centred
    // vertically; at scale 1 with w = 150 it spans x = 140..146.
    const RECT mark = RadioMarkRect(RECT{0, 0, w, h}, ScaleX(6), ScaleX(4));
    EXPECT_EQ(mark.right, w - ScaleX(4));
    EXPECT_EQ(mark.right - mark.left, ScaleX(6));
    EXPECT_EQ(mark.top + mark.bottom, h) << "vertically centred";
    // Counts the pixels inside the mark's square that exactly match the ink colour.
    auto markPixels = [&](const Drawn& d, uint32_t ink) {
        int n = 0;
        for (int y = mark.top; y < mark.bottom; ++y)
            for (int x = mark.left; x < mark.right; ++x) n += d.at(x, y) == ink;
        return n;
    };
    const struct {
        const char* what;
        UINT state;
        COLORREF ink;
        bool marked;
    } rows[] = {
        {"chosen", ODS_CHECKED, m.normalText, true},
        {"chosen and selected", ODS_CHECKED | ODS_SELECTED, m.selectedText, true},
        {"not chosen", 0, m.normalText, false},
        {"not chosen, selected", ODS_SELECTED, m.selectedText, false},
    };
    // A checked entry must fill at least half the mark's square in the text colour for its state
    // (selectedText when selected); an unchecked entry must put no pixel of that colour there.
    for (const auto& r : rows) {
        const Drawn d = Draw(close, r.state, w, h);
        const int n = markPixels(d, Rgb(r.ink));
        if (r.marked)
            EXPECT_GE(n, ScaleX(6) * ScaleX(6) / 2) << r.what;
        else
            EXPECT_EQ(n, 0) << r.what;
    }

    MEASUREITEMSTRUCT tap{}, other{};
    tap.CtlType = other.CtlType = ODT_MENU;
    // The same record is measured twice, first with its tap-action command and then with
    // kCmdCloseNow, so the only difference is the command.
    IconMenuItem same = *close;
    tap.itemData = reinterpret_cast<ULONG_PTR>(&same);
    MeasureMenuItem(menus, &tap);
    same.command = kCmdCloseNow;
    other.itemData = reinterpret_cast<ULONG_PTR>(&same);
    MeasureMenuItem(menus, &other);
    EXPECT_EQ(tap.itemWidth, other.itemWidth + ScaleX(14)) << "room for the mark";
    // The checks at both ends show that IsTapActionCommand holds exactly for the range
    // kCmdTapMinimise to kCmdTapMenu.
    EXPECT_TRUE(IsTapActionCommand(kCmdTapMinimise) && IsTapActionCommand(kCmdTapMenu));
    EXPECT_FALSE(IsTapActionCommand(kCmdTapMenu + 1) || IsTapActionCommand(kCmdTapMinimise - 1));
}

}  // namespace
