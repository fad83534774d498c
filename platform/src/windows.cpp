// Windows as the device places them: top-level windows without a caption, CW_USEDEFAULT as the
// area between the taskbar and the menu bar, windows inside the taskbar (another process's window),
// the Today screen as the desktop window, and SetForegroundWindow's low-bit form.
//
// Windows inside the taskbar: Wine does not draw a child window whose parent belongs to another
// process. Such a window is made instead as a popup owned by the taskbar, topmost, never activated,
// at the screen place the child would have, and GetParent still answers the taskbar. Its place
// relative to the taskbar is kept in window properties; ce::MoveWindow takes coordinates relative to
// the taskbar as on the device, and the creating thread follows the taskbar when it moves or changes
// size (screen rotation) and destroys the window when the taskbar goes, as a child would go with its
// parent. Following costs next to nothing while nothing changes: the window follows at once on the
// setting-change broadcast of a rotation, when the taskbar's process ends and when the shell says
// that its taskbar window went (device::kTaskbarGoneMessage), and a thread timer that reads only
// the taskbar's rectangle looks often just after a change and ever more seldom while nothing
// changes (for a taskbar moved or destroyed without any of these). A child is never the
// active window: such a popup is shown, moved and tapped without being activated, so it never
// takes the foreground from the program in front.
#include <ce/ce.h>
#include <ce/device.h>

#include "internal.h"

#include <algorithm>
#include <vector>

namespace ce {

namespace {

constexpr UINT kForeignDestroyMilliseconds = 5000;
constexpr wchar_t kPropForeignParent[] = L"QK.TaskbarParent";
constexpr wchar_t kPropOffsetX[] = L"QK.OffsetX";
constexpr wchar_t kPropOffsetY[] = L"QK.OffsetY";
constexpr wchar_t kPropDefaultArea[] = L"QK.DefaultArea";
// The follow timer's period: the shortest just after a change, doubled at every tick that finds
// nothing changed, up to the longest.
constexpr UINT kFollowFirstMs = 250;
constexpr UINT kFollowLongestMs = 10000;

HWND FindTaskbarWindow() {
    HWND taskbar = FindWindowW(L"HHTaskbar", L"");
    return taskbar ? taskbar : FindWindowW(L"Tray", L"Tray");
}

bool OtherProcess(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid != 0 && pid != GetCurrentProcessId();
}

RECT PlaceInParent(HWND parent, int x, int y, int w, int h) {
    RECT p = {};
    GetWindowRect(parent, &p);
    return RECT{p.left + x, p.top + y, p.left + x + w, p.top + y + h};
}

// A window inside the taskbar, as its thread follows it.
struct Follower {
    HWND window = nullptr;
    HWND parent = nullptr;
    RECT parentSeen = {};       // the taskbar's rectangle when the window was last placed
    HANDLE parentProcess = nullptr;
    HANDLE processWait = nullptr;  // tells the window when the taskbar's process ends
};

// The taskbar windows of this thread, followed by one thread timer.
thread_local std::vector<Follower> tFollowers;
thread_local UINT_PTR tFollowTimer = 0;
thread_local UINT tFollowPeriod = 0;

// Posted to a window inside the taskbar (from the wait's thread) when the taskbar's process ended,
// and sent by the shell when its taskbar window has gone (device::kTaskbarGoneMessage).
UINT FollowNowMessage() {
    static const UINT message = RegisterWindowMessageW(device::kTaskbarGoneMessage);
    return message;
}

void CALLBACK FollowTaskbar(HWND, UINT, UINT_PTR, DWORD);

void SetFollowPeriod(UINT period) {
    if (tFollowTimer && period == tFollowPeriod) return;
    if (tFollowTimer) KillTimer(nullptr, tFollowTimer);
    tFollowTimer = SetTimer(nullptr, 0, period, FollowTaskbar);
    tFollowPeriod = period;
}

void StopWatchingParent(Follower& f) {
    if (f.processWait) UnregisterWaitEx(f.processWait, INVALID_HANDLE_VALUE);
    if (f.parentProcess) CloseHandle(f.parentProcess);
    f.processWait = f.parentProcess = nullptr;
}

// One look at every followed window: a window whose taskbar is gone is destroyed with it, one
// whose taskbar moved or changed size is put back in its place. Reads nothing but the taskbar's
// rectangle while nothing changed. True when anything changed.
bool FollowOnce() {
    bool changed = false;
    // Looked at apart from the thread's list: destroying a window runs its program's handlers,
    // which may make or destroy windows inside the taskbar (those go to or are looked up in the list).
    std::vector<Follower> current, alive;
    current.swap(tFollowers);
    for (Follower& f : current) {
        if (!IsWindow(f.window)) {
            StopWatchingParent(f);
            continue;
        }
        RECT parent = {};
        if (!GetWindowRect(f.parent, &parent)) {
            StopWatchingParent(f);
            ::DestroyWindow(f.window);  // the taskbar went, and its child with it
            changed = true;
            continue;
        }
        if (!EqualRect(&parent, &f.parentSeen)) {
            f.parentSeen = parent;
            RECT now = {};
            GetWindowRect(f.window, &now);
            const int x = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(f.window, kPropOffsetX)));
            const int y = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(f.window, kPropOffsetY)));
            if (now.left != parent.left + x || now.top != parent.top + y) {
                SetWindowPos(f.window, nullptr, parent.left + x, parent.top + y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            changed = true;
        }
        alive.push_back(f);
    }
    alive.insert(alive.end(), tFollowers.begin(), tFollowers.end());
    tFollowers.swap(alive);
    return changed;
}

// Looks now, and at the shortest period again after a change or when asked to (fast).
void FollowNow(bool fast) {
    const bool changed = FollowOnce();
    if (tFollowers.empty()) {
        if (tFollowTimer) KillTimer(nullptr, tFollowTimer);
        tFollowTimer = 0;
        return;
    }
    SetFollowPeriod(changed || fast ? kFollowFirstMs : std::min(tFollowPeriod * 2, kFollowLongestMs));
}

void CALLBACK FollowTaskbar(HWND, UINT, UINT_PTR, DWORD) { FollowNow(false); }

void CALLBACK ParentProcessEnded(PVOID window, BOOLEAN) {
    PostMessageW(static_cast<HWND>(window), FollowNowMessage(), 0, 0);
}

void Follow(HWND window, HWND parent) {
    Follower f;
    f.window = window;
    f.parent = parent;
    GetWindowRect(parent, &f.parentSeen);
    DWORD pid = 0;
    GetWindowThreadProcessId(parent, &pid);
    f.parentProcess = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
    if (f.parentProcess &&
        !RegisterWaitForSingleObject(&f.processWait, f.parentProcess, ParentProcessEnded, window, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        f.processWait = nullptr;
    }
    tFollowers.push_back(f);
    SetFollowPeriod(kFollowFirstMs);
}

// A window inside the taskbar never takes the foreground (a tap on it leaves the program in front,
// as a tap on the taskbar does), and where it paints nothing the taskbar shows through, as beneath
// a child that leaves pixels unpainted: its unpainted pixels are the layered window's key colour.
constexpr COLORREF kSeeThrough = RGB(255, 0, 255);
constexpr wchar_t kPropOwnProc[] = L"QK.TaskbarChildProc";

LRESULT CALLBACK TaskbarChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const auto own = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kPropOwnProc));
    if (msg == FollowNowMessage()) {
        FollowNow(true);  // the taskbar's process ended, or the shell's taskbar window went
        return 0;
    }
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_WINDOWPOSCHANGING:
        reinterpret_cast<WINDOWPOS*>(lp)->flags |= SWP_NOACTIVATE;
        break;
    case WM_PAINT: {
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        if (GetUpdateRgn(hwnd, update, FALSE) > NULLREGION) {
            HDC dc = GetDC(hwnd);
            HBRUSH key = CreateSolidBrush(kSeeThrough);
            FillRgn(dc, update, key);
            DeleteObject(key);
            ReleaseDC(hwnd, dc);
        }
        DeleteObject(update);
        break;
    }
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
        FollowNow(true);  // a rotation moved the taskbar before it told every window
        break;
    case WM_NCDESTROY:
        for (Follower& f : tFollowers)
            if (f.window == hwnd) StopWatchingParent(f);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        RemovePropW(hwnd, kPropOwnProc);
        break;
    }
    return CallWindowProcW(own, hwnd, msg, wp, lp);
}

void KeepAsTaskbarChild(HWND window) {
    SetPropW(window, kPropOwnProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TaskbarChildProc));
    SetLayeredWindowAttributes(window, kSeeThrough, 0, LWA_COLORKEY);
}

}  // namespace

namespace detail {

RECT MenuBarRect(SIZE screen) {
    const int h = 26 * ScaleFactorFor(screen.cy);
    return RECT{0, screen.cy - h, screen.cx, screen.cy};
}

RECT DefaultWindowArea(SIZE screen, const RECT* taskbar) {
    const int bar = 26 * ScaleFactorFor(screen.cy);
    int top = taskbar ? taskbar->bottom : bar;
    if (top < 0) top = 0;
    int bottom = screen.cy - bar;
    if (bottom < top) bottom = top;
    return RECT{0, top, screen.cx, bottom};
}

}  // namespace detail

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int w, int h, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The thread's message boxes and menus are placed as the device places them (popups.cpp).
    detail::WatchThreadPopups();
    if ((style & WS_CHILD) && parent && IsWindow(parent) && OtherProcess(parent)) {
        // A child of the taskbar: see the top of this file.
        const RECT r = PlaceInParent(parent, x, y, w, h);
        // Made hidden and shown once it can no longer be activated.
        const DWORD popupStyle = (style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
        const DWORD popupEx = exStyle | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED;
        HWND window = ::CreateWindowExW(popupEx, className, title, popupStyle, r.left, r.top, w, h,
                                        parent, nullptr, instance, param);
        if (!window) return nullptr;
        SetPropW(window, kPropForeignParent, parent);
        SetPropW(window, kPropOffsetX, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(x)));
        SetPropW(window, kPropOffsetY, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(y)));
        KeepAsTaskbarChild(window);
        if (style & WS_VISIBLE) ShowWindow(window, SW_SHOWNOACTIVATE);
        Follow(window, parent);
        return window;
    }
    const bool topLevel = !(style & (WS_CHILD | WS_POPUP));
    // The device draws no caption unless asked for one; desktop Win32 gives every overlapped window
    // a caption, so such windows are made as popups.
    if (topLevel && (style & WS_CAPTION) != WS_CAPTION) style |= WS_POPUP;
    bool defaultArea = false;
    if (!(style & WS_CHILD) && x == CW_USEDEFAULT) {
        HWND taskbar = FindTaskbarWindow();
        RECT bar = {};
        const bool haveBar = taskbar && GetWindowRect(taskbar, &bar);
        const RECT area = detail::DefaultWindowArea(detail::ScreenSize(), haveBar ? &bar : nullptr);
        x = area.left;
        y = area.top;
        if (w == CW_USEDEFAULT) {
            w = area.right - area.left;
            h = area.bottom - area.top;
        }
        defaultArea = true;
    } else if (!(style & WS_CHILD) && w == CW_USEDEFAULT) {
        const SIZE screen = detail::ScreenSize();
        w = screen.cx - x;
        h = screen.cy - y;
    }
    HWND window = ::CreateWindowExW(exStyle, className, title, style, x, y, w, h, parent, menu,
                                    instance, param);
    if (window && defaultArea) SetPropW(window, kPropDefaultArea, reinterpret_cast<HANDLE>(1));
    return window;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
    HWND parent = static_cast<HWND>(GetPropW(hwnd, kPropForeignParent));
    if (!parent) return ::MoveWindow(hwnd, x, y, w, h, repaint);
    SetPropW(hwnd, kPropOffsetX, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(x)));
    SetPropW(hwnd, kPropOffsetY, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(y)));
    const RECT r = PlaceInParent(parent, x, y, w, h);
    RECT before = {};
    GetWindowRect(hwnd, &before);
    const BOOL moved = ::MoveWindow(hwnd, r.left, r.top, w, h, repaint);
    // A child's new pixels show its parent until it paints them; a window over the taskbar has
    // nothing beneath it to show, so it is asked to paint them.
    if (moved && (before.right - before.left != w || before.bottom - before.top != h))
        InvalidateRect(hwnd, nullptr, FALSE);
    return moved;
}

// The device destroys a window of any process; desktop Win32 refuses one of another thread. The
// owner is asked to close it instead (its default handling destroys it on its own thread), and the
// call waits, as the device's does, until the window is gone or the owner stops answering.
BOOL DestroyWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) return ::DestroyWindow(hwnd);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(hwnd, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kForeignDestroyMilliseconds, &ignored);
    return IsWindow(hwnd) ? FALSE : TRUE;
}

namespace detail {

// Puts a window made for CW_USEDEFAULT back into the default area (after a rotation).
void RefitDefaultWindow(HWND hwnd) {
    if (!GetPropW(hwnd, kPropDefaultArea)) return;
    HWND taskbar = FindTaskbarWindow();
    RECT bar = {};
    const bool haveBar = taskbar && GetWindowRect(taskbar, &bar);
    const RECT area = DefaultWindowArea(ScreenSize(), haveBar ? &bar : nullptr);
    RECT now = {};
    GetWindowRect(hwnd, &now);
    if (!EqualRect(&now, &area)) {
        ::MoveWindow(hwnd, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    }
}

}  // namespace detail

HWND GetDesktopWindow() {
    HWND today = FindWindowW(device::kTodayClass, nullptr);
    return today ? today : ::GetDesktopWindow();
}

HWND GetWindow(HWND hwnd, UINT command) {
    if (command == GW_HWNDFIRST && hwnd && (hwnd == ::GetDesktopWindow() || hwnd == GetDesktopWindow())) {
        // The device starts its walk of the top-level windows here.
        return ::GetWindow(::GetDesktopWindow(), GW_CHILD);
    }
    return ::GetWindow(hwnd, command);
}

BOOL SetForegroundWindow(HWND hwnd) {
    const UINT_PTR raw = reinterpret_cast<UINT_PTR>(hwnd);
    if (!(raw & 1)) return ::SetForegroundWindow(hwnd);
    // The low bit asks for the window together with the windows it owns: its last active popup
    // (a dialog or message box it shows) comes forward rather than the window beneath it.
    HWND window = reinterpret_cast<HWND>(raw & ~static_cast<UINT_PTR>(1));
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // It also restores the window: the device shell's close button hides the program in front
    // (its smart minimise), and bringing such a program forward shows it again.
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    else if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
    HWND popup = GetLastActivePopup(window);
    if (popup && popup != window && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
        ::SetForegroundWindow(window);
        return ::SetForegroundWindow(popup);
    }
    return ::SetForegroundWindow(window);
}

}  // namespace ce
