// The main program's task list and what the owner does with it on the tasks page: rebuilding it
// with its figures, taking programs into the database and out, stepping their priority, adding a
// program by hand. Every change is saved at once; membership and priority changes then have the
// priority monitor reload before the operation returns.
#include "task_table.h"

#include <ce/ce.h>

#include <cstring>
#include <cwchar>

#include "qk/debug_log.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "qk/text.h"

namespace {

// The caption of every message box that ShowMessage shows.
constexpr wchar_t kCaption[] = L"Quikora";

// The monitor's pass takes milliseconds; a monitor that does not answer within this long is taken
// as hung rather than holding the main program's window forever.
constexpr UINT kMonitorReplyLimitMs = 10000;

// Shows the wait cursor for as long as the object lives and puts the previous cursor back when it
// ends. The ShowCursor(TRUE) of the constructor is paired with the ShowCursor(FALSE) of the
// destructor, so the display counter comes back to where it was. Copying is deleted because a copy
// would run that pairing twice.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces, so previous_ holds the one to restore.
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) { ShowCursor(TRUE); }
    ~WaitCursor()
    {
        ShowCursor(FALSE);
        SetCursor(previous_);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

// Has the monitor reload Settings.db and apply it before returning (nothing when it does not run).
void NotifyMonitor(HWND monitor)
{
    if (!monitor) return;
    WaitCursor wait;
    DWORD_PTR result = 0;
    // The call blocks until the monitor has handled the message, so the monitor has reloaded
    // Settings.db before the operation returns. On a timeout or a failure the result is only
    // logged, and the reply value in result is not used.
    if (!SendMessageTimeoutW(monitor, RefreshMessage(), 0, 0, SMTO_NORMAL, kMonitorReplyLimitMs, &result))
        DebugLog(kLogMain, L"Priowatch did not answer the refresh message (error %lu).", GetLastError());
}

// Gives the window handle as an unsigned value for the %X of the log lines.
unsigned HandleValue(HWND window)
{
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window));
}

bool ValidRow(const TaskTable& table, int row)
{
    // Checks against the capacity as well as rowCount, so a rowCount above 100 can never index
    // past the rows array.
    return row >= 0 && row < table.rowCount && row < kTaskRowCapacity;
}

// The result for an operation that did nothing: changed and databaseChanged stay false. For a
// valid row it reports the row's current flag and level; for an invalid row every field stays
// zero.
TaskLineChange Unchanged(const TaskTable& table, int row)
{
    TaskLineChange change{};
    if (ValidRow(table, row)) {
        change.inDatabase = table.rows[row].inDatabase != 0;
        change.priority = table.rows[row].priority;
    }
    return change;
}

void ShowMessage(HWND owner, const wchar_t* key)
{
    // The beep comes first, then the localized text looked up by key.
    MessageBeep(100);
    MessageBoxW(owner, GetString(key), kCaption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

namespace {

// GetProcessList up to its figures: the rows from the snapshot (logged, names shortened) and the
// running rows' CPU sample, with the levels of those outside the database read from the same
// thread snapshot (a running database program shows its saved level).
void ListTasks(TaskTable& table, CpuSample& sample)
{
    DebugLog(kLogMain, L"+GetProcessList call.");
    // These are the flags of the tasks page: windows only, hidden windows kept, icons loaded.
    SnapshotTasks(table, true, false, true);
    DebugLog(kLogMain, L"GetProcessList All Tasks (running+db) = %d.", table.rowCount);
    for (int i = 0; i < table.rowCount; ++i) {
        TaskRow& row = table.rows[i];
        DebugLog(kLogMain, L"GetProcessList [%d][%s][running=%d][inDB=%d]", i, row.exeName, row.running,
                 row.inDatabase);
        ShortenDisplayName(row.displayName);
    }
    // readLevels is set, so the rows outside the database also get their levels from this thread
    // snapshot.
    ReadRowSample(table, sample, true);
}

}  // namespace

int GetProcessList(TaskTable& table, CpuSampler& sampler)
{
    const DWORD start = GetTickCount();
    CpuSample sample;
    ListTasks(table, sample);
    // The sample is read first and only then added to the sampler, so the figures cover the time
    // since the sampler's previous sample.
    ApplyCpuSample(table, sampler, sample);
    ++table.edits;  // a read of the list thread asked before this one is older
    DebugLog(kLogMain, L"-GetProcessList done %d ms.", static_cast<int>(GetTickCount() - start));
    return table.rowCount;
}

int GetProcessList(TaskTable& table)
{
    return GetProcessList(table, ProgramCpuSampler());
}

int GetProcessList()
{
    return GetProcessList(ProgramTaskTable());
}

void BuildTaskList(const TaskListRequest& request, TaskTable& built, CpuSample& sample)
{
    // The built table's previous rows, and their icons, are dropped first. The merge inside
    // ListTasks then uses the request's database (at most 100 records) and not the program's own
    // table.
    DropTaskList(built);
    const int records = request.databaseCount < kTaskDbCapacity ? request.databaseCount : kTaskDbCapacity;
    built.databaseCount = static_cast<uint16_t>(records);
    memcpy(built.database, request.database, sizeof(TaskDbRecord) * static_cast<size_t>(records));
    ListTasks(built, sample);
}

bool RefreshProcessList(HWND window, UINT message)
{
    DebugLog(kLogMain, L"RefreshProcessList:");
    // Asked or Coalesced means the new list arrives later through message, so the caller gets
    // false. Only NoWorker makes the list be read here, on the window's thread.
    if (RequestTaskList(window, message, ProgramTaskTable(), true) != ListAsk::NoWorker) return false;
    WaitCursor wait;
    GetProcessList();
    return true;
}

// Worked example: due is 3400. With lastRefresh 10000 and lastPaint 10200, the paint is within 500
// ms of the refresh, so it is the refresh's own paint and the figures are due from now 13400. With
// lastPaint 11000 they are due from now 14400. A paint before the refresh makes the unsigned
// difference wrap to a large value, so that paint is never taken as the refresh's own.
bool CpuFiguresDue(DWORD now, DWORD lastPaint, DWORD lastRefresh, bool refreshedBefore)
{
    const DWORD due = kFiguresPeriodMs - kTimerEarlyMs;
    const bool paintOfRefresh = refreshedBefore && lastPaint - lastRefresh < kFiguresPaintMs;
    if (paintOfRefresh) return now - lastRefresh >= due;
    return now - lastPaint >= due;
}

bool RefreshCpuFigures(TaskTable& table, CpuSampler& sampler)
{
    // readLevels is false, so only the figures change and the levels stay as they are. The result
    // of the read is not used, and the function always answers true.
    ReadRowFigures(table, sampler, false);
    return true;
}

bool RefreshCpuFigures()
{
    return RefreshCpuFigures(ProgramTaskTable(), ProgramCpuSampler());
}

TaskLineChange AddDeleteTaskFromDataBase(TaskTable& table, int index, const wchar_t* settingsPath, HWND monitor)
{
    if (!ValidRow(table, index)) {
        DebugLog(kLogMain, L"AddDeleteTaskFromDataBase: no task line %d (%d lines).", index, table.rowCount);
        return Unchanged(table, index);
    }
    TaskRow& row = table.rows[index];
    DebugLog(kLogMain, L"AddDeleteTaskFromDataBase: [%d][%s] [process 0x%X] [issystem %d] [inDB %d]", index,
             row.exeName, static_cast<unsigned>(row.processId), row.isSystem, row.inDatabase);
    // Flipping the flag is enough, because the save rebuilds the database from the rows'
    // inDatabase flags.
    row.inDatabase = row.inDatabase ? 0 : 1;
    // Counting the edit makes any list read that is still out stale when it comes back.
    ++table.edits;
    SaveSettings(table, settingsPath ? settingsPath : SettingsFilePath());
    // The monitor is told only after the save, so it reloads the file that has just been written.
    NotifyMonitor(monitor);
    DebugLog(kLogMain, L"AddDeleteTaskFromDataBase [mon=0x%X] lvindex=%d inDB=%d imgIdx=%d", HandleValue(monitor),
             index, row.inDatabase, DatabaseIndicatorImage(row.inDatabase != 0));
    return {true, true, row.inDatabase != 0, row.priority};
}

TaskLineChange AddDeleteTaskFromDataBase(int row)
{
    return AddDeleteTaskFromDataBase(ProgramTaskTable(), row, nullptr, FindPriowatchWindow());
}

TaskLineChange ChangeTaskPriority(TaskTable& table, int index, PriorityStep step, const wchar_t* settingsPath,
                                  HWND monitor)
{
    if (!ValidRow(table, index)) {
        DebugLog(kLogMain, L"ChangeTaskPriority: no task line %d (%d lines).", index, table.rowCount);
        return Unchanged(table, index);
    }
    TaskRow& row = table.rows[index];
    const bool lower = step == PriorityStep::Lower;
    // Lower raises the number. For example, a row at 7 asked to go Lower, or a row at 0 asked to
    // Raise, only gets the beep.
    if (lower ? row.priority >= kLowestPriority : row.priority <= kHighestPriority) {
        MessageBeep(1);
        return Unchanged(table, index);
    }
    row.priority += lower ? 1 : -1;
    ++table.edits;
    // Only a running row has threads to set; a database-only row changes only in the table and the
    // file.
    if (row.running) SetProcessPriority(table, row.processId, row.priority);

    bool databaseChanged = false;
    // Membership follows the level. A row outside the database at 3 that is raised to 2 is taken
    // in; a row in the database at 4 that is raised to 3 is taken out, since 3 is the default.
    if (!row.inDatabase && row.priority != kNormalPriority) {
        row.inDatabase = 1;
        databaseChanged = true;
    } else if (row.inDatabase && row.priority == kNormalPriority) {
        row.inDatabase = 0;
        databaseChanged = true;
    }
    // The save happens even when membership is unchanged, because the record stores the level.
    SaveSettings(table, settingsPath ? settingsPath : SettingsFilePath());
    NotifyMonitor(monitor);
    DebugLog(kLogMain, L"ChangeTaskPriority [mon=0x%X] lvindex=%d [%s] priority=%d inDB=%d", HandleValue(monitor),
             index, row.exeName, row.priority, row.inDatabase);
    return {true, databaseChanged, row.inDatabase != 0, row.priority};
}

TaskLineChange ChangeTaskPriority(int row, PriorityStep step)
{
    return ChangeTaskPriority(ProgramTaskTable(), row, step, nullptr, FindPriowatchWindow());
}

// Example: for the target "\Windows\foo.exe" -x, the opening quote is skipped and units counts up
// to and including ".exe", giving \Windows\foo.exe. The search for ".exe" is case-sensitive.
bool ProgramPathFromShortcutTarget(const wchar_t* target, wchar_t* path, size_t pathChars)
{
    if (pathChars == 0) return false;
    path[0] = L'\0';
    if (!target) return false;
    const wchar_t* start = target[0] == L'"' ? target + 1 : target;
    const wchar_t* exe = wcsstr(start, L".exe");
    if (!exe) return false;
    const size_t units = static_cast<size_t>(exe - start) + 4;
    // One unit must be left for the terminator.
    if (units >= pathChars) return false;
    wmemcpy(path, start, units);
    path[units] = L'\0';
    return true;
}

const wchar_t* ExeNameFromPath(const wchar_t* path)
{
    if (!path) return L"";
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

bool IsShortcutName(const wchar_t* name)
{
    static constexpr wchar_t kEnding[] = L".lnk";
    constexpr size_t kEndingChars = 4;
    const size_t length = name ? BoundedLength(name, kTaskTextChars) : 0;
    // The length is bounded to 260 units, and the last four units are compared without regard to
    // case.
    return length >= kEndingChars && _wcsicmp(name + length - kEndingChars, kEnding) == 0;
}

int LastListedRow(const TaskTable& table, const wchar_t* exeName)
{
    int listed = -1;
    for (int i = 0; i < table.rowCount && i < kTaskRowCapacity; ++i)
        if (wcsncmp(table.rows[i].exeName, exeName, kDbNameChars) == 0) listed = i;
    return listed;
}

AddProgramResult AddProgramToList(TaskTable& table, HWND owner, const wchar_t* pickedFile, const wchar_t* settingsPath)
{
    if (!pickedFile || !pickedFile[0]) return {AddProgramOutcome::NotAProgram, -1};
    wchar_t path[kTaskTextChars] = L"";
    if (IsShortcutName(pickedFile)) {
        wchar_t target[kTaskTextChars] = L"";
        // When reading the shortcut fails, the target is emptied, which makes the path step below
        // fail and shows String41QK.
        if (!ce::SHGetShortcutTarget(pickedFile, target, static_cast<int>(kTaskTextChars))) target[0] = L'\0';
        // Guarantees termination whatever the shortcut call left in the buffer.
        target[kTaskTextChars - 1] = L'\0';
        if (!ProgramPathFromShortcutTarget(target, path, kTaskTextChars)) {
            DebugLog(kLogMain, L"AddProgramToList: %s leads to no program [%s].", pickedFile, target);
            ShowMessage(owner, L"String41QK");
            return {AddProgramOutcome::NotAProgram, -1};
        }
    } else if (!CopyText(path, kTaskTextChars, pickedFile)) {
        DebugLog(kLogMain, L"AddProgramToList: path longer than %d characters.", static_cast<int>(kTaskTextChars - 1));
        ShowMessage(owner, L"String41QK");
        return {AddProgramOutcome::NotAProgram, -1};
    }

    const wchar_t* exeName = ExeNameFromPath(path);
    const int listed = LastListedRow(table, exeName);
    // The duplicate is checked before the capacity, so a program already listed reports
    // AlreadyListed even when the table is full.
    if (listed >= 0) {
        DebugLog(kLogMain, L"AddProgramToList: %s is listed as [%d][%s].", exeName, listed, table.rows[listed].exeName);
        ShowMessage(owner, L"String42QK");
        return {AddProgramOutcome::AlreadyListed, listed};
    }
    if (table.rowCount >= kTaskRowCapacity) {
        DebugLog(kLogMain, L"AddProgramToList: task table full, %s not added.", exeName);
        ShowMessage(owner, L"String58QK");
        return {AddProgramOutcome::TableFull, -1};
    }

    wchar_t title[kTaskTextChars];
    CopyText(title, kTaskTextChars, exeName);
    const size_t length = BoundedLength(title, kTaskTextChars);
    // Drops the last four units. For example, "notes.exe" has length 9, so title[5] ends it as
    // "notes"; a name shorter than four units gives an empty title.
    title[length >= 4 ? length - 4 : 0] = L'\0';

    // The new row has a window, is visible, is not running, has its icon loaded, sits at the
    // normal level and is in the database.
    AppendTaskRow(table, true, false, true, true, false, true, path, exeName, title, kNormalPriority, true);
    ++table.edits;
    // The capacity was checked above, so the append places the row at rowCount - 1.
    const int added = table.rowCount - 1;
    ShortenDisplayName(table.rows[added].displayName);
    table.rows[added].cpuUsage = 0;
    DebugLog(kLogMain, L"AddProgramToList: [%d][%s] %s", added, table.rows[added].exeName, path);
    // The monitor is not told here; only the file is saved.
    SaveSettings(table, settingsPath ? settingsPath : SettingsFilePath());
    return {AddProgramOutcome::Added, added};
}

AddProgramResult AddProgramToList(HWND owner, const wchar_t* pickedFile)
{
    return AddProgramToList(ProgramTaskTable(), owner, pickedFile, nullptr);
}
