// Score charts of the view and compare pages. Every length is a design value for a 240 by 320
// screen times the scale factor of its axis; the geometry is computed apart from the drawing so
// that it can be checked without a window.
#include "charts.h"

#include <ce/ce.h>

#include <cmath>
#include <cwchar>

#include "qk/display.h"
#include "qk/text.h"

namespace {

// Font heights of the chart texts, in design units before scaling (Sy).
constexpr int kTitleHeight = 14;
constexpr int kSmallHeight = 14 - 3;    // chart title, axis numbers, bar values, view notice
constexpr int kLabelHeight = 14 - 1;    // bar labels
constexpr int kNoticeHeight = 14 - 2;   // compare page notice
constexpr int kNoticeFloor = 10;        // the smallest the notice is shrunk to, to fit its lines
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
    if (used >= chars) return;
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

// The width text takes on one line in the chart's face: what the font's measures say, or what the
// drawn glyphs cover when that is wider (Wine draws small bold Tahoma about a tenth wider than
// it measures it), so that a text chosen to fit really does.
int TextWidth(HDC dc, const wchar_t* text, int height, int weight, ChartScale scale)
{
    RECT measured = {0, 0, 0, 0};
    DrawTextWithFont(kChartFace, Sy(scale, height), weight, kChartTextColour, dc, text, &measured,
                     DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int width = measured.right - measured.left;
    const int canvasWidth = width * 2 + Sx(scale, 16);
    const int canvasHeight = measured.bottom - measured.top + 2;
    if (width <= 0 || canvasHeight <= 2) return width;

    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), canvasWidth, -canvasHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC scratch = CreateCompatibleDC(dc);
    HBITMAP canvas = scratch ? CreateDIBSection(scratch, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    int inked = 0;
    if (canvas) {
        HGDIOBJ old = SelectObject(scratch, canvas);
        // Zero pixels are the background; the text is drawn white.
        RECT all = {0, 0, canvasWidth, canvasHeight};
        DrawTextWithFont(kChartFace, Sy(scale, height), weight, RGB(255, 255, 255), scratch, text, &all,
                         DT_SINGLELINE | DT_NOPREFIX);
        GdiFlush();
        const auto* pixels = static_cast<const DWORD*>(bits);
        for (int y = 0; y < canvasHeight; ++y)
            for (int x = canvasWidth - 1; x >= inked; --x)
                if (pixels[y * canvasWidth + x] & 0xFFFFFF) {
                    inked = x + 1;
                    break;
                }
        SelectObject(scratch, old);
        DeleteObject(canvas);
    }
    if (scratch) DeleteDC(scratch);
    return inked > width ? inked : width;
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

namespace {

struct LabelFont {
    int height;
    int weight;
};

// Labels sit two columns apart: where the bold label font would run one into its neighbour (the
// narrow side-by-side charts of a landscape screen) they take the chart's small font, bold and
// then light. All labels of a chart share one font.
LabelFont FitLabelFont(HDC dc, const wchar_t* const* labels, int count, int columnWidth, ChartScale scale)
{
    const LabelFont choices[] = {{kLabelHeight, kBold}, {kSmallHeight, kBold}, {kSmallHeight, kLight}};
    const int room = 2 * columnWidth - Sx(scale, 2);
    for (const LabelFont& font : choices) {
        bool fits = true;
        for (int i = 0; i < count && fits; ++i)
            fits = TextWidth(dc, labels[i] ? labels[i] : L"", font.height, font.weight, scale) <= room;
        if (fits) return font;
    }
    return choices[2];
}

void DrawBar(HDC dc, const RECT& column, double score, const wchar_t* label, COLORREF fillColour, COLORREF textColour,
             LabelFont labelFont, ChartScale scale)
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
    DrawChartText(dc, label ? label : L"", g.label, labelFont.height, labelFont.weight, textColour,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE, scale);
}

}  // namespace

void DrawScoreBar(HDC dc, const RECT& column, double score, const wchar_t* label, COLORREF fillColour,
                  COLORREF textColour, ChartScale scale)
{
    DrawBar(dc, column, score, label, fillColour, textColour,
            FitLabelFont(dc, &label, 1, column.right - column.left, scale), scale);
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

    const wchar_t* allLabels[kChartMaxCategories + 1] = {kScoreLabel};
    for (int k = 0; k < g.categories; ++k) allLabels[k + 1] = labels ? labels[k] : L"";
    const LabelFont labelFont = FitLabelFont(dc, allLabels, g.categories + 1, g.column, scale);

    DrawBar(dc, g.scoreBar, OverallScore(scores, g.categories), kScoreLabel, kChartScoreFill, kChartTextColour, labelFont,
            scale);
    // Single line, so that the title stands on the plot's top line as DT_BOTTOM asks.
    DrawChartText(dc, title ? title : L"", g.title, kSmallHeight, kBold, kChartTextColour, DT_BOTTOM | DT_SINGLELINE,
                  scale);
    for (int k = 0; k < g.categories; ++k)
        DrawBar(dc, g.categoryBar[k], scores ? scores[k] : 0, allLabels[k + 1], kChartCategoryFill, kChartTextColour,
                labelFont, scale);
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
    if (ce::GetDateFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, 255) == 0) return false;
    if (ce::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 255) == 0) clock[0] = L'\0';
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

void FormatChartTitle(wchar_t* out, size_t chars, const ChartSubject& subject, const wchar_t* suffix)
{
    // The suffix is reserved first so that a long name cuts the name, never the counter.
    size_t tail = wcslen(suffix);
    out[0] = L'\0';
    if (chars <= tail + 1) return;
    AppendName(out, chars - tail, subject);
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

// The chart title of subject with suffix in the chart's title band. When it is too long, the
// suffix (the counter) keeps the band's right end and the start of the name takes what is left,
// ending in an ellipsis.
void DrawChartTitle(HDC dc, const ChartSubject& subject, const wchar_t* suffix, const RECT& area, ChartScale scale)
{
    const RECT band = ComputeChartGeometry(area, kChartMaxScore, kChartCategories, scale).title;
    const UINT format = DT_BOTTOM | DT_SINGLELINE;
    wchar_t title[kChartTitleChars];
    FormatChartTitle(title, kChartTitleChars, subject, suffix);
    if (TextWidth(dc, title, kSmallHeight, kBold, scale) <= band.right - band.left) {
        DrawChartText(dc, title, band, kSmallHeight, kBold, kChartTextColour, format, scale);
        return;
    }
    // The suffix is drawn from the left of its band so that all of its width lies inside it.
    RECT suffixBand = band;
    suffixBand.left = band.right - TextWidth(dc, suffix, kSmallHeight, kBold, scale);
    if (suffixBand.left < band.left) suffixBand.left = band.left;
    RECT nameBand = band;
    nameBand.right = suffixBand.left;
    // The longest start of the name that fits with its ellipsis, by halving.
    const size_t full = BoundedLength(subject.name, subject.nameChars);
    auto shortened = [&](size_t length) {
        FormatChartTitle(title, kChartTitleChars, ChartSubject{subject.name, length, subject.scores}, L"\u2026");
    };
    size_t low = 0, high = full;
    while (low < high) {
        size_t mid = (low + high + 1) / 2;
        shortened(mid);
        if (TextWidth(dc, title, kSmallHeight, kBold, scale) <= nameBand.right - nameBand.left)
            low = mid;
        else
            high = mid - 1;
    }
    shortened(low);
    DrawChartText(dc, title, nameBand, kSmallHeight, kBold, kChartTextColour, format, scale);
    DrawChartText(dc, suffix, suffixBand, kSmallHeight, kBold, kChartTextColour, format, scale);
}

// The compare page's notice at the largest height from its own down to its floor at which every
// line fits the link's width less a margin: a centred line wider than that would lose both of its
// ends, and one as wide would touch the screen's edge.
int NoticeHeight(HDC dc, const wchar_t* notice, int width, ChartScale scale)
{
    int height = kNoticeHeight;
    for (; height > kNoticeFloor; --height) {
        bool fits = true;
        for (const wchar_t* line = notice; fits && *line;) {
            const wchar_t* end = wcschr(line, L'\n');
            const size_t length = end ? static_cast<size_t>(end - line) : wcslen(line);
            wchar_t text[kChartTitleChars];
            CopyText(text, kChartTitleChars, line);
            text[length < kChartTitleChars ? length : kChartTitleChars - 1] = L'\0';
            fits = TextWidth(dc, text, height, kLight, scale) <= width;
            line = end ? end + 1 : line + length;
        }
        if (fits) break;
    }
    return height;
}

void PaintComparePage(HDC dc, int width, int height, bool portrait, const ComparePageData& data, ChartScale scale)
{
    if (!data.loaded) return;
    ComparePageLayout layout = ComputeComparePageLayout(width, height, portrait, scale);

    const int noticeHeight =
        NoticeHeight(dc, kCompareNotice, layout.link.right - layout.link.left - Sx(scale, 4), scale);
    DrawChartText(dc, kCompareNotice, layout.link, noticeHeight, kLight, kChartLinkColour, DT_CENTER | DT_WORDBREAK,
                  scale);

    static const wchar_t* const kLabels[kChartCategories] = {L"CPU", L"RAM", L"STO", L"VID"};
    DrawScoreChart(dc, layout.deviceChart, L"", kLabels, data.device.scores, kChartMaxScore, kChartCategories, scale);
    DrawChartTitle(dc, data.device, DeviceTitleSuffix(portrait), layout.deviceChart, scale);
    // With no comparison entries there is nothing to set beside the device: no empty chart
    // counted "1/0".
    if (data.entryCount == 0) return;
    wchar_t counter[32];
    FormatEntryCounter(counter, 32, data.entryIndex, data.entryCount);
    DrawScoreChart(dc, layout.entryChart, L"", kLabels, data.entry.scores, kChartMaxScore, kChartCategories, scale);
    DrawChartTitle(dc, data.entry, counter, layout.entryChart, scale);
}

bool IsLinkTap(int page, int x, int y, int width, int height, ChartScale scale)
{
    if (page == 1) return PointInRect(x, y, ComputeViewPageLayout(width, height, scale).link);
    if (page == 2) return PointInRect(x, y, ComputeComparePageLayout(width, height, true, scale).link);
    return false;
}
