// Tapquit's close button: its state, where it sits on the taskbar, which image cell it shows, what
// a tap does, and the check made right before a program is closed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "qk/paths.h"

// What a short tap does; a tap-and-hold always opens the menu.
constexpr int kTapMinimise = 0;
constexpr int kTapClose = 1;
constexpr int kTapMenu = 2;

constexpr UINT kButtonControlId = 12546;
constexpr UINT_PTR kTrackTimerId = 50;
constexpr UINT kTrackPeriodMs = 500;
constexpr int kFindTaskbarAttempts = 20;
constexpr DWORD kFindTaskbarPauseMs = 500;

// closebutton.gif: six square cells in a row.
constexpr int kButtonCellPixels = 40;
constexpr int kButtonCellCount = 6;

// The programs Tapquit lists in its menu.
constexpr size_t kMenuTaskCapacity = 100;

inline constexpr wchar_t kButtonClass[] = L"CloseButton.main_wnd";
inline constexpr wchar_t kButtonTitle[] = L"CB";
inline constexpr wchar_t kShellExe[] = L"shell32.exe";

struct MenuTask {
    HWND window;                 // top-level window of the task
    DWORD processId;
    wchar_t title[kPathChars];   // shown in the menus
    wchar_t exeName[kPathChars];
    BYTE visible;
    BYTE hasWindow;
    BYTE isSystem;
};

struct CloseButtonState {
    HBITMAP buttonImage;         // closebutton.gif
    HBITMAP iconStrip;           // closebuttonic.gif
    HWND button;
    HWND taskbar;                // the one the button sits in; null once the button went with it
    HWND foreground;             // last seen by the tracking timer
    HWND desktop;                // the Today screen
    RECT taskbarRect;            // screen pixels, as last measured
    MenuTask tasks[kMenuTaskCapacity];
    int taskCount;
    BYTE pressed;                // 1 while the pen is held on the button
    BYTE foregroundIsDesktop;
    BYTE foregroundIsShell;
    int32_t tapAction;
    DWORD foregroundProcessId;   // the process of foreground when it was seen
};

// The strip cell for a tap action and pressed state: action + 3 x pressed; -1 for an action that
// has no cell (nothing is drawn).
int ButtonCell(int tapAction, bool pressed);

// The button inside the taskbar (coordinates relative to it) for a taskbar rectangle and the
// button's side: square, vertically centred, as far from the right edge as from the top.
RECT ButtonPlacement(const RECT& taskbar, int side);

// Where the taskbar's own close button is tapped (taskbar client coordinates; the taskbar lies at
// the top-left of the screen, so they equal screen coordinates).
POINT TaskbarClosePoint(const RECT& taskbar, int insetX, int insetY);

// What a touch of the button asks for.
enum class TapOutcome { OpenMenu, CloseForeground, PressTaskbarClose, Beep, Nothing };
TapOutcome DecideTap(bool held, int tapAction, bool foregroundIsShell, bool foregroundIsDesktop);

// What is known of a window right before Tapquit closes it.
struct CloseFacts {
    bool exists;
    bool asking;         // disabled under a box or dialog of its own program that the user sees
    bool sameProcess;    // still owned by the process recorded when the user saw it
    bool mustBeInFront;  // the action names "the program in front"
    bool inFront;        // it is the foreground window now
    bool isDesktop;      // the Today screen
    bool isTaskbar;
    bool isShell;        // owned by shell32.exe
    bool isOurs;         // Tapquit's own process
};
enum class CloseVerdict { Allowed, Gone, Changed, NotInFront, Desktop, Taskbar, Shell, Ourselves, Asking };
CloseVerdict JudgeClose(const CloseFacts& facts);
const wchar_t* CloseVerdictName(CloseVerdict verdict);

// The executable name of a process from a snapshot; empty when it is not found or the snapshot
// fails. out holds outChars characters and is always terminated.
void ProcessExeName(DWORD processId, wchar_t* out, size_t outChars);

// Looks at window as it is now and judges whether it may be closed: the taskbar is the one found
// now as well as the one kept (the shell may have made it anew). expectedProcessId is the
// process the window had when the user saw it (0: not known, not compared).
CloseVerdict CheckBeforeClose(const CloseButtonState& state, HWND window, DWORD expectedProcessId,
                              bool mustBeInFront);

// Every message Tapquit sends another program waits at most this long for it (and not at all for
// one the platform already counts as hung): no program can freeze the close button. The close
// request itself goes without a wait, so that it is never withdrawn.
constexpr DWORD kSendLimitMs = 1000;
// A program asked to close has this long to close, ask the user, or at least answer messages;
// one that does none of these is closed hard (its process is ended).
constexpr DWORD kCloseAnswerMs = 5000;

// What is seen of a program while Tapquit waits for it to close.
struct CloseWatch {
    bool gone;            // the window is gone or its process ended
    bool closeAnswered;   // its window procedure came back from WM_CLOSE
    bool settleOver;      // the short wait for the window to go after that answer has passed
    bool asking;          // a box or dialog of its own, not the closed window, is enabled and in front
    bool hung;            // the platform counts its window as not responding
    bool answers;         // it answered the last WM_NULL within the limit of a send
    bool limitReached;    // kCloseAnswerMs has passed
};
enum class CloseStep { Wait, Closed, Refused, Asking, TimedOut, EndHard };
// The next step of a close: a program that answers (it closed, kept its window on purpose, asks
// the user or answers messages) is never closed hard; only one that does not answer is.
CloseStep NextCloseStep(const CloseWatch& watch);

enum class CloseOutcome { Closed, Refused, Asking, TimedOut, EndedHard, EndFailed };
const wchar_t* CloseOutcomeName(CloseOutcome outcome);
inline bool ClosedForGood(CloseOutcome o) { return o == CloseOutcome::Closed || o == CloseOutcome::EndedHard; }

// WM_CLOSE to the window (with a callback for its answer), then waits (bounded) for it to go; a program that does not answer
// within kCloseAnswerMs is ended. Never sends a second WM_CLOSE. Logs and returns the outcome.
CloseOutcome CloseWindowHard(HWND window);
// Checks window as above and closes it when allowed; logs the outcome. True only when the window
// is gone or its process ended afterwards.
bool CloseCheckedWindow(const CloseButtonState& state, HWND window, DWORD expectedProcessId, bool mustBeInFront);

// The program in front, for "all but this": the task's process owns the foreground window (its
// main window, or a box or dialog of its own in front of it).
bool TaskIsInFront(DWORD taskProcessId, HWND taskWindow, HWND front, DWORD frontProcessId);

// The program window a close of the foreground window means: the top of its owner chain (a box or
// dialog in front stands for the program that shows it).
HWND ProgramWindowOf(HWND front);

// Sends the taskbar a pen-down and pen-up on its own close button (its smart minimise).
void PressTaskbarCloseButton(const CloseButtonState& state);

// The foreground tracking of the timer: when the foreground window changed, remembers it and sets
// the desktop and shell flags. True when it changed.
bool TrackForeground(CloseButtonState& state);

// Measures the taskbar and moves the button to its right end.
void PlaceButton(CloseButtonState& state);

// The program's one state record.
CloseButtonState& ProgramState();
