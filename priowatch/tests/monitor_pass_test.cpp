// The monitor's pass on helper programs, run in the test's own process: what is set, what is left
// alone, and when the database is read again.
#include <gtest/gtest.h>

#include "monitor.h"
#include "task_table.h"
#include "task_test_support.h"

namespace {

class MonitorPassTest : public testing::Test {
protected:
    std::unique_ptr<TaskTable> table = NewTable();
    TempFolder dir;
    std::wstring settings = dir / L"Settings.db";

    void WriteDatabase(std::initializer_list<std::pair<std::wstring, int>> records)
    {
        Bytes file;
        PutU16(file, static_cast<unsigned>(records.size()));
        for (const auto& [exe, level] : records) {
            const Bytes r = RecordBytes(L"", exe, L"", level);
            file.insert(file.end(), r.begin(), r.end());
        }
        ASSERT_TRUE(WriteFileBytes(settings, file));
    }
};

}  // namespace

TEST_F(MonitorPassTest, ReloadThenSetEveryRunningDatabaseProgram)
{
    uidriver::Process a = StartHelper(L"\"--title=Monitored A\" --threads=2");
    uidriver::Process b = StartHelper(L"\"--title=Monitored B\"");
    ASSERT_TRUE(a.Valid() && b.Valid());
    WriteDatabase({{L"missing.exe", 1}, {kHelperExe, 4}, {kHelperExe, 5}});

    ASSERT_TRUE(LoadMonitorDatabase(*table, settings.c_str()));
    EXPECT_EQ(table->databaseCount, 3);
    EXPECT_TRUE(AllThreadsAt(a.Id(), 3)) << "nothing is applied at creation";

    bool reload = false;
    RunMonitorPass(*table, &reload, settings.c_str());
    // Both helpers run under one name: both are set, the later record winning.
    EXPECT_TRUE(AllThreadsAt(a.Id(), 5));
    EXPECT_TRUE(AllThreadsAt(b.Id(), 5));

    WriteDatabase({{kHelperExe, 1}});
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_TRUE(AllThreadsAt(a.Id(), 5)) << "without the reload flag the old database stays";
    reload = true;
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_FALSE(reload);
    EXPECT_EQ(table->databaseCount, 1);
    EXPECT_TRUE(AllThreadsAt(a.Id(), 1));
    EXPECT_TRUE(AllThreadsAt(b.Id(), 1));
}

TEST_F(MonitorPassTest, AverageAtTheSavedLevelIsLeftAlone)
{
    uidriver::Process a = StartHelper(L"\"--title=Averaged\" --threads=1");
    ASSERT_TRUE(a.Valid());
    WriteDatabase({{kHelperExe, 2}});
    ASSERT_TRUE(LoadMonitorDatabase(*table, settings.c_str()));
    bool reload = false;
    RunMonitorPass(*table, &reload, settings.c_str());
    ASSERT_TRUE(AllThreadsAt(a.Id(), 2));
    EXPECT_EQ(ApplyDatabasePriorities(*table), 0) << "already at the level";

    // One thread back at 3: the average (2) still equals the saved level.
    const std::vector<int> levels = ThreadLevels(a.Id());
    ASSERT_GE(levels.size(), 2u);
    const DWORD one = FirstThreadId(a.Id());
    HANDLE thread = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, one);
    ASSERT_NE(thread, nullptr);
    SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
    CloseHandle(thread);

    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_FALSE(AllThreadsAt(a.Id(), 2)) << "single threads that differ are left alone";
}

TEST_F(MonitorPassTest, ProgramWithoutAVisibleTitledWindowIsNotSet)
{
    uidriver::Process hidden = StartHelper(L"\"--title=Hidden monitored\" --hidden");
    uidriver::Process untitled = StartHelper(L"--title=");
    ASSERT_TRUE(hidden.Valid() && untitled.Valid());
    WriteDatabase({{kHelperExe, 6}});
    ASSERT_TRUE(LoadMonitorDatabase(*table, settings.c_str()));
    bool reload = false;
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_TRUE(AllThreadsAt(hidden.Id(), 3));
    EXPECT_TRUE(AllThreadsAt(untitled.Id(), 3));
    EXPECT_EQ(ApplyDatabasePriorities(*table), 0);
}

TEST_F(MonitorPassTest, MissingFileEmptiesTheDatabaseAndIsTriedOnEveryPass)
{
    uidriver::Process a = StartHelper(L"\"--title=Retry\"");
    ASSERT_TRUE(a.Valid());
    EXPECT_FALSE(LoadMonitorDatabase(*table, settings.c_str()));
    EXPECT_EQ(table->databaseCount, 0);

    WriteDatabase({{kHelperExe, 4}});
    ASSERT_TRUE(LoadMonitorDatabase(*table, settings.c_str()));
    DeleteFileW(settings.c_str());

    bool reload = true;
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_TRUE(reload) << "kept for the next pass";
    EXPECT_EQ(table->databaseCount, 0);
    EXPECT_TRUE(AllThreadsAt(a.Id(), 3)) << "an empty database sets nothing";
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_TRUE(reload);

    WriteDatabase({{kHelperExe, 4}});
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_FALSE(reload);
    EXPECT_TRUE(AllThreadsAt(a.Id(), 4));
}

namespace {

// A copy of the helper program under another executable name, in the test's folder.
std::wstring HelperCopy(const TempFolder& dir, const std::wstring& exeName)
{
    const std::wstring path = dir / exeName;
    return CopyFileW(HelperPath().c_str(), path.c_str(), FALSE) ? path : std::wstring();
}

constexpr DWORD kStartLimitMs = 180000;

// Helpers with the arguments given, started all at once and then waited for with one limit for
// all of them (a hundred programs, or a thousand threads, coming up on a loaded machine); empty
// when one of them did not come up.
std::vector<uidriver::Process> StartAll(const std::vector<std::wstring>& arguments,
                                       const std::wstring& program = HelperPath())
{
    std::vector<uidriver::Process> started;
    std::vector<HANDLE> ready;
    bool ok = true;
    for (size_t i = 0; i < arguments.size() && ok; ++i) {
        const std::wstring name = L"QkPassReady-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
        ready.push_back(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
        started.push_back(uidriver::StartProgram(program, arguments[i] + L" --ready=" + name));
        ok = started.back().Valid();
    }
    const DWORD start = GetTickCount();
    for (HANDLE event : ready) {
        const DWORD elapsed = GetTickCount() - start;
        ok = ok && WaitForSingleObject(event, elapsed < kStartLimitMs ? kStartLimitMs - elapsed : 0) == WAIT_OBJECT_0;
        CloseHandle(event);
    }
    if (!ok) started.clear();
    return started;
}

std::vector<uidriver::Process> StartFillers(int count)
{
    std::vector<std::wstring> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(L"\"--title=Filler " + std::to_wstring(i) + L"\"");
    return StartAll(arguments);
}

}  // namespace

TEST_F(MonitorPassTest, NoPassChangesALevelAlreadySet)
{
    uidriver::Process a = StartHelper(L"\"--title=Levels\" --threads=2");
    ASSERT_TRUE(a.Valid());
    // Level 6 has no value of its own on the desktop platform and reads back as 7: a saved 6 is
    // set once and then left alone like every other level.
    for (int level = 0; level <= 7; ++level) {
        SCOPED_TRACE(level);
        WriteDatabase({{kHelperExe, level}});
        bool reload = true;
        RunMonitorPass(*table, &reload, settings.c_str());
        const int readBack = level == 6 ? 7 : level;
        EXPECT_TRUE(AllThreadsAt(a.Id(), readBack));
        EXPECT_EQ(LevelAsSet(level), readBack);
        EXPECT_EQ(ApplyDatabasePriorities(*table), 0) << "the next pass finds the level set";
    }
}

TEST_F(MonitorPassTest, SavedProgramStartedLastGetsItsLevelWhenTheRowsAreFull)
{
    // More windowed programs than the table has rows, then the saved one.
    std::vector<uidriver::Process> fillers = StartFillers(kTaskRowCapacity + 1);
    ASSERT_FALSE(fillers.empty());
    const std::wstring late = HelperCopy(dir, L"late.exe");
    ASSERT_FALSE(late.empty());
    std::vector<uidriver::Process> started = StartAll({L"\"--title=Late\" --threads=3"}, late);
    ASSERT_EQ(started.size(), 1u);
    const uidriver::Process& saved = started[0];
    WriteDatabase({{L"late.exe", 5}, {L"notrunning.exe", 2}});

    bool reload = true;
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_EQ(table->rowCount, kTaskRowCapacity) << "the table keeps its capacity";
    EXPECT_NE(FindRow(*table, saved.Id()), nullptr) << "the saved program has its row";
    EXPECT_TRUE(AllThreadsAt(saved.Id(), 5)) << "after one pass";
    EXPECT_TRUE(AllThreadsAt(fillers.back().Id(), 3));
}

TEST_F(MonitorPassTest, SavedProgramPastAThousandThreadsGetsItsLevel)
{
    std::vector<uidriver::Process> many =
        StartAll({L"\"--title=Many threads 1\" --threads=520", L"\"--title=Many threads 2\" --threads=520"});
    ASSERT_EQ(many.size(), 2u);
    const std::wstring late = HelperCopy(dir, L"late.exe");
    ASSERT_FALSE(late.empty());
    std::vector<uidriver::Process> started = StartAll({L"\"--title=Late\" --threads=11"}, late);
    ASSERT_EQ(started.size(), 1u);
    const uidriver::Process& saved = started[0];
    WriteDatabase({{kHelperExe, 3}, {L"late.exe", 4}});

    bool reload = true;
    RunMonitorPass(*table, &reload, settings.c_str());
    EXPECT_GT(ThreadLevels(many[0].Id()).size() + ThreadLevels(many[1].Id()).size(), 1040u);
    EXPECT_TRUE(AllThreadsAt(saved.Id(), 4)) << "every one of its 12 threads, after one pass";
    EXPECT_EQ(ApplyDatabasePriorities(*table), 0);
}
