// A small program for the UI driver's own tests: every way the driver can touch a program leaves
// a mark a test can see.
//   - The "Ask" button opens a Yes/No message box; the answer shows in the title. A group box and
//     a disabled button take no taps of their own.
//   - Keys R, G, B (one clean press: down then up, repeat count 1, the key's scan code, the right
//     transition bits) paint the client red, green or blue.
//   - A pen touch on the client shows a grey square under the pen while it is down and leaves a
//     square where it is lifted, provided the down carried MK_LBUTTON: orange when the pen-up was
//     sent to the window, purple when it came through the message queue.
//   - An edit control takes typed text.
//   - "/exit N" on the command line sets the exit code.
#include <windows.h>
#include <windowsx.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "demo_app.h"

namespace {

using namespace uidriver_demo;

struct Mark {
    POINT at;
    COLORREF colour;
};

struct DemoState {
    COLORREF background = kWhite;
    UINT pendingKey = 0;
    bool penDown = false;
    POINT pen{};
    std::vector<Mark> marks;
    int exitCode = 0;
};

DemoState gState;

RECT MarkRect(POINT p) {
    return RECT{p.x - kMarkHalf, p.y - kMarkHalf, p.x + kMarkHalf + 1, p.y + kMarkHalf + 1};
}

void FillWith(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void OnPaint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillWith(dc, client, gState.background);
    for (const Mark& m : gState.marks) FillWith(dc, MarkRect(m.at), m.colour);
    if (gState.penDown) FillWith(dc, MarkRect(gState.pen), kPenDownColour);
    EndPaint(hwnd, &ps);
}

void OnAsk(HWND hwnd) {
    const int answer = MessageBoxW(hwnd, kQuestionText, kQuestionCaption, MB_YESNO);
    const wchar_t* title = answer == IDYES ? kTitleYes : answer == IDNO ? kTitleNo : kTitle;
    SetWindowTextW(hwnd, title);
}

COLORREF ColourForKey(UINT vk, bool* known) {
    *known = true;
    switch (vk) {
    case 'R': return kRed;
    case 'G': return kGreen;
    case 'B': return kBlue;
    default: *known = false; return 0;
    }
}

// A key counts only when both halves look like one real press of that key.
bool IsCleanPress(UINT vk, LPARAM lParam, bool up) {
    const DWORD bits = static_cast<DWORD>(lParam);
    const UINT scan = (bits >> 16) & 0xFF;
    const bool previous = (bits & (1u << 30)) != 0, transition = (bits & (1u << 31)) != 0;
    return (bits & 0xFFFF) == 1 && scan == MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) &&
           previous == up && transition == up;
}

void OnKeyDown(UINT vk, LPARAM lParam) {
    gState.pendingKey = IsCleanPress(vk, lParam, false) ? vk : 0;
}

void OnKeyUp(HWND hwnd, UINT vk, LPARAM lParam) {
    const bool matches = vk == gState.pendingKey && IsCleanPress(vk, lParam, true);
    gState.pendingKey = 0;
    bool known = false;
    const COLORREF colour = ColourForKey(vk, &known);
    if (!matches || !known) return;
    gState.background = colour;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void OnPenDown(HWND hwnd, WPARAM keys, POINT p) {
    if (!(keys & MK_LBUTTON)) return;
    gState.penDown = true;
    gState.pen = p;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void OnPenUp(HWND hwnd, POINT p) {
    if (!gState.penDown) return;
    gState.penDown = false;
    gState.marks.push_back(Mark{p, InSendMessage() ? kMarkColour : kQueuedMarkColour});
    InvalidateRect(hwnd, nullptr, FALSE);
}

void AddChild(HWND parent, HINSTANCE instance, const wchar_t* cls, const wchar_t* label,
              DWORD style, const RECT& r, int id) {
    CreateWindowExW(0, cls, label, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                    r.right - r.left, r.bottom - r.top, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// The group box comes first, so it is the topmost child and a naive hit test would stop at it.
void OnCreate(HWND hwnd, HINSTANCE instance) {
    AddChild(hwnd, instance, L"Button", L"Marks", BS_GROUPBOX, kGroupRect, kGroupId);
    AddChild(hwnd, instance, L"Button", kAskLabel, BS_PUSHBUTTON, kAskRect, kAskId);
    AddChild(hwnd, instance, L"Button", L"Off", BS_PUSHBUTTON | WS_DISABLED, kOffRect, kOffId);
    AddChild(hwnd, instance, L"Edit", L"", WS_BORDER | ES_AUTOHSCROLL, kEditRect, kEditId);
}

LRESULT CALLBACK DemoWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd, reinterpret_cast<CREATESTRUCTW*>(lParam)->hInstance);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kAskId && HIWORD(wParam) == BN_CLICKED) OnAsk(hwnd);
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), lParam);
        return 0;
    case WM_KEYUP:
        OnKeyUp(hwnd, static_cast<UINT>(wParam), lParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnPenDown(hwnd, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
        OnPenUp(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(gState.exitCode);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int ExitCodeFromArguments() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int code = 0;
    for (int i = 1; argv && i + 1 < argc; ++i) {
        if (wcscmp(argv[i], L"/exit") == 0) code = _wtoi(argv[i + 1]);
    }
    LocalFree(argv);
    return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    gState.exitCode = ExitCodeFromArguments();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DemoWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return 100;
    HWND hwnd = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                kWindowRect.left, kWindowRect.top,
                                kWindowRect.right - kWindowRect.left,
                                kWindowRect.bottom - kWindowRect.top, nullptr, nullptr, instance,
                                nullptr);
    if (!hwnd) return 101;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
