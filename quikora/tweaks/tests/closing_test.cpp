// Closing and starting programs over hand-built task tables, with a recording stand-in for the
// world: which lines close what, what the add-on lines switch, what close-all spares, the freed
// figure and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qk/debug_log.h"
#include "qk/runtime.h"
#include "tweaks/closing.h"

namespace {

// Returns an empty table on the heap; assigning TaskTable{} leaves rowCount at zero and every row
// value-initialised whatever TaskTable's own constructor does, so AddRow starts filling at row 0.
std::unique_ptr<TaskTable> NewTable()
{
    auto table = std::make_unique<TaskTable>();
    *table = TaskTable{};
    return table;
}

HWND FakeWindow(int n)
{
    // Each row gets a distinct handle, 0x1000 plus its index, so row 2 gets 0x1002 (4098). The
    // handle is only compared and printed, never used as a window, and Closed() rebuilds the same
    // number to match the recorder's "close" entries.
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1000 + n));
}

TaskRow& AddRow(TaskTable& table, const wchar_t* exeName, bool running, bool hasWindow, bool isSystem = false)
{
    // Appends at rowCount with no capacity check, so a test must add fewer rows than the table
    // holds; rowCount is raised only after the row is filled.
    TaskRow& row = table.rows[table.rowCount];
    row = TaskRow{};
    wcscpy(row.exeName, exeName);
    // The path is "\Program Files\" plus the exe name, which is what the "run" expectations
    // compare, e.g. "run \Program Files\notepad.exe".
    swprintf(row.path, kTaskTextChars, L"\\Program Files\\%ls", exeName);
    row.running = running;
    row.hasWindow = hasWindow;
    row.isSystem = isSystem;
    // A running row gets process id 100 plus its index (row 3 gets 103); a row that does not run
    // gets 0.
    row.processId = running ? 100 + static_cast<DWORD>(table.rowCount) : 0;
    // Only a running row with a window gets a handle, so a database line that does not run, or a
    // windowless process, gives close-all no window to close.
    row.window = hasWindow && running ? FakeWindow(table.rowCount) : nullptr;
    ++table.rowCount;
    return row;
}

// Records what the operations asked for; memory figures come from a list.
class Recorder : public CloseActions {
public:
    // Every request in the order it came, as text such as "beep 0", "run <path>" or "close 4097";
    // tests compare the whole list or count entries by prefix with Count.
    std::vector<std::wstring> calls;
    // What AskYesNo answers; setting it false lets a test decline the close-all question.
    bool answerYes = true;
    // Figures UsedMemory hands out front first, one per call, then 0 once the list is empty; with
    // {30.0, 27.5} the first measure gives 30.0 and the second 27.5, so 2.5 MB is freed.
    std::vector<double> memory;
    // Counts RebuildList calls, whether or not a snapshot was set.
    int rebuilds = 0;
    // Rows the next rebuild leaves (the snapshot the real rebuild would take).
    std::unique_ptr<TaskTable> rebuilt;

    // The beep type is recorded as its number, so "beep 0" and "beep 1" tell the two kinds apart.
    void Beep(UINT type) override { calls.push_back(L"beep " + std::to_wstring(type)); }
    void ShowMessage(const wchar_t* text) override { calls.push_back(L"message " + std::wstring(text)); }
    bool AskYesNo(const wchar_t* text) override
    {
        calls.push_back(L"ask " + std::wstring(text));
        return answerYes;
    }
    // "wait" and "normal" bracket the closing of a program in the recorded order, so a test can
    // see that the close happened while the wait cursor showed.
    void ShowWaitCursor(bool on) override { calls.push_back(on ? L"wait" : L"normal"); }
    // Windows whose programs do not close (they ask first, or hang).
    std::vector<HWND> stayOpen;
    // Counts CloseWindows calls, not windows, so a test can check that all windows were asked in a
    // single call.
    int closeRequests = 0;
    // Counts HeapUsage calls; each one answers 4096 and records nothing in calls.
    int heapWalks = 0;
    // Records one "close <handle>" per window in the order given and reports each window closed
    // unless it is listed in stayOpen; the process ids are ignored.
    void CloseWindows(const HWND* windows, const DWORD*, int count, bool* closed) override
    {
        ++closeRequests;
        for (int i = 0; i < count; ++i) {
            calls.push_back(L"close " + std::to_wstring(reinterpret_cast<UINT_PTR>(windows[i])));
            closed[i] = std::find(stayOpen.begin(), stayOpen.end(), windows[i]) == stayOpen.end();
        }
    }
    void RunProgram(const wchar_t* path) override { calls.push_back(L"run " + std::wstring(path)); }
    void SetBatteryMeter(bool on) override { calls.push_back(on ? L"battery on" : L"battery off"); }
    void SetCloseButton(bool on) override { calls.push_back(on ? L"closebutton on" : L"closebutton off"); }
    void SetMonitor(bool on) override { calls.push_back(on ? L"monitor on" : L"monitor off"); }
    // Without a snapshot the table is left as passed in; with one, every call replaces the table
    // by the same snapshot, so a rebuild before and after closing both yield those rows.
    void RebuildList(TaskTable& table) override
    {
        ++rebuilds;
        if (rebuilt)
            table = *rebuilt;
    }
    // "measure" is recorded before answering, so the position of each measurement against the
    // close entries shows in calls.
    double UsedMemory() override
    {
        calls.push_back(L"measure");
        if (memory.empty())
            return 0;
        const double v = memory.front();
        memory.erase(memory.begin());
        return v;
    }
    DWORD HeapUsage(TaskTable&, DWORD) override
    {
        ++heapWalks;
        return 4096;
    }

    // Counts entries that start with prefix (rfind at position 0 matches only there), e.g.
    // Count(Closed(1)) counts the "close 4097" entries.
    int Count(const std::wstring& prefix) const
    {
        int n = 0;
        for (const std::wstring& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// Each wide unit is cast to char, which keeps the ASCII names used here readable in trace output.
std::string Narrow(const std::wstring& s)
{
    return std::string(s.begin(), s.end());
}

// The recorder's entry for closing row rowIndex, e.g. row 0 gives "close 4096".
std::wstring Closed(int rowIndex)
{
    return L"close " + std::to_wstring(reinterpret_cast<UINT_PTR>(FakeWindow(rowIndex)));
}

}  // namespace

TEST(Closing, AddOnsAreKnownBySubstringInOrder)
{
    // AddOnOf is expected to match case-sensitively by substring, to test Chargeline before the
    // other add-ons, and to give None for an empty or null name.
    struct Case {
        const wchar_t* exeName;
        AddOn want;
    } cases[] = {
        {L"Chargeline.exe", AddOn::Chargeline},
        {L"Tapquit.exe", AddOn::Tapquit},
        {L"Priowatch.exe", AddOn::Priowatch},
        {L"OldChargeline.exe", AddOn::Chargeline},    // a substring is enough
        {L"chargeline.exe", AddOn::None},             // case-sensitive
        {L"Tapquit.exe.Chargeline.exe", AddOn::Chargeline},  // Chargeline is tested first
        {L"Quikora.exe", AddOn::None},
        {L"", AddOn::None},
        {nullptr, AddOn::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeName ? Narrow(c.exeName) : "null");
        EXPECT_EQ(AddOnOf(c.exeName), c.want);
    }
}

TEST(Closing, NeverCloseListBySubstring)
{
    // IsNeverClosed is expected to match the suite's programs and repllog.exe case-sensitively as
    // substrings, so "xrepllog.exe" counts but "REPLLOG.EXE" does not; empty and null names give
    // false.
    struct Case {
        const wchar_t* exeName;
        bool want;
    } cases[] = {
        {L"Quikora.exe", true},   {L"Chargeline.exe", true}, {L"Tapquit.exe", true},
        {L"Priowatch.exe", true}, {L"repllog.exe", true},    {L"xrepllog.exe", true},
        {L"quikora.exe", false},  {L"REPLLOG.EXE", false},   {L"notepad.exe", false},
        {L"", false},             {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeName ? Narrow(c.exeName) : "null");
        EXPECT_EQ(IsNeverClosed(c.exeName), c.want);
    }
}

TEST(Closing, FreedFigureIsNeverNegative)
{
    // FreedMegabytes is expected to give before minus after, clamped at zero, and zero whenever
    // either input is NaN or the start is infinite: 50.0 and 40.5 give 9.5, 40.0 and 41.25 give 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double before, after, want;
    } cases[] = {
        {50.0, 40.5, 9.5}, {40.0, 40.0, 0.0}, {40.0, 41.25, 0.0}, {0.0, 0.0, 0.0},
        {nan, 10.0, 0.0},  {10.0, nan, 0.0},  {inf, 1.0, 0.0},    {1e9, 0.0, 1e9},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The cases carry no label, so the trace names the failing one by its index.
        SCOPED_TRACE(i);
        EXPECT_EQ(FreedMegabytes(cases[i].before, cases[i].after), cases[i].want);
    }
}

TEST(Closing, FreedMessageHasThreeDecimalsAndFits)
{
    // FormatFreedMessage is expected to write the lead, a space, the figure to three decimals and
    // the tail, returning whether all of it fit; with 10 units only "Freed 1.5" (nine units and
    // the terminator) fits, and with 1 unit only the terminator.
    struct Case {
        const wchar_t* lead;
        double freed;
        const wchar_t* tail;
        size_t chars;
        const wchar_t* want;
        bool whole;
    } cases[] = {
        {L"Freed", 1.5, L" MB.", 64, L"Freed 1.500 MB.", true},
        {L"Freed", 0.0, L" MB.", 64, L"Freed 0.000 MB.", true},
        {L"", 12.3456, L"", 64, L" 12.346", true},
        {L"Freed", 1.5, L" MB.", 10, L"Freed 1.5", false},  // cut, terminated
        {L"Freed", 1.5, L" MB.", 1, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.want));
        wchar_t out[64];
        // Filling with '#' lets the check below see whether any unit past chars was written.
        wmemset(out, L'#', 64);
        EXPECT_EQ(FormatFreedMessage(c.lead, c.freed, c.tail, out, c.chars), c.whole);
        EXPECT_EQ(std::wstring(out), c.want);
        if (c.chars < 64) {
            EXPECT_EQ(out[c.chars], L'#') << "nothing written past the buffer";
        }
    }
}

TEST(Closing, RunCloseButtonOfEachKindOfLine)
{
    // One single-row table per kind of line: a system line is refused whether or not it runs; an
    // ordinary program is closed between "wait" and "normal"; an add-on is switched off or on
    // through its own switch instead of being closed or run; a stopped ordinary line is run from
    // its path; Quikora.exe itself is closed like an ordinary program.
    struct Case {
        const char* what;
        const wchar_t* exeName;
        bool running;
        bool isSystem;
        RunCloseOutcome outcome;
        std::vector<std::wstring> calls;  // after the row's own effects
    } cases[] = {
        {"system process", L"shell32.exe", true, true, RunCloseOutcome::SystemRefused,
         {L"beep 0", L"message " + std::wstring(GetString(L"String39QK"))}},
        {"not running system line", L"gwes.exe", false, true, RunCloseOutcome::SystemRefused,
         {L"beep 0", L"message " + std::wstring(GetString(L"String39QK"))}},
        {"ordinary program", L"notepad.exe", true, false, RunCloseOutcome::Closed, {L"wait", Closed(0), L"normal"}},
        {"battery meter", L"Chargeline.exe", true, false, RunCloseOutcome::Closed, {L"battery off"}},
        {"close button", L"Tapquit.exe", true, false, RunCloseOutcome::Closed, {L"closebutton off"}},
        {"monitor", L"Priowatch.exe", true, false, RunCloseOutcome::Closed, {L"monitor off"}},
        {"database line", L"notepad.exe", false, false, RunCloseOutcome::Started,
         {L"run \\Program Files\\notepad.exe"}},
        {"battery meter not running", L"Chargeline.exe", false, false, RunCloseOutcome::Started, {L"battery on"}},
        {"close button not running", L"Tapquit.exe", false, false, RunCloseOutcome::Started, {L"closebutton on"}},
        {"monitor not running", L"Priowatch.exe", false, false, RunCloseOutcome::Started, {L"monitor on"}},
        {"the main program itself", L"Quikora.exe", true, false, RunCloseOutcome::Closed,
         {L"wait", Closed(0), L"normal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto table = NewTable();
        // Every row is given a window, so only running decides whether it has a handle to close.
        AddRow(*table, c.exeName, c.running, true, c.isSystem);
        Recorder world;
        const RunCloseResult result = RunCloseTaskRow(*table, 0, world);
        EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(c.outcome));
        EXPECT_EQ(world.calls, c.calls);
        // Only a Closed outcome is expected to clear the running mark; refused and started lines
        // keep the value they were built with.
        const bool wantRunning = c.outcome == RunCloseOutcome::Closed ? false : c.running;
        EXPECT_EQ(table->rows[0].running != 0, wantRunning) << "the line shows as not running once closed";
        // rowCount must stay 1, since RunCloseTaskRow leaves the table's rows in place and only
        // changes the row it closed.
        EXPECT_EQ(table->rowCount, 1) << "the list is not rebuilt here";
    }
}

TEST(Closing, RunCloseButtonOutsideTheListDoesNothing)
{
    auto table = NewTable();
    AddRow(*table, L"notepad.exe", true, true);
    // Below zero, one past the single row, and the full capacity must all give NoRow before any
    // call reaches the world.
    for (int row : {-1, 1, kTaskRowCapacity}) {
        SCOPED_TRACE(row);
        Recorder world;
        EXPECT_EQ(static_cast<int>(RunCloseTaskRow(*table, row, world).outcome),
                  static_cast<int>(RunCloseOutcome::NoRow));
        EXPECT_TRUE(world.calls.empty());
    }
}

TEST(Closing, NoToTheQuestionChangesNothingAndMeasuresNothing)
{
    // Declining is expected to record only "beep 1" and the String43QK question, with no rebuild
    // and no measurement, and the row keeps its running mark.
    auto table = NewTable();
    AddRow(*table, L"notepad.exe", true, true);
    Recorder world;
    world.answerYes = false;
    const CloseAllResult result = CloseAllTaskRows(*table, world);
    EXPECT_FALSE(result.confirmed);
    EXPECT_EQ(world.calls, (std::vector<std::wstring>{L"beep 1", L"ask " + std::wstring(GetString(L"String43QK"))}));
    EXPECT_EQ(world.rebuilds, 0);
    EXPECT_TRUE(table->rows[0].running);
}

TEST(Closing, CloseAllSparesTheSuiteSystemProcessesAndLinesThatDoNotRun)
{
    // Ten rows: the suite's programs, repllog.exe, a system process, a stopped database line and a
    // windowless process must be spared, leaving rows 8 and 9 as the only ones closed.
    auto snapshot = NewTable();
    struct Line {
        const wchar_t* exeName;
        bool running, hasWindow, isSystem, closed;
    } lines[] = {
        {L"Quikora.exe", true, true, false, false},   {L"Chargeline.exe", true, true, false, false},
        {L"Tapquit.exe", true, true, false, false},   {L"Priowatch.exe", true, true, false, false},
        {L"repllog.exe", true, true, false, false},   {L"shell32.exe", true, true, true, false},
        {L"notepad.exe", false, true, false, false},  // a database line: not running
        {L"hidden.exe", true, false, false, false},   // no window
        {L"notepad.exe", true, true, false, true},    {L"calc.exe", true, true, false, true},
    };
    for (const Line& l : lines)
        AddRow(*snapshot, l.exeName, l.running, l.hasWindow, l.isSystem);

    // The stale row 0 and the snapshot's row 0 get the same handle, 0x1000, so the zero count at
    // the check below covers both of them.
    auto table = NewTable();  // stale: close-all takes a fresh list first
    AddRow(*table, L"stale.exe", true, true);
    Recorder world;
    // The snapshot is copied, so each rebuild puts back the same ten rows: once before closing and
    // once after, which is why two rebuilds are expected.
    world.rebuilt = std::make_unique<TaskTable>(*snapshot);
    // 30.0 before and 27.5 after give 2.5 freed, shown as "2.500" in the message.
    world.memory = {30.0, 27.5};
    const CloseAllResult result = CloseAllTaskRows(*table, world);

    EXPECT_TRUE(result.confirmed);
    // Row i has handle 0x1000 plus i, so Closed(i) picks out exactly that row's close entry.
    for (size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i) {
        SCOPED_TRACE(Narrow(lines[i].exeName) + " row " + std::to_string(i));
        EXPECT_EQ(world.Count(Closed(static_cast<int>(i))), lines[i].closed ? 1 : 0);
    }
    EXPECT_EQ(result.closed, 2);
    EXPECT_EQ(world.Count(Closed(0)), 0) << "the stale list is not used";
    EXPECT_DOUBLE_EQ(result.freed, 2.5);
    EXPECT_EQ(world.rebuilds, 2) << "the list is taken before closing and rebuilt after";
    const std::wstring message = std::wstring(L"message ") + GetString(L"String44QK");
    // The message is the String44QK text, a space and the figure, then the String45QK text
    // appended with nothing in between.
    std::wstring want = message + L" 2.500";
    want += GetString(L"String45QK");
    EXPECT_EQ(world.Count(want), 1) << "the freed figure between String44QK and String45QK";
    EXPECT_EQ(world.calls.back(), L"normal") << "the cursor comes back at the end";
}

TEST(Closing, CloseAllReportsZeroWhenMemoryGrew)
{
    // With no snapshot the empty table stays empty, so nothing is closed; 30.0 then 31.0 means
    // memory grew, and the freed figure must show as "0.000".
    auto table = NewTable();
    Recorder world;
    world.memory = {30.0, 31.0};
    const CloseAllResult result = CloseAllTaskRows(*table, world);
    EXPECT_EQ(result.freed, 0.0);
    EXPECT_EQ(result.closed, 0);
    std::wstring want = std::wstring(L"message ") + GetString(L"String44QK") + L" 0.000";
    want += GetString(L"String45QK");
    EXPECT_EQ(world.Count(want), 1);
}

TEST(Closing, TheMessagesHaveTheirTexts)
{
    // The tests above compare the real texts, not empty ones.
    for (const wchar_t* key : {L"String39QK", L"String43QK", L"String44QK", L"String45QK"}) {
        SCOPED_TRACE(Narrow(key));
        EXPECT_STRNE(Narrow(GetString(key)).c_str(), "");
    }
}

TEST(Closing, AProgramThatDoesNotCloseKeepsItsRunningMark)
{
    // stayOpen keeps row 0's window, so the close is still attempted between "wait" and "normal"
    // but the outcome is NotClosed and the running mark stays set.
    auto table = NewTable();
    AddRow(*table, L"asking.exe", true, true);
    Recorder world;
    world.stayOpen = {FakeWindow(0)};
    const RunCloseResult result = RunCloseTaskRow(*table, 0, world);
    EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(RunCloseOutcome::NotClosed));
    EXPECT_EQ(world.calls, (std::vector<std::wstring>{L"wait", Closed(0), L"normal"}));
    EXPECT_TRUE(table->rows[0].running) << "a second tap asks it again instead of starting another copy";
}

TEST(Closing, CloseAllCountsOnlyWhatClosedAndSaysHowManyDidNot)
{
    auto snapshot = NewTable();
    AddRow(*snapshot, L"hung.exe", true, true);
    AddRow(*snapshot, L"asking.exe", true, true);
    AddRow(*snapshot, L"plain.exe", true, true);
    auto table = NewTable();
    Recorder world;
    world.rebuilt = std::make_unique<TaskTable>(*snapshot);
    // Rows 0 and 1 stay open and only row 2 closes, so closed is 1, notClosed 2, and 30.0 less
    // 29.0 gives 1.0 freed.
    world.stayOpen = {FakeWindow(0), FakeWindow(1)};
    world.memory = {30.0, 29.0};
    // The debug switch is global; it is saved and put back right after the call, so tests that
    // follow see it unchanged.
    const DWORD debug = DebugSwitch();
    SetDebugSwitch(0);
    const CloseAllResult result = CloseAllTaskRows(*table, world);
    SetDebugSwitch(debug);

    EXPECT_EQ(result.closed, 1);
    EXPECT_EQ(result.notClosed, 2);
    EXPECT_DOUBLE_EQ(result.freed, 1.0);
    EXPECT_EQ(world.closeRequests, 1) << "all asked at once, one wait for all";
    EXPECT_EQ(world.heapWalks, 0) << "no heap walk with the debug log off";
    // A second line follows the freed message after a newline: the String60QK text, a space and
    // the count of programs that did not close.
    std::wstring want = std::wstring(L"message ") + GetString(L"String44QK") + L" 1.000";
    want += GetString(L"String45QK");
    want += L"\n";
    want += GetString(L"String60QK");
    want += L" 2";
    EXPECT_EQ(world.Count(want), 1) << "the report says two did not close";
    // measured is the first "measure" and lastClose the close of row 2; the first measure must
    // come before the closes, and exactly one after them, which only holds if all windows are
    // asked before a single wait and memory is read once after.
    const size_t measured = std::find(world.calls.begin(), world.calls.end(), L"measure") - world.calls.begin();
    const size_t lastClose = std::find(world.calls.begin(), world.calls.end(), Closed(2)) - world.calls.begin();
    EXPECT_LT(lastClose, world.calls.size());
    EXPECT_EQ(std::count(world.calls.begin() + lastClose, world.calls.end(), L"measure"), 1)
        << "memory is measured again only after the wait";
    EXPECT_LT(measured, lastClose);
}

TEST(Closing, HeapIsWalkedForTheLogOnlyWithTheDebugLogOn)
{
    // With one closable row, close-all is expected to walk the heap once with the debug switch on
    // and not at all with it off; the switch is restored after each pass.
    for (DWORD on : {0u, 1u}) {
        SCOPED_TRACE(on);
        auto snapshot = NewTable();
        AddRow(*snapshot, L"plain.exe", true, true);
        auto table = NewTable();
        Recorder world;
        world.rebuilt = std::make_unique<TaskTable>(*snapshot);
        const DWORD debug = DebugSwitch();
        SetDebugSwitch(on);
        CloseAllTaskRows(*table, world);
        SetDebugSwitch(debug);
        EXPECT_EQ(world.heapWalks, on ? 1 : 0);
    }
}

TEST(Closing, ClosedMeansTheWindowIsGoneOrTheProcessEnded)
{
    // Going by the case labels, a window that is gone or a process that ended counts as closed
    // even if the program had asked first; a program that asks or hangs stops the wait without
    // counting as closed; with all four flags clear it is still closing.
    struct Case {
        const char* label;
        ClosingProgram program;
        bool closed, waitFor;
    } cases[] = {
        {"still closing", {false, false, false, false}, false, true},
        {"window gone", {true, false, false, false}, true, false},
        {"process ended", {false, true, false, false}, true, false},
        {"asks first: a box disables its window", {false, false, true, false}, false, false},
        {"hung", {false, false, false, true}, false, false},
        {"gone although it had asked", {true, false, true, false}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HasClosed(c.program), c.closed);
        EXPECT_EQ(StillClosing(c.program), c.waitFor);
    }
}
