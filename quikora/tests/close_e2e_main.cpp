// Entry of the closing, add-on and picker end-to-end tests (run inside the device, on its drive).
#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
