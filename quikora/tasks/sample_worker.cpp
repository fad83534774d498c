// The tasks page's CPU samples read on a thread of their own: the thread snapshot and one read
// per thread of the listed programs cost the window's thread tens of milliseconds with many
// programs. The window's thread asks, goes on, and takes the sample when the worker posts that it
// is ready; it never waits on the worker, which never touches the task table.
//
// Hand-over without a lock: the request and the result belong to the window's thread while no
// sample is out, and to the worker from the request until it marks the sample ready (released
// before the message is posted, acquired before the window's thread reads it).
#include "task_table.h"

#include "qk/debug_log.h"
#include "tool_help.h"
#include "worker_thread.h"

namespace {

struct SampleWorker {
    WorkerThread thread;
    SampleRequest request{};
    ThreadList threads;
    CpuSample sample;
    bool read = false;
    DWORD error = 0;
};

SampleWorker g_worker;

DWORD WINAPI RunSampleWorker(void*)
{
    SampleWorker& w = g_worker;
    while (w.thread.WaitForWork()) {
        w.read = ReadProcessThreads(w.request, w.threads);
        w.error = w.read ? 0 : GetLastError();
        ReadCpuSample(w.threads, w.sample);
        // A window that is gone takes no message: the sample is given back unread.
        if (!w.thread.Finish()) w.thread.GiveBack();
    }
    return 0;
}

bool StartSampleWorker(HWND window, UINT message)
{
    SampleWorker& w = g_worker;
    if (w.thread.Running()) return true;
    if (!w.thread.Start(RunSampleWorker, window, message)) {
        DebugLog(kLogMain, L"CPU figure thread not started (error %lu): figures read on the window's thread.",
                 GetLastError());
        return false;
    }
    return true;
}

}  // namespace

SampleAsk RequestCpuSample(HWND window, UINT message, const TaskTable& table, const CpuSampler& sampler)
{
    SampleWorker& w = g_worker;
    if (!StartSampleWorker(window, message)) return SampleAsk::NoWorker;
    if (w.thread.Out()) return SampleAsk::StillOut;
    MakeSampleRequest(table, sampler, w.request);
    w.thread.Ask();
    return SampleAsk::Asked;
}

bool TakeCpuSample(TaskTable& table, CpuSampler& sampler)
{
    SampleWorker& w = g_worker;
    // A message that no finished sample stands behind.
    if (!w.thread.Finished()) return false;
    if (!w.read) DebugLog(kLogMain, L"Thread snapshot failed (error %lu): no figures.", w.error);
    const bool fits = SampleFitsRows(w.request, table, sampler);
    if (fits) ApplyCpuSample(table, sampler, w.sample);
    w.thread.GiveBack();
    return fits;
}

void StopSampleWorker()
{
    SampleWorker& w = g_worker;
    if (!w.thread.Stop(kWorkerStopLimitMs)) {
        // Its state stays as it is, so that no second thread is started beside it.
        DebugLog(kLogMain, L"CPU figure thread still reading after %lu ms; left to the program's end.",
                 static_cast<unsigned long>(kWorkerStopLimitMs));
        return;
    }
    w.thread.GiveBack();
}
