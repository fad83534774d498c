// Reference times and scoring of the twelve tests. The reference times and counts are fixed for
// every device: they are what makes results of different devices comparable.
#include "scoring.h"

#include <cwchar>

// Each entry's shownCount fills the last %d of its format and gives the workload's count in
// suite.cpp, in thousands where the format says K; referenceMs is the divisor in ScoreTime.
const TestSpec kTests[kTestCount] = {
    {kCategoryCpu, L"%2d/%d CPU #1: FFT %dK", 4, 1000},
    {kCategoryCpu, L"%2d/%d CPU #2: %dKxEuclid GCD", 64, 1000},
    {kCategoryCpu, L"%2d/%d CPU #3: %dKxTrig.Test", 64, 1000},
    {kCategoryCpu, L"%2d/%d CPU #4: %dxJPG decode", 1, 1000},
    {kCategoryRam, L"%2d/%d RAM #1: %dKxMALLOC 1K", 48, 1000},
    {kCategoryStorage, L"%2d/%d STO #1: %dKxWriteFile 1K", 1, 500},
    {kCategoryStorage, L"%2d/%d STO #2: %dxWriteFile 128K", 5, 200},
    {kCategoryStorage, L"%2d/%d STO #3: %dxCreateFile", 10, 200},
    {kCategoryVideo, L"%2d/%d VID #1: %dxBitBlt", 25, 300},
    {kCategoryVideo, L"%2d/%d VID #2: %dxStretchBlt", 20, 300},
    {kCategoryVideo, L"%2d/%d VID #3: %dxDrawText", 100, 300},
    {kCategoryVideo, L"%2d/%d VID #4: %dxFillRect", 300, 300},
};

// Unsigned subtraction wraps modulo 2^32, so start 0xFFFFFF00 and end 0x100 give 0x200, that is
// 512 ms.
DWORD ElapsedTicks(DWORD start, DWORD end) { return end - start; }

// With a reference of 1000 ms, 250 ms scores 10 - 0.25 * 10 = 7.5, and 1500 ms is cut to 1000 and
// scores 0; a time of 0 scores 10, so every score lies between 0 and 10.
double ScoreTime(DWORD& timeMs, double referenceMs)
{
    if (static_cast<double>(timeMs) > referenceMs)
        timeMs = static_cast<DWORD>(referenceMs);
    return 10.0 - (static_cast<double>(timeMs) / referenceMs) * 10.0;
}

// timesMs is changed in place, so times formatted later show the cut values; each category is a
// mean of scores from 0 to 10 and stays in that range.
void ScoreRun(DWORD (&timesMs)[kTestCount], double (&testScores)[kTestCount], double (&categories)[kCategoryCount])
{
    for (int i = 0; i < kTestCount; ++i)
        testScores[i] = ScoreTime(timesMs[i], kTests[i].referenceMs);
    const double* s = testScores;
    categories[kCategoryCpu] = (s[3] + s[2] + s[1] + s[0]) * 0.25;
    categories[kCategoryRam] = s[4];
    categories[kCategoryStorage] = (s[7] + s[6] + s[5]) * (1.0 / 3.0);
    categories[kCategoryVideo] = (s[11] + s[10] + s[9] + s[8]) * 0.25;
}

// Index 5 gives " 6/12 STO #1: 1KxWriteFile 1K", with the test number padded to two places; an
// out-of-range index leaves out empty.
void FormatTestLine(int index, wchar_t* out, size_t outChars)
{
    if (outChars == 0)
        return;
    out[0] = 0;
    if (index < 0 || index >= kTestCount)
        return;
    swprintf(out, outChars, kTests[index].lineFormat, index + 1, kTestCount, kTests[index].shownCount);
}

void FormatTestName(int index, wchar_t* out, size_t outChars)
{
    wchar_t line[260];
    // An out-of-range index leaves line empty, so the first wcschr finds no blank and out stays
    // empty.
    FormatTestLine(index, line, 260);
    if (outChars == 0)
        return;
    out[0] = 0;
    // " 6/12 STO #1: 1KxWriteFile 1K": after the first blank that follows the numbers, up to the colon.
    const wchar_t* start = line;
    // For index 0, " 1/12 CPU #1: FFT 4K" loses its padding, the blank after "1/12" starts the
    // name and the colon ends it, which gives "CPU #1".
    while (*start == L' ')
        ++start;
    start = wcschr(start, L' ');
    if (!start)
        return;
    ++start;
    const wchar_t* end = wcschr(start, L':');
    size_t length = end ? static_cast<size_t>(end - start) : wcslen(start);
    if (length >= outChars)
        length = outChars - 1;
    wmemcpy(out, start, length);
    out[length] = 0;
}

void FormatResultsLine(const DWORD (&timesMs)[kTestCount], const double (&categories)[kCategoryCount], wchar_t* out,
                       size_t outChars)
{
    if (outChars == 0)
        return;
    out[0] = 0;
    size_t used = 0;
    auto append = [&](const wchar_t* format, auto... args) {
        // Once the buffer is full, later pieces are skipped; a piece that does not fit makes
        // swprintf fail, used does not move and the last character is forced to the terminator.
        if (used >= outChars - 1)
            return;
        const int n = swprintf(out + used, outChars - used, format, args...);
        if (n > 0)
            used += static_cast<size_t>(n);
        else
            out[outChars - 1] = 0;
    };
    append(L"Results: ");
    for (DWORD t : timesMs)
        append(L"%u,", static_cast<unsigned>(t));
    append(L" | %f %f %f %f", categories[0], categories[1], categories[2], categories[3]);
}
