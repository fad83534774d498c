// Reading Chargeline's bar back from a picture of the device screen.
#include "bar_on_screen.h"

#include "meter.h"

using uidriver::Bitmap;

namespace {
// Drops the top byte so screen pixels compare with GradientPixel's 0x00RRGGBB values.
uint32_t ScreenRgb(const Bitmap& shot, int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; }
}  // namespace

uint32_t GradientAt(int taskbarWidth, int x)
{
    RECT left, right;
    GradientHalves(taskbarWidth, RECT{0, 0, taskbarWidth, 1}, &left, &right);
    if (x < left.right)
        return GradientPixel(kGradientRed, kGradientYellow, kGradientSteps, x, left.right);
    return GradientPixel(kGradientYellow, kGradientGreen, kGradientSteps, x - right.left, right.right - right.left);
}

int BarLengthOnScreen(const Bitmap& shot, int taskbarWidth)
{
    int x = 0;
    // Counts matching columns from the left until the first mismatch or the picture's or taskbar's
    // edge.
    while (x < shot.width && x < taskbarWidth && ScreenRgb(shot, x, 0) == GradientAt(taskbarWidth, x))
        ++x;
    return x;
}

int BarHeightOnScreen(const Bitmap& shot)
{
    int y = 0;
    // Column 0 of the gradient is always pure red, so the run of red rows there is the bar's
    // height.
    while (y < shot.height && ScreenRgb(shot, 0, y) == 0xFF0000)
        ++y;
    return y;
}
