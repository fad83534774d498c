// Timings of the main program (not a test: the machines are shared and noisy), run inside a booted
// device by bench.sh: from the program's start to its first complete paint, and one paint of the
// whole page. Each figure is the median of the runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kQuikora[] = L"C:\\Program Files\\Quikora\\Quikora.exe";

// Waits until the window has no region left to paint and has finished the message it was on.
bool Painted(HWND window)
{
    return WaitUntil(
        [&] {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
            return !GetUpdateRect(window, nullptr, FALSE);
        },
        20000, 1);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency)
{
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// Called from the test entry with --benchmark RUNS.
int RunBenchmark(int runs)
{
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> starts, paints;
    for (int i = 0; i < runs; ++i) {
        QueryPerformanceCounter(&t0);
        Process process = StartProgram(kQuikora);
        HWND window = WaitForWindow(L"QUIKORA", L"Quikora", 20000, process.Id());
        if (!window || !Painted(window)) {
            fprintf(stderr, "benchmark: Quikora did not come up\n");
            return 1;
        }
        QueryPerformanceCounter(&t1);
        starts.push_back(Ms(t0, t1, frequency));
        for (int p = 0; p < 10; ++p) {
            QueryPerformanceCounter(&t0);
            InvalidateRect(window, nullptr, FALSE);
            Painted(window);
            QueryPerformanceCounter(&t1);
            paints.push_back(Ms(t0, t1, frequency));
        }
        process.Terminate();
    }
    printf("start to first complete paint: %.0f ms (median of %d)\n", Median(starts), runs);
    printf("one full-page paint: %.1f ms (median of %d)\n", Median(paints), static_cast<int>(paints.size()));
    return 0;
}
