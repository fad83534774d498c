// Painting of the current page and of the about screen into the back buffer of WM_PAINT.
#pragma once

#include <windows.h>

#include <initializer_list>

inline constexpr wchar_t kFallbackVersion[] = L"2.0.Beta";
inline constexpr wchar_t kAboutNotice[] =
    L"Copyright \u00A9 Torvane. Quikora is licensed to the owner of this device; "
    L"it may not be copied or sold without permission.";
inline constexpr wchar_t kAboutFooter[] = L"www.torvane.example";

// The current page, whole, into dc (the screen-sized back buffer); notes the time of the paint.
void PaintPage(HDC dc);
// Frees the fonts the pages were painted in (when the window goes).
void FreePaintFonts();
// The about screen over the client rectangle.
void PaintAbout(HDC dc, const RECT& client);
