// The score charts of Benchmark's view and compare pages: the chart's geometry as plain functions
// over rectangles and scale factors, the drawing of a chart and of one bar through GDI, the two
// pages' layout, titles and link areas.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr int kChartCategories = 4;          // CPU, RAM, Storage, Video
constexpr int kChartMaxCategories = 8;       // capacity of the geometry's bar table
constexpr int kChartMaxGridLines = 21;       // capacity of the grid: a highest score up to 20
constexpr double kChartMaxScore = 10.0;
constexpr size_t kChartTitleChars = 256;

constexpr COLORREF kChartGridColour = RGB(150, 150, 150);
constexpr COLORREF kChartScoreFill = RGB(255, 140, 140);
constexpr COLORREF kChartCategoryFill = RGB(255, 255, 255);
constexpr COLORREF kChartTextColour = RGB(0, 0, 0);
constexpr COLORREF kChartLinkColour = RGB(0, 0, 255);

inline constexpr wchar_t kChartFace[] = L"Tahoma";
inline constexpr wchar_t kScoreLabel[] = L"Score";
inline constexpr wchar_t kMakerWebPage[] = L"http://www.torvane.example/";
inline constexpr wchar_t kViewNotice[] = L"\u00A9 2009 Torvane, www.torvane.example";
inline constexpr wchar_t kCompareNotice[] = L"Quikora 2.0\nwww.torvane.example";

// The display scale factors the lengths are multiplied by (1 or 2 on each axis).
struct ChartScale {
    int x;
    int y;
};
// The running program's factors: ScaleX(1), ScaleY(1).
ChartScale CurrentChartScale();

// Where one chart's parts lie in its area.
struct ChartGeometry {
    RECT plot;                                 // the area less the title band and the label band
    RECT title;                                // above the plot, from the second column on
    int column;                                // width of one of the 2 * count + 3 columns
    double unit;                               // height of one score point
    int gridLines;                             // horizontal lines, from the top (highest score)
    int gridY[kChartMaxGridLines];
    int axisNumbers;                           // numbers beside the grid: every line but the bottom one
    int axisValue[kChartMaxGridLines];
    RECT axisBand[kChartMaxGridLines];
    int axisEvery;                             // 1: every number fits its band; 2: 10, 8, 6, ... where the
                                               // bands are lower than the numbers' nominal font height
                                               // (ChartTexts decides with the measured height)
    RECT scoreBar;                             // the overall bar's column, top to bottom of the plot
    int categories;
    RECT categoryBar[kChartMaxCategories];
};

// The geometry of a chart of count categories (cut to kChartMaxCategories) in area. A highest
// score that is not a number or not above 0 gives a plot without grid. valueBand pixels between
// the title band and the plot are kept free for values drawn above the bars (ChartTexts).
ChartGeometry ComputeChartGeometry(const RECT& area, double maxScore, int count, ChartScale scale,
                                   int valueBand = 0);

// One bar in its column: the filled part from the bottom up to score tenths of the column's
// height, the band of the value text from the bar's top and the band of the label below the
// column, both widened by 15 scaled units on each side.
struct BarGeometry {
    RECT bar;
    RECT value;
    RECT label;
};
BarGeometry ComputeBarGeometry(const RECT& column, double score, ChartScale scale);

// The size a text takes on one line in the chart's face, at a font height in pixels and a weight.
using ChartMeasure = std::function<SIZE(const wchar_t* text, int fontHeight, int weight)>;
// What the text covers when drawn on dc: the font's measures, widened to the drawn glyphs.
ChartMeasure ChartMeasureOn(HDC dc);

// A bar's value as the chart writes it ("%2.2f") into out of chars (at least 16; a score beyond
// what fits, possible in a comparison file, is cut).
void FormatScoreValue(double score, wchar_t* out, size_t chars);

// Where a chart's texts go, each as the rectangle its text covers, so that every one is whole and
// none runs into another or into a bar's outline. A value stands at the top inside its bar when
// it fits there with a pixel to spare on each side; otherwise just above the bar. Columns too
// narrow for the widest value inside a bar ("10.00") put every value above its bar and keep a
// band over the plot for the highest ones; the value face steps down (not below 8 units) until
// the widest value fits beside its neighbours. Axis numbers are written only as often as their
// height allows; labels share the largest face in which none runs into the next.
struct ChartTexts {
    ChartGeometry geometry;
    bool valuesAbove;                          // narrow columns: every value above its bar
    int valueFont;                             // design units (times the vertical scale)
    RECT value[kChartMaxCategories + 1];       // [0] the overall "Score" bar, then the categories
    int axisFont;                              // design units
    int axisDrawn;                             // numbers written, from the top
    int axisIndex[kChartMaxGridLines];         // which of the geometry's numbers
    RECT axis[kChartMaxGridLines];
    int labelFont;                             // design units
    int labelWeight;
    RECT label[kChartMaxCategories + 1];
};
ChartTexts ComputeChartTexts(const RECT& area, double maxScore, int count, const double* scores,
                             const wchar_t* const* labels, ChartScale scale, const ChartMeasure& measure);

// The mean of count scores, added in index order; 0 for no scores.
double OverallScore(const double* scores, int count);

// One chart in area: grid with axis numbers, the overall "Score" bar, title and the category bars.
void DrawScoreChart(HDC dc, const RECT& area, const wchar_t* title, const wchar_t* const* labels, const double* scores,
                    double maxScore, int count, ChartScale scale);
// One bar with its value at its top and its label below the column.
void DrawScoreBar(HDC dc, const RECT& column, double score, const wchar_t* label, COLORREF fillColour,
                  COLORREF textColour, ChartScale scale);

// The view page: the title beside the snapshot button, the chart, the notice line (the link).
struct ViewPageLayout {
    RECT title;
    RECT chart;
    RECT link;
};
ViewPageLayout ComputeViewPageLayout(int width, int height, ChartScale scale);

// The compare page: the notice (the link) at the top right, the device's chart and the entry's,
// stacked in portrait and side by side in landscape.
struct ComparePageLayout {
    RECT link;
    RECT deviceChart;
    RECT entryChart;
    bool stacked;
};
ComparePageLayout ComputeComparePageLayout(int width, int height, bool portrait, ChartScale scale);

// What a page draws; names are read within nameChars, terminated or not.
struct ChartSubject {
    const wchar_t* name;
    size_t nameChars;
    const double* scores;                      // kChartCategories values: CPU, RAM, Storage, Video
};

struct ViewPageData {
    bool loaded;
    ChartSubject device;
    SYSTEMTIME time;
};

struct ComparePageData {
    bool loaded;
    ChartSubject device;
    ChartSubject entry;                        // ignored when entryCount is 0
    uint32_t entryIndex;
    uint32_t entryCount;
};

// Titles, formatted into buffers of chars (at least 1) and always terminated. The view title is
// the name, then the run's date and time (FormatRunTime) when the record has a valid date.
void FormatViewTitle(wchar_t* out, size_t chars, const ChartSubject& device, const SYSTEMTIME& time);
bool FormatRunTime(wchar_t* out, size_t chars, const SYSTEMTIME& time);
// A chart title: the subject's name and suffix. A name too long for the buffer is cut, never the
// suffix. The compare page draws a title too wide for its band as the name ending in an ellipsis
// and the suffix whole at the band's right end.
void FormatChartTitle(wchar_t* out, size_t chars, const ChartSubject& subject, const wchar_t* suffix);
// ", your device" in portrait, ", your device." in landscape.
const wchar_t* DeviceTitleSuffix(bool portrait);
// ", index + 1/count".
void FormatEntryCounter(wchar_t* out, size_t chars, uint32_t index, uint32_t count);

// Draw the page over the background already filled in; width and height are the client area's.
void PaintViewPage(HDC dc, int width, int height, const ViewPageData& data, ChartScale scale);
void PaintComparePage(HDC dc, int width, int height, bool portrait, const ComparePageData& data, ChartScale scale);

// True when a tap at x, y (client coordinates) lies on the page's link: page 1 view, 2 compare.
bool IsLinkTap(int page, int x, int y, int width, int height, ChartScale scale);
