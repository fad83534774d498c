// Reading Tapquit's button back from the device screen, for the end-to-end tests.
#pragma once

#include <windows.h>

#include <string>

// Which cell of closebutton.gif the screen shows in rect (screen coordinates): each cell is drawn
// as Tapquit draws it over what the screen shows there; the one that changes no pixel is the one
// shown. -1: none. differing: the pixels each cell changed.
int ButtonCellOnScreen(const RECT& rect, std::string* differing = nullptr);
