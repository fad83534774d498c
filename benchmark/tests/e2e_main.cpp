// Entry of the end-to-end program: the tests, or with --timings RUNS whole runs timed on the
// device (a benchmark of the benchmark, not a test).
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>

int RunTimings(int runs);

int wmain(int argc, wchar_t** argv)
{
    SetCurrentDirectoryW(L"C:\\");
    if (argc > 1 && wcscmp(argv[1], L"--timings") == 0) {
        const int runs = argc > 2 ? _wtoi(argv[2]) : 5;
        return RunTimings(runs > 0 ? runs : 5);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
