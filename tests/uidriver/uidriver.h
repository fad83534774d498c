// The UI driver: lets end-to-end tests start the suite's programs inside the Wine device screen and
// use them as a person would (taps, keys, message boxes), then look at the result (window pixels,
// PNG files). Every wait has a time limit and pumps the calling thread's messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace uidriver {

// Generous: the machines that run the tests are shared and slow at times.
constexpr DWORD kDefaultLimitMs = 10000;

// ---------------------------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------------------------

// The default pace of WaitUntil: the first look again after kFirstPollMs, each later pause half
// as long again as the one before, up to kLastPollMs. What happens at once is seen at once; what
// takes seconds (a program starting under Wine, a log line after a refresh) is looked for ten
// times a second rather than a hundred, and every look (a log read, a screen capture, a call
// to another process's window) costs the machine that the other tests share.
constexpr DWORD kGrowingInterval = 0xFFFFFFFF;
constexpr DWORD kFirstPollMs = 10;
constexpr DWORD kLastPollMs = 100;

// The pause after one of interval: the same for a fixed pace, the next step of the growing one.
DWORD NextPollInterval(DWORD interval, bool growing);

// Polls condition (pumping this thread's messages in between) until it holds or limitMs has
// passed: every intervalMs, or at the growing pace above. True when it held; it is always
// evaluated once more at the limit.
bool WaitUntil(const std::function<bool()>& condition, DWORD limitMs = kDefaultLimitMs,
               DWORD intervalMs = kGrowingInterval);

// Dispatches every message waiting for this thread.
void PumpMessages();

// ---------------------------------------------------------------------------------------------
// Processes
// ---------------------------------------------------------------------------------------------

// A started program. Move-only; a program still running when its record goes is terminated.
class Process {
public:
    Process() = default;
    Process(HANDLE handle, DWORD id) : handle_(handle), id_(id) {}
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    bool Valid() const { return handle_ != nullptr; }
    HANDLE Handle() const { return handle_; }
    DWORD Id() const { return id_; }
    bool IsRunning() const;
    // The exit code once the program has ended within limitMs; nothing when it is still running.
    std::optional<DWORD> WaitForExit(DWORD limitMs = kDefaultLimitMs);
    // Ends the program (if running) and waits for it to be gone.
    bool Terminate(UINT exitCode = 1, DWORD limitMs = kDefaultLimitMs);

private:
    void Reset();
    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// Quotes one argument so that CommandLineToArgvW and the C runtime read it back unchanged.
std::wstring QuoteArgument(std::wstring_view argument);
// The command line CreateProcessW is given: the quoted program, then the arguments verbatim.
std::wstring BuildCommandLine(std::wstring_view program, std::wstring_view arguments);

// Starts program (a Windows path) with arguments appended verbatim (quote with QuoteArgument).
// On failure the record is not Valid and *error (when given) holds GetLastError.
Process StartProgram(const std::wstring& program, const std::wstring& arguments = {},
                     DWORD* error = nullptr);

// True when the process has threads and every one of them runs at that desktop thread priority.
bool AllThreadsAtPriority(DWORD processId, int desktopPriority);

// How many running processes have that executable name (compared without regard to case); -1 when
// no process snapshot can be taken.
int CountProcessesNamed(const wchar_t* exeName);

// ---------------------------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------------------------

// The window's text as the window itself reports it (WM_GETTEXT): for an edit box, what has been
// typed. GetWindowText on another program's window only gives the text it was created or last
// titled with.
std::wstring WindowText(HWND window);
std::wstring WindowClass(HWND window);
DWORD WindowProcessId(HWND window);

// A visible top-level window of that class and title (nullptr: any) owned by process processId
// (0: any); nullptr when there is none. Titles are compared as FindWindow does, without asking
// the window.
HWND FindTopWindow(const wchar_t* className, const wchar_t* title, DWORD processId = 0);
// The windows of that class among parent's descendants, in z-order.
std::vector<HWND> ChildrenOfClass(HWND parent, const wchar_t* className);
HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD limitMs = kDefaultLimitMs,
                   DWORD processId = 0);
// True once window no longer exists.
bool WaitForWindowGone(HWND window, DWORD limitMs = kDefaultLimitMs);
// Asks the window to close (WM_CLOSE, posted so that a confirmation box cannot block the caller).
bool PostClose(HWND window);

// The window's client rectangle in screen coordinates.
RECT ClientRectOnScreen(HWND window);

// ---------------------------------------------------------------------------------------------
// Pen and keys. Messages go straight to the target window (no focus, pointer or foreground
// needed). By default they are sent: each call returns once the receiver has handled them, or has
// entered a nested message loop while handling them (a message box, a menu, a gesture), so a tap
// that opens a message box returns with the box up; false when they could not be delivered
// within limitMs. Sent messages never sit in the receiver's queue: its GetKeyState does not see
// the keys and a loop that peeks the queue for the pen (SHRecognizeGesture) does not see them
// either, only the window procedure does. Posted pen messages wait in the queue like real input;
// the call returns once they are queued and the receiver answers messages, not when they have
// been handled, so the test waits for their effect.
// ---------------------------------------------------------------------------------------------

enum class Delivery { Sent, Posted };

// Where a pen touch at point (client coordinates of window) lands: the deepest visible, enabled
// child under it (skipping group boxes and others transparent to hits), and the point in that
// child's client coordinates.
struct PenTarget {
    HWND window = nullptr;
    POINT point{};
};
PenTarget FindPenTarget(HWND window, POINT clientPoint);

// Pen down and up at clientPoint: WM_LBUTTONDOWN (MK_LBUTTON) then WM_LBUTTONUP.
bool Tap(HWND window, POINT clientPoint, DWORD limitMs = kDefaultLimitMs,
         Delivery delivery = Delivery::Sent);

// A pen held down on the screen; lifted by Release or when the record goes.
class PenHold {
public:
    PenHold() = default;
    PenHold(PenTarget target, Delivery delivery, bool down)
        : target_(target), delivery_(delivery), down_(down) {}
    PenHold(PenHold&& other) noexcept;
    PenHold& operator=(PenHold&& other) noexcept;
    PenHold(const PenHold&) = delete;
    PenHold& operator=(const PenHold&) = delete;
    ~PenHold();

    bool IsDown() const { return down_; }
    const PenTarget& Target() const { return target_; }
    // Drags the pen to a point in the client coordinates of the window it touched (WM_MOUSEMOVE
    // with MK_LBUTTON; the touched window keeps the pen, as with capture).
    bool Move(POINT targetClientPoint, DWORD limitMs = kDefaultLimitMs);
    // WM_LBUTTONUP where the pen is.
    bool Release(DWORD limitMs = kDefaultLimitMs);

private:
    PenTarget target_;
    Delivery delivery_ = Delivery::Sent;
    bool down_ = false;
};
// WM_LBUTTONDOWN (MK_LBUTTON) at clientPoint; the pen stays down. IsDown() is false when the
// message could not be delivered.
PenHold PenDown(HWND window, POINT clientPoint, DWORD limitMs = kDefaultLimitMs,
                Delivery delivery = Delivery::Sent);

// lParam of WM_KEYDOWN / WM_KEYUP for a single press: repeat count 1, the scan code, the extended
// flag, previous state and transition bits (both 0 on the way down, both 1 on the way up).
LPARAM KeyMessageLParam(UINT scanCode, bool extended, bool up);
// Keys whose scan code carries the extended flag (arrows, Insert/Delete/Home/End/Page keys, ...).
bool IsExtendedKey(UINT virtualKey);

bool KeyDown(HWND window, UINT virtualKey, DWORD limitMs = kDefaultLimitMs);
bool KeyUp(HWND window, UINT virtualKey, DWORD limitMs = kDefaultLimitMs);
// KeyDown then KeyUp.
bool PressKey(HWND window, UINT virtualKey, DWORD limitMs = kDefaultLimitMs);
// One WM_CHAR per character (no key messages): typing into an edit control or a window that reads
// characters.
bool TypeText(HWND window, std::wstring_view text, DWORD limitMs = kDefaultLimitMs);

// ---------------------------------------------------------------------------------------------
// Message boxes (class "#32770")
// ---------------------------------------------------------------------------------------------

HWND FindMessageBox(const wchar_t* caption, DWORD processId = 0);
HWND WaitForMessageBox(const wchar_t* caption, DWORD limitMs = kDefaultLimitMs, DWORD processId = 0);
// The message (static control 0xFFFF); empty when the box has none.
std::wstring MessageBoxText(HWND box);
bool MessageBoxHasButton(HWND box, int buttonId);
// Presses IDOK, IDCANCEL, IDYES, IDNO, ... as a tap on that button would, and waits until the
// box is gone. False when the box has no such button or does not close within limitMs.
bool PressMessageBoxButton(HWND box, int buttonId, DWORD limitMs = kDefaultLimitMs);

// ---------------------------------------------------------------------------------------------
// Pixels
// ---------------------------------------------------------------------------------------------

// 32-bit pixels, rows top-down, each 0xAARRGGBB (bytes B, G, R, A in memory).
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // 0 (transparent black, which no capture holds) outside the bitmap.
    uint32_t pixel(int x, int y) const;
};

constexpr uint32_t Opaque(BYTE r, BYTE g, BYTE b) {
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
constexpr uint32_t OpaqueFromColorRef(COLORREF c) {
    return Opaque(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A bitmap of that size filled with one colour.
Bitmap MakeBitmap(int width, int height, uint32_t fill);
// How many pixels of area (clipped to the bitmap) have exactly that colour.
size_t CountPixels(const Bitmap& bitmap, const RECT& area, uint32_t colour);
// Both hold pixels, of the same size and the same values.
bool SameBitmap(const Bitmap& a, const Bitmap& b);
// The smallest rectangle holding every pixel of that colour; empty (all 0) when there is none.
RECT BoundsOfColour(const Bitmap& bitmap, uint32_t colour);

// What the screen shows (Wine: BitBlt from the screen DC gives the pixels the user sees, so a
// window must be uncovered to be captured). Alpha is 0xFF throughout. Empty on failure.
Bitmap CaptureScreen();
Bitmap CaptureScreenRect(const RECT& screenRect);
Bitmap CaptureWindow(HWND window);   // the whole window, frame included
Bitmap CaptureClient(HWND window);   // the client area: pixel(x, y) is client point (x, y)
// The client area once the window has handled what it was sent, has nothing left to paint and
// shows the same picture twice in a row (polled every 60 ms up to limitMs); the last capture
// when it never holds still.
Bitmap SettledClient(HWND window, DWORD limitMs = kDefaultLimitMs);
// A part of the screen, settled the same way: window idle with nothing left to paint, and the
// same picture twice in a row (after a box closes, the area it covered is painted again).
Bitmap SettledScreenRect(HWND window, const RECT& screenRect, DWORD limitMs = kDefaultLimitMs);

// PNG through the Windows Imaging Component. On failure *error says why.
bool SavePng(const Bitmap& bitmap, const std::wstring& path, std::wstring* error = nullptr);
std::optional<Bitmap> LoadPng(const std::wstring& path, std::wstring* error = nullptr);

// ---------------------------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------------------------

// A host path as Wine sees it: "/a/b" is "Z:\a\b". Windows paths pass unchanged, relative paths
// only get backslashes.
std::wstring WindowsPathFromHost(std::wstring_view hostPath);
// The environment variable (ctest sets QK_BIN_DIR, QK_TEST_BIN_DIR, QK_SOURCE_DIR to host
// paths) as a Windows path; empty when it is not set.
std::wstring WindowsPathFromEnv(const wchar_t* variable);
// directory + "\" + name without a doubled separator.
std::wstring JoinPath(std::wstring_view directory, std::wstring_view name);
// A path in the temporary folder that no file has yet: stem, a number unique to this run, extension
// (with its dot). Empty when the temporary folder cannot be found.
std::wstring UniqueTempPath(std::wstring_view stem, std::wstring_view extension);

}  // namespace uidriver
