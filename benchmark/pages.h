// What the view and compare pages draw and do beyond the frame: their charts, the link taps and
// the screen snapshot. The frame (main.cpp) calls these on the window's thread.
#pragma once

#include <windows.h>

// The page numbers, also the order of the command-line options.
enum BenchmarkPage { kPageRun = 0, kPageView = 1, kPageCompare = 2 };

// Draw the page into dc, whose client area is client (already filled with the background
// colour). Nothing is drawn until the view record is loaded.
void DrawViewPage(HDC dc, const RECT& client);
void DrawComparePage(HDC dc, const RECT& client);

// A release of the pointer at x, y (client coordinates) on the given page: the link taps.
void HandlePageTap(int page, const RECT& client, int x, int y);

// Saves the whole screen as a numbered JPEG in the user's documents and tells the user its name.
void Snapshot(HWND mainWindow);
