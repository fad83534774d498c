// Entry of the benchmark's tests.
#include <windows.h>

#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv)
{
    // Rooted device paths resolve on the current drive: run on the test prefix's device drive.
    SetCurrentDirectoryW(L"C:\\");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
