// The tasks page's operations on a plain table of lines that are not running (no process is
// touched): database toggles, priority steps and programs added by hand, with Settings.db checked
// after each.
#include <gtest/gtest.h>

#include <ce/ce.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qk/runtime.h"

#include "task_table.h"
#include "task_test_support.h"

namespace {

// Every call builds the same path inside the test's own temporary folder, so tests call it freshly
// each time they need the file name.
std::wstring SettingsIn(const TempFolder& dir)
{
    return dir / L"Settings.db";
}

// Builds the expected file as a 16-bit count followed by one 602-byte record per row whose
// inDatabase flag is set, in row order; rows outside the database add nothing. For example, two
// rows with one in the database give 2 + 602 = 604 bytes.
Bytes FileOf(TaskTable& rowsSource)
{
    // The bytes SaveSettings would write for these rows, built by hand.
    Bytes out;
    int n = 0;
    // The count comes before the records in the file, so it is taken in a first pass over the
    // rows.
    for (int i = 0; i < rowsSource.rowCount; ++i) n += rowsSource.rows[i].inDatabase ? 1 : 0;
    PutU16(out, n);
    for (int i = 0; i < rowsSource.rowCount; ++i) {
        const TaskRow& r = rowsSource.rows[i];
        if (!r.inDatabase) continue;
        const Bytes b = RecordBytes(r.title, r.exeName, r.path, r.priority);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

}  // namespace

// Levels run from 0 to 7. Raise moves a level toward 0 and Lower moves it toward 7, so these two
// steps would leave the range and must be refused.
TEST(TaskListOps, PriorityStepsAtTheLimitsChangeNothing)
{
    struct Case {
        const char* label;
        int level;
        PriorityStep step;
    } cases[] = {
        {"+ at 0", 0, PriorityStep::Raise},
        {"- at 7", 7, PriorityStep::Lower},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder dir;
        auto table = NewTable();
        // The row is already in the database, so the save below writes a real record that a
        // rewrite could disturb.
        AddRow(*table, L"a.exe", 0, false, true, true, c.level, true);
        SaveSettings(*table, SettingsIn(dir).c_str());
        const Bytes before = ReadFileBytes(SettingsIn(dir));
        FILETIME beforeTime{};
        WIN32_FILE_ATTRIBUTE_DATA data;
        // If the attribute query fails, beforeTime stays zero and the comparison at the end fails,
        // so the test cannot pass by accident.
        if (GetFileAttributesExW(SettingsIn(dir).c_str(), GetFileExInfoStandard, &data)) beforeTime = data.ftLastWriteTime;
        // A whole copy of the row, so the memcmp below catches a change to any field, not just the
        // level.
        const TaskRow rowBefore = table->rows[0];

        // The null monitor means no window is told of anything.
        const TaskLineChange change = ChangeTaskPriority(*table, 0, c.step, SettingsIn(dir).c_str(), nullptr);
        EXPECT_FALSE(change.changed);
        EXPECT_FALSE(change.databaseChanged);
        EXPECT_EQ(change.priority, c.level);
        EXPECT_EQ(memcmp(&table->rows[0], &rowBefore, sizeof(TaskRow)), 0) << "the row is unchanged";
        EXPECT_EQ(ReadFileBytes(SettingsIn(dir)), before) << "no byte of Settings.db changes";
        ASSERT_TRUE(GetFileAttributesExW(SettingsIn(dir).c_str(), GetFileExInfoStandard, &data));
        // Equal bytes alone would not show that the file was left untouched; an unchanged
        // last-write time shows it was not even rewritten with the same content.
        EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &beforeTime), 0) << "the file is not even rewritten";
    }
}

// Level 3 behaves as the default: stepping away from it puts a line into the database, and coming
// back to it takes the line out, even for a program added by hand.
TEST(TaskListOps, LoweringFrom3PutsIntoTheDatabaseAndBackTo3TakesOut)
{
    TempFolder dir;
    auto table = NewTable();
    // Row a starts at level 3 outside the database. Row b starts at level 3 already in the
    // database.
    AddRow(*table, L"a.exe", 0, false, true, true, 3, false);
    AddRow(*table, L"b.exe", 0, false, true, true, 3, true);  // added by hand
    // A title and path on row a make its record carry more than the exe name, so the byte
    // comparison checks every field.
    wcscpy(table->rows[0].title, L"App A");
    wcscpy(table->rows[0].path, L"\\a.exe");

    struct Step {
        const char* label;
        int row;
        PriorityStep step;
        int wantLevel;
        // In the table below, wantDbChanged is true exactly on the steps where membership in the
        // database flips. Steps that stay inside the database still rewrite the file, as the check
        // at the end of each step shows.
        bool wantInDb, wantDbChanged;
    } steps[] = {
        {"a 3->4", 0, PriorityStep::Lower, 4, true, true},
        {"a 4->5", 0, PriorityStep::Lower, 5, true, false},
        {"a 5->4", 0, PriorityStep::Raise, 4, true, false},
        {"a 4->3", 0, PriorityStep::Raise, 3, false, true},
        {"b 3->2", 1, PriorityStep::Raise, 2, true, false},
        {"b 2->3 takes a hand-added program out", 1, PriorityStep::Lower, 3, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        const TaskLineChange change = ChangeTaskPriority(*table, s.row, s.step, SettingsIn(dir).c_str(), nullptr);
        EXPECT_TRUE(change.changed);
        EXPECT_EQ(change.priority, s.wantLevel);
        EXPECT_EQ(change.inDatabase, s.wantInDb);
        EXPECT_EQ(change.databaseChanged, s.wantDbChanged);
        EXPECT_EQ(table->rows[s.row].priority, s.wantLevel);
        EXPECT_EQ(table->rows[s.row].inDatabase != 0, s.wantInDb);
        // After every step the file must match the rows as they are now, so even a level change
        // inside the database, such as 4 to 5, rewrites the record.
        EXPECT_EQ(ReadFileBytes(SettingsIn(dir)), FileOf(*table));
    }
    // Both rows end outside the database, so the file is only a zero count: two zero bytes.
    EXPECT_EQ(ReadFileBytes(SettingsIn(dir)), (Bytes{0, 0}));
}

// Toggling a line into the database and back out keeps its level, and a line marked as a system
// process is still accepted.
TEST(TaskListOps, DatabaseToggleKeepsThePriorityAndTakesSystemProcesses)
{
    TempFolder dir;
    auto table = NewTable();
    TaskRow& row = AddRow(*table, L"tmail.exe", 0, false, true, true, 6, false);
    // Marked as a system process on purpose: the toggle below must still work for it.
    row.isSystem = 1;
    wcscpy(row.path, L"\\Windows\\tmail.exe");

    TaskLineChange change = AddDeleteTaskFromDataBase(*table, 0, SettingsIn(dir).c_str(), nullptr);
    EXPECT_TRUE(change.changed);
    EXPECT_TRUE(change.databaseChanged);
    EXPECT_TRUE(change.inDatabase);
    EXPECT_EQ(change.priority, 6);
    // Image 13 marks a line in the database and image 14 a line outside it, as the two checks
    // show.
    EXPECT_EQ(DatabaseIndicatorImage(change.inDatabase), 13);
    Bytes want;
    PutU16(want, 1);
    // The title was never set, so the record's title field is all zeros. The level 6 goes into the
    // record unchanged.
    const Bytes r = RecordBytes(L"", L"tmail.exe", L"\\Windows\\tmail.exe", 6);
    want.insert(want.end(), r.begin(), r.end());
    EXPECT_EQ(ReadFileBytes(SettingsIn(dir)), want);

    change = AddDeleteTaskFromDataBase(*table, 0, SettingsIn(dir).c_str(), nullptr);
    EXPECT_FALSE(change.inDatabase);
    EXPECT_EQ(DatabaseIndicatorImage(change.inDatabase), 14);
    EXPECT_EQ(table->rows[0].priority, 6);
    // Taking the only line out leaves just the zero count, yet the row keeps level 6.
    EXPECT_EQ(ReadFileBytes(SettingsIn(dir)), (Bytes{0, 0}));
}

TEST(TaskListOps, LinesOutsideTheListAreRefused)
{
    TempFolder dir;
    auto table = NewTable();
    AddRow(*table, L"a.exe", 0, false, true, true, 3, false);
    // With one row, 1 is the first index past the end. -1, 100 and 1000 probe below and far above
    // the list.
    for (int line : {-1, 1, 100, 1000}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(AddDeleteTaskFromDataBase(*table, line, SettingsIn(dir).c_str(), nullptr).changed);
        EXPECT_FALSE(ChangeTaskPriority(*table, line, PriorityStep::Lower, SettingsIn(dir).c_str(), nullptr).changed);
    }
    // No Settings.db was ever created, so each refusal happens before any save.
    EXPECT_FALSE(FileExists(SettingsIn(dir)));
}

// Adding a program by path appends a row and saves at once. The exe name is the last path part,
// the title is that name without ".exe", and the shown name is cut to 12 characters plus "...".
TEST(TaskListOps, AddProgramAppendsADatabaseLineAndSaves)
{
    TempFolder dir;
    auto table = NewTable();
    AddRow(*table, L"tmail.exe", 0, false, true, true);
    const AddProgramResult result =
        AddProgramToList(*table, nullptr, L"\\Program Files\\Tools\\verylongprogramname.exe", SettingsIn(dir).c_str());
    ASSERT_EQ(result.outcome, AddProgramOutcome::Added);
    ASSERT_EQ(result.row, 1);
    const TaskRow& row = table->rows[1];
    EXPECT_STREQ(row.exeName, L"verylongprogramname.exe");
    EXPECT_STREQ(row.title, L"verylongprogramname");
    // "verylongprog" is the first 12 characters of the title.
    EXPECT_STREQ(row.displayName, L"verylongprog...");
    EXPECT_STREQ(row.path, L"\\Program Files\\Tools\\verylongprogramname.exe");
    // A program added by hand starts at level 3, counts as windowed and not running, and is put
    // straight into the database.
    EXPECT_EQ(row.priority, 3);
    EXPECT_EQ(row.inDatabase, 1);
    EXPECT_EQ(row.running, 0);
    EXPECT_EQ(row.hasWindow, 1);
    Bytes want;
    PutU16(want, 1);
    const Bytes r = RecordBytes(L"verylongprogramname", L"verylongprogramname.exe",
                                L"\\Program Files\\Tools\\verylongprogramname.exe", 3);
    want.insert(want.end(), r.begin(), r.end());
    // Only the new row is written: the file holds a count of 1 and one record.
    EXPECT_EQ(ReadFileBytes(SettingsIn(dir)), want);

    // The name comparison is case-sensitive: TMAIL.EXE is another program.
    const AddProgramResult upper = AddProgramToList(*table, nullptr, L"\\Windows\\TMAIL.EXE", SettingsIn(dir).c_str());
    EXPECT_EQ(upper.outcome, AddProgramOutcome::Added);
    // The original row, the added one and the upper-case one make three rows.
    EXPECT_EQ(table->rowCount, 3);
}

// The path is read from the shortcut's target. The quotes around it and the argument after it are
// dropped.
TEST(TaskListOps, AddProgramFromAShortcutWithAQuotedTargetAndArguments)
{
    TempFolder dir;
    const std::wstring link = dir / L"App.lnk";
    // The target string holds a quoted path followed by "-start".
    ASSERT_TRUE(ce::SHCreateShortcut(link.c_str(), L"\"\\Program Files\\App\\app.exe\" -start"));

    auto table = NewTable();
    const AddProgramResult result = AddProgramToList(*table, nullptr, link.c_str(), SettingsIn(dir).c_str());
    ASSERT_EQ(result.outcome, AddProgramOutcome::Added);
    EXPECT_STREQ(table->rows[0].path, L"\\Program Files\\App\\app.exe");
    EXPECT_STREQ(table->rows[0].exeName, L"app.exe");
    EXPECT_STREQ(table->rows[0].title, L"app");
}

namespace {

// A stand-in for the monitor's window: it records, for each refresh message, what Settings.db
// held when the message arrived.
struct RefreshRecorder {
    // Static, so Proc, which is a plain window procedure with no object, can reach it.
    static inline std::wstring settingsPath;
    // One entry per refresh message: the file's bytes at the moment the message arrived.
    static inline std::vector<Bytes> seen;

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The check for zero keeps a zero message id from matching WM_NULL traffic.
        if (message == RefreshMessage() && message != 0) {
            seen.push_back(ReadFileBytes(settingsPath));
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

}  // namespace

// The test pumps no messages, so an entry in seen can appear only if the notification reaches Proc
// before the operation returns. Each entry therefore shows the file exactly as it was when the
// monitor was told.
TEST(TaskListOps, MonitorIsToldAfterTheFileIsWrittenAndOnlyOnChange)
{
    TempFolder dir;
    RefreshRecorder::settingsPath = SettingsIn(dir);
    RefreshRecorder::seen.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RefreshRecorder::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QKREFRESHRECORDER";
    RegisterClassW(&wc);
    // A message-only window: it can receive messages but is never shown.
    HWND monitor = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(monitor, nullptr);

    auto table = NewTable();
    // Level 1 inside the database. Raising it to 0 keeps the line in the database but changes the
    // record, and that change alone must tell the monitor.
    AddRow(*table, L"a.exe", 0, false, true, true, 1, true);
    ChangeTaskPriority(*table, 0, PriorityStep::Raise, SettingsIn(dir).c_str(), monitor);
    ASSERT_EQ(RefreshRecorder::seen.size(), 1u);
    Bytes want;
    PutU16(want, 1);
    // Empty title and path, since AddRow sets neither. The level is now 0.
    Bytes r = RecordBytes(L"", L"a.exe", L"", 0);
    want.insert(want.end(), r.begin(), r.end());
    EXPECT_EQ(RefreshRecorder::seen[0], want) << "the file is whole before the monitor is told";

    // Already at 0: nothing changes, so nothing is saved or sent.
    ChangeTaskPriority(*table, 0, PriorityStep::Raise, SettingsIn(dir).c_str(), monitor);
    EXPECT_EQ(RefreshRecorder::seen.size(), 1u) << "a step past level 0 tells nobody";

    AddDeleteTaskFromDataBase(*table, 0, SettingsIn(dir).c_str(), monitor);
    ASSERT_EQ(RefreshRecorder::seen.size(), 2u);
    // By the time the monitor hears of the removal, the file already holds only the zero count.
    EXPECT_EQ(RefreshRecorder::seen[1], (Bytes{0, 0}));

    // This call is given no monitor window, so the count of messages cannot grow.
    AddProgramToList(*table, nullptr, L"\\added.exe", SettingsIn(dir).c_str());
    EXPECT_EQ(RefreshRecorder::seen.size(), 2u) << "an added program is not announced";
    DestroyWindow(monitor);
}

namespace {

// Settings.db with the records of count programs that are not running, each with its own title,
// path and level.
Bytes SavedRecords(int count)
{
    // For 30 records the result is 2 + 30 × 602 = 18062 bytes, with levels cycling 0 through 7 by
    // i % 8.
    Bytes out;
    PutU16(out, count);
    for (int i = 0; i < count; ++i) {
        const std::wstring n = std::to_wstring(i);
        const Bytes r = RecordBytes(L"Saved " + n, L"saved" + n + L".exe", L"\\Program Files\\saved" + n + L".exe", i % 8);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Empty when the two are equal; otherwise where they first differ (602-byte records after the count).
std::string FirstDifference(const Bytes& got, const Bytes& want)
{
    // Scans to the first unequal byte, or to the end of the shorter buffer.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    // Only equal sizes with no differing byte count as a match. A buffer that is a prefix of the
    // other is reported.
    if (i == got.size() && i == want.size()) return "";
    // The 2-byte count comes first, so index i falls in record (i − 2) / 602. For example, i = 606
    // gives record 1 at offset 2, and i below 2 is inside the count, shown as record −1.
    const long record = i < 2 ? -1 : static_cast<long>((i - 2) / 602);
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", first difference at byte " +
           std::to_string(i) + " (record " + std::to_string(record) + ", offset " +
           std::to_string(i < 2 ? i : (i - 2) % 602) + ")";
}

}  // namespace

TEST(TaskListOps, SavedRecordsSurviveAPriorityStepWhateverRunsBesideThem)
{
    // The main program's list built from plain processes: windowless ones (which the list never
    // shows) and windowed ones, then 30 saved programs that are not running. Whether or not the
    // saved programs find room in the list, a priority step must rewrite Settings.db with all of
    // them, byte for byte, beside the changed program; stepping back leaves the file as it was.
    struct Case {
        const char* label;
        int windowless, windowed;
        int wantRows;
    } cases[] = {
        {"90 windowless and 20 windowed: room for every saved program", 90, 20, 50},
        {"100 windowed: no room for any", 0, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder dir;
        const std::wstring path = SettingsIn(dir);
        const Bytes saved = SavedRecords(30);
        // The saved programs exist only in the file at first. LoadSettings reads them into the
        // table's database.
        ASSERT_TRUE(WriteFileBytes(path, saved));

        auto table = NewTable();
        LoadSettings(*table, path.c_str());
        ASSERT_EQ(table->databaseCount, 30);
        WindowOwners owners{};
        const DWORD firstPid = 0x7FFF0000;  // no process of the machine
        // Windowed process i gets pid firstPid + windowless + i, the same pid the loop below gives
        // the app rows. So only the app rows have an owning window.
        for (int i = 0; i < c.windowed; ++i)
            NoteWindowOwner(owners, {reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x1000 + i)),
                                     firstPid + c.windowless + i, false, true, L"APP", L"App"},
                            false);
        int leftOut = 0;
        for (int i = 0; i < c.windowless + c.windowed; ++i) {
            const std::wstring name = (i < c.windowless ? L"svc" : L"app") + std::to_wstring(i) + L".exe";
            // leftOut must stay zero: every process gets a row before filtering.
            StartProcessRow(*table, {firstPid + i, 1, name.c_str()}, owners, true, false, &leftOut);
        }
        EXPECT_EQ(leftOut, 0);
        MergeDatabase(*table, true, false);
        // Afterwards the first case holds 20 windowed rows plus the 30 saved programs. The second
        // case holds 100 windowed rows and no saved program as a row, yet the saved programs must
        // still reach the file.
        FilterAndCompact(*table, true, false, false);
        ASSERT_EQ(table->rowCount, c.wantRows);
        // The first row is the first windowed program, so every windowless one was filtered out.
        EXPECT_EQ(std::wstring(table->rows[0].exeName), L"app" + std::to_wstring(c.windowless) + L".exe");

        // "-" on the sixth line: a windowed program goes from level 3 to 4 and into the database.
        const int line = 5;
        const TaskLineChange change = ChangeTaskPriority(*table, line, PriorityStep::Lower, path.c_str(), nullptr);
        ASSERT_TRUE(change.changed);
        ASSERT_TRUE(change.databaseChanged);
        const TaskRow& stepped = table->rows[line];
        Bytes want;
        PutU16(want, 31);
        // The stepped program's record comes first. The 30 old records follow byte for byte,
        // without their old count: the skip of 2 bytes below drops it.
        const Bytes added = RecordBytes(stepped.title, stepped.exeName, stepped.path, 4);
        want.insert(want.end(), added.begin(), added.end());
        want.insert(want.end(), saved.begin() + 2, saved.end());
        EXPECT_EQ(FirstDifference(ReadFileBytes(path), want), "")
            << "the stepped program first (row order), then the 30 as before";

        ChangeTaskPriority(*table, line, PriorityStep::Raise, path.c_str(), nullptr);
        // Stepping back takes the program out again, so the file is exactly the one written before
        // the test began.
        EXPECT_EQ(FirstDifference(ReadFileBytes(path), saved), "") << "back at level 3: the file is the one the owner had";
    }
}

// These cases are values of now, the last paint and the last refresh. A paint a few milliseconds
// after a refresh counts as the refresh's own paint; a later paint means the owner touched the
// page and delays the figures.
TEST(TaskFiguresTimer, FiguresComeOnEveryTickWhileNobodyTouchesThePage)
{
    // Ticks of the 3500 ms timer; the refresh's own paint begins a few milliseconds after it.
    struct Case {
        const char* label;
        DWORD now, lastPaint, lastRefresh;
        bool refreshedBefore;
        bool due;
    } cases[] = {
        {"first tick, the page painted when it was opened", 10000, 6400, 0, false, true},
        {"first tick, the page painted 2 s ago", 10000, 8000, 0, false, false},
        {"next tick after a refresh and its own paint", 13500, 10015, 10000, true, true},
        {"a tick that comes a few ms early", 13490, 10015, 10000, true, true},
        {"the owner scrolled 1 s ago", 13500, 12500, 10000, true, false},
        {"the owner scrolled 2.95 s ago", 13500, 10550, 10000, true, false},
        {"the owner's paint long ago", 17000, 11000, 10000, true, true},
        {"across the tick counter's wrap", 3400, 0xFFFFFFF0u, 0xFFFFFFE0u, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // This is a pure function of the four values, so no timer or window is needed.
        EXPECT_EQ(CpuFiguresDue(c.now, c.lastPaint, c.lastRefresh, c.refreshedBefore), c.due);
    }
}

// A list read on the list thread was built from the database and the rows as they were when it
// was asked: it is put in place only while the table's database is that one, byte for byte, and
// no operation of the owner changed the rows since. New CPU figures do not make it stale.
TEST(TaskListRead, ReadFitsOnlyWhileNothingItWasBuiltFromChanged)
{
    struct Case {
        const char* label;
        // Each case gets the settings path of its own fresh folder, and that path may be ignored.
        void (*change)(TaskTable&, const wchar_t* settings);
        bool fits;
    } cases[] = {
        {"nothing changed", [](TaskTable&, const wchar_t*) {}, true},
        {"new CPU figures",
         [](TaskTable& t, const wchar_t*) {
             auto sampler = std::make_unique<CpuSampler>();
             auto sample = std::make_unique<CpuSample>();
             sample->tick = 1000;
             ApplyCpuSample(t, *sampler, *sample);
             // Only the figures change: CPU usage is not among what the read was built from.
             t.rows[0].cpuUsage = 12.5;
         },
         true},
        {"bytes past the last record", [](TaskTable& t, const wchar_t*) { t.database[5].priority = 6; }, true},
        {"a line taken into the database",
         [](TaskTable& t, const wchar_t* s) { AddDeleteTaskFromDataBase(t, 0, s, nullptr); }, false},
        {"a line taken out of the database",
         [](TaskTable& t, const wchar_t* s) { AddDeleteTaskFromDataBase(t, 2, s, nullptr); }, false},
        {"a level stepped", [](TaskTable& t, const wchar_t* s) { ChangeTaskPriority(t, 1, PriorityStep::Lower, s, nullptr); },
         false},
        {"a level stepped and back: rows and database as before",
         [](TaskTable& t, const wchar_t* s) {
             ChangeTaskPriority(t, 1, PriorityStep::Lower, s, nullptr);
             ChangeTaskPriority(t, 1, PriorityStep::Raise, s, nullptr);
         },
         false},
        {"a program added by hand",
         [](TaskTable& t, const wchar_t* s) { AddProgramToList(t, nullptr, L"\\Programs\\added.exe", s); }, false},
        {"a saved level changed in the database only", [](TaskTable& t, const wchar_t*) { t.database[0].priority = 1; },
         false},
        {"a saved path changed in the database only",
         [](TaskTable& t, const wchar_t*) { t.database[0].path[3] = L'X'; }, false},
        {"the database emptied (revert)", [](TaskTable& t, const wchar_t*) { t.databaseCount = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder dir;
        auto table = NewTable();
        AddRow(*table, L"a.exe", 0, false, true, true);
        AddRow(*table, L"b.exe", 0, false, true, true);
        AddRow(*table, L"saved.exe", 0, false, true, true, 2, true);
        // Only saved.exe is flagged as in the database, hence one record.
        BuildDatabaseFromRows(*table);  // the database the rows were merged from
        ASSERT_EQ(table->databaseCount, 1);
        auto request = std::make_unique<TaskListRequest>();
        MakeTaskListRequest(*table, *request);
        // A fresh request must fit at once. Otherwise no case below would test anything.
        EXPECT_TRUE(TaskListFits(*request, *table));
        c.change(*table, SettingsIn(dir).c_str());
        EXPECT_EQ(TaskListFits(*request, *table), c.fits);
    }
}

namespace {

// An icon of its own (destroyable), and whether a handle still names a live icon.
HICON NewIcon()
{
    // CopyIcon returns a handle the caller owns and may destroy, unlike the shared icon that
    // LoadIconW returns.
    return CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
}

bool IconAlive(HICON icon)
{
    ICONINFO info{};
    // A destroyed icon makes GetIconInfo fail. On success it creates bitmaps that the caller must
    // delete, and the next two lines delete them so each probe leaks nothing.
    if (!GetIconInfo(icon, &info)) return false;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return true;
}

}  // namespace

// A built list put in place hands its rows and icons to the table, and the table's rows put
// aside go to the built table with theirs, which are destroyed when it is dropped (or built
// again); a read that is dropped destroys its own. Its sample gives the figures, unless a newer
// sample came first.
TEST(TaskListRead, IconsHaveOneOwnerAtATime)
{
    auto table = NewTable();
    auto built = NewTable();
    const HICON old[2] = {NewIcon(), NewIcon()};
    AddRow(*table, L"old1.exe", 10, true, true, true).fileInfo.hIcon = old[0];
    AddRow(*table, L"old2.exe", 20, true, true, true).fileInfo.hIcon = old[1];
    const HICON fresh[3] = {NewIcon(), NewIcon(), NewIcon()};
    for (int i = 0; i < 3; ++i)
        AddRow(*built, L"new" + std::to_wstring(i) + L".exe", 30 + i, true, true, true).fileInfo.hIcon = fresh[i];
    // A flag on the built table that must be carried over to the table when the list is put in
    // place.
    built->databaseUnlisted[4] = 1;
    for (HICON icon : old) ASSERT_TRUE(IconAlive(icon));
    for (HICON icon : fresh) ASSERT_TRUE(IconAlive(icon));

    auto sampler = std::make_unique<CpuSampler>();
    auto sample = std::make_unique<CpuSample>();
    sample->tick = 5000;
    // The table takes the three built rows, and the built table receives the table's two old rows.
    // The sample counts as the first one.
    ApplyTaskList(*table, *sampler, *built, *sample);
    ASSERT_EQ(table->rowCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->rows[i].fileInfo.hIcon, fresh[i]);
        EXPECT_EQ(table->rows[i].processId, 30u + i);
    }
    EXPECT_EQ(table->databaseUnlisted[4], 1);
    EXPECT_EQ(sampler->samples, 1u);
    ASSERT_EQ(built->rowCount, 2) << "the rows put aside, with their icons";
    EXPECT_EQ(built->rows[0].fileInfo.hIcon, old[0]);
    EXPECT_EQ(built->rows[1].fileInfo.hIcon, old[1]);
    DropTaskList(*built);
    EXPECT_EQ(built->rowCount, 0);
    // Dropping the built table destroys the icons of the rows put aside.
    for (HICON icon : old) EXPECT_FALSE(IconAlive(icon)) << "dropped with their rows";
    // The fresh icons now belong to the table, so the drop leaves them alone.
    for (HICON icon : fresh) EXPECT_TRUE(IconAlive(icon)) << "the table's";

    // A read whose sample is older than one added meanwhile: the rows, but not the sample.
    auto later = std::make_unique<CpuSample>();
    later->tick = 6000;
    AddCpuSample(*sampler, *later);
    // The built table was emptied by the drop, so this row becomes the whole next read. It has no
    // icon.
    AddRow(*built, L"again.exe", 40, true, true, true);
    sample->tick = 5500;
    // The read's sample, tick 5500, is older than the added 6000, so the rows are applied but the
    // sampler keeps 6000.
    ApplyTaskList(*table, *sampler, *built, *sample);
    EXPECT_EQ(table->rowCount, 1);
    EXPECT_STREQ(table->rows[0].exeName, L"again.exe");
    EXPECT_EQ(sampler->samples, 2u) << "the interval only runs forward";
    EXPECT_EQ(sampler->latest.tick, 6000u);
    // The three rows with the fresh icons moved from the table to the built table.
    EXPECT_EQ(built->rowCount, 3);

    // A read built again drops what the built table held first.
    auto request = std::make_unique<TaskListRequest>();
    MakeTaskListRequest(*table, *request);
    // Building into a table that still holds rows first destroys their icons, here the fresh ones.
    BuildTaskList(*request, *built, *sample);
    for (HICON icon : fresh) EXPECT_FALSE(IconAlive(icon)) << "destroyed by the next read";

    const HICON dropped = NewIcon();
    AddRow(*built, L"dropped.exe", 50, true, true, true).fileInfo.hIcon = dropped;
    DropTaskList(*built);
    EXPECT_EQ(built->rowCount, 0);
    EXPECT_FALSE(IconAlive(dropped)) << "a dropped read destroys its icons";
    // Dropping the built table destroys only its own icon. The table's single row stays.
    EXPECT_EQ(table->rowCount, 1) << "the table is not touched";
}
