// The screen, the display scale factor, the platform check and small geometry helpers.
#pragma once

#include <windows.h>

// The screen's size in pixels (the device screen in its current orientation).
void GetScreenSize(int* width, int* height);

// The scale factor of one axis from its size in pixels: 240, 320 or 400 give 1; 480, 640 or
// 800 and more give 2; any other size keeps current (0 before the first computation).
int ScaleFactorFor(int pixels, int current);

// n times the horizontal or vertical factor. The factors are computed on first use and kept once
// non-zero; a screen size without a factor gives 0, computed again at every call.
int ScaleX(int n);
int ScaleY(int n);

// True when the platform type is "PocketPC" (any case); false on the Smartphone edition.
bool IsPocketPC();
// True when the screen is not wider than high.
bool IsPortrait();

// Stores left, top, right, bottom in that order and returns the rectangle.
RECT& SetRectangle(RECT& rect, int left, int top, int right, int bottom);
// left <= x <= right and top <= y <= bottom: all four edges belong to the rectangle.
bool PointInRect(int x, int y, const RECT& rect);
// value between a and b in either order, both bounds included.
bool ValueBetween(double value, double a, double b);
// Euclid's algorithm on signed integers; Gcd(a, 0) is a.
int Gcd(int a, int b);

// Draws text into rect with a new font (faceName, height, weight; other attributes zero), a
// transparent background and the colour; restores the previous font, deletes the new one and
// returns what DrawTextW returned.
int DrawTextWithFont(const wchar_t* faceName, int height, int weight, COLORREF colour, HDC dc, const wchar_t* text,
                     RECT* rect, UINT format);
