// Entry of the reliability tests: run on the device drive, as the programs do, so that rooted
// device paths resolve there.
#include <windows.h>

#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv)
{
    SetCurrentDirectoryW(L"C:\\");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
