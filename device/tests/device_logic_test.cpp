// The device's rules without windows: control commands, battery flags, layout and rotation,
// shortcut files, device paths, what a reset spares, and the help page's text.
#include <windows.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "device_logic.h"

using namespace device;

namespace {

std::string Narrow(const wchar_t* s)
{
    std::string out;
    // Walks to the terminator, so s must be non-null and terminated.
    for (; *s; ++s)
        out += *s < 128 ? static_cast<char>(*s) : '?';
    return out;
}

// Parse wraps ParseCommand for terminated test strings: it passes wcslen as the length and a
// 160-character reason buffer, and copies the reason out only when why is given.
bool Parse(const wchar_t* text, Command* c, std::wstring* why = nullptr)
{
    // Starts empty so that a parse which writes no reason leaves why empty rather than holding
    // stray characters.
    wchar_t reason[160] = L"";
    bool ok = ParseCommand(text, wcslen(text), c, reason, ARRAYSIZE(reason));
    if (why)
        *why = reason;
    return ok;
}

}  // namespace

// Each row gives the text and the fields the parse must yield. The rows show that surrounding
// spaces and a trailing CR LF are ignored, that 255 is accepted for all three battery values, and
// that a shot path may be quoted or may hold unquoted spaces, with the quotes stripped from the
// result.
TEST(DeviceCommand, AcceptsEveryCommandOfTheContract)
{
    struct Row {
        const wchar_t* text;
        CommandKind kind;
        bool landscape;
        // -1 in flag or ac marks a value the command left out; ResolveBattery fills these in.
        int percent, flag, ac;
        const wchar_t* path;
    } rows[] = {
        {L"reset", CommandKind::Reset, false, 0, -1, -1, L""},
        {L"  suspend  ", CommandKind::Suspend, false, 0, -1, -1, L""},
        {L"new-taskbar", CommandKind::NewTaskbar, false, 0, -1, -1, L""},
        {L"rotate landscape", CommandKind::Rotate, true, 0, -1, -1, L""},
        {L"rotate portrait\r\n", CommandKind::Rotate, false, 0, -1, -1, L""},
        {L"battery 37", CommandKind::Battery, false, 37, -1, -1, L""},
        {L"battery 0 6", CommandKind::Battery, false, 0, 6, -1, L""},
        {L"battery 100 8 1", CommandKind::Battery, false, 100, 8, 1, L""},
        {L"battery 255 255 255", CommandKind::Battery, false, 255, 255, 255, L""},
        {L"shot C:\\shots\\a.png", CommandKind::Shot, false, 0, -1, -1, L"C:\\shots\\a.png"},
        {L"shot \"C:\\My Shots\\b.PNG\"", CommandKind::Shot, false, 0, -1, -1, L"C:\\My Shots\\b.PNG"},
        {L"shot /tmp/with space.png", CommandKind::Shot, false, 0, -1, -1, L"/tmp/with space.png"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.text));
        Command c;
        std::wstring why;
        // ASSERT_TRUE returns from the whole test function, so one refused row ends the test, and
        // the parser's reason is printed.
        ASSERT_TRUE(Parse(r.text, &c, &why)) << Narrow(why.c_str());
        EXPECT_EQ(c.kind, r.kind);
        EXPECT_EQ(c.landscape, r.landscape);
        // Battery fields are compared only for battery rows, so their defaults in the other rows
        // are never checked.
        if (r.kind == CommandKind::Battery) {
            EXPECT_EQ(c.percent, r.percent);
            EXPECT_EQ(c.flag, r.flag);
            EXPECT_EQ(c.ac, r.ac);
        }
        // Compared for every row, so a command that is not a shot must leave path empty.
        EXPECT_EQ(std::wstring(c.path), std::wstring(r.path));
    }
}

// Every row must be refused with a non-empty reason. Between them they cover: command names are
// case-sensitive, extra or missing arguments are refused, 101 is refused although 255 is accepted,
// a '%' suffix is refused, a number too large for any integer is refused, and a shot path with the
// wrong extension or an embedded quote is refused.
TEST(DeviceCommand, RefusesMalformedCommandsWithAReason)
{
    const wchar_t* rows[] = {
        L"",                      L"   ",                  L"Reset",             L"reset now",
        L"reboot",                L"rotate",               L"rotate upside",     L"rotate landscape portrait",
        L"battery",               L"battery -1",           L"battery 101",       L"battery 50 256",
        L"battery 50 1 2",        L"battery 5 1 1 1",      L"battery 37%",       L"battery 1234567",
        L"shot",                  L"shot picture.bmp",     L"shot a\"b.png",     L"suspend 1",
        L"battery 99999999999999999999999999", L"new-taskbar now", L"newtaskbar",
    };
    for (const wchar_t* text : rows) {
        SCOPED_TRACE(Narrow(text));
        Command c;
        std::wstring why;
        EXPECT_FALSE(Parse(text, &c, &why));
        EXPECT_FALSE(why.empty()) << "a refusal says why";
    }
}

TEST(DeviceCommand, BoundsUntrustedLengthAndTerminators)
{
    Command c;
    wchar_t reason[64];
    // The command text is not terminated: only `length` characters count.
    const wchar_t text[] = {L'r', L'e', L's', L'e', L't', L'X', L'Y'};
    // Only the first five characters, "reset", count, so the trailing XY cannot turn the command
    // into "resetXY".
    EXPECT_TRUE(ParseCommand(text, 5, &c, reason, ARRAYSIZE(reason)));
    EXPECT_EQ(c.kind, CommandKind::Reset);
    // An embedded terminator ends the command.
    const wchar_t embedded[] = L"reset\0garbage";
    // The length covers the whole array except its final terminator, but parsing stops at the
    // embedded NUL, so "garbage" is never read as an argument.
    EXPECT_TRUE(ParseCommand(embedded, ARRAYSIZE(embedded) - 1, &c, reason, ARRAYSIZE(reason)));

    // A path of over 300 characters must be refused, not cut short.
    std::wstring longPath = L"shot C:\\" + std::wstring(300, L'a') + L".png";
    EXPECT_FALSE(ParseCommand(longPath.c_str(), longPath.size(), &c, reason, ARRAYSIZE(reason)));
    // One character over kMaxCommandChars is refused even though the text is nothing but spaces.
    std::wstring huge(kMaxCommandChars + 1, L' ');
    EXPECT_FALSE(ParseCommand(huge.c_str(), huge.size(), &c, reason, ARRAYSIZE(reason)));
    // Null text with a non-zero length must fail rather than be read.
    EXPECT_FALSE(ParseCommand(nullptr, 4, &c, reason, ARRAYSIZE(reason)));
    // A reason buffer of one character still ends terminated.
    wchar_t tiny[1] = {L'x'};
    // A reason buffer of size 1 has room only for the terminator, which must overwrite the 'x'.
    EXPECT_FALSE(ParseCommand(L"bogus", 5, &c, tiny, 1));
    EXPECT_EQ(tiny[0], L'\0');
}

// The rows trace the thresholds: 67 and above is High, 33 to 66 has no flag, 5 to 32 is Low, and 0
// to 4 is Low plus Critical. On AC, Charging is added below 100, while at 100 only High remains.
// 255 always gives Unknown, whatever ac is.
TEST(DeviceBattery, FlagsAsTheBatteryDriverReportsThem)
{
    struct Row {
        int percent, ac, flag;
    } rows[] = {
        {100, 0, kBatteryFlagHigh},
        {67, 0, kBatteryFlagHigh},
        {66, 0, 0},
        {37, 0, 0},
        {33, 0, 0},
        {32, 0, kBatteryFlagLow},
        {5, 0, kBatteryFlagLow},
        {4, 0, kBatteryFlagLow | kBatteryFlagCritical},
        {0, 0, kBatteryFlagLow | kBatteryFlagCritical},
        {37, 1, kBatteryFlagCharging},
        {90, 1, kBatteryFlagHigh | kBatteryFlagCharging},
        {100, 1, kBatteryFlagHigh},  // full: no longer charging
        {255, 0, kBatteryFlagUnknown},
        {255, 1, kBatteryFlagUnknown},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.percent << "% ac " << r.ac);
        EXPECT_EQ(BatteryFlagFor(r.percent, r.ac), r.flag);
    }
}

// ResolveBattery fills in left-out values. A missing flag comes from the percent as BatteryFlagFor
// gives it without AC, so 80 gives High and 37 gives 0. A missing ac follows the flag: flag 8
// yields ac 1, while flag 2 and flag 255 yield ac 0.
TEST(DeviceBattery, OmittedValuesAreFilledIn)
{
    struct Row {
        const wchar_t* text;
        BatteryState want;
    } rows[] = {
        {L"battery 37", {37, 0, 0}},
        {L"battery 80", {80, kBatteryFlagHigh, 0}},
        {L"battery 37 8", {37, 8, 1}},        // a charging flag means AC power
        {L"battery 37 2", {37, 2, 0}},
        {L"battery 37 0 1", {37, 0, 1}},      // both given: taken as they are
        {L"battery 255 255", {255, 255, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.text));
        Command c;
        // The reason is not needed here, so why is left out.
        ASSERT_TRUE(Parse(r.text, &c));
        BatteryState got = ResolveBattery(c);
        EXPECT_EQ(got.percent, r.want.percent);
        EXPECT_EQ(got.flag, r.want.flag);
        EXPECT_EQ(got.ac, r.want.ac);
    }
}

// Screens up to 320 on the long side use scale 1 and the larger ones scale 2. The taskbar height
// is 26 times the scale: 480x640 gives 52, so the menu bar runs from 588 to 640.
TEST(DeviceLayout, TaskbarAndCloseButtonAtEveryScreen)
{
    struct Row {
        int w, h, scale, taskbar;
    } rows[] = {
        {240, 320, 1, 26}, {320, 240, 1, 26}, {480, 640, 2, 52}, {640, 480, 2, 52}, {176, 220, 1, 26},
        {240, 240, 1, 26}, {480, 480, 2, 52}, {800, 480, 2, 52},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.w << "x" << r.h);
        DeviceLayout l = ComputeLayout({r.w, r.h});
        EXPECT_EQ(l.scale, r.scale);
        EXPECT_EQ(l.taskbarHeight, r.taskbar);
        EXPECT_EQ(l.taskbar.left, 0);
        EXPECT_EQ(l.taskbar.top, 0);
        EXPECT_EQ(l.taskbar.right, r.w);
        EXPECT_EQ(l.taskbar.bottom, r.taskbar);
        EXPECT_EQ(l.menuBar.top, r.h - r.taskbar);
        EXPECT_EQ(l.menuBar.bottom, r.h);
        // The close-button add-on taps 10 scaled pixels in from the taskbar's bottom-right.
        POINT press{r.w - 10 * r.scale, r.taskbar - 10 * r.scale};
        EXPECT_TRUE(PtInRect(&l.closeButton, press));
        // Its own button (20 scaled pixels, 3 from the edge) lies on top of ours.
        RECT addon{r.w - 23 * r.scale, 3 * r.scale, r.w - 3 * r.scale, 23 * r.scale};
        RECT overlap;
        EXPECT_TRUE(IntersectRect(&overlap, &addon, &l.closeButton));
        // The intersection equals the add-on's rectangle only when that rectangle lies entirely
        // inside closeButton.
        EXPECT_TRUE(EqualRect(&overlap, &addon)) << "the add-on's button covers only ours";
        // Left to right: title, then clock, then close button, with no overlap.
        EXPECT_LE(l.title.right, l.clock.left);
        EXPECT_LE(l.clock.right, l.closeButton.left);
        // A point just inside the title, at half the taskbar height, must not hit the close
        // button.
        POINT title{l.title.left + 1, r.taskbar / 2};
        EXPECT_FALSE(PtInRect(&l.closeButton, title));
    }
}

TEST(DeviceLayout, SmartphoneTaskbarHasNoCloseButton)
{
    for (ScreenSize s : {ScreenSize{240, 320}, ScreenSize{176, 220}, ScreenSize{320, 240}}) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        // The second argument, true, asks for the smartphone layout: an empty close button, with
        // the clock reaching the right edge.
        const DeviceLayout l = ComputeLayout(s, true);
        EXPECT_TRUE(IsRectEmpty(&l.closeButton));
        // Uses the scale-1 offsets, since all three sizes are scale 1.
        POINT press{s.width - 10, l.taskbarHeight - 10};
        EXPECT_FALSE(PtInRect(&l.closeButton, press)) << "the close-button add-on's press lands on nothing";
        EXPECT_EQ(l.clock.right, s.width) << "the clock takes the right end";
        EXPECT_LE(l.title.right, l.clock.left);
        EXPECT_EQ(l.menuBar.top, s.height - l.taskbarHeight);
    }
}

// RotatedScreen swaps width and height only when the requested orientation differs. A square stays
// as it is. SquareDesktopSide gives the same side for both orientations, and that side covers
// both: 176x220 needs at least 220.
TEST(DeviceLayout, RotationTurnsBothWaysInsideOneSquare)
{
    struct Row {
        ScreenSize from;
        bool landscape;
        ScreenSize want;
    } rows[] = {
        {{240, 320}, true, {320, 240}}, {{320, 240}, false, {240, 320}}, {{240, 320}, false, {240, 320}},
        {{320, 240}, true, {320, 240}}, {{480, 640}, true, {640, 480}},  {{176, 220}, true, {220, 176}},
        {{240, 240}, true, {240, 240}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.from.width << "x" << r.from.height << (r.landscape ? " L" : " P"));
        ScreenSize got = RotatedScreen(r.from, r.landscape);
        EXPECT_EQ(got.width, r.want.width);
        EXPECT_EQ(got.height, r.want.height);
        int side = SquareDesktopSide(r.from);
        EXPECT_GE(side, got.width);
        EXPECT_GE(side, got.height);
        EXPECT_EQ(side, SquareDesktopSide(got)) << "the same square serves both orientations";
    }
}

// Covers plain bytes, UTF-8 with a BOM, and UTF-16 with or without a BOM. Each case must decode to
// the expected text.
TEST(DeviceShortcut, DecodesTheEncodingsShortcutsComeIn)
{
    wchar_t text[64];
    // Subtracting 1 drops the literal's terminator, so only the seven characters are passed.
    const BYTE ascii[] = "5#a.exe";
    ASSERT_TRUE(DecodeShortcutBytes(ascii, sizeof ascii - 1, text, ARRAYSIZE(text)));
    EXPECT_EQ(std::wstring(text), L"5#a.exe");
    const BYTE utf8Bom[] = {0xEF, 0xBB, 0xBF, '2', '#', 0xC3, 0xA4, 'x'};
    ASSERT_TRUE(DecodeShortcutBytes(utf8Bom, sizeof utf8Bom, text, ARRAYSIZE(text)));
    EXPECT_EQ(std::wstring(text), L"2#\u00e4x");
    const BYTE utf16Bom[] = {0xFF, 0xFE, '1', 0, '#', 0, 'b', 0};
    ASSERT_TRUE(DecodeShortcutBytes(utf16Bom, sizeof utf16Bom, text, ARRAYSIZE(text)));
    EXPECT_EQ(std::wstring(text), L"1#b");
    const BYTE utf16[] = {'1', 0, '#', 0, 'c', 0};
    ASSERT_TRUE(DecodeShortcutBytes(utf16, sizeof utf16, text, ARRAYSIZE(text)));
    EXPECT_EQ(std::wstring(text), L"1#c");
    // A zero length succeeds with an empty string.
    ASSERT_TRUE(DecodeShortcutBytes(ascii, 0, text, ARRAYSIZE(text)));
    EXPECT_EQ(std::wstring(text), L"");
    // Too long for the buffer: refused, and the buffer stays terminated.
    BYTE big[200];
    memset(big, 'a', sizeof big);
    // 200 characters cannot fit the 64-character buffer, so the call fails and text[0] must be the
    // terminator.
    EXPECT_FALSE(DecodeShortcutBytes(big, sizeof big, text, ARRAYSIZE(text)));
    EXPECT_EQ(text[0], L'\0');
    EXPECT_FALSE(DecodeShortcutBytes(nullptr, 4, text, ARRAYSIZE(text)));
}

// Shortcut text is a decimal count, then '#', then the target. The count is never checked against
// the target's length. Spaces before the count and after '#' are skipped, and the target ends at
// the first line break, with trailing spaces trimmed. A missing or non-digit count, a missing '#',
// an empty target and a seven-digit count are all refused.
TEST(DeviceShortcut, TargetAfterTheLength)
{
    struct Row {
        const wchar_t* text;
        const wchar_t* target;  // nullptr: not a shortcut
    } rows[] = {
        {L"20#\"\\Windows\\test.exe\"", L"\"\\Windows\\test.exe\""},
        {L"19#\"\\Windows\\test.exe\"", L"\"\\Windows\\test.exe\""},  // the count is not trusted
        {L"40#\"\\Program Files\\Quikora\\Tapquit.exe\"\r\n", L"\"\\Program Files\\Quikora\\Tapquit.exe\""},
        {L"9#\\x.exe -a  \r\nsecond line", L"\\x.exe -a"},
        {L"  3# a.exe", L"a.exe"},
        {L"#\\x.exe", nullptr},
        {L"x#\\x.exe", nullptr},
        {L"12\\x.exe", nullptr},
        {L"3#", nullptr},
        {L"3#   \r\n", nullptr},
        {L"", nullptr},
        {L"1234567#a", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.text));
        wchar_t target[MAX_PATH];
        bool ok = ParseShortcutText(r.text, target, MAX_PATH);
        EXPECT_EQ(ok, r.target != nullptr);
        if (r.target) {
            EXPECT_EQ(std::wstring(target), std::wstring(r.target));
        }
    }
    wchar_t small[4];
    // The eight-character target cannot fit a four-character buffer, so the call fails, and the
    // buffer is still left terminated.
    EXPECT_FALSE(ParseShortcutText(L"9#\\long.exe", small, ARRAYSIZE(small)));
    EXPECT_EQ(small[0], L'\0');
}

// A quoted program ends at its closing quote. An unquoted one ends at the first space, so "\My
// Documents\notes.txt" splits into "\My" and "Documents\notes.txt". The arguments lose their
// leading space. An unclosed quote, empty quotes and blank text are refused.
TEST(DeviceShortcut, SplitsProgramAndArguments)
{
    struct Row {
        const wchar_t* target;
        const wchar_t* program;  // nullptr: refused
        const wchar_t* args;
    } rows[] = {
        {L"\"\\Windows\\test.exe\"", L"\\Windows\\test.exe", L""},
        {L"\"\\Program Files\\Quikora\\Benchmark.exe\" -run", L"\\Program Files\\Quikora\\Benchmark.exe", L"-run"},
        {L"\\Program Files\\Quikora\\Tapquit.exe", L"\\Program Files\\Quikora\\Tapquit.exe", L""},
        {L"\\Program Files\\Quikora\\Benchmark.exe -view x", L"\\Program Files\\Quikora\\Benchmark.exe", L"-view x"},
        {L"iexplore.exe \\help.html", L"iexplore.exe", L"\\help.html"},
        {L"\\My Documents\\notes.txt", L"\\My", L"Documents\\notes.txt"},
        {L"\"\\Windows\\unterminated.exe", nullptr, nullptr},
        {L"\"\"", nullptr, nullptr},
        {L"   ", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.target));
        wchar_t program[MAX_PATH], args[MAX_PATH];
        bool ok = SplitTarget(r.target, program, MAX_PATH, args, MAX_PATH);
        EXPECT_EQ(ok, r.program != nullptr);
        if (r.program) {
            EXPECT_EQ(std::wstring(program), std::wstring(r.program));
            EXPECT_EQ(std::wstring(args), std::wstring(r.args));
        }
    }
    wchar_t program[8], args[MAX_PATH];
    // A 20-character program cannot fit an 8-character buffer, so the split is refused.
    EXPECT_FALSE(SplitTarget(L"\\Windows\\toolong.exe", program, ARRAYSIZE(program), args, MAX_PATH));
}

// Only a path that starts with a single backslash gets the "C:" prefix. Drive paths, UNC paths and
// relative paths pass through unchanged.
TEST(DevicePaths, RootedPathsLandOnTheDeviceDrive)
{
    struct Row {
        const wchar_t* in;
        const wchar_t* out;
    } rows[] = {
        {L"\\Windows\\StartUp", L"C:\\Windows\\StartUp"},
        {L"\\", L"C:\\"},
        {L"D:\\x", L"D:\\x"},
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"relative.txt", L"relative.txt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.in));
        wchar_t out[MAX_PATH];
        ASSERT_TRUE(DeviceToHostPath(r.in, out, MAX_PATH));
        EXPECT_EQ(std::wstring(out), std::wstring(r.out));
    }
    wchar_t small[6];
    // "C:\Windows" needs 11 characters with its terminator, more than the 6 the buffer holds.
    EXPECT_FALSE(DeviceToHostPath(L"\\Windows", small, ARRAYSIZE(small)));
}

// IsKeptOnReset takes the process, the shell's pid, the system folder and the keep list. Pid 0,
// the shell's pid, explorer.exe and devicectl.exe are kept, and so is anything whose image lies
// directly under the system folder: "system32x" does not count. Keep-list entries match either a
// pid (4242) or a name, compared without case, but never a mere prefix, so "42420.exe" is not
// kept.
TEST(DeviceReset, SparesTheShellWineAndMarkedProcesses)
{
    // A list of entries each ended by NUL; the literal adds the second NUL that closes the list.
    const wchar_t keep[] = L"4242\0Runner.EXE\0";
    const wchar_t* sys = L"C:\\windows\\system32";
    struct Row {
        DWORD pid;
        const wchar_t* name;
        const wchar_t* image;
        bool kept;
    } rows[] = {
        {100, L"shell32.exe", L"C:\\windows\\shell32.exe", true},  // the shell itself (pid 100)
        {0, L"[System Process]", L"", true},
        {7, L"explorer.exe", L"C:\\windows\\explorer.exe", true},
        {8, L"services.exe", L"C:\\windows\\system32\\services.exe", true},
        {9, L"rundll32.exe", L"C:\\windows\\system32\\rundll32.exe", true},  // anything from the system folder
        {9, L"rundll32.exe", L"C:\\windows\\system32x\\rundll32.exe", false},
        {10, L"devicectl.exe", L"C:\\windows\\devicectl.exe", true},
        {4242, L"device_e2e_test.exe", L"Z:\\build\\tests\\device_e2e_test.exe", true},
        {4243, L"runner.exe", L"Z:\\x\\runner.exe", true},
        {11, L"Quikora.exe", L"C:\\Program Files\\Quikora\\Quikora.exe", false},
        {12, L"Tapquit.exe", L"C:\\Program Files\\Quikora\\Tapquit.exe", false},
        {13, L"iexplore.exe", L"C:\\windows\\iexplore.exe", false},  // the device's own stand-in ends
        {14, L"iexplore.exe", L"C:\\windows\\system32\\iexplore.exe", true},
        {15, L"42420.exe", L"", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.pid << " " << Narrow(r.name));
        ProcessRecord p{r.pid, r.name, r.image};
        EXPECT_EQ(IsKeptOnReset(p, 100, sys, keep), r.kept);
    }
    ProcessRecord quikora{11, L"Quikora.exe", L""};
    // With null folder and list the call still works, and an unlisted process is not kept.
    EXPECT_FALSE(IsKeptOnReset(quikora, 100, nullptr, nullptr));
    ProcessRecord marked{4242, L"x.exe", L""};
    // L"\0" is a list with no entries, so even pid 4242 is not kept.
    EXPECT_FALSE(IsKeptOnReset(marked, 100, sys, L"\0")) << "an empty list keeps nothing";
}

// HtmlToText returns the number of characters written and fills the title on its own. The rows
// show that headings and paragraphs are split by a blank line, br gives a line break and li a
// bullet. Known entities are decoded and unknown ones left as they are, and &nbsp; gives a space
// that is not merged with its neighbour. Comments, script and style are dropped with their
// contents, and a '>' inside a quoted attribute does not end the tag. Runs of whitespace collapse
// to one space, empty paragraphs add no blank lines, and an unclosed tag is dropped.
TEST(DeviceHelpPage, TextOfAPage)
{
    struct Row {
        const wchar_t* html;
        const wchar_t* text;
        const wchar_t* title;
    } rows[] = {
        {L"<html><head><title> Quikora  Help </title><style>p{color:red}</style></head>"
         L"<body><h1>Quikora</h1><p>Tap a <b>task</b> to close it.</p></body></html>",
         L"Quikora\r\n\r\nTap a task to close it.", L"Quikora Help"},
        {L"a<br>b<br/>c", L"a\r\nb\r\nc", L""},
        {L"<ul><li>one</li><li>two</li></ul>", L"\u2022 one\r\n\u2022 two", L""},
        {L"x &amp; y &lt;z&gt; &quot;q&quot; &#65;&#x42; &nbsp;end &bogus; &", L"x & y <z> \"q\" AB  end &bogus; &", L""},
        {L"keep<!-- hidden <p> -->this<script>var a = '<p>';</script> text", L"keepthis text", L""},
        {L"<a href=\"x>y\">link</a>   spaced\r\n\t out", L"link spaced out", L""},
        {L"<p><p><p>para</p></p>", L"para", L""},
        {L"", L"", L""},
        {L"<unclosed", L"", L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(Narrow(r.html));
        wchar_t out[512], title[64];
        size_t n = HtmlToText(r.html, wcslen(r.html), out, ARRAYSIZE(out), title, ARRAYSIZE(title));
        EXPECT_EQ(std::wstring(out), std::wstring(r.text));
        // The count excludes the terminator.
        EXPECT_EQ(n, wcslen(out));
        EXPECT_EQ(std::wstring(title), std::wstring(r.title));
    }
}

TEST(DeviceHelpPage, SmallBuffersStayBoundedAndTerminated)
{
    const wchar_t* html = L"<title>A very long title indeed</title><p>Some text that does not fit</p>";
    wchar_t out[8], title[5];
    // Filling with '#' makes any output left unterminated show up in the comparison.
    wmemset(out, L'#', ARRAYSIZE(out));
    size_t n = HtmlToText(html, wcslen(html), out, ARRAYSIZE(out), title, ARRAYSIZE(title));
    // An 8-character buffer holds 7 characters plus the terminator, and the 5-character title
    // holds 4.
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(std::wstring(out), L"Some te");
    EXPECT_EQ(std::wstring(title), L"A ve");
    // The length bounds the input even without a terminator.
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    wchar_t out2[8];
    // A length of 2 limits the output to "ab", and a null title with size 0 is accepted.
    EXPECT_EQ(HtmlToText(unterminated, 2, out2, ARRAYSIZE(out2), nullptr, 0), 2u);
    EXPECT_EQ(std::wstring(out2), L"ab");
}

// wmain receives wide arguments, which the wchar_t overload of InitGoogleTest accepts.
int wmain(int argc, wchar_t** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
