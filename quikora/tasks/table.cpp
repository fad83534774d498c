// The program's task table: one static object, zeroed at start, kept for the whole run.
#include "task_table.h"

TaskTable& ProgramTaskTable()
{
    static TaskTable table{};
    return table;
}
