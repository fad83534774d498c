// The priority monitor's pass: the running programs, the database, and the thread levels set.
#include "monitor.h"

#include "qk/debug_log.h"

bool LoadMonitorDatabase(TaskTable& table, const wchar_t* path)
{
    static constexpr SettingsReadLog kLog{kLogMonitor, L"WM_CREATE::Settings.db read data [%d tasks].",
                                          L"WM_CREATE::Database process %d %s %d"};
    table.databaseCount = 0;
    if (ReadSettingsFile(table, path, kLog)) return true;
    DebugLog(kLogMonitor, L"WM_CREATE:Database file not found.");
    return false;
}

namespace {

bool AnyRunningRowInDatabase(const TaskTable& table)
{
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    for (int r = 0; r < table.rowCount && r < kTaskRowCapacity; ++r) {
        if (!table.rows[r].running) continue;
        for (int d = 0; d < records; ++d)
            if (ExeNameMatchesRecord(table.rows[r].exeName, table.database[d])) return true;
    }
    return false;
}

}  // namespace

int ApplyDatabasePriorities(TaskTable& table)
{
    // One thread snapshot for the whole pass, of the saved programs' threads only: the levels are
    // read and set from it.
    if (!AnyRunningRowInDatabase(table)) return 0;
    static ThreadList threads;
    if (!ReadRowThreads(table, threads, ThreadScope::SavedPrograms)) {
        DebugLog(kLogMonitor, L"\tGetProcessList:: thread snapshot failed (error %lu).", GetLastError());
        return 0;
    }
    return ApplyDatabasePriorities(table, threads);
}

int ApplyDatabasePriorities(TaskTable& table, ThreadList& threads)
{
    int set = 0;
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    const int rows = table.rowCount < kTaskRowCapacity ? table.rowCount : kTaskRowCapacity;
    for (int d = 0; d < records; ++d) {
        const TaskDbRecord& record = table.database[d];
        wchar_t recordExe[kDbNameChars + 1];
        RecordExeName(record, recordExe);
        for (int r = 0; r < rows; ++r) {
            TaskRow& row = table.rows[r];
            if (!row.running || !ExeNameMatchesRecord(row.exeName, record)) continue;
            row.priority = AverageThreadLevel(threads, row.processId, kNormalPriority);
            DebugLog(kLogMonitor, L"\tGetProcessList:: %s is running, priority %d.", row.exeName, row.priority);
            // What the threads read back after being set to the saved level: a level the platform
            // keeps under another number is already set when that number reads back.
            if (row.priority == LevelAsSet(record.priority)) {
                DebugLog(kLogMonitor, L"\tNo change required.");
                continue;
            }
            const int threadsSet = SetThreadLevels(threads, row.processId, record.priority);
            if (threadsSet == 0) {
                DebugLog(kLogMonitor, L"\tGetProcessList:: %s: no thread took priority %d (error %lu).", recordExe,
                         static_cast<int>(record.priority), GetLastError());
                continue;
            }
            DebugLog(kLogMonitor, L"\tGetProcessList:: CHANGE: set priority %s %d", recordExe,
                     static_cast<int>(record.priority));
            row.priority = record.priority;
            ++set;
        }
    }
    return set;
}

void RunMonitorPass(TaskTable& table, bool* reload, const wchar_t* path)
{
    // The merge logs every program with a visible window; with the log off nobody reads the rows
    // of the others, and only the saved programs' are made.
    RunMonitorPass(table, reload, path, DebugSwitch() ? RowScope::EveryProgram : RowScope::SavedPrograms);
}

void RunMonitorPass(TaskTable& table, bool* reload, const wchar_t* path, RowScope rows)
{
    const DWORD start = GetTickCount();
    DebugLog(kLogMonitor, L"\tGetProcessList() call [CMD Load settings=%d].", *reload ? 1 : 0);
    // The database is read before the snapshot: the snapshot gives the saved programs their rows
    // first, and a program saved just now must be among them.
    if (*reload) {
        static constexpr SettingsReadLog kLog{kLogMonitor, L"\tGetProcessList::Settings.db read data [%d tasks].",
                                              L"\tGetProcessList::Database process %d %s %d"};
        DebugLog(kLogMonitor, L"\tGetProcessList::Load Settings");
        table.databaseCount = 0;
        if (ReadSettingsFile(table, path, kLog)) *reload = false;
    }
    // The saved programs' threads come from the same snapshot as the processes.
    static ThreadList threads;
    const bool taken = SnapshotTasksAndThreads(table, true, true, false, threads, ThreadScope::SavedPrograms, rows);
    DebugLog(kLogMonitor, L"\tGetProcessList set priorities.");
    if (taken) ApplyDatabasePriorities(table, threads);
    DebugLog(kLogMonitor, L"\tGetProcessList() done [%d ms].\n", static_cast<int>(GetTickCount() - start));
}
