// Painting the battery bar through a 32-bit DIB section: every column is one colour of the
// gradient, written into each of its rows, and the whole strip is copied in one BitBlt.
#include "draw.h"

#include "qk/debug_log.h"

#include <cstdint>

namespace {

// A memory DC with a bitmap selected into it; both freed, and the old bitmap put back, at the end.
class MemoryBitmap {
public:
    MemoryBitmap(int width, int height, uint32_t** bits)
    {
        *bits = nullptr;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;  // positive: rows bottom-up, which a column fill ignores
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* pixels = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (!dc_ || !bitmap_ || !pixels)
            return;
        old_ = SelectObject(dc_, bitmap_);
        *bits = static_cast<uint32_t*>(pixels);
    }
    ~MemoryBitmap()
    {
        if (old_)
            SelectObject(dc_, old_);
        if (dc_)
            DeleteDC(dc_);
        if (bitmap_)
            DeleteObject(bitmap_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;

    HDC dc() const { return dc_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

}  // namespace

bool FillHorizontalGradient(HDC dc, Rgb start, Rgb end, int steps, const RECT& rect, const RECT& visible)
{
    RECT area{};
    if (!IntersectRect(&area, &rect, &visible))
        return true;  // nothing of it shows
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    const int fullWidth = rect.right - rect.left;
    uint32_t* bits = nullptr;
    MemoryBitmap strip(w, h, &bits);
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
