// The priority monitor's work: reading Settings.db and one pass that gives every running database
// program its saved thread level. Plain functions over the monitor's task table, so that a test
// can run a pass without the monitor's window.
#pragma once

#include <windows.h>

#include "task_table.h"

// The monitor's pass every 20 seconds.
constexpr UINT kMonitorPeriodMs = 20000;

// The read at window creation: an empty database, then Settings.db at path if it opens (logged
// either way). Returns whether the file was read.
bool LoadMonitorDatabase(TaskTable& table, const wchar_t* path);

// One pass: when *reload is set, Settings.db is read again first (cleared once that succeeds, kept
// for the next pass when the file cannot be opened); then one snapshot of the programs with a
// visible titled window (the saved programs first) and the database merged in, with the saved
// programs' threads; then ApplyDatabasePriorities over those threads.
//
// The rows are those of every program with a visible titled window while the log is on (the merge
// logs each of them), and only the saved programs' while it is off: the levels set are the same.
void RunMonitorPass(TaskTable& table, bool* reload, const wchar_t* path);
void RunMonitorPass(TaskTable& table, bool* reload, const wchar_t* path, RowScope rows);

// Every running row whose executable name is a record's gets that record's level unless its
// threads already average to it (as the level reads back once set). Records in index order, so a
// later record for the same program wins. "CHANGE" is logged only when a thread took the level.
// Returns how many rows were set. The first form takes a thread snapshot of its own; the second
// reads and sets the levels of the threads listed (the saved programs' threads of the pass's
// snapshot), each compared as listed or, once set, as it took the level: a later record for the
// same program finds what the earlier one set.
int ApplyDatabasePriorities(TaskTable& table);
int ApplyDatabasePriorities(TaskTable& table, ThreadList& threads);
