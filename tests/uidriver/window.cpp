// Finding the windows of the programs under test: top-level windows by class, title and owning
// process, and the platform's message boxes.
#include "uidriver.h"

namespace uidriver {

namespace {

// The text the window manager keeps for a window (what FindWindow compares): no message is sent,
// so a busy program cannot hold the caller up. Controls that keep their own text (edit boxes, list
// boxes) are not up to date here.
std::wstring StoredText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

constexpr UINT kTextLimitMs = 2000;

}  // namespace

// GetWindowText does not ask a window of another process for its text; WM_GETTEXT does.
std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextLimitMs,
                             &length))
        return StoredText(window);
    // One spare character tells a text that fits from one cut short (it may grow between the
    // two messages): then read again with more room.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::wstring text(static_cast<size_t>(length) + 2, L'\0');
        DWORD_PTR got = 0;
        if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(),
                                 reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                                 kTextLimitMs, &got))
            return StoredText(window);
        if (got + 2 <= text.size()) {
            text.resize(static_cast<size_t>(got));
            return text;
        }
        length = length * 2 + 16;
    }
    return StoredText(window);
}

std::wstring WindowClass(HWND window) {
    wchar_t name[257];
    const int got = GetClassNameW(window, name, ARRAYSIZE(name));
    return std::wstring(name, got > 0 ? static_cast<size_t>(got) : 0);
}

DWORD WindowProcessId(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

namespace {

struct WindowQuery {
    const wchar_t* className;
    const wchar_t* title;
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM param) {
    auto* query = reinterpret_cast<WindowQuery*>(param);
    // Hidden windows are either still being built (a dialog before WM_INITDIALOG is done) or not
    // for the user to see.
    if (!IsWindowVisible(window)) return TRUE;
    if (query->processId != 0 && WindowProcessId(window) != query->processId) return TRUE;
    if (query->className != nullptr && WindowClass(window) != query->className) return TRUE;
    if (query->title != nullptr && StoredText(window) != query->title) return TRUE;
    query->found = window;
    return FALSE;
}

}  // namespace

HWND FindTopWindow(const wchar_t* className, const wchar_t* title, DWORD processId) {
    WindowQuery query{className, title, processId, nullptr};
    EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD limitMs,
                   DWORD processId) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindTopWindow(className, title, processId)) != nullptr; },
              limitMs);
    return found;
}

bool WaitForWindowGone(HWND window, DWORD limitMs) {
    return WaitUntil([window] { return !IsWindow(window); }, limitMs);
}

bool PostClose(HWND window) { return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE; }

RECT ClientRectOnScreen(HWND window) {
    RECT rect{};
    if (!GetClientRect(window, &rect)) return RECT{};
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

static constexpr wchar_t kDialogClass[] = L"#32770";
// The message box's text is the static control with this id.
static constexpr int kMessageTextId = 0xFFFF;

HWND FindMessageBox(const wchar_t* caption, DWORD processId) {
    return FindTopWindow(kDialogClass, caption, processId);
}

HWND WaitForMessageBox(const wchar_t* caption, DWORD limitMs, DWORD processId) {
    return WaitForWindow(kDialogClass, caption, limitMs, processId);
}

std::wstring MessageBoxText(HWND box) {
    HWND text = GetDlgItem(box, kMessageTextId);
    return text ? WindowText(text) : std::wstring();
}

bool MessageBoxHasButton(HWND box, int buttonId) {
    HWND button = GetDlgItem(box, buttonId);
    return button != nullptr && WindowClass(button) == L"Button" && IsWindowVisible(button);
}

// WM_COMMAND with BN_CLICKED is what the button itself sends its dialog when tapped; it does not
// depend on the button being uncovered or focused, and only a button that exists is pressed, so a
// Yes/No box cannot be answered with IDCANCEL by mistake.
bool PressMessageBoxButton(HWND box, int buttonId, DWORD limitMs) {
    if (!IsWindow(box) || !MessageBoxHasButton(box, buttonId)) return false;
    const ULONGLONG start = GetTickCount64();
    HWND button = GetDlgItem(box, buttonId);
    if (!SendMessageTimeoutW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                             reinterpret_cast<LPARAM>(button), SMTO_NORMAL, limitMs, nullptr) &&
        IsWindow(box))
        return false;
    const ULONGLONG spent = GetTickCount64() - start;
    return WaitForWindowGone(box, spent >= limitMs ? 0 : static_cast<DWORD>(limitMs - spent));
}

std::vector<HWND> ChildrenOfClass(HWND parent, const wchar_t* className) {
    struct Search {
        const wchar_t* className;
        std::vector<HWND> found;
    } search{className, {}};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (WindowClass(child) == s->className)
                s->found.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace uidriver
