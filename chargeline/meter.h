// The battery meter's rules as plain functions over plain records: the reading, the bar's length
// and place along the taskbar, and the gradient's colours. No window is needed to call them.
#pragma once

#include <windows.h>

#include <cstdint>

// The bar's refresh timer.
constexpr UINT_PTR kRefreshTimerId = 1;
constexpr UINT kRefreshPeriodMs = 5000;

// The gradient of each half of the taskbar has this many colour steps.
constexpr int kGradientSteps = 100;

struct Rgb {
    BYTE red;
    BYTE green;
    BYTE blue;
};
inline constexpr Rgb kGradientRed{255, 0, 0};
inline constexpr Rgb kGradientYellow{255, 255, 0};
inline constexpr Rgb kGradientGreen{0, 255, 0};

// The last reading that was put on screen.
struct BatteryShown {
    int percent = 0;   // 0..100
    DWORD flag = 0;    // the battery-status flag byte
};

// The platform's percent byte as the meter uses it: anything above 100 (255 when the driver cannot
// tell the level) counts as 100.
int MeterPercent(BYTE reported);

// Stores the reading in shown and returns true when it differs from what is shown; false (and
// nothing stored) when percent and flag are both unchanged.
bool TakeReading(BatteryShown& shown, int percent, DWORD flag);

// taskbarWidth x percent / 100, truncated; 0 for a width of 0 or less. percent is 0..100.
int BarLength(int taskbarWidth, int percent);

// Where the bar goes: relative to the taskbar's top-left corner (always 0, 0), width and height.
// visible is false, with width and height 0, when the taskbar gives no room on the screen: a width
// of 0 or less, or a top-left corner outside the screen. The bar is cut at the screen's edges.
struct BarPlace {
    bool visible = false;
    int width = 0;
    int height = 0;
};
BarPlace PlaceBar(const RECT& taskbar, SIZE screen, int percent, int barHeight);

// The bar's height: two design pixels at the vertical scale (scaledTwo is ScaleY(2)); a screen
// without a scale factor (ScaleY gives 0) gets the factor 1.
int BarHeight(int scaledTwo);

// The gradient's pixel (0x00RRGGBB, as a 32-bit DIB holds it) in column of a gradient width
// columns wide: o = column x steps / width, each channel (start x (steps - o) + end x o) / steps,
// both truncating. 0 for a width or steps of 0 or less.
uint32_t GradientPixel(Rgb start, Rgb end, int steps, int column, int width);

// The two halves the bar is painted with, both spanning the whole taskbar width whatever the bar's
// own width: left is client with right = taskbarWidth / 2, right is client from there to
// taskbarWidth.
void GradientHalves(int taskbarWidth, const RECT& client, RECT* left, RECT* right);
