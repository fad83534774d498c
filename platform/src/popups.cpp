// Message boxes and popup menus as the device shows them. Desktop Win32 places both on its
// monitor, which here is the square virtual desktop that holds the device screen in either
// orientation (320x320 around a 240x320 screen), and wraps a box's text at a width of its own
// (about 300 pixels); the device keeps both on its screen. A CBT hook of every thread that makes
// windows through the layer sees each message box and menu window of that thread as it is made:
// - a message box gets the device's system font before it measures itself, and is laid out again
//   once it has: its text wrapped to the screen's width (a word too long for a line is broken),
//   the box centred between the taskbar and the menu bar (LayoutMessageBox);
// - a menu window is kept inside the screen when it is placed, a submenu opening on the other side
//   of its parent as at a monitor's edge (FitPopupMenu);
// - while a menu is open, a tap outside it closes it and goes no further, as the device's menus
//   do. Desktop Win32 leaves the menu of a program that is not in front open (its mouse capture
//   holds only for the foreground thread) and hands the tap to the window underneath; a
//   low-level mouse hook of the menu's thread takes such a tap and its pen-up instead.
#include <ce/ce.h>

#include "internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ce {

namespace {

constexpr wchar_t kPropOwnProc[] = L"QK.PopupOwnProc";
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr int kBoxTextId = 0xFFFF;  // a message box's text, as desktop Win32 numbers it
constexpr int kBoxIconId = 0x0440;  // and its icon
constexpr UINT kBoxTextFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

thread_local HHOOK tCbtHook = nullptr;
thread_local HHOOK tMouseHook = nullptr;
thread_local bool tSwallowPenUp = false;

bool HasClass(HWND window, const wchar_t* name) {
    wchar_t cls[16] = {};
    return GetClassNameW(window, cls, 16) > 0 && _wcsicmp(cls, name) == 0;
}

WNDPROC OwnProc(HWND window) { return reinterpret_cast<WNDPROC>(GetPropW(window, kPropOwnProc)); }

void Subclass(HWND window, WNDPROC proc) {
    SetPropW(window, kPropOwnProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

LRESULT CallOwn(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC own = OwnProc(window);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
        RemovePropW(window, kPropOwnProc);
    }
    return own ? CallWindowProcW(own, window, msg, wParam, lParam) : DefWindowProcW(window, msg, wParam, lParam);
}

// The device's system font for boxes at the screen's current scale, one per scale for the process.
HFONT BoxFont(int scale) {
    static HFONT fonts[2] = {};
    const int i = scale >= 2 ? 1 : 0;
    if (!fonts[i]) {
        const LOGFONTW lf = detail::DeviceSystemFont(i + 1, false);
        fonts[i] = CreateFontIndirectW(&lf);
    }
    return fonts[i];
}

bool IsMessageBox(HWND dialog) {
    HWND text = GetDlgItem(dialog, kBoxTextId);
    return text && GetDlgItem(dialog, kBoxIconId) && HasClass(dialog, kDialogClass);
}

RECT WorkArea(SIZE screen) {
    HWND taskbar = FindWindowW(L"HHTaskbar", L"");
    RECT bar = {};
    const bool haveBar = taskbar && IsWindowVisible(taskbar) && GetWindowRect(taskbar, &bar);
    return detail::DefaultWindowArea(screen, haveBar ? &bar : nullptr);
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The box's buttons from left to right.
std::vector<HWND> BoxButtons(HWND box) {
    std::vector<HWND> buttons;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        // The box is not shown yet: its buttons carry WS_VISIBLE but are not visible.
        const bool shown = (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0;
        if (id >= IDOK && id <= IDCONTINUE && shown && HasClass(child, L"Button"))
            buttons.push_back(child);
    }
    std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
        RECT ra = {}, rb = {};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });
    return buttons;
}

void SetFontOfBox(HWND box, HFONT font) {
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void FitMessageBox(HWND box) {
    HWND text = GetDlgItem(box, kBoxTextId);
    HWND icon = GetDlgItem(box, kBoxIconId);
    detail::MessageBoxParts parts;
    parts.screen = detail::ScreenSize();
    parts.scale = detail::ScaleFactorFor(parts.screen.cy);
    parts.area = WorkArea(parts.screen);
    RECT outer = {}, client = {};
    GetWindowRect(box, &outer);
    GetClientRect(box, &client);
    parts.frame = SIZE{(outer.right - outer.left) - client.right, (outer.bottom - outer.top) - client.bottom};
    if (icon && SendMessageW(icon, STM_GETICON, 0, 0)) {
        RECT r = {};
        GetWindowRect(icon, &r);
        parts.icon = SIZE{r.right - r.left, r.bottom - r.top};
    }
    // A word longer than a line is broken rather than cut, as the text is measured here.
    SetWindowLongW(text, GWL_STYLE, GetWindowLongW(text, GWL_STYLE) | SS_EDITCONTROL);

    HDC dc = GetDC(box);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    const std::wstring words = TextOf(text);
    RECT measured = {0, 0, detail::MessageBoxTextWidth(parts.screen, parts.frame, parts.icon, parts.scale), 0};
    DrawTextW(dc, words.c_str(), -1, &measured, kBoxTextFormat | DT_CALCRECT);
    parts.text = SIZE{measured.right, measured.bottom};
    const std::vector<HWND> buttons = BoxButtons(box);
    LONG widest = 1, tallest = 1;
    for (HWND b : buttons) {
        const std::wstring caption = TextOf(b);
        RECT r = {};
        DrawTextW(dc, caption.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
        widest = std::max(widest, r.right);
        tallest = std::max(tallest, r.bottom);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(box, dc);
    // As desktop Win32 sizes them: twice the caption's height, twice its width (at least square).
    parts.button = SIZE{2 * std::max(widest, 2 * tallest), 2 * tallest};
    parts.buttonCount = static_cast<int>(buttons.size());

    const detail::MessageBoxLayout layout = detail::LayoutMessageBox(parts);
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(box, nullptr, layout.window.left, layout.window.top, layout.window.right - layout.window.left,
                 layout.window.bottom - layout.window.top, flags);
    if (icon)
        SetWindowPos(icon, nullptr, layout.icon.left, layout.icon.top, 0, 0, flags | SWP_NOSIZE);
    SetWindowPos(text, nullptr, layout.text.left, layout.text.top, layout.text.right - layout.text.left,
                 layout.text.bottom - layout.text.top, flags);
    for (size_t i = 0; i < buttons.size() && i < layout.buttons.size(); ++i) {
        const RECT& r = layout.buttons[i];
        SetWindowPos(buttons[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    }
    if (parts.text.cx > layout.text.right - layout.text.left || parts.text.cy > layout.text.bottom - layout.text.top)
        detail::Log(L"message box text of %dx%d pixels cut to %dx%d", parts.text.cx, parts.text.cy,
                    layout.text.right - layout.text.left, layout.text.bottom - layout.text.top);
}

// The box's buttons ("Yes", "No", ...) in the device's language: desktop Win32 takes them from its
// own box template in the host's language; its template in the device's language has them.
void SpeakTheDevicesLanguage(HWND box) {
    const LANGID lang = ce::GetUserDefaultLangID();
    if (PRIMARYLANGID(lang) == LANG_ENGLISH || PRIMARYLANGID(lang) == LANG_NEUTRAL) return;
    HMODULE user = GetModuleHandleW(L"user32.dll");
    HRSRC found = nullptr;
    for (WORD sub : {static_cast<WORD>(SUBLANGID(lang)), static_cast<WORD>(SUBLANG_NEUTRAL),
                     static_cast<WORD>(SUBLANG_DEFAULT)}) {
        found = FindResourceExW(user, MAKEINTRESOURCEW(5), L"MSGBOX", MAKELANGID(PRIMARYLANGID(lang), sub));
        if (found) break;
    }
    HGLOBAL loaded = found ? LoadResource(user, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    std::vector<std::pair<int, std::wstring>> captions;
    if (!bytes || !detail::DialogItemCaptions(bytes, SizeofResource(user, found), &captions)) return;
    for (const auto& [id, caption] : captions) {
        if (id < IDOK || id > IDCONTINUE || caption.empty()) continue;
        if (HWND button = GetDlgItem(box, id)) SetWindowTextW(button, caption.c_str());
    }
}

LRESULT CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG && IsMessageBox(dialog)) {
        // The box measures its buttons with the font it is given now; its text is measured again
        // below, at the screen's width.
        SetFontOfBox(dialog, BoxFont(detail::ScaleFactorFor(detail::ScreenSize().cy)));
        const LRESULT result = CallOwn(dialog, msg, wParam, lParam);
        SpeakTheDevicesLanguage(dialog);
        FitMessageBox(dialog);
        return result;
    }
    return CallOwn(dialog, msg, wParam, lParam);
}

// The other open menu of this thread that a submenu placed at proposed opens from: the visible
// menu window whose right edge lies nearest its left edge.
bool ParentMenuRect(HWND menu, const RECT& proposed, RECT* parent) {
    struct Search {
        HWND self;
        LONG left;
        LONG best;
        RECT found;
    } search{menu, proposed.left, LONG_MAX, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            RECT r = {};
            if (w != s->self && IsWindowVisible(w) && HasClass(w, kMenuClass) && GetWindowRect(w, &r)) {
                const LONG distance = std::abs(r.right - s->left);
                if (distance < s->best) {
                    s->best = distance;
                    s->found = r;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.best == LONG_MAX) return false;
    *parent = search.found;
    return true;
}

void OnMenuPlaced(HWND menu, WINDOWPOS* pos) {
    if ((pos->flags & SWP_NOMOVE) && (pos->flags & SWP_NOSIZE)) return;
    RECT now = {};
    GetWindowRect(menu, &now);
    const int x = (pos->flags & SWP_NOMOVE) ? now.left : pos->x;
    const int y = (pos->flags & SWP_NOMOVE) ? now.top : pos->y;
    const int w = (pos->flags & SWP_NOSIZE) ? now.right - now.left : pos->cx;
    const int h = (pos->flags & SWP_NOSIZE) ? now.bottom - now.top : pos->cy;
    const RECT proposed = {x, y, x + w, y + h};
    RECT parent = {};
    const bool sub = ParentMenuRect(menu, proposed, &parent);
    const RECT fitted = detail::FitPopupMenu(proposed, detail::ScreenSize(), sub ? &parent : nullptr);
    if (fitted.left != x || fitted.top != y) {
        pos->x = fitted.left;
        pos->y = fitted.top;
        pos->flags &= ~static_cast<UINT>(SWP_NOMOVE);
        if (pos->flags & SWP_NOSIZE) {
            pos->cx = w;
            pos->cy = h;
        }
    }
}

// Whether a menu of this thread is shown, and whether pt lies on one.
struct MenuHit {
    bool open = false;
    bool inside = false;
};
MenuHit MenusAt(POINT pt) {
    struct Search {
        POINT pt;
        MenuHit hit;
    } search{pt, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            RECT r = {};
            if (IsWindowVisible(w) && HasClass(w, kMenuClass) && GetWindowRect(w, &r)) {
                s->hit.open = true;
                if (PtInRect(&r, s->pt)) s->hit.inside = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.hit;
}

void StopWatchingPen() {
    if (tMouseHook) UnhookWindowsHookEx(tMouseHook);
    tMouseHook = nullptr;
    tSwallowPenUp = false;
}

LRESULT CALLBACK PenOutsideMenu(int code, WPARAM message, LPARAM info) {
    if (code == HC_ACTION) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(info);
        const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
        const bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
        if (down) {
            const MenuHit hit = MenusAt(event->pt);
            if (hit.open && !hit.inside) {
                EndMenu();
                tSwallowPenUp = true;
                return 1;
            }
            if (!hit.open) StopWatchingPen();
        } else if (up && tSwallowPenUp) {
            tSwallowPenUp = false;
            if (!MenusAt(event->pt).open) StopWatchingPen();
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, message, info);
}

void MenuOpened() {
    if (!tMouseHook) tMouseHook = SetWindowsHookExW(WH_MOUSE_LL, PenOutsideMenu, GetModuleHandleW(nullptr), 0);
}

// The hook stays for the pen-up of a tap that closed the last menu.
void MenuClosed(HWND menu) {
    if (tSwallowPenUp) return;
    std::pair<HWND, bool> others{menu, false};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<std::pair<HWND, bool>*>(p);
            if (w != s->first && IsWindowVisible(w) && HasClass(w, kMenuClass)) s->second = true;
            return !s->second;
        },
        reinterpret_cast<LPARAM>(&others));
    if (!others.second) StopWatchingPen();
}

LRESULT CALLBACK MenuProc(HWND menu, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_WINDOWPOSCHANGING:
        OnMenuPlaced(menu, reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case WM_NCDESTROY:
        MenuClosed(menu);
        break;
    }
    return CallOwn(menu, msg, wParam, lParam);
}

LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (HasClass(window, kDialogClass)) {
            Subclass(window, DialogProc);
        } else if (HasClass(window, kMenuClass)) {
            Subclass(window, MenuProc);
            MenuOpened();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

namespace detail {

LOGFONTW DeviceSystemFont(int scale, bool bold) {
    LOGFONTW lf = {};
    lf.lfHeight = -12 * std::max(scale, 1);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    wcscpy(lf.lfFaceName, L"Tahoma");
    return lf;
}

namespace {
int Margin(int scale) { return 6 * std::max(scale, 1); }   // inside the box
int Edge(int scale) { return 2 * std::max(scale, 1); }     // between the box and the screen's edge
}  // namespace

int MessageBoxTextWidth(SIZE screen, SIZE frame, SIZE icon, int scale) {
    const int m = Margin(scale);
    const int iconPart = icon.cx > 0 ? icon.cx + m : 0;
    return std::max<int>(1, screen.cx - 2 * Edge(scale) - frame.cx - 2 * m - iconPart);
}

MessageBoxLayout LayoutMessageBox(const MessageBoxParts& p) {
    MessageBoxLayout out;
    const int m = Margin(p.scale);
    const int maxWidth = std::max<int>(1, p.screen.cx - 2 * Edge(p.scale));
    const int maxClientWidth = std::max<int>(1, maxWidth - p.frame.cx);
    const int iconPart = p.icon.cx > 0 ? p.icon.cx + m : 0;

    // Buttons: as measured while they fit side by side, else narrower with a margin between.
    const int count = std::max(p.buttonCount, 0);
    int buttonWidth = p.button.cx;
    int gap = buttonWidth / 3;
    if (count > 0) {
        const int room = maxClientWidth - 2 * m;
        if (count * buttonWidth + (count - 1) * gap > room) {
            gap = m;
            buttonWidth = std::max(1, (room - (count - 1) * gap) / count);
        }
    }
    const int rowWidth = count > 0 ? count * buttonWidth + (count - 1) * gap : 0;

    const int textWidth = std::min<int>(p.text.cx, std::max(1, maxClientWidth - 2 * m - iconPart));
    const int clientWidth = std::min(maxClientWidth, std::max(m + iconPart + textWidth + m, rowWidth + 2 * m));
    const int buttonHeight = count > 0 ? p.button.cy : 0;
    const int buttonBand = count > 0 ? buttonHeight + m : 0;
    const int maxClientHeight = std::max<int>(1, p.screen.cy - 2 * Edge(p.scale) - p.frame.cy);
    // The text and icon get what the screen leaves above the buttons (a text taller than that is
    // cut, and the caller says so).
    const int room = std::max(1, maxClientHeight - 2 * m - buttonBand);
    const int textHeight = std::min<int>(p.text.cy, room);
    const int contentHeight = std::min<int>(room, std::max<int>(p.icon.cy, textHeight));
    const int clientHeight = std::min(maxClientHeight, m + contentHeight + m + buttonBand);

    const int width = clientWidth + p.frame.cx;
    const int height = clientHeight + p.frame.cy;
    // Centred between the taskbar and the menu bar, or on the whole screen when taller than that.
    RECT area = p.area;
    if (height > area.bottom - area.top) area = RECT{0, 0, p.screen.cx, p.screen.cy};
    int left = (p.screen.cx - width) / 2;
    int top = area.top + (area.bottom - area.top - height) / 2;
    left = std::clamp<int>(left, 0, std::max<int>(0, p.screen.cx - width));
    top = std::clamp<int>(top, 0, std::max<int>(0, p.screen.cy - height));
    out.window = RECT{left, top, left + width, top + height};

    if (p.icon.cx > 0) {
        const int iconTop = m + (contentHeight - p.icon.cy) / 2;
        out.icon = RECT{m, iconTop, m + p.icon.cx, iconTop + p.icon.cy};
    }
    const int textLeft = m + iconPart;
    const int textTop = m + (contentHeight - textHeight) / 2;
    out.text = RECT{textLeft, textTop, textLeft + textWidth, textTop + textHeight};

    int x = (clientWidth - rowWidth) / 2;
    const int y = clientHeight - m - buttonHeight;
    for (int i = 0; i < count; ++i) {
        out.buttons.push_back(RECT{x, y, x + buttonWidth, y + buttonHeight});
        x += buttonWidth + gap;
    }
    return out;
}

RECT FitPopupMenu(RECT proposed, SIZE screen, const RECT* parentMenu) {
    const LONG w = proposed.right - proposed.left;
    const LONG h = proposed.bottom - proposed.top;
    LONG x = proposed.left;
    LONG y = proposed.top;
    if (x + w > screen.cx && parentMenu) {
        // Open on the parent's left, overlapping it as much as it did on the right.
        const LONG overlap = std::max<LONG>(0, parentMenu->right - proposed.left);
        const LONG flipped = parentMenu->left + overlap - w;
        if (flipped >= 0) x = flipped;
    }
    if (x + w > screen.cx) x = screen.cx - w;
    if (x < 0) x = 0;
    if (y + h > screen.cy) y = screen.cy - h;
    if (y < 0) y = 0;
    return RECT{x, y, x + w, y + h};
}

namespace {

// Reads a dialog template: words and double words in order, never past its end.
struct TemplateReader {
    const BYTE* base;
    const BYTE* at;
    const BYTE* end;
    bool Skip(size_t n) {
        if (static_cast<size_t>(end - at) < n) return false;
        at += n;
        return true;
    }
    bool Word(WORD* w) {
        if (end - at < 2) return false;
        memcpy(w, at, 2);
        at += 2;
        return true;
    }
    bool Dword(DWORD* d) {
        if (end - at < 4) return false;
        memcpy(d, at, 4);
        at += 4;
        return true;
    }
    bool AlignToDword() { return Skip((4 - static_cast<size_t>(at - base) % 4) % 4); }
    // A name or ordinal: nothing (0), an ordinal (0xFFFF, number) or a terminated string.
    bool NameOrOrdinal(std::wstring* text) {
        WORD w = 0;
        if (!Word(&w)) return false;
        if (w == 0) return true;
        if (w == 0xFFFF) return Word(&w);
        for (; w != 0; ) {
            text->push_back(static_cast<wchar_t>(w));
            if (!Word(&w)) return false;
        }
        return true;
    }
};

}  // namespace

bool DialogItemCaptions(const void* data, size_t bytes, std::vector<std::pair<int, std::wstring>>* out) {
    if (!data || !out) return false;
    const BYTE* base = static_cast<const BYTE*>(data);
    TemplateReader r{base, base, base + bytes};
    WORD version = 0, signature = 0;
    if (!r.Word(&version) || !r.Word(&signature)) return false;
    const bool extended = version == 1 && signature == 0xFFFF;
    DWORD style = 0, ignoredDword = 0;
    if (extended) {
        if (!r.Dword(&ignoredDword) || !r.Dword(&ignoredDword) || !r.Dword(&style)) return false;  // help id, ex style
    } else {
        r.at = base;
        if (!r.Dword(&style) || !r.Dword(&ignoredDword)) return false;
    }
    WORD count = 0;
    std::wstring ignored;
    if (!r.Word(&count) || !r.Skip(8)) return false;  // the items, then x, y, cx, cy
    if (!r.NameOrOrdinal(&ignored) || !r.NameOrOrdinal(&ignored) || !r.NameOrOrdinal(&ignored))
        return false;  // menu, class, title
    if (style & DS_SETFONT) {
        if (!r.Skip(extended ? 6 : 2) || !r.NameOrOrdinal(&ignored)) return false;  // size (weight, italic, charset), face
    }
    std::vector<std::pair<int, std::wstring>> items;
    for (WORD i = 0; i < count; ++i) {
        DWORD id = 0;
        WORD shortId = 0;
        if (!r.AlignToDword()) return false;
        if (extended) {
            if (!r.Skip(12 + 8) || !r.Dword(&id)) return false;  // help id, ex style, style, x, y, cx, cy
        } else {
            if (!r.Skip(8 + 8) || !r.Word(&shortId)) return false;  // style, ex style, x, y, cx, cy
            id = shortId;
        }
        std::wstring cls, caption;
        WORD extra = 0;
        if (!r.NameOrOrdinal(&cls) || !r.NameOrOrdinal(&caption) || !r.Word(&extra) || !r.Skip(extra)) return false;
        items.emplace_back(static_cast<int>(static_cast<WORD>(id)), caption);
    }
    *out = std::move(items);
    return true;
}

void WatchThreadPopups() {
    if (tCbtHook) return;
    tCbtHook = SetWindowsHookExW(WH_CBT, WatchCreation, nullptr, GetCurrentThreadId());
    if (!tCbtHook) Log(L"no popup hook for thread %lu (error %lu)", GetCurrentThreadId(), GetLastError());
}

}  // namespace detail

}  // namespace ce
