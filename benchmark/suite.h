// The twelve timed tests and the run that strings them together on the run page's worker.
#pragma once

#include <windows.h>

#include "scoring.h"

// How a run ended.
enum class RunEnd {
    Stored,     // every test ran, the result is in benchmark.dat, the banner says "Finished"
    NotStored,  // every test ran, benchmark.dat could not be written: the last lines say so
    Stopped,    // the program is leaving: nothing scored or stored, no banner
};

// What a run needs of whoever started it: somewhere to put each line of progress (at most 259
// characters) and whether to stop. Called on the run's own thread.
class RunObserver {
public:
    virtual void AddLine(const wchar_t* line) = 0;
    virtual bool ShouldStop() = 0;

protected:
    ~RunObserver() = default;
};

// Runs the whole suite, reporting every step as lines to observer, drawing the video tests on
// window, then scores the run, stores it (SaveResult) and adds the closing lines. The stop
// request is read before each test and once more after the last one, before anything is stored:
// a run left at any point stores nothing. The temporary file is gone when it returns, however the
// run ended.
RunEnd RunBenchmark(HWND window, RunObserver& observer);

// A seam for tests: called on the worker as each test's workload ends, still inside the test,
// with its index (0 to 11). The program installs none.
using SuiteTestHook = void (*)(int testIndex);
void SetSuiteTestHook(SuiteTestHook hook);

// Paths the tests use, in the program's folder.
struct SuitePaths {
    wchar_t tempFile[260];   // benchmark.tmp
    wchar_t testImage[260];  // Images\benchmark.jpg
};
void GetSuitePaths(SuitePaths& paths);

// Why a test could not do its workload. Such a test has no time: it scores 0 and its list line
// says what was missing instead of a time.
enum class TestFault { None, NoFile, NoMemory };
struct TestTime {
    DWORD ms;         // the measured time; meaningless when fault is set
    TestFault fault;
};

// The line that stands in a faulted test's time line: "STO #1: benchmark.tmp cannot be created",
// "RAM #1: not enough memory". file is the temporary file's path (its name is shown).
void FormatFaultLine(int index, TestFault fault, const wchar_t* file, wchar_t* out, size_t outChars);

// The tests, each returning its time in milliseconds. The FFT, memory and storage tests report a
// fault when a buffer cannot be allocated or the temporary file cannot be created.
TestTime TestFft();
DWORD TestEuclidGcd();
DWORD TestTrig();
DWORD TestJpegDecode(const wchar_t* image);
TestTime TestMalloc();
TestTime TestWriteFile(const wchar_t* tempFile, size_t bufferBytes, int repetitions);
TestTime TestCreateFile(const wchar_t* tempFile);
DWORD TestBitBlt(HWND window, const wchar_t* image);
DWORD TestStretchBlt(HWND window, const wchar_t* image);
DWORD TestDrawText(HWND window);
DWORD TestFillRect(HWND window);
