// What the UI driver's demo program shows, shared with the tests that drive it.
#pragma once

#include <windows.h>

namespace uidriver_demo {

inline constexpr wchar_t kClassName[] = L"QkUiDriverDemo";
inline constexpr wchar_t kTitle[] = L"UI driver demo";
inline constexpr wchar_t kTitleYes[] = L"UI driver demo: Yes";
inline constexpr wchar_t kTitleNo[] = L"UI driver demo: No";
inline constexpr wchar_t kQuestionCaption[] = L"Demo question";
inline constexpr wchar_t kQuestionText[] = L"Keep the answer?";
inline constexpr wchar_t kAskLabel[] = L"Ask";
inline constexpr int kAskId = 101;
inline constexpr int kOffId = 102;
inline constexpr int kGroupId = 103;
inline constexpr int kEditId = 104;

inline constexpr RECT kWindowRect{0, 0, 240, 320};  // screen
// Client coordinates of the main window. The group box and the disabled button take no taps:
// those go to the client beneath them.
inline constexpr RECT kAskRect{10, 10, 110, 40};
inline constexpr RECT kOffRect{130, 10, 220, 40};
inline constexpr RECT kGroupRect{5, 170, 225, 280};
inline constexpr RECT kEditRect{10, 50, 110, 75};

inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kRed = RGB(220, 20, 30);
inline constexpr COLORREF kGreen = RGB(10, 180, 40);
inline constexpr COLORREF kBlue = RGB(20, 40, 200);
inline constexpr COLORREF kMarkColour = RGB(255, 128, 0);        // pen-up sent to the window
inline constexpr COLORREF kQueuedMarkColour = RGB(128, 0, 160);  // pen-up taken from the queue
inline constexpr COLORREF kPenDownColour = RGB(96, 96, 96);
// Marks are squares of side 2 * kMarkHalf + 1 centred on the pen.
inline constexpr int kMarkHalf = 5;

}  // namespace uidriver_demo
