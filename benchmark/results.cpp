// benchmark.dat and bmcompare.dat: reading and writing the raw records, and the records the
// pages read. Every read is bounded by the record it fills; bad files give a logged outcome.
#include "results.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "frame.h"
#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/runtime.h"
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
    FILE* file = _wfopen(newPath, L"wb");
    if (!file)
        return false;
    bool ok = fwrite(&result, sizeof result, 1, file) == 1;
    ok = fflush(file) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    if (ok)
        ok = MoveFileExW(newPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileW(newPath);
    return ok;
}

ResultRead ReadResultFile(const wchar_t* path, BenchmarkResult& result)
{
    memset(&result, 0, sizeof result);
    FILE* file = path && *path ? _wfopen(path, L"rb") : nullptr;
    if (!file)
        return ResultRead::Missing;
    const size_t got = fread(&result, 1, sizeof result, file);
    fclose(file);
    // A name that fills its whole field without a terminator is cut at the last code unit.
    result.deviceName[kResultNameChars - 1] = 0;
    return got == sizeof result ? ResultRead::Complete : ResultRead::Short;
}

uint32_t ReadCompareFile(const wchar_t* path, CompareTable& table)
{
    table.count = 0;
    table.current = 0;
    FILE* file = path && *path ? _wfopen(path, L"rb") : nullptr;
    if (!file)
        return 0;
    while (table.count < kCompareMaxEntries && !feof(file)) {
        CompareEntry& slot = table.entries[table.count];
        memset(&slot, 0, sizeof slot);
        const size_t got = fread(&slot, 1, sizeof slot, file);
        if (got == 0)
            break;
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
