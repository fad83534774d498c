// Entry of the end-to-end program: the tests, or with --benchmark MODE ... the timings.
#include <gtest/gtest.h>

#include <cwchar>

int RunBenchmark(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && wcscmp(argv[1], L"--benchmark") == 0)
        return RunBenchmark(argc - 2, argv + 2);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
