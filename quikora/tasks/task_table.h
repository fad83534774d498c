// The task manager: the table of listed programs with the in-memory task database, the operations
// that fill it from the running processes, read and write Settings.db, measure programs and set
// their thread priorities. Compiled into Quikora (the tasks page) and Priowatch (the monitor);
// each program owns one table.
//
// Split with the page code of the tasks page: the operations below change only the task table,
// Settings.db, the processes' priorities, the cursor, the log and (AddProgramToList) show their own
// message boxes. They never touch the page table. Each returns what the page must show, and the
// page code writes its page table from that:
//   AddDeleteTaskFromDataBase -> part 0 image DatabaseIndicatorImage(row.inDatabase), focus.
//   ChangeTaskPriority        -> changed: the knob (part 7) from the returned priority, part 0
//                                when databaseChanged; not changed: the beep was given, nothing else.
//   AddProgramToList          -> Added: InitPage + full LayoutPage of the tasks page;
//                                AlreadyListed: scroll to / focus `row`, LayoutPage(rowsOnly).
//   RefreshProcessList        -> once the list is in place (at once, or on the list thread's
//                                message): InitPage + full LayoutPage, the tapped button's image.
//   RefreshCpuFigures         -> the caller (the main window's timer) checks page, foreground and
//                                the last paint first; a true result asks for a repaint. The
//                                main window reads the same figures through RequestCpuSample.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kTaskRowCapacity = 100;
constexpr int kTaskDbCapacity = 100;
constexpr size_t kTaskTextChars = 260;
constexpr size_t kDbNameChars = 20;   // title and exeName of a database record
constexpr size_t kDbPathChars = 260;

// Thread priority levels of the device: 0 highest, 3 normal, 7 lowest.
constexpr int kHighestPriority = 0;
constexpr int kNormalPriority = 3;
constexpr int kLowestPriority = 7;

// A display name longer than this many units shows as that many units and "...".
constexpr size_t kDisplayNameUnits = 12;

inline constexpr wchar_t kSettingsFileName[] = L"Settings.db";

// One record of Settings.db, in the file's exact layout (602 bytes, no padding).
struct TaskDbRecord {
    wchar_t title[kDbNameChars];    // first 20 units of the title, NUL-padded, unterminated at 20
    wchar_t exeName[kDbNameChars];  // first 20 units of the executable name, likewise
    wchar_t path[kDbPathChars];     // full path, NUL-terminated and -padded
    int16_t priority;               // level 0..7
};
static_assert(sizeof(TaskDbRecord) == 602, "Settings.db record layout");

// One program in the task list.
struct TaskRow {
    HWND window;                         // the chosen top-level window; nullptr if none
    DWORD processId;
    double cpuUsage;                     // percent; 0 when not running
    int32_t priority;                    // level 0..7
    BYTE inDatabase;
    BYTE running;                        // a process from the snapshot (0: a database-only line)
    DWORD threadCount;
    wchar_t title[kTaskTextChars];
    wchar_t windowClass[kTaskTextChars];
    wchar_t exeName[kTaskTextChars];     // file name without folder, as the snapshot reports it
    wchar_t path[kTaskTextChars];        // full path of the executable (device form)
    wchar_t displayName[kTaskTextChars]; // exeName, shortened for the list
    SHFILEINFOW fileInfo;                // small icon (owned by the row)
    BYTE visible;
    BYTE hasWindow;
    BYTE isSystem;
};

// One per program, kept static for the whole run (about 400 KB: never on a stack).
struct TaskTable {
    HANDLE snapshot;                     // scratch: the last tool-help snapshot, closed again at once
    TaskRow rows[kTaskRowCapacity];
    int32_t rowCount;
    TaskDbRecord database[kTaskDbCapacity];
    uint16_t databaseCount;
    // The merge found no room for the record's line: the list does not show it, and rebuilding
    // the database from the rows keeps it as it was (1 per record of `database`).
    BYTE databaseUnlisted[kTaskDbCapacity];
    // Counts the changes of the rows made outside a read of the list on the list thread (the
    // owner's operations on a line, a list read on the window's thread): a read asked before one
    // of them is stale when it comes back.
    uint32_t edits;
};

// The program's own table.
TaskTable& ProgramTaskTable();

// ---------------------------------------------------------------------------------------------
// Processes and figures (snapshot.cpp)
// ---------------------------------------------------------------------------------------------

// Rebuilds the rows from the running processes and their top-level windows, merges the database
// and filters (quikora: windowsOnly 1, visibleOnly 0, loadIcons 1; priowatch: 1, 1, 0). False,
// with no rows, only when the process snapshot cannot be taken. Rows beyond the table's capacity
// are left out (logged).
bool SnapshotTasks(TaskTable& table, bool windowsOnly, bool visibleOnly, bool loadIcons);

// The executable name is one of the device's own processes (compared lower-cased, whole name).
bool IsSystemProcess(const wchar_t* exeName);

// The average level of the process's threads (integer division), 3 when the snapshot lists none
// of them. False, *priority untouched, when the thread snapshot cannot be taken.
bool GetAveragePriority(TaskTable& table, DWORD processId, int* priority);

// Sets every thread of the process to the level. False when the thread snapshot cannot be taken.
bool SetProcessPriority(TaskTable& table, DWORD processId, int priority);

// Bytes in the process's heap blocks; 0 when it has more than 4000 blocks or cannot be walked.
DWORD GetHeapUsage(TaskTable& table, DWORD processId);

// Used program memory and used object-store memory, in megabytes.
double GetUsedProgramMemory();
double GetUsedStoreMemory();

// Plain pieces of the above, for tests.

// A top-level window as the z-order walk meets it.
struct TopLevelWindow {
    HWND window;
    DWORD processId;
    bool hasParent;
    bool visible;
    const wchar_t* className;
    const wchar_t* title;
};
// The chosen top-level window of each process, gathered from one walk of the windows before the
// processes are listed, so that a process the filter drops never takes a row. As many as the
// device has: a program found past a fixed count would silently miss its saved level.
struct WindowOwner {
    DWORD processId;
    HWND window;
    bool visible;
    wchar_t className[kTaskTextChars];  // as the walk read them: the row's windowClass and title
    wchar_t title[kTaskTextChars];
};
struct WindowOwners {
    std::vector<WindowOwner> owners;
};
// Records the window as its process's chosen one: a later qualifying window replaces an earlier
// one; child windows and "Ime" never qualify, nor with visibleOnly a window without text. True when
// it counts.
bool NoteWindowOwner(WindowOwners& owners, const TopLevelWindow& window, bool visibleOnly);
const WindowOwner* FindWindowOwner(const WindowOwners& owners, DWORD processId);
// The windows given, in the order of zOrder (a walk of all top-level windows); a window that the
// walk did not list (made after it) is left out, as the walk itself would not have met it.
std::vector<HWND> WindowsInZOrder(const std::vector<HWND>& windows, const std::vector<HWND>& zOrder);

// One process of the process snapshot.
struct ProcessEntry {
    DWORD processId;
    DWORD threadCount;
    const wchar_t* exeName;
};
// Starts the row of a running process with its chosen window (handle, visible, class and title as
// the walk read them; the caller reads the path). A process whose row the filter would drop gets
// none (nullptr), nor does one beyond the table's capacity (counted in *leftOut).
TaskRow* StartProcessRow(TaskTable& table, const ProcessEntry& process, const WindowOwners& owners, bool windowsOnly,
                         bool visibleOnly, int* leftOut);

// Which processes take the table's rows when they do not all fit: the saved programs first. Every
// process that a database record names (and the filter keeps) is chosen, a row is left for each
// saved program that does not run (its line from the merge), and the other processes fill what
// remains in snapshot order. chosen[i] says whether processes[i] gets a row; returns how many the
// filter keeps but find no room (0 when everything fits).
int ChooseProcessRows(const TaskTable& table, const ProcessEntry* processes, int count, const WindowOwners& owners,
                      bool windowsOnly, bool visibleOnly, bool* chosen);

// Percent from the summed kernel and user time deltas (100 ns units) over elapsedMs.
double CpuPercentFromTimes(int64_t kernelDelta, int64_t userDelta, DWORD elapsedMs);

// ---------------------------------------------------------------------------------------------
// Figures from one thread snapshot (thread_figures.cpp)
//
// A refresh reads one thread snapshot for all listed programs and never waits: a program's CPU
// figure is the change of its threads' summed times since an earlier refresh over the wall time
// between the two, and the thread levels are read and set from the same list of threads. The lists
// hold every thread of the programs they are for, however many: a thread left out would show a
// busy program as idle or leave a saved program at the wrong level.
// ---------------------------------------------------------------------------------------------

// The threads of the wanted rows, as one thread snapshot lists them, each with its level then.
struct ListedThread {
    DWORD threadId;
    DWORD processId;
    int level;  // ce::ThreadEntryLevel: what GetThreadPriority read when the snapshot was taken
};
struct ThreadList {
    std::vector<ListedThread> threads;
};
enum class ThreadScope {
    RunningRows,   // every running row (the tasks page's figures)
    SavedPrograms, // running rows that a database record names (the monitor's levels)
};
// False when the thread snapshot cannot be taken (the list is then empty).
bool ReadRowThreads(TaskTable& table, ThreadList& list, ThreadScope scope = ThreadScope::RunningRows);
// The same list from the threads of an earlier snapshot (every thread it listed, in its order):
// the wanted rows' threads, as ReadRowThreads would keep them.
void KeepRowThreads(const TaskTable& table, const ThreadList& listed, ThreadList& list, ThreadScope scope);

// Which processes a snapshot gives rows.
enum class RowScope {
    EveryProgram,   // every process the filter keeps (the task list; the merge logs them all)
    SavedPrograms,  // only the processes a database record names: no other program's window is
                    // asked anything (the monitor with its log off, where no one reads the others)
};

// SnapshotTasks, with the threads of the rows of scope read from the same snapshot as the
// processes (Wine lists both in one call: a second snapshot would cost as much again), and rows
// for the processes of rows. False, with no rows and no threads, only when the snapshot cannot be
// taken.
bool SnapshotTasksAndThreads(TaskTable& table, bool windowsOnly, bool visibleOnly, bool loadIcons, ThreadList& threads,
                             ThreadScope scope, RowScope rows = RowScope::EveryProgram);

// The average level of the process's listed threads as the snapshot listed them (integer
// division): no thread is asked again. fallback when none of them has a level.
int AverageThreadLevel(const ThreadList& list, DWORD processId, int fallback);
// Sets every listed thread of the process to the level; returns how many threads took it. The
// list then holds the level each of them took, as it reads back.
int SetThreadLevels(ThreadList& list, DWORD processId, int level);

// The level a thread reads back after being set to level. The desktop platform has seven thread
// priorities for the device's eight levels, so level 6 reads back as 7; a saved level is compared
// with what is read back only after going the same way.
int LevelAsSet(int level);

// The CPU time of each listed thread at one moment.
struct ThreadTime {
    DWORD threadId;
    DWORD processId;
    int64_t created;  // the thread's creation time (100 ns units): tells a reused id from the thread
    int64_t used;     // kernel + user time, 100 ns units
};
struct CpuSample {
    std::vector<ThreadTime> threads;
    DWORD tick;       // GetTickCount when the sample was taken
    int64_t takenAt;  // the system time then (100 ns units), to tell threads created since
};
// Reads the times of the listed threads now (a thread that has ended is left out).
void ReadCpuSample(const ThreadList& list, CpuSample& sample);

// The CPU time of each process between two samples (100 ns units), in the order the later sample
// first lists them. A thread in both samples (same id, process and creation time) counts its
// change; one created after `before` was taken counts all its time; one that ended, or whose id
// now names another thread, counts nothing.
struct ProcessCpuTime {
    DWORD processId;
    int64_t used;
};
void CpuTimesBetween(const CpuSample& before, const CpuSample& after, std::vector<ProcessCpuTime>& times);

// A process's figure in percent: its time over all the time the processors had in the interval
// (elapsed wall time times processors), or over the time all listed processes used when that is
// more (the thread times and the tick counter run on different clocks), so that the figures of
// one interval never add up past 100, as on a handheld's one processor. 0 when the interval is 0.
double CpuShare(int64_t used, int64_t allUsed, DWORD elapsedMs, int processors);

// The process's figure from before to after (CpuTimesBetween, then CpuShare over all processes of
// the samples).
double CpuFigureBetween(const CpuSample& before, const CpuSample& after, DWORD processId, int processors);

// The processors the device's programs may run on (the program's affinity, at least 1). The
// figures are shares of all of them.
int DeviceProcessors();

// The samples a program keeps between refreshes. A sample taken at least kMinCpuIntervalMs after
// the latest makes the latest the baseline; one taken sooner replaces the latest and keeps the
// baseline, so that a refresh soon after another still measures over a sound interval instead of
// a few milliseconds.
constexpr DWORD kMinCpuIntervalMs = 100;
struct CpuSampler {
    CpuSample baseline;
    CpuSample latest;
    bool hasBaseline = false;
    bool hasLatest = false;
    int processors = 1;  // the figures' share of the device (DeviceProcessors for the program's own)
    uint32_t samples = 0;  // samples added so far: a sample read while another was added is stale
};
// A sample taken before the latest (read on another thread and handed over after a newer one) is
// not added: the interval only runs forward.
void AddCpuSample(CpuSampler& sampler, const CpuSample& sample);
// The figure of the process from the baseline to the latest sample; 0 until there are two.
double CpuFigure(const CpuSampler& sampler, DWORD processId);

// The program's sampler (static, kept for the whole run).
CpuSampler& ProgramCpuSampler();

// One thread snapshot for the table's running rows: their CPU figures (0 for the others) and,
// when readLevels is set, the level of each running row that is not in the database (3 when its
// threads cannot be read). False when the snapshot cannot be taken (figures 0, logged).
bool ReadRowFigures(TaskTable& table, CpuSampler& sampler, bool readLevels);

// One thread snapshot for the table's running rows: their CPU sample and, when readLevels is set,
// the level of each running row that is not in the database (3 when its threads cannot be read).
// False when the snapshot cannot be taken (the sample is then empty, logged).
bool ReadRowSample(TaskTable& table, CpuSample& sample, bool readLevels);

// Adds the sample to the sampler and sets every running row's CPU figure from the sampler (0 for
// the others): the figures ReadRowFigures gives from the same sample.
void ApplyCpuSample(TaskTable& table, CpuSampler& sampler, const CpuSample& sample);

// ---------------------------------------------------------------------------------------------
// CPU figures read off the window's thread (sample_worker.cpp)
//
// The tasks page's timer asks a worker thread of the program for a sample of the running rows'
// threads and takes it when the worker posts that it is ready. A sample is applied only to the
// rows it was read for and only after the sample it was meant to follow: when the list was read
// again meanwhile, or another sample was added, it is dropped and the next tick reads anew.
// ---------------------------------------------------------------------------------------------

// What a sample is read for: the running rows' processes (each once, in row order) and the
// sampler's count of samples when it was asked.
struct SampleRequest {
    DWORD processIds[kTaskRowCapacity];
    int count;
    uint32_t samplesBefore;
};
void MakeSampleRequest(const TaskTable& table, const CpuSampler& sampler, SampleRequest& request);
// Whether a sample read for the request still fits: the table's running rows are the request's
// processes in the same order and the sampler has taken no sample since.
bool SampleFitsRows(const SampleRequest& request, const TaskTable& table, const CpuSampler& sampler);
// The threads of the request's processes from one thread snapshot of the caller's own (never the
// table's scratch handle). False when the snapshot cannot be taken (the list is then empty).
bool ReadProcessThreads(const SampleRequest& request, ThreadList& list);

enum class SampleAsk {
    Asked,     // the worker reads; message comes when the sample is ready
    StillOut,  // the last sample has not been taken yet: nothing asked
    NoWorker,  // no thread could be started (logged): the caller reads the figures itself
};
// Asks the program's worker (started on first use; it posts message to window when the sample is
// ready) for a sample of the table's running rows.
SampleAsk RequestCpuSample(HWND window, UINT message, const TaskTable& table, const CpuSampler& sampler);
// On the message: the sample's figures into the rows when it still fits them. True when the
// figures were set.
bool TakeCpuSample(TaskTable& table, CpuSampler& sampler);
// Ends the worker and waits for it (bounded), for the program's end.
void StopSampleWorker();

// ---------------------------------------------------------------------------------------------
// The task list read off the window's thread (list_worker.cpp)
//
// The refresh's read (the walk of the windows, the process snapshot, each program's path and
// icon, the thread snapshot with the figures and levels) costs the window's thread hundreds of
// milliseconds with many programs. A list thread of the program builds it into a table of its own
// and posts that it is ready; the window's thread only puts it in place. A read is put in place
// only when nothing it was built from changed meanwhile: the database the merge used, and the
// rows as the owner's operations left them (TaskTable::edits); otherwise it is dropped and the
// list read again. One read at a time: a read asked while one runs is made once more after it.
//
// Hand-over without a lock, as the figure thread's: the request and the built table belong to the
// window's thread while no read is out, and to the list thread from the request until it marks
// the read ready. Each icon has one owner at a time: the table whose row holds it.
// ---------------------------------------------------------------------------------------------

// What a read is built from, taken when it is asked.
struct TaskListRequest {
    uint32_t edits;
    uint16_t databaseCount;
    TaskDbRecord database[kTaskDbCapacity];
};
void MakeTaskListRequest(const TaskTable& table, TaskListRequest& request);
// Whether a list read for the request may be put in place in the table now: the table's database
// is the one the read merged (same records, byte for byte) and no operation changed the rows since.
bool TaskListFits(const TaskListRequest& request, const TaskTable& table);

// GetProcessList's read into built (a table of the caller's, never the program's) from the
// request's database: the rows with their icons, names and levels, and the running rows' CPU
// sample. Its log lines are those of GetProcessList up to its figures.
void BuildTaskList(const TaskListRequest& request, TaskTable& built, CpuSample& sample);
// Puts a built list in place of the table's rows: the rows change places, so that the table owns
// the built rows and their icons and built the rows put aside and theirs (destroyed when built is
// next built or dropped, on the list thread: each icon destroyed is a round trip to the window
// server); the sample added and the figures set.
void ApplyTaskList(TaskTable& table, CpuSampler& sampler, TaskTable& built, const CpuSample& sample);
// The rows a built table holds (a read not put in place, or the rows put aside) dropped: their
// icons destroyed, no row kept.
void DropTaskList(TaskTable& built);

enum class ListAsk {
    Asked,      // the list thread reads; the message comes when the list is ready
    Coalesced,  // a read runs: the list is read once more after it
    NoWorker,   // no thread could be started (logged): the caller reads the list itself
};
// Asks the program's list thread (started on first use; it posts message to window when a read is
// ready) for a read of the table's list. With waitCursor the wait cursor shows from now until no
// read is out.
ListAsk RequestTaskList(HWND window, UINT message, const TaskTable& table, bool waitCursor);
// On the message: the read put in place when it still fits the table (its log lines written, then
// "-GetProcessList done"), or dropped and asked again. A read asked meanwhile is then started.
struct ListTaken {
    bool taken;     // a finished read stood behind the message
    bool applied;   // the new list is in the table
    bool stillOut;  // another read runs now
};
ListTaken TakeTaskList(TaskTable& table, CpuSampler& sampler);
// A read is asked or running.
bool TaskListReadOut();
// Ends the list thread and waits for it (bounded, logged), for the window's end; a read not put in
// place is dropped and the wait cursor put back.
void StopTaskListWorker();

// Running sum of heap blocks with the 4000-block rule.
struct HeapTally {
    DWORD bytes;
    DWORD blocks;
    bool overflowed;  // more than 4000 blocks: bytes is 0 and the walk stops
};
constexpr DWORD kHeapBlockLimit = 4000;
// Adds one block; false when the walk must stop.
bool AddHeapBlock(HeapTally& tally, DWORD blockSize);

// ---------------------------------------------------------------------------------------------
// Settings.db (task_db.cpp)
// ---------------------------------------------------------------------------------------------

// The record's executable name as a terminated string (the field is unterminated at 20 units).
void RecordExeName(const TaskDbRecord& record, wchar_t (&out)[kDbNameChars + 1]);

// The module folder's Settings.db.
const wchar_t* SettingsFilePath();

// Rebuilds the in-memory database from the rows with inDatabase set, in row order, followed by the
// records the list could not show, unchanged and in their order (at most 100 in all; logged).
void BuildDatabaseFromRows(TaskTable& table);

// Writes the count and the records to a file beside path and then replaces path with it in one
// step, so that readers see the old file or the new one, never a part; a reader holding the file
// is waited for briefly. False when nothing was replaced (the old file, if any, is still whole),
// and for a read-only file, which is left as it is.
bool WriteSettingsFile(const TaskTable& table, const wchar_t* path);

// BuildDatabaseFromRows, then WriteSettingsFile, with the log lines of the main program.
void SaveSettings(TaskTable& table, const wchar_t* path);
void SaveSettings();

// How a reader logs: the channel and the formats of the count line ("%d") and of each record
// ("%d %s %d": index, exeName, priority).
struct SettingsReadLog {
    int channel;
    const wchar_t* countFormat;
    const wchar_t* recordFormat;
};

// Zero-fills the records and reads path. False when it cannot be opened (databaseCount is then
// left as the caller set it). A count above 100 reads the first 100 records; a file shorter than
// its count keeps only its complete records (the rest stay zero); a priority outside 0..7 is read
// as 3. Each of these is logged.
bool ReadSettingsFile(TaskTable& table, const wchar_t* path, const SettingsReadLog& log);
// The same reading over the file's bytes (size of them, never more are read).
void ParseSettingsData(TaskTable& table, const void* data, size_t size, const SettingsReadLog& log);

// ReadSettingsFile with the main program's log lines.
void LoadSettings(TaskTable& table, const wchar_t* path);
void LoadSettings();

// ---------------------------------------------------------------------------------------------
// Task list (merge.cpp, task_list.cpp)
// ---------------------------------------------------------------------------------------------

// Whether a row counts under the snapshot's flags.
bool PassesFilter(const TaskRow& row, bool windowsOnly, bool visibleOnly);
// The row's exeName equals the record's over its first 20 units (case-sensitive).
bool ExeNameMatchesRecord(const wchar_t* exeName, const TaskDbRecord& record);
// A database record names the program (ExeNameMatchesRecord).
bool IsSavedProgram(const TaskTable& table, const wchar_t* exeName);

// Merge of the database into the rows (SnapshotTasks after the processes), and the filter that
// keeps rows passing the flags or in the database, compacted in place. A record without a line
// (the table is full) is marked in databaseUnlisted.
void MergeDatabase(TaskTable& table, bool windowsOnly, bool visibleOnly);
void FilterAndCompact(TaskTable& table, bool windowsOnly, bool visibleOnly, bool loadIcons);

// Appends one row at rowCount; false (nothing written, logged) when the table is full.
bool AppendTaskRow(TaskTable& table, bool windowsOnly, bool visibleOnly, bool hasWindow, bool visible, bool running,
                   bool loadIcon, const wchar_t* path, const wchar_t* exeName, const wchar_t* title, int priority,
                   bool inDatabase);

// Cuts a name longer than 12 units to its first 12 and "..." (in place; the buffer holds 260).
void ShortenDisplayName(wchar_t* displayName);

// The skin image of the database indicator: 13 (ind_db_on.jpg) or 14 (ind_db_off.jpg).
constexpr int DatabaseIndicatorImage(bool inDatabase) { return inDatabase ? 13 : 14; }

// Main program: rebuilds the list with CPU figures and (for rows not in the database) priorities,
// all read from one thread snapshot; the figures cover the time since the sampler's last refresh.
// Returns rowCount.
int GetProcessList(TaskTable& table, CpuSampler& sampler);
int GetProcessList(TaskTable& table);
int GetProcessList();

// The refresh button's read, and after a program was started from the list: logs
// "RefreshProcessList:" and asks the list thread for a read under the wait cursor (window and
// message as RequestTaskList). Without that thread the list is read here under the wait cursor.
// True when the new list is in place on return (no thread); otherwise it comes by the message.
bool RefreshProcessList(HWND window, UINT message);

// Whether the figures are due on a tick of the tasks page's 3500 ms timer: at least the period
// (less the few milliseconds a timer may come early) since the last paint of the page began. The
// paint that showed the previous figures (one that began within kFiguresPaintMs of that refresh)
// does not count, so that the figures change on every tick while nobody touches the page, and a
// paint of the owner's holds them back. All times are tick counts (unsigned differences).
constexpr DWORD kFiguresPeriodMs = 3500;
constexpr DWORD kTimerEarlyMs = 100;
constexpr DWORD kFiguresPaintMs = 500;
bool CpuFiguresDue(DWORD now, DWORD lastPaint, DWORD lastRefresh, bool refreshedBefore);

// New CPU figures for every running row (0 for the others) from one thread snapshot, read on the
// calling thread (the tasks page reads them through RequestCpuSample). Returns true: repaint.
bool RefreshCpuFigures(TaskTable& table, CpuSampler& sampler);
bool RefreshCpuFigures();

// What a task-line operation did.
struct TaskLineChange {
    bool changed;          // the row changed (false: out of range, or the beep at a limit)
    bool databaseChanged;  // inDatabase flipped: part 0 shows DatabaseIndicatorImage(inDatabase)
    bool inDatabase;       // the row's flag afterwards
    int priority;          // the row's level afterwards (the knob)
};

// Toggles the row's database membership, saves Settings.db and has the monitor reload before
// returning. The forms without a table work on the program's table and Settings.db and tell the
// running monitor (FindPriowatchWindow); the others tell the monitor window given (nullptr: none).
TaskLineChange AddDeleteTaskFromDataBase(TaskTable& table, int row, const wchar_t* settingsPath, HWND monitor);
TaskLineChange AddDeleteTaskFromDataBase(int row);

enum class PriorityStep {
    Lower,  // the "-" button: level + 1
    Raise,  // the "+" button: level - 1
};
// One level up or down: at a limit MessageBeep(1) and nothing changes; otherwise sets the running
// process's threads, puts the row into the database (level not 3) or takes it out (level 3),
// saves Settings.db and has the monitor reload before returning.
TaskLineChange ChangeTaskPriority(TaskTable& table, int row, PriorityStep step, const wchar_t* settingsPath,
                                  HWND monitor);
TaskLineChange ChangeTaskPriority(int row, PriorityStep step);

enum class AddProgramOutcome {
    Added,          // a new last row, in the database, saved
    NotAProgram,    // a shortcut without an .exe target: String41QK was shown
    AlreadyListed,  // String42QK was shown; row is the last row with that executable name
    TableFull,      // no room for another row: String58QK was shown
};
struct AddProgramResult {
    AddProgramOutcome outcome;
    int row;
};
// Adds a picked .lnk or .exe to the list and the database (no refresh message). Message boxes
// carry the caption "Quikora" and are owned by owner. settingsPath nullptr: SettingsFilePath().
AddProgramResult AddProgramToList(TaskTable& table, HWND owner, const wchar_t* pickedFile,
                                  const wchar_t* settingsPath);
AddProgramResult AddProgramToList(HWND owner, const wchar_t* pickedFile);

// The program path a shortcut target names: from its start (after an opening quote) up to and
// including the first ".exe". False when the target holds no ".exe".
bool ProgramPathFromShortcutTarget(const wchar_t* target, wchar_t* path, size_t pathChars);
// The part after the last backslash (the whole path when it has none).
const wchar_t* ExeNameFromPath(const wchar_t* path);
// The name ends in ".lnk" (in any case): a shortcut, wherever its folder.
bool IsShortcutName(const wchar_t* name);
// The last row whose exeName equals exeName over the 20 units Settings.db keeps (case-sensitive),
// so that a long name read back from the file still finds its program; -1 when none does.
int LastListedRow(const TaskTable& table, const wchar_t* exeName);
