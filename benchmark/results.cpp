// benchmark.dat and bmcompare.dat: reading and writing the raw records, and the records the
// pages read. Every read is bounded by the record it fills; bad files give a logged outcome.
#include "results.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "frame.h"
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
    if (!path || !*path || !JoinText(newPath, kPathChars, {path, L".new"}))
        return false;
    SaveStep(L"benchmark.dat:start");
    FILE* file = _wfopen(newPath, L"wb");
    if (!file)
        return false;
    // In two flushed halves with a step between them: the step where a crash leaves a torn new
    // file, which the replace below never lets a reader see.
    const size_t half = sizeof result / 2;
    const char* bytes = reinterpret_cast<const char*>(&result);
    bool ok = fwrite(bytes, half, 1, file) == 1 && fflush(file) == 0;
    SaveStep(L"benchmark.dat:half");
    ok = ok && fwrite(bytes + half, sizeof result - half, 1, file) == 1;
    ok = fflush(file) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (ok) {
        SaveStep(L"benchmark.dat:written");
        ok = MoveFileExW(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        SaveStep(L"benchmark.dat:replaced");
    }
    if (!ok)
        DeleteFileW(newPath);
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
        slot.name[kCompareNameChars - 1] = 0;
        if (slot.name[0] == 0)
            continue;
        DebugLog(kLogBenchmark, L"Compare data [%d] %s | %d bytes", static_cast<int>(table.count), slot.name,
                 static_cast<int>(sizeof(CompareEntry)));
        if (got < sizeof slot)
            DebugLog(kLogBenchmark, L"Compare data [%d]: short record of %d bytes, the rest taken as zero",
                     static_cast<int>(table.count), static_cast<int>(got));
        ++table.count;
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
    // Skipped (empty) records do not count towards the 99 kept, so the whole file is read, up to
    // a bound far above any table of ours; the bytes beyond it are logged and left.
    static constexpr long kMaxCompareBytes = 16L * 1024 * 1024;
    long length = 0;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0)
        length = 0;
    if (length > kMaxCompareBytes) {
        DebugLog(kLogBenchmark, L"Compare data: only the first %ld of %ld bytes are read", kMaxCompareBytes, length);
        length = kMaxCompareBytes;
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(length));
    const size_t got = length > 0 ? fread(buffer.data(), 1, buffer.size(), file) : 0;
    fclose(file);
    return ParseCompareData(buffer.data(), got, table);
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

void SaveResult(const BenchmarkResult& result)
{
    const wchar_t* path = MakeModulePath(ModuleFolder(), L"", kResultFileName);
    if (WriteResultFile(path, result))
        DebugLog(kLogBenchmark, L"Result saved: %s", path);
    else
        DebugLog(kLogBenchmark, L"Result not saved: %s cannot be written (error %u)", path,
                 static_cast<unsigned>(GetLastError()));
}

void LoadStoredResult(int page)
{
    ViewRecord& view = TheViewRecord();
    const wchar_t* path = MakeModulePath(ModuleFolder(), L"", kResultFileName);
    const ResultRead outcome = ReadResultFile(path, view.result);
    if (outcome == ResultRead::Missing) {
        DebugLog(kLogBenchmark, L"No stored result: %s does not open", path);
        ReportNoStoredResult(page);
        return;
    }
    if (outcome == ResultRead::Short)
        DebugLog(kLogBenchmark, L"Stored result is short: the missing bytes are taken as zero");
    InterlockedExchange(&view.loaded, 1);
    RedrawMainWindow();
}

void LoadCompareTable()
{
    ReadCompareFile(MakeModulePath(ModuleFolder(), L"", kCompareFileName), TheCompareTable());
}
