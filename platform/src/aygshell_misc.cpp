// The shell's helpers for window activation, setting changes, the Back key, full-screen windows
// and tap-and-hold. The device has no input panel here, so activation only records its state.
#include <ce/ce.h>

#include "internal.h"

#include <cstdlib>

namespace ce {

BOOL SHHandleWMActivate(HWND, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
    if (!info) return FALSE;
    info->fActive = LOWORD(wParam) != WA_INACTIVE;
    if (info->fActive) info->hwndLastFocus = GetFocus();
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM, LPARAM, SHACTIVATEINFO*) {
    // After a rotation the area between the taskbar and the menu bar has a new shape: a window the
    // shell placed there follows it, as on the device.
    if (hwnd && IsWindow(hwnd)) detail::RefitDefaultWindow(hwnd);
    return TRUE;
}

void SHSendBackToFocusWindow(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_HOTKEY || HIWORD(lParam) != VK_TBACK) return;
    HWND focus = GetFocus();
    if (!focus) return;
    // Sent, not posted: a posted key would come back through the menu bar's key filter.
    const bool up = (LOWORD(lParam) & 0x1000) != 0;  // MOD_KEYUP
    SendMessageW(focus, up ? WM_KEYUP : WM_KEYDOWN, VK_ESCAPE, up ? 0xC0000001 : 0x00000001);
}

constexpr wchar_t kPropFullScreen[] = L"QK.FullScreen";

BOOL SHFullScreen(HWND hwnd, DWORD state) {
    if (!hwnd || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Hiding the taskbar lets the window cover it: the window rises above the (topmost) taskbar
    // while it asks for it; showing the taskbar again drops it back. The SIP button and the Start
    // icon have nothing to hide here.
    if (state & SHFS_HIDETASKBAR) {
        SetPropW(hwnd, kPropFullScreen, reinterpret_cast<HANDLE>(1));
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else if (state & SHFS_SHOWTASKBAR) {
        RemovePropW(hwnd, kPropFullScreen);
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return TRUE;
}

namespace {

// A pen-down older than this is not the message being handled: the hold is timed from now.
constexpr DWORD kPenDownAgeLimitMs = 10000;

// When the pen went down: the time of the message being handled, which is the pen-down for a
// caller in its WM_LBUTTONDOWN handler. On a busy device the pen-down can be handled late, with
// the pen-up already queued behind it; the hold is the time between the two messages, not the
// time since this thread got round to the first.
DWORD PenDownTime(DWORD now) {
    const DWORD messageTime = static_cast<DWORD>(GetMessageTime());
    return now - messageTime <= kPenDownAgeLimitMs ? messageTime : now;
}

bool CameAfterTheHold(const MSG& msg, DWORD downAt) {
    return static_cast<LONG>(msg.time - downAt) >= static_cast<LONG>(detail::kHoldMilliseconds);
}

}  // namespace

// Tap-and-hold, called by the window that got the pen-down at ptDown (from its WM_LBUTTONDOWN
// handler): watch the pen's messages on this thread until it is lifted (0), moves more than
// kGestureSlop pixels (0), capture goes elsewhere (0), or it stays for kHoldMilliseconds (500 ms,
// the device's feel for a hold) from the pen-down's own time: GN_CONTEXTMENU. A pen message from
// after that time means the pen was held before it came. The pen-up is left in the queue for the
// caller's window; moves are taken out. SHRG_NOTIFYPARENT is not sent: the suite asks with
// SHRG_RETURNCMD.
DWORD SHRecognizeGesture(SHRGINFO* info) {
    if (!info || !info->hwndClient || !IsWindow(info->hwndClient)) return 0;
    HWND window = info->hwndClient;
    const bool tookCapture = GetCapture() != window;
    if (tookCapture) SetCapture(window);
    POINT down = info->ptDown;
    ClientToScreen(window, &down);
    const DWORD downAt = PenDownTime(GetTickCount());
    DWORD result = GN_CONTEXTMENU;
    for (;;) {
        // Peeking first lets messages sent to this thread run (a pen-up sent by another program
        // releases the capture in there); only then is the capture a true answer.
        MSG msg;
        const bool queued = PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
        if (GetCapture() != window) {
            result = 0;
            break;
        }
        if (queued && CameAfterTheHold(msg, downAt)) break;
        if (queued) {
            if (msg.message == WM_MOUSEMOVE) {
                PeekMessageW(&msg, msg.hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
                POINT p = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
                if (msg.hwnd) ClientToScreen(msg.hwnd, &p);
                if (std::abs(p.x - down.x) > detail::kGestureSlop ||
                    std::abs(p.y - down.y) > detail::kGestureSlop) {
                    result = 0;
                    break;
                }
                continue;
            }
            // A pen-up or any other button ends the hold; the caller's window gets it.
            result = 0;
            break;
        }
        const DWORD elapsed = GetTickCount() - downAt;
        if (elapsed >= detail::kHoldMilliseconds) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, detail::kHoldMilliseconds - elapsed,
                                  QS_MOUSE | QS_SENDMESSAGE);
    }
    if (tookCapture && GetCapture() == window) ReleaseCapture();
    return result;
}

}  // namespace ce
