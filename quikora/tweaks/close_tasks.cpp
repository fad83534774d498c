// Closing tasks. The pages already call these by name; the closing itself comes with the task
// closing work.
#include "close_tasks.h"

bool RunCloseTask(PageItem&, int)
{
    return false;  // Not built yet: the program is neither closed nor started.
}

bool CloseAllTasks(PageItem&)
{
    return false;  // Not built yet: nothing is closed and nothing is reported.
}
