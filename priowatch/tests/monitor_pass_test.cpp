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
    RunMonitorPass(*table, &reload, settings.c_str(), RowScope::EveryProgram);
    EXPECT_EQ(table->rowCount, kTaskRowCapacity) << "the table keeps its capacity";
    EXPECT_NE(FindRow(*table, saved.Id()), nullptr) << "the saved program has its row";
    EXPECT_TRUE(AllThreadsAt(saved.Id(), 5)) << "after one pass";
    EXPECT_TRUE(AllThreadsAt(fillers.back().Id(), 3));

    // The saved programs' rows only: the running one and the line of the one that does not run.
    WriteDatabase({{L"late.exe", 2}, {L"notrunning.exe", 2}});
    reload = true;
    RunMonitorPass(*table, &reload, settings.c_str(), RowScope::SavedPrograms);
    EXPECT_EQ(table->rowCount, 2);
    EXPECT_NE(FindRow(*table, saved.Id()), nullptr);
    EXPECT_TRUE(AllThreadsAt(saved.Id(), 2));
    EXPECT_TRUE(AllThreadsAt(fillers.back().Id(), 3));
}

// The pass over the saved programs' rows only chooses the same window of each saved program as
// the pass over every program, and sets the same levels: a visible titled window counts, a hidden
// or untitled one does not, the last titled window in the z-order decides (also when another
// thread of the program made it), and a program no record names is never set.
TEST_F(MonitorPassTest, BothRowScopesChooseTheSameWindowsAndSetTheSameLevels)
{
    const std::wstring otherExe = HelperCopy(dir, L"unsaved.exe");
    ASSERT_FALSE(otherExe.empty());
    struct Program {
        const char* label;
        std::wstring arguments;
        bool set;
        uidriver::Process process;
    } programs[] = {
        {"visible", L"\"--title=Scope visible\" --threads=1", true, {}},
        {"hidden", L"\"--title=Scope hidden\" --hidden", false, {}},
        {"untitled", L"--title=", false, {}},
        {"a hidden window above a shown one", L"\"--title=Scope hidden above\" --hidden \"--second=Shown below\"", true,
         {}},
        {"another thread's hidden window above the shown one",
         L"\"--title=Scope thread\" \"--thread-window=Hidden on top\" --threads=1", true, {}},
        {"another thread's hidden window above a hidden one",
         L"\"--title=Scope thread hidden\" --hidden \"--thread-window=Hidden on top\"", false, {}},
    };
    for (Program& p : programs) {
        p.process = StartHelper(p.arguments);
        ASSERT_TRUE(p.process.Valid()) << p.label;
    }
    uidriver::Process unsaved = StartHelper(L"\"--title=Scope unsaved\"", otherExe);
    ASSERT_TRUE(unsaved.Valid());

    struct Chosen {
        HWND window;
        BYTE visible;
    };
    std::vector<Chosen> chosen[2];
    const RowScope scopes[] = {RowScope::EveryProgram, RowScope::SavedPrograms};
    const int levels[] = {5, 2};
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s == 0 ? "every program" : "saved programs");
        WriteDatabase({{kHelperExe, levels[s]}});
        bool reload = true;
        RunMonitorPass(*table, &reload, settings.c_str(), scopes[s]);
        for (const Program& p : programs) {
            SCOPED_TRACE(p.label);
            EXPECT_TRUE(AllThreadsAt(p.process.Id(), p.set ? levels[s] : 3));
            const TaskRow* row = FindRow(*table, p.process.Id());
            EXPECT_EQ(row != nullptr, p.set);
            chosen[s].push_back(row ? Chosen{row->window, row->visible} : Chosen{});
        }
        EXPECT_TRUE(AllThreadsAt(unsaved.Id(), 3));
        EXPECT_EQ(FindRow(*table, unsaved.Id()) != nullptr, scopes[s] == RowScope::EveryProgram);
    }
    for (size_t i = 0; i < chosen[0].size(); ++i) {
        SCOPED_TRACE(programs[i].label);
        EXPECT_EQ(chosen[0][i].window, chosen[1][i].window);
        EXPECT_EQ(chosen[0][i].visible, chosen[1][i].visible);
    }
}

TEST_F(MonitorPassTest, SavedProgramPastAThousandThreadsGetsItsLevel)
{
    std::vector<uidriver::Process> many =
        StartAll({L"\"--title=Many threads 1\" --suspended-threads=520",
                  L"\"--title=Many threads 2\" --suspended-threads=520"});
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
