// Reading Tapquit's button back from the device screen.
#include "button_on_screen.h"

#include <ce/ce.h>

#include <cstdint>

#include "close_button.h"
#include "qk/scoped.h"
#include "uidriver.h"

using namespace uidriver;

namespace {
constexpr wchar_t kButtonImage[] = L"C:\\Program Files\\Quikora\\Images\\closebutton.gif";
}  // namespace

// Each cell is tried in turn, and found keeps the last cell that changed nothing, so if two cells
// match, the higher index is returned.
int ButtonCellOnScreen(const RECT& rect, std::string* differing)
{
    const Bitmap seen = CaptureScreenRect(rect);
    ScopedGdiObject<HBITMAP> strip(ce::SHLoadImageFile(kButtonImage));
    // A failed capture or image load gives -1, the same as no cell matching.
    if (seen.Empty() || !strip) return -1;
    const int w = seen.width, h = seen.height;
    int found = -1;
    ScopedMemoryDc source(nullptr);
    ScopedSelect sourceSelection(source.get(), strip.get());
    for (int cell = 0; cell < kButtonCellCount; ++cell) {
        ScopedDibCanvas canvas(w, h);
        if (!canvas.Valid()) return -1;
        uint32_t* px = canvas.pixels();
        // The top byte is cleared so the canvas starts equal to the capture in colour.
        for (int i = 0; i < w * h; ++i) px[i] = seen.pixels[i] & 0xFFFFFF;
        // The cell's left edge in the strip is kButtonCellPixels times cell, and the cell is
        // stretched to the capture's size.
        ce::TransparentImage(canvas.dc(), 0, 0, w, h, source.get(), kButtonCellPixels * cell, 0, kButtonCellPixels,
                             kButtonCellPixels, RGB(255, 0, 255));
        // Drawing must finish before the canvas pixels are read directly.
        GdiFlush();
        // Pixels still in the key colour show whatever lies beneath the button.
        int changed = 0;
        for (int i = 0; i < w * h; ++i) {
            const uint32_t drawn = px[i] & 0xFFFFFF;
            changed += drawn != 0xFF00FF && drawn != (seen.pixels[i] & 0xFFFFFF);
        }
        if (changed == 0) found = cell;
        // One count per cell, in cell order, each followed by a space.
        if (differing) *differing += std::to_string(changed) + " ";
    }
    return found;
}
