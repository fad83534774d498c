// The task list read on a thread of its own: the walk of the windows, the process snapshot, each
// program's path and icon and the thread snapshot cost the window's thread hundreds of
// milliseconds with many programs. The window's thread asks, goes on answering, and puts the list
// in place when the list thread posts that it is ready; it never waits on the thread, which never
// touches the program's table. The request, the built table, its sample and its log lines are
// handed over as worker_thread.h says.
#include "task_table.h"

#include <cstring>
#include <memory>

#include "qk/debug_log.h"
#include "worker_thread.h"

namespace {

struct ListWorker {
    WorkerThread thread;
    // The window's thread's own.
    bool again = false;              // asked again while a read was out
    bool waitShown = false;          // the wait cursor shows until no read is out
    HCURSOR normalCursor = nullptr;
    // Handed over with the read.
    std::unique_ptr<TaskListRequest> request;
    std::unique_ptr<TaskTable> built;  // about 400 KB: on the heap, kept for the run
    CpuSample sample;
    HeldLogLines log;
    DWORD startTick = 0;               // when the read began ("+GetProcessList call.")
};

ListWorker g_worker;

DWORD WINAPI RunListWorker(void*)
{
    ListWorker& w = g_worker;
    while (w.thread.WaitForWork()) {
        w.startTick = GetTickCount();
        {
            LogHold hold(w.log);
            BuildTaskList(*w.request, *w.built, w.sample);
        }
        if (w.thread.Finish()) continue;
        // A window that is gone takes no message: the read is dropped here and given back.
        DropTaskList(*w.built);
        w.log.lines.clear();
        w.thread.GiveBack();
    }
    return 0;
}

bool StartListWorker(HWND window, UINT message)
{
    ListWorker& w = g_worker;
    if (w.thread.Running()) return true;
    if (!w.request) w.request.reset(new (std::nothrow) TaskListRequest());
    if (!w.built) w.built.reset(new (std::nothrow) TaskTable());
    if (!w.request || !w.built) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    if (!w.request || !w.built || !w.thread.Start(RunListWorker, window, message)) {
        DebugLog(kLogMain, L"Task list thread not started (error %lu): the list is read on the window's thread.",
                 GetLastError());
        return false;
    }
    return true;
}

void StartRead(ListWorker& w, const TaskTable& table)
{
    MakeTaskListRequest(table, *w.request);
    w.thread.Ask();
}

void ShowWaitCursor(ListWorker& w)
{
    if (w.waitShown) return;
    w.waitShown = true;
    w.normalCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ShowCursor(TRUE);
}

void HideWaitCursor(ListWorker& w)
{
    if (!w.waitShown) return;
    w.waitShown = false;
    ShowCursor(FALSE);
    SetCursor(w.normalCursor);
}

}  // namespace

void MakeTaskListRequest(const TaskTable& table, TaskListRequest& request)
{
    request.edits = table.edits;
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    request.databaseCount = static_cast<uint16_t>(records);
    memcpy(request.database, table.database, sizeof(TaskDbRecord) * static_cast<size_t>(records));
}

bool TaskListFits(const TaskListRequest& request, const TaskTable& table)
{
    if (request.edits != table.edits) return false;
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    if (request.databaseCount != records) return false;
    return memcmp(request.database, table.database, sizeof(TaskDbRecord) * static_cast<size_t>(records)) == 0;
}

void ApplyTaskList(TaskTable& table, CpuSampler& sampler, TaskTable& built, const CpuSample& sample)
{
    // The rows change places: the table takes the built rows and their icons, and the built table
    // the rows put aside with theirs, which it destroys when it is next built or dropped (on the
    // list thread, not here: each icon is a round trip to the window server).
    const int oldRows = table.rowCount < 0 ? 0 : (table.rowCount > kTaskRowCapacity ? kTaskRowCapacity : table.rowCount);
    const int rows = built.rowCount < 0 ? 0 : (built.rowCount > kTaskRowCapacity ? kTaskRowCapacity : built.rowCount);
    const int swapped = rows > oldRows ? rows : oldRows;
    for (int i = 0; i < swapped; ++i) {
        static TaskRow row;  // about 3 KB: off the stack
        memcpy(&row, &table.rows[i], sizeof(TaskRow));
        memcpy(&table.rows[i], &built.rows[i], sizeof(TaskRow));
        memcpy(&built.rows[i], &row, sizeof(TaskRow));
    }
    table.rowCount = rows;
    built.rowCount = oldRows;
    memcpy(table.databaseUnlisted, built.databaseUnlisted, sizeof(table.databaseUnlisted));
    ApplyCpuSample(table, sampler, sample);
}

void DropTaskList(TaskTable& built)
{
    for (int i = 0; i < built.rowCount && i < kTaskRowCapacity; ++i) {
        if (built.rows[i].fileInfo.hIcon) DestroyIcon(built.rows[i].fileInfo.hIcon);
        built.rows[i].fileInfo.hIcon = nullptr;
    }
    built.rowCount = 0;
}

ListAsk RequestTaskList(HWND window, UINT message, const TaskTable& table, bool waitCursor)
{
    ListWorker& w = g_worker;
    if (!StartListWorker(window, message)) return ListAsk::NoWorker;
    if (waitCursor) ShowWaitCursor(w);
    if (w.thread.Out()) {
        w.again = true;
        return ListAsk::Coalesced;
    }
    StartRead(w, table);
    return ListAsk::Asked;
}

ListTaken TakeTaskList(TaskTable& table, CpuSampler& sampler)
{
    ListWorker& w = g_worker;
    // A message that no finished read stands behind.
    if (!w.thread.Finished()) return {false, false, w.thread.Out()};
    const bool fits = TaskListFits(*w.request, table);
    if (fits) {
        WriteHeldLines(w.log);
        ApplyTaskList(table, sampler, *w.built, w.sample);
        DebugLog(kLogMain, L"-GetProcessList done %d ms.", static_cast<int>(GetTickCount() - w.startTick));
    } else {
        w.log.lines.clear();
        DropTaskList(*w.built);
        DebugLog(kLogMain, L"RefreshProcessList: the list changed while it was read; reading it again.");
    }
    w.thread.GiveBack();
    if (!fits || w.again) {
        w.again = false;
        StartRead(w, table);
    } else {
        HideWaitCursor(w);
    }
    return {true, fits, w.thread.Out()};
}

bool TaskListReadOut()
{
    return g_worker.thread.Out();
}

void StopTaskListWorker()
{
    ListWorker& w = g_worker;
    HideWaitCursor(w);
    w.again = false;
    if (!w.thread.Stop(kWorkerStopLimitMs)) {
        // Its state stays as it is, so that no second thread is started beside it: the program's
        // end takes it.
        DebugLog(kLogMain, L"Task list thread still reading after %lu ms; left to the program's end.",
                 static_cast<unsigned long>(kWorkerStopLimitMs));
        return;
    }
    // A read not put in place, or the rows put aside by the last one, with their icons.
    if (w.built) DropTaskList(*w.built);
    w.log.lines.clear();
    w.thread.GiveBack();
}
