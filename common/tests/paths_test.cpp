// The module folder, the install folder from the registry, and the paths joined from them.
#include <gtest/gtest.h>

#include <ce/ce.h>

#include <string>
#include <thread>

#include "qk/paths.h"
#include "test_support.h"

namespace {

// The rows show the folder kept up to and including its last backslash. A path with no backslash,
// or an empty path, still returns true, with an empty folder.
TEST(ModuleFolderFromPath, CutsAfterTheLastBackslash)
{
    // One row: an input path and the folder expected from it, with the trailing backslash.
    struct Row {
        const wchar_t* path;
        const wchar_t* folder;
    } rows[] = {
        {L"\\Windows\\Tapquit.exe", L"\\Windows\\"},
        {L"\\Program Files\\Quikora\\Quikora.exe", L"\\Program Files\\Quikora\\"},
        {L"\\Quikora.exe", L"\\"},
        {L"Quikora.exe", L""},
        {L"", L""},
    };
    for (const Row& row : rows) {
        // The buffer starts with a non-empty marker, so each check proves the function wrote its
        // result, the empty folder included, instead of leaving the buffer as it was.
        wchar_t folder[kPathChars] = {L'x', 0};
        EXPECT_TRUE(ModuleFolderFromPath(row.path, folder, kPathChars)) << Utf8(row.path);
        EXPECT_EQ(std::wstring(folder), row.folder) << Utf8(row.path);
    }
    // This is 1 + 300 + 1 + 5 = 307 characters, far past the 259 a path may hold, so the folder
    // cannot be copied whole.
    std::wstring tooLong = L"\\" + std::wstring(300, L'd') + L"\\x.exe";
    wchar_t folder[kPathChars] = {L'x', 0};
    EXPECT_FALSE(ModuleFolderFromPath(tooLong.c_str(), folder, kPathChars));
    // On failure the output is emptied, not left with the marker or with a cut folder.
    EXPECT_EQ(std::wstring(folder), L"");
    wchar_t small[8];
    // "\Windows\" needs ten slots with its terminator. A buffer of eight fails, and its first slot
    // still gets the terminator, which the next line reads.
    EXPECT_FALSE(ModuleFolderFromPath(L"\\Windows\\Tapquit.exe", small, 8)) << "folder of 9 characters into 8";
    EXPECT_EQ(std::wstring(small), L"");
}

// The install folder is passed without a trailing backslash and the join adds one. An empty
// install folder gives an empty path unless a subfolder is named, and then the path starts at the
// root backslash. Null subfolder and file act like empty ones.
TEST(JoinInstallPath, AsTheProgramsUseIt)
{
    struct Row {
        const wchar_t* install;
        const wchar_t* subfolder;
        const wchar_t* file;
        const wchar_t* want;
    } rows[] = {
        {L"\\Program Files\\Quikora", L"", L"", L"\\Program Files\\Quikora\\"},
        {L"\\Program Files\\Quikora", L"Images", L"closebutton.gif", L"\\Program Files\\Quikora\\Images\\closebutton.gif"},
        {L"\\Program Files\\Quikora", L"", L"Tapquit.exe", L"\\Program Files\\Quikora\\Tapquit.exe"},
        {L"\\Program Files\\Quikora", nullptr, nullptr, L"\\Program Files\\Quikora\\"},
        {L"", L"", L"Tapquit.exe", L""},
        {L"", L"", L"", L""},
        {L"", L"Images", L"closebutton.gif", L"\\Images\\closebutton.gif"},
    };
    for (const Row& row : rows) {
        // Most rows share the same install folder, so failures are labelled by the expected path.
        SCOPED_TRACE(Utf8(row.want));
        wchar_t out[kPathChars];
        EXPECT_TRUE(JoinInstallPath(row.install, row.subfolder, row.file, out, kPathChars));
        EXPECT_EQ(std::wstring(out), row.want);
    }
}

// The folder is used as given, trailing backslash included, and a backslash always goes before the
// file. An empty subfolder therefore leaves two backslashes in a row, and an empty folder gives a
// path that starts with one.
TEST(JoinModulePath, FolderSubfolderBackslashFile)
{
    struct Row {
        const wchar_t* folder;
        const wchar_t* subfolder;
        const wchar_t* file;
        const wchar_t* want;
    } rows[] = {
        {L"\\Program Files\\Quikora\\", L"", L"Settings.db", L"\\Program Files\\Quikora\\\\Settings.db"},
        {L"\\Program Files\\Quikora\\", L"Images", L"logo.png", L"\\Program Files\\Quikora\\Images\\logo.png"},
        {L"", L"", L"help.html", L"\\help.html"},
    };
    for (const Row& row : rows) {
        wchar_t out[kPathChars];
        EXPECT_TRUE(JoinModulePath(row.folder, row.subfolder, row.file, out, kPathChars));
        EXPECT_EQ(std::wstring(out), row.want);
    }
}

TEST(JoinPaths, TooLongGivesEmptyNotACutPath)
{
    // This is 242 characters. Adding "Images\" (7) and "benchmark.jpg" (13) makes 262, past the
    // 259 that fit.
    std::wstring folder = L"\\" + std::wstring(240, L'f') + L"\\";
    // The eight extra slots after kPathChars are filled with '#' to catch any write beyond the
    // length that was passed in.
    wchar_t out[kPathChars + 8];
    for (wchar_t& c : out) c = L'#';
    EXPECT_FALSE(JoinModulePath(folder.c_str(), L"Images", L"benchmark.jpg", out, kPathChars));
    EXPECT_EQ(std::wstring(out), L"");
    for (size_t i = kPathChars; i < kPathChars + 8; ++i) EXPECT_EQ(out[i], L'#') << "guard " << i;
    // JoinInstallPath adds its own backslash after the folder, so this join is longer still and
    // fails the same way.
    EXPECT_FALSE(JoinInstallPath(folder.c_str(), L"Images", L"closebutton.gif", out, kPathChars));
    EXPECT_EQ(std::wstring(out), L"");
    // Exactly 259 characters still fit.
    std::wstring exact = std::wstring(259 - 9, L'e');
    EXPECT_TRUE(JoinModulePath(exact.c_str(), L"", L"Tapqu.db", out, kPathChars));  // + "\" + 8
    EXPECT_EQ(wcslen(out), 259u);
}

// Each test gets its own zero-initialised PathBlock, so an install folder cached by one test never
// carries into the next.
class InstallPathTest : public testing::Test {
protected:
    RegValueGuard guard{HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath"};
    PathBlock block = {};
};

TEST_F(InstallPathTest, ExamplesWithInstallPathSet)
{
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"\\Program Files\\Quikora");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"")), L"\\Program Files\\Quikora\\");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"Images", L"closebutton.gif")),
              L"\\Program Files\\Quikora\\Images\\closebutton.gif");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"Tapquit.exe")),
              L"\\Program Files\\Quikora\\Tapquit.exe");
}

// With no value, the results match JoinInstallPath given an empty install folder: empty, unless a
// subfolder is named.
TEST_F(InstallPathTest, ExamplesWithoutInstallPath)
{
    DeleteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"Tapquit.exe")), L"");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"")), L"");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"Images", L"closebutton.gif")),
              L"\\Images\\closebutton.gif");
}

// Reading the install path creates a missing product key, even though no value is found and the
// result is empty.
TEST_F(InstallPathTest, CreatesTheProductKey)
{
    // A separate key, so deleting its whole tree leaves kProductKey alone.
    const wchar_t* key = L"Software\\Torvane\\QuikoraPathTest";
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
    ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, key));
    EXPECT_EQ(std::wstring(MakeInstallPath(block, key, L"", L"x")), L"");
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, key));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
}

// Both calls on this thread return the same buffer, so a caller that needs an earlier result must
// copy it before calling again.
TEST_F(InstallPathTest, NextCallOverwritesTheResult)
{
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"\\Program Files\\Quikora");
    const wchar_t* first = MakeInstallPath(block, kProductKey, L"", L"Tapquit.exe");
    const wchar_t* second = MakeInstallPath(block, kProductKey, L"", L"Chargeline.exe");
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::wstring(first), L"\\Program Files\\Quikora\\Chargeline.exe");
}

// A missing value is not cached, so each call reads the registry again. Once a value is found it
// stays in the block, and later registry changes go unseen until the block is reset.
TEST_F(InstallPathTest, CachedOnceFoundRetriedWhileMissing)
{
    DeleteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"a")), L"");
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"\\First");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"a")), L"\\First\\a") << "tried again";
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"\\Second");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"a")), L"\\First\\a") << "kept for the run";
}

// Each row uses a fresh PathBlock, so the folder cached for one row cannot hide the next row's
// value.
TEST_F(InstallPathTest, MalformedValues)
{
    DWORD number = 7;
    std::wstring tooLong = L"\\" + std::wstring(300, L'p');
    std::wstring noTerminator = L"\\Bare";
    struct Row {
        const char* label;
        DWORD type;
        const void* data;
        DWORD size;
        const wchar_t* want;
    } rows[] = {
        {"REG_DWORD", REG_DWORD, &number, 4, L""},
        {"longer than 259 characters", REG_SZ, tooLong.c_str(), DWORD((tooLong.size() + 1) * 2), L""},
        {"empty", REG_SZ, L"", 2, L""},
        {"without terminator", REG_SZ, noTerminator.c_str(), DWORD(noTerminator.size() * 2), L"\\Bare\\f"},
        {"odd size", REG_SZ, noTerminator.c_str(), DWORD(noTerminator.size() * 2 + 1), L"\\Bare\\f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        SetRegRaw(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", row.type, row.data, row.size);
        PathBlock fresh = {};
        EXPECT_EQ(std::wstring(MakeInstallPath(fresh, kProductKey, L"", L"f")), row.want);
    }
}

// A 250-character file name after the folder and "Images\" is past 259. The next call shows the
// failure left the cached folder in place.
TEST_F(InstallPathTest, TooLongResultIsEmpty)
{
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"\\Program Files\\Quikora");
    std::wstring longName(250, L'n');
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"Images", longName.c_str())), L"");
    EXPECT_EQ(std::wstring(MakeInstallPath(block, kProductKey, L"", L"ok")), L"\\Program Files\\Quikora\\ok");
}

// The worker copies its text while it is still running. After the join only its pointer is
// compared, and it must differ from the main thread's buffer.
TEST(MakeModulePath, ThreadsDoNotOverwriteEachOther)
{
    const wchar_t* mine = MakeModulePath(L"\\Program Files\\Quikora\\", L"Images", L"logo.png");
    const wchar_t* theirs = nullptr;
    std::wstring theirText;
    std::thread worker([&] {
        theirs = MakeModulePath(L"\\Program Files\\Quikora\\", L"", L"benchmark.dat");
        theirText = theirs;
    });
    worker.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(std::wstring(mine), L"\\Program Files\\Quikora\\Images\\logo.png");
    EXPECT_EQ(theirText, L"\\Program Files\\Quikora\\\\benchmark.dat");
}

// Both threads share one block and still get separate results, so the result buffer belongs to the
// thread, not to the PathBlock.
TEST(MakeInstallPath, ThreadsDoNotOverwriteEachOther)
{
    RegValueGuard guard(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", L"\\Program Files\\Quikora");
    PathBlock block = {};
    const wchar_t* mine = MakeInstallPath(block, kProductKey, L"Images", L"closebutton.gif");
    std::wstring theirText;
    std::thread worker([&] { theirText = MakeInstallPath(block, kProductKey, L"", L"Benchmark.exe"); });
    worker.join();
    EXPECT_EQ(std::wstring(mine), L"\\Program Files\\Quikora\\Images\\closebutton.gif");
    EXPECT_EQ(theirText, L"\\Program Files\\Quikora\\Benchmark.exe");
}

TEST(InitModuleFolder, FolderOfTheRunningExecutable)
{
    // The install cache is filled with junk and the state set to non-zero first. This proves
    // InitModuleFolder resets both, not only moduleFolder.
    PathBlock block;
    for (wchar_t& c : block.installPath) c = L'x';
    block.installState = 2;
    InitModuleFolder(block);
    wchar_t exe[kPathChars] = {};
    ASSERT_GT(ce::GetModuleFileNameW(nullptr, exe, kPathChars), 0u);
    std::wstring path = exe;
    // The same rule as ModuleFolderFromPath: the executable path up to and including its last
    // backslash.
    EXPECT_EQ(std::wstring(block.moduleFolder), path.substr(0, path.rfind(L'\\') + 1));
    EXPECT_EQ(std::wstring(block.installPath), L"") << "the install cache starts empty";
    EXPECT_EQ(block.installState, 0);
}

}  // namespace
