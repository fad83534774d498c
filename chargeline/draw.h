// Painting the battery bar: its red-yellow-green gradient, built column by column in a DIB section.
#pragma once

#include <windows.h>

#include "meter.h"

// Fills rect of dc with a horizontal gradient from start to end in steps colours. The colour of a
// column depends only on its place in rect; only the part of rect inside visible is built and
// copied. False, with a log line, when the bitmap cannot be made.
bool FillHorizontalGradient(HDC dc, Rgb start, Rgb end, int steps, const RECT& rect, const RECT& visible);

// The bar's picture for a client rectangle: red to yellow over the taskbar's left half, yellow to
// green over its right half, cut at the client rectangle.
void PaintBar(HDC dc, int taskbarWidth, const RECT& client);
