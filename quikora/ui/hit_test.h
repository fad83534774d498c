// Taps on the pages: which item and part a point hits, and what a pen-down and a pen-up on it do.
#pragma once

#include "page_host.h"
#include "page_model.h"

// A point hits a rectangle when it lies between left and right and between top and bottom, all
// four edges included; where rectangles share an edge the first one tested wins.
bool HitRect(const RECT& rect, int x, int y);

// The list line (0..N-1) under the point, tested from the first row down; -1 for none.
int HitRowAt(const Page& page, int x, int y);

// The first of the given parts of item that the point hits (only parts below partCount); -1 for none.
int HitPartAt(const PageItem& item, int x, int y, const int* parts, int partCount);

// Pen-down (down = true) or pen-up at client point (x, y) on the current page: pen-down marks
// (pressed flags, pushed images), pen-up runs the item's action. Clears the keyboard focus first.
void HandleTap(PageTable& table, PageHost& host, int x, int y, bool down);
