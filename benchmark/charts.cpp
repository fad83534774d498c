// Score charts of the view and compare pages. Every length is a design value for a 240 by 320
// screen times the scale factor of its axis; the geometry is computed apart from the drawing so
// that it can be checked without a window.
#include "charts.h"

#include <cmath>
#include <cwchar>

#include "qk/display.h"
#include "qk/text.h"

namespace {

// Font heights of the chart texts, in design units before scaling (see DrawTextInChart).
constexpr int kTitleHeight = 14;
constexpr int kSmallHeight = 14 - 3;    // chart title, axis numbers, bar values, view notice
constexpr int kLabelHeight = 14 - 1;    // bar labels
constexpr int kNoticeHeight = 14 - 2;   // compare page notice
constexpr int kBold = 600;
constexpr int kLight = 100;

// A bar of a score far outside 0 to 10 (possible in a comparison file) still reaches beyond its
// column, but its ends stay integers that GDI can take.
constexpr double kBarReach = 1 << 20;

int Sx(ChartScale scale, int n) { return n * scale.x; }
int Sy(ChartScale scale, int n) { return n * scale.y; }

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// Names in stored records need not be terminated within their field.
void AppendName(wchar_t* out, size_t chars, const ChartSubject& subject)
{
    size_t length = BoundedLength(subject.name, subject.nameChars);
    size_t used = BoundedLength(out, chars);
    size_t room = chars - 1 - used;
    if (length > room) length = room;
    if (length > 0) wmemcpy(out + used, subject.name, length);
    out[used + length] = L'\0';
}

int DrawChartText(HDC dc, const wchar_t* text, RECT rect, int height, int weight, COLORREF colour, UINT format,
                  ChartScale scale)
{
    return DrawTextWithFont(kChartFace, Sy(scale, height), weight, colour, dc, text, &rect, format | DT_NOPREFIX);
}

// The width text takes on one line in the chart's face.
int TextWidth(HDC dc, const wchar_t* text, int height, int weight, ChartScale scale)
{
    RECT measured = {0, 0, 0, 0};
    DrawTextWithFont(kChartFace, Sy(scale, height), weight, kChartTextColour, dc, text, &measured,
                     DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return measured.right - measured.left;
}

}  // namespace

ChartScale CurrentChartScale() { return ChartScale{ScaleX(1), ScaleY(1)}; }

ChartGeometry ComputeChartGeometry(const RECT& area, double maxScore, int count, ChartScale scale)
{
    ChartGeometry g = {};
    if (count < 0) count = 0;
    if (count > kChartMaxCategories) count = kChartMaxCategories;
    g.categories = count;

    g.plot = Rect(area.left, area.top + Sy(scale, 10), area.right, area.bottom - Sy(scale, 20));
    const RECT& r = g.plot;
    g.column = (r.right - r.left) / (2 * count + 3);
    const int c = g.column;

    g.axisEvery = 1;
    if (std::isfinite(maxScore) && maxScore > 0) {
        g.unit = (r.bottom - r.top) / maxScore;
        // Numbers taller than their bands would run into each other: then only every second
        // (or third ...) one is written, from the top.
        int numberHeight = Sy(scale, kSmallHeight);
        if (g.unit > 0 && g.unit < numberHeight) g.axisEvery = static_cast<int>(std::ceil(numberHeight / g.unit));
        double lines = maxScore + 1;
        g.gridLines = lines >= kChartMaxGridLines ? kChartMaxGridLines : static_cast<int>(lines);
        for (int i = 0; i < g.gridLines; ++i) {
            int y = static_cast<int>(i * g.unit);
            g.gridY[i] = r.top + y;
            if (i < maxScore) {
                g.axisValue[g.axisNumbers] = static_cast<int>(maxScore - i);
                g.axisBand[g.axisNumbers] = Rect(r.left, r.top + y, r.left + c, r.top + static_cast<int>((i + 1) * g.unit));
                ++g.axisNumbers;
            }
        }
    }

    g.scoreBar = Rect(r.left + c, r.top, r.left + 2 * c, r.bottom);
    g.title = Rect(r.left + c, r.top - Sy(scale, 10), r.right, r.top);
    for (int k = 0; k < count; ++k)
        g.categoryBar[k] = Rect(r.left + (2 * k + 3) * c, r.top, r.left + (2 * k + 4) * c, r.bottom);
    return g;
}

BarGeometry ComputeBarGeometry(const RECT& column, double score, ChartScale scale)
{
    double h = column.bottom - column.top;
    double offset = h - h * score * 0.1;
    if (std::isnan(offset)) offset = h;
    if (offset < -kBarReach) offset = -kBarReach;
    if (offset > kBarReach) offset = kBarReach;
    int top = column.top + static_cast<int>(offset);

    BarGeometry g;
    g.bar = Rect(column.left, top, column.right, column.bottom);
    g.value = Rect(column.left - Sx(scale, 15), top, column.right + Sx(scale, 15), column.bottom);
    g.label = Rect(g.value.left, column.bottom, g.value.right, column.bottom + Sy(scale, 20));
    return g;
}

double OverallScore(const double* scores, int count)
{
    if (!scores || count <= 0) return 0;
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += scores[i];
    return sum / count;
}

void DrawScoreBar(HDC dc, const RECT& column, double score, const wchar_t* label, COLORREF fillColour,
                  COLORREF textColour, ChartScale scale)
{
    BarGeometry g = ComputeBarGeometry(column, score, scale);

    HBRUSH brush = CreateSolidBrush(fillColour);
    HGDIOBJ previous = brush ? SelectObject(dc, brush) : nullptr;
    Rectangle(dc, g.bar.left, g.bar.top, g.bar.right, g.bar.bottom);
    if (previous) SelectObject(dc, previous);
    if (brush) DeleteObject(brush);

    // Wide enough for any double: "%2.2f" of the largest one has 309 digits before the point.
    wchar_t value[400];
    swprintf(value, 400, L"%2.2f", score);
    DrawChartText(dc, value, g.value, kSmallHeight, kLight, textColour, DT_CENTER, scale);
    // Labels sit two columns apart: where a bold label would run into its neighbour (the
    // narrow side-by-side charts of a landscape screen) it takes the chart's small font.
    const wchar_t* text = label ? label : L"";
    int room = 2 * (column.right - column.left) - Sx(scale, 2);
    int height = kLabelHeight, weight = kBold;
    if (TextWidth(dc, text, height, weight, scale) > room) {
        height = kSmallHeight;
        if (TextWidth(dc, text, height, weight, scale) > room) weight = kLight;
    }
    DrawChartText(dc, text, g.label, height, weight, textColour, DT_CENTER | DT_VCENTER | DT_SINGLELINE, scale);
}

void DrawScoreChart(HDC dc, const RECT& area, const wchar_t* title, const wchar_t* const* labels, const double* scores,
                    double maxScore, int count, ChartScale scale)
{
    ChartGeometry g = ComputeChartGeometry(area, maxScore, count, scale);
    const RECT& r = g.plot;

    HPEN pen = CreatePen(PS_SOLID, 1, kChartGridColour);
    HGDIOBJ previous = pen ? SelectObject(dc, pen) : nullptr;
    for (int i = 0; i < g.gridLines; ++i) {
        MoveToEx(dc, r.left, g.gridY[i], nullptr);
        LineTo(dc, r.right, g.gridY[i]);
    }
    if (previous) SelectObject(dc, previous);
    if (pen) DeleteObject(pen);
    for (int i = 0; i < g.axisNumbers; i += g.axisEvery) {
        wchar_t number[16];
        swprintf(number, 16, L"%d", g.axisValue[i]);
        DrawChartText(dc, number, g.axisBand[i], kSmallHeight, kLight, kChartTextColour,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE, scale);
    }

    DrawScoreBar(dc, g.scoreBar, OverallScore(scores, g.categories), kScoreLabel, kChartScoreFill, kChartTextColour,
                 scale);
    // Single line, so that the title stands on the plot's top line as DT_BOTTOM asks.
    DrawChartText(dc, title ? title : L"", g.title, kSmallHeight, kBold, kChartTextColour, DT_BOTTOM | DT_SINGLELINE,
                  scale);
    for (int k = 0; k < g.categories; ++k)
        DrawScoreBar(dc, g.categoryBar[k], scores ? scores[k] : 0, labels ? labels[k] : L"", kChartCategoryFill,
                     kChartTextColour, scale);
}

ViewPageLayout ComputeViewPageLayout(int width, int height, ChartScale scale)
{
    ViewPageLayout layout;
    layout.title = Rect(Sx(scale, 60), 0, width, Sy(scale, 30));
    layout.chart = Rect(0, Sy(scale, 30), width, height - Sy(scale, 20));
    layout.link = Rect(Sx(scale, 10), height - Sy(scale, 20), width, height);
    return layout;
}

ComparePageLayout ComputeComparePageLayout(int width, int height, bool portrait, ChartScale scale)
{
    ComparePageLayout layout;
    layout.link = Rect(width - Sx(scale, 100), Sy(scale, 5), width, Sy(scale, 30));
    layout.stacked = portrait;
    if (portrait) {
        layout.deviceChart = Rect(0, Sy(scale, 30), width, Sy(scale, 10) + height / 2);
        layout.entryChart = Rect(0, Sy(scale, 20) + height / 2, width, height);
    } else {
        layout.deviceChart = Rect(0, Sy(scale, 30), width / 2 - Sx(scale, 5), height);
        layout.entryChart = Rect(width / 2 + Sx(scale, 5), Sy(scale, 30), width, height);
    }
    return layout;
}

bool FormatRunTime(wchar_t* out, size_t chars, const SYSTEMTIME& time)
{
    out[0] = L'\0';
    wchar_t date[255] = {};
    wchar_t clock[255] = {};
    if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, 255) == 0) return false;
    if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 255) == 0) clock[0] = L'\0';
    AppendText(out, chars, date);
    AppendText(out, chars, L" ");
    AppendText(out, chars, clock);
    return true;
}

void FormatViewTitle(wchar_t* out, size_t chars, const ChartSubject& device, const SYSTEMTIME& time)
{
    out[0] = L'\0';
    AppendName(out, chars, device);
    // A record without a valid date (a short result file) shows the name alone.
    wchar_t when[kChartTitleChars];
    if (!FormatRunTime(when, kChartTitleChars, time)) return;
    AppendText(out, chars, L", ");
    AppendText(out, chars, when);
}

const wchar_t* DeviceTitleSuffix(bool portrait) { return portrait ? L", your device" : L", your device."; }

void FormatEntryCounter(wchar_t* out, size_t chars, uint32_t index, uint32_t count)
{
    swprintf(out, chars, L", %u/%u", index + 1, count);
}

void FormatChartTitle(wchar_t* out, size_t chars, const ChartSubject& subject, size_t nameLength,
                      const wchar_t* suffix)
{
    size_t full = BoundedLength(subject.name, subject.nameChars);
    if (nameLength > full) nameLength = full;
    // The suffix is reserved first so that a long name cuts the name, never the counter.
    size_t tail = wcslen(suffix) + (nameLength < full ? 1 : 0);
    out[0] = L'\0';
    if (chars <= tail + 1) return;
    AppendName(out, chars - tail, ChartSubject{subject.name, nameLength, subject.scores});
    if (nameLength < full) AppendText(out, chars, L"\u2026");
    AppendText(out, chars, suffix);
}

void PaintViewPage(HDC dc, int width, int height, const ViewPageData& data, ChartScale scale)
{
    if (!data.loaded) return;
    ViewPageLayout layout = ComputeViewPageLayout(width, height, scale);

    wchar_t title[kChartTitleChars];
    FormatViewTitle(title, kChartTitleChars, data.device, data.time);
    if (TextWidth(dc, title, kTitleHeight, kBold, scale) <= layout.title.right - layout.title.left) {
        DrawChartText(dc, title, layout.title, kTitleHeight, kBold, kChartTextColour, DT_VCENTER | DT_SINGLELINE,
                      scale);
    } else {
        // Too long for one line beside the button (a long device name): the name above the
        // date and time, so that the date is never the part cut off.
        int middle = (layout.title.top + layout.title.bottom) / 2;
        RECT nameBand = Rect(layout.title.left, layout.title.top, layout.title.right, middle);
        RECT timeBand = Rect(layout.title.left, middle, layout.title.right, layout.title.bottom);
        title[0] = L'\0';
        AppendName(title, kChartTitleChars, data.device);
        DrawChartText(dc, title, nameBand, kTitleHeight, kBold, kChartTextColour,
                      DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS, scale);
        FormatRunTime(title, kChartTitleChars, data.time);
        DrawChartText(dc, title, timeBand, kTitleHeight, kBold, kChartTextColour, DT_TOP | DT_SINGLELINE, scale);
    }

    static const wchar_t* const kLabels[kChartCategories] = {L"CPU", L"RAM", L"Storage", L"Video"};
    DrawScoreChart(dc, layout.chart, L"", kLabels, data.device.scores, kChartMaxScore, kChartCategories, scale);

    DrawChartText(dc, kViewNotice, layout.link, kSmallHeight, kLight, kChartLinkColour, DT_VCENTER | DT_SINGLELINE,
                  scale);
}

// The chart title of subject with suffix, its name shortened with an ellipsis so that the whole
// title fits the chart's title band and the suffix (the counter) always shows.
void FitChartTitle(HDC dc, wchar_t* out, size_t chars, const ChartSubject& subject, const wchar_t* suffix,
                   const RECT& area, ChartScale scale)
{
    RECT band = ComputeChartGeometry(area, kChartMaxScore, kChartCategories, scale).title;
    const int room = band.right - band.left;
    size_t full = BoundedLength(subject.name, subject.nameChars);
    FormatChartTitle(out, chars, subject, full, suffix);
    if (TextWidth(dc, out, kSmallHeight, kBold, scale) <= room) return;
    // The longest cut that fits, by halving.
    size_t low = 0, high = full;
    while (low < high) {
        size_t mid = (low + high + 1) / 2;
        FormatChartTitle(out, chars, subject, mid, suffix);
        if (TextWidth(dc, out, kSmallHeight, kBold, scale) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    FormatChartTitle(out, chars, subject, low, suffix);
}

void PaintComparePage(HDC dc, int width, int height, bool portrait, const ComparePageData& data, ChartScale scale)
{
    if (!data.loaded) return;
    ComparePageLayout layout = ComputeComparePageLayout(width, height, portrait, scale);

    DrawChartText(dc, kCompareNotice, layout.link, kNoticeHeight, kLight, kChartLinkColour, DT_CENTER | DT_WORDBREAK,
                  scale);

    static const wchar_t* const kLabels[kChartCategories] = {L"CPU", L"RAM", L"STO", L"VID"};
    wchar_t title[kChartTitleChars];
    FitChartTitle(dc, title, kChartTitleChars, data.device, DeviceTitleSuffix(portrait), layout.deviceChart, scale);
    DrawScoreChart(dc, layout.deviceChart, title, kLabels, data.device.scores, kChartMaxScore, kChartCategories,
                   scale);
    // With no comparison entries there is nothing to set beside the device: no empty chart
    // counted "1/0".
    if (data.entryCount == 0) return;
    wchar_t counter[32];
    FormatEntryCounter(counter, 32, data.entryIndex, data.entryCount);
    FitChartTitle(dc, title, kChartTitleChars, data.entry, counter, layout.entryChart, scale);
    DrawScoreChart(dc, layout.entryChart, title, kLabels, data.entry.scores, kChartMaxScore, kChartCategories, scale);
}

bool IsLinkTap(int page, int x, int y, int width, int height, ChartScale scale)
{
    if (page == 1) return PointInRect(x, y, ComputeViewPageLayout(width, height, scale).link);
    if (page == 2) return PointInRect(x, y, ComputeComparePageLayout(width, height, true, scale).link);
    return false;
}
