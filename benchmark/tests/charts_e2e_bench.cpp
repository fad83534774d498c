// The snapshot's timing on the device (a benchmark, not a test): the view page of a stored result
// on screen, then RUNS snapshots of the whole screen, each captured, converted, encoded and
// written as the snapshot button does (the box aside), timed with the performance counter. The
// last capture is also written as a 24-bit BMP, the input for timing other encoders.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "snapshot.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

bool WriteBmp(const wchar_t* path, HBITMAP bitmap)
{
    DibBuffer dib;
    if (!dib.CopyFrom(bitmap)) return false;
    BITMAPINFOHEADER info = {sizeof(BITMAPINFOHEADER), dib.stride, dib.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD bytes = DWORD(dib.stride) * dib.height * 3;
    BITMAPFILEHEADER file = {0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof info + bytes), 0, 0,
                             DWORD(sizeof(BITMAPFILEHEADER) + sizeof info)};
    FILE* f = _wfopen(path, L"wb");
    if (!f) return false;
    bool ok = fwrite(&file, sizeof file, 1, f) == 1 && fwrite(&info, sizeof info, 1, f) == 1 &&
              fwrite(dib.pixels, bytes, 1, f) == 1;
    return fclose(f) == 0 && ok;
}

}  // namespace

int RunSnapshotBenchmark(int runs, const wchar_t* bmpPath)
{
    // The page that is on screen when the owner takes a snapshot: a stored result on the view page.
    unsigned char record[568] = {};
    const wchar_t name[] = L"Benchmark PDA";
    memcpy(record, name, sizeof name);
    const double scores[4] = {7.5, 5, 2.5, 9};
    memcpy(record + 520, scores, sizeof scores);
    const WORD time[8] = {2026, 12, 4, 17, 3, 5, 0, 0};
    memcpy(record + 552, time, sizeof time);
    FILE* f = _wfopen(L"C:\\Program Files\\Quikora\\benchmark.dat", L"wb");
    if (!f || fwrite(record, sizeof record, 1, f) != 1) return 1;
    fclose(f);
    Process benchmark = StartProgram(L"C:\\Program Files\\Quikora\\Benchmark.exe", L"-view");
    HWND window = WaitForWindow(L"BENCHMARK", L"Benchmark", 20000, benchmark.Id());
    if (!window) return 1;
    WaitUntil([&] { return !FindMessageBox(nullptr, benchmark.Id()); }, 2000);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> ms;
    int width = 0, height = 0;
    for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        HBITMAP capture = CaptureScreen(&width, &height);
        wchar_t path[MAX_PATH];
        int saved = capture && NextSnapshotPath(path, MAX_PATH, L"\\My Documents") &&
                    SaveBitmapAsJpeg(path, kSnapshotQuality, capture);
        QueryPerformanceCounter(&end);
        if (!saved) return 1;
        ms.push_back(1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
        if (i + 1 == runs && !WriteBmp(bmpPath, capture)) return 1;
        DeleteObject(capture);
        DeleteFileW(path);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    printf("snapshot %dx%d, %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", width, height, runs, sorted.front(),
           sorted[sorted.size() / 2], sorted.back());
    PostMessageW(window, WM_COMMAND, 40000, 0);
    benchmark.WaitForExit(10000);
    return 0;
}
