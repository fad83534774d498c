// Benchmark end to end, inside a booted device (run-e2e.sh makes one per screen profile): the
// view and compare pages without a stored result, a whole run started from Quikora's benchmark
// page with its progress lines read from the list box, the stored result against the log, a
// second start, the pages opened from Quikora afterwards, and leaving with the left soft key
// after and during a run. Screenshots of the run page are saved for people to look at.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control.h"
#include "device_state.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kFolder[] = L"C:\\Program Files\\Quikora\\";
constexpr wchar_t kLogFile[] = L"C:\\QK.benchmark.txt";
constexpr wchar_t kQuikoraLog[] = L"C:\\QK.gui.txt";
constexpr wchar_t kProductKey[] = L"Software\\Torvane\\Quikora";
constexpr DWORD kLimitMs = 20000;
// A whole run on a loaded shared machine; the measured time is in the README.
constexpr DWORD kRunLimitMs = 90000;

std::wstring InFolder(const wchar_t* name) { return std::wstring(kFolder) + name; }
const std::wstring kBenchmark = InFolder(L"Benchmark.exe");
const std::wstring kResultFile = InFolder(L"benchmark.dat");

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

using device::DeviceValue;

void SetProductDword(const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, name, REG_DWORD, &value, sizeof value);
}

int CountLog(const std::string& prefix) { return CountLinesStartingWith(kLogFile, prefix); }

std::wstring ShotPath(const std::wstring& name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    return dir.empty() ? std::wstring() : JoinPath(dir, name + L".png");
}

void SaveShot(const std::wstring& name)
{
    const std::wstring path = ShotPath(name);
    if (path.empty())
        return;
    const int w = static_cast<int>(DeviceValue(L"ScreenWidth"));
    const int h = static_cast<int>(DeviceValue(L"ScreenHeight"));
    std::wstring error;
    EXPECT_TRUE(SavePng(CaptureScreenRect(RECT{0, 0, w, h}), path, &error)) << Narrow(error);
}

// The list box's lines, read through the list box itself (the text is carried across processes).
std::vector<std::wstring> ListLines(HWND list)
{
    std::vector<std::wstring> lines;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, i, 0);
        std::wstring text(length > 0 ? length : 0, L'\0');
        std::vector<wchar_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1);
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer.data()));
        lines.emplace_back(buffer.data());
    }
    return lines;
}

int CountTopWindows(const wchar_t* className)
{
    int count = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
         w = FindWindowExW(nullptr, w, className, nullptr))
        ++count;
    return count;
}

// The left soft key as the device delivers it: through the program's queue to its menu bar.
void LeftSoftKey(HWND window)
{
    PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
    PostMessageW(window, WM_KEYUP, VK_F1, 0xC0000001);
}

// The lines a complete run leaves in the list, in order (the times are checked apart).
std::vector<std::wstring> ExpectedRunLines()
{
    const wchar_t* tests[] = {
        L" 1/12 CPU #1: FFT 4K",          L" 2/12 CPU #2: 64KxEuclid GCD", L" 3/12 CPU #3: 64KxTrig.Test",
        L" 4/12 CPU #4: 1xJPG decode",    L" 5/12 RAM #1: 48KxMALLOC 1K",  L" 6/12 STO #1: 1KxWriteFile 1K",
        L" 7/12 STO #2: 5xWriteFile 128K", L" 8/12 STO #3: 10xCreateFile",  L" 9/12 VID #1: 25xBitBlt",
        L"10/12 VID #2: 20xStretchBlt",   L"11/12 VID #3: 100xDrawText",   L"12/12 VID #4: 300xFillRect"};
    std::vector<std::wstring> lines{L"Benchmark running, please wait..."};
    for (const wchar_t* test : tests) {
        lines.push_back(L"------------");
        lines.push_back(test);
        lines.push_back(L"Time: * ms");
    }
    for (int i = 0; i < 12; ++i)
        lines.push_back(L"");
    lines.push_back(L"             ****************");
    lines.push_back(L"               Finished  ");
    lines.push_back(L"             ****************");
    lines.push_back(L"");
    lines.push_back(L"      Tap View or Compare.");
    lines.push_back(L"");
    lines.push_back(L"");
    lines.push_back(L"    Quikora 2.0 - www.torvane.example");
    return lines;
}

bool IsTimeLine(const std::wstring& line, int* ms)
{
    return swscanf(line.c_str(), L"Time: %d ms", ms) == 1 && *ms >= 0;
}

struct StoredResult {
    std::wstring name;
    double scores[4];
    SYSTEMTIME time;
};
bool ReadStoredResult(StoredResult* out)
{
    const std::string bytes = ReadFileBytes(kResultFile);
    if (bytes.size() != 568)
        return false;
    out->name.assign(reinterpret_cast<const wchar_t*>(bytes.data()));
    memcpy(out->scores, bytes.data() + 520, sizeof out->scores);
    memcpy(&out->time, bytes.data() + 552, sizeof out->time);
    return true;
}

// The window fills the area below the taskbar and ends where its menu bar begins.
void ExpectBetweenTaskbarAndMenuBar(HWND window)
{
    RECT frame{}, taskbar{}, bar{};
    ASSERT_TRUE(GetWindowRect(window, &frame));
    HWND shellBar = FindWindowW(L"HHTaskbar", L"");
    ASSERT_NE(shellBar, nullptr);
    GetWindowRect(shellBar, &taskbar);
    EXPECT_EQ(frame.top, taskbar.bottom) << "below the taskbar";
    EXPECT_EQ(frame.right - frame.left, static_cast<LONG>(DeviceValue(L"ScreenWidth")));
    HWND menuBar = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w; w = FindWindowExW(nullptr, w, nullptr, nullptr))
        if (GetWindow(w, GW_OWNER) == window && IsWindowVisible(w))
            menuBar = w;
    ASSERT_NE(menuBar, nullptr) << "the menu bar";
    GetWindowRect(menuBar, &bar);
    EXPECT_EQ(frame.bottom, bar.top) << "above the menu bar";
    EXPECT_EQ(bar.bottom, static_cast<LONG>(DeviceValue(L"ScreenHeight")));
}

class Benchmark : public testing::Test {
protected:
    void SetUp() override
    {
        SetProductDword(L"EnableDebug", 1);
        DeleteFileW(kLogFile);
    }
    void TearDown() override
    {
        for (Process* p : {&bench, &quikora})
            if (p->Valid() && p->IsRunning())
                p->Terminate();
    }

    HWND StartBenchmark(const wchar_t* option)
    {
        bench = StartProgram(kBenchmark, option);
        if (!bench.Valid())
            return nullptr;
        return WaitForWindow(L"BENCHMARK", L"Benchmark", kLimitMs, bench.Id());
    }

    // Waits for a whole run on the window: true once both page buttons are enabled. At that
    // moment the list must already hold the closing banner.
    bool WaitForRunEnd(HWND window, std::vector<std::wstring>* lines)
    {
        const bool ended = WaitUntil(
            [&] {
                const std::vector<HWND> buttons = ChildrenOfClass(window, L"GButton");
                return buttons.size() == 2 && IsWindowEnabled(buttons[0]) && IsWindowEnabled(buttons[1]);
            },
            kRunLimitMs, 100);
        const std::vector<HWND> lists = ChildrenOfClass(window, L"ListBox");
        if (lists.size() == 1)
            *lines = ListLines(lists[0]);
        return ended;
    }

    Process bench;
    Process quikora;
};

// --- no stored result ------------------------------------------------------------------------

TEST_F(Benchmark, ViewAndCompareWithoutAResultTellTheUserAndEnd)
{
    DeleteFileW(kResultFile.c_str());
    struct Row {
        const wchar_t* option;
        const wchar_t* text;
    };
    const Row rows[] = {
        {L"-view", L"There is no benchmark result yet. Run the benchmark first."},
        {L"-COMPARE", L"There is no benchmark result to compare yet. Run the benchmark first."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.option));
        ASSERT_NE(StartBenchmark(row.option), nullptr);
        HWND box = WaitForMessageBox(L"Quikora", kLimitMs, bench.Id());
        ASSERT_NE(box, nullptr) << "the message box";
        EXPECT_EQ(MessageBoxText(box), row.text);
        ASSERT_TRUE(PressMessageBoxButton(box, IDOK));
        const auto code = bench.WaitForExit(kLimitMs);
        ASSERT_TRUE(code.has_value()) << "the program ends after the message";
        EXPECT_EQ(*code, 0u);
    }
    EXPECT_FALSE(Exists(kResultFile));
}

// --- a whole run -------------------------------------------------------------------------------

TEST_F(Benchmark, RunFromQuikorasPageStoresTheScoresOfItsLog)
{
    DeleteFileW(kResultFile.c_str());
    DeleteFileW(kQuikoraLog);
    const std::wstring profile = WindowsPathFromEnv(L"QK_PROFILE").empty() ? L"device" : WindowsPathFromEnv(L"QK_PROFILE");

    // Quikora's benchmark page: its first line starts Benchmark with "-run".
    quikora = StartProgram(InFolder(L"Quikora.exe"));
    ASSERT_TRUE(quikora.Valid());
    HWND main = WaitForWindow(L"QUIKORA", L"Quikora", kLimitMs, quikora.Id());
    ASSERT_NE(main, nullptr);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(PressKey(main, VK_DOWN));
    ASSERT_TRUE(PressKey(main, VK_RETURN));
    ASSERT_TRUE(WaitUntil([] { return CountLinesStartingWith(kQuikoraLog, "currp 6") > 0; }, kLimitMs))
        << "Quikora's benchmark page";
    ASSERT_TRUE(PressKey(main, VK_RETURN));

    HWND window = WaitForWindow(L"BENCHMARK", L"Benchmark", kLimitMs);
    ASSERT_NE(window, nullptr) << "Benchmark started from Quikora";
    ASSERT_TRUE(WaitUntil([] { return CountLog("page: 0") == 1; }, kLimitMs)) << "the run page";
    DWORD pid = WindowProcessId(window);
    ExpectBetweenTaskbarAndMenuBar(window);

    // During the run: a picture, and a second start that only brings the first forward.
    ASSERT_TRUE(WaitUntil([] { return CountLog("Time: ") >= 3; }, kRunLimitMs)) << "three tests done";
    SaveShot(L"benchmark-run-during");
    SetForegroundWindow(main);  // the user is back in Quikora
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }, kLimitMs));
    Process second = StartProgram(kBenchmark, L"-view");
    ASSERT_TRUE(second.Valid());
    const auto secondCode = second.WaitForExit(kLimitMs);
    ASSERT_TRUE(secondCode.has_value()) << "the second start ends at once";
    EXPECT_EQ(*secondCode, 0u);
    EXPECT_EQ(CountTopWindows(L"BENCHMARK"), 1) << "no second window";
    EXPECT_EQ(CountLog("page: "), 1) << "no second page or worker";
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, kLimitMs)) << "the first is in front";

    std::vector<std::wstring> lines;
    ASSERT_TRUE(WaitForRunEnd(window, &lines)) << "both buttons enabled";
    const std::vector<std::wstring> want = ExpectedRunLines();
    ASSERT_EQ(lines.size(), want.size()) << "the banner is in the list when the buttons are enabled";
    std::vector<int> times;
    for (size_t i = 0; i < want.size(); ++i) {
        int ms = -1;
        if (want[i] == L"Time: * ms") {
            EXPECT_TRUE(IsTimeLine(lines[i], &ms)) << "line " << i << ": " << Narrow(lines[i]);
            times.push_back(ms);
        } else {
            EXPECT_EQ(lines[i], want[i]) << "line " << i;
        }
    }
    SaveShot(L"benchmark-run-done");

    // benchmark.dat against the log: each test's IM line, the category sums in their order, and
    // the Results line with the cut times.
    StoredResult stored{};
    ASSERT_TRUE(ReadStoredResult(&stored)) << "benchmark.dat of 568 bytes";
    EXPECT_FALSE(stored.name.empty()) << "the device name";
    EXPECT_GE(stored.time.wYear, 2020);
    double im[12];
    for (int i = 0; i < 12; ++i) {
        im[i] = -1;
        for (const std::string& line : ReadTextLines(kLogFile)) {
            int index = -1;
            double score = 0;
            if (sscanf(line.c_str(), "IM[%d] = %lf", &index, &score) == 2 && index == i)
                im[i] = score;
        }
        ASSERT_GE(im[i], 0.0) << "IM line " << i;
        ASSERT_EQ(times.size(), 12u);
        const double reference[] = {1000, 1000, 1000, 1000, 1000, 500, 200, 200, 300, 300, 300, 300};
        const double t = times[i] > reference[i] ? reference[i] : times[i];
        EXPECT_NEAR(im[i], 10 - t / reference[i] * 10, 0.006) << "test " << i << " from its listed time";
    }
    EXPECT_NEAR(stored.scores[0], (im[3] + im[2] + im[1] + im[0]) * 0.25, 0.006);
    EXPECT_NEAR(stored.scores[1], im[4], 0.006);
    EXPECT_NEAR(stored.scores[2], (im[7] + im[6] + im[5]) * (1.0 / 3.0), 0.006);
    EXPECT_NEAR(stored.scores[3], (im[11] + im[10] + im[9] + im[8]) * 0.25, 0.006);
    int resultsLines = 0;
    for (const std::string& line : ReadTextLines(kLogFile)) {
        const size_t bar = line.find(" | ");
        if (line.rfind("Results: ", 0) != 0 || bar == std::string::npos)
            continue;
        ++resultsLines;
        double c[4];
        ASSERT_EQ(sscanf(line.c_str() + bar, " | %lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3]), 4) << line;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(stored.scores[k], c[k], 1e-6) << "category " << k;
    }
    EXPECT_EQ(resultsLines, 1);
    EXPECT_FALSE(Exists(InFolder(L"benchmark.tmp"))) << "no temporary file after the run";

    // The View button opens the view page on the stored result; the left soft key ends it.
    const std::vector<HWND> buttons = ChildrenOfClass(window, L"GButton");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(WindowText(buttons[0]), L"View");
    EXPECT_EQ(WindowText(buttons[1]), L"Compare");
    ASSERT_TRUE(Tap(buttons[0], POINT{5, 5}));
    ASSERT_TRUE(WaitUntil([] { return CountLog("page: 1") == 1; }, kLimitMs)) << "the view page";
    EXPECT_TRUE(ChildrenOfClass(window, L"ListBox").empty()) << "the run page's list is gone";
    // The page is logged before its controls are made: wait for the snapshot button itself.
    EXPECT_TRUE(WaitUntil([&] { return ChildrenOfClass(window, L"GButton").size() == 1u; }, kLimitMs))
        << "the snapshot button";
    const std::string before = ReadFileBytes(kResultFile);
    LeftSoftKey(window);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, kLimitMs), WAIT_OBJECT_0) << "the left soft key ends it";
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ReadFileBytes(kResultFile), before);

    // Quikora's other two lines open the view and the compare page on that result.
    struct Row {
        const char* pageLine;
        const char* option;
    };
    for (const Row& row : {Row{"page: 1", "-view"}, Row{"page: 2", "-compare"}}) {
        SCOPED_TRACE(row.option);
        const int opened = CountLog(row.pageLine);
        const int compareLines = CountLog("Compare data [");
        ASSERT_TRUE(PressKey(main, VK_DOWN));
        ASSERT_TRUE(PressKey(main, VK_RETURN));
        HWND page = WaitForWindow(L"BENCHMARK", L"Benchmark", kLimitMs);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return CountLog(row.pageLine) > opened; }, kLimitMs));
        EXPECT_EQ(FindMessageBox(L"Quikora", WindowProcessId(page)), nullptr) << "the result is there";
        EXPECT_EQ(ChildrenOfClass(page, L"GButton").size(), std::string(row.option) == "-view" ? 1u : 3u);
        EXPECT_EQ(CountLog("Compare data ["), compareLines + 3) << "the shipped table, read at start";
        LeftSoftKey(page);
        EXPECT_TRUE(WaitForWindowGone(page, kLimitMs));
    }
}

// --- the run page on this screen ----------------------------------------------------------------

TEST_F(Benchmark, RunPageOnThisScreen)
{
    HWND window = StartBenchmark(L"-run");
    ASSERT_NE(window, nullptr);
    ExpectBetweenTaskbarAndMenuBar(window);
    const int w = static_cast<int>(DeviceValue(L"ScreenWidth"));
    const int h = static_cast<int>(DeviceValue(L"ScreenHeight"));
    const int f = w >= 480 ? 2 : 1;
    const std::vector<HWND> lists = ChildrenOfClass(window, L"ListBox");
    ASSERT_EQ(lists.size(), 1u);
    RECT list{};
    GetWindowRect(lists[0], &list);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&list), 2);
    EXPECT_EQ(list.left, 5 * f);
    EXPECT_EQ(list.top, 5 * f);
    EXPECT_EQ(list.right - list.left, w - 10 * f);
    // The list box keeps whole lines (as on the device): up to one line shorter than asked.
    const LRESULT item = SendMessageW(lists[0], LB_GETITEMHEIGHT, 0, 0);
    EXPECT_LE(list.bottom - list.top, 140 * f);
    EXPECT_GT(list.bottom - list.top, 140 * f - item - 4 * f) << "item height " << item;
    RECT logo{};
    const std::vector<HWND> pictures = ChildrenOfClass(window, L"PictureBox");
    ASSERT_EQ(pictures.size(), 1u);
    GetWindowRect(pictures[0], &logo);
    if (h >= w)
        EXPECT_EQ(logo.right - logo.left, 150 * f) << "the logo in portrait";
    else
        EXPECT_EQ(logo.right - logo.left, 0) << "no logo in landscape";

    ASSERT_TRUE(WaitUntil([] { return CountLog("Time: ") >= 4; }, kRunLimitMs)) << "four tests done";
    SaveShot(L"benchmark-run-during");
    std::vector<std::wstring> lines;
    ASSERT_TRUE(WaitForRunEnd(window, &lines));
    EXPECT_EQ(lines.size(), ExpectedRunLines().size());
    SaveShot(L"benchmark-run-done");

    // Turning a portrait screen lays the page out for the new width; the logo stays where the
    // portrait layout put it.
    if (h > w) {
        LRESULT taken = 0;
        ASSERT_TRUE(device::SendShellCommand(L"rotate landscape", kLimitMs, &taken) && taken);
        struct Restore {
            ~Restore()
            {
                LRESULT ignored = 0;
                device::SendShellCommand(L"rotate portrait", kLimitMs, &ignored);
            }
        } restore;
        EXPECT_TRUE(WaitUntil([&] {
            RECT r{};
            GetWindowRect(lists[0], &r);
            return r.right - r.left == h - 10 * f;
        })) << "the list spans the landscape width";
        const std::vector<HWND> buttons = ChildrenOfClass(window, L"GButton");
        ASSERT_EQ(buttons.size(), 2u);
        RECT second{};
        GetWindowRect(buttons[1], &second);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&second), 2);
        EXPECT_EQ(second.left, h / 2 + 2 * f) << "the Compare button in the right half";
        RECT logoNow{};
        GetWindowRect(pictures[0], &logoNow);
        EXPECT_EQ(logoNow.right - logoNow.left, 150 * f);
        // The page's repaint in the new shape draws the controls again over it.
        EXPECT_TRUE(WaitUntil([&] {
            const Bitmap shown = CaptureClient(lists[0]);
            return !shown.Empty() &&
                   CountPixels(shown, RECT{0, 0, shown.width, shown.height}, Opaque(255, 255, 255)) >
                       static_cast<size_t>(shown.width) * shown.height / 2;
        })) << "the list is drawn";
        SaveShot(L"benchmark-run-turned");
    }

    LeftSoftKey(window);
    const auto code = bench.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

// --- leaving during a run ----------------------------------------------------------------------

TEST_F(Benchmark, LeavingDuringARunKeepsTheStoredResult)
{
    // An earlier result, written by hand.
    std::string bytes(568, '\0');
    const wchar_t name[] = L"Earlier";
    memcpy(bytes.data(), name, sizeof name);
    const double scores[4] = {10, 5, 0, 2.5};
    memcpy(bytes.data() + 520, scores, sizeof scores);
    FILE* f = _wfopen(kResultFile.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), bytes.size(), 1, f);
    fclose(f);

    HWND window = StartBenchmark(L"-run");
    ASSERT_NE(window, nullptr);
    // In the middle of the storage tests, with the temporary file in use.
    ASSERT_TRUE(WaitUntil([] { return CountLog(" 7/12 STO #2") == 1; }, kRunLimitMs, 1));
    LeftSoftKey(window);
    const auto code = bench.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value()) << "the program ends during the run";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(ReadFileBytes(kResultFile), bytes) << "the stored result is untouched";
    EXPECT_FALSE(Exists(InFolder(L"benchmark.tmp")));
    EXPECT_FALSE(Exists(kResultFile + L".new"));
    EXPECT_EQ(CountLog("Leaving: waiting for the worker to stop."), 1) << "left while the worker ran";
    EXPECT_EQ(CountLog("Run stopped"), 1);
    EXPECT_EQ(CountLog("IM["), 0) << "nothing scored";
}

// --- the install folder read-only ------------------------------------------------------------

// Run by run-e2e.sh once it has made the install folder refuse new files: the storage tests say
// that their file cannot be created instead of showing a time, and the run says that its result
// was not stored and what View shows; benchmark.dat stays as it was.
TEST_F(Benchmark, ReadOnlyInstallFolderShowsWhatDidNotRunAndStoresNothing)
{
    ASSERT_NE(_wgetenv(L"QK_INSTALL_READONLY"), nullptr) << "run through run-e2e.sh";
    const bool hadResult = Exists(kResultFile);
    const std::string before = ReadFileBytes(kResultFile);
    ASSERT_FALSE(CreateDirectoryW(InFolder(L"probe").c_str(), nullptr)) << "the folder takes new entries";

    HWND window = StartBenchmark(L"-run");
    ASSERT_NE(window, nullptr);
    std::vector<std::wstring> lines;
    ASSERT_TRUE(WaitForRunEnd(window, &lines)) << "the run ends and its buttons are enabled";
    SaveShot(L"benchmark-run-readonly");
    // The first line, then three lines a test: the dashes, the test, its time or what kept it.
    ASSERT_GE(lines.size(), 37u);
    int timeLines = 0;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const std::wstring& outcome = lines[1 + i * 3 + 2];
        int ms = -1;
        if (i >= 5 && i <= 7) {
            EXPECT_EQ(outcome, L"STO #" + std::to_wstring(i - 4) + L": benchmark.tmp cannot be created");
        } else {
            EXPECT_TRUE(IsTimeLine(outcome, &ms)) << Narrow(outcome);
        }
    }
    for (const std::wstring& line : lines) {
        int ms = -1;
        timeLines += IsTimeLine(line, &ms);
        EXPECT_EQ(line.find(L"Finished"), std::wstring::npos) << "not told it went well";
    }
    EXPECT_EQ(timeLines, 9) << "no time for the three tests that could not run";
    const std::vector<std::wstring> want = {
        L"               Not stored  ", L"             ****************", L"", L"  The result was not stored.",
        L"  The program folder is read-only.",
        hadResult ? L"  View shows the earlier result." : L"  View has no result to show.", L"",
        L"    Quikora 2.0 - www.torvane.example"};
    ASSERT_GE(lines.size(), want.size());
    const std::vector<std::wstring> end(lines.end() - want.size(), lines.end());
    EXPECT_EQ(end, want);

    // Logged: the three tests without their file, the scores, the result not saved.
    EXPECT_EQ(CountLog("WriteFile 1024: "), 1);
    EXPECT_EQ(CountLog("WriteFile 131072: "), 1);
    EXPECT_EQ(CountLog("CreateFile: "), 1);
    EXPECT_EQ(CountLog("IM["), 12);
    EXPECT_EQ(CountLog("Result not saved: "), 1);
    EXPECT_EQ(Exists(kResultFile), hadResult);
    EXPECT_EQ(ReadFileBytes(kResultFile), before) << "benchmark.dat byte for byte as before";

    LeftSoftKey(window);
    const auto code = bench.WaitForExit(kLimitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

}  // namespace
