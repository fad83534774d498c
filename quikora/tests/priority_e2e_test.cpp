// One request end to end, on a booted device with Priowatch running: a tap on "+" of a task row
// raises the program one level, moves the row's knob, writes Settings.db and has Priowatch set
// the running program's threads before the tap returns; a copy started later gets the saved level
// on Priowatch's next pass; at the ends of the range the buttons change nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device_state.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kInstall[] = L"C:\\Program Files\\Quikora\\";
constexpr wchar_t kGuiLog[] = L"C:\\QK.gui.txt";
constexpr wchar_t kMonitorLog[] = L"C:\\QK.mon.txt";
constexpr wchar_t kHelperExe[] = L"qk_task_helper.exe";
constexpr DWORD kLimitMs = 20000;
// One Priowatch pass is 20 s; a program started just after a pass waits for the next one.
constexpr DWORD kPassLimitMs = 30000;
constexpr size_t kRecordBytes = 602;

std::wstring InstallPath(const wchar_t* file) { return std::wstring(kInstall) + file; }

// The saved level of the program named exe in Settings.db, or -1 when it is not there.
int SavedLevel(const std::string& db, const wchar_t* exe)
{
    if (db.size() < 2)
        return -1;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(db[i]); };
    const size_t count = byte(0) | (byte(1) << 8);
    for (size_t i = 0; i < count && 2 + (i + 1) * kRecordBytes <= db.size(); ++i) {
        const auto record = [&](size_t at) { return byte(2 + i * kRecordBytes + at); };
        std::wstring name;
        for (int c = 0; c < 20; ++c) {
            const wchar_t ch = static_cast<wchar_t>(record(40 + 2 * c) | (record(41 + 2 * c) << 8));
            if (!ch)
                break;
            name.push_back(ch);
        }
        if (name == exe)
            return record(kRecordBytes - 2) | (record(kRecordBytes - 1) << 8);
    }
    return -1;
}

// What the device's levels read back as on this desktop (the platform layer's table).
int DesktopPriority(int level)
{
    static const int kTable[8] = {15, 2, 1, 0, -1, -2, -15, -15};
    return kTable[level];
}

void SetProductDword(const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Torvane\\Quikora", name, REG_DWORD, &value, sizeof value);
}

using device::DeviceValue;

Process StartHelper(const wchar_t* title)
{
    const std::wstring exe = JoinPath(WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), kHelperExe);
    Process helper = StartProgram(exe, QuoteArgument(std::wstring(L"--title=") + title) + L" --threads=2");
    if (helper.Valid() && !WaitForWindow(L"QKTASKHELPER", title, kLimitMs, helper.Id()))
        helper.Terminate();  // the caller sees a process that is not running
    return helper;
}

class PriorityRequest : public testing::Test {
protected:
    void SetUp() override
    {
        scale = DeviceValue(L"ScreenWidth") >= 480 ? 2 : 1;
        SetProductDword(L"EnableDebug", 1);
        DeleteFileW(kGuiLog);
        DeleteFileW(kMonitorLog);
        DeleteFileW(InstallPath(L"Settings.db").c_str());

        monitor = StartProgram(InstallPath(L"Priowatch.exe"));
        ASSERT_TRUE(monitor.Valid());
        ASSERT_TRUE(WaitUntil([] { return FindWindowW(L"PRIOWATCH", L"Priowatch") != nullptr; }, kLimitMs))
            << "Priowatch is running";
        helper = StartHelper(L"Busy helper");
        ASSERT_TRUE(helper.Valid() && helper.IsRunning()) << "the helper shows its window";
        ASSERT_TRUE(AllThreadsAtPriority(helper.Id(), 0)) << "the helper starts at the normal level";

        const int lists = CountLinesStartingWith(kGuiLog, "-GetProcessList done");
        quikora = StartProgram(InstallPath(L"Quikora.exe"));
        ASSERT_TRUE(quikora.Valid());
        window = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, quikora.Id());
        ASSERT_NE(window, nullptr);
        // The tasks page: the menu's first line; its list is read after start-up, beside it.
        ASSERT_TRUE(Tap(window, POINT{100 * scale, 20 * scale}));
        ASSERT_TRUE(WaitUntil([] { return CountLinesStartingWith(kGuiLog, "currp 1") > 0; }, kLimitMs));
        ASSERT_TRUE(WaitUntil([&] { return CountLinesStartingWith(kGuiLog, "-GetProcessList done") > lists; },
                              kLimitMs))
            << "the task list after start-up";
        row = HelperLine();
        ASSERT_GE(row, 0) << "the helper is listed";
        ASSERT_LT(row, VisibleRows()) << "the helper's line is on the first screen";
    }

    void TearDown() override
    {
        for (Process* p : {&quikora, &helper, &monitor})
            if (p->Valid() && p->IsRunning())
                p->Terminate();
    }

    // The helper's line in the last list that GetProcessList logged.
    int HelperLine() const
    {
        int line = -1;
        const std::string tag = "][qk_task_helper.exe][running=1]";
        for (const std::string& text : ReadTextLines(kGuiLog)) {
            if (text.rfind("GetProcessList [", 0) == 0 && text.find(tag) != std::string::npos)
                line = std::stoi(text.substr(16));
            if (text.rfind("+GetProcessList call.", 0) == 0)
                line = -1;
        }
        return line;
    }

    int TaskCount() const
    {
        int count = 0;
        for (const std::string& text : ReadTextLines(kGuiLog))
            if (text.rfind("GetProcessList All Tasks (running+db) = ", 0) == 0)
                count = std::stoi(text.substr(40));
        return count;
    }

    // Rows that fit between the list's top and the buttons (row pitch 40, buttons 30 high).
    int VisibleRows() const
    {
        const int height = static_cast<int>(DeviceValue(L"ScreenHeight"));
        return (height - 2 * 26 * scale - 30 * scale) / (40 * scale);
    }

    // The right edge of a task row: the list leaves room for its scrollbar when it has one.
    int RowRight() const
    {
        const int width = static_cast<int>(DeviceValue(L"ScreenWidth"));
        return TaskCount() > VisibleRows() ? width - 20 * scale : width;
    }

    // "+" and "-" sit in the lower half of the row, half a row from each end.
    POINT Plus() const { return POINT{RowRight() - 10 * scale, row * 40 * scale + 30 * scale}; }
    POINT Minus() const { return POINT{30 * scale, row * 40 * scale + 30 * scale}; }

    // A tap on "+" or "-" that changes the level, waited for until the program has logged the
    // change, which it does after Priowatch answered. (While Quikora waits for Priowatch it takes
    // messages sent to it, so the driver's own end-of-handling probe returns early here.)
    bool StepTap(POINT at)
    {
        const int before = CountLinesStartingWith(kGuiLog, "ChangeTaskPriority [");
        return Tap(window, at) &&
               WaitUntil([&] { return CountLinesStartingWith(kGuiLog, "ChangeTaskPriority [") > before; }, kLimitMs);
    }

    // Left edge of the knob's purple in the row's slider band, once the picture holds, or -1 when
    // no knob shows. The band runs between the "-" and "+" buttons (38 px from the row's start, 18 px
    // from its end), so a knob at either end, half over a button, still shows in it.
    int KnobLeft()
    {
        int left = -1;
        WaitUntil(
            [&] {
                DWORD_PTR ignored = 0;
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
                const Bitmap b = CaptureClient(window);
                int found = -1;
                for (int x = 38 * scale; x < RowRight() - 18 * scale && found < 0; ++x)
                    for (int y = row * 40 * scale + 20 * scale; y < (row + 1) * 40 * scale; ++y)
                        if (IsPurple(b.pixel(x, y))) {
                            found = x;
                            break;
                        }
                const bool same = found == left && found >= 0;
                left = found;
                return same;
            },
            kLimitMs, 60);
        return left;
    }

    static bool IsPurple(uint32_t argb)
    {
        const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        return b > 90 && g < 70 && r > g + 30 && r < 170;
    }

    int scale = 1;
    int row = -1;
    Process monitor, helper, quikora;
    HWND window = nullptr;
};

}  // namespace

TEST_F(PriorityRequest, PlusRaisesTheProgramAndPriowatchAppliesItBeforeTheTapReturns)
{
    const int knobBefore = KnobLeft();
    ASSERT_GE(knobBefore, 0) << "the knob is drawn";
    const int refreshesBefore = CountLinesStartingWith(kMonitorLog, "CWM_QK_REFRESH");

    ASSERT_TRUE(StepTap(Plus()));
    EXPECT_TRUE(AllThreadsAtPriority(helper.Id(), DesktopPriority(2))) << "the helper's threads are at level 2";
    EXPECT_EQ(SavedLevel(ReadFileBytes(InstallPath(L"Settings.db")), kHelperExe), 2);
    EXPECT_EQ(CountLinesStartingWith(kMonitorLog, "CWM_QK_REFRESH"), refreshesBefore + 1);
    EXPECT_EQ(CountLinesStartingWith(kMonitorLog, "\tGetProcessList::Database process 0 qk_task_helper.exe 2"), 1)
        << "Priowatch read the new file";
    // Priowatch's pass writes its merge lines into the main program's log too: the pass that the
    // message started stands between the file being written and the end of the tap's handling.
    const std::vector<std::string> gui = ReadTextLines(kGuiLog);
    int saved = -1, merged = -1, done = -1;
    for (int i = 0; i < static_cast<int>(gui.size()); ++i) {
        if (gui[i] == "-SaveSettings done.")
            saved = i;
        else if (gui[i].rfind("Running tasks found: ", 0) == 0 && saved >= 0 && merged < 0)
            merged = i;
        else if (gui[i].rfind("ChangeTaskPriority [", 0) == 0)
            done = i;
    }
    EXPECT_LT(saved, merged) << "Priowatch reloaded after the file was written";
    EXPECT_LT(merged, done) << "and before the tap's handling ended";
    EXPECT_GT(KnobLeft(), knobBefore) << "the knob moved towards the high end";

    // A copy started now is set on Priowatch's next pass.
    Process later = StartHelper(L"Later helper");
    ASSERT_TRUE(later.Valid() && later.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return AllThreadsAtPriority(later.Id(), DesktopPriority(2)); }, kPassLimitMs, 200))
        << "the later copy gets its saved level within one pass";
    later.Terminate();
}

TEST_F(PriorityRequest, ButtonsAtTheEndsOfTheRangeChangeNothing)
{
    for (int level = 2; level >= 0; --level)
        ASSERT_TRUE(StepTap(Plus()));
    const std::string atTop = ReadFileBytes(InstallPath(L"Settings.db"));
    ASSERT_EQ(SavedLevel(atTop, kHelperExe), 0);
    const int knobAtTop = KnobLeft();
    ASSERT_GE(knobAtTop, 0) << "the knob shows at the high end";
    ASSERT_TRUE(Tap(window, Plus()));
    EXPECT_EQ(ReadFileBytes(InstallPath(L"Settings.db")), atTop) << "\"+\" at level 0 changes no byte";
    EXPECT_EQ(KnobLeft(), knobAtTop);

    for (int level = 0; level < 7; ++level)
        ASSERT_TRUE(StepTap(Minus()));
    const std::string atBottom = ReadFileBytes(InstallPath(L"Settings.db"));
    ASSERT_EQ(SavedLevel(atBottom, kHelperExe), 7);
    EXPECT_TRUE(AllThreadsAtPriority(helper.Id(), DesktopPriority(7)));
    const int knobAtBottom = KnobLeft();
    ASSERT_GE(knobAtBottom, 0) << "the knob shows at the low end";
    EXPECT_LT(knobAtBottom, knobAtTop);
    const int changes = CountLinesStartingWith(kGuiLog, "ChangeTaskPriority [");
    ASSERT_TRUE(Tap(window, Minus()));
    EXPECT_EQ(ReadFileBytes(InstallPath(L"Settings.db")), atBottom) << "\"-\" at level 7 changes no byte";
    EXPECT_EQ(CountLinesStartingWith(kGuiLog, "ChangeTaskPriority ["), changes);
    EXPECT_EQ(KnobLeft(), knobAtBottom);
}
