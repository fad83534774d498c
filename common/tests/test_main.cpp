// Entry of the shared runtime's tests. The executable doubles as a child program for tests that
// need a fresh process (a program start, a run through the shell).
#include <windows.h>

#include <gtest/gtest.h>

#include "test_support.h"

int wmain(int argc, wchar_t** argv)
{
    int child = RunChildMode(argc, argv);
    if (child >= 0) return child;

    // Rooted device paths (\QK.gui.txt, \Windows\StartUp) resolve on the current drive: run on
    // the device drive of the test prefix, as the programs do.
    SetCurrentDirectoryW(L"C:\\");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
