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
constexpr int kValueFloor = 8;          // the smallest face a value or an axis number steps down to
// The widest value a score of 0 to 10 gives: the one every value's face is chosen for.
constexpr wchar_t kWidestValue[] = L"10.00";
constexpr wchar_t kWidestAxisNumber[] = L"10";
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

// The size text takes on one line in the chart's face at a font height in pixels: what the
// font's measures say, widened to what the drawn glyphs cover when that is wider (Wine draws small
// bold Tahoma about a tenth wider than it measures it), so that a text chosen to fit really does.
SIZE TextSize(HDC dc, const wchar_t* text, int fontHeight, int weight)
{
    RECT measured = {0, 0, 0, 0};
    DrawTextWithFont(kChartFace, fontHeight, weight, kChartTextColour, dc, text, &measured,
                     DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    const int width = measured.right - measured.left;
    const int textHeight = measured.bottom - measured.top;
    const int canvasWidth = width * 2 + 2 * fontHeight;
    const int canvasHeight = textHeight + 2;
    if (width <= 0 || canvasHeight <= 2) return SIZE{width, textHeight};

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
        DrawTextWithFont(kChartFace, fontHeight, weight, RGB(255, 255, 255), scratch, text, &all,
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
    return SIZE{inked > width ? inked : width, textHeight};
}

int TextWidth(HDC dc, const wchar_t* text, int height, int weight, ChartScale scale)
{
    return TextSize(dc, text, Sy(scale, height), weight).cx;
}

}  // namespace

ChartScale CurrentChartScale() { return ChartScale{ScaleX(1), ScaleY(1)}; }

ChartGeometry ComputeChartGeometry(const RECT& area, double maxScore, int count, ChartScale scale, int valueBand)
{
    ChartGeometry g = {};
    if (count < 0) count = 0;
    if (count > kChartMaxCategories) count = kChartMaxCategories;
    g.categories = count;

    if (valueBand < 0) valueBand = 0;
    g.plot = Rect(area.left, area.top + Sy(scale, 10) + valueBand, area.right, area.bottom - Sy(scale, 20));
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
    g.title = Rect(r.left + c, area.top, r.right, area.top + Sy(scale, 10));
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

void FormatScoreValue(double score, wchar_t* out, size_t chars)
{
    if (chars == 0) return;
    // "%2.2f" of the largest double has 309 digits before the point: formatted in full, then cut.
    wchar_t value[400];
    swprintf(value, 400, L"%2.2f", score);
    CopyText(out, chars, value);
}

ChartMeasure ChartMeasureOn(HDC dc)
{
    return [dc](const wchar_t* text, int fontHeight, int weight) { return TextSize(dc, text, fontHeight, weight); };
}

namespace {

// A text of size at the middle of rect, as DT_CENTER | DT_VCENTER | DT_SINGLELINE puts it.
RECT CentredIn(const RECT& rect, SIZE size)
{
    const int x = (rect.left + rect.right - size.cx) / 2;
    const int y = (rect.top + rect.bottom - size.cy) / 2;
    return Rect(x, y, x + size.cx, y + size.cy);
}

// Where a bar's value goes: at the top inside the bar when it fits there clear of the outlines
// (which take the column's outer pixels) and values go inside; otherwise just above the bar.
// Horizontally centred on the column, kept within [slotLeft, slotRight); vertically kept within
// [topLimit, bottomLimit), so that a score beyond the plot still has its value in the chart.
RECT PlaceValue(const RECT& column, int barTop, SIZE text, bool valuesAbove, int slotLeft, int slotRight,
                int topLimit, int bottomLimit)
{
    int x = (column.left + column.right - text.cx) / 2;
    if (x + text.cx > slotRight) x = slotRight - text.cx;
    if (x < slotLeft) x = slotLeft;
    const bool inside = !valuesAbove && text.cx <= column.right - column.left - 4 &&
                        column.bottom - barTop >= text.cy + 2 && barTop >= topLimit;
    int y = inside ? barTop + 1 : barTop - 1 - text.cy;
    if (y > bottomLimit - text.cy) y = bottomLimit - text.cy;
    if (y < topLimit) y = topLimit;
    return Rect(x, y, x + text.cx, y + text.cy);
}

}  // namespace

ChartTexts ComputeChartTexts(const RECT& area, double maxScore, int count, const double* scores,
                             const wchar_t* const* labels, ChartScale scale, const ChartMeasure& measure)
{
    ChartTexts t = {};
    auto size = [&](const wchar_t* text, int font, int weight) {
        return measure ? measure(text ? text : L"", Sy(scale, font), weight) : SIZE{0, 0};
    };
    const ChartGeometry design = ComputeChartGeometry(area, maxScore, count, scale);
    const int c = design.column;

    // Values: inside their bars when the widest fits a column with a pixel clear of each outline;
    // otherwise all above their bars, in the largest face in which the widest fits the room the
    // overall bar has (its column and half the empty one beside it: the axis numbers are left of
    // it), with a band above the plot for the values of the highest bars.
    t.valueFont = kSmallHeight;
    SIZE widest = size(kWidestValue, t.valueFont, kLight);
    t.valuesAbove = widest.cx > c - 4;
    int band = 0;
    if (t.valuesAbove) {
        const int room = c + c / 2 - 2;
        while (t.valueFont > kValueFloor && widest.cx > room) {
            --t.valueFont;
            widest = size(kWidestValue, t.valueFont, kLight);
        }
        band = widest.cy + 2;
    }
    t.geometry = ComputeChartGeometry(area, maxScore, count, scale, band);
    const ChartGeometry& g = t.geometry;
    const RECT& r = g.plot;
    const int topLimit = r.top - band;

    const int bars = g.categories + 1;
    for (int b = 0; b < bars; ++b) {
        const RECT& column = b == 0 ? g.scoreBar : g.categoryBar[b - 1];
        const double score = b == 0 ? OverallScore(scores, g.categories) : (scores ? scores[b - 1] : 0);
        wchar_t value[16];
        FormatScoreValue(score, value, 16);
        const int slotLeft = b == 0 ? column.left + 1 : column.left - c / 2 + 1;
        int slotRight = column.right + c / 2 - 1;
        if (slotRight > r.right) slotRight = r.right;
        t.value[b] = PlaceValue(column, ComputeBarGeometry(column, score, scale).bar.top,
                                size(value, t.valueFont, kLight), t.valuesAbove, slotLeft, slotRight, topLimit, r.bottom);
    }

    // Axis numbers: a face whose "10" fits its column with a pixel to spare each side, and only as
    // many numbers as their height lets stand apart, from the top.
    t.axisFont = kSmallHeight;
    SIZE number = size(kWidestAxisNumber, t.axisFont, kLight);
    while (t.axisFont > kValueFloor && number.cx > c - 2) {
        --t.axisFont;
        number = size(kWidestAxisNumber, t.axisFont, kLight);
    }
    int every = 1;
    if (g.unit > 0 && g.unit < number.cy + 1) every = static_cast<int>(std::ceil((number.cy + 1) / g.unit));
    for (int i = 0; i < g.axisNumbers; i += every) {
        wchar_t text[16];
        swprintf(text, 16, L"%d", g.axisValue[i]);
        RECT placed = CentredIn(g.axisBand[i], size(text, t.axisFont, kLight));
        // The lowest stays above the plot's bottom line, clear of the labels below it.
        if (placed.bottom > r.bottom) OffsetRect(&placed, 0, r.bottom - placed.bottom);
        t.axisIndex[t.axisDrawn] = i;
        t.axis[t.axisDrawn++] = placed;
    }

    // Labels sit two columns apart: where the bold label face would run one into its neighbour
    // (the narrow side-by-side charts of a landscape screen) they take the chart's small face,
    // bold and then light. All labels of a chart share one face.
    const wchar_t* allLabels[kChartMaxCategories + 1] = {kScoreLabel};
    for (int k = 0; k < g.categories; ++k) allLabels[k + 1] = labels && labels[k] ? labels[k] : L"";
    const struct {
        int font, weight;
    } choices[] = {{kLabelHeight, kBold}, {kSmallHeight, kBold}, {kSmallHeight, kLight}};
    const int room = 2 * c - Sx(scale, 2);
    for (const auto& choice : choices) {
        t.labelFont = choice.font;
        t.labelWeight = choice.weight;
        bool fits = true;
        for (int b = 0; b < bars && fits; ++b) fits = size(allLabels[b], choice.font, choice.weight).cx <= room;
        if (fits) break;
    }
    for (int b = 0; b < bars; ++b) {
        const RECT& column = b == 0 ? g.scoreBar : g.categoryBar[b - 1];
        const RECT band = ComputeBarGeometry(column, 0, scale).label;
        t.label[b] = CentredIn(band, size(allLabels[b], t.labelFont, t.labelWeight));
    }
    return t;
}

namespace {

// One bar, its value and its label in the rectangles their texts cover (drawn from there, never
// clipped).
void DrawBar(HDC dc, const RECT& column, double score, COLORREF fillColour, const RECT& valueRect, int valueFont,
             const wchar_t* label, const RECT& labelRect, int labelFont, int labelWeight, COLORREF textColour,
             ChartScale scale)
{
    BarGeometry g = ComputeBarGeometry(column, score, scale);

    HBRUSH brush = CreateSolidBrush(fillColour);
    HGDIOBJ previous = brush ? SelectObject(dc, brush) : nullptr;
    Rectangle(dc, g.bar.left, g.bar.top, g.bar.right, g.bar.bottom);
    if (previous) SelectObject(dc, previous);
    if (brush) DeleteObject(brush);

    wchar_t value[16];
    FormatScoreValue(score, value, 16);
    const UINT placed = DT_SINGLELINE | DT_NOCLIP;
    DrawChartText(dc, value, valueRect, valueFont, kLight, textColour, placed, scale);
    DrawChartText(dc, label ? label : L"", labelRect, labelFont, labelWeight, textColour, placed, scale);
}

}  // namespace

void DrawScoreBar(HDC dc, const RECT& column, double score, const wchar_t* label, COLORREF fillColour,
                  COLORREF textColour, ChartScale scale)
{
    // A bar alone: its value and label placed as in a chart whose columns are this one's width.
    const ChartMeasure measure = ChartMeasureOn(dc);
    const int c = column.right - column.left;
    wchar_t value[16];
    FormatScoreValue(score, value, 16);
    const SIZE text = measure(value, Sy(scale, kSmallHeight), kLight);
    const int barTop = ComputeBarGeometry(column, score, scale).bar.top;
    const RECT valueRect = PlaceValue(column, barTop, text, false, column.left - c / 2 + 1, column.right + c / 2 - 1,
                                      column.top - Sy(scale, 10), column.bottom);
    const RECT labelRect =
        CentredIn(ComputeBarGeometry(column, 0, scale).label, measure(label ? label : L"", Sy(scale, kLabelHeight), kBold));
    DrawBar(dc, column, score, fillColour, valueRect, kSmallHeight, label, labelRect, kLabelHeight, kBold, textColour,
            scale);
}

void DrawScoreChart(HDC dc, const RECT& area, const wchar_t* title, const wchar_t* const* labels, const double* scores,
                    double maxScore, int count, ChartScale scale)
{
    const ChartTexts t = ComputeChartTexts(area, maxScore, count, scores, labels, scale, ChartMeasureOn(dc));
    const ChartGeometry& g = t.geometry;
    const RECT& r = g.plot;

    HPEN pen = CreatePen(PS_SOLID, 1, kChartGridColour);
    HGDIOBJ previous = pen ? SelectObject(dc, pen) : nullptr;
    for (int i = 0; i < g.gridLines; ++i) {
        MoveToEx(dc, r.left, g.gridY[i], nullptr);
        LineTo(dc, r.right, g.gridY[i]);
    }
    if (previous) SelectObject(dc, previous);
    if (pen) DeleteObject(pen);
    for (int i = 0; i < t.axisDrawn; ++i) {
        wchar_t number[16];
        swprintf(number, 16, L"%d", g.axisValue[t.axisIndex[i]]);
        DrawChartText(dc, number, t.axis[i], t.axisFont, kLight, kChartTextColour, DT_SINGLELINE | DT_NOCLIP, scale);
    }

    DrawBar(dc, g.scoreBar, OverallScore(scores, g.categories), kChartScoreFill, t.value[0], t.valueFont, kScoreLabel,
            t.label[0], t.labelFont, t.labelWeight, kChartTextColour, scale);
    // Single line, so that the title stands on the plot's top line as DT_BOTTOM asks.
    DrawChartText(dc, title ? title : L"", g.title, kSmallHeight, kBold, kChartTextColour, DT_BOTTOM | DT_SINGLELINE,
                  scale);
    for (int k = 0; k < g.categories; ++k)
        DrawBar(dc, g.categoryBar[k], scores ? scores[k] : 0, kChartCategoryFill, t.value[k + 1], t.valueFont,
                labels ? labels[k] : L"", t.label[k + 1], t.labelFont, t.labelWeight, kChartTextColour, scale);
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
