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
//   RefreshProcessList        -> InitPage + full LayoutPage, the tapped button's image.
//   RefreshCpuFigures         -> the caller (the main window's timer) checks page, foreground and
//                                the last paint first; a true result asks for a repaint.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>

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

// CPU use of the process over about 200 ms, in percent of the wall time measured around it;
// -1.0 / -2.0 when the first / second thread snapshot cannot be taken.
double MeasureCpuUsage(TaskTable& table, DWORD processId);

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
// Gives the window to the first row of its process that takes it (a later window of the same
// process replaces an earlier one). Child windows and "Ime" are ignored; with visibleOnly a window
// without text does not qualify. True when a row took it.
bool AssignWindowToRow(TaskTable& table, const TopLevelWindow& window, bool visibleOnly);

// Percent from the summed kernel and user time deltas (100 ns units) over elapsedMs.
double CpuPercentFromTimes(int64_t kernelDelta, int64_t userDelta, DWORD elapsedMs);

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

// The module folder's Settings.db.
const wchar_t* SettingsFilePath();

// Rebuilds the in-memory database from the rows with inDatabase set, in row order (at most 100).
void BuildDatabaseFromRows(TaskTable& table);

// Writes the count and the records to a file beside path and then replaces path with it in one
// step, so that readers see the old file or the new one, never a part. False when nothing was
// replaced (the old file, if any, is still whole).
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

// Merge of the database into the rows (SnapshotTasks after the processes), and the filter that
// keeps rows passing the flags or in the database, compacted in place.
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

// Main program: rebuilds the list with CPU figures and (for rows not in the database) priorities.
// Returns rowCount.
int GetProcessList(TaskTable& table);
int GetProcessList();

// GetProcessList under the wait cursor, for the refresh button and after a program was started.
int RefreshProcessList();

// Re-measures the CPU figure of every running row (0 for the others). Returns true: repaint.
bool RefreshCpuFigures(TaskTable& table);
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
    TableFull,      // no room for another row (logged, beep)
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
