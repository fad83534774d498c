// Painting the battery bar through a 32-bit DIB section: every column is one colour of the
// gradient, written into each of its rows, and the whole strip is copied in one BitBlt.
#include "draw.h"

#include "qk/debug_log.h"
#include "qk/scoped.h"

#include <cstdint>

bool FillHorizontalGradient(HDC dc, Rgb start, Rgb end, int steps, const RECT& rect, const RECT& visible)
{
    RECT area{};
    if (!IntersectRect(&area, &rect, &visible))
        return true;  // nothing of it shows
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    const int fullWidth = rect.right - rect.left;
    ScopedDibCanvas strip(w, h);
    uint32_t* bits = strip.pixels();
    if (!bits) {
        DebugLog(kLogBattery, L"Gradient bitmap %dx%d not created (error %lu)", w, h, GetLastError());
        return false;
    }
    for (int i = 0; i < w; ++i) {
        const uint32_t pixel = GradientPixel(start, end, steps, area.left - rect.left + i, fullWidth);
        for (int row = 0; row < h; ++row)
            bits[row * w + i] = pixel;
    }
    GdiFlush();
    return BitBlt(dc, area.left, area.top, w, h, strip.dc(), 0, 0, SRCCOPY) != FALSE;
}

void PaintBar(HDC dc, int taskbarWidth, const RECT& client)
{
    RECT left, right;
    GradientHalves(taskbarWidth, client, &left, &right);
    FillHorizontalGradient(dc, kGradientRed, kGradientYellow, kGradientSteps, left, client);
    FillHorizontalGradient(dc, kGradientYellow, kGradientGreen, kGradientSteps, right, client);
}
