// The benchmark's two data files and the records it keeps in memory for its pages.
//
// benchmark.dat holds one BenchmarkResult (the last complete run); bmcompare.dat is a sequence of
// CompareEntry records (other devices). Both are raw little-endian records without a header:
// their layout is the file format and must not change.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The four categories, in the order of the scores in both records and of the chart's bars.
enum BenchmarkCategory { kCategoryCpu = 0, kCategoryRam = 1, kCategoryStorage = 2, kCategoryVideo = 3 };
constexpr int kCategoryCount = 4;
// Scores run from 0 (at or above the reference time) to 10 (no measurable time).
constexpr double kMaxScore = 10.0;

constexpr size_t kResultNameChars = 260;   // 259 code units and a terminator
constexpr size_t kCompareNameChars = 512;  // 511 code units and a terminator

// benchmark.dat: exactly one record.
struct BenchmarkResult {
    wchar_t deviceName[kResultNameChars];  // the OEM information string; zero after the terminator
    double scores[kCategoryCount];         // CPU, RAM, Storage, Video
    SYSTEMTIME runTime;                    // local date and time of the run
};
static_assert(sizeof(wchar_t) == 2);
static_assert(sizeof(BenchmarkResult) == 568);
static_assert(offsetof(BenchmarkResult, scores) == 520);
static_assert(offsetof(BenchmarkResult, runTime) == 552);

// bmcompare.dat: one record per device. An empty name (first code unit zero) marks a record
// that is skipped.
struct CompareEntry {
    wchar_t name[kCompareNameChars];
    double scores[kCategoryCount];  // CPU, RAM, Storage, Video
};
static_assert(sizeof(CompareEntry) == 1056);
static_assert(offsetof(CompareEntry, scores) == 1024);

// The comparison table: 100 slots, at most 99 kept entries; slot 99 only ever receives records
// that are read and not kept.
constexpr uint32_t kCompareSlots = 100;
constexpr uint32_t kCompareMaxEntries = 99;
struct CompareTable {
    CompareEntry entries[kCompareSlots];
    uint32_t count;    // kept entries, at most 99
    uint32_t current;  // the entry the compare page shows, 0 at start
};

// The stored result as the view and compare pages read it. The page's worker fills result and
// then sets loaded; the window's thread draws result only once loaded is set.
struct ViewRecord {
    BenchmarkResult result;
    volatile LONG loaded;
};

// The program's records (one static instance each, zero at start, alive for the whole run).
ViewRecord& TheViewRecord();
CompareTable& TheCompareTable();

// Data file names in the program's folder.
inline constexpr wchar_t kResultFileName[] = L"benchmark.dat";
inline constexpr wchar_t kCompareFileName[] = L"bmcompare.dat";

// --- File operations on plain paths (tested without windows) ---

// Writes the record to path: first to path + ".new" beside it, then replaces path in one step,
// so a reader never sees a torn file and an interrupted write leaves the previous result. False
// (and the previous file untouched) on any failure, with the first failure's code as the last
// error.
bool WriteResultFile(const wchar_t* path, const BenchmarkResult& result);

// Outcome of reading benchmark.dat.
enum class ResultRead { Missing, Short, Complete };
// Reads up to 568 bytes of path into result, which is cleared first: the bytes present are used,
// the rest stays zero. The name is always terminated within its field.
ResultRead ReadResultFile(const wchar_t* path, BenchmarkResult& result);
// The same over the file's bytes (Short when size is below 568; never reads past size).
ResultRead ParseResultData(const void* data, size_t size, BenchmarkResult& result);

// Fills table from path (a missing or empty file gives an empty table), one record at a time into
// the table's next slot: no more memory than the table, whatever the file's size. Records with
// an empty name are skipped; at most 99 are kept, in file order; a short last record counts with
// its missing bytes as zero. Every kept name is terminated within its field. Resets the current
// index. Returns the count.
uint32_t ReadCompareFile(const wchar_t* path, CompareTable& table);
// The same over the file's bytes (never reads past size).
uint32_t ParseCompareData(const void* data, size_t size, CompareTable& table);

// Moves the current entry by one (delta -1 or +1). False, and the index unchanged, at either end
// or when the table is empty.
bool StepCompareEntry(CompareTable& table, int delta);

// Mean of the four category scores, added in index order.
double OverallScore(const double (&scores)[kCategoryCount]);

// --- The program's operations (the program's folder, its main window) ---

// Writes benchmark.dat in the program's folder. False, logged, and the failure's code in error
// when it is not written (the earlier file then stays as it was).
bool SaveResult(const BenchmarkResult& result, DWORD* error);
// Reads benchmark.dat into the view record, on the view or compare page's worker, and sets its
// loaded flag. False when the file cannot be opened: the caller tells the user (String7BenchMark
// or String8BenchMark) and the program ends.
bool LoadStoredResult();
// Fills the comparison table from bmcompare.dat; at start-up, before any worker exists.
void LoadCompareTable();
