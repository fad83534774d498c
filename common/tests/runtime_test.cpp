// The program runtime: ready before the program's own static objects, in a fresh process too.
#include <gtest/gtest.h>

#include <ce/ce.h>
#include <ce/device.h>

#include <string>

#include "qk/runtime.h"
#include "qk/system.h"
#include "test_support.h"

namespace {

// A static object of the program, built at the default priority: it must find the runtime ready.
struct StaticProbe {
    std::wstring moduleFolder;
    UINT refreshMessage;
    StaticProbe() : moduleFolder(ModuleFolder()), refreshMessage(RefreshMessage()) {}
};
StaticProbe g_probe;

TEST(ProgramRuntime, ReadyBeforeOtherStaticObjects)
{
    EXPECT_FALSE(g_probe.moduleFolder.empty());
    EXPECT_EQ(g_probe.moduleFolder, std::wstring(ModuleFolder()));
    EXPECT_NE(g_probe.refreshMessage, 0u);
}

TEST(ProgramRuntime, ModuleFolderAndRefreshMessage)
{
    wchar_t exe[kPathChars] = {};
    ASSERT_GT(ce::GetModuleFileNameW(nullptr, exe, kPathChars), 0u);
    std::wstring path = exe;
    EXPECT_EQ(std::wstring(ModuleFolder()), path.substr(0, path.rfind(L'\\') + 1));
    EXPECT_EQ(RefreshMessage(), RegisterWindowMessageW(L"Quikora Refresh"));
    EXPECT_GE(RefreshMessage(), 0xC000u) << "a registered message number";
}

// A fresh program start: InstallPath and the device language decide which file the runtime loads
// before the entry runs.
TEST(ProgramRuntime, LoadsTheStringFileBeforeTheEntry)
{
    RegValueGuard install(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    RegValueGuard language(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kLanguageValue);
    TempDir dir;
    ASSERT_TRUE(MakeFolders(dir / L"strings"));
    ASSERT_TRUE(WriteBytes(dir / L"strings\\strings.nl.xml", Utf16Bytes(L"<i n=\"String17QK\">Taken</i>")));
    ASSERT_TRUE(WriteBytes(dir / L"strings\\strings.def.xml", Utf16Bytes(L"<i n=\"String17QK\">Tasks</i>")));
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", dir.path());

    struct Row {
        LANGID language;
        const wchar_t* want;
    } rows[] = {{0x0413, L"Taken"}, {0x040C, L"Tasks"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        SetRegDword(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kLanguageValue, row.language);
        std::wstring out = dir / L"out.txt";
        DeleteFileW(out.c_str());
        ASSERT_EQ(RunSelf(L"--string String17QK \"" + out + L"\"", L"C:\\"), 0);
        EXPECT_EQ(ReadBytes(out), Utf16Bytes(row.want, false));
    }
}

TEST(ProgramRuntime, ConvenienceCallsUseTheProgramsState)
{
    EXPECT_EQ(&ProgramPaths(), &Runtime().paths);
    std::wstring viaBlock = MakeInstallPath(Runtime().paths, kProductKey, L"Images", L"x.gif");
    EXPECT_EQ(std::wstring(MakeInstallPath(L"Images", L"x.gif")), viaBlock);
    EXPECT_EQ(std::wstring(GetString(L"NoSuchKey")), L"");
}

}  // namespace
