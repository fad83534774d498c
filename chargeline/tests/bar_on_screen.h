// Reading Chargeline's bar back from a picture of the device screen, for the end-to-end tests.
#pragma once

#include "uidriver.h"

// The gradient's colour (0xRRGGBB) at x of a taskbar taskbarWidth wide.
uint32_t GradientAt(int taskbarWidth, int x);
// The bar's length as the picture shows it: how far its top row follows the gradient.
int BarLengthOnScreen(const uidriver::Bitmap& shot, int taskbarWidth);
// How many of the picture's rows show the gradient's first colour at x 0.
int BarHeightOnScreen(const uidriver::Bitmap& shot);
