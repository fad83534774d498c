// Entry of the results pages' end-to-end program: the tests, or with --benchmark RUNS BMP the
// snapshot's timing (and the screen it took, as a BMP file for comparison with other encoders).
#include <gtest/gtest.h>

#include <cwchar>

int RunSnapshotBenchmark(int runs, const wchar_t* bmpPath);

int wmain(int argc, wchar_t** argv)
{
    if (argc > 3 && wcscmp(argv[1], L"--benchmark") == 0) {
        const int runs = _wtoi(argv[2]);
        return RunSnapshotBenchmark(runs > 0 ? runs : 5, argv[3]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
