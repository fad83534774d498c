// The battery meter's rules: reading, length, placement and gradient colours.
#include "meter.h"

#include <algorithm>
#include <climits>

int MeterPercent(BYTE reported)
{
    return reported > 100 ? 100 : reported;
}

bool TakeReading(BatteryShown& shown, int percent, DWORD flag)
{
    if (percent == shown.percent && flag == shown.flag)
        return false;
    shown.percent = percent;
    shown.flag = flag;
    return true;
}

int BarLength(int taskbarWidth, int percent)
{
    if (taskbarWidth <= 0 || percent <= 0)
        return 0;
    // In 64 bits: a taskbar rectangle is whatever the platform reported.
    return static_cast<int>(static_cast<long long>(taskbarWidth) * std::min(percent, 100) / 100);
}

BarPlace PlaceBar(const RECT& taskbar, SIZE screen, int percent, int barHeight)
{
    BarPlace place;
    // In 64 bits, so INT_MIN to INT_MAX cannot overflow; a width beyond int shows no bar.
    const long long width = static_cast<long long>(taskbar.right) - taskbar.left;
    if (width <= 0 || width > INT_MAX)
        return place;
    // The corner must lie on the screen so both room values below are positive; a taskbar at top
    // 319 of 320 rows gets 1 row.
    if (taskbar.left < 0 || taskbar.top < 0 || taskbar.left >= screen.cx || taskbar.top >= screen.cy)
        return place;
    // A 400-wide taskbar on a 240 screen: 50 % gives min(200, 240) = 200, and 100 % gives 240.
    place.width = std::min(BarLength(static_cast<int>(width), percent), static_cast<int>(screen.cx - taskbar.left));
    place.height = std::clamp(barHeight, 0, static_cast<int>(screen.cy - taskbar.top));
    place.visible = true;
    return place;
}

int BarHeight(int scaledTwo)
{
    return scaledTwo > 0 ? scaledTwo : 2;
}

uint32_t GradientPixel(Rgb start, Rgb end, int steps, int column, int width)
{
    if (width <= 0 || steps <= 0)
        return 0;
    const long long o = static_cast<long long>(column) * steps / width;
    auto channel = [&](BYTE from, BYTE to) {
        // Weighted mix of the two ends: red to yellow with o 36 gives green (0 x 64 + 255 x 36) /
        // 100 = 91.
        return static_cast<uint32_t>((from * (steps - o) + to * o) / steps) & 0xFF;
    };
    return channel(start.red, end.red) << 16 | channel(start.green, end.green) << 8 | channel(start.blue, end.blue);
}

void GradientHalves(int taskbarWidth, const RECT& client, RECT* left, RECT* right)
{
    // An odd width gives the right half the extra column: 241 splits into 0..120 and 120..241.
    const int half = taskbarWidth / 2;
    *left = client;
    left->right = half;
    *right = client;
    right->left = half;
    right->right = taskbarWidth;
}
