// The skin: the twenty images of the pages (each loaded once, when a page first needs it, and
// freed with the main window), the skin constants, and the copy of one image into an item's or a
// part's rectangle.
#pragma once

#include <windows.h>

#include "page_model.h"

inline constexpr wchar_t kSkinFontFace[] = L"Tahoma";
constexpr int kSkinFontWeight = 100;
constexpr COLORREF kPageBackground = RGB(201, 199, 199);
constexpr COLORREF kPageText = RGB(0, 0, 0);
constexpr COLORREF kSkinKeyColour = RGB(255, 0, 255);
constexpr COLORREF kMonitorRunningColour = RGB(23, 166, 32);
constexpr COLORREF kMonitorStoppedColour = RGB(255, 20, 14);

// The program's skin images, by index.
SkinImage* ProgramSkin();

// Loads the images named by the bits of images (1u << index) from the Images folder beside the
// program, those not asked for before: each page's images are loaded when the page is first
// prepared, so that start-up reads only the first page's. A file that does not load leaves a
// null bitmap and a zero size, and is logged once.
void LoadSkinImages(unsigned images);
void FreeSkinImages();

// Copies the image of item (part -1) or of one of its parts to (x, y, width, height) of dc: with
// the magenta key left out (transparent), stretched, or unscaled. Source rectangle in bitmap pixels.
void BlitSkinImage(HDC dc, const PageItem& item, int part, int x, int y, int width, int height, bool transparent,
                   bool stretch, int sourceX, int sourceY, int sourceWidth, int sourceHeight);
