// Closing and starting programs from the task list, and closing all programs from the memory page:
// the page side of the operations in closing.h, over the main program's page table.
#pragma once

#include "ui/page_model.h"

// Run/close button of a task line (line of the tasks page). Returns true: repaint.
bool RunCloseTask(PageItem& item, int line);
// Memory page's button: closes every ordinary program and reports the memory freed. Returns true:
// repaint.
bool CloseAllTasks(PageItem& item);
