// Reading Tapquit's button back from the device screen.
#include "button_on_screen.h"

#include <ce/ce.h>

#include <cstdint>

#include "close_button.h"
#include "uidriver.h"

using namespace uidriver;

namespace {
constexpr wchar_t kButtonImage[] = L"C:\\Program Files\\Quikora\\Images\\closebutton.gif";
}  // namespace

int ButtonCellOnScreen(const RECT& rect, std::string* differing)
{
    const Bitmap seen = CaptureScreenRect(rect);
    HBITMAP strip = ce::SHLoadImageFile(kButtonImage);
    if (seen.Empty() || !strip) {
        if (strip) DeleteObject(strip);
        return -1;
    }
    const int w = seen.width, h = seen.height;
    int found = -1;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HDC source = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldSource = SelectObject(source, strip);
    for (int cell = 0; cell < kButtonCellCount; ++cell) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP canvas = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, canvas);
        auto* px = static_cast<uint32_t*>(bits);
        for (int i = 0; i < w * h; ++i) px[i] = seen.pixels[i] & 0xFFFFFF;
        ce::TransparentImage(dc, 0, 0, w, h, source, kButtonCellPixels * cell, 0, kButtonCellPixels,
                             kButtonCellPixels, RGB(255, 0, 255));
        GdiFlush();
        // Pixels still in the key colour show whatever lies beneath the button.
        int changed = 0;
        for (int i = 0; i < w * h; ++i) {
            const uint32_t drawn = px[i] & 0xFFFFFF;
            changed += drawn != 0xFF00FF && drawn != (seen.pixels[i] & 0xFFFFFF);
        }
        if (changed == 0) found = cell;
        if (differing) *differing += std::to_string(changed) + " ";
        SelectObject(dc, old);
        DeleteObject(canvas);
    }
    SelectObject(source, oldSource);
    DeleteDC(source);
    DeleteDC(dc);
    DeleteObject(strip);
    return found;
}
