// The task list logic on plain tables: window choice, the database merge, the filters of the main
// program and of the monitor, row capacity, display names, the system list and the small figures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <cstring>

#include "task_table.h"
#include "task_test_support.h"

namespace {

// Snapshot flags of the two programs.
constexpr bool kMainWindowsOnly = true, kMainVisibleOnly = false;
constexpr bool kMonitorWindowsOnly = true, kMonitorVisibleOnly = true;

// Runs the merge and then the filter with the same two flags, the order the full sequence in
// SavedProgramsTakeRowsFirstWhenTheyDoNotAllFit also uses, so lines the merge appends pass through
// the same filter and compaction; the last argument of FilterAndCompact is false everywhere in
// this file.
void MergeAndFilter(TaskTable& table, bool windowsOnly, bool visibleOnly)
{
    MergeDatabase(table, windowsOnly, visibleOnly);
    FilterAndCompact(table, windowsOnly, visibleOnly, false);
}

// Joins the row names with commas and marks each row that is not running with "(db)", e.g.
// "other.exe,pword.exe(db)", so one string comparison checks the order, the count and the running
// state of every row.
std::wstring Names(const TaskTable& table)
{
    std::wstring s;
    for (int i = 0; i < table.rowCount; ++i) {
        if (i) s += L",";
        s += table.rows[i].exeName;
        s += table.rows[i].running ? L"" : L"(db)";
    }
    return s;
}

// Each wide unit is cut to one char, so only the ASCII names used here come out readable in
// failure messages and traces.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

}  // namespace

TEST(TaskMerge, TwoRecordsForOneProgramNotRunningGiveOneLineWithTheLaterPriority)
{
    // Both passes use windowsOnly true and differ only in visibleOnly; the database line is
    // expected in both, so the merged line must carry hasWindow and visible set.
    for (bool monitor : {false, true}) {
        SCOPED_TRACE(monitor ? "monitor filter" : "main filter");
        auto table = NewTable();
        AddRow(*table, L"other.exe", 10, true, true, true);
        AddRecord(*table, L"pword.exe", 5, L"Word", L"\\Windows\\pword.exe");
        AddRecord(*table, L"pword.exe", 1, L"Word", L"\\Windows\\pword.exe");
        MergeAndFilter(*table, true, monitor);
        ASSERT_EQ(Narrow(Names(*table)), "other.exe,pword.exe(db)");
        // Index 1 because the line built from the database comes after the running row other.exe.
        const TaskRow& row = table->rows[1];
        // Records are applied in order, so priority 5 is replaced by 1 and the two records give a
        // single line.
        EXPECT_EQ(row.priority, 1);
        EXPECT_EQ(row.inDatabase, 1);
        EXPECT_EQ(row.running, 0);
        EXPECT_EQ(row.hasWindow, 1);
        EXPECT_EQ(row.visible, 1);
        EXPECT_STREQ(row.title, L"Word");
        EXPECT_STREQ(row.path, L"\\Windows\\pword.exe");
        // "pword.exe" has 9 units, within the 12 that ShortenDisplayName leaves whole.
        EXPECT_STREQ(row.displayName, L"pword.exe");
        EXPECT_EQ(row.cpuUsage, 0.0);
    }
}

TEST(TaskMerge, RunningProgramMatchedByALaterRecordTakesItsPriority)
{
    auto table = NewTable();
    AddRow(*table, L"a.exe", 10, true, true, true, 3);
    AddRecord(*table, L"a.exe", 6);
    AddRecord(*table, L"a.exe", 2);
    // The running row starts at priority 3; the records 6 and then 2 are applied in turn, so it
    // ends at 2 and stays one running line rather than gaining a database line.
    MergeAndFilter(*table, kMainWindowsOnly, kMainVisibleOnly);
    ASSERT_EQ(table->rowCount, 1);
    EXPECT_EQ(table->rows[0].priority, 2);
    EXPECT_EQ(table->rows[0].inDatabase, 1);
    EXPECT_EQ(table->rows[0].running, 1);
}

TEST(TaskMerge, DatabaseProgramRunningWithoutAWindowIsASeparateNotRunningLine)
{
    auto table = NewTable();
    // svc.exe runs without a window, so the main filter drops its running row, and its record
    // comes back as a separate not-running line with priority 6 and processId 0, placed after
    // app.exe.
    AddRow(*table, L"svc.exe", 10, true, false, false);
    AddRow(*table, L"app.exe", 11, true, true, true);
    AddRecord(*table, L"svc.exe", 6, L"Service");
    MergeAndFilter(*table, kMainWindowsOnly, kMainVisibleOnly);
    ASSERT_EQ(Narrow(Names(*table)), "app.exe,svc.exe(db)");
    EXPECT_EQ(table->rows[1].priority, 6);
    EXPECT_EQ(table->rows[1].processId, 0u);
}

// One set of processes, the two programs' filters and what each keeps.
TEST(TaskMerge, FiltersOfTheMainProgramAndTheMonitor)
{
    struct Case {
        const char* label;
        bool windowsOnly, visibleOnly;
        const char* want;
    } cases[] = {
        {"main program", kMainWindowsOnly, kMainVisibleOnly, "shown.exe,hidden.exe,dbhidden.exe,dbgone.exe(db)"},
        {"monitor", kMonitorWindowsOnly, kMonitorVisibleOnly,
         "shown.exe,dbhidden.exe(db),dbgone.exe(db)"},
        {"no filter", false, false,
         "nowindow.exe,shown.exe,hidden.exe,dbhidden.exe,dbgone.exe(db)"},
    };
    // Main keeps hidden windows, so hidden.exe stays and dbhidden.exe keeps its running row; the
    // monitor drops both running rows and dbhidden.exe returns only as a database line; dbgone.exe
    // never runs and is always a database line; nowindow.exe survives only with no filter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto table = NewTable();
        AddRow(*table, L"nowindow.exe", 1, true, false, false);
        AddRow(*table, L"shown.exe", 2, true, true, true);
        AddRow(*table, L"hidden.exe", 3, true, true, false);
        AddRow(*table, L"dbhidden.exe", 4, true, true, false);
        AddRecord(*table, L"dbhidden.exe", 4);
        AddRecord(*table, L"dbgone.exe", 5);
        MergeAndFilter(*table, c.windowsOnly, c.visibleOnly);
        EXPECT_EQ(Narrow(Names(*table)), c.want);
    }
}

// Matching is case-sensitive and exact, not a prefix: "tmail.ex" fails against "tmail.exe" in both
// directions. A record keeps only 20 units, so a 25-unit row name matches a record holding its
// first 20, while a 19-unit name fails against 20.
TEST(TaskMerge, NamesCompareOverTwentyUnitsCaseSensitively)
{
    struct Case {
        const wchar_t* row;
        const wchar_t* record;
        bool match;
    } cases[] = {
        {L"tmail.exe", L"tmail.exe", true},
        {L"TMAIL.EXE", L"tmail.exe", false},
        {L"tmail.ex", L"tmail.exe", false},
        {L"tmail.exe", L"tmail.ex", false},
        {L"abcdefghijklmnop.exe", L"abcdefghijklmnop.exe", true},
        // a name of 25 units is stored as its first 20 and still matches
        {L"abcdefghijklmnopqrstu.exe", L"abcdefghijklmnopqrst", true},
        {L"abcdefghijklmnopqrst", L"abcdefghijklmnopqrst", true},
        {L"abcdefghijklmnopqrs", L"abcdefghijklmnopqrst", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.row) + " vs " + Narrow(c.record));
        auto table = NewTable();
        // The comparison is against the record as stored by AddRecord, so it sees the name already
        // cut to 20 units.
        const TaskDbRecord& record = AddRecord(*table, c.record, 3);
        EXPECT_EQ(ExeNameMatchesRecord(c.row, record), c.match);
    }
}

TEST(TaskMerge, RowsAndRecordsBeyondTheTableAreNotListed)
{
    auto table = NewTable();
    // 98 running rows leave two free slots of the 100 the table is expected to hold, so only
    // db0.exe and db1.exe get lines.
    for (int i = 0; i < 98; ++i) AddRow(*table, L"p" + std::to_wstring(i) + L".exe", 100 + i, true, true, true);
    for (int i = 0; i < 5; ++i) AddRecord(*table, L"db" + std::to_wstring(i) + L".exe", i);
    // A copy of the last record, to show the merge does not rewrite records it could not list.
    const TaskDbRecord saved = table->database[4];
    MergeAndFilter(*table, kMainWindowsOnly, kMainVisibleOnly);
    EXPECT_EQ(table->rowCount, 100);
    EXPECT_STREQ(table->rows[98].exeName, L"db0.exe");
    EXPECT_STREQ(table->rows[99].exeName, L"db1.exe");
    EXPECT_EQ(table->databaseCount, 5) << "the database after the rows is untouched";
    EXPECT_EQ(memcmp(&table->database[4], &saved, sizeof(saved)), 0);
    // db0 and db1 got lines and are marked 0; db2 to db4 had no room and are marked 1.
    const BYTE wantUnlisted[5] = {0, 0, 1, 1, 1};
    EXPECT_EQ(memcmp(table->databaseUnlisted, wantUnlisted, sizeof(wantUnlisted)), 0)
        << "the records without a line are marked, to be kept when the database is rebuilt";

    // With all 100 rows used, another append is refused and rowCount does not move.
    EXPECT_FALSE(AppendTaskRow(*table, true, false, true, true, false, false, L"\\x.exe", L"x.exe", L"x", 3, true));
    EXPECT_EQ(table->rowCount, 100);
}

TEST(TaskMerge, CompactionKeepsOrderAndClearsOldDatabaseFlags)
{
    auto table = NewTable();
    // a.exe starts with inDatabase set although no record names it; compaction is expected to
    // clear it to 0.
    AddRow(*table, L"a.exe", 1, true, true, true, 3, true);  // flag from an earlier merge
    AddRow(*table, L"b.exe", 2, true, false, false);
    // c.exe has only a hidden window, which the main filter keeps, so the record joins the running
    // row (processId 3) instead of adding a line, while b.exe without a window is dropped.
    AddRow(*table, L"c.exe", 3, true, true, false);
    AddRecord(*table, L"c.exe", 2);
    MergeAndFilter(*table, kMainWindowsOnly, kMainVisibleOnly);
    ASSERT_EQ(Narrow(Names(*table)), "a.exe,c.exe");
    EXPECT_EQ(table->rows[0].inDatabase, 0);
    EXPECT_EQ(table->rows[1].inDatabase, 1);
    EXPECT_EQ(table->rows[1].processId, 3u);
}

TEST(TaskMerge, AppendedRowStartsEmpty)
{
    auto table = NewTable();
    // Slot 0 is filled with leftover values first, to show an append resets every field of the
    // slot it takes rather than writing only the given ones.
    TaskRow& stale = table->rows[0];
    stale.processId = 77;
    stale.window = reinterpret_cast<HWND>(0x1234);
    stale.cpuUsage = 12.5;
    stale.threadCount = 9;
    ASSERT_TRUE(AppendTaskRow(*table, true, false, true, true, false, false, L"\\Windows\\tmail.exe", L"tmail.exe",
                              L"tmail", 3, true));
    const TaskRow& row = table->rows[0];
    EXPECT_EQ(table->rowCount, 1);
    EXPECT_EQ(row.processId, 0u);
    EXPECT_EQ(row.window, nullptr);
    EXPECT_EQ(row.cpuUsage, 0.0);
    EXPECT_EQ(row.threadCount, 0u);
    // isSystem follows IsSystemProcess on the name, checked further in TaskSystemList.
    EXPECT_EQ(row.isSystem, 1) << "tmail.exe is on the system list";
    EXPECT_STREQ(row.displayName, L"tmail.exe");
    EXPECT_STREQ(row.title, L"tmail");
}

// Names up to 12 units stay whole; longer ones keep their first 12 and get "...", so the 23-unit
// "verylongprogramname.exe" becomes the 15-unit "verylongprog...".
TEST(TaskMerge, DisplayNames)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* want;
    } cases[] = {
        {L"", L""},
        {L"abcdefghijk", L"abcdefghijk"},                // 11
        {L"abcdefghijkl", L"abcdefghijkl"},              // 12: whole
        {L"abcdefghijklm", L"abcdefghijkl..."},          // 13
        {L"verylongprogramname.exe", L"verylongprog..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        // All case names are short, so the copy fits in kTaskTextChars, and the shortened text of
        // at most 15 units also fits.
        wchar_t name[kTaskTextChars];
        wcscpy(name, c.name);
        ShortenDisplayName(name);
        EXPECT_STREQ(name, c.want);
    }
}

// Steps run in order against one owners table: windows of class "Ime" or "IME" and windows with
// the third field set (the "child" step) do not count; "ime" does, since the class check is
// case-sensitive; an untitled window counts only when visibleOnly is false.
TEST(TaskWindows, TheLaterQualifyingWindowOfAProcessCounts)
{
    WindowOwners owners{};
    const HWND w1 = reinterpret_cast<HWND>(0x10), w2 = reinterpret_cast<HWND>(0x20);
    struct Step {
        const char* label;
        TopLevelWindow window;
        bool visibleOnly;
        bool counts;
    } steps[] = {
        {"first", {w1, 5, false, true, L"CLASS1", L"First"}, false, true},
        {"child", {reinterpret_cast<HWND>(0x30), 5, true, true, L"CHILD", L"Child"}, false, false},
        {"Ime", {reinterpret_cast<HWND>(0x40), 5, false, true, L"Ime", L"Ime title"}, false, false},
        {"IME", {reinterpret_cast<HWND>(0x41), 5, false, false, L"IME", L"Default IME"}, false, false},
        {"ime is another class", {reinterpret_cast<HWND>(0x42), 6, false, true, L"ime", L"x"}, false, true},
        {"untitled with visibleOnly", {reinterpret_cast<HWND>(0x50), 5, false, true, L"C", L""}, true, false},
        {"second, hidden", {w2, 5, false, false, L"CLASS2", L"Second"}, false, true},
        {"untitled without visibleOnly", {reinterpret_cast<HWND>(0x60), 7, false, true, L"C", L""}, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(NoteWindowOwner(owners, s.window, s.visibleOnly), s.counts);
    }
    // Three processes own a counted window: 5, 6 and 7.
    ASSERT_EQ(owners.owners.size(), 3u);
    const WindowOwner* a = FindWindowOwner(owners, 5);
    ASSERT_NE(a, nullptr);
    // Process 5 had w1 and then w2; the later one replaces it, hidden state included.
    EXPECT_EQ(a->window, w2);
    EXPECT_FALSE(a->visible);
    EXPECT_NE(FindWindowOwner(owners, 6), nullptr) << "only Ime and IME are skipped";
    EXPECT_EQ(FindWindowOwner(owners, 99), nullptr);
}

TEST(TaskWindows, AProcesssWindowsTakeTheZOrderOfAllWindows)
{
    // Distinct handles 0x10, 0x20 and so on, used only for identity.
    auto w = [](int n) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x10 * n)); };
    const std::vector<HWND> zOrder = {w(1), w(2), w(3), w(4), w(5)};
    struct Case {
        const char* label;
        std::vector<HWND> windows;  // thread by thread
        std::vector<HWND> want;
    } cases[] = {
        {"threads listed against the z-order", {w(4), w(5), w(1)}, {w(1), w(4), w(5)}},
        {"already in order", {w(2), w(3)}, {w(2), w(3)}},
        {"made after the walk: left out", {w(6), w(2)}, {w(2)}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The result follows zOrder, not the order the threads gave: {w4, w5, w1} becomes {w1, w4,
        // w5}, and w6, absent from zOrder, is dropped.
        EXPECT_EQ(WindowsInZOrder(c.windows, zOrder), c.want);
    }
}

TEST(TaskWindows, OnlyProcessesTheFilterKeepsTakeRows)
{
    // Process 1 owns a visible window, process 2 a hidden one and process 3 none.
    WindowOwners owners{};
    NoteWindowOwner(owners, {reinterpret_cast<HWND>(0x10), 1, false, true, L"C", L"Shown"}, false);
    NoteWindowOwner(owners, {reinterpret_cast<HWND>(0x20), 2, false, false, L"C", L"Hidden"}, false);
    struct Case {
        const char* label;
        bool windowsOnly, visibleOnly;
        const char* want;  // the processes 1 (visible window), 2 (hidden window), 3 (none) listed
    } cases[] = {
        {"main program", true, false, "12"},
        {"monitor", true, true, "1"},
        {"no filter", false, false, "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto table = NewTable();
        int leftOut = 0;
        for (DWORD pid : {1u, 2u, 3u}) {
            const std::wstring name = L"p" + std::to_wstring(pid) + L".exe";
            StartProcessRow(*table, {pid, 4, name.c_str()}, owners, c.windowsOnly, c.visibleOnly, &leftOut);
        }
        std::string listed;
        // The process ids are 1 to 3, so each row turns into one digit, e.g. "12".
        for (int i = 0; i < table->rowCount; ++i) listed += static_cast<char>('0' + table->rows[i].processId);
        EXPECT_EQ(listed, c.want);
        EXPECT_EQ(leftOut, 0);
        // Process 1 passes every filter, so row 0 always holds it, taking its window and flags
        // from owners and its thread count 4 from the entry.
        const TaskRow& first = table->rows[0];
        EXPECT_EQ(first.window, reinterpret_cast<HWND>(0x10));
        EXPECT_EQ(first.hasWindow, 1);
        EXPECT_EQ(first.visible, 1);
        EXPECT_EQ(first.running, 1);
        EXPECT_EQ(first.threadCount, 4u);
        EXPECT_STREQ(first.displayName, L"p1.exe");
    }

    // Rows end at the table's capacity; the rest are counted, not written.
    auto full = NewTable();
    int leftOut = 0;
    // The same process id is given every time, and each call still takes a row until the table is
    // full; the 3 calls past capacity only raise leftOut.
    for (int i = 0; i < kTaskRowCapacity + 3; ++i)
        StartProcessRow(*full, {1, 1, L"same.exe"}, owners, true, false, &leftOut);
    EXPECT_EQ(full->rowCount, kTaskRowCapacity);
    EXPECT_EQ(leftOut, 3);
}

TEST(TaskWindows, SavedProgramsTakeRowsFirstWhenTheyDoNotAllFit)
{
    // Windowed programs in snapshot order; saved.exe and twice.exe are in the database, gone.exe
    // is saved but does not run (its line comes from the merge).
    struct Case {
        const char* label;
        int before, after;  // ordinary windowed programs before and after the saved ones
        int wantLeftOut;
    } cases[] = {
        {"everything fits: snapshot order, nobody left out", 40, 40, 0},
        {"119 ordinary programs and the saved ones last", 119, 0, 23},
        {"saved ones in the middle", 60, 60, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto table = NewTable();
        AddRecord(*table, L"saved.exe", 5);
        AddRecord(*table, L"gone.exe", 2);
        AddRecord(*table, L"twice.exe", 1);
        AddRecord(*table, L"gone.exe", 4);  // the same line as the first gone.exe
        std::vector<std::wstring> names;
        for (int i = 0; i < c.before; ++i) names.push_back(L"app" + std::to_wstring(i) + L".exe");
        names.push_back(L"saved.exe");
        names.push_back(L"twice.exe");
        names.push_back(L"twice.exe");
        names.push_back(L"hidden.exe");  // no window: the filter drops it, whatever the room
        for (int i = 0; i < c.after; ++i) names.push_back(L"late" + std::to_wstring(i) + L".exe");
        WindowOwners owners{};
        std::vector<ProcessEntry> processes;
        for (size_t i = 0; i < names.size(); ++i) {
            // The ids rise with position in the snapshot, so checking that running rows have
            // rising ids later confirms the chosen rows keep the snapshot order.
            const DWORD pid = 0x7FFF0000 + static_cast<DWORD>(i);
            processes.push_back({pid, 1, names[i].c_str()});
            // hidden.exe gets no window owner, so the windowsOnly filter rejects it however much
            // room is left.
            if (names[i] != L"hidden.exe")
                NoteWindowOwner(owners, {reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1000 + i)), pid, false, true,
                                         L"APP", L"App"},
                                false);
        }
        // One flag per process, written by ChooseProcessRows, telling which processes get a row.
        std::unique_ptr<bool[]> chosen(new bool[processes.size()]);
        const int leftOut = ChooseProcessRows(*table, processes.data(), static_cast<int>(processes.size()), owners,
                                              true, false, chosen.get());
        EXPECT_EQ(leftOut, c.wantLeftOut);
        // start serves as StartProcessRow's left-out counter; staying 0 shows every chosen process
        // found a row.
        int start = 0;
        for (size_t i = 0; i < processes.size(); ++i) {
            if (!chosen[i]) continue;
            StartProcessRow(*table, processes[i], owners, true, false, &start);
        }
        EXPECT_EQ(start, 0) << "the chosen ones fit";
        MergeDatabase(*table, true, false);
        FilterAndCompact(*table, true, false, false);
        EXPECT_LE(table->rowCount, kTaskRowCapacity);
        int saved = 0, twice = 0, gone = 0;
        DWORD lastPid = 0;
        bool inOrder = true;
        for (int i = 0; i < table->rowCount; ++i) {
            const TaskRow& row = table->rows[i];
            const std::wstring name = row.exeName;
            // saved.exe must appear once, running and matched to its record with priority 5, even
            // when ordinary programs are left out.
            saved += name == L"saved.exe" && row.running && row.inDatabase && row.priority == 5;
            twice += name == L"twice.exe" && row.running;
            // The two gone.exe records give one not-running line with the later record's priority
            // 4, not 2.
            gone += name == L"gone.exe" && !row.running && row.priority == 4;
            EXPECT_NE(name, L"hidden.exe");
            // Only running rows enter the order check; database lines have processId 0 and come
            // after them.
            if (row.running) {
                inOrder = inOrder && row.processId > lastPid;
                lastPid = row.processId;
            }
        }
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(twice, 2) << "every running copy of a saved program";
        EXPECT_EQ(gone, 1) << "one line for the saved program that does not run, the later record's level";
        EXPECT_TRUE(inOrder) << "the chosen rows keep the snapshot's order";
        if (c.wantLeftOut > 0) {
            EXPECT_EQ(table->rowCount, kTaskRowCapacity) << "the rest fill the table";
        }
    }
}

// Names are lowercased and compared whole against the list: "NK.EXE" matches, "nk.exe " with a
// trailing space and "xnk.exe" do not, and "rapiclnt" matches while "rapiclnt.exe" does not.
TEST(TaskSystemList, NamesAreComparedLowerCasedAndWhole)
{
    struct Case {
        const wchar_t* name;
        bool system;
    } cases[] = {
        {L"nk.exe", true},      {L"NK.EXE", true},         {L"Shell32.exe", true}, {L"tmail.exe", true},
        {L"rapiclnt", true},    {L"rapiclnt.exe", false},  {L"nk.exe ", false},    {L"xnk.exe", false},
        {L"", false},           {L"poutlook.exe", true},   {L"Quikora.exe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        EXPECT_EQ(IsSystemProcess(c.name), c.system);
    }
    wchar_t name[] = L"GWES.EXE";
    EXPECT_TRUE(IsSystemProcess(name));
    // The lowercasing works on a copy, so the caller's "GWES.EXE" keeps its case.
    EXPECT_STREQ(name, L"GWES.EXE") << "the caller's text is not changed";
    std::wstring longName(400, L'a');
    // A 400-unit name is expected to give false.
    EXPECT_FALSE(IsSystemProcess(longName.c_str()));
}

// Kernel and user times are in 100-ns units, turned into whole milliseconds separately and divided
// by the elapsed milliseconds: 1,000,000 each is 100 ms plus 100 ms over 200 ms, 100%; 500,000 is
// 50 ms over 250 ms, 20%; 9,999 each truncates to 0 ms, not 1 ms for the sum; -20,000 is -2 ms
// over 200 ms, -1%.
TEST(TaskFigures, CpuPercentFromTimes)
{
    struct Case {
        int64_t kernel, user;
        DWORD elapsed;
        double want;
    } cases[] = {
        {0, 0, 200, 0.0},
        {1000000, 1000000, 200, 100.0},   // 100 ms + 100 ms over 200 ms
        {500000, 0, 250, 20.0},
        {9999, 9999, 200, 0.0},           // under a millisecond each: truncated
        {-20000, 0, 200, -1.0},
        {1000000, 0, 0, 0.0},             // no elapsed time: no figure rather than infinity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kernel << " " << c.user << " " << c.elapsed);
        EXPECT_DOUBLE_EQ(CpuPercentFromTimes(c.kernel, c.user, c.elapsed), c.want);
    }
}

TEST(TaskFigures, HeapOfMoreThan4000BlocksReportsZero)
{
    for (DWORD blocks : {1u, 3999u, 4000u, 4001u, 5000u}) {
        SCOPED_TRACE(blocks);
        HeapTally tally{};
        // The loop stops at the first false, which is where the tally has given up on a heap of
        // too many blocks.
        for (DWORD i = 0; i < blocks; ++i)
            if (!AddHeapBlock(tally, 16)) break;
        // Up to 4000 blocks the sum is kept, 4000 blocks of 16 giving 64000 bytes; from 4001 the
        // figure is 0.
        EXPECT_EQ(tally.bytes, blocks <= 4000 ? blocks * 16 : 0u);
    }
    HeapTally big{};
    // Two blocks of 0xF0000000 add up past 32 bits, and the sum is expected to hold at 0xFFFFFFFF
    // rather than wrap.
    AddHeapBlock(big, 0xF0000000u);
    AddHeapBlock(big, 0xF0000000u);
    EXPECT_EQ(big.bytes, 0xFFFFFFFFu) << "a sum past 4 GB stays at the top";
}

// A quoted target yields the text inside the quotes, an unquoted one the text before the first
// space; the result must end in ".exe" with that exact case, so "TMAIL.EXE" and ".txt" fail, as do
// an empty target and a lone quote.
TEST(TaskShortcut, ProgramPathFromShortcutTarget)
{
    struct Case {
        const wchar_t* target;
        bool ok;
        const wchar_t* want;
    } cases[] = {
        {L"\\Windows\\tmail.exe", true, L"\\Windows\\tmail.exe"},
        {L"\"\\Program Files\\App\\app.exe\" -x 1", true, L"\\Program Files\\App\\app.exe"},
        {L"\\Windows\\tmail.exe -service", true, L"\\Windows\\tmail.exe"},
        {L"\\My Documents\\notes.txt", false, L""},
        {L"\\Windows\\TMAIL.EXE", false, L""},
        {L"", false, L""},
        {L"\"", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.target));
        // The buffer starts as "x" to show a failed call leaves it empty rather than untouched.
        wchar_t path[kTaskTextChars] = L"x";
        EXPECT_EQ(ProgramPathFromShortcutTarget(c.target, path, kTaskTextChars), c.ok);
        EXPECT_STREQ(path, c.want);
    }
    wchar_t small[8];
    // "\abcdef.exe" has 11 units and needs 12 with its terminator, more than the 8 given, so the
    // call fails and leaves the buffer empty.
    EXPECT_FALSE(ProgramPathFromShortcutTarget(L"\\abcdef.exe", small, 8)) << "a path that does not fit";
    EXPECT_STREQ(small, L"");
}

TEST(TaskShortcut, ExeNameFromPath)
{
    // The name is the text after the last backslash, the whole text when there is none, and empty
    // when the path ends in a backslash.
    EXPECT_STREQ(ExeNameFromPath(L"\\Windows\\tmail.exe"), L"tmail.exe");
    EXPECT_STREQ(ExeNameFromPath(L"tmail.exe"), L"tmail.exe");
    EXPECT_STREQ(ExeNameFromPath(L"\\a\\"), L"");
}
