// The task manager on real processes of the device: helper programs with known windows, classes,
// titles and threads are listed as they are; their thread levels are read and set; a busy one
// shows a CPU figure well above an idle one.
#include <gtest/gtest.h>

#include <ce/ce.h>

#include <algorithm>
#include <cwctype>
#include <memory>

#include "qk/runtime.h"
#include "task_table.h"
#include "task_test_support.h"

namespace {

std::wstring Lower(std::wstring s)
{
    for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

// The position of a window in the z-order walk the snapshot uses; -1 when not met.
int ZOrderIndex(HWND window)
{
    int i = 0;
    for (HWND w = ce::GetWindow(ce::GetDesktopWindow(), GW_HWNDFIRST); w; w = ce::GetWindow(w, GW_HWNDNEXT), ++i)
        if (w == window) return i;
    return -1;
}

HWND TopWindowOf(DWORD processId, const wchar_t* className)
{
    HWND found = nullptr;
    uidriver::WaitUntil([&] {
        found = nullptr;
        for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
             w = FindWindowExW(nullptr, w, className, nullptr))
            if (uidriver::WindowProcessId(w) == processId) found = w;
        return found != nullptr;
    });
    return found;
}

// The table is large: one per test, on the heap.
class TaskProcessTest : public testing::Test {
protected:
    std::unique_ptr<TaskTable> table = NewTable();
};

}  // namespace

TEST_F(TaskProcessTest, HelperIsListedWithItsLaterWindowPathAndThreads)
{
    uidriver::Process helper =
        StartHelper(L"--class=QKHELPERMAIN \"--title=Helper main\" \"--second=Helper second\" --child --ime --threads=2");
    ASSERT_TRUE(helper.Valid());
    const HWND main = TopWindowOf(helper.Id(), L"QKHELPERMAIN");
    const HWND second = TopWindowOf(helper.Id(), L"QKTASKHELPER2");
    const HWND ime = TopWindowOf(helper.Id(), L"Ime");
    ASSERT_TRUE(main && second && ime);
    // The window that counts is the one met later in the z-order walk; the Ime window, at the
    // bottom, never counts. The desktop may still be reordering the new windows (activation runs
    // on its own time): the order that counts is the one that held across the snapshot.
    WaitForInputIdle(helper.Handle(), 10000);
    bool secondLater = false;
    bool steady = false;
    for (int attempt = 0; attempt < 5 && !steady; ++attempt) {
        // Where the desktop put the Ime window after activation varies; the case that matters is
        // the Ime window met last, so it goes to the bottom here.
        SetWindowPos(ime, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        const int mainAt = ZOrderIndex(main), secondAt = ZOrderIndex(second), imeAt = ZOrderIndex(ime);
        ASSERT_GE(mainAt, 0);
        ASSERT_GE(secondAt, 0);
        ASSERT_NE(mainAt, secondAt);
        ASSERT_GT(imeAt, std::max(mainAt, secondAt));
        secondLater = secondAt > mainAt;
        ASSERT_TRUE(SnapshotTasks(*table, true, false, false));
        steady = ZOrderIndex(main) == mainAt && ZOrderIndex(second) == secondAt && ZOrderIndex(ime) == imeAt;
    }
    ASSERT_TRUE(steady) << "the helper's windows kept changing places";
    const HWND later = secondLater ? second : main;

    const TaskRow* row = FindRow(*table, helper.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->window, later);
    EXPECT_STREQ(row->title, secondLater ? L"Helper second" : L"Helper main");
    EXPECT_STREQ(row->windowClass, secondLater ? L"QKTASKHELPER2" : L"QKHELPERMAIN");
    EXPECT_EQ(row->hasWindow, 1);
    EXPECT_EQ(row->visible, 1);
    EXPECT_EQ(row->running, 1);
    EXPECT_EQ(row->isSystem, 0);
    EXPECT_EQ(row->inDatabase, 0);
    EXPECT_STREQ(row->exeName, kHelperExe);
    EXPECT_STREQ(row->displayName, kHelperExe) << "the snapshot leaves the name whole";
    EXPECT_EQ(Lower(row->path), Lower(HelperPath()));
    EXPECT_EQ(row->threadCount, ThreadLevels(helper.Id()).size());
}

TEST_F(TaskProcessTest, ThreadCountFollowsTheProcess)
{
    uidriver::Process few = StartHelper(L"\"--title=Few threads\"");
    uidriver::Process many = StartHelper(L"\"--title=Many threads\" --threads=3");
    ASSERT_TRUE(few.Valid() && many.Valid());
    ASSERT_TRUE(SnapshotTasks(*table, true, false, false));
    const TaskRow* a = FindRow(*table, few.Id());
    const TaskRow* b = FindRow(*table, many.Id());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->threadCount, a->threadCount + 3);
    EXPECT_GE(a->threadCount, 1u);
}

TEST_F(TaskProcessTest, FiltersOnRealWindows)
{
    uidriver::Process hidden = StartHelper(L"\"--title=Hidden helper\" --hidden");
    uidriver::Process untitled = StartHelper(L"--title=");
    uidriver::Process windowless = StartHelper(L"--no-window");
    ASSERT_TRUE(hidden.Valid() && untitled.Valid() && windowless.Valid());

    struct Case {
        const char* label;
        bool visibleOnly;
        bool wantHidden, wantUntitled;
    } cases[] = {
        {"main program", false, true, true},
        {"monitor", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(SnapshotTasks(*table, true, c.visibleOnly, false));
        EXPECT_EQ(FindRow(*table, hidden.Id()) != nullptr, c.wantHidden);
        EXPECT_EQ(FindRow(*table, untitled.Id()) != nullptr, c.wantUntitled);
        EXPECT_EQ(FindRow(*table, windowless.Id()), nullptr) << "no window: not listed";
    }
    ASSERT_TRUE(SnapshotTasks(*table, false, false, false));
    const TaskRow* row = FindRow(*table, windowless.Id());
    ASSERT_NE(row, nullptr) << "listed without the window filter";
    EXPECT_EQ(row->hasWindow, 0);
    row = FindRow(*table, hidden.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->hasWindow, 1);
    EXPECT_EQ(row->visible, 0);
}

// A pop-up window stands for its program only when it has no owner: one owned by another window
// (as the close button's and the battery bar's windows are, by the taskbar) never does. Each
// helper's main window is untitled, so with the monitor's flags only its pop-up can list it.
TEST_F(TaskProcessTest, APopUpCountsOnlyWithoutAnOwner)
{
    uidriver::Process owned = StartHelper(L"--title= \"--owned=Owned pop-up\"");
    uidriver::Process unowned = StartHelper(L"--title= \"--popup=Free pop-up\"");
    ASSERT_TRUE(owned.Valid() && unowned.Valid());
    ASSERT_NE(TopWindowOf(owned.Id(), L"QKTASKPOPUP"), nullptr);
    const HWND popup = TopWindowOf(unowned.Id(), L"QKTASKPOPUP");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(SnapshotTasks(*table, true, true, false));
    EXPECT_EQ(FindRow(*table, owned.Id()), nullptr) << "an owned pop-up has a parent";
    const TaskRow* row = FindRow(*table, unowned.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->window, popup);
    EXPECT_STREQ(row->title, L"Free pop-up");
    EXPECT_STREQ(row->windowClass, L"QKTASKPOPUP");
    EXPECT_EQ(row->visible, 1);
    // Without visibleOnly the owned one's untitled main window lists it, never the pop-up.
    ASSERT_TRUE(SnapshotTasks(*table, true, false, false));
    row = FindRow(*table, owned.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->windowClass, L"QKTASKHELPER");
}

TEST_F(TaskProcessTest, DatabaseProgramRunningWithoutWindowShowsAsNotRunning)
{
    uidriver::Process windowless = StartHelper(L"--no-window");
    ASSERT_TRUE(windowless.Valid());
    AddRecord(*table, kHelperExe, 5, L"Helper", HelperPath());
    ASSERT_TRUE(SnapshotTasks(*table, true, false, false));
    EXPECT_EQ(FindRow(*table, windowless.Id()), nullptr);
    int lines = 0;
    for (int i = 0; i < table->rowCount; ++i) {
        if (wcscmp(table->rows[i].exeName, kHelperExe) != 0) continue;
        ++lines;
        EXPECT_EQ(table->rows[i].running, 0);
        EXPECT_EQ(table->rows[i].inDatabase, 1);
        EXPECT_EQ(table->rows[i].priority, 5);
    }
    EXPECT_EQ(lines, 1);
}

TEST_F(TaskProcessTest, SetProcessPriorityChangesWhatGetAveragePriorityReads)
{
    uidriver::Process helper = StartHelper(L"\"--title=Levels\" --threads=2");
    ASSERT_TRUE(helper.Valid());
    int level = -1;
    ASSERT_TRUE(GetAveragePriority(*table, helper.Id(), &level));
    EXPECT_EQ(level, 3);
    for (int want : {5, 0, 7, 1, 4, 3}) {
        SCOPED_TRACE(want);
        ASSERT_TRUE(SetProcessPriority(*table, helper.Id(), want));
        EXPECT_TRUE(AllThreadsAt(helper.Id(), want));
        level = -1;
        ASSERT_TRUE(GetAveragePriority(*table, helper.Id(), &level));
        EXPECT_EQ(level, want);
    }
    EXPECT_EQ(table->snapshot, nullptr) << "the scratch snapshot is closed again";
}

TEST_F(TaskProcessTest, AveragePriorityTruncates)
{
    uidriver::Process helper = StartHelper(L"\"--title=Mixed levels\" --threads=1");
    ASSERT_TRUE(helper.Valid());
    ASSERT_TRUE(SetProcessPriority(*table, helper.Id(), 3));
    // One thread at 2, the others at 3: 2.x truncates to 2.
    const DWORD one = FirstThreadId(helper.Id());
    ASSERT_NE(one, 0u);
    ASSERT_TRUE(ce::SetThreadPriority(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(one)), 2));
    int level = -1;
    ASSERT_TRUE(GetAveragePriority(*table, helper.Id(), &level));
    EXPECT_EQ(level, 2);
}

TEST_F(TaskProcessTest, ProcessWithoutThreadsReadsNormalAndSetsNothing)
{
    const DWORD gone = 0x7FFFFFF0;  // no process has this id
    int level = -1;
    ASSERT_TRUE(GetAveragePriority(*table, gone, &level));
    EXPECT_EQ(level, 3);
    EXPECT_TRUE(SetProcessPriority(*table, gone, 5));
    EXPECT_EQ(GetHeapUsage(*table, gone), 0u);
    AddRow(*table, L"gone.exe", gone, true, true, true);
    auto threads = std::make_unique<ThreadList>();
    ASSERT_TRUE(ReadRowThreads(*table, *threads));
    EXPECT_TRUE(threads->threads.empty());
    EXPECT_EQ(AverageThreadLevel(*threads, gone, 3), 3);
}

TEST_F(TaskProcessTest, BusyHelperShowsACpuFigureClearlyAboveAnIdleOne)
{
    uidriver::Process idle = StartHelper(L"\"--title=Idle helper\" --threads=2");
    uidriver::Process busy = StartHelper(L"\"--title=Busy helper\" --busy");
    ASSERT_TRUE(idle.Valid() && busy.Valid());
    AddRow(*table, L"idle.exe", idle.Id(), true, true, true);
    AddRow(*table, L"busy.exe", busy.Id(), true, true, true);
    AddRow(*table, L"listed.exe", 0, false, true, true);
    table->rows[2].cpuUsage = 42;
    auto sampler = std::make_unique<CpuSampler>();
    // Refreshes as the tasks page makes them, each over a few hundred milliseconds, until one
    // interval in which the spinning thread was given a processor's share: on a loaded machine it
    // may get almost nothing for a while, and that says nothing of the figures.
    ASSERT_TRUE(ReadRowFigures(*table, *sampler, false));
    EXPECT_EQ(table->rows[1].cpuUsage, 0.0) << "no figure from a single snapshot";
    double idleCpu = 0, busyCpu = 0;
    const bool apart = uidriver::WaitUntil(
        [&] {
            ReadRowFigures(*table, *sampler, false);
            if (!sampler->hasBaseline || sampler->latest.tick - sampler->baseline.tick < 300) return false;
            idleCpu = table->rows[0].cpuUsage;
            busyCpu = table->rows[1].cpuUsage;
            return busyCpu > idleCpu + 10.0;
        },
        30000, 350);
    EXPECT_TRUE(apart) << "busy " << busyCpu << " idle " << idleCpu << " in every interval";
    EXPECT_GE(idleCpu, 0.0);
    EXPECT_LT(idleCpu, 10.0);
    EXPECT_LE(busyCpu, 100.0);
    EXPECT_EQ(table->rows[2].cpuUsage, 0.0) << "a line that is not running";
}

// The figure thread: a sample asked for comes back as the message, one at a time; taken while it
// fits, it gives the figures; a sample the rows no longer fit is dropped and leaves them as they
// were; the thread ends when asked.
TEST_F(TaskProcessTest, FigureThreadSampleComesBackAndStaleOnesAreDropped)
{
    constexpr UINT kReady = WM_APP + 7;
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    uidriver::Process helper = StartHelper(L"\"--title=Sampled helper\" --threads=2");
    ASSERT_TRUE(helper.Valid());
    AddRow(*table, L"sampled.exe", helper.Id(), true, true, true).cpuUsage = 33;
    auto sampler = std::make_unique<CpuSampler>();
    // The message of the sample out, within a time limit. Only that message is taken: a pump
    // would dispatch it to the window's procedure instead.
    auto ready = [&] {
        const ULONGLONG limit = GetTickCount64() + 10000;
        MSG msg;
        while (!PeekMessageW(&msg, window, kReady, kReady, PM_REMOVE)) {
            if (GetTickCount64() >= limit) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
        }
        return true;
    };

    ASSERT_EQ(RequestCpuSample(window, kReady, *table, *sampler), SampleAsk::Asked);
    EXPECT_EQ(RequestCpuSample(window, kReady, *table, *sampler), SampleAsk::StillOut) << "one sample at a time";
    ASSERT_TRUE(ready());
    EXPECT_TRUE(TakeCpuSample(*table, *sampler));
    EXPECT_EQ(sampler->samples, 1u);
    EXPECT_EQ(table->rows[0].cpuUsage, 0.0) << "the first sample: no figure yet";
    EXPECT_FALSE(TakeCpuSample(*table, *sampler)) << "a message that no sample stands behind";

    // The list is read again on the window's thread while a sample is out: that one is dropped.
    ASSERT_EQ(RequestCpuSample(window, kReady, *table, *sampler), SampleAsk::Asked);
    ASSERT_TRUE(ready());
    ReadRowFigures(*table, *sampler, false);
    table->rows[0].cpuUsage = 33;
    EXPECT_FALSE(TakeCpuSample(*table, *sampler));
    EXPECT_EQ(sampler->samples, 2u) << "only the list's own sample";
    EXPECT_EQ(table->rows[0].cpuUsage, 33.0) << "the rows keep their figures";

    // A fitting sample sets the figure (a value no figure can have shows it was not left).
    table->rows[0].cpuUsage = -1;
    ASSERT_EQ(RequestCpuSample(window, kReady, *table, *sampler), SampleAsk::Asked);
    ASSERT_TRUE(ready());
    EXPECT_TRUE(TakeCpuSample(*table, *sampler));
    EXPECT_EQ(sampler->samples, 3u);
    EXPECT_GE(table->rows[0].cpuUsage, 0.0);
    EXPECT_LE(table->rows[0].cpuUsage, 100.0);

    ASSERT_EQ(RequestCpuSample(window, kReady, *table, *sampler), SampleAsk::Asked);
    StopSampleWorker();  // with a sample out: the thread finishes it and ends
    EXPECT_FALSE(TakeCpuSample(*table, *sampler)) << "nothing out after the end";
    DestroyWindow(window);
}

// The list thread: a read asked comes back as the message, one at a time (a read asked while one
// runs is made once more after it); taken while it fits, it is the list with its names, icons and
// figures; a read that an operation on a line made stale is dropped, the rows stay as the owner
// left them and the list is read again from the changed database; the thread ends when asked.
TEST_F(TaskProcessTest, ListThreadReadComesBackAndStaleOnesAreDropped)
{
    constexpr UINT kReady = WM_APP + 8;
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    TempFolder dir;
    const std::wstring settings = dir / L"Settings.db";
    uidriver::Process helper = StartHelper(L"\"--title=Listed helper\" --threads=1");
    ASSERT_TRUE(helper.Valid());
    auto sampler = std::make_unique<CpuSampler>();
    // The message of the read out, within a time limit; only that message is taken.
    auto ready = [&] {
        const ULONGLONG limit = GetTickCount64() + 20000;
        MSG msg;
        while (!PeekMessageW(&msg, window, kReady, kReady, PM_REMOVE)) {
            if (GetTickCount64() >= limit) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
        }
        return true;
    };

    ASSERT_EQ(RequestTaskList(window, kReady, *table, false), ListAsk::Asked);
    EXPECT_EQ(RequestTaskList(window, kReady, *table, false), ListAsk::Coalesced) << "one read at a time";
    EXPECT_EQ(table->rowCount, 0) << "the table is not touched before the read is taken";
    ASSERT_TRUE(ready());
    ListTaken taken = TakeTaskList(*table, *sampler);
    EXPECT_TRUE(taken.taken);
    EXPECT_TRUE(taken.applied);
    EXPECT_TRUE(taken.stillOut) << "the read asked meanwhile runs now";
    const TaskRow* row = FindRow(*table, helper.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->displayName, L"qk_task_help...");
    EXPECT_STREQ(row->title, L"Listed helper");
    EXPECT_NE(row->fileInfo.hIcon, nullptr);
    EXPECT_EQ(row->priority, 3);
    EXPECT_EQ(sampler->samples, 1u);
    ASSERT_TRUE(ready());
    taken = TakeTaskList(*table, *sampler);
    EXPECT_TRUE(taken.applied);
    EXPECT_FALSE(taken.stillOut);
    EXPECT_EQ(sampler->samples, 2u);
    EXPECT_FALSE(TakeTaskList(*table, *sampler).taken) << "a message that no read stands behind";

    // The owner takes the helper's line into the database while a read runs.
    int line = -1;
    for (int i = 0; i < table->rowCount; ++i)
        if (table->rows[i].processId == helper.Id()) line = i;
    ASSERT_GE(line, 0);
    ASSERT_EQ(RequestTaskList(window, kReady, *table, false), ListAsk::Asked);
    const TaskLineChange change = AddDeleteTaskFromDataBase(*table, line, settings.c_str(), nullptr);
    ASSERT_TRUE(change.changed && change.inDatabase);
    const int rowsBefore = table->rowCount;
    ASSERT_TRUE(ready());
    taken = TakeTaskList(*table, *sampler);
    EXPECT_TRUE(taken.taken);
    EXPECT_FALSE(taken.applied) << "built from the database before the change";
    EXPECT_TRUE(taken.stillOut) << "read again";
    EXPECT_EQ(table->rowCount, rowsBefore);
    EXPECT_EQ(table->rows[line].inDatabase, 1) << "the rows as the owner left them";
    EXPECT_EQ(sampler->samples, 2u);
    ASSERT_TRUE(ready());
    taken = TakeTaskList(*table, *sampler);
    EXPECT_TRUE(taken.applied);
    row = FindRow(*table, helper.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->inDatabase, 1) << "the new read merged the changed database";

    ASSERT_EQ(RequestTaskList(window, kReady, *table, false), ListAsk::Asked);
    StopTaskListWorker();  // with a read out: the thread finishes it and ends; it is dropped
    EXPECT_FALSE(TaskListReadOut());
    EXPECT_FALSE(TakeTaskList(*table, *sampler).taken) << "nothing out after the end";
    DestroyWindow(window);
}

TEST_F(TaskProcessTest, HeapAndMemoryFigures)
{
    uidriver::Process helper = StartHelper(L"\"--title=Heap helper\"");
    ASSERT_TRUE(helper.Valid());
    EXPECT_GT(GetHeapUsage(*table, helper.Id()), 0u);
    EXPECT_GT(GetUsedProgramMemory(), 1.0);
    EXPECT_GE(GetUsedStoreMemory(), 0.0);
}

TEST_F(TaskProcessTest, MainProgramListHasFiguresAndSavedLevels)
{
    uidriver::Process plain = StartHelper(L"\"--title=Plain helper\"");
    ASSERT_TRUE(plain.Valid());
    ASSERT_TRUE(SetProcessPriority(*table, plain.Id(), 5));
    // A database program not running and, for the running helper, no record: its level is read.
    AddRecord(*table, L"notrunningprog.exe", 1, L"Gone", L"\\gone\\notrunningprog.exe");
    GetProcessList(*table);
    const TaskRow* row = FindRow(*table, plain.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->priority, 5);
    EXPECT_GE(row->cpuUsage, 0.0);
    EXPECT_STREQ(row->displayName, L"qk_task_help...");
    const TaskRow& last = table->rows[table->rowCount - 1];
    EXPECT_STREQ(last.exeName, L"notrunningprog.exe");
    EXPECT_STREQ(last.displayName, L"notrunningpr...");
    EXPECT_EQ(last.running, 0);
    EXPECT_EQ(last.priority, 1);
    EXPECT_EQ(last.cpuUsage, 0.0);

    // Now the helper is in the database at 2: the list shows the saved level, not the measured 5.
    table->databaseCount = 0;
    AddRecord(*table, kHelperExe, 2);
    GetProcessList(*table);
    row = FindRow(*table, plain.Id());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->inDatabase, 1);
    EXPECT_EQ(row->priority, 2);
    EXPECT_TRUE(AllThreadsAt(plain.Id(), 5)) << "listing sets nothing";
}

TEST_F(TaskProcessTest, PriorityStepOnARunningLineSetsItsThreads)
{
    TempFolder dir;
    const std::wstring settings = dir / L"Settings.db";
    uidriver::Process helper = StartHelper(L"\"--title=Stepped helper\" --threads=1");
    ASSERT_TRUE(helper.Valid());
    GetProcessList(*table);
    int line = -1;
    for (int i = 0; i < table->rowCount; ++i)
        if (table->rows[i].running && table->rows[i].processId == helper.Id()) line = i;
    ASSERT_GE(line, 0);
    ASSERT_EQ(table->rows[line].priority, 3);

    TaskLineChange change = ChangeTaskPriority(*table, line, PriorityStep::Raise, settings.c_str(), nullptr);
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(change.priority, 2);
    EXPECT_TRUE(AllThreadsAt(helper.Id(), 2));
    change = ChangeTaskPriority(*table, line, PriorityStep::Lower, settings.c_str(), nullptr);
    change = ChangeTaskPriority(*table, line, PriorityStep::Lower, settings.c_str(), nullptr);
    EXPECT_EQ(change.priority, 4);
    EXPECT_TRUE(AllThreadsAt(helper.Id(), 4));
    EXPECT_EQ(ReadFileBytes(settings).size(), 2u + 602u);
}

namespace {

// One expected Settings.db record: title, exeName (as the file keeps them), path, level.
struct DbRecord {
    std::wstring title, exeName, path;
    int priority;
};

Bytes DatabaseBytes(const std::vector<DbRecord>& records)
{
    Bytes out;
    PutU16(out, static_cast<unsigned>(records.size()));
    for (const DbRecord& r : records) {
        const Bytes one = RecordBytes(r.title, r.exeName, r.path, r.priority);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

bool WriteText(const std::wstring& path, const std::string& text)
{
    return WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

// AddProgramToList on a worker thread, as the picker hands it over; a message box it shows is
// read and answered with OK. boxText stays empty when none came.
struct AddOutcome {
    AddProgramResult result{AddProgramOutcome::NotAProgram, -2};
    std::wstring boxText;
    bool finished = false;
};

AddOutcome AddAnsweringBoxes(TaskTable& table, const std::wstring& picked, const std::wstring& settings)
{
    struct Call {
        TaskTable* table;
        const wchar_t* picked;
        const wchar_t* settings;
        AddProgramResult result;
    } call{&table, picked.c_str(), settings.c_str(), {}};
    AddOutcome outcome;
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            Call* c = static_cast<Call*>(p);
            c->result = AddProgramToList(*c->table, nullptr, c->picked, c->settings);
            return 0;
        },
        &call, 0, nullptr);
    if (!worker) return outcome;
    HWND box = nullptr;
    uidriver::WaitUntil([&] {
        box = uidriver::FindMessageBox(L"Quikora", GetCurrentProcessId());
        return box || WaitForSingleObject(worker, 0) == WAIT_OBJECT_0;
    });
    if (box) {
        outcome.boxText = uidriver::MessageBoxText(box);
        uidriver::PressMessageBoxButton(box, IDOK);
    }
    outcome.finished = WaitForSingleObject(worker, uidriver::kDefaultLimitMs) == WAIT_OBJECT_0;
    CloseHandle(worker);
    outcome.result = call.result;
    return outcome;
}

}  // namespace

// The message boxes of AddProgramToList, answered as the owner would.
TEST_F(TaskProcessTest, AddProgramMessages)
{
    TempFolder dir;
    const std::wstring settings = dir / L"Settings.db";
    const std::wstring textLink = dir / L"Notes.lnk";
    ASSERT_TRUE(ce::SHCreateShortcut(textLink.c_str(), L"\\My Documents\\notes.txt"));
    AddRow(*table, L"tmail.exe", 0, false, true, true);
    AddRow(*table, L"pword.exe", 0, false, true, true);
    AddRow(*table, L"tmail.exe", 0, false, true, true);

    struct Case {
        const char* label;
        std::wstring picked;
        const wchar_t* key;
        AddProgramOutcome want;
        int wantRow;
    } cases[] = {
        {"shortcut to a document", textLink, L"String41QK", AddProgramOutcome::NotAProgram, -1},
        {"listed twice: the last line", L"\\Windows\\tmail.exe", L"String42QK", AddProgramOutcome::AlreadyListed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AddOutcome got = AddAnsweringBoxes(*table, c.picked, settings);
        ASSERT_TRUE(got.finished);
        EXPECT_EQ(got.boxText, std::wstring(GetString(c.key)));
        EXPECT_EQ(got.result.outcome, c.want);
        EXPECT_EQ(got.result.row, c.wantRow);
        EXPECT_EQ(table->rowCount, 3);
        EXPECT_FALSE(FileExists(settings)) << "nothing saved";
    }
}

TEST_F(TaskProcessTest, FiguresOfSpinnersAddUpToAtMost100)
{
    // Spinners of 1, 2 and 4 threads: on the host they keep up to seven processors busy; the list
    // shows shares of the device's processing, which never add up past 100. They spin from just
    // before the first snapshot (go), not while the others start.
    const std::wstring goName = L"QkSpinnersGo-" + std::to_wstring(GetCurrentProcessId());
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, goName.c_str());
    ASSERT_NE(go, nullptr);
    const std::wstring spin = L" --go=" + goName + L" --busy=";
    uidriver::Process one = StartHelper(L"\"--title=Spinner 1\"" + spin + L"1");
    uidriver::Process two = StartHelper(L"\"--title=Spinner 2\"" + spin + L"2");
    uidriver::Process four = StartHelper(L"\"--title=Spinner 4\"" + spin + L"4");
    const bool started = one.Valid() && two.Valid() && four.Valid();
    SetEvent(go);
    CloseHandle(go);
    ASSERT_TRUE(started);
    auto sampler = std::make_unique<CpuSampler>();
    sampler->processors = DeviceProcessors();
    GetProcessList(*table, *sampler);
    ASSERT_TRUE(uidriver::WaitUntil(
        [&] {
            GetProcessList(*table, *sampler);
            return sampler->hasBaseline && sampler->latest.tick - sampler->baseline.tick >= 1000;
        },
        20000, 1100));
    double sum = 0;
    for (int i = 0; i < table->rowCount; ++i) {
        EXPECT_GE(table->rows[i].cpuUsage, 0.0) << "row " << i;
        sum += table->rows[i].cpuUsage;
    }
    for (const uidriver::Process* p : {&one, &two, &four}) {
        const TaskRow* row = FindRow(*table, p->Id());
        ASSERT_NE(row, nullptr);
        // How large its share is depends on what else the machine runs (under a load of fifty a
        // one-thread spinner had 0.86 %); that it has one does not.
        EXPECT_GT(row->cpuUsage, 0.0) << "a spinner shows its share";
    }
    EXPECT_LE(sum, 100.0 + 1e-9) << "all programs of the list on " << sampler->processors << " processors";
}

TEST_F(TaskProcessTest, SettingsDbIsReplacedWhileAnotherProgramReadsIt)
{
    TempFolder dir;
    const std::wstring path = dir / L"Settings.db";
    Bytes old;
    PutU16(old, 0);
    AddRow(*table, L"new.exe", 1, true, true, true, 2, true);
    BuildDatabaseFromRows(*table);
    Bytes want;
    PutU16(want, 1);
    const Bytes record = RecordBytes(L"", L"new.exe", L"", 2);
    want.insert(want.end(), record.begin(), record.end());
    struct Case {
        const char* label;
        const wchar_t* reader;
    } cases[] = {
        {"a reader that lets files be replaced, as the suite's own", L"--share-delete"},
        {"a reader that does not (the C runtime's fopen) and lets go after 300 ms", L"--close-after=300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(WriteFileBytes(path, old));
        uidriver::Process reader = StartHelper(L"--no-window " + uidriver::QuoteArgument(L"--open=" + path) + L" " + c.reader);
        ASSERT_TRUE(reader.Valid());
        EXPECT_TRUE(WriteSettingsFile(*table, path.c_str()));
        EXPECT_EQ(ReadFileBytes(path), want) << "the new file is in place";
        EXPECT_FALSE(FileExists(path + L".new"));
    }

    // A reader that never lets go: after a short wait the save gives up and the old file stays.
    ASSERT_TRUE(WriteFileBytes(path, old));
    uidriver::Process holder = StartHelper(L"--no-window " + uidriver::QuoteArgument(L"--open=" + path));
    ASSERT_TRUE(holder.Valid());
    EXPECT_FALSE(WriteSettingsFile(*table, path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_FALSE(FileExists(path + L".new"));
}

TEST_F(TaskProcessTest, ReadOnlySettingsDbIsLeftAsItIs)
{
    TempFolder dir;
    const std::wstring path = dir / L"Settings.db";
    Bytes old;
    PutU16(old, 1);
    const Bytes record = RecordBytes(L"Kept", L"kept.exe", L"\\kept.exe", 6);
    old.insert(old.end(), record.begin(), record.end());
    ASSERT_TRUE(WriteFileBytes(path, old));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));

    AddRow(*table, L"new.exe", 1, true, true, true, 2, true);
    EXPECT_FALSE(WriteSettingsFile(*table, path.c_str()));
    SaveSettings(*table, path.c_str());
    EXPECT_EQ(ReadFileBytes(path), old) << "byte for byte";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << "the flag stays";
    EXPECT_FALSE(FileExists(path + L".new"));
    EXPECT_EQ(table->databaseCount, 1) << "the in-memory database is rebuilt all the same";
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The add step as the owner meets it, one picked file per row, each on a device that has just
// started (Settings.db read and merged): what it says, what it adds and what Settings.db holds.
TEST_F(TaskProcessTest, AddStepOutcomesAndSettingsAfterwards)
{
    TempFolder dir;
    const std::wstring settings = dir / L"Settings.db";
    CreateDirectoryW((dir / L"My.lnk Tools").c_str(), nullptr);
    const std::wstring quoted = dir / L"Quoted.lnk";
    ASSERT_TRUE(ce::SHCreateShortcut(quoted.c_str(), L"\"\\Program Files\\App\\app.exe\" -start now"));
    const std::wstring miscounted = dir / L"Control.lnk";
    ASSERT_TRUE(WriteText(miscounted, "22#\\Windows\\ctlpnl.exe"));  // 18 characters, counted 22
    const std::wstring broken = dir / L"Broken.lnk";
    ASSERT_TRUE(WriteText(broken, "\\Windows\\pword.exe"));  // no count, no '#'
    const std::wstring document = dir / L"Notes.lnk";
    ASSERT_TRUE(ce::SHCreateShortcut(document.c_str(), L"\\My Documents\\notes.lnk.txt"));

    // A 24-character name: Settings.db keeps its first 20 units, unterminated.
    const DbRecord spreadsheet{L"PocketSpreadsheetPro", L"PocketSpreadsheetPro",
                               L"\\Program Files\\Pocket\\PocketSpreadsheetPro.exe", 3};
    const DbRecord mail{L"tmail", L"tmail.exe", L"\\Windows\\tmail.exe", 2};
    std::vector<DbRecord> fullList;
    for (int i = 0; i < kTaskRowCapacity; ++i) {
        const std::wstring name = L"p" + std::to_wstring(i);
        fullList.push_back({name, name + L".exe", L"\\Programs\\" + name + L".exe", 3});
    }

    struct Row {
        const char* label;
        std::vector<DbRecord> before;  // Settings.db at start-up (empty: no file)
        std::wstring picked;
        const wchar_t* messageKey;  // nullptr: no message
        AddProgramOutcome outcome;
        std::vector<DbRecord> after;  // Settings.db afterwards (empty: as before)
    } rows[] = {
        {"a program under a folder named like a shortcut", {}, dir / L"My.lnk Tools\\app.exe", nullptr,
         AddProgramOutcome::Added, {{L"app", L"app.exe", dir / L"My.lnk Tools\\app.exe", 3}}},
        {"a 24-character name already in Settings.db", {spreadsheet},
         L"\\Program Files\\Pocket\\PocketSpreadsheetPro.exe", L"String42QK", AddProgramOutcome::AlreadyListed, {}},
        {"the same long name picked from another folder", {spreadsheet, mail},
         L"\\Storage Card\\PocketSpreadsheetPro.exe", L"String42QK", AddProgramOutcome::AlreadyListed, {}},
        {"a quoted shortcut target with arguments", {mail}, quoted, nullptr, AddProgramOutcome::Added,
         {mail, {L"app", L"app.exe", L"\\Program Files\\App\\app.exe", 3}}},
        {"a shortcut whose count is wrong", {}, miscounted, nullptr, AddProgramOutcome::Added,
         {{L"ctlpnl", L"ctlpnl.exe", L"\\Windows\\ctlpnl.exe", 3}}},
        {"a broken shortcut", {mail}, broken, L"String41QK", AddProgramOutcome::NotAProgram, {}},
        {"a shortcut to a document", {}, document, L"String41QK", AddProgramOutcome::NotAProgram, {}},
        {"a full list", fullList, L"\\Windows\\pword.exe", L"String58QK", AddProgramOutcome::TableFull, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        DeleteFileW(settings.c_str());
        if (!r.before.empty()) {
            ASSERT_TRUE(WriteFileBytes(settings, DatabaseBytes(r.before)));
        }
        const Bytes before = ReadFileBytes(settings);
        // A restart: Settings.db read, the saved programs (none runs) merged in as lines.
        table = NewTable();
        LoadSettings(*table, settings.c_str());
        MergeDatabase(*table, true, false);
        ASSERT_EQ(table->rowCount, static_cast<int>(r.before.size()));
        const int rowsBefore = table->rowCount;

        const AddOutcome got = AddAnsweringBoxes(*table, r.picked, settings);
        ASSERT_TRUE(got.finished);
        EXPECT_EQ(got.result.outcome, r.outcome);
        EXPECT_EQ(got.boxText, r.messageKey ? std::wstring(GetString(r.messageKey)) : std::wstring());
        if (r.outcome == AddProgramOutcome::Added) {
            EXPECT_EQ(table->rowCount, rowsBefore + 1);
            EXPECT_EQ(got.result.row, rowsBefore);
            EXPECT_EQ(ReadFileBytes(settings), DatabaseBytes(r.after));
        } else {
            EXPECT_EQ(table->rowCount, rowsBefore) << "nothing added";
            EXPECT_EQ(ReadFileBytes(settings), before) << "Settings.db as it was";
        }
        if (r.outcome == AddProgramOutcome::AlreadyListed) {
            EXPECT_EQ(got.result.row, 0) << "the line of the saved program";
        }
    }
}
