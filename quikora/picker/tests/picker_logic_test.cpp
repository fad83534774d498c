// The picker's plain logic: the filter, joining tree paths and search patterns in bounded buffers
// (deep branches are cut, never overrun), what may be saved, folder images, the double Return, and
// the way from a picked shortcut file to the program it names.
#include <windows.h>

#include <ce/ce.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/picker.h"
#include "picker/picker_logic.h"
#include "task_table.h"
#include "uidriver.h"

namespace {

// Each wide unit is cast to one char. It is used only for the trace labels, whose texts here are
// all plain ASCII.
std::string Narrow(const std::wstring& s)
{
    return std::string(s.begin(), s.end());
}

// Programs and shortcuts, as the filter's reversed endings for ".exe" and ".lnk".
constexpr wchar_t kProgramsAndShortcuts[] = L"exe.|knl.";

}  // namespace

// The cases cover case sensitivity, an ending that appears but does not close the name
// ("calc.exe.txt"), names no longer than an ending, an empty filter, and empty entries around a
// real one.
TEST(PickerFilter, EndingsWrittenBackwards)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* filter;
        bool want;
    } cases[] = {
        {L"calc.exe", kProgramsAndShortcuts, true},
        {L"Tools.lnk", kProgramsAndShortcuts, true},
        {L"CALC.EXE", kProgramsAndShortcuts, false},  // case-sensitive
        {L"calc.Exe", kProgramsAndShortcuts, false},
        {L"readme.txt", kProgramsAndShortcuts, false},
        {L"calc.exe.txt", kProgramsAndShortcuts, false},
        {L".exe", kProgramsAndShortcuts, true},
        {L"exe", kProgramsAndShortcuts, false},  // shorter than any ending: no false match
        {L"e", kProgramsAndShortcuts, false},
        {L"knl", kProgramsAndShortcuts, false},
        {L"", kProgramsAndShortcuts, false},
        {L"a.exe", L"exe.", true},
        {L"a.lnk", L"exe.", false},
        {L"notes.txt", L"*.", true},  // every file
        {L"noextension", L"*.", true},
        {L"a.exe", L"", false},
        {L"a.exe", L"|exe.|", true},  // empty entries match nothing
        {L"a.b", L"|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name) + " with " + Narrow(c.filter));
        EXPECT_EQ(NameMatchesFilter(c.name, c.filter), c.want);
    }
    EXPECT_FALSE(NameMatchesFilter(nullptr, kProgramsAndShortcuts));
    EXPECT_FALSE(NameMatchesFilter(L"a.exe", nullptr));
}

// Under the program filter, a folder is refused even when its name ends in ".exe". Under "*.", a
// folder is accepted too.
TEST(PickerFilter, WhatMayBeSaved)
{
    struct Case {
        const wchar_t* name;
        bool isFolder;
        const wchar_t* filter;
        bool want;
    } cases[] = {
        {L"calc.exe", false, kProgramsAndShortcuts, true},
        {L"Windows", true, kProgramsAndShortcuts, false},
        {L"Odd.exe", true, kProgramsAndShortcuts, false},  // a folder is no program
        {L"\\", true, kProgramsAndShortcuts, false},
        {L"notes.txt", false, kProgramsAndShortcuts, false},
        {L"Windows", true, L"*.", true},  // "*." admits everything
        {L"notes.txt", false, L"*.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name) + (c.isFolder ? " (folder)" : "") + " with " + Narrow(c.filter));
        EXPECT_EQ(IsAcceptable(c.name, c.isFolder, c.filter), c.want);
    }
}

TEST(PickerFilter, DotEntries)
{
    EXPECT_TRUE(IsDotEntry(L"."));
    EXPECT_TRUE(IsDotEntry(L".."));
    EXPECT_FALSE(IsDotEntry(L"..."));
    EXPECT_FALSE(IsDotEntry(L".lnk"));
    EXPECT_FALSE(IsDotEntry(L""));
    EXPECT_FALSE(IsDotEntry(nullptr));
}

// An empty list still succeeds, because JoinTreePath clears out before the loop and the loop then
// does nothing.
TEST(PickerPaths, JoinedFromTheRootDown)
{
    struct Case {
        std::vector<const wchar_t*> names;
        const wchar_t* want;
    } cases[] = {
        {{L"\\"}, L"\\"},
        {{L"\\", L"Windows"}, L"\\Windows"},
        {{L"\\", L"Windows", L"calc.exe"}, L"\\Windows\\calc.exe"},
        {{L"\\", L"Program Files", L"Quikora", L"Quikora.exe"}, L"\\Program Files\\Quikora\\Quikora.exe"},
        {{L"\\", L"Storage Card"}, L"\\Storage Card"},
        {{}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.want));
        wchar_t out[kPickerPathChars];
        EXPECT_TRUE(JoinTreePath(c.names.data(), c.names.size(), out, kPickerPathChars));
        EXPECT_EQ(std::wstring(out), c.want);
    }
}

// The root takes 1 unit, and the first "ab" adds 2 because the root already ends in a backslash;
// every later level adds 3 ("\ab"). So n levels take 3n units: 86 give 258 plus the terminator,
// within 260, and 87 give 261.
TEST(PickerPaths, DeepBranchIsCutNeverOverrun)
{
    // 300 levels of "ab": far more than 260 units.
    std::vector<const wchar_t*> names{L"\\"};
    for (int i = 0; i < 300; ++i)
        names.push_back(L"ab");
    struct Case {
        size_t levels;   // names after the root
        bool fits;
    } cases[] = {{85, true}, {86, true}, {87, false}, {300, false}};  // 3 units a level, 1 for the root
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        // The eight extra '#' units after the 260 that are passed in show any write past the
        // buffer.
        std::vector<wchar_t> out(kPickerPathChars + 8, L'#');
        EXPECT_EQ(JoinTreePath(names.data(), c.levels + 1, out.data(), kPickerPathChars), c.fits);
        const size_t length = wcsnlen(out.data(), kPickerPathChars);
        EXPECT_LT(length, kPickerPathChars) << "always terminated inside the buffer";
        // A cut path fills the buffer up to its last unit, which holds the terminator, so its
        // length is 259.
        EXPECT_EQ(length, c.fits ? 1 + 3 * c.levels - 1 : kPickerPathChars - 1);
        for (size_t i = kPickerPathChars; i < out.size(); ++i)
            EXPECT_EQ(out[i], L'#') << "written past the buffer at " << i;
    }
}

// The 9-unit case has room for "\Windows" and its terminator only. The backslash already fails, so
// the path stays unchanged. The 12-unit case takes the backslash and then "a." before the
// terminator.
TEST(PickerPaths, ComponentsAppendWithOneBackslash)
{
    struct Case {
        const wchar_t* start;
        const wchar_t* name;
        size_t chars;
        const wchar_t* want;
        bool whole;
    } cases[] = {
        {L"", L"\\", 16, L"\\", true},
        {L"\\", L"Windows", 16, L"\\Windows", true},
        {L"\\Windows", L"a.exe", 16, L"\\Windows\\a.exe", true},
        {L"\\Windows", L"a.exe", 12, L"\\Windows\\a.", false},
        {L"\\Windows", L"a.exe", 9, L"\\Windows", false},  // not even the backslash fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.want));
        wchar_t out[20];
        wmemset(out, L'#', 20);
        wcscpy(out, c.start);
        EXPECT_EQ(AppendPathComponent(out, c.chars, c.name), c.whole);
        EXPECT_EQ(std::wstring(out), c.want);
        // wcscpy leaves '#' after the start's terminator, so the unit at index chars must still be
        // '#' for the call to have stayed inside its bound.
        EXPECT_EQ(out[c.chars], L'#');
    }
}

// "\Windows\*.*" is 12 units and needs a 13th for the terminator. So 12 units fail, and the cut
// text in the case is never compared; only an empty pattern is expected.
TEST(PickerPaths, FolderPatterns)
{
    struct Case {
        const wchar_t* folder;
        size_t chars;
        const wchar_t* want;
        bool fits;
    } cases[] = {
        {L"\\", kPickerPathChars, L"\\*.*", true},
        {L"\\Windows", kPickerPathChars, L"\\Windows\\*.*", true},
        {L"\\Program Files\\Quikora", kPickerPathChars, L"\\Program Files\\Quikora\\*.*", true},
        {L"\\Windows", 12, L"\\Windows\\*.", false},  // would not fit: nothing is listed
        {L"\\Windows", 13, L"\\Windows\\*.*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.want));
        wchar_t out[kPickerPathChars];
        EXPECT_EQ(FolderPattern(c.folder, out, c.chars), c.fits);
        EXPECT_EQ(std::wstring(out), c.fits ? c.want : L"");
    }
}

TEST(PickerTree, FolderImagesFollowTheState)
{
    EXPECT_EQ(FolderImage(true), kPickerOpenFolder);
    EXPECT_EQ(FolderImage(false), kPickerClosedFolder);
    EXPECT_EQ(kPickerOpenFolder, 0);
    EXPECT_EQ(kPickerClosedFolder, 1);
    EXPECT_EQ(kPickerFile, 2);
}

// "twice 2 s apart" differs by exactly 2000, which is not below the limit. In "slow then quick",
// 9000 is late but becomes the reference, so 9100 saves. Across the wrap, the two ticks lie 512 ms
// apart.
TEST(PickerTree, DoubleReturnWithinTwoSeconds)
{
    struct Case {
        const char* what;
        std::vector<DWORD> ticks;
        std::vector<bool> saves;
    } cases[] = {
        {"one press", {5000}, {false}},
        {"twice within 2 s", {5000, 6999}, {false, true}},
        {"twice 2 s apart", {5000, 7000}, {false, false}},
        {"slow then quick", {5000, 9000, 9100}, {false, false, true}},
        {"first press just after the device started", {100}, {false}},
        {"across the tick counter's wrap", {0xFFFFFF00u, 0x00000100u}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReturnKeyTracker tracker;
        for (size_t i = 0; i < c.ticks.size(); ++i)
            EXPECT_EQ(SecondReturn(tracker, c.ticks[i]), c.saves[i]) << "press " << i;
    }
}

// The 48 rounds to nearest. 14 at 131 is 1882 / 96, which truncates to 19. 40 at 120 is 4848 / 96
// = 50.5, which truncates to 50.
TEST(PickerTree, DensityScaledUnits)
{
    struct Case {
        int n, dpi, want;
    } cases[] = {{20, 96, 20}, {20, 192, 40}, {14, 96, 14}, {14, 131, 19}, {0, 192, 0}, {40, 120, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " at " + std::to_string(c.dpi));
        EXPECT_EQ(DensityScaled(c.n, c.dpi), c.want);
    }
}

TEST(PickerTree, StripKeyColourTolerance)
{
    EXPECT_TRUE(IsKeyGreen(0, 255, 0));
    EXPECT_TRUE(IsKeyGreen(3, 250, 6));
    // Red and blue pass here. Only the green channel, 166, falls short of the required more than
    // 208.
    EXPECT_FALSE(IsKeyGreen(23, 166, 32)) << "the monitor caption's green is no key";
    EXPECT_FALSE(IsKeyGreen(255, 255, 255));
    EXPECT_FALSE(IsKeyGreen(150, 98, 16));
}

// A picked shortcut, as the device writes it, leads to the program AddProgramToList adds.
TEST(PickerShortcuts, TargetOfAPickedShortcut)
{
    struct Case {
        const wchar_t* target;
        bool isProgram;
        const wchar_t* program;
    } cases[] = {
        {L"\\Windows\\calc.exe", true, L"\\Windows\\calc.exe"},
        {L"\"\\Program Files\\Tool\\tool.exe\" -x /y", true, L"\\Program Files\\Tool\\tool.exe"},
        {L"\"\\Windows\\calc.exe\"", true, L"\\Windows\\calc.exe"},
        {L"\\My Documents\\notes.txt", false, L""},
        {L"\"\\Windows\\viewer.exe\" \\My Documents\\a.exe.txt", true, L"\\Windows\\viewer.exe"},
    };
    const std::wstring folder = uidriver::UniqueTempPath(L"qk-picker-lnk", L"");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // The number of cases is taken from the array's size, so that i can also name the shortcut
    // file.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(Narrow(c.target));
        const std::wstring link = folder + L"\\s" + std::to_wstring(i) + L".lnk";
        ASSERT_TRUE(ce::SHCreateShortcut(link.c_str(), c.target));
        wchar_t target[kTaskTextChars];
        ASSERT_TRUE(ce::SHGetShortcutTarget(link.c_str(), target, kTaskTextChars));
        EXPECT_EQ(std::wstring(target), c.target);
        wchar_t program[kTaskTextChars] = L"";
        EXPECT_EQ(ProgramPathFromShortcutTarget(target, program, kTaskTextChars), c.isProgram);
        if (c.isProgram) {
            EXPECT_EQ(std::wstring(program), c.program);
        }
        // Each shortcut is deleted in the loop, so the folder is empty when RemoveDirectoryW runs,
        // as that call requires.
        DeleteFileW(link.c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

TEST(PickerTree, StripMaskMarksTheKeyGreen)
{
    struct Case {
        int width, height;
        size_t bytes;
    } sizes[] = {{1, 1, 2}, {16, 1, 2}, {17, 2, 8}, {66, 22, 10 * 22}, {132, 44, 18 * 44}, {0, 5, 0}};
    for (const Case& c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(StripMaskBytes(c.width, c.height), c.bytes);
    }
    // 17 x 2: green, near green, folder brown, white; the second row all green.
    std::vector<uint32_t> pixels(34, 0xFF96620Fu);
    pixels[0] = 0xFF00FF00u;
    pixels[1] = 0xFF03FA06u;
    pixels[3] = 0xFFFFFFFFu;
    for (int x = 0; x < 17; ++x)
        pixels[17 + x] = 0xFF00FF00u;
    // The mask starts as 0xEE throughout. The zero padding bytes in want therefore prove that the
    // mask was cleared, and mask[8] proves that nothing was written past it.
    std::vector<BYTE> mask(StripMaskBytes(17, 2) + 4, 0xEE);
    MakeStripMask(pixels.data(), 17, 2, mask.data());
    // Row 0 has key pixels at x 0 and 1, giving 0xC0 followed by zeros. Row 1 has all 17 pixels
    // set, giving 0xFF, 0xFF and then 0x80 for x 16.
    const std::vector<BYTE> want = {0xC0, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00};
    EXPECT_EQ(std::vector<BYTE>(mask.begin(), mask.begin() + 8), want);
    EXPECT_EQ(mask[8], 0xEE) << "nothing written past the mask";
    EXPECT_EQ(pixels[0], 0u) << "key pixels turn black";
    EXPECT_EQ(pixels[1], 0u);
    EXPECT_EQ(pixels[2], 0x0096620Fu) << "others keep their colour, without alpha";
    EXPECT_EQ(pixels[3], 0x00FFFFFFu);
}
