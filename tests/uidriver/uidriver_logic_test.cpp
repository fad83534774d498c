// The UI driver's plain functions: command lines, key message bits, paths, pixel records, PNG
// files. None of them needs a window.
#include "uidriver.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace uidriver;

// What the started program's C runtime will read back.
std::vector<std::wstring> Split(const std::wstring& commandLine) {
    // Starts at zero so that a failed split, which leaves argc unset, still yields an empty
    // vector.
    int argc = 0;
    // CommandLineToArgvW applies the same quoting and backslash rules a C runtime uses to build
    // argv, so the test checks the line the way the child program will see it.
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &argc);
    // On failure argv is null, and the ternary keeps the end pointer at argv instead of null plus
    // argc. The strings are copied out before the block is freed.
    std::vector<std::wstring> args(argv, argv + (argv ? argc : 0));
    // The pointer array and its strings come back as one allocation, which must be released with
    // LocalFree.
    LocalFree(argv);
    return args;
}

// Each argument goes through QuoteArgument and BuildCommandLine and is then split again. The split
// must give back exactly the program and that one argument. The cases cover an empty argument,
// which must still count as one, embedded quotes and trailing backslashes. A backslash run just
// before a closing quote is otherwise read as an escape.
TEST(UiDriverCommandLine, QuotedArgumentsReadBackUnchanged) {
    const std::vector<std::wstring> cases = {
        L"plain", L"two words", L"", L"tab\there", L"say \"hi\"", L"C:\\dir\\",
        L"C:\\dir with space\\", L"back\\\\\"slash", L"\\\\server\\share", L"trailing\\\\",
    };
    for (const std::wstring& arg : cases) {
        SCOPED_TRACE(Narrow(arg));
        const std::wstring line = BuildCommandLine(L"Z:\\bin\\prog.exe", QuoteArgument(arg));
        const std::vector<std::wstring> got = Split(line);
        // This is an ASSERT rather than an EXPECT, so got[1] is never read after a split that gave
        // fewer parts.
        ASSERT_EQ(got.size(), 2u) << Narrow(line);
        EXPECT_EQ(got[0], L"Z:\\bin\\prog.exe");
        EXPECT_EQ(got[1], arg) << Narrow(line);
    }
}

// A program path containing a space, followed by three arguments, must split back into exactly
// four parts in the same order.
TEST(UiDriverCommandLine, ProgramWithSpacesAndSeveralArguments) {
    const std::wstring line = BuildCommandLine(
        L"C:\\Program Files\\Quikora\\Quikora.exe",
        QuoteArgument(L"/exit") + L" " + QuoteArgument(L"42") + L" " + QuoteArgument(L"a b"));
    const std::vector<std::wstring> want = {L"C:\\Program Files\\Quikora\\Quikora.exe", L"/exit",
                                            L"42", L"a b"};
    EXPECT_EQ(Split(line), want) << Narrow(line);
    // An empty argument string gives the program name alone.
    EXPECT_EQ(BuildCommandLine(L"x.exe", L""), L"x.exe") << "no trailing space without arguments";
}

// Each expected value is an lParam. Bits 0–15 hold a repeat count of 1, bits 16–23 the scan code,
// bit 24 the extended flag, and bits 30 and 31 are set for key-up. Example: scan 0x48, extended,
// up gives 0x1 | 0x48<<16 | 1<<24 | 1<<30 | 1<<31 = 0xC1480001. Scan 0x1FF shifted unmasked would
// become 0x01FF0000 and set bit 24, so the row expects only 0xFF to land there.
TEST(UiDriverKeys, KeyMessageBits) {
    struct Row {
        UINT scan;
        bool extended, up;
        DWORD want;
    };
    const Row rows[] = {
        {0x13, false, false, 0x00130001u},  // R down: repeat 1, scan 0x13
        {0x13, false, true, 0xC0130001u},   // R up: previous state and transition set
        {0x48, true, false, 0x01480001u},   // Up arrow down: extended
        {0x48, true, true, 0xC1480001u},
        {0x1FF, false, false, 0x00FF0001u}, // only 8 bits of scan code fit
        {0, false, true, 0xC0000001u},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Row& r = rows[i];
        // LPARAM is pointer-sized, so only the low 32 bits are compared.
        EXPECT_EQ(static_cast<DWORD>(KeyMessageLParam(r.scan, r.extended, r.up)), r.want);
    }
}

// Arrows, Home, End, Page Up/Down (VK_PRIOR/VK_NEXT), Insert and Delete must be flagged extended.
// Letters, digits, Enter, Escape, function keys, Space and Backspace must not.
TEST(UiDriverKeys, ExtendedKeys) {
    for (UINT vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT,
                    VK_INSERT, VK_DELETE}) {
        EXPECT_TRUE(IsExtendedKey(vk)) << "vk " << vk;
    }
    // The UINT casts give the braced list one element type, since the character literals and VK_
    // macros differ in type.
    for (UINT vk : {UINT('A'), UINT('0'), UINT(VK_RETURN), UINT(VK_ESCAPE), UINT(VK_F1),
                    UINT(VK_F2), UINT(VK_SPACE), UINT(VK_BACK)}) {
        EXPECT_FALSE(IsExtendedKey(vk)) << "vk " << vk;
    }
}

// A leading slash means a host path, which gets the Z: drive and backslashes. A trailing slash is
// dropped, but the bare root keeps its backslash. A relative path only has its separators swapped.
// A path that already has a drive letter or a leading backslash passes through untouched.
TEST(UiDriverPaths, HostPathsAsWineSeesThem) {
    struct Row {
        const wchar_t* host;
        const wchar_t* want;
    };
    const Row rows[] = {
        {L"/work/main/build/bin", L"Z:\\work\\main\\build\\bin"},
        {L"/work/main/build/bin/", L"Z:\\work\\main\\build\\bin"},
        {L"/", L"Z:\\"},
        {L"", L""},
        {L"relative/dir", L"relative\\dir"},
        {L"C:\\windows", L"C:\\windows"},
        {L"Z:\\already\\windows", L"Z:\\already\\windows"},
        {L"\\Program Files\\Quikora", L"\\Program Files\\Quikora"},
        {L"/with space/x", L"Z:\\with space\\x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.host));
        EXPECT_EQ(WindowsPathFromHost(r.host), std::wstring(r.want));
    }
}

TEST(UiDriverPaths, FromEnvironment) {
    // A private variable name keeps the test from touching anything ctest sets.
    ASSERT_TRUE(SetEnvironmentVariableW(L"QK_UIDRIVER_PATH_TEST", L"/tmp/some/where"));
    EXPECT_EQ(WindowsPathFromEnv(L"QK_UIDRIVER_PATH_TEST"), L"Z:\\tmp\\some\\where");
    // Longer than MAX_PATH: no fixed buffer on the way.
    const std::wstring deep = L"/" + std::wstring(600, L'd');
    ASSERT_TRUE(SetEnvironmentVariableW(L"QK_UIDRIVER_PATH_TEST", deep.c_str()));
    EXPECT_EQ(WindowsPathFromEnv(L"QK_UIDRIVER_PATH_TEST"), L"Z:\\" + std::wstring(600, L'd'));
    // A null value deletes the variable, and a missing variable must read back as an empty string.
    ASSERT_TRUE(SetEnvironmentVariableW(L"QK_UIDRIVER_PATH_TEST", nullptr));
    EXPECT_EQ(WindowsPathFromEnv(L"QK_UIDRIVER_PATH_TEST"), L"");
    // ctest hands these to every test.
    for (const wchar_t* name : {L"QK_BIN_DIR", L"QK_TEST_BIN_DIR", L"QK_SOURCE_DIR"}) {
        // Each of the three must convert to a Z: path that exists on disk, so the test also fails
        // when the variables are missing.
        const std::wstring path = WindowsPathFromEnv(name);
        EXPECT_TRUE(path.starts_with(L"Z:\\")) << Narrow(name) << " = " << Narrow(path);
        // GetFileAttributesW returns INVALID_FILE_ATTRIBUTES when nothing exists at the path.
        EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES)
            << Narrow(name) << " = " << Narrow(path);
    }
}

// Exactly one backslash must separate the parts, whichever side brings one. An empty directory
// yields the name alone.
TEST(UiDriverPaths, Join) {
    EXPECT_EQ(JoinPath(L"Z:\\a", L"b.exe"), L"Z:\\a\\b.exe");
    EXPECT_EQ(JoinPath(L"Z:\\a\\", L"b.exe"), L"Z:\\a\\b.exe");
    EXPECT_EQ(JoinPath(L"Z:\\a", L"\\b.exe"), L"Z:\\a\\b.exe");
    EXPECT_EQ(JoinPath(L"", L"b.exe"), L"b.exe");
}

TEST(UiDriverBitmap, PixelAccessAndCounting) {
    // Every pixel starts as Opaque(1, 2, 3), which packs alpha 0xFF above red, green and blue to
    // give 0xFF010203.
    Bitmap b = MakeBitmap(4, 3, Opaque(1, 2, 3));
    ASSERT_EQ(b.pixels.size(), 12u);
    // Pixels are stored row by row, so (x, y) sits at y * width + x. Here (3, 2) is index 11.
    b.pixels[2 * 4 + 3] = Opaque(255, 0, 0);  // (3, 2)
    b.pixels[0 * 4 + 1] = Opaque(255, 0, 0);  // (1, 0)
    EXPECT_EQ(b.pixel(3, 2), 0xFFFF0000u);
    EXPECT_EQ(b.pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(b.pixel(0, 0), 0xFF010203u);
    // Coordinates outside the 4×3 bitmap read as 0 instead of indexing out of range.
    for (POINT outside : {POINT{-1, 0}, POINT{0, -1}, POINT{4, 0}, POINT{0, 3}}) {
        EXPECT_EQ(b.pixel(outside.x, outside.y), 0u) << outside.x << "," << outside.y;
    }
    EXPECT_EQ(CountPixels(b, RECT{0, 0, 4, 3}, Opaque(255, 0, 0)), 2u);
    // RECT right and bottom are exclusive, so {2,1,4,3} covers x 2–3 and y 1–2. Only (3, 2) is red
    // there.
    EXPECT_EQ(CountPixels(b, RECT{2, 1, 4, 3}, Opaque(255, 0, 0)), 1u);
    // The area is clipped to the bitmap, which gives 12 pixels minus the 2 red ones, so 10.
    EXPECT_EQ(CountPixels(b, RECT{-10, -10, 100, 100}, Opaque(1, 2, 3)), 10u) << "clipped";
    // With left past right, the area counts nothing.
    EXPECT_EQ(CountPixels(b, RECT{3, 3, 1, 1}, Opaque(1, 2, 3)), 0u) << "inverted area";
    // Red sits at (1,0) and (3,2). The bounds run x 1..3 and y 0..2, with exclusive edges giving
    // {1, 0, 4, 3}.
    const RECT bounds = BoundsOfColour(b, Opaque(255, 0, 0));
    EXPECT_EQ(bounds.left, 1);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 4);
    EXPECT_EQ(bounds.bottom, 3);
    const RECT none = BoundsOfColour(b, Opaque(9, 9, 9));
    EXPECT_TRUE(IsRectEmpty(&none));
    // A zero or negative dimension gives a bitmap with no pixels.
    EXPECT_TRUE(MakeBitmap(0, 5, 0).Empty());
    EXPECT_TRUE(MakeBitmap(5, -1, 0).pixels.empty());
    // COLORREF keeps red in its low byte, so the conversion must reorder the channels to match
    // Opaque's layout.
    EXPECT_EQ(OpaqueFromColorRef(RGB(10, 20, 30)), Opaque(10, 20, 30));
}

TEST(UiDriverPng, SavedImageLoadsBackIdentical) {
    // Every channel takes many values, alpha included, so a swapped channel or a lost row shows.
    Bitmap b = MakeBitmap(37, 23, 0);
    // Once x*y passes 255 the alpha term goes negative, and the shift keeps only its low byte, so
    // every channel still stays within 8 bits.
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            b.pixels[size_t(y) * b.width + x] =
                (uint32_t(255 - x * y) << 24) | (uint32_t(x * 7) << 16) | (uint32_t(y * 11) << 8) |
                uint32_t(x + y);
    const std::wstring path = UniqueTempPath(L"qk-uidriver", L".png");
    // An empty path would make the save and delete below act on no real file.
    ASSERT_FALSE(path.empty());
    std::wstring error;
    ASSERT_TRUE(SavePng(b, path, &error)) << Narrow(error);
    const std::optional<Bitmap> back = LoadPng(path, &error);
    // The file is deleted before the assertion, because a failing ASSERT returns at once and would
    // leave the file behind.
    DeleteFileW(path.c_str());
    ASSERT_TRUE(back.has_value()) << Narrow(error);
    EXPECT_EQ(back->width, b.width);
    EXPECT_EQ(back->height, b.height);
    // Vector equality compares every pixel, alpha included, in order.
    EXPECT_EQ(back->pixels, b.pixels);
}

TEST(UiDriverPng, BadInputIsReportedNotFatal) {
    std::wstring error;
    EXPECT_FALSE(LoadPng(L"Z:\\no\\such\\file.png", &error).has_value());
    EXPECT_FALSE(error.empty());

    // A PNG signature with nothing behind it.
    const std::wstring path = UniqueTempPath(L"qk-uidriver-short", L".png");
    // CREATE_NEW fails if the file already exists, so a stale file at this path stops the test
    // here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const BYTE header[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0};
    DWORD written = 0;
    WriteFile(file, header, sizeof header, &written, nullptr);
    // The handle is closed before LoadPng opens the file.
    CloseHandle(file);
    error.clear();
    EXPECT_FALSE(LoadPng(path, &error).has_value());
    EXPECT_FALSE(error.empty());
    // The file is removed so the check at the end can show that the failed saves created nothing.
    DeleteFileW(path.c_str());

    error.clear();
    // An empty default Bitmap must be refused with a message.
    EXPECT_FALSE(SavePng(Bitmap{}, path, &error));
    EXPECT_FALSE(error.empty());
    // The size claims 9 pixels but the vector holds 2.
    Bitmap inconsistent{3, 3, std::vector<uint32_t>(2, 0)};
    EXPECT_FALSE(SavePng(inconsistent, path, &error)) << "fewer pixels than the size says";
    // Neither refused save may leave a file at the path.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(UiDriverWait, ConditionPolledUntilItHolds) {
    int calls = 0;
    // The last argument polls every millisecond, and the fifth call is the first to return true.
    EXPECT_TRUE(WaitUntil([&] { return ++calls == 5; }, kDefaultLimitMs, 1));
    EXPECT_EQ(calls, 5) << "stops as soon as the condition holds";

    calls = 0;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(WaitUntil([&] { ++calls; return false; }, 200, 10));
    const ULONGLONG spent = GetTickCount64() - start;
    // A false result must come only after the full 200 ms limit has passed.
    EXPECT_GE(spent, 200u) << "gave up before its limit";
    EXPECT_GE(calls, 2) << "polled more than once";

    calls = 0;
    // With a zero limit, the condition is still evaluated once before giving up.
    EXPECT_FALSE(WaitUntil([&] { ++calls; return false; }, 0));
    EXPECT_EQ(calls, 1) << "a zero limit still looks once";
}

// For a growing pace the rows imply growth by half, rounded down: 15 → 22 (from 22.5), 22 → 33, 66
// → 99. 99 would give 148, but the result is capped at kLastPollMs and stays there. A fixed pace
// comes back unchanged.
TEST(UiDriverWait, DefaultPaceGrowsToItsCeilingAndAFixedOneStays) {
    struct Case {
        DWORD interval;
        bool growing;
        DWORD want;
    } cases[] = {
        {kFirstPollMs, true, 15}, {15, true, 22}, {22, true, 33}, {66, true, 99},
        {99, true, kLastPollMs}, {kLastPollMs, true, kLastPollMs},
        {1, false, 1}, {10, false, 10}, {350, false, 350},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextPollInterval(c.interval, c.growing), c.want) << c.interval << (c.growing ? " growing" : " fixed");

    // Over one second a condition that never holds is looked at about fifteen times, not a
    // hundred: the pauses never get shorter than the pace (only a message ends one early).
    int calls = 0;
    // No interval is passed, so this call uses the default growing pace, from kFirstPollMs up to
    // kLastPollMs.
    EXPECT_FALSE(WaitUntil([&] { ++calls; return false; }, 1000));
    EXPECT_GE(calls, 2);
    EXPECT_LE(calls, 30);
}

// This is a global because a timer procedure set with no window receives no context pointer to
// write into.
bool gTimerFired = false;
VOID CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) { gTimerFired = true; }

TEST(UiDriverWait, PumpsThisThreadsMessages) {
    // The timer procedure only runs when the waiting thread dispatches its messages.
    gTimerFired = false;
    // A timer with no window posts WM_TIMER to this thread's queue, and OnTimer runs when that
    // message is dispatched.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, OnTimer);
    ASSERT_NE(timer, 0u);
    EXPECT_TRUE(WaitUntil([] { return gTimerFired; }, kDefaultLimitMs));
    // The timer is killed so it cannot fire during later tests on this thread.
    KillTimer(nullptr, timer);
}

}  // namespace
