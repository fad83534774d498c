// The figures of the listed programs from one thread snapshot per refresh: CPU figures as the
// change of each program's thread times between two refreshes, and the average thread levels,
// which the monitor also sets from the same list. Nothing here waits: a refresh costs one
// snapshot and one read per thread of the listed programs, whatever their number.
#include "task_table.h"

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "tool_help.h"

namespace {

bool IsRunningRowProcess(const TaskTable& table, DWORD processId)
{
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i)
        if (table.rows[i].running && table.rows[i].processId == processId) return true;
    return false;
}

const ThreadTime* FindThread(const CpuSample& sample, DWORD threadId)
{
    for (int i = 0; i < sample.count && i < kListedThreadCapacity; ++i)
        if (sample.threads[i].threadId == threadId) return &sample.threads[i];
    return nullptr;
}

int64_t SystemTimeNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now);
}

}  // namespace

bool ReadRowThreads(TaskTable& table, ThreadList& list)
{
    list.count = 0;
    list.leftOut = 0;
    const bool taken = ForEachThread(table, [&](const THREADENTRY32& entry) {
        if (!IsRunningRowProcess(table, entry.th32OwnerProcessID)) return;
        if (list.count >= kListedThreadCapacity) {
            ++list.leftOut;
            return;
        }
        list.threads[list.count++] = {entry.th32ThreadID, entry.th32OwnerProcessID};
    });
    if (list.leftOut > 0)
        DebugLog(kLogMain, L"Thread list full: %d threads beyond %d not read.", list.leftOut, kListedThreadCapacity);
    return taken;
}

int AverageThreadLevel(const ThreadList& list, DWORD processId, int fallback)
{
    WidePermissions permissions;
    int64_t sum = 0;
    int count = 0;
    for (int i = 0; i < list.count && i < kListedThreadCapacity; ++i) {
        if (list.threads[i].processId != processId) continue;
        const int level = ce::GetThreadPriority(ThreadIdAsHandle(list.threads[i].threadId));
        if (level == THREAD_PRIORITY_ERROR_RETURN) continue;  // ended since the snapshot
        sum += level;
        ++count;
    }
    return count > 0 ? static_cast<int>(sum / count) : fallback;
}

void SetThreadLevels(const ThreadList& list, DWORD processId, int level)
{
    WidePermissions permissions;
    for (int i = 0; i < list.count && i < kListedThreadCapacity; ++i)
        if (list.threads[i].processId == processId)
            ce::SetThreadPriority(ThreadIdAsHandle(list.threads[i].threadId), level);
}

void ReadCpuSample(const ThreadList& list, CpuSample& sample)
{
    WidePermissions permissions;
    sample.count = 0;
    sample.tick = GetTickCount();
    sample.takenAt = SystemTimeNow();
    for (int i = 0; i < list.count && i < kListedThreadCapacity; ++i) {
        FILETIME creation{}, exit{}, kernel{}, user{};
        if (!ce::GetThreadTimes(ThreadIdAsHandle(list.threads[i].threadId), &creation, &exit, &kernel, &user))
            continue;  // ended since the snapshot
        sample.threads[sample.count++] = {list.threads[i].threadId, list.threads[i].processId, FileTimeValue(creation),
                                          FileTimeValue(kernel) + FileTimeValue(user)};
    }
}

double CpuFigureBetween(const CpuSample& before, const CpuSample& after, DWORD processId)
{
    int64_t used = 0;
    for (int i = 0; i < after.count && i < kListedThreadCapacity; ++i) {
        const ThreadTime& now = after.threads[i];
        if (now.processId != processId) continue;
        const ThreadTime* then = FindThread(before, now.threadId);
        if (then && then->processId == now.processId && then->created == now.created) {
            if (now.used > then->used) used += now.used - then->used;  // a counter never runs back
        } else if (now.created >= before.takenAt) {
            used += now.used;  // started since: all its time lies in the interval
        }
        // Otherwise the thread was running before but missing from the earlier sample (or its id
        // named another thread then): its share of the interval is unknown and not guessed.
    }
    const double percent = CpuPercentFromTimes(0, used, after.tick - before.tick);
    return percent < 0.0 ? 0.0 : percent > 100.0 ? 100.0 : percent;
}

void AddCpuSample(CpuSampler& sampler, const CpuSample& sample)
{
    if (!sampler.hasLatest) {
        sampler.latest = sample;
        sampler.hasLatest = true;
        return;
    }
    if (sample.tick - sampler.latest.tick >= kMinCpuIntervalMs) {
        sampler.baseline = sampler.latest;
        sampler.hasBaseline = true;
        sampler.latest = sample;
        return;
    }
    // Too soon after the latest: the baseline stays, so the interval only grows. Without a
    // baseline yet, the first sample stays the start of the first interval.
    if (sampler.hasBaseline) sampler.latest = sample;
}

double CpuFigure(const CpuSampler& sampler, DWORD processId)
{
    if (!sampler.hasBaseline || !sampler.hasLatest) return 0.0;
    return CpuFigureBetween(sampler.baseline, sampler.latest, processId);
}

CpuSampler& ProgramCpuSampler()
{
    static CpuSampler sampler{};
    return sampler;
}

bool ReadRowFigures(TaskTable& table, CpuSampler& sampler, bool readLevels)
{
    static ThreadList threads;
    static CpuSample sample;
    const bool read = ReadRowThreads(table, threads);
    if (!read) DebugLog(kLogMain, L"Thread snapshot failed (error %lu): no figures.", GetLastError());
    ReadCpuSample(threads, sample);
    AddCpuSample(sampler, sample);
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        TaskRow& row = table.rows[i];
        if (!row.running) {
            row.cpuUsage = 0;
            continue;
        }
        row.cpuUsage = CpuFigure(sampler, row.processId);
        // A process whose threads cannot be read shows as normal, not as the highest level.
        if (readLevels && !row.inDatabase) row.priority = AverageThreadLevel(threads, row.processId, kNormalPriority);
    }
    return read;
}
