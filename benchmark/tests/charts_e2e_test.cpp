// The results pages and the snapshot end to end, inside a booted device (run-charts-e2e.sh makes
// one per screen profile): the view page after a run draws the overall bar to the height its score
// gives, the compare page steps through three devices and stops at both ends, both pages' notices
// open the maker's page in the browser, the snapshot button writes 1.jpg then 2.jpg that look like
// the screen, and with the documents folder read-only the user is told and no file appears.
// Screenshots of both pages are saved for people to look at.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "charts.h"
#include "device_state.h"
#include "jpeg_reader.h"
#include "qk/display.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr wchar_t kFolder[] = L"C:\\Program Files\\Quikora\\";
constexpr wchar_t kDocuments[] = L"C:\\My Documents\\";
constexpr DWORD kLimitMs = 20000;
constexpr DWORD kRunLimitMs = 90000;
constexpr UINT kCmdExit = 40000;

std::wstring InFolder(const wchar_t* name) { return std::wstring(kFolder) + name; }
std::wstring InDocuments(const wchar_t* name) { return std::wstring(kDocuments) + name; }
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int ScreenWidth()
{
    DWORD value = 0;
    device::ReadDeviceDword(L"ScreenWidth", &value);
    return static_cast<int>(value);
}
int ScreenHeight()
{
    DWORD value = 0;
    device::ReadDeviceDword(L"ScreenHeight", &value);
    return static_cast<int>(value);
}
ChartScale DeviceScale() { return ChartScale{ScaleFactorFor(ScreenWidth(), 0), ScaleFactorFor(ScreenHeight(), 0)}; }
bool DevicePortrait() { return ScreenHeight() >= ScreenWidth(); }

void SaveShot(const std::wstring& name)
{
    const std::wstring dir = WindowsPathFromEnv(L"QK_SHOT_DIR");
    if (dir.empty()) return;
    std::wstring error;
    EXPECT_TRUE(SavePng(CaptureScreenRect(RECT{0, 0, ScreenWidth(), ScreenHeight()}), JoinPath(dir, name + L".png"),
                        &error))
        << Narrow(error);
}

void WriteFileBytes(const std::wstring& path, const void* data, size_t size)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(f, nullptr) << Narrow(path);
    ASSERT_EQ(fwrite(data, 1, size, f), size);
    fclose(f);
}

// A benchmark.dat written by hand: the name, four scores and a run time, 568 bytes.
void WriteResult(const wchar_t* name, const double (&scores)[4])
{
    unsigned char record[568] = {};
    memcpy(record, name, wcslen(name) * 2);
    memcpy(record + 520, scores, sizeof scores);
    const WORD time[8] = {2026, 12, 4, 17, 3, 5, 0, 0};
    memcpy(record + 552, time, sizeof time);
    WriteFileBytes(InFolder(L"benchmark.dat"), record, sizeof record);
}

std::vector<double> StoredScores()
{
    std::string bytes = ReadFileBytes(InFolder(L"benchmark.dat"));
    std::vector<double> scores(4);
    if (bytes.size() == 568) memcpy(scores.data(), bytes.data() + 520, 32);
    return scores;
}

// Three devices whose overall scores are 2, 6 and 9.
void WriteCompareFile()
{
    const struct {
        const wchar_t* name;
        double scores[4];
    } rows[] = {{L"Device A", {2, 2, 2, 2}}, {L"Device B", {6, 6, 6, 6}}, {L"Device C", {9, 9, 9, 9}}};
    std::vector<unsigned char> bytes;
    for (const auto& row : rows) {
        unsigned char record[1056] = {};
        memcpy(record, row.name, wcslen(row.name) * 2);
        memcpy(record + 1024, row.scores, 32);
        bytes.insert(bytes.end(), record, record + sizeof record);
    }
    WriteFileBytes(InFolder(L"bmcompare.dat"), bytes.data(), bytes.size());
}

// A running Benchmark with its main window.
struct Benchmark {
    Process process;
    HWND window = nullptr;
};

Benchmark Start(const wchar_t* option)
{
    Benchmark b;
    b.process = StartProgram(InFolder(L"Benchmark.exe"), option);
    EXPECT_TRUE(b.process.Valid());
    b.window = WaitForWindow(L"BENCHMARK", L"Benchmark", kLimitMs, b.process.Id());
    EXPECT_NE(b.window, nullptr) << "no Benchmark window for " << Narrow(option);
    return b;
}

void Exit(Benchmark& b)
{
    PostMessageW(b.window, WM_COMMAND, kCmdExit, 0);
    EXPECT_TRUE(b.process.WaitForExit(kLimitMs).has_value());
}

RECT Client(HWND window)
{
    RECT r;
    GetClientRect(window, &r);
    return r;
}

// The topmost row of the overall bar's fill colour in the column's middle; -1 when there is none.
int FillTop(const Bitmap& shot, const RECT& column)
{
    const int x = (column.left + column.right) / 2;
    for (int y = column.top; y < column.bottom; ++y)
        if (shot.pixel(x, y) == OpaqueFromColorRef(kChartScoreFill)) return y;
    return -1;
}

// Where the fill of the overall bar begins: the row under the bar's black top outline.
int ExpectedFillTop(const RECT& column, double score)
{
    return ComputeBarGeometry(column, score, DeviceScale()).bar.top + 1;
}

// A chart's texts as the program places them in area, measured with the device's fonts (this
// process runs on the same device). Its geometry is the plot as drawn, with the band the values
// may take above it.
ChartTexts ShownTexts(const RECT& area, const double* scores, const wchar_t* const* labels)
{
    HDC screen = GetDC(nullptr);
    const ChartTexts texts =
        ComputeChartTexts(area, kChartMaxScore, kChartCategories, scores, labels, DeviceScale(), ChartMeasureOn(screen));
    ReleaseDC(nullptr, screen);
    return texts;
}

ChartGeometry ShownGeometry(const RECT& area)
{
    const double none[kChartCategories] = {};
    return ShownTexts(area, none, nullptr).geometry;
}

// The view page's overall bar column, for the window's client size.
RECT ViewScoreColumn(HWND window)
{
    RECT client = Client(window);
    ViewPageLayout layout = ComputeViewPageLayout(client.right, client.bottom, DeviceScale());
    return ShownGeometry(layout.chart).scoreBar;
}

RECT EntryScoreColumn(HWND window)
{
    RECT client = Client(window);
    ComparePageLayout layout = ComputeComparePageLayout(client.right, client.bottom, DevicePortrait(), DeviceScale());
    return ShownGeometry(layout.entryChart).scoreBar;
}

// Dark pixels (the values' black text, smoothed) in rect of shot.
int InkIn(const Bitmap& shot, const RECT& rect)
{
    int ink = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const uint32_t p = shot.pixel(x, y);
            ink += ((p >> 16) & 0xFF) < 110 && ((p >> 8) & 0xFF) < 110 && (p & 0xFF) < 110;
        }
    return ink;
}

// True once the fill in the column's middle begins where score puts it (a glyph of the value text
// may cover the first rows there) and the row above the bar is not filled.
bool BarShows(HWND window, const RECT& column, double score)
{
    const int want = ExpectedFillTop(column, score);
    return WaitUntil([&] {
        Bitmap shot = CaptureClient(window);
        int top = FillTop(shot, column);
        return top >= want && top <= want + 2 && shot.pixel((column.left + column.right) / 2, want - 3) !=
                                                     OpaqueFromColorRef(kChartScoreFill);
    }, kLimitMs);
}

// A tap on the page's notice starts the device's browser with the maker's page (the browser
// stand-in records each address it is given); the browser is closed again.
void ExpectLinkOpensBrowser(HWND window, POINT link)
{
    const std::wstring log = L"C:\\Windows\\iexplore.log";
    const size_t before = ReadTextLines(log).size();
    ASSERT_TRUE(Tap(window, link));
    ASSERT_TRUE(WaitUntil([&] { return ReadTextLines(log).size() > before; }, kLimitMs)) << "no browser started";
    EXPECT_NE(ReadTextLines(log).back().find("http://www.torvane.example/"), std::string::npos)
        << ReadTextLines(log).back();
    if (HWND browser = WaitForWindow(L"QKIExplore", nullptr, kLimitMs)) {
        PostClose(browser);
        EXPECT_TRUE(WaitForWindowGone(browser, kLimitMs));
    }
}

double Overall(const std::vector<double>& s) { return (((s[0] + s[1]) + s[2]) + s[3]) / 4; }

// The page's snapshot button (view: the only one; compare: the third), tapped at its middle.
void TapSnapshot(HWND window, bool comparePage)
{
    ChartScale scale = DeviceScale();
    const int x = comparePage ? 95 + 20 : 5 + 20;
    ASSERT_TRUE(Tap(window, POINT{x * scale.x, 15 * scale.y}));
}

// Pixels of the decoded file against the screen: the mean error per channel stays that of a
// quality-90 picture of text and flat areas.
double MeanError(const DecodedJpeg& jpeg, const Bitmap& screen)
{
    double sum = 0;
    for (int y = 0; y < jpeg.height; ++y)
        for (int x = 0; x < jpeg.width; ++x) {
            uint32_t p = screen.pixel(x, y);
            const unsigned char* q = &jpeg.rgb[(size_t(y) * jpeg.width + x) * 3];
            sum += std::abs(int((p >> 16) & 0xFF) - q[0]) + std::abs(int((p >> 8) & 0xFF) - q[1]) +
                   std::abs(int(p & 0xFF) - q[2]);
        }
    return sum / (3.0 * jpeg.width * jpeg.height);
}

void ExpectSnapshot(HWND window, bool comparePage, const wchar_t* name)
{
    // The screen as the snapshot will see it: a box closed just before (the last snapshot's) may
    // still be leaving, and the area it covered is painted again only afterwards.
    Bitmap screen = SettledScreenRect(window, RECT{0, 0, ScreenWidth(), ScreenHeight()});
    TapSnapshot(window, comparePage);
    HWND box = WaitForMessageBox(L"Snapshot saved", kLimitMs);
    ASSERT_NE(box, nullptr) << "no confirmation for " << Narrow(name);
    EXPECT_EQ(MessageBoxText(box), L"\\My Documents\\" + std::wstring(name));
    EXPECT_TRUE(PressMessageBoxButton(box, IDOK));

    DecodedJpeg jpeg = DecodeJpeg(InDocuments(name));
    ASSERT_EQ(jpeg.width, ScreenWidth()) << Narrow(name);
    ASSERT_EQ(jpeg.height, ScreenHeight()) << Narrow(name);
    EXPECT_TRUE(HasBaselineFrame(InDocuments(name)));
    EXPECT_LT(MeanError(jpeg, screen), 4.0) << Narrow(name) << " does not look like the screen";
}

TEST(ResultsPages, ViewAfterARunDrawsTheScoreAndSnapshotsNumberOnward)
{
    DeleteFileW(InDocuments(L"1.jpg").c_str());
    DeleteFileW(InDocuments(L"2.jpg").c_str());
    DeleteFileW(InFolder(L"benchmark.dat").c_str());
    {
        Benchmark run = Start(L"-run");
        ASSERT_TRUE(WaitUntil([] { return ReadFileBytes(InFolder(L"benchmark.dat")).size() == 568; }, kRunLimitMs));
        Exit(run);
    }
    std::vector<double> scores = StoredScores();

    Benchmark view = Start(L"-view");
    EXPECT_TRUE(BarShows(view.window, ViewScoreColumn(view.window), Overall(scores)))
        << "overall " << Overall(scores);
    SaveShot(L"charts-view-after-run");

    ExpectSnapshot(view.window, false, L"1.jpg");
    ExpectSnapshot(view.window, false, L"2.jpg");
    EXPECT_FALSE(Exists(InDocuments(L"3.jpg")));
    Exit(view);
}

TEST(ResultsPages, HandWrittenResultShowsItsBars)
{
    WriteResult(L"Hand-written PDA", {10, 5, 0, 2.5});
    Benchmark view = Start(L"-view");
    RECT client = Client(view.window);
    ChartGeometry g = ShownGeometry(ComputeViewPageLayout(client.right, client.bottom, DeviceScale()).chart);
    EXPECT_TRUE(BarShows(view.window, g.scoreBar, 4.375));
    SaveShot(L"charts-view");
    // The category bars are white: CPU full, RAM half, Storage none, Video a quarter.
    Bitmap shot = CaptureClient(view.window);
    const uint32_t white = OpaqueFromColorRef(kChartCategoryFill);
    const double want[4] = {10, 5, 0, 2.5};
    for (int k = 0; k < 4; ++k) {
        RECT bar = ComputeBarGeometry(g.categoryBar[k], want[k], DeviceScale()).bar;
        int x = (bar.left + bar.right) / 2;
        EXPECT_EQ(shot.pixel(x, g.plot.bottom - 3) == white, want[k] > 0) << "bar " << k;
        EXPECT_NE(shot.pixel(x, bar.top - 3), white) << "bar " << k << " reaches above " << want[k];
    }
    // The notice line along the bottom.
    ExpectLinkOpensBrowser(view.window, POINT{client.right / 2, client.bottom - 10 * DeviceScale().y});
    Exit(view);
}

TEST(ResultsPages, CompareStepsThroughThreeDevicesAndStopsAtBothEnds)
{
    if (!Exists(InFolder(L"benchmark.dat"))) WriteResult(L"Hand-written PDA", {10, 5, 0, 2.5});
    WriteCompareFile();
    Benchmark compare = Start(L"-compare");
    const RECT column = EntryScoreColumn(compare.window);
    ChartScale scale = DeviceScale();
    const POINT previous = {(5 + 20) * scale.x, 15 * scale.y};
    const POINT next = {(50 + 20) * scale.x, 15 * scale.y};

    EXPECT_TRUE(BarShows(compare.window, column, 2)) << "first entry";
    SaveShot(L"charts-compare");
    // A press of previous at the first entry changes nothing: next then shows the second.
    ASSERT_TRUE(Tap(compare.window, previous));
    ASSERT_TRUE(Tap(compare.window, next));
    EXPECT_TRUE(BarShows(compare.window, column, 6)) << "second entry";
    ASSERT_TRUE(Tap(compare.window, next));
    EXPECT_TRUE(BarShows(compare.window, column, 9)) << "third entry";
    // Next at the last entry changes nothing: previous then shows the second again.
    ASSERT_TRUE(Tap(compare.window, next));
    ASSERT_TRUE(Tap(compare.window, previous));
    EXPECT_TRUE(BarShows(compare.window, column, 6)) << "back to the second";
    ASSERT_TRUE(Tap(compare.window, previous));
    EXPECT_TRUE(BarShows(compare.window, column, 2)) << "back to the first";
    // The notice at the top right.
    RECT client = Client(compare.window);
    ExpectLinkOpensBrowser(compare.window, POINT{client.right - 50 * scale.x, 15 * scale.y});
    Exit(compare);
}

// A real handheld scores far below the emulated devices: its values stand whole on both pages,
// beside the near-full bars of a reference device. The pictures are for people to look at.
TEST(ResultsPages, LowScoresReadWholeOnBothPages)
{
    const double mine[4] = {0.2, 0.5, 1.0, 0};
    WriteResult(L"Real PDA 200 MHz", {0.2, 0.5, 1.0, 0});
    {
        const double theirs[4] = {9.95, 9.88, 10, 9.5};
        unsigned char record[1056] = {};
        memcpy(record, L"Emulated qvga", 26);
        memcpy(record + 1024, theirs, 32);
        WriteFileBytes(InFolder(L"bmcompare.dat"), record, sizeof record);
    }
    static const wchar_t* const kViewLabels[4] = {L"CPU", L"RAM", L"Storage", L"Video"};
    static const wchar_t* const kCompareLabels[4] = {L"CPU", L"RAM", L"STO", L"VID"};

    Benchmark view = Start(L"-view");
    EXPECT_TRUE(BarShows(view.window, ViewScoreColumn(view.window), Overall({0.2, 0.5, 1.0, 0})));
    RECT client = Client(view.window);
    const ChartTexts viewTexts =
        ShownTexts(ComputeViewPageLayout(client.right, client.bottom, DeviceScale()).chart, mine, kViewLabels);
    Bitmap shot = CaptureClient(view.window);
    for (int b = 0; b < kChartCategories + 1; ++b)
        EXPECT_GE(InkIn(shot, viewTexts.value[b]), 12) << "view value " << b;
    SaveShot(L"charts-view-low");
    Exit(view);

    const double theirs[4] = {9.95, 9.88, 10, 9.5};
    Benchmark compare = Start(L"-compare");
    EXPECT_TRUE(BarShows(compare.window, EntryScoreColumn(compare.window), Overall({9.95, 9.88, 10, 9.5})));
    client = Client(compare.window);
    const ComparePageLayout layout =
        ComputeComparePageLayout(client.right, client.bottom, DevicePortrait(), DeviceScale());
    const ChartTexts device = ShownTexts(layout.deviceChart, mine, kCompareLabels);
    const ChartTexts entry = ShownTexts(layout.entryChart, theirs, kCompareLabels);
    shot = CaptureClient(compare.window);
    for (int b = 0; b < kChartCategories + 1; ++b) {
        EXPECT_GE(InkIn(shot, device.value[b]), 12) << "device value " << b;
        EXPECT_GE(InkIn(shot, entry.value[b]), 12) << "entry value " << b;
    }
    SaveShot(L"charts-compare-low");
    Exit(compare);
}

// Run by run-charts-e2e.sh once it has made \My Documents refuse new files.
TEST(ReadOnlyDocuments, SnapshotTellsTheUserAndLeavesNoFile)
{
    ASSERT_NE(_wgetenv(L"QK_DOCUMENTS_READONLY"), nullptr) << "run through run-charts-e2e.sh";
    if (!Exists(InFolder(L"benchmark.dat"))) WriteResult(L"Hand-written PDA", {10, 5, 0, 2.5});
    std::vector<std::wstring> before;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(InDocuments(L"*").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        before.push_back(found.cFileName);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

    Benchmark view = Start(L"-view");
    TapSnapshot(view.window, false);
    HWND box = WaitForMessageBox(L"Quikora", kLimitMs);
    ASSERT_NE(box, nullptr) << "no failure message";
    std::wstring text = MessageBoxText(box);
    EXPECT_NE(text.find(L"could not be saved"), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(L"read-only"), std::wstring::npos) << Narrow(text);
    EXPECT_EQ(FindMessageBox(L"Snapshot saved"), nullptr);
    EXPECT_TRUE(PressMessageBoxButton(box, IDOK));
    Exit(view);

    std::vector<std::wstring> after;
    search = FindFirstFileW(InDocuments(L"*").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        after.push_back(found.cFileName);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    EXPECT_EQ(after, before) << "a file appeared in the read-only folder";
}

}  // namespace
