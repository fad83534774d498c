// The score charts: geometry against values worked out by hand for both scale factors, the page
// layouts, titles, link taps and the drawn pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "charts.h"
#include "qk/scoped.h"

namespace {

std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

void ExpectRect(const RECT& got, const RECT& want, const char* what)
{
    EXPECT_TRUE(EqualRect(&got, &want)) << what << ": got " << Str(got) << ", want " << Str(want);
}

// Plot = area less 10 scaled units on top and 20 below; 11 columns of plot width / 11; a score
// point is plot height / 10; grid line i at plot top + (int)(i * unit).
struct GeometryCase {
    const char* name;
    RECT area;
    ChartScale scale;
    RECT plot;
    RECT title;
    int column;
    double unit;
    int gridY[11];
    RECT scoreBar;
    int categoryLeft[4];
};

const GeometryCase kGeometryCases[] = {
    // 240 / 11 = 21; 290 / 10 = 29.
    {"240x320", {0, 0, 240, 320}, {1, 1}, {0, 10, 240, 300}, {21, 0, 240, 10}, 21, 29.0,
     {10, 39, 68, 97, 126, 155, 184, 213, 242, 271, 300}, {21, 10, 42, 300}, {63, 105, 147, 189}},
    // 480 / 11 = 43; 580 / 10 = 58.
    {"480x640", {0, 0, 480, 640}, {2, 2}, {0, 20, 480, 600}, {43, 0, 480, 20}, 43, 58.0,
     {20, 78, 136, 194, 252, 310, 368, 426, 484, 542, 600}, {43, 20, 86, 600}, {129, 215, 301, 387}},
    // The view page's chart on a 240x268 client: 188 / 10 = 18.8 truncates line by line.
    {"view 240x268", {0, 30, 240, 248}, {1, 1}, {0, 40, 240, 228}, {21, 30, 240, 40}, 21, 18.8,
     {40, 58, 77, 96, 115, 134, 152, 171, 190, 209, 228}, {21, 40, 42, 228}, {63, 105, 147, 189}},
};

TEST(ChartGeometry, PlotGridAxisAndBarColumns)
{
    for (const auto& c : kGeometryCases) {
        SCOPED_TRACE(c.name);
        ChartGeometry g = ComputeChartGeometry(c.area, kChartMaxScore, 4, c.scale);
        ExpectRect(g.plot, c.plot, "plot");
        ExpectRect(g.title, c.title, "title band");
        EXPECT_EQ(g.column, c.column);
        EXPECT_DOUBLE_EQ(g.unit, c.unit);
        ASSERT_EQ(g.gridLines, 11);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(g.gridY[i], c.gridY[i]) << "grid line " << i;
        // Ten numbers, 10 at the top down to 1 in the band just above the bottom line.
        ASSERT_EQ(g.axisNumbers, 10);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(g.axisValue[i], 10 - i) << "number " << i;
            ExpectRect(g.axisBand[i], RECT{c.plot.left, c.gridY[i], c.plot.left + c.column, c.gridY[i + 1]}, "axis band");
        }
        EXPECT_EQ(g.axisEvery, 1) << "bands of " << c.unit << " hold numbers of " << 11 * c.scale.y;
        ExpectRect(g.scoreBar, c.scoreBar, "score bar column");
        ASSERT_EQ(g.categories, 4);
        for (int k = 0; k < 4; ++k)
            ExpectRect(g.categoryBar[k], RECT{c.categoryLeft[k], c.plot.top, c.categoryLeft[k] + c.column, c.plot.bottom},
                       "category column");
    }
}

TEST(ChartGeometry, NumbersTallerThanTheirBandsAreThinnedOut)
{
    // The compare page's stacked charts on a 240x268 client: plot 84 high, bands of 8.4 for
    // numbers 11 high: every second number (10, 8, ... 2).
    ChartGeometry qvga = ComputeChartGeometry(RECT{0, 30, 240, 144}, kChartMaxScore, 4, {1, 1});
    EXPECT_EQ(qvga.plot.bottom - qvga.plot.top, 84);
    EXPECT_EQ(qvga.axisEvery, 2);
    ChartGeometry vga = ComputeChartGeometry(RECT{0, 60, 480, 288}, kChartMaxScore, 4, {2, 2});
    EXPECT_EQ(vga.axisEvery, 2);
    // Bands of 11 exactly hold them all.
    EXPECT_EQ(ComputeChartGeometry(RECT{0, 0, 240, 140}, kChartMaxScore, 4, {1, 1}).axisEvery, 1);
    // Bands of 4.4 take every third.
    EXPECT_EQ(ComputeChartGeometry(RECT{0, 0, 240, 74}, kChartMaxScore, 4, {1, 1}).axisEvery, 3);
}

TEST(ChartGeometry, DegenerateInputsStayWithinTheTables)
{
    RECT area = {0, 0, 240, 320};
    // More categories than the table holds are cut; none at all leave three columns.
    ChartGeometry many = ComputeChartGeometry(area, kChartMaxScore, 50, {1, 1});
    EXPECT_EQ(many.categories, kChartMaxCategories);
    EXPECT_EQ(many.column, 240 / (2 * kChartMaxCategories + 3));
    ChartGeometry none = ComputeChartGeometry(area, kChartMaxScore, -1, {1, 1});
    EXPECT_EQ(none.categories, 0);
    EXPECT_EQ(none.column, 80);
    // A highest score of 0 or not a number draws no grid; a huge one fills the grid table only.
    EXPECT_EQ(ComputeChartGeometry(area, 0, 4, {1, 1}).gridLines, 0);
    EXPECT_EQ(ComputeChartGeometry(area, std::nan(""), 4, {1, 1}).gridLines, 0);
    ChartGeometry huge = ComputeChartGeometry(area, 1e9, 4, {1, 1});
    EXPECT_EQ(huge.gridLines, kChartMaxGridLines);
    EXPECT_EQ(huge.axisNumbers, kChartMaxGridLines);
}

// Bar top = column top + (int)(h - h * score * 0.1); the value band is the column widened by
// 15 scaled units from the bar's top; the label band the same width, 20 scaled units below.
struct BarCase {
    const char* name;
    RECT column;
    ChartScale scale;
    double score;
    int barTop;
};

const BarCase kBarCases[] = {
    {"240 score 0", {21, 10, 42, 300}, {1, 1}, 0.0, 300},
    {"240 score 5.5", {21, 10, 42, 300}, {1, 1}, 5.5, 140},    // 290 - 159.5 = 130.5 -> 130
    {"240 score 10", {21, 10, 42, 300}, {1, 1}, 10.0, 10},
    {"480 score 0", {43, 20, 86, 600}, {2, 2}, 0.0, 600},
    {"480 score 5.5", {43, 20, 86, 600}, {2, 2}, 5.5, 281},    // 580 - 319 = 261
    {"480 score 10", {43, 20, 86, 600}, {2, 2}, 10.0, 20},
    // Out of range scores (a comparison file may hold them) reach past the column unchanged.
    {"240 score 20", {21, 10, 42, 300}, {1, 1}, 20.0, -280},
    {"240 score -1", {21, 10, 42, 300}, {1, 1}, -1.0, 329},
};

TEST(ChartGeometry, BarValueAndLabelBands)
{
    for (const auto& c : kBarCases) {
        SCOPED_TRACE(c.name);
        BarGeometry g = ComputeBarGeometry(c.column, c.score, c.scale);
        int widen = 15 * c.scale.x;
        ExpectRect(g.bar, RECT{c.column.left, c.barTop, c.column.right, c.column.bottom}, "bar");
        ExpectRect(g.value, RECT{c.column.left - widen, c.barTop, c.column.right + widen, c.column.bottom}, "value band");
        ExpectRect(g.label, RECT{c.column.left - widen, c.column.bottom, c.column.right + widen,
                                 c.column.bottom + 20 * c.scale.y},
                   "label band");
    }
}

TEST(ChartGeometry, ScoresThatAreNoNumberOrHugeGiveUsableBars)
{
    RECT column = {21, 10, 42, 300};
    EXPECT_EQ(ComputeBarGeometry(column, std::nan(""), {1, 1}).bar.top, 300) << "no bar for a score that is no number";
    EXPECT_EQ(ComputeBarGeometry(column, 1e300, {1, 1}).bar.top, 10 - (1 << 20));
    EXPECT_EQ(ComputeBarGeometry(column, -std::numeric_limits<double>::infinity(), {1, 1}).bar.top, 10 + (1 << 20));
}

TEST(ChartGeometry, OverallScoreIsTheMeanInIndexOrder)
{
    const double scores[] = {10, 5, 0, 5};
    EXPECT_DOUBLE_EQ(OverallScore(scores, 4), 5.0);
    const double stored[] = {7.25, 3.5, 1.0 / 3, 9.75};
    EXPECT_EQ(OverallScore(stored, 4), (((7.25 + 3.5) + 1.0 / 3) + 9.75) / 4);
    EXPECT_EQ(OverallScore(scores, 0), 0.0);
    EXPECT_EQ(OverallScore(nullptr, 4), 0.0);
}

TEST(PageLayout, ViewPage)
{
    struct Case {
        const char* name;
        int width, height;
        ChartScale scale;
        RECT title, chart, link;
    } cases[] = {
        {"qvga", 240, 268, {1, 1}, {60, 0, 240, 30}, {0, 30, 240, 248}, {10, 248, 240, 268}},
        {"vga", 480, 536, {2, 2}, {120, 0, 480, 60}, {0, 60, 480, 496}, {20, 496, 480, 536}},
        {"landscape", 320, 188, {1, 1}, {60, 0, 320, 30}, {0, 30, 320, 168}, {10, 168, 320, 188}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPageLayout layout = ComputeViewPageLayout(c.width, c.height, c.scale);
        ExpectRect(layout.title, c.title, "title");
        ExpectRect(layout.chart, c.chart, "chart");
        ExpectRect(layout.link, c.link, "link");
    }
}

TEST(PageLayout, ComparePageStackedInPortraitSideBySideInLandscape)
{
    struct Case {
        const char* name;
        int width, height;
        bool portrait;
        ChartScale scale;
        RECT link, device, entry;
    } cases[] = {
        {"qvga", 240, 268, true, {1, 1}, {140, 5, 240, 30}, {0, 30, 240, 144}, {0, 154, 240, 268}},
        {"vga", 480, 536, true, {2, 2}, {280, 10, 480, 60}, {0, 60, 480, 288}, {0, 308, 480, 536}},
        {"landscape", 320, 188, false, {1, 1}, {220, 5, 320, 30}, {0, 30, 155, 188}, {165, 30, 320, 188}},
        {"vga landscape", 640, 376, false, {2, 2}, {440, 10, 640, 60}, {0, 60, 310, 376}, {330, 60, 640, 376}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComparePageLayout layout = ComputeComparePageLayout(c.width, c.height, c.portrait, c.scale);
        EXPECT_EQ(layout.stacked, c.portrait);
        ExpectRect(layout.link, c.link, "link");
        ExpectRect(layout.deviceChart, c.device, "device chart");
        ExpectRect(layout.entryChart, c.entry, "entry chart");
    }
}

TEST(PageLayout, LinkTapsCountAllFourEdges)
{
    struct Case {
        int page, x, y;
        bool hit;
    } cases[] = {
        {1, 10, 248, true},  {1, 240, 268, true}, {1, 9, 250, false},  {1, 100, 247, false},
        {2, 140, 5, true},   {2, 240, 30, true},  {2, 139, 10, false}, {2, 200, 31, false},
        {0, 100, 250, false},  // the run page has no link
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLinkTap(c.page, c.x, c.y, 240, 268, {1, 1}), c.hit) << "page " << c.page << " at " << c.x << "," << c.y;
}

TEST(ChartTitles, DeviceEntryAndViewTitles)
{
    const double scores[4] = {};
    wchar_t title[kChartTitleChars];

    ChartSubject device = {L"Torvane PDA", 260, scores};
    FormatChartTitle(title, kChartTitleChars, device, DeviceTitleSuffix(true));
    EXPECT_STREQ(title, L"Torvane PDA, your device");
    FormatChartTitle(title, kChartTitleChars, device, DeviceTitleSuffix(false));
    EXPECT_STREQ(title, L"Torvane PDA, your device.");

    ChartSubject entry = {L"Reference 400 MHz", 512, scores};
    wchar_t counter[32];
    FormatEntryCounter(counter, 32, 2, 12);
    FormatChartTitle(title, kChartTitleChars, entry, counter);
    EXPECT_STREQ(title, L"Reference 400 MHz, 3/12");

    // A stored name without its terminator is read within its field only.
    const wchar_t unterminated[4] = {L'A', L'B', L'C', L'D'};
    ChartSubject cut = {unterminated, 4, scores};
    FormatChartTitle(title, kChartTitleChars, cut, DeviceTitleSuffix(true));
    EXPECT_STREQ(title, L"ABCD, your device");

    // A name longer than the buffer loses its end, never the counter.
    std::wstring longName(511, L'x');
    ChartSubject longEntry = {longName.c_str(), 512, scores};
    FormatEntryCounter(counter, 32, 98, 99);
    FormatChartTitle(title, kChartTitleChars, longEntry, counter);
    std::wstring got = title;
    EXPECT_EQ(got.size(), kChartTitleChars - 1);
    EXPECT_EQ(got.substr(got.size() - 7), L", 99/99");
    // A buffer too small for the counter stays empty rather than showing a cut counter.
    wchar_t tiny[6];
    FormatChartTitle(tiny, 6, entry, counter);
    EXPECT_STREQ(tiny, L"");

    // The view title: name, date, time; a zero time (a short result file) shows the name alone.
    SYSTEMTIME zero = {};
    FormatViewTitle(title, kChartTitleChars, device, zero);
    EXPECT_STREQ(title, L"Torvane PDA");
    SYSTEMTIME run = {2026, 12, 4, 17, 3, 5, 0, 0};
    FormatViewTitle(title, kChartTitleChars, device, run);
    got = title;
    EXPECT_EQ(got.rfind(L"Torvane PDA, ", 0), 0u) << "title " << std::string(got.begin(), got.end());
    EXPECT_NE(got.find(L"2026"), std::wstring::npos) << "title " << std::string(got.begin(), got.end());
}

// ---------------------------------------------------------------------------------------------
// Every text of a chart readable: low and high scores on the three screens, both pages
// ---------------------------------------------------------------------------------------------

bool Overlap(const RECT& a, const RECT& b)
{
    RECT both;
    return IntersectRect(&both, &a, &b) != 0;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The lines Rectangle draws for a bar: its left and right columns and its top row (the bottom
// row lies on the grid's bottom line). A bar of no height draws nothing.
std::vector<RECT> Outlines(const RECT& bar)
{
    if (bar.bottom - bar.top < 1) return {};
    return {RECT{bar.left, bar.top, bar.left + 1, bar.bottom}, RECT{bar.right - 1, bar.top, bar.right, bar.bottom},
            RECT{bar.left, bar.top, bar.right, bar.top + 1}};
}

// A chart on a page: the texts where the program puts them, each with what it is.
struct PlacedText {
    std::string what;
    RECT rect;
};

struct ScreenCase {
    const char* name;
    int width, height;  // the client area
    bool portrait;
    ChartScale scale;
};
const ScreenCase kScreens[] = {
    {"240x320", 240, 268, true, {1, 1}},
    {"480x640", 480, 536, true, {2, 2}},
    {"320x240", 320, 188, false, {1, 1}},
};

// The texts of the charts of one page, with the bars' outlines, as ComputeChartTexts places them
// with the measures of dc; the titles as the pages draw them.
struct PageTexts {
    std::vector<PlacedText> texts;
    std::vector<std::pair<std::string, RECT>> values;  // with the chart's area each lies in
    std::vector<RECT> areas;
    std::vector<RECT> outlines;
};

void AddChart(PageTexts& page, HDC dc, const RECT& area, const double* scores, const wchar_t* const* labels,
              const wchar_t* title, ChartScale scale, const std::string& chart)
{
    const ChartMeasure measure = ChartMeasureOn(dc);
    const ChartTexts t = ComputeChartTexts(area, kChartMaxScore, 4, scores, labels, scale, measure);
    const ChartGeometry& g = t.geometry;
    page.areas.push_back(area);
    for (int b = 0; b < 5; ++b) {
        const RECT& column = b == 0 ? g.scoreBar : g.categoryBar[b - 1];
        const double score = b == 0 ? OverallScore(scores, 4) : scores[b - 1];
        wchar_t value[16];
        FormatScoreValue(score, value, 16);
        const std::string what = chart + " value " + std::to_string(b) + " (" + std::string(value, value + wcslen(value)) + ")";
        // Whole: as wide and high as its text in its face.
        const SIZE size = measure(value, t.valueFont * scale.y, 100);
        EXPECT_EQ(t.value[b].right - t.value[b].left, size.cx) << what;
        EXPECT_EQ(t.value[b].bottom - t.value[b].top, size.cy) << what;
        EXPECT_GT(size.cx, 0) << what;
        page.texts.push_back({what, t.value[b]});
        page.values.push_back({what, area});
        for (const RECT& line : Outlines(ComputeBarGeometry(column, score, scale).bar)) page.outlines.push_back(line);
        page.texts.push_back({chart + " label " + std::to_string(b), t.label[b]});
    }
    for (int i = 0; i < t.axisDrawn; ++i)
        page.texts.push_back({chart + " axis number " + std::to_string(g.axisValue[t.axisIndex[i]]), t.axis[i]});
    if (title && *title) {
        const SIZE size = measure(title, 11 * scale.y, 600);
        const int right = g.title.left + size.cx < g.title.right ? g.title.left + size.cx : g.title.right;
        page.texts.push_back({chart + " title", RECT{g.title.left, g.title.bottom - size.cy, right, g.title.bottom}});
    }
}

void ExpectReadable(const PageTexts& page, const RECT& client)
{
    size_t valueIndex = 0;
    for (const PlacedText& text : page.texts) {
        const bool isValue = text.what.find(" value ") != std::string::npos;
        if (!isValue) continue;
        const RECT& area = page.values[valueIndex++].second;
        EXPECT_TRUE(Inside(text.rect, area)) << text.what << " " << Str(text.rect) << " in its chart " << Str(area);
        EXPECT_TRUE(Inside(text.rect, client)) << text.what;
        for (const PlacedText& other : page.texts) {
            if (&other == &text) continue;
            EXPECT_FALSE(Overlap(text.rect, other.rect))
                << text.what << " " << Str(text.rect) << " runs into " << other.what << " " << Str(other.rect);
        }
        for (const RECT& line : page.outlines)
            EXPECT_FALSE(Overlap(text.rect, line)) << text.what << " " << Str(text.rect) << " crosses an outline "
                                                    << Str(line);
    }
    // Axis numbers stand clear of every other text and of the bars too.
    for (const PlacedText& text : page.texts) {
        if (text.what.find(" axis number ") == std::string::npos) continue;
        for (const PlacedText& other : page.texts) {
            if (&other == &text) continue;
            EXPECT_FALSE(Overlap(text.rect, other.rect)) << text.what << " runs into " << other.what;
        }
        for (const RECT& line : page.outlines)
            EXPECT_FALSE(Overlap(text.rect, line)) << text.what << " crosses an outline";
    }
}

TEST(ChartTexts, EveryValueIsWholeInsideItsChartAndClearOfOtherTexts)
{
    struct Scores {
        const char* name;
        double mine[4];
        double theirs[4];
    };
    const Scores sets[] = {
        {"all 0", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"all 0.2", {0.2, 0.2, 0.2, 0.2}, {0.2, 0.2, 0.2, 0.2}},
        {"all 0.5", {0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}},
        {"all 1.0", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"0, 0.2, 0.5, 1.0", {0, 0.2, 0.5, 1.0}, {1.0, 0.5, 0.2, 0}},
        // A real handheld beside the emulated device's near-full bars, and full ones.
        {"low beside high", {0.2, 1.0, 0.5, 0}, {9.95, 9.88, 10, 9.5}},
        {"all 10", {10, 10, 10, 10}, {10, 10, 10, 10}},
    };
    static const wchar_t* const kViewLabels[4] = {L"CPU", L"RAM", L"Storage", L"Video"};
    static const wchar_t* const kCompareLabels[4] = {L"CPU", L"RAM", L"STO", L"VID"};
    HDC dc = CreateCompatibleDC(nullptr);
    for (const ScreenCase& screen : kScreens) {
        const RECT client = {0, 0, screen.width, screen.height};
        for (const Scores& set : sets) {
            SCOPED_TRACE(std::string(screen.name) + ", " + set.name);
            {
                SCOPED_TRACE("view");
                PageTexts page;
                AddChart(page, dc, ComputeViewPageLayout(screen.width, screen.height, screen.scale).chart, set.mine,
                         kViewLabels, L"", screen.scale, "view");
                ExpectReadable(page, client);
            }
            {
                SCOPED_TRACE("compare");
                PageTexts page;
                const ComparePageLayout layout =
                    ComputeComparePageLayout(screen.width, screen.height, screen.portrait, screen.scale);
                AddChart(page, dc, layout.deviceChart, set.mine, kCompareLabels, L"Emulated qvga, your device",
                         screen.scale, "device");
                AddChart(page, dc, layout.entryChart, set.theirs, kCompareLabels, L"Emulated vga, 2/3", screen.scale,
                         "entry");
                ExpectReadable(page, client);
            }
        }
    }
    DeleteDC(dc);
}

TEST(ChartTexts, NarrowColumnsPutValuesAboveTheirBarsWithRoomForTheHighest)
{
    HDC dc = CreateCompatibleDC(nullptr);
    const double full[4] = {10, 10, 10, 10};
    // The side-by-side charts of a 320x240 screen: columns of 14 pixels hold no "10.00".
    const RECT narrow = ComputeComparePageLayout(320, 188, false, {1, 1}).deviceChart;
    const ChartTexts t = ComputeChartTexts(narrow, kChartMaxScore, 4, full, nullptr, {1, 1}, ChartMeasureOn(dc));
    EXPECT_EQ(t.geometry.column, 14);
    EXPECT_TRUE(t.valuesAbove);
    const ChartGeometry design = ComputeChartGeometry(narrow, kChartMaxScore, 4, {1, 1});
    EXPECT_GT(t.geometry.plot.top, design.plot.top) << "a band above the plot for the values";
    for (int b = 0; b < 5; ++b) {
        EXPECT_LE(t.value[b].bottom, t.geometry.plot.top) << "value " << b << " above its full bar";
        EXPECT_GE(t.value[b].top, design.title.bottom) << "value " << b << " below the title";
    }
    // Columns of 43 pixels at the small face keep the value at the top inside a bar that has room
    // for it, and put it just above a bar too low to hold it.
    const double mixed[4] = {10, 0.2, 5, 0};
    const ChartTexts w =
        ComputeChartTexts(RECT{0, 30, 480, 300}, kChartMaxScore, 4, mixed, nullptr, {1, 1}, ChartMeasureOn(dc));
    EXPECT_FALSE(w.valuesAbove);
    EXPECT_EQ(w.geometry.plot.top, 40) << "no band above the plot";
    for (int k : {0, 2}) {
        const RECT bar = ComputeBarGeometry(w.geometry.categoryBar[k], mixed[k], {1, 1}).bar;
        EXPECT_GT(w.value[k + 1].top, bar.top) << "value of " << mixed[k] << " inside its bar";
        EXPECT_GT(w.value[k + 1].left, bar.left);
        EXPECT_LT(w.value[k + 1].right, bar.right - 1);
    }
    for (int k : {1, 3}) {
        const RECT bar = ComputeBarGeometry(w.geometry.categoryBar[k], mixed[k], {1, 1}).bar;
        EXPECT_LT(w.value[k + 1].bottom, bar.top) << "value of " << mixed[k] << " above its bar";
    }
    DeleteDC(dc);
}

// A page drawn into a 32-bit DIB of the client's size over the window background.
class PageCanvas {
public:
    PageCanvas(int width, int height) : width_(width), height_(height), canvas_(width, height)
    {
        RECT all = {0, 0, width, height};
        ScopedGdiObject<HBRUSH> background(CreateSolidBrush(RGB(201, 199, 199)));
        FillRect(canvas_.dc(), &all, background.get());
    }
    HDC dc() const { return canvas_.dc(); }
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        const uint32_t p = canvas_.pixels()[y * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int height() const { return height_; }

private:
    int width_, height_;
    ScopedDibCanvas canvas_;
};

std::string Colour(COLORREF c)
{
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

TEST(ChartDrawing, ViewPageBarsFillToTheirScores)
{
    const COLORREF background = RGB(201, 199, 199);
    struct Case {
        const char* name;
        int width, height;
        ChartScale scale;
    } cases[] = {{"qvga", 240, 268, {1, 1}}, {"vga", 480, 536, {2, 2}}};
    const double scores[4] = {10, 5, 0, 5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageCanvas canvas(c.width, c.height);
        ViewPageData data = {true, {L"Torvane PDA", 260, scores}, {2026, 12, 4, 17, 3, 5, 0, 0}};
        PaintViewPage(canvas.dc(), c.width, c.height, data, c.scale);

        // The plot as the page draws it, with its band for the values where they go above the bars.
        static const wchar_t* const kLabels[4] = {L"CPU", L"RAM", L"Storage", L"Video"};
        ChartGeometry g = ComputeChartTexts(ComputeViewPageLayout(c.width, c.height, c.scale).chart, 10, 4, scores,
                                            kLabels, c.scale, ChartMeasureOn(canvas.dc()))
                              .geometry;
        int overallTop = ComputeBarGeometry(g.scoreBar, 5.0, c.scale).bar.top;
        int below = g.plot.bottom - 3 * c.scale.y;    // inside every filled bar, under any value text
        int middle = (g.scoreBar.left + g.scoreBar.right) / 2;
        // The overall bar (5.00) is filled from its top down to the plot's bottom, not above.
        EXPECT_EQ(Colour(canvas.At(middle, below)), Colour(kChartScoreFill));
        EXPECT_EQ(Colour(canvas.At(middle, overallTop + 1 + 12 * c.scale.y)), Colour(kChartScoreFill));
        EXPECT_NE(Colour(canvas.At(middle, overallTop - 2)), Colour(kChartScoreFill));
        // The outline is the default black pen.
        EXPECT_EQ(Colour(canvas.At(g.scoreBar.left, below)), Colour(RGB(0, 0, 0)));
        // CPU 10 fills its column white to the top; Storage 0 leaves its column empty.
        int cpu = (g.categoryBar[0].left + g.categoryBar[0].right) / 2;
        EXPECT_EQ(Colour(canvas.At(cpu, below)), Colour(kChartCategoryFill));
        EXPECT_EQ(Colour(canvas.At(cpu, g.plot.top + 1 + 12 * c.scale.y)), Colour(kChartCategoryFill));
        int storage = (g.categoryBar[2].left + g.categoryBar[2].right) / 2;
        EXPECT_EQ(Colour(canvas.At(storage, below)), Colour(background));
        // Grid lines run right of the last bar, the bottom line included.
        int x = g.plot.right - 3;
        EXPECT_EQ(Colour(canvas.At(x, g.gridY[3])), Colour(kChartGridColour));
        EXPECT_EQ(Colour(canvas.At(x, g.gridY[3] + 1)), Colour(background));
        EXPECT_EQ(Colour(canvas.At(x, g.gridY[10])), Colour(kChartGridColour));
    }
}

// Low scores, as real handhelds have them: every value is drawn where its rectangle says, in ink.
TEST(ChartDrawing, LowValuesAreDrawnInTheirPlaces)
{
    const double scores[4] = {0, 0.2, 0.5, 1.0};
    static const wchar_t* const kViewLabels[4] = {L"CPU", L"RAM", L"Storage", L"Video"};
    for (const ScreenCase& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        PageCanvas canvas(screen.width, screen.height);
        PaintViewPage(canvas.dc(), screen.width, screen.height,
                      ViewPageData{true, {L"Torvane PDA", 260, scores}, {2026, 12, 4, 17, 3, 5, 0, 0}}, screen.scale);
        const ChartTexts t = ComputeChartTexts(ComputeViewPageLayout(screen.width, screen.height, screen.scale).chart,
                                               kChartMaxScore, 4, scores, kViewLabels, screen.scale,
                                               ChartMeasureOn(canvas.dc()));
        for (int b = 0; b < 5; ++b) {
            int ink = 0;
            for (int y = t.value[b].top; y < t.value[b].bottom; ++y)
                for (int x = t.value[b].left; x < t.value[b].right; ++x) {
                    const COLORREF p = canvas.At(x, y);
                    ink += GetRValue(p) < 110 && GetGValue(p) < 110 && GetBValue(p) < 110;
                }
            // "0.00" in the smallest face still has a dozen dark pixels.
            EXPECT_GE(ink, 12) << "value " << b << " at " << Str(t.value[b]);
        }
    }
}

TEST(ChartDrawing, NothingIsDrawnBeforeTheResultIsLoaded)
{
    const double scores[4] = {10, 10, 10, 10};
    PageCanvas view(240, 268), compare(240, 268);
    PaintViewPage(view.dc(), 240, 268, ViewPageData{false, {L"x", 2, scores}, {}}, {1, 1});
    PaintComparePage(compare.dc(), 240, 268, true, ComparePageData{false, {L"x", 2, scores}, {L"y", 2, scores}, 0, 1},
                     {1, 1});
    for (int y = 0; y < 268; y += 7)
        for (int x = 0; x < 240; x += 7) {
            ASSERT_EQ(Colour(view.At(x, y)), Colour(RGB(201, 199, 199))) << x << "," << y;
            ASSERT_EQ(Colour(compare.At(x, y)), Colour(RGB(201, 199, 199))) << x << "," << y;
        }
}

TEST(ChartDrawing, ComparePageDrawsTheEntryChartOnlyWhenThereAreEntries)
{
    const double mine[4] = {5, 5, 5, 5};
    const double theirs[4] = {10, 10, 10, 10};
    for (uint32_t count : {0u, 3u}) {
        SCOPED_TRACE(count);
        PageCanvas canvas(240, 268);
        ComparePageData data = {true, {L"Mine", 5, mine}, {L"Theirs", 7, theirs}, 0, count};
        PaintComparePage(canvas.dc(), 240, 268, true, data, {1, 1});
        ComparePageLayout layout = ComputeComparePageLayout(240, 268, true, {1, 1});
        ChartGeometry device = ComputeChartGeometry(layout.deviceChart, 10, 4, {1, 1});
        ChartGeometry entry = ComputeChartGeometry(layout.entryChart, 10, 4, {1, 1});
        int mid = (device.scoreBar.left + device.scoreBar.right) / 2;
        EXPECT_EQ(Colour(canvas.At(mid, device.plot.bottom - 3)), Colour(kChartScoreFill));
        EXPECT_EQ(Colour(canvas.At(mid, entry.plot.bottom - 3)),
                  Colour(count ? kChartScoreFill : RGB(201, 199, 199)));
    }
}

// The notice at the top right of the compare page (product and web address) is read whole: its
// ink stays inside its rectangle, clear of the screen's right edge.
TEST(ChartDrawing, ComparePageNoticeFitsItsRectangle)
{
    const double scores[4] = {5, 5, 5, 5};
    struct Case {
        const char* name;
        int width, height;
        bool portrait;
        ChartScale scale;
    } cases[] = {{"qvga", 240, 268, true, {1, 1}}, {"vga", 480, 536, true, {2, 2}}, {"landscape", 320, 188, false, {1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageCanvas canvas(c.width, c.height);
        PaintComparePage(canvas.dc(), c.width, c.height, c.portrait,
                         ComparePageData{true, {L"Mine", 5, scores}, {L"Theirs", 7, scores}, 0, 3}, c.scale);
        const RECT link = ComputeComparePageLayout(c.width, c.height, c.portrait, c.scale).link;
        int left = c.width, right = -1;
        for (int y = link.top; y < link.bottom; ++y)
            for (int x = 0; x < c.width; ++x) {
                const COLORREF p = canvas.At(x, y);
                if (GetBValue(p) > GetRValue(p) + 60) {  // the notice's blue, anti-aliased
                    left = x < left ? x : left;
                    right = x > right ? x : right;
                }
            }
        ASSERT_GE(right, 0) << "the notice is drawn";
        EXPECT_GT(left, link.left) << "clear of the rectangle's left end";
        EXPECT_LT(right, c.width - c.scale.x) << "clear of the screen's right edge";
    }
}

}  // namespace
