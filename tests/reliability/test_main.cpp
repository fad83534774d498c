// Entry of the reliability tests: run on the device drive, as the programs do, so that rooted
// device paths resolve there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>

#include "crash_save.h"

int wmain(int argc, wchar_t** argv)
{
    SetCurrentDirectoryW(L"C:\\");
    if (argc > 1 && wcscmp(argv[1], kCrashWriterSwitch) == 0) return RunCrashWriter(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
