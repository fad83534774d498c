// The benchmark's logic without windows: scoring and the category sums, the FFT, the byte layout
// of both records, reading short, missing and odd data files, the storage tests when their
// temporary file cannot be made, the command line, the layout of the pages and the arrow keys.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <string>
#include <vector>

#include "controls.h"
#include "fft.h"
#include "frame.h"
#include "qk/display.h"
#include "qk/runtime.h"
#include "qk/string_table.h"
#include "qk/text.h"
#include "results.h"
#include "scoring.h"
#include "suite.h"
#include "uidriver.h"

namespace {

// A file in the temporary folder that is removed at the end.
class TempFile {
public:
    // The stem goes to uidriver::UniqueTempPath with a ".dat" extension, and every test that
    // builds its own TempFile gets its own path.
    explicit TempFile(const wchar_t* stem) : path_(uidriver::UniqueTempPath(stem, L".dat")) {}
    // Removes the file and its ".new" sibling, since WriteResultFile may leave that name behind.
    // Deleting a file that does not exist simply fails, so a test that deleted the file itself is
    // fine.
    ~TempFile()
    {
        DeleteFileW(path_.c_str());
        DeleteFileW((path_ + L".new").c_str());
    }
    const std::wstring& path() const { return path_; }
    const wchar_t* c_str() const { return path_.c_str(); }

private:
    std::wstring path_;
};

// Writes bytes to path, replacing any earlier content, and returns false if the open, the write or
// the close fails.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    // An empty string skips fwrite, because fwrite of zero bytes returns 0 items and would read as
    // a failure. That is how the tests make the empty files they need.
    const bool ok = bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, f) == 1;
    // fclose is checked too, because buffered bytes are only flushed here and a failed flush is a
    // failed write.
    return fclose(f) == 0 && ok;
}

// Any attributes at all count as present, so a folder of that name counts too.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Little-endian bytes written out by hand.
std::string Bytes(std::initializer_list<int> values)
{
    // Each value keeps only its low 8 bits, so callers pass bytes from 0 to 255 in file order.
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}
std::string Zeros(size_t n) { return std::string(n, '\0'); }
// Encodes text as little-endian UTF-16 without a terminator, which is how names are laid out in
// both data files. Each 16-bit code unit becomes its low byte, then its high byte.
std::string Utf16(const wchar_t* text)
{
    std::string s;
    for (; *text; ++text) {
        s.push_back(static_cast<char>(*text & 0xFF));
        s.push_back(static_cast<char>(*text >> 8));
    }
    return s;
}

// Doubles as IEEE 754 bytes, written by hand (sign, exponent and mantissa of each value).
const std::string k10 = Bytes({0, 0, 0, 0, 0, 0, 0x24, 0x40});   // 10.0
const std::string k5 = Bytes({0, 0, 0, 0, 0, 0, 0x14, 0x40});    // 5.0
const std::string k2_5 = Bytes({0, 0, 0, 0, 0, 0, 0x04, 0x40});  // 2.5
const std::string k1 = Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});    // 1.0
const std::string k2 = Bytes({0, 0, 0, 0, 0, 0, 0x00, 0x40});    // 2.0
const std::string k0_5 = Bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F});  // 0.5
const std::string k0 = Zeros(8);

// One bmcompare.dat record by hand: the name, zeros to 1024, four scores.
std::string CompareRecord(const wchar_t* name, const std::string& cpu, const std::string& ram,
                          const std::string& sto, const std::string& vid)
{
    // A record is 1056 bytes: a 1024-byte name field (512 code units), then four 8-byte doubles in
    // the order CPU, RAM, storage, video. The name must be at most 512 code units so the padding
    // below stays non-negative.
    std::string r = Utf16(name);
    r += Zeros(1024 - r.size());
    return r + cpu + ram + sto + vid;
}

// ---------------------------------------------------------------------------------------------
// Scoring
// ---------------------------------------------------------------------------------------------

TEST(Scoring, TimesAgainstTheirReference)
{
    // Each row gives a test index, a measured time, the expected score, and the time ScoreTime
    // should leave behind.
    struct Row {
        const char* label;
        int test;
        DWORD time;
        double score;
        DWORD keptTime;
    };
    // As the rows show, a time t under the reference r scores 10 * (1 - t / r). For example, 75 ms
    // against 300 gives 10 * 0.75 = 7.5. A time at or above the reference scores 0 and is cut down
    // to the reference, so 2000 against 1000 is kept as 1000.
    const Row rows[] = {
        {"0 ms scores 10", 0, 0, 10.0, 0},
        {"1 ms of 1000", 0, 1, 9.99, 1},
        {"half the reference (CPU)", 0, 500, 5.0, 500},
        {"half the reference (STO #1, 500 ms)", 5, 250, 5.0, 250},
        {"a quarter of the reference (VID, 300 ms)", 8, 75, 7.5, 75},
        {"the reference scores 0", 0, 1000, 0.0, 1000},
        {"twice the reference scores 0 and counts as the reference", 0, 2000, 0.0, 1000},
        {"just above the reference (STO #2, 200 ms)", 6, 201, 0.0, 200},
        {"far above, near the counter's end", 11, 0xFFFFFFF0u, 0.0, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A copy of the time, because ScoreTime takes it by non-const reference and may rewrite
        // it. The next check reads it back.
        DWORD t = row.time;
        EXPECT_DOUBLE_EQ(ScoreTime(t, kTests[row.test].referenceMs), row.score);
        EXPECT_EQ(t, row.keptTime);
    }
}

TEST(Scoring, ElapsedTicksAcrossTheCounterWrap)
{
    // ElapsedTicks is checked against unsigned 32-bit subtraction, which is modulo 2^32.
    // 0xFFFFFF00 to 0x10 is 0x100 + 0x10 = 0x110 ticks, and equal ends give 0.
    struct Row {
        DWORD start, end, elapsed;
    };
    const Row rows[] = {{100, 350, 250}, {0xFFFFFF00u, 0x10, 0x110}, {0xFFFFFFFFu, 0, 1}, {7, 7, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        EXPECT_EQ(ElapsedTicks(row.start, row.end), row.elapsed);
    }
    // 272 ms across the wrap in a processor test: 10 - 2.72.
    DWORD t = ElapsedTicks(0xFFFFFF00u, 0x10);
    // 0x110 is 272 ms against the 1000 ms reference, so the score is 10 * (1 - 0.272).
    EXPECT_DOUBLE_EQ(ScoreTime(t, 1000), 10.0 - 0.272 * 10);
}

// The times follow from the references the rows imply: 1000 ms for the four CPU tests and the
// memory test, 500 and 200 ms for the first two storage tests, and 300 ms for the last video test.
TEST(Scoring, CategoriesInTheirOrderOfAdditions)
{
    // CPU 10, 5, 0, 7.5; RAM 9; Storage 5, 7.5, 0; Video 10, 10, 0, 0.
    DWORD times[kTestCount] = {0, 500, 1000, 250, 100, 250, 50, 200, 0, 0, 300, 300};
    // ScoreRun fills one score per test and one per category. The category sums are checked with
    // EXPECT_EQ, so the order of additions matters to the last bit.
    double tests[kTestCount];
    double categories[kCategoryCount];
    ScoreRun(times, tests, categories);
    const double want[kTestCount] = {10, 5, 0, 7.5, 9, 5, 7.5, 0, 10, 10, 0, 0};
    for (int i = 0; i < kTestCount; ++i)
        EXPECT_DOUBLE_EQ(tests[i], want[i]) << "test " << i;
    // The CPU sum is written last test first (7.5 + 0 + 5 + 10). Exact equality pins the run's
    // additions to that order, followed by a multiplication by 0.25.
    EXPECT_EQ(categories[kCategoryCpu], (7.5 + 0.0 + 5.0 + 10.0) * 0.25);
    EXPECT_DOUBLE_EQ(categories[kCategoryCpu], 5.625);
    // RAM has a single test, so its category takes that test's score unchanged: 1 - 100/1000 gives
    // 9.
    EXPECT_EQ(categories[kCategoryRam], 9.0) << "RAM is the memory test's score";
    // Multiplied by the double nearest a third, not divided by 3.
    EXPECT_EQ(categories[kCategoryStorage], (0.0 + 7.5 + 5.0) * (1.0 / 3.0));
    EXPECT_NEAR(categories[kCategoryStorage], 4.1666666667, 1e-9);
    EXPECT_EQ(categories[kCategoryVideo], 5.0) << "video 10, 10, 0, 0";
    // The overall score is the mean of the four categories. EXPECT_DOUBLE_EQ allows a few units in
    // the last place, because 12.5 / 3 here is a division.
    EXPECT_DOUBLE_EQ(OverallScore(categories), (5.625 + 9.0 + 12.5 / 3 + 5.0) / 4);
}

// Searches storage times until the two ways of taking a third disagree, and then requires the
// multiplied form.
TEST(Scoring, ThirdIsAMultiplicationNotADivision)
{
    // Storage scores whose sum divided by 3 and multiplied by (1/3) differ in the last bit.
    double found = -1;
    // Only STO #1 (index 5) gets a time from 1 to 199 ms. The other times stay 0, so tests 6 and 7
    // score 10 each and the sum is 20 plus test 5's score.
    for (DWORD t = 1; t < 200 && found < 0; ++t) {
        DWORD times[kTestCount] = {};
        times[5] = t;
        double tests[kTestCount], categories[kCategoryCount];
        ScoreRun(times, tests, categories);
        // Added from the last storage test to the first, matching the order the category sum uses.
        const double sum = tests[7] + tests[6] + tests[5];
        if (sum / 3 != sum * (1.0 / 3.0)) {
            found = t;
            EXPECT_EQ(categories[kCategoryStorage], sum * (1.0 / 3.0)) << "time " << t;
        }
    }
    // If no time in the range splits the two forms, found stays -1 and this check fails, because
    // otherwise the test would prove nothing.
    EXPECT_GE(found, 1) << "some time shows the difference";
}

TEST(Scoring, ProgressAndResultsLines)
{
    wchar_t line[64];
    // The line is the two-place, right-aligned test number, "/12", then the test's name. Index 12
    // is past the last test and gives an empty line.
    FormatTestLine(0, line, 64);
    EXPECT_STREQ(line, L" 1/12 CPU #1: FFT 4K") << "the number is right-aligned in two places";
    FormatTestLine(11, line, 64);
    EXPECT_STREQ(line, L"12/12 VID #4: 300xFillRect");
    FormatTestLine(6, line, 64);
    EXPECT_STREQ(line, L" 7/12 STO #2: 5xWriteFile 128K");
    FormatTestLine(12, line, 64);
    EXPECT_STREQ(line, L"");

    // The results line lists every time followed by a comma, then " | ", then each category score
    // with six decimals in category order.
    DWORD times[kTestCount] = {1000, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 300};
    const double categories[kCategoryCount] = {0, 9.95, 8.833333, 7.5};
    wchar_t results[512];
    FormatResultsLine(times, categories, results, 512);
    EXPECT_STREQ(results, L"Results: 1000,2,3,4,5,6,7,8,9,10,11,300, | 0.000000 9.950000 8.833333 7.500000");
    wchar_t small[20];
    // A 20-character buffer holds 19 characters and the terminator, so the line is cut rather than
    // overflowing.
    FormatResultsLine(times, categories, small, 20);
    EXPECT_EQ(wcslen(small), 19u) << "cut, terminated";
}

// ---------------------------------------------------------------------------------------------
// FFT
// ---------------------------------------------------------------------------------------------

TEST(Fft, ImpulsesGiveFlatAndTurningSpectra)
{
    // sqrt(0.5) is cos 45 degrees, the real and imaginary part of the eighth roots of unity at odd
    // multiples of 45 degrees.
    const double h = std::sqrt(0.5);
    struct Row {
        const char* label;
        int impulseAt;
        double re[8], im[8];
    };
    const Row rows[] = {
        {"impulse at 0: all ones", 0, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // The transform's convention is X[k] = sum of x[n] exp(+2 pi i k n / N): X[k] = exp(2 pi i k / 8).
        {"impulse at 1: one turn", 1, {1, h, 0, -h, -1, -h, 0, h}, {0, h, 1, h, 0, -h, -1, -h}},
        // X[k] = exp(2 pi i 4k / 8) = (-1)^k
        {"impulse at 4: alternating", 4, {1, -1, 1, -1, 1, -1, 1, -1}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        double in[8] = {};
        in[row.impulseAt] = 1;
        double re[8], im[8];
        // The argument order is count, inverse flag, real input, imaginary input (nullptr here,
        // which is read as zeros), then real and imaginary output.
        FFT(8, false, in, nullptr, re, im);
        for (int k = 0; k < 8; ++k) {
            EXPECT_NEAR(re[k], row.re[k], 1e-12) << "bin " << k;
            EXPECT_NEAR(im[k], row.im[k], 1e-12) << "bin " << k;
        }
    }
}

TEST(Fft, CosineAtOneBinAndBack)
{
    struct Row {
        unsigned n, bin;
    };
    // Two sizes: the smallest with room for a bin and its mirror, and the 4096 points the CPU #1
    // test is named after.
    for (const Row row : {Row{16, 2}, Row{4096, 5}}) {
        SCOPED_TRACE(row.n);
        std::vector<double> x(row.n), re(row.n), im(row.n);
        for (unsigned i = 0; i < row.n; ++i)
            x[i] = std::cos(2 * std::numbers::pi * row.bin * i / row.n);
        FFT(row.n, false, x.data(), nullptr, re.data(), im.data());
        for (unsigned k = 0; k < row.n; ++k) {
            // A real cosine at bin b splits into two halves of n/2: one at b and one at its mirror
            // n - b. For n = 16 and b = 2, bins 2 and 14 hold 8.
            const double want = (k == row.bin || k == row.n - row.bin) ? row.n / 2.0 : 0.0;
            // The tolerance grows with n, because rounding accumulates over more butterflies in a
            // larger transform.
            ASSERT_NEAR(re[k], want, 1e-9 * row.n) << "bin " << k;
            ASSERT_NEAR(im[k], 0.0, 1e-9 * row.n) << "bin " << k;
        }
        // The inverse transform of the spectrum gives the cosine back (divided by n).
        std::vector<double> back(row.n), backIm(row.n);
        // Feeds the spectrum back in with the inverse flag set. The inverse divides by n, so the
        // samples come back unscaled.
        FFT(row.n, true, re.data(), im.data(), back.data(), backIm.data());
        for (unsigned i = 0; i < row.n; ++i) {
            ASSERT_NEAR(back[i], x[i], 1e-9) << "sample " << i;
            ASSERT_NEAR(backIm[i], 0.0, 1e-9) << "sample " << i;
        }
    }
}

TEST(Fft, RefusesUnsuitableInput)
{
    double in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // 0 and 1 are too small, and 3 and 6 are not powers of two. Each call must return without
    // touching the output, which the -7 sentinels detect.
    for (unsigned n : {0u, 1u, 3u, 6u}) {
        double re[8] = {-7, -7, -7, -7, -7, -7, -7, -7}, im[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        FFT(n, false, in, nullptr, re, im);
        EXPECT_EQ(re[0], -7) << "n " << n << " leaves the output alone";
        EXPECT_EQ(im[0], -7) << "n " << n;
    }
    // Only element 0 is -7 and the rest are zero. Element 0 is the only one checked.
    double re[8] = {-7}, im[8] = {-7};
    // A missing real input or a missing imaginary output is refused in the same way, with the
    // output left as it was.
    FFT(8, false, nullptr, nullptr, re, im);
    EXPECT_EQ(re[0], -7);
    FFT(8, false, in, nullptr, re, nullptr);
    EXPECT_EQ(re[0], -7);
    // ReverseBits mirrors the low bits given: 001 becomes 100 and 110 becomes 011. BitsForCount
    // gives log2 of the count, 12 for 4096.
    EXPECT_EQ(ReverseBits(1, 3), 4u);
    EXPECT_EQ(ReverseBits(6, 3), 3u);
    EXPECT_EQ(BitsForCount(4096), 12u);
}

// ---------------------------------------------------------------------------------------------
// benchmark.dat
// ---------------------------------------------------------------------------------------------

std::string HandWrittenResult()
{
    // The benchmark.dat record is a 520-byte name field of 260 code units, four doubles in
    // category order, then a 16-byte SYSTEMTIME: 568 bytes in all.
    std::string r = Utf16(L"Qk Device");
    r += Zeros(520 - r.size());
    // Scores 10, 5, 0 and 2.5 for CPU, RAM, storage and video, matching what the next test puts in
    // its result.
    r += k10 + k5 + k0 + k2_5;
    // 2026-12-17 (a Thursday, 4) 03:04:05.006
    r += Bytes({0xEA, 0x07, 12, 0, 4, 0, 17, 0, 3, 0, 4, 0, 5, 0, 6, 0});
    return r;
}

TEST(ResultFile, LayoutMatchesBytesWrittenByHand)
{
    // Value-initialised, so the rest of the name field and any padding are zero, as in the
    // hand-written bytes.
    BenchmarkResult result{};
    wcscpy(result.deviceName, L"Qk Device");
    result.scores[kCategoryCpu] = 10;
    result.scores[kCategoryRam] = 5;
    result.scores[kCategoryStorage] = 0;
    result.scores[kCategoryVideo] = 2.5;
    // SYSTEMTIME's fields in declaration order are year, month, day of week, day, hour, minute,
    // second and milliseconds. They are the eight 16-bit values at the end of HandWrittenResult.
    result.runTime = SYSTEMTIME{2026, 12, 4, 17, 3, 4, 5, 6};

    TempFile file(L"qk-result");
    ASSERT_TRUE(WriteResultFile(file.c_str(), result));
    const std::string bytes = uidriver::ReadFileBytes(file.path());
    ASSERT_EQ(bytes.size(), 568u);
    EXPECT_EQ(bytes, HandWrittenResult());
    // The ".new" name is the one TempFile's destructor also removes.
    EXPECT_FALSE(Exists(file.path() + L".new")) << "the file is replaced in one step";

    // Read back: the same name, the same scores bit for bit, the same time.
    BenchmarkResult back;
    ASSERT_EQ(ReadResultFile(file.c_str(), back), ResultRead::Complete);
    // memcmp compares every byte, padding included, so the read must set every byte the way the
    // zero-initialised original has it.
    EXPECT_EQ(memcmp(&back, &result, sizeof result), 0);
}

TEST(ResultFile, ReplacesTheEarlierResultAndLeavesItWhenItCannotWrite)
{
    TempFile file(L"qk-result");
    // Starts from an existing, complete file so the write must replace it, not append to it.
    ASSERT_TRUE(WriteFileBytes(file.path(), HandWrittenResult()));
    BenchmarkResult second{};
    wcscpy(second.deviceName, L"second");
    ASSERT_TRUE(WriteResultFile(file.c_str(), second));
    BenchmarkResult back;
    ASSERT_EQ(ReadResultFile(file.c_str(), back), ResultRead::Complete);
    EXPECT_STREQ(back.deviceName, L"second");

    // The folder part does not exist, so the write must fail and must not create the file or the
    // folder.
    const std::wstring nowhere = file.path() + L".missing-folder\\benchmark.dat";
    EXPECT_FALSE(WriteResultFile(nowhere.c_str(), second));
    EXPECT_FALSE(Exists(nowhere));
    EXPECT_FALSE(WriteResultFile(L"", second));
}

TEST(ResultFile, ShortMissingAndUnterminated)
{
    TempFile file(L"qk-result");
    BenchmarkResult result;

    // Name and CPU score only: the rest of the record stays zero.
    ASSERT_TRUE(WriteFileBytes(file.path(), HandWrittenResult().substr(0, 528)));
    // 0x55 bytes fill every field, so any field the reader fails to clear would show up as
    // non-zero.
    memset(&result, 0x55, sizeof result);
    EXPECT_EQ(ReadResultFile(file.c_str(), result), ResultRead::Short);
    EXPECT_STREQ(result.deviceName, L"Qk Device");
    EXPECT_EQ(result.scores[kCategoryCpu], 10.0);
    EXPECT_EQ(result.scores[kCategoryRam], 0.0);
    EXPECT_EQ(result.scores[kCategoryVideo], 0.0);
    EXPECT_EQ(result.runTime.wYear, 0);

    ASSERT_TRUE(WriteFileBytes(file.path(), ""));
    // An empty file still counts as present and is reported as Short, not Missing. Every field is
    // cleared.
    EXPECT_EQ(ReadResultFile(file.c_str(), result), ResultRead::Short) << "empty: all zero, still read";
    EXPECT_EQ(result.deviceName[0], 0);

    // A name filling its whole field: cut at the last code unit, never read past the field.
    std::string full;
    // 260 code units fill the name field with no terminator. The reader keeps 259 and puts the
    // terminator in the last place.
    for (int i = 0; i < 260; ++i)
        full += Utf16(L"Z");
    // The scores follow the full field, so the storage score is the third double, 0.5.
    ASSERT_TRUE(WriteFileBytes(file.path(), full + k1 + k2 + k0_5 + k10 + Zeros(16)));
    EXPECT_EQ(ReadResultFile(file.c_str(), result), ResultRead::Complete);
    EXPECT_EQ(wcslen(result.deviceName), 259u);
    EXPECT_EQ(result.scores[kCategoryStorage], 0.5);

    DeleteFileW(file.c_str());
    memset(&result, 0x55, sizeof result);
    // Once the file is gone the result is Missing, and the 0x55 fill is replaced by zeros as well.
    EXPECT_EQ(ReadResultFile(file.c_str(), result), ResultRead::Missing);
    EXPECT_EQ(result.scores[kCategoryCpu], 0.0) << "cleared";
}

// ---------------------------------------------------------------------------------------------
// bmcompare.dat
// ---------------------------------------------------------------------------------------------

TEST(CompareFile, LayoutMatchesBytesWrittenByHand)
{
    TempFile file(L"qk-compare");
    ASSERT_TRUE(WriteFileBytes(file.path(), CompareRecord(L"Dev A", k1, k2, k0_5, k10)));
    // Static storage starts zeroed and outlives the function. The table holds at least 100
    // entries, since a later test reads entries[99].
    static CompareTable table;
    // The return value is the number of entries kept.
    ASSERT_EQ(ReadCompareFile(file.c_str(), table), 1u);
    EXPECT_STREQ(table.entries[0].name, L"Dev A");
    EXPECT_EQ(table.entries[0].scores[kCategoryCpu], 1.0);
    EXPECT_EQ(table.entries[0].scores[kCategoryRam], 2.0);
    EXPECT_EQ(table.entries[0].scores[kCategoryStorage], 0.5);
    EXPECT_EQ(table.entries[0].scores[kCategoryVideo], 10.0);
}

TEST(CompareFile, SkipsEmptyNamesAndKeepsAShortLastRecord)
{
    // Each row gives the file's bytes, the names expected in order, and the scores of the last
    // entry kept (empty when nothing is kept).
    struct Row {
        const char* label;
        std::string bytes;
        std::vector<std::wstring> names;
        std::vector<double> lastScores;  // of the last kept entry
    };
    const std::string a = CompareRecord(L"A", k1, k1, k1, k1);
    const std::string empty = CompareRecord(L"", k10, k10, k10, k10);
    const std::string b = CompareRecord(L"B", k2, k5, k0_5, k10);
    // 512 X code units fill a 1024-byte name field exactly, with no room for a terminator.
    std::string unterminated;
    for (int i = 0; i < 512; ++i)
        unterminated += Utf16(L"X");
    unterminated += k5 + k5 + k5 + k5;
    // As the rows show, a record is kept whenever its first code unit is not zero. A short tail
    // still forms a record, with whatever it lacks read as zero. The "x" row is one stray byte
    // that becomes a one-letter name, and the unterminated name is cut to 511 units.
    const Row rows[] = {
        {"empty file", "", {}, {}},
        {"one record", a, {L"A"}, {1, 1, 1, 1}},
        {"an empty name is skipped", a + empty + b, {L"A", L"B"}, {2, 5, 0.5, 10}},
        {"only an empty name", empty, {}, {}},
        {"short last record: name and CPU score", a + b.substr(0, 1032), {L"A", L"B"}, {2, 0, 0, 0}},
        {"short last record: half a name", a + b.substr(0, 3), {L"A", L"B"}, {0, 0, 0, 0}},
        {"short last record with an empty name", a + empty.substr(0, 1040), {L"A"}, {1, 1, 1, 1}},
        {"a stray byte after the last record", b + "x", {L"B", L"x"}, {0, 0, 0, 0}},
        {"a name without terminator", unterminated + a,
         {std::wstring(511, L'X'), L"A"}, {1, 1, 1, 1}},
    };
    static CompareTable table;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TempFile file(L"qk-compare");
        ASSERT_TRUE(WriteFileBytes(file.path(), row.bytes));
        // 0x33 bytes in every slot and in current show that each read clears the table and starts
        // at entry 0.
        memset(&table, 0x33, sizeof table);
        ASSERT_EQ(ReadCompareFile(file.c_str(), table), row.names.size());
        EXPECT_EQ(table.current, 0u);
        for (size_t i = 0; i < row.names.size(); ++i)
            EXPECT_EQ(std::wstring(table.entries[i].name), row.names[i]) << "entry " << i;
        if (!row.lastScores.empty()) {
            const CompareEntry& last = table.entries[row.names.size() - 1];
            for (int c = 0; c < kCategoryCount; ++c)
                EXPECT_EQ(last.scores[c], row.lastScores[c]) << "score " << c;
        }
    }
}

TEST(CompareFile, KeepsTheFirst99AndAMissingFileIsEmpty)
{
    TempFile file(L"qk-compare");
    std::string bytes;
    // 150 named records, with one empty-named record after "10". The empty one is skipped before
    // the limit is counted, so "0" to "98" are the 99 kept.
    for (int i = 0; i < 150; ++i) {
        bytes += CompareRecord(std::to_wstring(i).c_str(), k1, k1, k1, k1);
        if (i == 10)
            bytes += CompareRecord(L"", k1, k1, k1, k1);  // does not count towards the 99
    }
    ASSERT_TRUE(WriteFileBytes(file.path(), bytes));
    static CompareTable table;
    ASSERT_EQ(ReadCompareFile(file.c_str(), table), 99u);
    EXPECT_STREQ(table.entries[0].name, L"0");
    EXPECT_STREQ(table.entries[98].name, L"98");

    DeleteFileW(file.c_str());
    // A missing file reads as an empty table rather than an error.
    EXPECT_EQ(ReadCompareFile(file.c_str(), table), 0u);
}

// The most this process has had in memory so far (Wine: the resident set's high-water mark).
SIZE_T PeakMemory()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    // Returns 0 when the call fails, and the test refuses that value before it compares peaks.
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

// head, then empty-named records up to 17 MB, then one record named "Far Device", written in
// pieces so that making it costs the test no memory either.
bool WriteFarFile(const std::wstring& path, const std::string& head)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    bool ok = head.empty() || fwrite(head.data(), head.size(), 1, f) == 1;
    const std::string skipped = CompareRecord(L"", k10, k10, k10, k10);
    // The empty-named records must exceed 17 MiB, so one is added past the quotient. 17825792 /
    // 1056 gives 16880 whole records, plus one makes 16881, or 17826336 bytes.
    const size_t records = (17u * 1024 * 1024) / skipped.size() + 1;
    // Stops at the first failed write. ok then stays false, and the named record below is skipped.
    for (size_t i = 0; ok && i < records; ++i)
        ok = fwrite(skipped.data(), skipped.size(), 1, f) == 1;
    const std::string named = CompareRecord(L"Far Device", k2, k0_5, k1, k5);
    ok = ok && fwrite(named.data(), named.size(), 1, f) == 1;
    return fclose(f) == 0 && ok;
}

TEST(CompareFile, ANamedRecordAfter17MBIsListedAndTheReadNeedsOneRecordOfMemory)
{
    TempFile file(L"qk-compare-far");
    static CompareTable table;
    ASSERT_TRUE(WriteFarFile(file.path(), ""));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    // Only the low 32 bits of the size are read. That is enough for a file of about 17 MB.
    EXPECT_GT(data.nFileSizeLow, 17u * 1024 * 1024) << "a file of 17 MB";
    const SIZE_T before = PeakMemory();
    ASSERT_EQ(ReadCompareFile(file.c_str(), table), 1u);
    const SIZE_T after = PeakMemory();
    EXPECT_STREQ(table.entries[0].name, L"Far Device");
    EXPECT_EQ(table.entries[0].scores[kCategoryCpu], 2.0);
    EXPECT_EQ(table.entries[0].scores[kCategoryVideo], 5.0);
    ASSERT_NE(before, 0u);
    // Growth of the peak under 1 MiB, for a file over 17 MiB, shows the reader does not hold the
    // file in memory. before and after are both SIZE_T, and a peak never falls, so the difference
    // cannot go negative.
    EXPECT_LT(after - before, 1024u * 1024) << "peak before " << before << ", after " << after;
    // Puts the measured growth into the test's recorded output, whether or not the check passed.
    RecordProperty("peak_growth_bytes", std::to_string(after - before));

    // Behind 99 named records it is past the table's 99 entries: dropped, the first 99 kept.
    std::string head;
    // 99 named records fill the table before the far record is reached, so the far record must be
    // dropped.
    for (int i = 0; i < 99; ++i)
        head += CompareRecord((L"Near " + std::to_wstring(i)).c_str(), k1, k1, k1, k1);
    ASSERT_TRUE(WriteFarFile(file.path(), head));
    ASSERT_EQ(ReadCompareFile(file.c_str(), table), 99u);
    EXPECT_STREQ(table.entries[98].name, L"Near 98");
    // The read that finds 99 records does not fill slot 99. It shows zero because the table was
    // cleared.
    EXPECT_EQ(table.entries[99].name[0], 0) << "slot 99 holds no entry";
}

TEST(CompareFile, StepsStopAtBothEnds)
{
    // Only count and current matter to StepCompareEntry. The entries themselves stay zero.
    static CompareTable table{};
    table.count = 12;
    table.current = 0;
    // StepCompareEntry moves current by the step and returns true, or returns false and leaves
    // current alone when the move would leave 0 to count - 1.
    EXPECT_FALSE(StepCompareEntry(table, -1)) << "previous at 1/12";
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(StepCompareEntry(table, +1)) << "press " << i;
    EXPECT_EQ(table.current, 11u) << "12/12";
    EXPECT_FALSE(StepCompareEntry(table, +1)) << "a twelfth press";
    EXPECT_EQ(table.current, 11u);
    EXPECT_TRUE(StepCompareEntry(table, -1));
    EXPECT_EQ(table.current, 10u);

    // An empty table refuses both directions, so current never moves off 0.
    table.count = 0;
    table.current = 0;
    EXPECT_FALSE(StepCompareEntry(table, +1));
    EXPECT_FALSE(StepCompareEntry(table, -1));
}

TEST(CompareFile, TheShippedTableReadsAsItsMeasuredEntries)
{
    const std::wstring source = uidriver::WindowsPathFromEnv(L"QK_SOURCE_DIR");
    ASSERT_FALSE(source.empty());
    const std::wstring path = source + L"\\resources\\benchmark\\bmcompare.dat";
    // The shipped file's size must be a whole number of CompareEntry-sized records, which ties the
    // in-memory entry to the file's record size.
    EXPECT_EQ(uidriver::ReadFileBytes(path).size() % sizeof(CompareEntry), 0u);
    static CompareTable table;
    ASSERT_EQ(ReadCompareFile(path.c_str(), table), 3u);
    for (uint32_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(i);
        // rfind at position 0 is a starts-with check. Each shipped name must begin with "Emulated
        // ".
        EXPECT_EQ(std::wstring(table.entries[i].name).rfind(L"Emulated ", 0), 0u) << "named as measured here";
        for (double score : table.entries[i].scores) {
            EXPECT_GE(score, 0.0);
            EXPECT_LE(score, 10.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Storage tests without their temporary file
// ---------------------------------------------------------------------------------------------

// The program's string table holds the shipped English texts while it lives.
class EnglishStrings {
public:
    EnglishStrings()
    {
        const std::wstring source = uidriver::WindowsPathFromEnv(L"QK_SOURCE_DIR");
        // Frees whatever the runtime table held before loading, and records whether the load
        // succeeded so tests can refuse to run without it.
        FreeStringTable(Runtime().strings);
        loaded_ = LoadStringFile(Runtime().strings, (source + L"\\resources\\strings\\strings.en.xml").c_str());
    }
    // Frees the table again, leaving the runtime with no strings for the next test.
    ~EnglishStrings() { FreeStringTable(Runtime().strings); }
    bool loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

TEST(StorageTests, WithoutTheTemporaryFileTheyHaveNoTime)
{
    // The unique folder name is never created, so any file inside it cannot be opened.
    const std::wstring folder = uidriver::UniqueTempPath(L"qk-nofolder", L"");
    const std::wstring nowhere = folder + L"\\benchmark.tmp";
    // TestWriteFile is given a path, a size and a repeat count. The time it returns carries a
    // fault instead of a time when the file cannot be made.
    EXPECT_EQ(TestWriteFile(nowhere.c_str(), 1024, 1024).fault, TestFault::NoFile);
    EXPECT_EQ(TestWriteFile(nowhere.c_str(), 131072, 5).fault, TestFault::NoFile);
    EXPECT_EQ(TestCreateFile(nowhere.c_str()).fault, TestFault::NoFile);
    EXPECT_FALSE(Exists(nowhere));

    // With a place to write, the file is gone afterwards.
    TempFile file(L"qk-tmp");
    // 16 writes of 1 KiB into a real temporary path must finish within 500 ms without a fault.
    const TestTime written = TestWriteFile(file.c_str(), 1024, 16);
    EXPECT_EQ(written.fault, TestFault::None);
    EXPECT_LT(written.ms, 500u);
    // The storage tests delete their file when they finish, so neither call leaves one behind.
    EXPECT_FALSE(Exists(file.path()));
    EXPECT_EQ(TestCreateFile(file.c_str()).fault, TestFault::None);
    EXPECT_FALSE(Exists(file.path()));
    EXPECT_EQ(TestMalloc().fault, TestFault::None);
    EXPECT_EQ(TestFft().fault, TestFault::None);
}

TEST(StorageTests, FaultLinesNameTheTestAndWhatWasMissing)
{
    EnglishStrings strings;
    ASSERT_TRUE(strings.loaded());
    struct Row {
        int index;
        TestFault fault;
        const wchar_t* want;
    };
    // As the rows show, the line is the test's short name, then a colon and the reason. The file
    // reason names benchmark.tmp alone, not the folder of the path passed. No fault gives an empty
    // line.
    const Row rows[] = {
        {5, TestFault::NoFile, L"STO #1: benchmark.tmp cannot be created"},
        {6, TestFault::NoFile, L"STO #2: benchmark.tmp cannot be created"},
        {7, TestFault::NoFile, L"STO #3: benchmark.tmp cannot be created"},
        {6, TestFault::NoMemory, L"STO #2: not enough memory"},
        {4, TestFault::NoMemory, L"RAM #1: not enough memory"},
        {0, TestFault::NoMemory, L"CPU #1: not enough memory"},
        {1, TestFault::None, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        wchar_t line[260];
        FormatFaultLine(row.index, row.fault, L"C:\\Program Files\\Quikora\\benchmark.tmp", line, 260);
        EXPECT_EQ(std::wstring(line), row.want);
    }
    wchar_t shortLine[8];
    // With only 8 characters the line is cut to 7 plus the terminator. It must still be the start
    // of the full line.
    FormatFaultLine(5, TestFault::NoFile, L"benchmark.tmp", shortLine, 8);
    EXPECT_LT(wcslen(shortLine), 8u) << "cut to its buffer, terminated";
    EXPECT_EQ(std::wstring(L"STO #1: benchmark.tmp cannot be created").rfind(shortLine, 0), 0u);
    wchar_t name[16];
    // Index 12 is past the last test, so its name is empty.
    FormatTestName(11, name, 16);
    EXPECT_EQ(std::wstring(name), L"VID #4");
    FormatTestName(12, name, 16);
    EXPECT_EQ(std::wstring(name), L"");
}

// ---------------------------------------------------------------------------------------------
// Whole runs in a folder of the test's choosing, on a hidden window and list
// ---------------------------------------------------------------------------------------------

// Set to stop the run under test (a test hook has only the test's index to go on).
volatile LONG g_stopRun = 0;

// The run's lines and its stop request, kept as the run page's list and the leaving program would.
class RecordedRun : public RunObserver {
public:
    void AddLine(const wchar_t* line) override
    {
        // Once a stop is requested, further lines are dropped, as a list that is no longer shown
        // would lose them.
        if (!ShouldStop()) lines.emplace_back(line);
    }
    // InterlockedCompareExchange with 0 and 0 swaps 0 for 0 and returns the current value, so it
    // is an atomic read that never changes the flag.
    bool ShouldStop() override { return InterlockedCompareExchange(&g_stopRun, 0, 0) != 0; }

    std::vector<std::wstring> lines;
};

// The program's folder moved to folder for one run, its window a hidden one of the test.
class SuiteRun : public testing::Test {
protected:
    void SetUp() override
    {
        // Saves the program's folder so TearDown can put it back after UseFolder changes it.
        saved_ = ProgramPaths().moduleFolder;
        // A popup STATIC window without WS_VISIBLE stays hidden. The run only needs a window
        // handle to work with.
        window_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        // The stop flag is shared by all tests and must start clear, whatever the previous test
        // left in it.
        InterlockedExchange(&g_stopRun, 0);
        ASSERT_TRUE(strings_.loaded());
    }
    void TearDown() override
    {
        // Clears the hook and the flag before restoring the folder, so a hook cannot carry over
        // into a later test.
        SetSuiteTestHook(nullptr);
        InterlockedExchange(&g_stopRun, 0);
        DestroyWindow(window_);
        CopyText(ProgramPaths().moduleFolder, kPathChars, saved_.c_str());
    }
    // folder with its final backslash.
    void UseFolder(const std::wstring& folder)
    {
        CopyText(ProgramPaths().moduleFolder, kPathChars, folder.c_str());
    }
    // Each call runs all twelve tests and appends its lines to run_. A second run on the same
    // fixture must clear run_.lines first.
    RunEnd Run() { return RunBenchmark(window_, run_); }
    const std::vector<std::wstring>& Lines() const { return run_.lines; }

    // Declared first so the strings are loaded before SetUp checks them, and kept until the
    // fixture ends.
    EnglishStrings strings_;
    std::wstring saved_;
    HWND window_ = nullptr;
    RecordedRun run_;
};

TEST_F(SuiteRun, WithoutItsFolderTheStorageTestsShowNoTimeAndTheRunSaysItIsNotStored)
{
    // A folder that does not exist: the storage tests cannot make benchmark.tmp and the result
    // cannot be written.
    const std::wstring folder = uidriver::UniqueTempPath(L"qk-nofolder", L"") + L"\\";
    UseFolder(folder);
    ASSERT_EQ(Run(), RunEnd::NotStored);
    const std::vector<std::wstring> lines = Lines();
    // Each test: the dash line, its line, then its time or what kept it from running.
    ASSERT_GE(lines.size(), 36u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Three lines per test: a dash line, the test's own line, then its outcome. Tests 5 to 7
        // are the storage tests, numbered STO #1 to #3.
        const std::wstring& outcome = lines[i * 3 + 2];
        if (i >= 5 && i <= 7) {
            EXPECT_EQ(outcome, L"STO #" + std::to_wstring(i - 4) + L": benchmark.tmp cannot be created");
        } else {
            EXPECT_EQ(outcome.rfind(L"Time: ", 0), 0u) << uidriver::Narrow(outcome);
        }
    }
    int timeLines = 0;
    for (const std::wstring& line : lines)
        timeLines += line.rfind(L"Time: ", 0) == 0;
    // Nine tests ran and three did not, so exactly nine lines start with "Time: ".
    EXPECT_EQ(timeLines, 9) << "no time for a test that did not run";
    // The end: not "Finished", but that nothing was stored, why, and what View shows.
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(L"Finished"), std::wstring::npos);
    // The last six lines: an empty line, then the three lines of why nothing was stored, another
    // empty line, and the name line.
    const std::vector<std::wstring> end(lines.end() - 6, lines.end());
    const std::vector<std::wstring> want = {L"  The result was not stored.", L"  The file could not be written.",
                                            L"  View has no result to show.", L"",
                                            L"    Quikora 2.0 - www.torvane.example"};
    EXPECT_EQ(end[0], L"");
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(end[i + 1], want[i]) << "last lines " << i;
    // The banner must match exactly, including its leading and trailing spaces.
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"               Not stored  "), lines.end());
    EXPECT_FALSE(Exists(folder + L"benchmark.dat"));
}

// Stops the run from inside its last test, after the last look between tests.
void StopInTheLastTest(int index)
{
    // The hook is given each test's index. Setting the flag in test 11 comes after the run's last
    // check between tests.
    if (index == kTestCount - 1)
        InterlockedExchange(&g_stopRun, 1);
}

TEST_F(SuiteRun, AStopInsideTheLastTestKeepsTheStoredResult)
{
    const std::wstring folder = uidriver::UniqueTempPath(L"qk-run", L"") + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring result = folder + L"benchmark.dat";
    // A known earlier result, so the test can show it survives byte for byte.
    ASSERT_TRUE(WriteFileBytes(result, HandWrittenResult()));
    UseFolder(folder);

    SetSuiteTestHook(StopInTheLastTest);
    // Even though all twelve tests ran, a stop requested during the last one ends in Stopped and
    // the earlier file is kept.
    EXPECT_EQ(Run(), RunEnd::Stopped);
    EXPECT_EQ(uidriver::ReadFileBytes(result), HandWrittenResult()) << "benchmark.dat byte for byte as before";
    EXPECT_FALSE(Exists(result + L".new"));
    EXPECT_FALSE(Exists(folder + L"benchmark.tmp"));

    // The same run without the stop replaces it, and says so in the list's usual banner.
    SetSuiteTestHook(nullptr);
    InterlockedExchange(&g_stopRun, 0);
    // Run appends to the same recorded lines, so they are cleared to read this run alone.
    run_.lines.clear();
    EXPECT_EQ(Run(), RunEnd::Stored);
    EXPECT_NE(uidriver::ReadFileBytes(result), HandWrittenResult());
    const std::vector<std::wstring> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"               Finished  "), lines.end());

    DeleteFileW(result.c_str());
    // RemoveDirectoryW only removes an empty folder, so the result is deleted first.
    RemoveDirectoryW(folder.c_str());
}

// ---------------------------------------------------------------------------------------------
// Frame logic
// ---------------------------------------------------------------------------------------------

TEST(Frame, CommandLineChoosesThePage)
{
    struct Row {
        const wchar_t* line;
        int page;
    };
    // As the rows show, only the whole line "-run", "-view" or "-compare", in any case, chooses a
    // page. Extra words, a leading space, a missing dash, an empty line or null all give the run
    // page.
    const Row rows[] = {{L"-run", kPageRun},        {L"-view", kPageView},    {L"-VIEW", kPageView},
                        {L"-Compare", kPageCompare}, {L"-view extra", kPageRun}, {L"", kPageRun},
                        {nullptr, kPageRun},         {L"view", kPageRun},     {L" -view", kPageRun}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line ? row.line : L"(null)");
        EXPECT_EQ(PageFromCommandLine(row.line), row.page);
    }
}

TEST(Frame, PagesLayOutTheirControlsInScaledUnits)
{
    // Every measure below is a design unit times f, so the checks hold at any scale the test
    // desktop has.
    const int f = ScaleX(1);
    ASSERT_GE(f, 1);
    ASSERT_EQ(ScaleY(1), f) << "the test desktop has one factor on both axes";
    const int w = 240 * f;

    const PageLayout run = ComputePageLayout(kPageRun, w, true);
    EXPECT_EQ(run.listBox.x, 5 * f);
    EXPECT_EQ(run.listBox.y, 5 * f);
    EXPECT_EQ(run.listBox.width, w - 10 * f);
    EXPECT_EQ(run.listBox.height, 140 * f);
    EXPECT_EQ(run.buttons[0].x, 5 * f);
    EXPECT_EQ(run.buttons[0].y, 142 * f);
    // With f = 1 and w = 240, the left button spans 5 to 118 (width 113) and the right one starts
    // at 122, leaving a 4-unit gap in the middle.
    EXPECT_EQ(run.buttons[0].width, w / 2 - 7 * f);
    EXPECT_EQ(run.buttons[1].x, w / 2 + 2 * f);
    EXPECT_EQ(run.buttons[1].height, 40 * f);
    EXPECT_TRUE(run.placePicture);
    // The 150-unit picture is centred across the page width.
    EXPECT_EQ(run.picture.x, (w - 150 * f) / 2);
    EXPECT_EQ(run.picture.y, 210 * f);
    if (f == 2) {
        // On 480 by 640 every measure doubles.
        EXPECT_EQ(run.listBox.x, 10);
        EXPECT_EQ(run.listBox.height, 280);
    }

    const PageLayout landscape = ComputePageLayout(kPageRun, 320 * f, false);
    EXPECT_FALSE(landscape.placePicture) << "no logo in landscape";
    // In landscape, 320 units wide, the list is 310 wide and the right button starts at 160 + 2.
    EXPECT_EQ(landscape.listBox.width, 310 * f);
    EXPECT_EQ(landscape.buttons[1].x, 162 * f);

    const PageLayout view = ComputePageLayout(kPageView, w, true);
    // The view page has only slot 5, its one button. Buttons that do not belong to the page get
    // zero width.
    EXPECT_EQ(view.buttons[5].x, 5 * f);
    EXPECT_EQ(view.buttons[5].width, 40 * f);
    EXPECT_EQ(view.buttons[0].width, 0) << "no run buttons on the view page";
    const PageLayout compare = ComputePageLayout(kPageCompare, w, true);
    // The compare page's three buttons are 40 units wide with a 5-unit gap: 5, 50 and 95.
    EXPECT_EQ(compare.buttons[2].x, 5 * f);
    EXPECT_EQ(compare.buttons[3].x, 50 * f);
    EXPECT_EQ(compare.buttons[4].x, 95 * f);
    EXPECT_EQ(compare.buttons[4].height, 20 * f);
}

// Captions by a fixed measure: each character is half the font height wide.
TEST(Controls, CaptionRowsFitTheirCaptions)
{
    struct Row {
        const char* name;
        std::vector<int> chars;  // caption lengths
        int rowWidth;
        int fontHeight;
        std::vector<int> widths;
        bool fits;
    };
    // Design widths 40, gap 5, padding 3, heights 12 down to 10.
    const Row rows[] = {
        {"short captions keep the design widths", {4, 4, 4}, 130, 12, {40, 40, 40}, true},
        {"a long caption widens its button into free room", {8, 4, 4}, 200, 12, {54, 40, 40}, true},
        {"the room comes from the button with most to spare", {8, 2, 6}, 130, 12, {54, 24, 42}, true},
        {"the font steps down when widening is not enough", {8, 3, 7}, 130, 11, {50, 26, 44}, true},
        {"the floor height is the last step", {8, 4, 8}, 130, 10, {46, 28, 46}, true},
        {"below the floor the row is shared by need", {20, 4, 20}, 130, 10, {53, 13, 53}, false},
        {"a single button widens up to its row", {8}, 50, 11, {50}, true},
        {"empty captions keep the design widths", {0, 0}, 85, 12, {40, 40}, true},
        {"a row narrower than the design widths shares it", {2, 2}, 61, 12, {28, 28}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int count = static_cast<int>(row.chars.size());
        const std::vector<int> design(count, 40);
        const CaptionRow got = FitCaptionRow(design.data(), count, row.rowWidth, 5, 3, 12, 10,
                                             [&](int i, int height) { return row.chars[i] * height / 2; });
        EXPECT_EQ(got.fontHeight, row.fontHeight);
        EXPECT_EQ(got.fits, row.fits);
        int total = 5 * (count - 1);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(got.widths[i], row.widths[i]) << "button " << i;
            total += got.widths[i];
        }
        EXPECT_LE(total, row.rowWidth) << "the row holds its buttons";
    }
    const int none[1] = {40};
    // With no buttons the measure is never called, so an empty function is allowed.
    EXPECT_EQ(FitCaptionRow(none, 0, 100, 5, 3, 12, 10, {}).widths[0], 0) << "no buttons";
}

// The shipped captions, measured in the caption font: every one reads whole in its button, in
// every language, in portrait and in landscape, at a height no smaller than the floor, and the
// buttons keep clear of each other and of what the page draws beside them.
TEST(Frame, ShippedCaptionsReadWholeInTheirButtons)
{
    const int f = ScaleX(1);
    const std::wstring source = uidriver::WindowsPathFromEnv(L"QK_SOURCE_DIR");
    ASSERT_FALSE(source.empty());
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    wchar_t face[LF_FACESIZE] = {};
    // The caption font's face is read back from the screen DC, and both the font and the previous
    // selection are restored before the check.
    HFONT font = CreateCaptionFont(CaptionDesignHeight());
    HGDIOBJ old = SelectObject(screen, font);
    GetTextFaceW(screen, LF_FACESIZE, face);
    SelectObject(screen, old);
    DeleteObject(font);
    EXPECT_STREQ(face, L"Tahoma") << "the test prefix carries the device's font";

    for (const wchar_t* language : {L"en", L"de", L"nl"}) {
        StringTable table = {};
        ASSERT_TRUE(LoadStringFile(table, (source + L"\\resources\\strings\\strings." + language + L".xml").c_str()));
        std::wstring captions[6];
        for (int slot = 0; slot < 6; ++slot)
            captions[slot] = GetString(table, kButtonSlotSpecs[slot].captionKey, kStringMaxChars);
        FreeStringTable(table);
        const auto measure = [&](int slot, int height) { return MeasureCaption(screen, captions[slot].c_str(), height); };
        for (bool portrait : {true, false}) {
            const int w = (portrait ? 240 : 320) * f;
            for (int page : {kPageRun, kPageView, kPageCompare}) {
                // This call passes a real measure, so each button's width and captionHeight come
                // from fitting the shipped caption.
                const PageLayout layout = ComputePageLayout(page, w, portrait, measure);
                int lastRight = 0;
                for (int slot = 0; slot < 6; ++slot) {
                    if (kButtonSlotSpecs[slot].page != page)
                        continue;
                    const Placement& p = layout.buttons[slot];
                    SCOPED_TRACE(testing::Message() << "lang " << language << ", width " << w
                                                    << ", slot " << slot);
                    EXPECT_GE(p.captionHeight, CaptionFloorHeight());
                    EXPECT_LE(p.captionHeight, CaptionDesignHeight());
                    EXPECT_LE(MeasureCaption(screen, captions[slot].c_str(), p.captionHeight) + 2 * CaptionPadding(), p.width)
                        << captions[slot].c_str() << " in a button " << p.width << " wide";
                    // lastRight starts at 0, so the first button must also start at least 4 scaled
                    // units from the left edge.
                    EXPECT_GE(p.x, lastRight + ScaleX(4)) << "clear of the button before";
                    lastRight = p.x + p.width;
                }
                // Each page's row must end before what the page draws beside it: the title on the
                // view page, the notice on the compare page, and the right margin on the run page.
                const int rightEnd = page == kPageView      ? ScaleX(55)         // the title starts at X(60)
                                     : page == kPageCompare ? w - ScaleX(105)  // the notice at W - X(100)
                                                            : w - ScaleX(5);
                EXPECT_LE(lastRight, rightEnd) << "clear of what is beside the row, page " << page;
            }
        }
    }
    ReleaseDC(nullptr, screen);
}

// The caption rule at every screen the device has, scale factor 2 included (the test's own
// screen gives only one): the rows of each page in design units, the shipped captions measured by
// GDI in Tahoma here, not through the program's measure. Each caption fits its button with the
// padding on both sides, the font stays between its design height and its floor, and the row
// holds its buttons.
TEST(Controls, ShippedCaptionsFitTheirButtonsAtEveryScreen)
{
    const std::wstring source = uidriver::WindowsPathFromEnv(L"QK_SOURCE_DIR");
    ASSERT_FALSE(source.empty());
    HDC dc = GetDC(nullptr);  // the buttons draw on the screen's kind of surface
    ASSERT_NE(dc, nullptr);
    // GDI's own width of text in the caption face at a given height. A negative lfHeight asks for
    // that character height, not the cell height.
    const auto textWidth = [&](const std::wstring& text, int height) {
        LOGFONTW lf{};
        lf.lfHeight = -height;
        lf.lfWeight = FW_NORMAL;
        lf.lfQuality = ANTIALIASED_QUALITY;
        wcscpy(lf.lfFaceName, L"Tahoma");
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        return static_cast<int>(size.cx);
    };
    struct Screen {
        const char* name;
        int width, factor;
    } screens[] = {{"qvga", 240, 1}, {"vga", 480, 2}, {"landscape", 320, 1}};
    struct RowSpec {
        const char* page;
        std::vector<int> slots;
        int designWidth, gap, rowWidth;
    };
    for (const Screen& screen : screens) {
        const int f = screen.factor, w = screen.width;
        // The row widths are the page layouts' own: for example, the compare row on a 240-wide
        // screen is 240 - 110 = 130. On the 480-wide screen every unit doubles.
        const RowSpec rows[] = {
            {"run", {0, 1}, w / 2 - 7 * f, 4 * f, 2 * (w / 2 - 7 * f) + 4 * f},
            {"view", {5}, 40 * f, 5 * f, 50 * f},
            {"compare", {2, 3, 4}, 40 * f, 5 * f, w - 110 * f},
        };
        // A padding of 2f + 1 is 3 at scale 1, the same padding the fixed-measure test uses.
        const int padding = 2 * f + 1, design = 12 * f, floor = 10 * f;
        for (const wchar_t* language : {L"en", L"de", L"nl"}) {
            StringTable table = {};
            ASSERT_TRUE(
                LoadStringFile(table, (source + L"\\resources\\strings\\strings." + language + L".xml").c_str()));
            std::wstring captions[6];
            for (int slot = 0; slot < 6; ++slot)
                captions[slot] = GetString(table, kButtonSlotSpecs[slot].captionKey, kStringMaxChars);
            FreeStringTable(table);
            for (const RowSpec& spec : rows) {
                SCOPED_TRACE(testing::Message() << screen.name << ", " << spec.page << " page, lang " << language);
                const int count = static_cast<int>(spec.slots.size());
                const std::vector<int> designWidths(count, spec.designWidth);
                const CaptionRow row =
                    FitCaptionRow(designWidths.data(), count, spec.rowWidth, spec.gap, padding, design, floor,
                                  [&](int i, int height) { return textWidth(captions[spec.slots[i]], height); });
                EXPECT_TRUE(row.fits);
                EXPECT_GE(row.fontHeight, floor) << "never below the floor";
                EXPECT_LE(row.fontHeight, design);
                int total = spec.gap * (count - 1);
                for (int i = 0; i < count; ++i) {
                    const std::wstring& caption = captions[spec.slots[i]];
                    // The caption is measured again at the height the row settled on, so the check
                    // does not rely on FitCaptionRow's own measurements.
                    EXPECT_LE(textWidth(caption, row.fontHeight) + 2 * padding, row.widths[i])
                        << "slot " << spec.slots[i] << " in a button " << row.widths[i] << " wide";
                    total += row.widths[i];
                }
                EXPECT_LE(total, spec.rowWidth) << "the row holds its buttons";
            }
        }
    }
    ReleaseDC(nullptr, dc);
}

TEST(Frame, ArrowKeysMoveTheFocusOnRelease)
{
    struct Row {
        UINT message;
        WPARAM key;
        int step;
    };
    // Only a key release moves the focus: down and right step forward, up and left step back. A
    // key press, or any other key, gives 0.
    const Row rows[] = {{WM_KEYUP, VK_DOWN, 1}, {WM_KEYUP, VK_RIGHT, 1},  {WM_KEYUP, VK_UP, -1},
                        {WM_KEYUP, VK_LEFT, -1}, {WM_KEYDOWN, VK_DOWN, 0}, {WM_KEYUP, VK_RETURN, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(FocusStepForKey(row.message, row.key), row.step) << row.message << " " << row.key;
}

TEST(Controls, FaceHalvesOfTheImage)
{
    // The face image holds the normal face in its left half and the pressed face in its right
    // half, each half as wide as the integer half of the width.
    const FaceSource normal = ButtonFaceSource(200, 40, false);
    EXPECT_EQ(normal.x, 0);
    EXPECT_EQ(normal.width, 100) << "columns 0 to 99";
    const FaceSource pressed = ButtonFaceSource(200, 40, true);
    EXPECT_EQ(pressed.x, 100) << "columns 100 to 199";
    EXPECT_EQ(pressed.width, 100);
    EXPECT_EQ(pressed.height, 40);
    EXPECT_EQ(ButtonFaceSource(452, 80, true).x, 226) << "item-dual.png";
    // 5 / 2 is 2, so an odd-width image's pressed face starts at column 2.
    EXPECT_EQ(ButtonFaceSource(5, 1, true).x, 2) << "odd width: integer half";
}

}  // namespace
