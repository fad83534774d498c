// benchmark.dat and bmcompare.dat: reading and writing the raw records, and the records the
// pages read. Every read is bounded by the record it fills; bad files give a logged outcome.
#include "results.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/runtime.h"
#include "qk/save_steps.h"
#include "qk/text.h"

static ViewRecord g_viewRecord;
static CompareTable g_compareTable;

ViewRecord& TheViewRecord() { return g_viewRecord; }
CompareTable& TheCompareTable() { return g_compareTable; }

bool WriteResultFile(const wchar_t* path, const BenchmarkResult& result)
{
    wchar_t newPath[kPathChars];
    if (!path || !*path || !JoinText(newPath, kPathChars, {path, L".new"})) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    SaveStep(L"benchmark.dat:start");
    FILE* file = _wfopen(newPath, L"wb");
    if (!file)
        return false;
    // In two flushed halves with a step between them: the step where a crash leaves a torn new
    // file, which the replace below never lets a reader see.
    const size_t half = sizeof result / 2;
    const char* bytes = reinterpret_cast<const char*>(&result);
    DWORD error = 0;
    auto noteError = [&](bool ok) {
        if (!ok && error == 0) {
            const DWORD code = GetLastError();
            error = code ? code : ERROR_WRITE_FAULT;
        }
        return ok;
    };
    bool ok = noteError(fwrite(bytes, half, 1, file) == 1 && fflush(file) == 0);
    SaveStep(L"benchmark.dat:half");
    ok = noteError(ok && fwrite(bytes + half, sizeof result - half, 1, file) == 1);
    ok = noteError(fflush(file) == 0) && ok;
    ok = noteError(fclose(file) == 0) && ok;
    if (ok) {
        SaveStep(L"benchmark.dat:written");
        ok = noteError(MoveFileExW(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0);
        SaveStep(L"benchmark.dat:replaced");
    }
    if (!ok) {
        DeleteFileW(newPath);
        // The caller tells the user why: the first failure's code, not the clean-up's.
        SetLastError(error);
    }
    return ok;
}

// Reads up to max bytes of path into buffer; false when the file does not open.
static bool ReadFileBytes(const wchar_t* path, void* buffer, size_t max, size_t* got)
{
    *got = 0;
    FILE* file = path && *path ? _wfopen(path, L"rb") : nullptr;
    if (!file)
        return false;
    *got = fread(buffer, 1, max, file);
    fclose(file);
    return true;
}

ResultRead ParseResultData(const void* data, size_t size, BenchmarkResult& result)
{
    memset(&result, 0, sizeof result);
    const size_t got = data ? (size < sizeof result ? size : sizeof result) : 0;
    if (got)
        memcpy(&result, data, got);
    // A name that fills its whole field without a terminator is cut at the last code unit.
    result.deviceName[kResultNameChars - 1] = 0;
    return got == sizeof result ? ResultRead::Complete : ResultRead::Short;
}

ResultRead ReadResultFile(const wchar_t* path, BenchmarkResult& result)
{
    BenchmarkResult bytes;
    size_t got = 0;
    if (!ReadFileBytes(path, &bytes, sizeof bytes, &got)) {
        memset(&result, 0, sizeof result);
        return ResultRead::Missing;
    }
    return ParseResultData(&bytes, got, result);
}

// Takes the record just read into the table's next slot (got bytes of it; the rest are zero):
// kept when its name is not empty and the table has room. True when it was kept.
static bool KeepCompareRecord(CompareTable& table, size_t got)
{
    CompareEntry& slot = table.entries[table.count];
    slot.name[kCompareNameChars - 1] = 0;
    if (slot.name[0] == 0 || table.count >= kCompareMaxEntries)
        return false;
    DebugLog(kLogBenchmark, L"Compare data [%d] %s | %d bytes", static_cast<int>(table.count), slot.name,
             static_cast<int>(sizeof(CompareEntry)));
    if (got < sizeof slot)
        DebugLog(kLogBenchmark, L"Compare data [%d]: short record of %d bytes, the rest taken as zero",
                 static_cast<int>(table.count), static_cast<int>(got));
    ++table.count;
    return true;
}

uint32_t ParseCompareData(const void* data, size_t size, CompareTable& table)
{
    table.count = 0;
    table.current = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (!bytes)
        size = 0;
    size_t offset = 0;
    while (table.count < kCompareMaxEntries && offset < size) {
        CompareEntry& slot = table.entries[table.count];
        memset(&slot, 0, sizeof slot);
        const size_t got = size - offset < sizeof slot ? size - offset : sizeof slot;
        memcpy(&slot, bytes + offset, got);
        offset += got;
        KeepCompareRecord(table, got);
    }
    return table.count;
}

uint32_t ReadCompareFile(const wchar_t* path, CompareTable& table)
{
    table.count = 0;
    table.current = 0;
    FILE* file = path && *path ? _wfopen(path, L"rb") : nullptr;
    if (!file)
        return 0;
    // Record by record into the table's next slot, whatever the file's size: skipped (empty)
    // records do not count towards the 99 kept, so a named record may stand anywhere in the file.
    // Once 99 are kept no later record can be, and reading stops.
    unsigned long records = 0;
    while (table.count < kCompareMaxEntries) {
        CompareEntry& slot = table.entries[table.count];
        memset(&slot, 0, sizeof slot);
        const size_t got = fread(&slot, 1, sizeof slot, file);
        if (got == 0)
            break;
        ++records;
        KeepCompareRecord(table, got);
        if (got < sizeof slot)
            break;
    }
    if (ferror(file))
        DebugLog(kLogBenchmark, L"Compare data: a read failed after %lu records; %d entries kept", records,
                 static_cast<int>(table.count));
    // The slot after the last entry may hold a skipped record's bytes: clear it.
    if (table.count < kCompareSlots)
        memset(&table.entries[table.count], 0, sizeof(CompareEntry));
    fclose(file);
    return table.count;
}

bool StepCompareEntry(CompareTable& table, int delta)
{
    if (delta < 0) {
        if (table.current == 0)
            return false;
        --table.current;
        return true;
    }
    if (table.current + 1 >= table.count)
        return false;
    ++table.current;
    return true;
}

double OverallScore(const double (&scores)[kCategoryCount])
{
    double sum = 0;
    for (double s : scores)
        sum += s;
    return sum / kCategoryCount;
}

bool SaveResult(const BenchmarkResult& result, DWORD* error)
{
    const wchar_t* path = MakeModulePath(ModuleFolder(), L"", kResultFileName);
    const bool saved = WriteResultFile(path, result);
    const DWORD code = saved ? 0 : GetLastError();
    if (saved)
        DebugLog(kLogBenchmark, L"Result saved: %s", path);
    else
        DebugLog(kLogBenchmark, L"Result not saved: %s cannot be written (error %u)", path, static_cast<unsigned>(code));
    if (error)
        *error = code;
    return saved;
}

bool LoadStoredResult()
{
    ViewRecord& view = TheViewRecord();
    const wchar_t* path = MakeModulePath(ModuleFolder(), L"", kResultFileName);
    const ResultRead outcome = ReadResultFile(path, view.result);
    if (outcome == ResultRead::Missing) {
        DebugLog(kLogBenchmark, L"No stored result: %s does not open", path);
        return false;
    }
    if (outcome == ResultRead::Short)
        DebugLog(kLogBenchmark, L"Stored result is short: the missing bytes are taken as zero");
    InterlockedExchange(&view.loaded, 1);
    return true;
}

void LoadCompareTable()
{
    ReadCompareFile(MakeModulePath(ModuleFolder(), L"", kCompareFileName), TheCompareTable());
}
