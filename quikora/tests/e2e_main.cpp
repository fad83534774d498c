// Entry of the end-to-end program: the tests, or with --benchmark RUNS the timings.
#include <gtest/gtest.h>

#include <cwchar>

int RunBenchmark(int runs);

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && wcscmp(argv[1], L"--benchmark") == 0) {
        const int runs = argc > 2 ? _wtoi(argv[2]) : 5;
        return RunBenchmark(runs > 0 ? runs : 5);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
