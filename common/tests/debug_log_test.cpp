// The debug log against the real root folder (C:\) of the test prefix, and the program start
// through a child run of this executable.
#include <gtest/gtest.h>

#include <ce/ce.h>
#include <ce/device.h>

#include <string>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "test_support.h"

namespace {

// Every file any channel can write; each test clears them so the existence checks see only what it
// wrote itself.
const wchar_t* const kAllLogFiles[] = {L"C:\\QK.mon.txt", L"C:\\QK.gui.txt", L"C:\\QK.bm.txt",
                                       L"C:\\QK.cb.txt", L"C:\\QK.benchmark.txt", L"C:\\QK.txt"};

void DeleteAllLogs()
{
    for (const wchar_t* file : kAllLogFiles) DeleteFileW(file);
}

// Each test starts with no log files and the switch as a program start with debugging on leaves it.
class DebugLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        DeleteAllLogs();
        SetDebugSwitch(1);
    }
    void TearDown() override
    {
        SetDebugSwitch(0);
        DeleteAllLogs();
    }
};

// Channels 0 to 4 have their own files; any other value, negatives and INT_MIN included, goes to
// QK.txt.
TEST(LogFileName, ChannelTable)
{
    struct Row {
        int channel;
        const wchar_t* file;
    } rows[] = {
        {0, L"\\QK.mon.txt"}, {1, L"\\QK.gui.txt"}, {2, L"\\QK.bm.txt"}, {3, L"\\QK.cb.txt"},
        {4, L"\\QK.benchmark.txt"}, {5, L"\\QK.txt"}, {7, L"\\QK.txt"}, {-1, L"\\QK.txt"},
        {INT_MIN, L"\\QK.txt"},
    };
    for (const Row& row : rows) EXPECT_EQ(std::wstring(LogFileName(row.channel)), row.file) << "channel " << row.channel;
}

// Each line ends in CR LF, a lone LF inside becomes CR LF, an existing CR LF is not doubled, and
// text is UTF-8, a character outside the basic plane giving one 4-byte sequence.
TEST(EncodeLogLine, Utf8WithCrLf)
{
    struct Row {
        const wchar_t* message;
        std::string want;
    } rows[] = {
        {L"abc", "abc\r\n"},
        {L"", "\r\n"},
        {L"a\nb", "a\r\nb\r\n"},
        {L"a\r\nb", "a\r\nb\r\n"},
        {L"line\n", "line\r\n\r\n"},
        {L"Gr\u00fc\u00dfe \u20ac", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\r\n"},
        {L"\U0001F600", "\xf0\x9f\x98\x80\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(row.message));
        size_t chars = wcslen(row.message);
        size_t size = EncodedLogLineSize(row.message, chars);
        ASSERT_EQ(size, row.want.size());
        std::string out(size, '?');
        EXPECT_EQ(EncodeLogLine(row.message, chars, out.data(), out.size()), row.want.size());
        EXPECT_EQ(out, row.want);
        // A buffer one byte short of the encoded size gets nothing written and a return of 0, not
        // a cut line.
        if (size > 0) {
            EXPECT_EQ(EncodeLogLine(row.message, chars, out.data(), size - 1), 0u) << "buffer one short";
        }
    }
}

TEST_F(DebugLogTest, SwitchOffTouchesNoFile)
{
    // Switched off after SetUp turned it on, so neither DebugLog nor LogDeviceInfo may create any
    // file.
    SetDebugSwitch(0);
    for (int channel : {0, 1, 2, 3, 4, 7, -1}) DebugLog(channel, L"nothing %d", channel);
    LogDeviceInfo(4);
    for (const wchar_t* file : kAllLogFiles) EXPECT_FALSE(FileExists(file)) << Utf8(file);
}

TEST_F(DebugLogTest, EachChannelWritesItsFileInTheRootFolder)
{
    struct Row {
        int channel;
        const wchar_t* file;
    } rows[] = {{0, L"C:\\QK.mon.txt"}, {1, L"C:\\QK.gui.txt"}, {2, L"C:\\QK.bm.txt"}, {3, L"C:\\QK.cb.txt"},
                {4, L"C:\\QK.benchmark.txt"}, {7, L"C:\\QK.txt"}, {-1, L"C:\\QK.txt"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "channel " << row.channel);
        // Cleared per row so the count of files below checks only this channel's write.
        DeleteAllLogs();
        DebugLog(row.channel, L"channel %d", row.channel);
        bool exists = false;
        std::string got = ReadBytes(row.file, &exists);
        EXPECT_TRUE(exists);
        EXPECT_EQ(got, "channel " + std::to_string(row.channel) + "\r\n");
        int files = 0;
        for (const wchar_t* file : kAllLogFiles) files += FileExists(file) ? 1 : 0;
        EXPECT_EQ(files, 1) << "only the channel's own file is written";
    }
}

TEST_F(DebugLogTest, FormatsAsThePlatformDoes)
{
    // %s takes a wide string here and %X prints upper-case hex, as the expected line shows.
    DebugLog(1, L"name [%s] %d %X 0x%X %.3f", L"Tapquit.exe", -42, 0xBEEFu, 255u, 1.5);
    EXPECT_EQ(ReadBytes(L"C:\\QK.gui.txt"), "name [Tapquit.exe] -42 BEEF 0xFF 1.500\r\n");
}

TEST_F(DebugLogTest, LongMessagesAreCutTo16383Characters)
{
    struct Row {
        size_t chars;
        size_t kept;
    } rows[] = {{20000, 16383}, {16384, 16383}, {16383, 16383}, {16382, 16382}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.chars << " characters");
        DeleteAllLogs();
        std::wstring message(row.chars, L'x');
        message[0] = L'<';
        DebugLog(4, L"%s", message.c_str());
        std::string got = ReadBytes(L"C:\\QK.benchmark.txt");
        std::string want = "<" + std::string(row.kept - 1, 'x') + "\r\n";
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
    // The format itself may be the long text.
    DeleteAllLogs();
    std::wstring format(20000, L'y');
    // The format with no arguments is cut the same way.
    DebugLog(4, format.c_str());
    EXPECT_EQ(ReadBytes(L"C:\\QK.benchmark.txt"), std::string(16383, 'y') + "\r\n");
}

TEST_F(DebugLogTest, AppendsToWhatIsThere)
{
    // The earlier content must survive: the log file is opened for appending, not rewritten.
    ASSERT_TRUE(WriteBytes(L"C:\\QK.cb.txt", "earlier\r\n"));
    DebugLog(3, L"first");
    // The embedded line break turns one call into two CR LF lines.
    DebugLog(3, L"second\nwith a break");
    EXPECT_EQ(ReadBytes(L"C:\\QK.cb.txt"), "earlier\r\nfirst\r\nsecond\r\nwith a break\r\n");
}

// Lines a thread logs under a hold stand in the log where they are written out, in their order
// and each in its channel's file, whatever other threads logged meanwhile; the hold ends with its
// scope, and a thread without one writes at once.
TEST_F(DebugLogTest, HeldLinesAreWrittenWhereTheyAreTaken)
{
    HeldLogLines held;
    DebugLog(1, L"before");
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            {
                // While this hold lives, lines this thread logs go into held instead of a file, on
                // any channel.
                LogHold hold(*static_cast<HeldLogLines*>(p));
                DebugLog(1, L"held %d", 1);
                DebugLog(0, L"held for the monitor");
                DebugLog(1, L"held %d\nof two lines", 2);
            }
            // The hold's scope has ended, so this line goes straight to the file.
            DebugLog(1, L"after the hold");
            return 0;
        },
        &held, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // Joining the worker before logging "meanwhile" fixes the order of the file's lines.
    ASSERT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
    CloseHandle(worker);
    DebugLog(1, L"meanwhile");
    EXPECT_EQ(ReadBytes(L"C:\\QK.gui.txt"), "before\r\nafter the hold\r\nmeanwhile\r\n");
    // The held channel 0 line must not have created the monitor file yet.
    EXPECT_FALSE(FileExists(L"C:\\QK.mon.txt")) << "nothing held is written before it is taken";
    ASSERT_EQ(held.lines.size(), 3u);

    // Writes each held line to its own channel's file in the order taken and empties held, so
    // "last" lands after them.
    WriteHeldLines(held);
    DebugLog(1, L"last");
    EXPECT_TRUE(held.lines.empty());
    EXPECT_EQ(ReadBytes(L"C:\\QK.gui.txt"),
              "before\r\nafter the hold\r\nmeanwhile\r\nheld 1\r\nheld 2\r\nof two lines\r\nlast\r\n");
    EXPECT_EQ(ReadBytes(L"C:\\QK.mon.txt"), "held for the monitor\r\n");
}

TEST_F(DebugLogTest, UnwritableFileDropsTheLineSilently)
{
    // A folder in the file's place cannot be opened for appending.
    ASSERT_TRUE(CreateDirectoryW(L"C:\\QK.bm.txt", nullptr));
    DebugLog(2, L"dropped");
    DWORD attributes = GetFileAttributesW(L"C:\\QK.bm.txt");
    RemoveDirectoryW(L"C:\\QK.bm.txt");
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(DebugLogTest, SwitchIsNotReadAgainWhileRunning)
{
    RegValueGuard guard(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug");
    // Stands for the value read at start; the registry is turned on only afterwards, and DebugLog
    // must not notice.
    SetDebugSwitch(0);  // as read at start
    SetRegDword(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", 1);
    DebugLog(1, L"not yet");
    EXPECT_FALSE(FileExists(L"C:\\QK.gui.txt"));
}

// Only a REG_DWORD of 4 bytes counts, and its value passes through unchanged, 7 staying 7; a
// string, 8 bytes of binary or no value give 0.
TEST(ReadEnableDebug, OnlyA4ByteDwordCounts)
{
    RegValueGuard guard(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug");
    DWORD one = 1, seven = 7, zero = 0;
    unsigned char eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    struct Row {
        const char* label;
        DWORD type;
        const void* data;
        DWORD size;
        DWORD want;
    } rows[] = {
        {"missing", REG_NONE, nullptr, 0, 0},
        {"dword 1", REG_DWORD, &one, 4, 1},
        {"dword 7", REG_DWORD, &seven, 4, 7},
        {"dword 0", REG_DWORD, &zero, 4, 0},
        {"string \"1\"", REG_SZ, L"1", 4, 0},
        {"binary of 8 bytes", REG_BINARY, eight, 8, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        DeleteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug");
        if (row.data) SetRegRaw(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", row.type, row.data, row.size);
        EXPECT_EQ(ReadEnableDebug(), row.want);
    }
}

// Programs read the switch at start: two runs with debugging on leave both runs' lines, the
// first run's first; a run with it off or malformed leaves no file.
TEST(DebugLogProgramRuns, SwitchReadAtStartAndLinesAppendAcrossRuns)
{
    RegValueGuard guard(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug");
    DeleteAllLogs();

    SetRegDword(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", 1);
    ASSERT_EQ(RunSelf(L"--log 0 \"first run\"", L"C:\\"), 0);
    ASSERT_EQ(RunSelf(L"--log 0 \"second run\"", L"C:\\"), 0);
    EXPECT_EQ(ReadBytes(L"C:\\QK.mon.txt"), "first run\r\nsecond run\r\n");

    DeleteAllLogs();
    SetRegDword(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", 0);
    ASSERT_EQ(RunSelf(L"--log 0 off", L"C:\\"), 0);
    EXPECT_FALSE(FileExists(L"C:\\QK.mon.txt")) << "EnableDebug 0";

    // A REG_SZ "1" counts as malformed and leaves debugging off for that run.
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug", L"1");
    ASSERT_EQ(RunSelf(L"--log 0 malformed", L"C:\\"), 0);
    EXPECT_FALSE(FileExists(L"C:\\QK.mon.txt")) << "EnableDebug as a string";

    DeleteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"EnableDebug");
    ASSERT_EQ(RunSelf(L"--log 0 absent", L"C:\\"), 0);
    EXPECT_FALSE(FileExists(L"C:\\QK.mon.txt")) << "EnableDebug absent";
    DeleteAllLogs();
}

TEST_F(DebugLogTest, DeviceBanner)
{
    RegValueGuard name(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kOemInfoValue);
    RegValueGuard width(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenWidthValue);
    RegValueGuard height(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenHeightValue);
    // The banner reads the device name and screen size from these registry values.
    SetRegString(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kOemInfoValue, L"Torvane Test PDA");
    SetRegDword(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenWidthValue, 240);
    SetRegDword(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenHeightValue, 320);

    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_TRUE(GetVersionExW(&version));

    LogDeviceInfo(4);
    // Dash lines frame the device name, the OS major.minor from GetVersionExW, and the screen size
    // as width x height.
    std::string want = "-----------------\r\nDevice name [Torvane Test PDA]\r\nOS version " +
                       std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
                       "\r\nScreen size: 240x320\r\n-----------------\r\n";
    EXPECT_EQ(ReadBytes(L"C:\\QK.benchmark.txt"), want);
}

}  // namespace
