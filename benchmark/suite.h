// The twelve timed tests and the run that strings them together on the run page's worker.
#pragma once

#include <windows.h>

#include "scoring.h"

// Runs the whole suite, reporting every step as lines of listBox (AddListLine), drawing the video
// tests on the main window, then scores the run, stores it (SaveResult) and adds the closing
// banner. Stops between tests when the program is leaving: then nothing is stored. The
// temporary file is gone when it returns, however the run ended.
void RunBenchmark(HWND listBox);

// Paths the tests use, in the program's folder.
struct SuitePaths {
    wchar_t tempFile[260];   // benchmark.tmp
    wchar_t testImage[260];  // Images\benchmark.jpg
};
void GetSuitePaths(SuitePaths& paths);

// The tests, each returning its time in milliseconds. The storage tests return their reference
// time (the slowest score) when the temporary file cannot be created or a buffer allocated.
DWORD TestFft();
DWORD TestEuclidGcd();
DWORD TestTrig();
DWORD TestJpegDecode(const wchar_t* image);
DWORD TestMalloc();
DWORD TestWriteFile(const wchar_t* tempFile, size_t bufferBytes, int repetitions, double referenceMs);
DWORD TestCreateFile(const wchar_t* tempFile, double referenceMs);
DWORD TestBitBlt(HWND window, const wchar_t* image);
DWORD TestStretchBlt(HWND window, const wchar_t* image);
DWORD TestDrawText(HWND window);
DWORD TestFillRect(HWND window);
