// The battery meter without windows: the bar's width for the reported percent, where it may go on
// the screen, which readings repaint it, and the gradient's colours, checked both as numbers and as
// the pixels the bar's painting leaves in a memory bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "draw.h"
#include "meter.h"
#include "qk/scoped.h"

namespace {

// A top-down 32-bit bitmap selected into a memory DC, for painting into and reading back.
class TestDib {
public:
    TestDib(int width, int height) : width_(width), canvas_(width, height) {}

    bool Valid() const { return canvas_.Valid(); }
    HDC dc() const { return canvas_.dc(); }
    // 0xRRGGBB at (x, y), after the painting has been flushed.
    uint32_t At(int x, int y) const
    {
        GdiFlush();
        return canvas_.pixels()[y * width_ + x] & 0xFFFFFF;
    }
    void Fill(uint32_t rgb, int height) { std::fill(canvas_.pixels(), canvas_.pixels() + width_ * height, rgb); }

private:
    int width_;
    ScopedDibCanvas canvas_;
};

// The width of the bar for what the platform reports, on a taskbar as wide as the screen.
// Width = taskbar width x percent / 100, truncated, with any percent above 100 taken as 100:
//   240: 1 -> 2.4 -> 2, 37 -> 88.8 -> 88, 50 -> 120, 99 -> 237.6 -> 237, 101 and 255 -> 240
//   480: 1 -> 4.8 -> 4, 37 -> 177.6 -> 177, 50 -> 240, 99 -> 475.2 -> 475, 101 and 255 -> 480
TEST(Chargeline, BarWidthForEveryReportedLevel)
{
    struct Row {
        BYTE reported;
        int width240;
        int width480;
    };
    const Row rows[] = {
        {0, 0, 0},       {1, 2, 4},       {37, 88, 177},   {50, 120, 240},
        {99, 237, 475},  {100, 240, 480}, {101, 240, 480}, {255, 240, 480},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "reported " << int(r.reported));
        const int percent = MeterPercent(r.reported);
        EXPECT_EQ(BarLength(240, percent), r.width240);
        EXPECT_EQ(BarLength(480, percent), r.width480);
        // Placed on the screen of that width, the bar keeps that width.
        EXPECT_EQ(PlaceBar(RECT{0, 0, 240, 26}, SIZE{240, 320}, percent, 2).width, r.width240);
        EXPECT_EQ(PlaceBar(RECT{0, 0, 480, 52}, SIZE{480, 640}, percent, 4).width, r.width480);
    }
}

// The colours at chosen points of the bar, worked out by hand from the gradient rule:
//   each half of the taskbar is a gradient of w columns; column i has o = i x 100 / w (truncated)
//   and each channel = (start x (100 - o) + end x o) / 100 (truncated).
//   Left half, red (255,0,0) to yellow (255,255,0): red 255, green 255 x o / 100, blue 0.
//   Right half, yellow to green (0,255,0): red 255 x (100 - o) / 100, green 255, blue 0.
// Taskbar 240: halves [0,120) and [120,240), w = 120.
//   x 0: o 0 -> (255,0,0).          x 44: o = 4400/120 = 36 -> green 9180/100 = 91.
//   x 60: o 50 -> green 127.        x 87: o = 8700/120 = 72 -> green 18360/100 = 183.
//   x 119: o = 11900/120 = 99 -> green 25245/100 = 252.
//   x 120: right half, i 0, o 0 -> (255,255,0).
//   x 239: right half, i 119, o 99 -> red 255/100 = 2 -> (2,255,0): the end is green but for 2.
// Taskbar 480: halves [0,240) and [240,480), w = 240.
//   x 88: o = 8800/240 = 36 -> green 91.     x 176: o = 17600/240 = 73 -> green 18615/100 = 186.
//   x 237: o = 23700/240 = 98 -> green 24990/100 = 249.
//   x 474: right, i 234, o = 23400/240 = 97 -> red 765/100 = 7.   x 479: i 239, o 99 -> red 2.
// Taskbar 320 (the qvga screen turned): w = 160; the bar at 37 % is 11840/100 = 118 wide.
//   x 59: o = 5900/160 = 36 -> green 91.     x 117: o = 11700/160 = 73 -> green 186.
// Taskbar 640 (the vga screen turned): w = 320; the bar at 37 % is 23680/100 = 236 wide.
//   x 118: o = 11800/320 = 36 -> green 91.   x 235: o = 23500/320 = 73 -> green 186.
struct ColourRow {
    int taskbarWidth;
    int percent;   // the bar is BarLength(taskbarWidth, percent) wide
    int x;         // start, middle and end of that bar
    uint32_t rgb;  // 0xRRGGBB
};
const ColourRow kColourRows[] = {
    {240, 100, 0, 0xFF0000},   {240, 100, 120, 0xFFFF00}, {240, 100, 239, 0x02FF00},
    {240, 50, 0, 0xFF0000},    {240, 50, 60, 0xFF7F00},   {240, 50, 119, 0xFFFC00},
    {240, 37, 0, 0xFF0000},    {240, 37, 44, 0xFF5B00},   {240, 37, 87, 0xFFB700},
    {240, 1, 0, 0xFF0000},     {240, 1, 1, 0xFF0000},
    {480, 100, 0, 0xFF0000},   {480, 100, 240, 0xFFFF00}, {480, 100, 479, 0x02FF00},
    {480, 99, 237, 0xFFF900},  {480, 99, 474, 0x07FF00},
    {480, 37, 0, 0xFF0000},    {480, 37, 88, 0xFF5B00},   {480, 37, 176, 0xFFBA00},
    {320, 37, 0, 0xFF0000},    {320, 37, 59, 0xFF5B00},   {320, 37, 117, 0xFFBA00},
    {640, 37, 0, 0xFF0000},    {640, 37, 118, 0xFF5B00},  {640, 37, 235, 0xFFBA00},
};

// The colour at x of the taskbar, through the halves and the per-column rule.
uint32_t ColourAt(int taskbarWidth, int x)
{
    RECT left, right;
    GradientHalves(taskbarWidth, RECT{0, 0, 7, 2}, &left, &right);
    if (x < left.right)
        return GradientPixel(kGradientRed, kGradientYellow, kGradientSteps, x - left.left, left.right - left.left);
    return GradientPixel(kGradientYellow, kGradientGreen, kGradientSteps, x - right.left, right.right - right.left);
}

TEST(Chargeline, GradientColoursWorkedOutByHand)
{
    for (const ColourRow& r : kColourRows) {
        SCOPED_TRACE(testing::Message() << "taskbar " << r.taskbarWidth << " x " << r.x);
        EXPECT_EQ(ColourAt(r.taskbarWidth, r.x), r.rgb);
    }
}

// Each channel on its own, in its own place of the pixel: start (10,20,30), end (110,220,130),
// 4 columns, column 1: o = 100/4 = 25; red (750 + 2750)/100 = 35, green (1500 + 5500)/100 = 70,
// blue (2250 + 3250)/100 = 55.
TEST(Chargeline, GradientPixelKeepsChannelsApart)
{
    EXPECT_EQ(GradientPixel(Rgb{10, 20, 30}, Rgb{110, 220, 130}, 100, 1, 4), (35u << 16) | (70u << 8) | 55u);
    EXPECT_EQ(GradientPixel(kGradientRed, kGradientYellow, 100, 0, 0), 0u) << "no columns";
    EXPECT_EQ(GradientPixel(kGradientRed, kGradientYellow, 0, 0, 10), 0u) << "no steps";
}

// The bar painted into a memory bitmap as wide as the taskbar: the bar's client rectangle is its
// own width, and only that part is painted, with the colours of the table.
TEST(Chargeline, PaintedBarHasTheTableColoursAndStopsAtItsLength)
{
    constexpr uint32_t kUntouched = 0x123456;
    for (const ColourRow& r : kColourRows) {
        SCOPED_TRACE(testing::Message() << "taskbar " << r.taskbarWidth << " level " << r.percent << " x " << r.x);
        const int length = BarLength(r.taskbarWidth, r.percent);
        const int height = r.taskbarWidth >= 480 ? 4 : 2;
        TestDib dib(r.taskbarWidth, height);
        ASSERT_TRUE(dib.Valid());
        dib.Fill(kUntouched, height);

        PaintBar(dib.dc(), r.taskbarWidth, RECT{0, 0, length, height});
        for (int row = 0; row < height; ++row) {
            EXPECT_EQ(dib.At(r.x, row), r.rgb) << "row " << row;
            if (length < r.taskbarWidth) {
                EXPECT_EQ(dib.At(length, row), kUntouched) << "row " << row << " past the bar";
            }
        }
    }
}

// Only a changed percent or flag repaints; a setting change clears the percent to force one.
TEST(Chargeline, OnlyAChangedReadingRepaints)
{
    struct Step {
        const char* what;
        int percent;
        DWORD flag;
        bool repaint;
    };
    const Step steps[] = {
        {"first reading", 37, BATTERY_FLAG_HIGH, true},
        {"same reading", 37, BATTERY_FLAG_HIGH, false},
        {"charger plugged in", 37, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING, true},
        {"same again", 37, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING, false},
        {"level down", 36, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING, true},
    };
    BatteryShown shown;
    for (const Step& s : steps) {
        EXPECT_EQ(TakeReading(shown, s.percent, s.flag), s.repaint) << s.what;
        EXPECT_EQ(shown.percent, s.percent) << s.what;
        EXPECT_EQ(shown.flag, s.flag) << s.what;
    }
    shown.percent = 0;  // what the setting change does
    EXPECT_TRUE(TakeReading(shown, 36, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING)) << "after a setting change";
    BatteryShown fresh;
    EXPECT_FALSE(TakeReading(fresh, 0, 0)) << "an empty reading at start shows the empty bar already there";
}

// The bar never reaches past the screen, and a taskbar with no room shows none.
TEST(Chargeline, BarStaysOnTheScreen)
{
    struct Row {
        const char* what;
        RECT taskbar;
        SIZE screen;
        int percent;
        int barHeight;
        bool visible;
        int width;
        int height;
    };
    const Row rows[] = {
        {"qvga, 37 %", {0, 0, 240, 26}, {240, 320}, 37, 2, true, 88, 2},
        {"vga, full", {0, 0, 480, 52}, {480, 640}, 100, 4, true, 480, 4},
        {"turned qvga", {0, 0, 320, 26}, {320, 240}, 37, 2, true, 118, 2},
        {"turned vga", {0, 0, 640, 52}, {640, 480}, 37, 4, true, 236, 4},
        {"empty battery", {0, 0, 240, 26}, {240, 320}, 0, 2, true, 0, 2},
        {"width 0", {0, 0, 0, 26}, {240, 320}, 100, 2, false, 0, 0},
        {"width below 0", {100, 0, 50, 26}, {240, 320}, 100, 2, false, 0, 0},
        {"empty rectangle (taskbar gone)", {0, 0, 0, 0}, {240, 320}, 100, 2, false, 0, 0},
        {"wider than the screen", {0, 0, 400, 26}, {240, 320}, 100, 2, true, 240, 2},
        {"wider, half fits", {0, 0, 400, 26}, {240, 320}, 50, 2, true, 200, 2},
        {"starts inside, ends outside", {100, 0, 340, 26}, {240, 320}, 100, 2, true, 140, 2},
        {"starts left of the screen", {-10, 0, 230, 26}, {240, 320}, 100, 2, false, 0, 0},
        {"starts above the screen", {0, -26, 240, 0}, {240, 320}, 100, 2, false, 0, 0},
        {"below the screen", {0, 400, 240, 426}, {240, 320}, 100, 2, false, 0, 0},
        {"right of the screen", {240, 0, 480, 26}, {240, 320}, 100, 2, false, 0, 0},
        {"on the last row", {0, 319, 240, 345}, {240, 320}, 100, 2, true, 240, 1},
        {"as wide as a coordinate goes", {0, 0, INT_MAX, 26}, {240, 320}, 100, 2, true, 240, 2},
        {"wider than a coordinate goes", {INT_MIN, 0, INT_MAX, 26}, {240, 320}, 100, 2, false, 0, 0},
    };
    for (const Row& r : rows) {
        const BarPlace p = PlaceBar(r.taskbar, r.screen, r.percent, r.barHeight);
        EXPECT_EQ(p.visible, r.visible) << r.what;
        EXPECT_EQ(p.width, r.width) << r.what;
        EXPECT_EQ(p.height, r.height) << r.what;
    }
}

// Two design pixels high: 2 at scale 1, 4 at scale 2; a screen without a scale factor gets 2.
TEST(Chargeline, BarHeight)
{
    EXPECT_EQ(BarHeight(2), 2);
    EXPECT_EQ(BarHeight(4), 4);
    EXPECT_EQ(BarHeight(0), 2);
}

// Only the visible part of a gradient is built: a rectangle far wider than the screen costs no
// more than the part inside the bar, with the same colours as the whole would have.
TEST(Chargeline, GradientOutsideTheBarIsNotBuilt)
{
    constexpr int kWidth = 8;
    TestDib dib(kWidth, 1);
    ASSERT_TRUE(dib.Valid());
    // A gradient a billion columns wide: column x has o = x x 100 / 1e9 = 0, so pure red.
    const RECT huge{0, 0, 1000000000, 1};
    EXPECT_TRUE(FillHorizontalGradient(dib.dc(), kGradientRed, kGradientYellow, kGradientSteps, huge,
                                       RECT{0, 0, kWidth, 1}));
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(dib.At(x, 0), 0xFF0000u) << "x " << x;
}

}  // namespace
