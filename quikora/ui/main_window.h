// The main window of class QUIKORA: its procedure, which routes the platform's messages to the
// pages, the about screen, the help page and the way out of the program.
#pragma once

#include <windows.h>

inline constexpr wchar_t kMainClass[] = L"QUIKORA";
inline constexpr wchar_t kMainTitle[] = L"Quikora";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshPeriodMs = 3500;
// Posted when the window is made: the task list is read once the menu page shows.
constexpr UINT kReadTaskListMessage = WM_APP + 1;
// Once, soon after that: the first CPU figures, over the time since the list was read.
constexpr UINT_PTR kFirstFiguresTimer = 2;
constexpr UINT kFirstFiguresDelayMs = 250;
// Posted by the CPU figure thread: the sample asked for is ready.
constexpr UINT kCpuSampleMessage = WM_APP + 2;
// Posted by the task list thread: the list asked for is ready.
constexpr UINT kTaskListMessage = WM_APP + 3;

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
