// The main program's own state beside the page table: its window, the screen it lays out for,
// the taskbar height measured at start-up, and the flags the pages and operations share.
#pragma once

#include <windows.h>

#include <ce/ce.h>

#include "layout.h"
#include "page_model.h"

struct AppState {
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    HWND menuBar = nullptr;                   // nullptr when the shell could not make it
    ce::SHACTIVATEINFO activateInfo{};        // for the shell's activate and setting-change helpers
    int screenWidth = 0;
    int screenHeight = 0;
    int taskbarHeight = 0;                    // measured once; the menu bar counts as tall
    bool monitorRunning = false;              // Priowatch runs (as far as this program knows)
    DWORD lastPaintTime = 0;                  // tick count at the start of the last page paint
    DWORD lastFiguresTime = 0;                // tick count of the last CPU figures of the timer
    bool figuresShown = false;                // the timer has refreshed the figures at least once
    bool aboutShown = false;
    bool resetNeeded = false;                 // a changed setting needs a device reset
};

AppState& App();
PageTable& ProgramPages();

// The program's page operations over its page table, window and task table.
void InitPageItems(int page);
// The task list of the tasks page, asked once after the window shows (read by the list thread;
// without it, read at once with InitPage of the page); false when it had already been asked.
bool ReadStartupTaskList();
// The tasks page's refresh (its refresh button, a program started from its list): the list read
// by the list thread under the wait cursor, shown when it is in place (ShowTaskList).
void RefreshTaskList();
// A new task list is in place: the tasks page is made again from it (and laid out when it shows,
// from its first line), and the window painted again.
void ShowTaskList();
void InitPage(int page);
void LayoutPage(int page, bool rowsOnly);
// visibleRows and scrollbarShown of every page again for the current screen.
void ResizePageLists();
LayoutMetrics CurrentLayoutMetrics();

void HandleTap(int x, int y, bool down);
void HandleKey(UINT message, UINT key);
void OpenPage(int row);
void ConfirmRestoreDefaults();
void ScrollList(bool up, bool refreshRows);
