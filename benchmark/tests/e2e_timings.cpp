// Whole runs of the benchmark on the device, timed from the program's start until both page
// buttons are enabled (the closing banner is in the list), with the scores each run stored.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kBenchmark[] = L"C:\\Program Files\\Quikora\\Benchmark.exe";
constexpr wchar_t kResult[] = L"C:\\Program Files\\Quikora\\benchmark.dat";

// True only when the window has exactly two direct GButton children and both are enabled, so a
// page whose buttons are not made yet reads as not ended.
bool ButtonsEnabled(HWND window)
{
    int enabled = 0, count = 0;
    for (HWND child = FindWindowExW(window, nullptr, L"GButton", nullptr); child;
         child = FindWindowExW(window, child, L"GButton", nullptr)) {
        ++count;
        enabled += IsWindowEnabled(child) ? 1 : 0;
    }
    return count == 2 && enabled == 2;
}

}  // namespace

int RunTimings(int runs)
{
    std::vector<DWORD> times;
    std::vector<std::vector<double>> scores(4);
    for (int run = 0; run < runs; ++run) {
        // With the old file gone, the size check after the run fails unless this run stored a
        // result, instead of reading an earlier run's scores.
        DeleteFileW(kResult);
        const DWORD start = GetTickCount();
        Process bench = StartProgram(kBenchmark, L"-run");
        HWND window = bench.Valid() ? WaitForWindow(L"BENCHMARK", L"Benchmark", 20000, bench.Id()) : nullptr;
        // Any failure (start, window or run end) stops the whole timing at once with exit code 1,
        // so later runs are not tried.
        if (!window || !WaitUntil([&] { return ButtonsEnabled(window); }, 120000, 5)) {
            fprintf(stderr, "run %d: the run did not end\n", run + 1);
            return 1;
        }
        // Unsigned subtraction keeps the elapsed time right even if the tick count wraps between
        // the two reads.
        const DWORD elapsed = GetTickCount() - start;
        // The left soft key as the device sends it, F1 down and up through the queue, which ends
        // the program.
        PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
        PostMessageW(window, WM_KEYUP, VK_F1, 0xC0000001);
        bench.WaitForExit(20000);
        const std::string bytes = ReadFileBytes(kResult);
        // 568 bytes is the stored result's size; the four category scores are doubles at offset
        // 520 (CPU, RAM, Storage, Video).
        if (bytes.size() != 568) {
            fprintf(stderr, "run %d: no benchmark.dat\n", run + 1);
            return 1;
        }
        double s[4];
        memcpy(s, bytes.data() + 520, sizeof s);
        printf("run %d: %lu ms, CPU %.2f RAM %.2f Storage %.2f Video %.2f\n", run + 1,
               static_cast<unsigned long>(elapsed), s[0], s[1], s[2], s[3]);
        times.push_back(elapsed);
        for (int k = 0; k < 4; ++k)
            scores[k].push_back(s[k]);
    }
    // The vector is taken by value, so sorting leaves the collected lists untouched; with an even
    // count the upper middle is taken, e.g. four times sorted {a, b, c, d} give c. The entry point
    // never passes zero runs, so the vectors are never empty.
    auto median = [](auto values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    printf("median: %lu ms, CPU %.2f RAM %.2f Storage %.2f Video %.2f\n",
           static_cast<unsigned long>(median(times)), median(scores[0]), median(scores[1]), median(scores[2]),
           median(scores[3]));
    return 0;
}
