// Keys on the pages: the direction pad moves the keyboard focus over items, rows and the parts of a
// task row, and scrolls lists; Enter starts the focused item's action.
#pragma once

#include "page_host.h"
#include "page_model.h"

// message is WM_KEYDOWN or WM_KEYUP; key a virtual-key code (Enter, Left, Up, Right, Down count).
void HandleKey(PageTable& table, PageHost& host, UINT message, UINT key);

// The part the tasks page's Right (next) or Left key selects after part; unknown parts start the
// cycle 0, 5, 8, 9 again at 0.
int NextTaskPart(int part, bool right);
