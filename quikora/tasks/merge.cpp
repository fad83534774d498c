// The task list from the snapshot's rows: the database merged in (a database program that is not
// listed gets a line of its own), the rows the caller does not want filtered out, and the rows
// added by hand. Plain functions over the table; shared by Quikora and Priowatch, which log the
// merge into the main program's file.
#include "task_table.h"

#include <ce/ce.h>

#include <cstring>
#include <cwchar>

#include "qk/debug_log.h"
#include "qk/text.h"

namespace {

// Copies at most units units of src (which need not be terminated within them) and terminates.
void CopyUnits(wchar_t* dst, size_t dstChars, const wchar_t* src, size_t units)
{
    // With no room at all nothing is written, not even the terminator. The n + 1 < dstChars test
    // keeps one unit for the terminator: with dstChars 4, units 10 and src "abcdef", "abc" is
    // copied and terminated at index 3.
    if (dstChars == 0) return;
    size_t n = 0;
    while (n < units && n + 1 < dstChars && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = L'\0';
}

// The small icon is stored in row.fileInfo.hIcon. With SHGFI_USEFILEATTRIBUTES the icon is picked
// from the path and FILE_ATTRIBUTE_NORMAL, not by reading the file.
void LoadRowIcon(TaskRow& row)
{
    ce::SHGetFileInfo(row.path, FILE_ATTRIBUTE_NORMAL, &row.fileInfo, sizeof(row.fileInfo),
                      SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
}

}  // namespace

// A row is dropped only by a filter that is switched on, so with both flags false every row
// passes.
bool PassesFilter(const TaskRow& row, bool windowsOnly, bool visibleOnly)
{
    if (windowsOnly && !row.hasWindow) return false;
    if (visibleOnly && !row.visible) return false;
    return true;
}

bool ExeNameMatchesRecord(const wchar_t* exeName, const TaskDbRecord& record)
{
    // At most kDbNameChars units are compared. A record name that fills its field with no
    // terminator still matches, and so does any longer exe name that begins with the same units.
    return wcsncmp(exeName, record.exeName, kDbNameChars) == 0;
}

bool IsSavedProgram(const TaskTable& table, const wchar_t* exeName)
{
    // The count is clamped, so a databaseCount past the array's capacity never reads beyond it.
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    for (int d = 0; d < records; ++d)
        if (ExeNameMatchesRecord(exeName, table.database[d])) return true;
    return false;
}

void MergeDatabase(TaskTable& table, bool windowsOnly, bool visibleOnly)
{
    if (table.rowCount > kTaskRowCapacity) table.rowCount = kTaskRowCapacity;
    // Marks from an earlier merge are cleared first, because FilterAndCompact keeps every row
    // marked inDatabase.
    for (int i = 0; i < table.rowCount; ++i) table.rows[i].inDatabase = 0;
    ZeroMemory(table.databaseUnlisted, sizeof(table.databaseUnlisted));
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    DebugLog(kLogMain, L"Running tasks found: %d", table.rowCount);
    DebugLog(kLogMain, L"Database tasks: %d", static_cast<int>(table.databaseCount));

    int leftOut = 0;
    for (int d = 0; d < records; ++d) {
        const TaskDbRecord& record = table.database[d];
        wchar_t recordExe[kDbNameChars + 1];
        RecordExeName(record, recordExe);
        bool found = false;
        // Only rows that pass the filter can take a record. A row that fails keeps no priority, so
        // the record gets a row of its own. A row appended for an earlier record of the same name
        // passes, so later records of that name share it.
        for (int r = 0; r < table.rowCount; ++r) {
            TaskRow& row = table.rows[r];
            const bool filter = PassesFilter(row, windowsOnly, visibleOnly);
            DebugLog(kLogMain, L"[filter=%d] DB[%d][%s] compare with RunningTasks[%d][%s]", filter ? 1 : 0, d, recordExe,
                     r, row.exeName);
            if (filter && ExeNameMatchesRecord(row.exeName, record)) {
                DebugLog(kLogMain, L"found");
                row.priority = record.priority;
                row.inDatabase = 1;
                found = true;
                // Only the first matching row takes the saved priority. A second running copy
                // keeps its own.
                break;
            }
        }
        if (found) continue;
        // When the table is full, the record is marked in databaseUnlisted and kept, but it gets
        // no row.
        if (table.rowCount >= kTaskRowCapacity) {
            table.databaseUnlisted[d] = 1;
            ++leftOut;
            continue;
        }
        TaskRow& row = table.rows[table.rowCount];
        // The slot is cleared so that nothing a dropped row left there carries over.
        ZeroMemory(&row, sizeof(row));
        CopyText(row.path, kTaskTextChars, record.path);
        // CopyUnits is used because record.exeName may fill kDbNameChars units with no terminator.
        CopyUnits(row.exeName, kTaskTextChars, record.exeName, kDbNameChars);
        CopyUnits(row.displayName, kTaskTextChars, record.exeName, kDbNameChars);
        CopyUnits(row.title, kTaskTextChars, record.title, kDbNameChars);
        row.priority = record.priority;
        // Both flags are set so the added row passes either filter.
        row.hasWindow = 1;
        row.visible = 1;
        row.inDatabase = 1;
        ++table.rowCount;
    }
    if (leftOut > 0)
        DebugLog(kLogMain, L"Task table full: %d database programs beyond %d rows not listed; their records are kept.",
                 leftOut, kTaskRowCapacity);
}

void FilterAndCompact(TaskTable& table, bool windowsOnly, bool visibleOnly, bool loadIcons)
{
    if (table.rowCount > kTaskRowCapacity) table.rowCount = kTaskRowCapacity;
    // The compaction keeps the rows' order. For rows A (passes), B (fails, not saved) and C
    // (saved), C moves to slot 1 and rowCount becomes 2.
    int n = 0;
    for (int i = 0; i < table.rowCount; ++i) {
        if (!PassesFilter(table.rows[i], windowsOnly, visibleOnly) && !table.rows[i].inDatabase) continue;
        if (n != i) memcpy(&table.rows[n], &table.rows[i], sizeof(TaskRow));
        // The icon is loaded after the move, so its handle sits in the row's final slot.
        if (loadIcons) LoadRowIcon(table.rows[n]);
        ++n;
    }
    table.rowCount = n;
}

bool AppendTaskRow(TaskTable& table, bool windowsOnly, bool visibleOnly, bool hasWindow, bool visible, bool running,
                   bool loadIcon, const wchar_t* path, const wchar_t* exeName, const wchar_t* title, int priority,
                   bool inDatabase)
{
    // A negative count is treated as an empty table.
    if (table.rowCount < 0) table.rowCount = 0;
    if (table.rowCount >= kTaskRowCapacity) {
        // When the table is full, nothing is written and false tells the caller the program was
        // not added.
        DebugLog(kLogMain, L"Task table full: %s not added (%d rows).", exeName ? exeName : L"", kTaskRowCapacity);
        return false;
    }
    // The whole row starts empty: what a dropped row left in this slot is not the new program's.
    TaskRow& row = table.rows[table.rowCount];
    ZeroMemory(&row, sizeof(row));
    CopyText(row.path, kTaskTextChars, path);
    CopyText(row.exeName, kTaskTextChars, exeName);
    CopyText(row.title, kTaskTextChars, title);
    CopyText(row.displayName, kTaskTextChars, exeName);
    row.priority = priority;
    row.inDatabase = inDatabase ? 1 : 0;
    row.running = running ? 1 : 0;
    row.hasWindow = hasWindow ? 1 : 0;
    row.visible = visible ? 1 : 0;
    row.isSystem = IsSystemProcess(row.exeName) ? 1 : 0;
    // Icons are loaded only for rows that FilterAndCompact would keep.
    if (loadIcon && (PassesFilter(row, windowsOnly, visibleOnly) || row.inDatabase)) LoadRowIcon(row);
    ++table.rowCount;
    return true;
}

void ShortenDisplayName(wchar_t* displayName)
{
    // A name of exactly kDisplayNameUnits units stays whole. A longer one is cut there and "..."
    // is appended, which needs room for kDisplayNameUnits + 4 units.
    if (BoundedLength(displayName, kTaskTextChars) <= kDisplayNameUnits) return;
    wcscpy(displayName + kDisplayNameUnits, L"...");
}
