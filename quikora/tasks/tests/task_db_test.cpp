// Settings.db byte for byte: files written by SaveSettings compared with bytes built by hand, and
// hand-made files read by LoadSettings.
#include <gtest/gtest.h>

#include <cstring>

#include "task_table.h"
#include "task_test_support.h"

namespace {

// Copies at most 20 units, because a name that fills all 20 units of exeName is stored with no
// terminator, and reading on would run into the path at offset 80.
std::wstring RecordExe(const TaskDbRecord& r)
{
    return std::wstring(r.exeName, wcsnlen(r.exeName, 20));
}

std::wstring RecordTitle(const TaskDbRecord& r)
{
    // Same 20-unit cap as RecordExe: a 20-unit title fills its field and has no terminator.
    return std::wstring(r.title, wcsnlen(r.title, 20));
}

// Compares byte by byte, so it also catches stray bytes in the high half of wide characters and in
// the priority.
bool AllZero(const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

}  // namespace

TEST(TaskDbFormat, RecordLayoutIsTheFileLayout)
{
    // 602 = 40 bytes of title + 40 of exe name + 520 of path + 2 of priority. The offsets below
    // prove there is no padding, so a record can be written to the file as one block.
    EXPECT_EQ(sizeof(TaskDbRecord), 602u);
    EXPECT_EQ(offsetof(TaskDbRecord, title), 0u);
    EXPECT_EQ(offsetof(TaskDbRecord, exeName), 40u);
    EXPECT_EQ(offsetof(TaskDbRecord, path), 80u);
    EXPECT_EQ(offsetof(TaskDbRecord, priority), 600u);
}

TEST(TaskDbFormat, EmptyDatabaseIsTwoZeroBytes)
{
    TempFolder dir;
    auto table = NewTable();
    AddRow(*table, L"a.exe", 1, true, true, true);  // not in the database
    SaveSettings(*table, (dir / L"Settings.db").c_str());
    // With no row marked for the database, the file holds only the two-byte count of zero and no
    // records.
    EXPECT_EQ(ReadFileBytes(dir / L"Settings.db"), (Bytes{0x00, 0x00}));
    EXPECT_EQ(table->databaseCount, 0);
}

// Each case: one row in the database; the file must be the count 1 and the record built by hand.
TEST(TaskDbFormat, SavedRecordsMatchBytesWrittenByHand)
{
    struct Case {
        const wchar_t* label;
        std::wstring exeName, title, path;
        int priority;
        std::wstring wantExe, wantTitle;
    } cases[] = {
        {L"plain", L"tmail.exe", L"Messaging", L"\\Windows\\tmail.exe", 3, L"tmail.exe", L"Messaging"},
        // exactly 20 units: no terminator, the path starts at once at offset 80
        {L"20-unit exe", L"abcdefghijklmnop.exe", L"T", L"\\p\\abcdefghijklmnop.exe", 4, L"abcdefghijklmnop.exe",
         L"T"},
        // 25 units of title are stored as 20
        {L"25-unit title", L"x.exe", L"ABCDEFGHIJKLMNOPQRSTUVWXY", L"\\x.exe", 1, L"x.exe", L"ABCDEFGHIJKLMNOPQRST"},
        {L"priority 7", L"low.exe", L"Low", L"\\low.exe", 7, L"low.exe", L"Low"},
        {L"priority 0", L"high.exe", L"High", L"\\high.exe", 0, L"high.exe", L"High"},
    };
    for (const Case& c : cases) {
        // Narrows the label by casting each wide unit to a char. This is enough here because every
        // label is plain ASCII.
        SCOPED_TRACE(testing::Message() << "case " << std::string(c.label, c.label + wcslen(c.label)));
        TempFolder dir;
        auto table = NewTable();
        // The final true puts the row in the database. The 7 is the same in every case and does
        // not reach the file.
        TaskRow& row = AddRow(*table, c.exeName, 7, true, true, true, c.priority, true);
        wcscpy(row.title, c.title.c_str());
        wcscpy(row.path, c.path.c_str());
        SaveSettings(*table, (dir / L"Settings.db").c_str());

        Bytes want;
        PutU16(want, 1);
        // The expected record uses the cut title and exe name, but the path as given: in these
        // cases only the 20-unit name fields are shortened.
        const Bytes record = RecordBytes(c.wantTitle, c.wantExe, c.path, c.priority);
        want.insert(want.end(), record.begin(), record.end());
        const Bytes got = ReadFileBytes(dir / L"Settings.db");
        // 604 bytes means exactly one record follows the count, with nothing after it.
        ASSERT_EQ(got.size(), 2u + 602u);
        EXPECT_EQ(got, want);
        // The last two bytes of the record are the priority.
        EXPECT_EQ(got[2 + 600], static_cast<unsigned char>(c.priority));
        EXPECT_EQ(got[2 + 601], 0);
    }
}

TEST(TaskDbFormat, TwentyUnitNameHasNoTerminatorAndPathFollowsAtOnce)
{
    TempFolder dir;
    auto table = NewTable();
    TaskRow& row = AddRow(*table, L"abcdefghijklmnop.exe", 7, true, true, true, 3, true);
    wcscpy(row.path, L"\\Q.exe");
    SaveSettings(*table, (dir / L"Settings.db").c_str());
    const Bytes got = ReadFileBytes(dir / L"Settings.db");
    ASSERT_EQ(got.size(), 604u);
    // Unit 19 of the name is its last character 'e'; unit 0 of the path '\' follows directly.
    EXPECT_EQ(got[2 + 40 + 38], 'e');
    // The high byte of 'e' is zero, and the next byte after it already belongs to the path.
    EXPECT_EQ(got[2 + 40 + 39], 0);
    EXPECT_EQ(got[2 + 80], '\\');

    // Read back, the name is exactly those 20 units and the record is whole.
    auto loaded = NewTable();
    LoadSettings(*loaded, (dir / L"Settings.db").c_str());
    ASSERT_EQ(loaded->databaseCount, 1);
    // RecordExe stops at 20 units. Without that limit, the unterminated name would read on into
    // the path "\Q.exe".
    EXPECT_EQ(RecordExe(loaded->database[0]), L"abcdefghijklmnop.exe");
    EXPECT_STREQ(loaded->database[0].path, L"\\Q.exe");
}

TEST(TaskDbFormat, RowsInTheDatabaseAreSavedInRowOrderTwiceForOneName)
{
    TempFolder dir;
    auto table = NewTable();
    AddRow(*table, L"a.exe", 1, true, true, true, 5, true);
    AddRow(*table, L"b.exe", 2, true, true, true, 2, false);
    // Rows are not merged by name: both a.exe rows are saved, in row order, with their own
    // priorities 5 and 6. b.exe, whose last argument is false, is left out, so the count is 2.
    AddRow(*table, L"a.exe", 3, true, true, true, 6, true);
    SaveSettings(*table, (dir / L"Settings.db").c_str());
    Bytes want;
    PutU16(want, 2);
    for (const Bytes& r : {RecordBytes(L"", L"a.exe", L"", 5), RecordBytes(L"", L"a.exe", L"", 6)})
        want.insert(want.end(), r.begin(), r.end());
    EXPECT_EQ(ReadFileBytes(dir / L"Settings.db"), want);
}

TEST(TaskDbFormat, HandWrittenFileReadsBack)
{
    TempFolder dir;
    Bytes file;
    PutU16(file, 2);
    for (const Bytes& r : {RecordBytes(L"Word", L"pword.exe", L"\\Windows\\pword.exe", 2),
                           RecordBytes(L"ABCDEFGHIJKLMNOPQRST", L"abcdefghijklmnop.exe", L"\\a.exe", 7)})
        file.insert(file.end(), r.begin(), r.end());
    ASSERT_TRUE(WriteFileBytes(dir / L"Settings.db", file));

    auto table = NewTable();
    LoadSettings(*table, (dir / L"Settings.db").c_str());
    ASSERT_EQ(table->databaseCount, 2);
    EXPECT_EQ(RecordExe(table->database[0]), L"pword.exe");
    EXPECT_EQ(RecordTitle(table->database[0]), L"Word");
    EXPECT_STREQ(table->database[0].path, L"\\Windows\\pword.exe");
    EXPECT_EQ(table->database[0].priority, 2);
    EXPECT_EQ(RecordTitle(table->database[1]), L"ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(RecordExe(table->database[1]), L"abcdefghijklmnop.exe");
    EXPECT_EQ(table->database[1].priority, 7);
    // The database holds 100 records: 2 read here and 98 left entirely zero.
    EXPECT_TRUE(AllZero(&table->database[2], sizeof(TaskDbRecord) * 98)) << "records beyond the count";

    // Saved again unchanged, the file is the same bytes.
    for (int i = 0; i < 2; ++i) {
        // Rebuilds the rows from the loaded records. The final true marks each row for the
        // database, so the next save writes both records again.
        TaskRow& row = AddRow(*table, RecordExe(table->database[i]), 0, false, true, true,
                              table->database[i].priority, true);
        wcscpy(row.title, RecordTitle(table->database[i]).c_str());
        wcscpy(row.path, table->database[i].path);
    }
    SaveSettings(*table, (dir / L"Again.db").c_str());
    // The round trip includes the full 20-unit title. The fact that the bytes match shows the
    // title is written back without a terminator, just as it was read.
    EXPECT_EQ(ReadFileBytes(dir / L"Again.db"), file);
}

TEST(TaskDbFormat, CountAbove100ReadsTheFirst100)
{
    TempFolder dir;
    Bytes file;
    PutU16(file, 150);
    for (int i = 0; i < 150; ++i) {
        const Bytes r = RecordBytes(L"", L"p" + std::to_wstring(i) + L".exe", L"", i % 8);
        file.insert(file.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(WriteFileBytes(dir / L"Settings.db", file));
    auto table = NewTable();
    // Cleared before the read, so any change the read makes to it shows up in the check at the
    // end.
    table->rowCount = 0;
    LoadSettings(*table, (dir / L"Settings.db").c_str());
    EXPECT_EQ(table->databaseCount, 100);
    EXPECT_EQ(RecordExe(table->database[0]), L"p0.exe");
    EXPECT_EQ(RecordExe(table->database[99]), L"p99.exe");
    // Record 99 was written with 99 % 8 = 3.
    EXPECT_EQ(table->database[99].priority, 99 % 8);
    EXPECT_EQ(table->rowCount, 0) << "nothing written past the database";
}

// A file shorter than its count keeps only its whole records; everything after them stays zero,
// whatever the table held before.
TEST(TaskDbFormat, ShortFileLeavesZeros)
{
    struct Case {
        const char* label;
        size_t cut;              // bytes of the file kept
        int wantCount;
    } cases[] = {
        {"no bytes", 0, 0},
        {"half a count", 1, 0},
        {"count only", 2, 0},
        {"one record and a half", 2 + 602 + 301, 1},
        {"two records, priority missing", 2 + 602 + 600, 1},
        {"two whole records of three", 2 + 2 * 602, 2},
    };
    Bytes full;
    PutU16(full, 3);
    for (int i = 0; i < 3; ++i) {
        const Bytes r = RecordBytes(L"T" + std::to_wstring(i), L"e" + std::to_wstring(i) + L".exe", L"\\x", 5);
        full.insert(full.end(), r.begin(), r.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder dir;
        ASSERT_TRUE(WriteFileBytes(dir / L"Settings.db", Bytes(full.begin(), full.begin() + c.cut)));
        auto table = NewTable();
        // Filling with 0xAB means the check below passes only if LoadSettings clears every record
        // after the last whole one.
        memset(table->database, 0xAB, sizeof(table->database));  // what an earlier read left
        LoadSettings(*table, (dir / L"Settings.db").c_str());
        EXPECT_EQ(table->databaseCount, c.wantCount);
        for (int i = 0; i < c.wantCount; ++i) EXPECT_EQ(table->database[i].priority, 5) << "record " << i;
        // When wantCount is 0, this covers all 100 records.
        EXPECT_TRUE(AllZero(&table->database[c.wantCount], sizeof(TaskDbRecord) * (100 - c.wantCount)));
    }
}

TEST(TaskDbFormat, PriorityOutsideTheLevelsReadsAsNormal)
{
    TempFolder dir;
    Bytes file;
    PutU16(file, 3);
    for (int p : {8, -1, 6}) {
        const Bytes r = RecordBytes(L"", L"a.exe", L"", p);
        file.insert(file.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(WriteFileBytes(dir / L"Settings.db", file));
    auto table = NewTable();
    LoadSettings(*table, (dir / L"Settings.db").c_str());
    ASSERT_EQ(table->databaseCount, 3);
    // Priority 8 and priority -1 both fall outside the levels 0 to 7 that are saved elsewhere, and
    // both come back as 3.
    EXPECT_EQ(table->database[0].priority, 3);
    EXPECT_EQ(table->database[1].priority, 3);
    // Priority 6 is a valid level and is kept unchanged.
    EXPECT_EQ(table->database[2].priority, 6);
}

TEST(TaskDbFormat, MissingFileLeavesTheCountAndEmptiesTheRecords)
{
    TempFolder dir;
    auto table = NewTable();
    AddRecord(*table, L"old.exe", 2);
    table->databaseCount = 0;  // as the main program sets it before its read
    LoadSettings(*table, (dir / L"Settings.db").c_str());
    EXPECT_EQ(table->databaseCount, 0);
    // Even with no file to read, the record written by AddRecord is cleared from all 100 slots.
    EXPECT_TRUE(AllZero(table->database, sizeof(table->database)));

    static constexpr SettingsReadLog kLog{1, L"%d", L"%d %s %d"};
    table->databaseCount = 7;
    // ReadSettingsFile reports the missing file by returning false and does not reset the count.
    EXPECT_FALSE(ReadSettingsFile(*table, (dir / L"Settings.db").c_str(), kLog));
    EXPECT_EQ(table->databaseCount, 7) << "the caller's count stays";
}

TEST(TaskDbSave, ReplacesTheOldFileWholeAndLeavesNothingBeside)
{
    TempFolder dir;
    const std::wstring path = dir / L"Settings.db";
    auto table = NewTable();
    AddRow(*table, L"a.exe", 1, true, true, true, 5, true);
    AddRow(*table, L"b.exe", 2, true, true, true, 1, true);
    SaveSettings(*table, path.c_str());
    // 1206 bytes: the count plus the two records.
    ASSERT_EQ(ReadFileBytes(path).size(), 2u + 2 * 602u);

    table->rows[1].inDatabase = 0;
    SaveSettings(*table, path.c_str());
    // The file shrinks to one record. The old file is replaced, not overwritten in place, which
    // would leave the second record's bytes behind.
    EXPECT_EQ(ReadFileBytes(path).size(), 2u + 602u);
    // The save writes through a file named path + ".new", as the next test shows by blocking that
    // name. This check confirms the file does not remain after a save.
    EXPECT_FALSE(FileExists(path + L".new"));
}

TEST(TaskDbSave, FailedWriteKeepsThePreviousFile)
{
    TempFolder dir;
    const std::wstring path = dir / L"Settings.db";
    Bytes old;
    PutU16(old, 1);
    const Bytes r = RecordBytes(L"Old", L"old.exe", L"\\old.exe", 6);
    old.insert(old.end(), r.begin(), r.end());
    ASSERT_TRUE(WriteFileBytes(path, old));
    // The new file cannot be made beside it: its name is taken by a folder.
    ASSERT_TRUE(CreateDirectoryW((path + L".new").c_str(), nullptr));

    auto table = NewTable();
    AddRow(*table, L"new.exe", 1, true, true, true, 2, true);
    // The ".new" name is taken by a folder, so writing fails and WriteSettingsFile returns false
    // before the existing file is touched.
    EXPECT_FALSE(WriteSettingsFile(*table, path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), old);
    SaveSettings(*table, path.c_str());
    EXPECT_EQ(ReadFileBytes(path), old) << "the old file must stay whole";
    // SaveSettings rebuilds the in-memory database before writing. A failed write therefore leaves
    // memory and disk out of step.
    EXPECT_EQ(table->databaseCount, 1) << "the in-memory database is rebuilt all the same";
    EXPECT_EQ(RecordExe(table->database[0]), L"new.exe");
    RemoveDirectoryW((path + L".new").c_str());
}

TEST(TaskDbSave, NoMoreThan100RecordsAreBuilt)
{
    auto table = NewTable();
    AddRecord(*table, L"unlisted.exe", 5);
    // Setting the flag marks record 0 as having no row.
    table->databaseUnlisted[0] = 1;
    for (int i = 0; i < 99; ++i) AddRow(*table, L"r" + std::to_wstring(i) + L".exe", i, true, true, true, 4, true);
    // Rows go in first, in row order, and then any record marked as having no row is added while
    // space remains.
    BuildDatabaseFromRows(*table);
    // 99 + 1 = 100 exactly fills the database.
    ASSERT_EQ(table->databaseCount, 100) << "99 rows and the record without a line";
    EXPECT_EQ(RecordExe(table->database[98]), L"r98.exe");
    EXPECT_EQ(RecordExe(table->database[99]), L"unlisted.exe");
    // The flag moves with the record from index 0 to index 99.
    EXPECT_EQ(table->databaseUnlisted[99], 1) << "still without a line: kept again next time";
    EXPECT_EQ(table->databaseUnlisted[98], 0);

    AddRow(*table, L"r99.exe", 99, true, true, true, 4, true);
    // With 100 rows the database is full, so the record without a row is dropped.
    BuildDatabaseFromRows(*table);
    EXPECT_EQ(table->databaseCount, 100) << "the 100 rows fill the database; nothing is written past it";
    EXPECT_EQ(RecordExe(table->database[99]), L"r99.exe");
}
