// Settings.db: the task database on disk. A two-byte record count and that many 602-byte records,
// nothing else. The main program writes it whole; Quikora and Priowatch read it.
#include "task_table.h"

#include <cstring>
#include <vector>

#include "qk/debug_log.h"
#include "qk/runtime.h"
#include "qk/save_steps.h"
#include "qk/scoped.h"
#include "qk/text.h"

namespace {

constexpr wchar_t kNewFileSuffix[] = L".new";

// A reader holds Settings.db for the few milliseconds of one read: the replacement is tried again
// for this long before the new contents are given up (the previous file then stays whole).
constexpr DWORD kReplaceRetryMs = 1000;
constexpr DWORD kReplaceRetryStepMs = 20;

bool WriteAll(HANDLE file, const void* data, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Reads up to size bytes; returns how many came.
DWORD ReadUpTo(HANDLE file, void* data, DWORD size)
{
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(file, static_cast<BYTE*>(data) + total, size - total, &got, nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

void CopyUnits(wchar_t* dst, const wchar_t* src, size_t units)
{
    // dst holds exactly units units: NUL-padded, unterminated when src has units or more.
    size_t n = 0;
    for (; n < units && src[n]; ++n) dst[n] = src[n];
    for (; n < units; ++n) dst[n] = L'\0';
}

bool IsBusyError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Puts newPath in the place of path in one step. An existing file is replaced with ReplaceFileW,
// which succeeds while a reader that allows deleting has it open (the suite's readers do); a
// reader that does not allow it is waited for, briefly.
bool ReplaceWithNewFile(const wchar_t* newPath, const wchar_t* path)
{
    const DWORD start = GetTickCount();
    for (int attempt = 1;; ++attempt) {
        const bool exists = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
        const bool ok = exists ? ReplaceFileW(path, newPath, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                              nullptr) != FALSE
                               : MoveFileExW(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        if (ok) {
            if (attempt > 1) DebugLog(kLogMain, L"Settings.db replaced at attempt %d.", attempt);
            return true;
        }
        const DWORD error = GetLastError();
        if (!IsBusyError(error) || GetTickCount() - start >= kReplaceRetryMs) {
            SetLastError(error);
            return false;
        }
        Sleep(kReplaceRetryStepMs);
    }
}

}  // namespace

void RecordExeName(const TaskDbRecord& record, wchar_t (&out)[kDbNameChars + 1])
{
    memcpy(out, record.exeName, sizeof(record.exeName));
    out[kDbNameChars] = L'\0';
}

const wchar_t* SettingsFilePath()
{
    thread_local wchar_t path[kPathChars];
    if (!JoinText(path, kPathChars, {ModuleFolder(), kSettingsFileName}))
        DebugLog(ProgramLogChannel(), L"Settings.db path is longer than %d characters.", static_cast<int>(kPathChars - 1));
    return path;
}

void BuildDatabaseFromRows(TaskTable& table)
{
    // The records the list does not show have no row to be rebuilt from; they are kept as they
    // are, after the rows' records, so that a change on the page never drops a saved priority.
    static TaskDbRecord unlisted[kTaskDbCapacity];
    int unlistedCount = 0;
    const int records = table.databaseCount < kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    for (int d = 0; d < records; ++d)
        if (table.databaseUnlisted[d]) unlisted[unlistedCount++] = table.database[d];

    ZeroMemory(table.database, sizeof(table.database));
    ZeroMemory(table.databaseUnlisted, sizeof(table.databaseUnlisted));
    table.databaseCount = 0;
    const int rows = table.rowCount < kTaskRowCapacity ? table.rowCount : kTaskRowCapacity;
    for (int i = 0; i < rows; ++i) {
        const TaskRow& row = table.rows[i];
        if (!row.inDatabase) continue;
        if (table.databaseCount >= kTaskDbCapacity) {
            DebugLog(kLogMain, L"Task database full: %s not saved.", row.exeName);
            continue;
        }
        TaskDbRecord& record = table.database[table.databaseCount];
        CopyText(record.path, kDbPathChars, row.path);
        CopyUnits(record.exeName, row.exeName, kDbNameChars);
        CopyUnits(record.title, row.title, kDbNameChars);
        record.priority = static_cast<int16_t>(row.priority);
        ++table.databaseCount;
    }
    if (unlistedCount == 0) return;
    DebugLog(kLogMain, L"Settings.db keeps %d records the list does not show.", unlistedCount);
    for (int k = 0; k < unlistedCount; ++k) {
        if (table.databaseCount >= kTaskDbCapacity) {
            wchar_t exeName[kDbNameChars + 1];
            RecordExeName(unlisted[k], exeName);
            DebugLog(kLogMain, L"Task database full: %s not saved.", exeName);
            continue;
        }
        table.databaseUnlisted[table.databaseCount] = 1;
        table.database[table.databaseCount++] = unlisted[k];
    }
}

bool WriteSettingsFile(const TaskTable& table, const wchar_t* path)
{
    // The whole new file is written beside the old one and then put in its place in one step:
    // a reader, or the next start after a crash, sees either the old file or the new one.
    wchar_t newPath[kPathChars + sizeof(kNewFileSuffix) / sizeof(wchar_t)];
    if (!path || !path[0] || !JoinText(newPath, sizeof(newPath) / sizeof(newPath[0]), {path, kNewFileSuffix})) {
        DebugLog(kLogMain, L"Settings.db: no file to write.");
        return false;
    }
    // A file the owner made read-only is theirs to keep: it is left as it is, flag and bytes.
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        DebugLog(kLogMain, L"Settings.db is read-only: left as it is, the change is not saved.");
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    SaveStep(L"settings.db:start");
    ScopedFile file(CreateFileW(newPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        DebugLog(kLogMain, L"Settings.db cannot be written (error %lu).", GetLastError());
        return false;
    }
    const uint16_t count = table.databaseCount <= kTaskDbCapacity ? table.databaseCount : kTaskDbCapacity;
    DebugLog(kLogMain, L"Settings.db write data [%d tasks].", static_cast<int>(count));
    bool ok = WriteAll(file.get(), &count, sizeof(count));
    for (int i = 0; ok && i < count; ++i) {
        ok = WriteAll(file.get(), &table.database[i], sizeof(TaskDbRecord));
        SaveStep(L"settings.db:record");
    }
    ok = ok && FlushFileBuffers(file.get());
    ok = file.Close() && ok;
    if (ok) {
        SaveStep(L"settings.db:written");
        ok = ReplaceWithNewFile(newPath, path);
        SaveStep(L"settings.db:replaced");
    }
    if (!ok) {
        DebugLog(kLogMain, L"Settings.db not replaced (error %lu); the previous file stays.", GetLastError());
        DeleteFileW(newPath);
    }
    return ok;
}

void SaveSettings(TaskTable& table, const wchar_t* path)
{
    DebugLog(kLogMain, L"+SaveSettings call.");
    BuildDatabaseFromRows(table);
    WriteSettingsFile(table, path);
    DebugLog(kLogMain, L"-SaveSettings done.");
}

void SaveSettings()
{
    SaveSettings(ProgramTaskTable(), SettingsFilePath());
}

void ParseSettingsData(TaskTable& table, const void* data, size_t size, const SettingsReadLog& log)
{
    ZeroMemory(table.database, sizeof(table.database));
    ZeroMemory(table.databaseUnlisted, sizeof(table.databaseUnlisted));
    const BYTE* bytes = static_cast<const BYTE*>(data);
    if (!bytes) size = 0;
    size_t offset = 0;

    uint16_t count = 0;
    if (size < sizeof(count)) {
        DebugLog(log.channel, L"Settings.db has no record count: read as empty.");
    } else {
        memcpy(&count, bytes, sizeof(count));
        offset = sizeof(count);
    }
    DebugLog(log.channel, log.countFormat, static_cast<int>(count));
    if (count > kTaskDbCapacity) {
        DebugLog(log.channel, L"Settings.db holds %d records: the first %d are read.", static_cast<int>(count),
                 kTaskDbCapacity);
        count = kTaskDbCapacity;
    }
    table.databaseCount = count;
    for (int i = 0; i < count; ++i) {
        TaskDbRecord& record = table.database[i];
        if (size - offset < sizeof(record)) {
            // A record cut short would carry a zero priority (the highest level) for a program
            // nobody chose: only whole records count.
            DebugLog(log.channel, L"Settings.db ends inside record %d: %d of %d records read.", i, i,
                     static_cast<int>(count));
            table.databaseCount = static_cast<uint16_t>(i);
            break;
        }
        memcpy(&record, bytes + offset, sizeof(record));
        offset += sizeof(record);
        if (record.priority < kHighestPriority || record.priority > kLowestPriority) {
            DebugLog(log.channel, L"Settings.db record %d: priority %d is no level, read as %d.", i,
                     static_cast<int>(record.priority), kNormalPriority);
            record.priority = kNormalPriority;
        }
        wchar_t exeName[kDbNameChars + 1];
        RecordExeName(record, exeName);
        DebugLog(log.channel, log.recordFormat, i, exeName, static_cast<int>(record.priority));
    }
}

bool ReadSettingsFile(TaskTable& table, const wchar_t* path, const SettingsReadLog& log)
{
    ZeroMemory(table.database, sizeof(table.database));
    ZeroMemory(table.databaseUnlisted, sizeof(table.databaseUnlisted));
    if (!path || !path[0]) return false;
    ScopedFile file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;

    // The count and as many records as the table holds; anything after them is never read.
    static constexpr DWORD kMaxBytes = sizeof(uint16_t) + kTaskDbCapacity * sizeof(TaskDbRecord);
    std::vector<BYTE> buffer(kMaxBytes);
    const DWORD got = ReadUpTo(file.get(), buffer.data(), kMaxBytes);
    ParseSettingsData(table, buffer.data(), got, log);
    return true;
}

void LoadSettings(TaskTable& table, const wchar_t* path)
{
    DebugLog(kLogMain, L"+LoadSettings call.");
    static constexpr SettingsReadLog kLog{kLogMain, L"Settings.db read data [%d tasks] in DB.", L"[%d][%s][setprio=%d]"};
    ReadSettingsFile(table, path, kLog);
    DebugLog(kLogMain, L"-LoadSettings done.");
}

void LoadSettings()
{
    LoadSettings(ProgramTaskTable(), SettingsFilePath());
}
