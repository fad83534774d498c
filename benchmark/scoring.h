// The benchmark's twelve tests as data (category, line format, shown count, reference time) and
// the arithmetic that turns their times into scores. No windows and no clock here.
#pragma once

#include <windows.h>

#include <cstddef>

#include "results.h"

constexpr int kTestCount = 12;

struct TestSpec {
    BenchmarkCategory category;
    const wchar_t* lineFormat;  // filled with the test number, kTestCount and shownCount
    int shownCount;
    double referenceMs;         // this time or more scores 0
};
extern const TestSpec kTests[kTestCount];

// Milliseconds between two tick counts, right across a wrap of the counter.
DWORD ElapsedTicks(DWORD start, DWORD end);

// A test's score from its time: a time above the reference is first cut to the reference (the
// cut time is written back to timeMs), then 10 - time / reference * 10.
double ScoreTime(DWORD& timeMs, double referenceMs);

// All twelve test scores (times cut as ScoreTime does) and the four category scores, added in
// the fixed order: CPU (3 + 2 + 1 + 0) * 0.25, RAM 4, Storage (7 + 6 + 5) * (1/3), Video
// (11 + 10 + 9 + 8) * 0.25.
void ScoreRun(DWORD (&timesMs)[kTestCount], double (&testScores)[kTestCount], double (&categories)[kCategoryCount]);

// The progress line of test index (0 to 11) into out.
void FormatTestLine(int index, wchar_t* out, size_t outChars);

// The test's short name as its progress line gives it, the part between the numbers and the
// colon ("STO #1"); empty for an index out of range.
void FormatTestName(int index, wchar_t* out, size_t outChars);

// "Results: t0,t1,...,t11," from the (cut) times, followed by " | cpu ram storage video".
void FormatResultsLine(const DWORD (&timesMs)[kTestCount], const double (&categories)[kCategoryCount], wchar_t* out,
                       size_t outChars);
