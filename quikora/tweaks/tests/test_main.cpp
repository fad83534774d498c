// Entry of the closing, add-on and picker tests: run on the device drive, as the programs do, with
// the suite's English texts loaded from the source tree (the test prefix has no install folder).
#include <windows.h>

#include <gtest/gtest.h>

#include "qk/runtime.h"
#include "qk/string_table.h"
#include "uidriver.h"

int wmain(int argc, wchar_t** argv)
{
    SetCurrentDirectoryW(L"C:\\");
    const std::wstring source = uidriver::WindowsPathFromEnv(L"QK_SOURCE_DIR");
    if (!source.empty())
        LoadStringFile(Runtime().strings, uidriver::JoinPath(source, L"resources\\strings\\strings.en.xml").c_str());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
