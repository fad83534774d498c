// The main window of class QUIKORA: its procedure, which routes the platform's messages to the
// pages, the about screen, the help page and the way out of the program.
#pragma once

#include <windows.h>

inline constexpr wchar_t kMainClass[] = L"QUIKORA";
inline constexpr wchar_t kMainTitle[] = L"Quikora";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshPeriodMs = 3500;
// Once, soon after start-up: the first CPU figures, over the time since the list was read.
constexpr UINT_PTR kFirstFiguresTimer = 2;
constexpr UINT kFirstFiguresDelayMs = 250;

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
