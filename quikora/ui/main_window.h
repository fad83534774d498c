// The main window of class QUIKORA: its procedure, which routes the platform's messages to the
// pages, the about screen, the help page and the way out of the program.
#pragma once

#include <windows.h>

inline constexpr wchar_t kMainClass[] = L"QUIKORA";
inline constexpr wchar_t kMainTitle[] = L"Quikora";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshPeriodMs = 3500;

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
