// The figures of the listed programs from one thread snapshot per refresh: CPU figures as the
// change of each program's thread times between two refreshes, and the average thread levels,
// which the monitor also sets from the same list. Nothing here waits: a refresh costs one
// snapshot and one read per thread of the listed programs, whatever their number.
#include "task_table.h"

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "tool_help.h"

#include <algorithm>

namespace {

// The processes whose threads a list is for: at most one per row.
struct WantedProcesses {
    DWORD ids[kTaskRowCapacity];
    int count;
    bool Has(DWORD processId) const
    {
        for (int i = 0; i < count; ++i)
            if (ids[i] == processId) return true;
        return false;
    }
};

void FindWantedProcesses(const TaskTable& table, ThreadScope scope, WantedProcesses& wanted)
{
    wanted.count = 0;
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        const TaskRow& row = table.rows[i];
        if (!row.running || wanted.Has(row.processId)) continue;
        if (scope == ThreadScope::SavedPrograms && !IsSavedProgram(table, row.exeName)) continue;
        wanted.ids[wanted.count++] = row.processId;
    }
}

int64_t SystemTimeNow()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now);
}

bool ByThreadId(const ThreadTime& a, const ThreadTime& b)
{
    return a.threadId < b.threadId;
}

}  // namespace

bool ReadRowThreads(TaskTable& table, ThreadList& list, ThreadScope scope)
{
    list.threads.clear();
    WantedProcesses wanted;
    FindWantedProcesses(table, scope, wanted);
    if (wanted.count == 0) return true;
    return ForEachThread(table, [&](const THREADENTRY32& entry) {
        if (wanted.Has(entry.th32OwnerProcessID))
            list.threads.push_back({entry.th32ThreadID, entry.th32OwnerProcessID, ce::ThreadEntryLevel(entry)});
    });
}

void KeepRowThreads(const TaskTable& table, const ThreadList& listed, ThreadList& list, ThreadScope scope)
{
    list.threads.clear();
    WantedProcesses wanted;
    FindWantedProcesses(table, scope, wanted);
    for (const ListedThread& thread : listed.threads)
        if (wanted.Has(thread.processId)) list.threads.push_back(thread);
}

int AverageThreadLevel(const ThreadList& list, DWORD processId, int fallback)
{
    // The levels as the snapshot listed them: one question to each thread fewer, and the same
    // moment for all of them.
    int64_t sum = 0;
    int count = 0;
    for (const ListedThread& thread : list.threads) {
        if (thread.processId != processId || thread.level == THREAD_PRIORITY_ERROR_RETURN) continue;
        sum += thread.level;
        ++count;
    }
    return count > 0 ? static_cast<int>(sum / count) : fallback;
}

int SetThreadLevels(ThreadList& list, DWORD processId, int level)
{
    WidePermissions permissions;
    int set = 0;
    for (ListedThread& thread : list.threads) {
        if (thread.processId != processId || !ce::SetThreadPriority(ThreadIdAsHandle(thread.threadId), level)) continue;
        // What the thread reads back now: a later record for the same program compares with it.
        thread.level = LevelAsSet(level);
        ++set;
    }
    return set;
}

int LevelAsSet(int level)
{
    const int desktop = ce::DesktopPriorityFromLevel(level);
    return desktop == THREAD_PRIORITY_ERROR_RETURN ? level : ce::LevelFromDesktopPriority(desktop);
}

void ReadCpuSample(const ThreadList& list, CpuSample& sample)
{
    WidePermissions permissions;
    sample.threads.clear();
    sample.tick = GetTickCount();
    sample.takenAt = SystemTimeNow();
    for (const ListedThread& thread : list.threads) {
        FILETIME creation{}, exit{}, kernel{}, user{};
        if (!ce::GetThreadTimes(ThreadIdAsHandle(thread.threadId), &creation, &exit, &kernel, &user))
            continue;  // ended since the snapshot
        sample.threads.push_back(
            {thread.threadId, thread.processId, FileTimeValue(creation), FileTimeValue(kernel) + FileTimeValue(user)});
    }
}

void CpuTimesBetween(const CpuSample& before, const CpuSample& after, std::vector<ProcessCpuTime>& times)
{
    times.clear();
    // The earlier sample by thread id, so that each thread of the later one is found in log time.
    static std::vector<ThreadTime> earlier;
    earlier.assign(before.threads.begin(), before.threads.end());
    std::sort(earlier.begin(), earlier.end(), ByThreadId);
    for (const ThreadTime& now : after.threads) {
        int64_t used = 0;
        const auto then = std::lower_bound(earlier.begin(), earlier.end(), now, ByThreadId);
        if (then != earlier.end() && then->threadId == now.threadId && then->processId == now.processId &&
            then->created == now.created) {
            if (now.used > then->used) used = now.used - then->used;  // a counter never runs back
        } else if (now.created >= before.takenAt) {
            used = now.used;  // started since: all its time lies in the interval
        }
        // Otherwise the thread was running before but missing from the earlier sample (or its id
        // named another thread then): its share of the interval is unknown and not guessed.
        auto process = std::find_if(times.begin(), times.end(),
                                    [&](const ProcessCpuTime& t) { return t.processId == now.processId; });
        if (process == times.end())
            times.push_back({now.processId, used});
        else
            process->used += used;
    }
}

double CpuShare(int64_t used, int64_t allUsed, DWORD elapsedMs, int processors)
{
    if (elapsedMs == 0 || used <= 0) return 0.0;
    const int64_t available = static_cast<int64_t>(elapsedMs) * 10000 * (processors > 0 ? processors : 1);
    const int64_t whole = allUsed > available ? allUsed : available;
    const double percent = static_cast<double>(used) * 100.0 / static_cast<double>(whole);
    return percent > 100.0 ? 100.0 : percent;
}

namespace {

int64_t AllUsed(const std::vector<ProcessCpuTime>& times)
{
    int64_t all = 0;
    for (const ProcessCpuTime& t : times) all += t.used;
    return all;
}

int64_t UsedBy(const std::vector<ProcessCpuTime>& times, DWORD processId)
{
    for (const ProcessCpuTime& t : times)
        if (t.processId == processId) return t.used;
    return 0;
}

}  // namespace

double CpuFigureBetween(const CpuSample& before, const CpuSample& after, DWORD processId, int processors)
{
    std::vector<ProcessCpuTime> times;
    CpuTimesBetween(before, after, times);
    return CpuShare(UsedBy(times, processId), AllUsed(times), after.tick - before.tick, processors);
}

int DeviceProcessors()
{
    DWORD_PTR process = 0, system = 0;
    int count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1) ++count;
    if (count > 0) return count;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void AddCpuSample(CpuSampler& sampler, const CpuSample& sample)
{
    if (sampler.hasLatest && static_cast<int32_t>(sample.tick - sampler.latest.tick) < 0) return;
    ++sampler.samples;
    if (!sampler.hasLatest) {
        sampler.latest = sample;
        sampler.hasLatest = true;
        return;
    }
    if (sample.tick - sampler.latest.tick >= kMinCpuIntervalMs) {
        std::swap(sampler.baseline, sampler.latest);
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
    return CpuFigureBetween(sampler.baseline, sampler.latest, processId, sampler.processors);
}

CpuSampler& ProgramCpuSampler()
{
    static CpuSampler sampler = [] {
        CpuSampler s;
        s.processors = DeviceProcessors();
        DebugLog(kLogMain, L"CPU figures are shares of %d processors.", s.processors);
        return s;
    }();
    return sampler;
}

void ApplyCpuSample(TaskTable& table, CpuSampler& sampler, const CpuSample& sample)
{
    static std::vector<ProcessCpuTime> times;
    AddCpuSample(sampler, sample);
    int64_t allUsed = 0;
    DWORD elapsed = 0;
    times.clear();
    if (sampler.hasBaseline && sampler.hasLatest) {
        CpuTimesBetween(sampler.baseline, sampler.latest, times);
        allUsed = AllUsed(times);
        elapsed = sampler.latest.tick - sampler.baseline.tick;
    }
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        TaskRow& row = table.rows[i];
        if (!row.running) {
            row.cpuUsage = 0;
            continue;
        }
        row.cpuUsage = CpuShare(UsedBy(times, row.processId), allUsed, elapsed, sampler.processors);
    }
}

bool ReadRowSample(TaskTable& table, CpuSample& sample, bool readLevels)
{
    thread_local ThreadList threads;
    const bool read = ReadRowThreads(table, threads);
    if (!read) DebugLog(kLogMain, L"Thread snapshot failed (error %lu): no figures.", GetLastError());
    ReadCpuSample(threads, sample);
    if (!readLevels) return read;
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i) {
        TaskRow& row = table.rows[i];
        // A process whose threads cannot be read shows as normal, not as the highest level.
        if (row.running && !row.inDatabase) row.priority = AverageThreadLevel(threads, row.processId, kNormalPriority);
    }
    return read;
}

bool ReadRowFigures(TaskTable& table, CpuSampler& sampler, bool readLevels)
{
    static CpuSample sample;
    const bool read = ReadRowSample(table, sample, readLevels);
    ApplyCpuSample(table, sampler, sample);
    return read;
}

void MakeSampleRequest(const TaskTable& table, const CpuSampler& sampler, SampleRequest& request)
{
    WantedProcesses wanted;
    FindWantedProcesses(table, ThreadScope::RunningRows, wanted);
    for (int i = 0; i < wanted.count; ++i) request.processIds[i] = wanted.ids[i];
    request.count = wanted.count;
    request.samplesBefore = sampler.samples;
}

bool SampleFitsRows(const SampleRequest& request, const TaskTable& table, const CpuSampler& sampler)
{
    if (sampler.samples != request.samplesBefore) return false;
    WantedProcesses now;
    FindWantedProcesses(table, ThreadScope::RunningRows, now);
    if (now.count != request.count) return false;
    for (int i = 0; i < now.count; ++i)
        if (now.ids[i] != request.processIds[i]) return false;
    return true;
}

bool ReadProcessThreads(const SampleRequest& request, ThreadList& list)
{
    list.threads.clear();
    const int count = request.count < kTaskRowCapacity ? request.count : kTaskRowCapacity;
    if (count <= 0) return true;
    WidePermissions permissions;
    ScopedToolhelpSnapshot snapshot(ce::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    return VisitSnapshotThreads(
        snapshot.Valid() ? snapshot.get() : nullptr,
        [&](const THREADENTRY32& entry) {
            for (int i = 0; i < count; ++i) {
                if (request.processIds[i] != entry.th32OwnerProcessID) continue;
                list.threads.push_back({entry.th32ThreadID, entry.th32OwnerProcessID});
                break;
            }
        },
        nullptr);
}
