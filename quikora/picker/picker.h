// The program picker: a full-screen folder tree for choosing a program or a shortcut.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kPickerPathChars = 260;

// Shows the picker modally and fills selectedPath and typedName (kPickerPathChars each) with the
// chosen file's full path and the name line's text; both stay empty on Cancel. filter lists the
// allowed endings written backwards and joined by bars ("exe.|knl."), "*." admits every file.
bool PickFile(HINSTANCE instance, HWND owner, const wchar_t* title, const wchar_t* filter,
              const wchar_t* iconStripPath, wchar_t* selectedPath, wchar_t* typedName);
