// The soft-key menu bar along the bottom of the screen, made from the shell's RCDATA menu-bar
// resource (see resources/rc/menubar.rh). The bar is a popup window owned by its parent, so it is
// not a top-level window of the program's own (GetParent answers the parent), it stays above the
// parent, and it goes when the parent goes.
//
// Keys: the device's soft keys (F1, F2) and the Back key reach whichever window of the program has
// the focus, not the bar. A WH_GETMESSAGE hook on the bar's thread sees every key message that
// thread takes from its queue (real key presses and posted ones alike) and, when the key is meant
// for the bar's parent or a window inside it, hands F1/F2 to the bar (which presses its left or
// right button) and turns an overridden Back key into WM_HOTKEY for the parent. Keys sent straight
// to a window procedure with SendMessage bypass the queue and the hook, which is why the shell's
// SHSendBackToFocusWindow sends its Escape keys.
#include <ce/ce.h>

#include "internal.h"

#include <memory>
#include <string>
#include <vector>

namespace ce {

using detail::Log;
using detail::MenuBarResource;

namespace {

// Class name of every bar: BarForKeyTarget compares window class names against it, and
// SHFindMenuBar and RegisterBarClass look windows and the class up by it.
constexpr wchar_t kBarClass[] = L"QKMenuBar";
// Posted by KeyFilter to the bar, so the button is pressed later by the bar's own procedure and
// not inside the hook; wParam 0 is the left button (F1), 1 the right (F2).
constexpr UINT WM_QK_PRESS = WM_APP + 0x3B0;  // wParam: button index
constexpr UINT kModKeyUp = 0x1000;            // MOD_KEYUP of the device's WM_HOTKEY
constexpr int kMaxButtons = 16;

// Per-bar state, owned through the bar's GWLP_USERDATA from SHCreateMenuBar until OnDestroy
// deletes it. texts holds one label per entry of resource.buttons, in the same order (empty when
// the button has no string id); pressed is the lit button index, -1 for none; the two back flags
// are set only by SHCMBM_OVERRIDEKEY.
struct MenuBar {
    HWND parent = nullptr;
    MenuBarResource resource;
    std::vector<std::wstring> texts;
    HMENU menu = nullptr;
    HFONT font = nullptr;
    int pressed = -1;
    bool backNotify = false;
    bool backNoDefault = false;
};

// Null before SHCreateMenuBar attaches the data and after OnDestroy clears it, which is why every
// handler checks the result.
MenuBar* BarData(HWND bar) { return reinterpret_cast<MenuBar*>(GetWindowLongPtrW(bar, GWLP_USERDATA)); }

// One message hook per thread that has bars.
thread_local HHOOK tKeyHook = nullptr;
// Live bars on this thread: the hook is installed when the count goes from 0 to 1 and removed when
// it falls back to 0.
thread_local int tBarCount = 0;

// Equal slices of the client width, computed with integer division so the last slice ends exactly
// at the right edge; with width 240 and 2 buttons, button 0 spans 0..120 and button 1 spans
// 120..240.
RECT ButtonRect(HWND bar, int index, int count) {
    RECT c = {};
    GetClientRect(bar, &c);
    const int w = c.right - c.left;
    return RECT{index * w / count, c.top, (index + 1) * w / count, c.bottom};
}

// Out-of-range and disabled buttons do nothing. A button with a popup shows it above the bar, and
// the chosen item's command replaces the button's own; the command then goes synchronously to the
// parent as WM_COMMAND.
void PressButton(HWND bar, int index) {
    MenuBar* data = BarData(bar);
    if (!data || index < 0 || index >= static_cast<int>(data->resource.buttons.size())) return;
    const detail::MenuBarButton& b = data->resource.buttons[static_cast<size_t>(index)];
    if (!(b.state & TBSTATE_ENABLED)) return;
    HMENU popup = (b.popupIndex >= 0 && data->menu) ? GetSubMenu(data->menu, b.popupIndex) : nullptr;
    UINT command = b.command;
    if (popup) {
        RECT barRect = {};
        GetWindowRect(bar, &barRect);
        const RECT button = ButtonRect(bar, index, static_cast<int>(data->resource.buttons.size()));
        // True for every button whose slice does not start at x 0 (the second of two), so its
        // popup is aligned to the bar's right edge.
        const bool rightHalf = button.left > 0;
        const int x = rightHalf ? barRect.right : barRect.left;
        ::SetForegroundWindow(data->parent);  // so that a tap elsewhere closes the menu
        command = static_cast<UINT>(TrackPopupMenuEx(
            popup, TPM_RETURNCMD | TPM_BOTTOMALIGN | (rightHalf ? TPM_RIGHTALIGN : TPM_LEFTALIGN), x,
            barRect.top, data->parent, nullptr));
        PostMessageW(data->parent, WM_NULL, 0, 0);
        // TrackPopupMenuEx with TPM_RETURNCMD returns 0 when no item was chosen; then no
        // WM_COMMAND is sent.
        if (command == 0) return;  // dismissed
    }
    SendMessageW(data->parent, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// Fills the whole client area (WM_ERASEBKGND is skipped), lights the pressed slice and centres
// each label in its slice, grey when disabled. Uses DEFAULT_GUI_FONT when the bar's font could not
// be made, and restores the DC's old font before EndPaint.
void PaintBar(HWND bar) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    MenuBar* data = BarData(bar);
    RECT c = {};
    GetClientRect(bar, &c);
    HBRUSH back = CreateSolidBrush(RGB(28, 44, 92));
    FillRect(dc, &c, back);
    DeleteObject(back);
    if (data) {
        const int count = static_cast<int>(data->resource.buttons.size());
        HGDIOBJ oldFont = SelectObject(dc, data->font ? data->font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        for (int i = 0; i < count; ++i) {
            RECT r = ButtonRect(bar, i, count);
            if (i == data->pressed) {
                HBRUSH lit = CreateSolidBrush(RGB(84, 116, 184));
                FillRect(dc, &r, lit);
                DeleteObject(lit);
            }
            const bool enabled = (data->resource.buttons[static_cast<size_t>(i)].state & TBSTATE_ENABLED) != 0;
            SetTextColor(dc, enabled ? RGB(255, 255, 255) : RGB(140, 140, 160));
            DrawTextW(dc, data->texts[static_cast<size_t>(i)].c_str(), -1, &r,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
        SelectObject(dc, oldFont);
    }
    EndPaint(bar, &ps);
}

// Recomputes the bar's rectangle from the current screen size, so a rotation moves and resizes it.
void PlaceBar(HWND bar) {
    const RECT r = detail::MenuBarRect(detail::ScreenSize());
    SetWindowPos(bar, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The buttons' places follow the width: a wider bar is drawn whole, not only its new part.
    InvalidateRect(bar, nullptr, FALSE);
}

// LOWORD of lParam says which flags change, HIWORD gives their new values:
// MAKELPARAM(SHMBOF_NOTIFY, SHMBOF_NOTIFY) turns notify on and leaves no-default as it was. Any
// key other than Back is refused with FALSE.
LRESULT OnOverrideKey(HWND bar, WPARAM key, LPARAM lParam) {
    MenuBar* data = BarData(bar);
    if (!data || key != VK_TBACK) return FALSE;
    const UINT mask = LOWORD(lParam), values = HIWORD(lParam);
    if (mask & SHMBOF_NOTIFY) data->backNotify = (values & SHMBOF_NOTIFY) != 0;
    if (mask & SHMBOF_NODEFAULT) data->backNoDefault = (values & SHMBOF_NODEFAULT) != 0;
    return TRUE;
}

// A tap outside every button leaves pressed at -1 and takes no capture; otherwise the capture
// makes the button-up arrive even when the pen leaves the bar.
void OnLButtonDown(HWND bar, int x) {
    MenuBar* data = BarData(bar);
    if (!data) return;
    RECT c = {};
    GetClientRect(bar, &c);
    data->pressed = detail::MenuBarButtonAt(x, c.right - c.left, static_cast<int>(data->resource.buttons.size()));
    if (data->pressed < 0) return;
    SetCapture(bar);
    InvalidateRect(bar, nullptr, FALSE);
}

// A press counts only when the pen is lifted over the same button it went down on, so sliding off
// cancels it. pressed is cleared and the bar repainted before PressButton, so a popup opens over
// an unlit bar.
void OnLButtonUp(HWND bar, int x) {
    MenuBar* data = BarData(bar);
    if (!data) return;
    RECT c = {};
    GetClientRect(bar, &c);
    const int at = detail::MenuBarButtonAt(x, c.right - c.left, static_cast<int>(data->resource.buttons.size()));
    const int pressed = data->pressed;
    data->pressed = -1;
    if (GetCapture() == bar) ReleaseCapture();
    InvalidateRect(bar, nullptr, FALSE);
    if (pressed >= 0 && pressed == at) PressButton(bar, at);
}

// Runs at WM_NCDESTROY, the window's last message; clearing the user data first makes any later
// BarData return null.
void OnDestroy(HWND bar) {
    MenuBar* data = BarData(bar);
    SetWindowLongPtrW(bar, GWLP_USERDATA, 0);
    if (data) {
        if (data->menu) DestroyMenu(data->menu);
        if (data->font) DeleteObject(data->font);
        delete data;
    }
    if (--tBarCount == 0 && tKeyHook) {
        UnhookWindowsHookEx(tKeyHook);
        tKeyHook = nullptr;
    }
}

LRESULT CALLBACK BarProc(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT:
        PaintBar(bar);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        // Together with WS_EX_NOACTIVATE, tapping the bar leaves the parent active, so its keys
        // keep reaching the parent's windows.
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
        OnLButtonDown(bar, static_cast<short>(LOWORD(lParam)));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(bar, static_cast<short>(LOWORD(lParam)));
        return 0;
    case WM_CAPTURECHANGED:
        // lParam names the window gaining capture; losing it to another window, such as a popup
        // menu, unlights the button.
        if (MenuBar* data = BarData(bar); data && data->pressed >= 0 && reinterpret_cast<HWND>(lParam) != bar) {
            data->pressed = -1;
            InvalidateRect(bar, nullptr, FALSE);
        }
        return 0;
    case WM_QK_PRESS:
        PressButton(bar, static_cast<int>(wParam));
        return 0;
    case SHCMBM_OVERRIDEKEY:
        return OnOverrideKey(bar, wParam, lParam);
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
        PlaceBar(bar);
        return 0;
    case WM_NCDESTROY:
        OnDestroy(bar);
        // break rather than return, so DefWindowProcW still handles WM_NCDESTROY.
        break;
    }
    return DefWindowProcW(bar, msg, wParam, lParam);
}

// The bar that serves keys typed into window, or nullptr.
HWND BarForKeyTarget(HWND window) {
    // Walks from the key's target up through its parents until the desktop; at each level the bar
    // itself or a bar that this window owns is accepted.
    HWND desktop = ::GetDesktopWindow();
    for (HWND w = window; w && w != desktop; w = GetAncestor(w, GA_PARENT)) {
        wchar_t cls[32] = {};
        if (GetClassNameW(w, cls, 32) && wcscmp(cls, kBarClass) == 0) return w;
        if (HWND bar = SHFindMenuBar(w)) return bar;
    }
    return nullptr;
}

// Acts only on messages being removed from the queue (PM_REMOVE), so a peek does not act twice.
// Soft keys with a visible bar are swallowed (down and up become WM_NULL) and the first down posts
// a press. Back becomes WM_HOTKEY to the parent when notify is on, with kModKeyUp on release; with
// no-default alone it is swallowed; otherwise it passes unchanged.
LRESULT CALLBACK KeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        MSG* m = reinterpret_cast<MSG*>(lParam);
        const bool down = m->message == WM_KEYDOWN;
        if ((down || m->message == WM_KEYUP) &&
            (m->wParam == VK_TSOFT1 || m->wParam == VK_TSOFT2 || m->wParam == VK_TBACK)) {
            HWND bar = BarForKeyTarget(m->hwnd);
            MenuBar* data = bar && IsWindowVisible(bar) ? BarData(bar) : nullptr;
            if (data && m->wParam != VK_TBACK) {
                // Bit 30 of a key message's lParam is the previous key state, set on auto-repeat,
                // so holding a soft key presses its button once.
                const bool repeat = (m->lParam & (1 << 30)) != 0;
                if (down && !repeat)
                    PostMessageW(bar, WM_QK_PRESS, m->wParam == VK_TSOFT1 ? 0 : 1, 0);
                m->message = WM_NULL;
            } else if (data && data->backNotify) {
                m->hwnd = data->parent;
                m->message = WM_HOTKEY;
                m->wParam = VK_TBACK;
                m->lParam = MAKELPARAM(down ? 0 : kModKeyUp, VK_TBACK);
            } else if (data && data->backNoDefault) {
                m->message = WM_NULL;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Finding the class already registered counts as success, so every bar after the first reuses it.
bool RegisterBarClass() {
    WNDCLASSW wc = {};
    if (GetClassInfoW(GetModuleHandleW(nullptr), kBarClass, &wc)) return true;
    wc.lpfnWndProc = BarProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kBarClass;
    return RegisterClassW(&wc) != 0;
}

}  // namespace

namespace detail {

// Each button takes 7 words after the 2 header words, so 2 buttons need 16 words, 32 bytes. The
// sixth word of a button is not read; state and style keep only their low byte. On any failure out
// is left untouched.
bool ParseMenuBarResource(const void* data, size_t bytes, MenuBarResource* out) {
    if (!data || !out || bytes < 4) return false;
    const WORD* w = static_cast<const WORD*>(data);
    const size_t words = bytes / sizeof(WORD);
    const size_t count = w[1];
    if (count > kMaxButtons || words < 2 + count * 7) return false;
    MenuBarResource r;
    r.popupMenuId = w[0];
    for (size_t i = 0; i < count; ++i) {
        const WORD* b = w + 2 + i * 7;
        MenuBarButton button;
        button.image = static_cast<short>(b[0]);
        button.command = b[1];
        button.state = static_cast<BYTE>(b[2]);
        button.style = static_cast<BYTE>(b[3]);
        button.stringId = b[4];
        button.popupIndex = b[6] == 0xFFFF ? -1 : b[6];
        r.buttons.push_back(button);
    }
    *out = std::move(r);
    return true;
}

// The inverse of ButtonRect's slicing: x 150 on a 240-wide bar with 2 buttons gives 150*2/240 = 1.
int MenuBarButtonAt(int x, int barWidth, int count) {
    if (count <= 0 || barWidth <= 0 || x < 0 || x >= barWidth) return -1;
    return x * count / barWidth;
}

}  // namespace detail

// Steps in order: check the parent, find and parse the RCDATA resource (from hInstRes, or the
// executable when it is null), load labels, popup menu and font, register the class, create the
// bar owned by the parent, attach the data, install the hook for the first bar and show the bar
// without activating it.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info || !info->hwndParent || !IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hwndMB = nullptr;
    HINSTANCE inst = info->hInstRes ? info->hInstRes : GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(inst, MAKEINTRESOURCEW(info->nToolBarId), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(inst, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    auto data = std::make_unique<MenuBar>();
    if (!bytes || !detail::ParseMenuBarResource(bytes, SizeofResource(inst, found), &data->resource)) {
        Log(L"SHCreateMenuBar: menu-bar resource %u missing or malformed", info->nToolBarId);
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    data->parent = info->hwndParent;
    for (const detail::MenuBarButton& b : data->resource.buttons) {
        wchar_t text[64] = {};
        // A missing string is logged and leaves an empty label; it does not fail the call.
        if (b.stringId && LoadStringW(inst, b.stringId, text, 64) <= 0)
            Log(L"SHCreateMenuBar: string %u missing", b.stringId);
        data->texts.emplace_back(text);
    }
    if (data->resource.popupMenuId) {
        data->menu = LoadMenuW(inst, MAKEINTRESOURCEW(data->resource.popupMenuId));
        if (!data->menu) Log(L"SHCreateMenuBar: menu %u missing", data->resource.popupMenuId);
    }
    const int fontHeight = detail::ScaleY(14);
    data->font = CreateFontW(-fontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    if (!RegisterBarClass()) return FALSE;
    const RECT r = detail::MenuBarRect(detail::ScreenSize());
    HWND bar = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kBarClass, L"", WS_POPUP,
                                 r.left, r.top, r.right - r.left, r.bottom - r.top, info->hwndParent,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!bar) return FALSE;
    // The window now owns the data; OnDestroy deletes it.
    SetWindowLongPtrW(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data.release()));
    if (tBarCount++ == 0)
        tKeyHook = SetWindowsHookExW(WH_GETMESSAGE, KeyFilter, nullptr, GetCurrentThreadId());
    ShowWindow(bar, SW_SHOWNOACTIVATE);
    info->hwndMB = bar;
    return TRUE;
}

// Bars are owned popups, so they are searched among top-level windows; the first one whose owner
// is parent is returned, and a null parent finds none.
HWND SHFindMenuBar(HWND parent) {
    if (!parent) return nullptr;
    for (HWND bar = FindWindowExW(nullptr, nullptr, kBarClass, nullptr); bar;
         bar = FindWindowExW(nullptr, bar, kBarClass, nullptr)) {
        if (::GetWindow(bar, GW_OWNER) == parent) return bar;
    }
    return nullptr;
}

}  // namespace ce
