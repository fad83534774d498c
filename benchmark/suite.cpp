// The benchmark's workloads. Each test times only its workload with the millisecond tick
// counter: loading, allocating, opening, closing, deleting and clearing lie outside the clock.
#include "suite.h"

#include <ce/ce.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "fft.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/paths.h"
#include "qk/runtime.h"
#include "qk/scoped.h"
#include "qk/text.h"
#include "results.h"

namespace {

// These counts match the shownCount values in kTests: 4096 samples is the "4K" FFT, 65536 is
// "64K", 49152 is "48K", and the video counts 25, 20, 100 and 300 are shown as they are.
constexpr unsigned kFftSamples = 4096;
constexpr int kGcdPairs = 65536;
constexpr int kTrigRepetitions = 65536;
constexpr int kMallocRepetitions = 49152;
constexpr size_t kMallocBytes = 1024;
constexpr int kBitBltCopies = 25;
constexpr int kStretchCopies = 20;
constexpr int kTextLines = 100;
constexpr int kFills = 300;
constexpr wchar_t kVideoText[] = L"Testing the video capabilities!";
constexpr wchar_t kBannerStars[] = L"             ****************";
// The product and the maker's web page, the banner's last line.
constexpr wchar_t kBannerProduct[] = L"    Quikora 2.0 - www.torvane.example";

// Only 256 sequences: the seed is the low byte of the tick counter.
void Seed() { srand(GetTickCount() & 0xFF); }

// The screen's size as the device reports it.
void ScreenSize(int* width, int* height)
{
    // A window context for no window is the screen's context, so the sizes are those of the whole
    // display, not of the benchmark's window.
    ScopedWindowDc screen(nullptr);
    *width = ce::GetDeviceCaps(screen.get(), HORZRES);
    *height = ce::GetDeviceCaps(screen.get(), VERTRES);
}

// The test image in a memory context compatible with the window's; the bitmap may be missing
// (then the copies copy nothing, as on the device).
struct LoadedImage {
    // Members are constructed in declaration order, so the bitmap and the memory context exist
    // before selection uses them; destruction runs in reverse and deals with selection first.
    ScopedGdiObject<HBITMAP> bitmap;
    ScopedMemoryDc memory;
    ScopedSelect selection;
    int width = 0;
    int height = 0;

    LoadedImage(HDC windowDc, const wchar_t* path)
        : bitmap(ce::SHLoadImageFile(path)), memory(windowDc), selection(memory.get(), bitmap.get())
    {
        BITMAP info{};
        // When the image did not load, width and height stay 0 and the copies that use them copy
        // an empty area.
        if (bitmap && GetObjectW(bitmap.get(), sizeof info, &info)) {
            width = info.bmWidth;
            height = info.bmHeight;
        }
    }
};

}  // namespace

void GetSuitePaths(SuitePaths& paths)
{
    // Both paths are built in buffers of 260 characters: the temporary file lies in the module's
    // folder, and the test image in its Images subfolder.
    CopyText(paths.tempFile, 260, MakeModulePath(ModuleFolder(), L"", L"benchmark.tmp"));
    CopyText(paths.testImage, 260, MakeModulePath(ModuleFolder(), L"Images", L"benchmark.jpg"));
}

// A single allocation holds the input and both outputs, so one free releases all three; only the
// FFT call lies between the two tick reads.
TestTime TestFft()
{
    // Three arrays of 32 KB: a device short of memory gets a line that says so, not an exception.
    double* samples = static_cast<double*>(malloc(3 * kFftSamples * sizeof(double)));
    if (!samples) {
        DebugLog(kLogBenchmark, L"FFT: no memory for %u samples; no time, scored 0", kFftSamples);
        return {0, TestFault::NoMemory};
    }
    double* realOut = samples + kFftSamples;
    double* imagOut = realOut + kFftSamples;
    // The input values run from 0 to 255, and with the seed taken from the tick counter the input
    // differs from run to run.
    Seed();
    for (unsigned i = 0; i < kFftSamples; ++i)
        samples[i] = static_cast<double>(rand() % 256);
    const DWORD start = GetTickCount();
    FFT(kFftSamples, false, samples, nullptr, realOut, imagOut);
    const DWORD time = ElapsedTicks(start, GetTickCount());
    free(samples);
    return {time, TestFault::None};
}

// The two rand() calls for each pair run inside the clock as well as Gcd; writing to the volatile
// sink keeps each result from being dropped.
DWORD TestEuclidGcd()
{
    Seed();
    volatile int sink = 0;
    const DWORD start = GetTickCount();
    for (int i = 0; i < kGcdPairs; ++i) {
        const int a = rand();
        const int b = rand();
        sink = Gcd(b, a);
    }
    (void)sink;
    return ElapsedTicks(start, GetTickCount());
}

// The test times 2 * 65536 rand() calls, each result stored to the volatile sink so that no call
// can be left out.
DWORD TestTrig()
{
    Seed();
    volatile int sink = 0;
    const DWORD start = GetTickCount();
    for (int i = 0; i < kTrigRepetitions; ++i) {
        sink = rand();
        sink = rand();
    }
    (void)sink;
    return ElapsedTicks(start, GetTickCount());
}

DWORD TestJpegDecode(const wchar_t* image)
{
    // The clock covers the whole SHLoadImageFile call, reading the file included; a failed load
    // still returns its time, with no fault, and is only logged.
    const DWORD start = GetTickCount();
    HBITMAP bitmap = ce::SHLoadImageFile(image);
    const DWORD time = ElapsedTicks(start, GetTickCount());
    if (bitmap)
        DeleteObject(bitmap);
    else
        DebugLog(kLogBenchmark, L"JPG decode: %s did not load", image);
    return time;
}

TestTime TestMalloc()
{
    Seed();
    int failed = 0;
    const DWORD start = GetTickCount();
    // Each block is cleared inside the clock, so touching its memory is part of the time; a single
    // failed allocation voids the whole time.
    for (int i = 0; i < kMallocRepetitions; ++i) {
        void* volatile block = malloc(kMallocBytes);
        if (block) {
            memset(block, 0, kMallocBytes);
            free(block);
        } else {
            ++failed;
        }
    }
    const DWORD time = ElapsedTicks(start, GetTickCount());
    if (failed) {
        DebugLog(kLogBenchmark, L"MALLOC: %d of %d allocations failed; no time, scored 0", failed, kMallocRepetitions);
        return {0, TestFault::NoMemory};
    }
    return {time, TestFault::None};
}

TestTime TestWriteFile(const wchar_t* tempFile, size_t bufferBytes, int repetitions)
{
    void* buffer = malloc(bufferBytes);
    // The file is only opened when the buffer exists, so a null file stands for either cause;
    // buffer tells them apart in the log and in the fault.
    FILE* file = buffer ? _wfopen(tempFile, L"wb") : nullptr;
    if (!file) {
        const DWORD error = GetLastError();
        DebugLog(kLogBenchmark, L"WriteFile %u: %s %s (error %u); no time, scored 0",
                 static_cast<unsigned>(bufferBytes), tempFile,
                 buffer ? L"cannot be created" : L"has no buffer: not enough memory", static_cast<unsigned>(error));
        free(buffer);
        return {0, buffer ? TestFault::NoFile : TestFault::NoMemory};
    }
    const DWORD start = GetTickCount();
    for (int i = 0; i < repetitions; ++i) {
        // Seeking back to the start before each write keeps the file at bufferBytes: 1024 writes
        // of 1 KB for test 6, 5 writes of 128 KB for test 7.
        fseek(file, 0, SEEK_SET);
        fwrite(buffer, bufferBytes, 1, file);
    }
    const DWORD time = ElapsedTicks(start, GetTickCount());
    // fclose comes after the clock is read, so any data still held in the stream's buffer is
    // written outside the measured time.
    fclose(file);
    free(buffer);
    DeleteFileW(tempFile);
    return {time, TestFault::None};
}

TestTime TestCreateFile(const wchar_t* tempFile)
{
    bool failed = false;
    DWORD error = 0;
    const DWORD start = GetTickCount();
    // The 10 opens match test 8's shown count; mode "wb" truncates the same file each time, and
    // the first failure ends the loop with that error kept.
    for (int i = 0; i < 10; ++i) {
        FILE* file = _wfopen(tempFile, L"wb");
        if (!file) {
            error = GetLastError();
            failed = true;
            break;
        }
        fclose(file);
    }
    const DWORD time = ElapsedTicks(start, GetTickCount());
    // The file is deleted after the clock is read, whether the loop failed or not.
    DeleteFileW(tempFile);
    if (failed) {
        DebugLog(kLogBenchmark, L"CreateFile: %s cannot be created (error %u); no time, scored 0", tempFile,
                 static_cast<unsigned>(error));
        return {0, TestFault::NoFile};
    }
    return {time, TestFault::None};
}

void FormatFaultLine(int index, TestFault fault, const wchar_t* file, wchar_t* out, size_t outChars)
{
    if (outChars == 0)
        return;
    out[0] = 0;
    wchar_t name[64];
    // The name is the "CPU #1" style part of the progress line, which keeps the fault line in step
    // with the test's own line.
    FormatTestName(index, name, 64);
    if (fault == TestFault::NoFile) {
        const wchar_t* slash = file ? wcsrchr(file, L'\\') : nullptr;
        // Only the part after the last backslash is shown, for example "benchmark.tmp" from a full
        // module path.
        const wchar_t* fileName = slash ? slash + 1 : (file ? file : L"");
        swprintf(out, outChars, L"%ls: %ls %ls", name, fileName, GetString(L"String20BenchMark", 255));
    } else if (fault == TestFault::NoMemory) {
        swprintf(out, outChars, L"%ls: %ls", name, GetString(L"String21BenchMark", 255));
    }
    // A message longer than out still ends in a terminator, because the last character is forced
    // to 0.
    out[outChars - 1] = 0;
}

// Tests 9 and 10: the image copied to the window by copy(dc, image), timed, then the screen
// area of the window painted white.
template <typename Copy>
static DWORD TimeImageCopies(HWND window, const wchar_t* image, Copy copy)
{
    int w = 0, h = 0;
    ScreenSize(&w, &h);
    ScopedWindowDc target(window);
    // Loading the image and selecting it into a memory context happen before start, so only the
    // copy call is timed.
    LoadedImage picture(target.get(), image);
    const DWORD start = GetTickCount();
    copy(target.get(), picture);
    const DWORD time = ElapsedTicks(start, GetTickCount());
    // WHITENESS ignores the source, which is why it can be passed no context; the area cleared is
    // the screen's size, starting at the window's origin.
    BitBlt(target.get(), 0, 0, w, h, nullptr, 0, 0, WHITENESS);
    return time;
}

DWORD TestBitBlt(HWND window, const wchar_t* image)
{
    return TimeImageCopies(window, image, [](HDC dc, const LoadedImage& picture) {
        // Each copy is moved one pixel further along the diagonal, so the 25 copies overlap like a
        // stack of cards.
        for (int i = 0; i < kBitBltCopies; ++i)
            BitBlt(dc, i, i, picture.width, picture.height, picture.memory.get(), 0, 0, SRCCOPY);
    });
}

DWORD TestStretchBlt(HWND window, const wchar_t* image)
{
    return TimeImageCopies(window, image, [](HDC dc, const LoadedImage& picture) {
        for (int i = 0; i < kStretchCopies; ++i)
            StretchBlt(dc, 0, 0, ScaleX(200), ScaleY(200), picture.memory.get(), 0, 0, picture.width, picture.height,
                       SRCCOPY);
    });
}

DWORD TestDrawText(HWND window)
{
    int w = 0, h = 0;
    ScreenSize(&w, &h);
    ScopedWindowDc target(window);
    // Unsigned division spreads the 100 lines down the screen: with a height of 320 the step is 3,
    // so the lines start at 0, 3 and so on up to 297, and each is ScaleY(14) tall, so the lines
    // overlap. A height below 100 gives a step of 0 and puts every line at the top.
    const unsigned step = static_cast<unsigned>(h) / kTextLines;
    SetBkMode(target.get(), TRANSPARENT);
    const DWORD start = GetTickCount();
    for (int i = 0; i < kTextLines; ++i) {
        const int top = static_cast<int>(i * step);
        RECT line{0, top, w, top + ScaleY(14)};
        DrawTextW(target.get(), kVideoText, -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    return ElapsedTicks(start, GetTickCount());
}

DWORD TestFillRect(HWND window)
{
    int w = 0, h = 0;
    ScreenSize(&w, &h);
    ScopedWindowDc target(window);
    // The brush is created before start, so only the 300 full-screen fills are timed.
    ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(RGB(201, 199, 199)));
    const RECT all{0, 0, w, h};
    const DWORD start = GetTickCount();
    for (int i = 0; i < kFills; ++i)
        FillRect(target.get(), &all, brush.get());
    return ElapsedTicks(start, GetTickCount());
}

namespace {

// The hook is called with each test's index after the test returns; when it is null, no call is
// made.
SuiteTestHook g_testHook = nullptr;

}  // namespace

// A hook set here stays in force for all later runs until another call replaces it.
void SetSuiteTestHook(SuiteTestHook hook) { g_testHook = hook; }

// One test by index, with the paths it needs.
static TestTime RunTest(int index, const SuitePaths& paths, HWND window)
{
    // Indexes follow kTests: 0 to 3 are CPU, 4 is RAM, 5 to 7 are storage and 8 to 11 are video;
    // an index outside 0 to 11 gives 0 ms with no fault.
    switch (index) {
    case 0: return TestFft();
    case 1: return {TestEuclidGcd(), TestFault::None};
    case 2: return {TestTrig(), TestFault::None};
    case 3: return {TestJpegDecode(paths.testImage), TestFault::None};
    case 4: return TestMalloc();
    case 5: return TestWriteFile(paths.tempFile, 1024, 1024);
    case 6: return TestWriteFile(paths.tempFile, 131072, 5);
    case 7: return TestCreateFile(paths.tempFile);
    case 8: return {TestBitBlt(window, paths.testImage), TestFault::None};
    case 9: return {TestStretchBlt(window, paths.testImage), TestFault::None};
    case 10: return {TestDrawText(window), TestFault::None};
    case 11: return {TestFillRect(window), TestFault::None};
    }
    return {0, TestFault::None};
}

// Writes the run's result; false with the reason's error code when benchmark.dat is not written.
static bool StoreRun(const double (&categories)[kCategoryCount], DWORD* error)
{
    BenchmarkResult result{};
    GetLocalTime(&result.runTime);
    ce::SystemParametersInfoW(ce::SPI_GETOEMINFO, sizeof result.deviceName, result.deviceName, 0);
    // The device name is terminated by hand, so a name that fills the whole field still ends
    // within it.
    result.deviceName[kResultNameChars - 1] = 0;
    for (int c = 0; c < kCategoryCount; ++c)
        result.scores[c] = categories[c];
    // Only the four category scores, the local time and the device name are stored; the individual
    // test times are not.
    return SaveResult(result, error);
}

// One formatted line of progress, cut to 259 characters.
static void AddLine(RunObserver& observer, const wchar_t* format, ...)
{
    wchar_t line[260];
    va_list args;
    va_start(args, format);
    // With a limit of 259, a line that is cut can be returned without a terminator; the index
    // clamp puts the 0 in the 260th character, so a negative result or one of 259 both end at 259.
    const int n = _vsnwprintf(line, 259, format, args);
    va_end(args);
    line[n >= 0 && n < 259 ? n : 259] = 0;
    observer.AddLine(line);
}

static void AddBannerHead(RunObserver& observer, const wchar_t* word)
{
    // Twelve empty lines come before the stars.
    for (int i = 0; i < 12; ++i)
        AddLine(observer, L"");
    AddLine(observer, L"%s", kBannerStars);
    AddLine(observer, L"               %s  ", word);
    AddLine(observer, L"%s", kBannerStars);
    AddLine(observer, L"");
}

static void AddBanner(RunObserver& observer)
{
    AddBannerHead(observer, GetString(L"String5BenchMark", 255));
    AddLine(observer, L"      %s", GetString(L"String6BenchMark", 255));
    AddLine(observer, L"");
    AddLine(observer, L"");
    AddLine(observer, L"%s", kBannerProduct);
}

// The reason a write failed, in the user's words.
static const wchar_t* StoreFailureReason(DWORD error)
{
    // Any error other than access denied, write protection or a full disk falls through to the
    // general reason.
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return GetString(L"String24BenchMark", 255);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return GetString(L"String17BenchMark", 255);
    }
    return GetString(L"String18BenchMark", 255);
}

// The run is over but its result is not kept: the last lines say so, why, and what View will show.
static void AddNotStoredEnding(RunObserver& observer, DWORD error)
{
    BenchmarkResult earlier;
    // Any read result other than Missing counts as an earlier result, which decides which of the
    // two closing texts is shown.
    const bool hasEarlier =
        ReadResultFile(MakeModulePath(ModuleFolder(), L"", kResultFileName), earlier) != ResultRead::Missing;
    AddBannerHead(observer, GetString(L"String22BenchMark", 255));
    AddLine(observer, L"  %s", GetString(L"String23BenchMark", 255));
    AddLine(observer, L"  %s", StoreFailureReason(error));
    AddLine(observer, L"  %s", GetString(hasEarlier ? L"String25BenchMark" : L"String26BenchMark", 255));
    AddLine(observer, L"");
    AddLine(observer, L"%s", kBannerProduct);
}

// For each test, a stop request is checked first, then the progress line is shown, the test runs,
// the hook is called and the time or fault line follows; scoring and storing happen only after all
// twelve tests.
RunEnd RunBenchmark(HWND window, RunObserver& observer)
{
    wchar_t timeLabel[256];
    CopyText(timeLabel, 256, GetString(L"String4BenchMark", 255));
    SuitePaths paths;
    GetSuitePaths(paths);

    DWORD times[kTestCount] = {};
    bool complete = true;
    for (int i = 0; i < kTestCount; ++i) {
        if (observer.ShouldStop()) {
            complete = false;
            break;
        }
        wchar_t line[260];
        FormatTestLine(i, line, 260);
        AddLine(observer, L"------------");
        AddLine(observer, L"%s", line);
        const TestTime time = RunTest(i, paths, window);
        if (g_testHook)
            g_testHook(i);
        if (time.fault == TestFault::None) {
            times[i] = time.ms;
            AddLine(observer, L"%s: %d ms", timeLabel, static_cast<int>(time.ms));
        } else {
            // No time to show: the test counts as its reference, the slowest, so it scores 0.
            times[i] = static_cast<DWORD>(kTests[i].referenceMs);
            FormatFaultLine(i, time.fault, paths.tempFile, line, 260);
            AddLine(observer, L"%s", line);
        }
    }
    // Removed whatever happened: a storage test that failed half-way may have left it.
    DeleteFileW(paths.tempFile);
    // Once more after the last test: a stop asked for during it keeps the stored result as well.
    if (!complete || observer.ShouldStop()) {
        DebugLog(kLogBenchmark, L"Run stopped: the program is leaving; nothing stored.");
        return RunEnd::Stopped;
    }

    double testScores[kTestCount];
    double categories[kCategoryCount];
    // ScoreRun cuts times in place, so the results line logged below shows the cut times.
    ScoreRun(times, testScores, categories);
    for (int i = 0; i < kTestCount; ++i)
        DebugLog(kLogBenchmark, L"IM[%d] = %2.2f", i, testScores[i]);
    DWORD error = 0;
    // The result is stored before the results line is formatted; a failed store still logs that
    // line before the ending that says the result was not kept.
    const bool stored = StoreRun(categories, &error);

    wchar_t results[512];
    FormatResultsLine(times, categories, results, 512);
    DebugLog(kLogBenchmark, L"%s", results);

    if (!stored) {
        AddNotStoredEnding(observer, error);
        return RunEnd::NotStored;
    }
    AddBanner(observer);
    return RunEnd::Stored;
}
