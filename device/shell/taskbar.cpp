// The taskbar: the foreground program's title, the time, and the platform's own close button,
// which hides the program in front and brings the Today screen forward (smart minimise).
#include <windows.h>
#include <windowsx.h>
#include <strsafe.h>

#include <ce/device.h>

#include <vector>

#include "shell.h"

namespace shell {

static constexpr wchar_t kTaskbarClass[] = L"HHTaskbar";
static wchar_t s_shownTitle[128];
static wchar_t s_shownClock[16];

// The top-level window of the program that owns window; null for the shell's own windows.
HWND ProgramWindow(HWND window)
{
    if (!window)
        return nullptr;
    HWND root = GetAncestor(window, GA_ROOTOWNER);
    if (!root || !IsWindowVisible(root))
        return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(root, &pid);
    if (pid == GetCurrentProcessId())
        return nullptr;
    return root;
}

static HWND CurrentProgram()
{
    HWND front = ProgramWindow(GetForegroundWindow());
    if (front)
        return front;
    // The foreground is the shell (a tap on the taskbar must not count): use the last one seen.
    DWORD pid = 0;
    HWND fg = GetForegroundWindow();
    if (fg)
        GetWindowThreadProcessId(fg, &pid);
    if ((!fg || pid == GetCurrentProcessId()) && fg != g_shell.today && g_shell.lastProgram &&
        IsWindow(g_shell.lastProgram) && IsWindowVisible(g_shell.lastProgram))
        return g_shell.lastProgram;
    return nullptr;
}

struct HideOwned {
    HWND root;
    DWORD pid;
};

static BOOL CALLBACK HideOwnedProc(HWND hwnd, LPARAM param)
{
    auto* h = reinterpret_cast<HideOwned*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (hwnd != h->root && pid == h->pid && IsWindowVisible(hwnd) && GetAncestor(hwnd, GA_ROOTOWNER) == h->root)
        ShowWindowAsync(hwnd, SW_HIDE);
    return TRUE;
}

// Programs the close button asked to hide that have not done so yet (a hung one hides once it
// answers again): they are not the next program.
static HWND s_hiding[16];

static bool StillHiding(HWND w)
{
    for (HWND& h : s_hiding) {
        if (h && (!IsWindow(h) || !IsWindowVisible(h)))
            h = nullptr;
        if (h && h == w)
            return true;
    }
    return false;
}

static void NoteHiding(HWND w)
{
    StillHiding(nullptr);  // forgets those that are gone
    for (HWND& h : s_hiding)
        if (!h) {
            h = w;
            return;
        }
    s_hiding[0] = w;  // full: one of them is forgotten
}

// The topmost shown program window below the one just hidden; null when there is none.
static HWND NextProgram(HWND hidden)
{
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == hidden || (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) || StillHiding(w))
            continue;
        if (ProgramWindow(w) == w)
            return w;
    }
    return nullptr;
}

void SmartMinimize()
{
    HWND program = CurrentProgram();
    if (program) {
        wchar_t title[128];
        GetWindowTextW(program, title, ARRAYSIZE(title));
        device::DeviceLog(L"taskbar: close button hides '%s' (%p)", title, program);
        HideOwned h{program, 0};
        GetWindowThreadProcessId(program, &h.pid);
        // Asked, not waited for: ShowWindow on another program's window waits until that program
        // answers, and the shell must never hang with a program that does not.
        EnumWindows(HideOwnedProc, reinterpret_cast<LPARAM>(&h));
        ShowWindowAsync(program, SW_HIDE);
        NoteHiding(program);
    } else {
        device::DeviceLog(L"taskbar: close button with no program in front");
    }
    g_shell.lastProgram = nullptr;
    // The next program in the z-order comes forward, as on the device; with none left, Today.
    HWND next = NextProgram(program);
    if (next) {
        device::DeviceLog(L"taskbar: next program in front (%p)", next);
        SetForegroundWindow(next);
    } else {
        BringTodayForward();
    }
    UpdateTaskbar(true);
}

// Whether a shown window of another owner lies above the taskbar and overlaps it. The windows
// inside the taskbar (owned by it) and those that only lie above it elsewhere on the screen do not
// cover it.
static bool TaskbarCovered()
{
    RECT bar;
    if (!GetWindowRect(g_shell.taskbar, &bar))
        return false;
    for (HWND w = GetTopWindow(nullptr); w && w != g_shell.taskbar; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w) || GetWindow(w, GW_OWNER) == g_shell.taskbar)
            continue;
        RECT r, overlap;
        if (GetWindowRect(w, &r) && IntersectRect(&overlap, &r, &bar))
            return true;
    }
    return false;
}

void UpdateTaskbar(bool force)
{
    HWND front = ProgramWindow(GetForegroundWindow());
    if (front)
        g_shell.lastProgram = front;
    wchar_t title[128] = L"";
    if (front)
        GetWindowTextW(front, title, ARRAYSIZE(title));
    else
        StringCchCopyW(title, ARRAYSIZE(title), Text(kTextStart));
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t clock[16];
    StringCchPrintfW(clock, ARRAYSIZE(clock), L"%u:%02u", now.wHour, now.wMinute);
    if (force || wcscmp(title, s_shownTitle) != 0 || wcscmp(clock, s_shownClock) != 0) {
        StringCchCopyW(s_shownTitle, ARRAYSIZE(s_shownTitle), title);
        StringCchCopyW(s_shownClock, ARRAYSIZE(s_shownClock), clock);
        InvalidateRect(g_shell.taskbar, nullptr, TRUE);
    }
    // Keep the taskbar above programs that make themselves topmost later, but not above the one in
    // front when it took the whole screen (SHFullScreen hiding the taskbar marks it). Raised only
    // when something covers it: each raise also restacks the windows inside the taskbar, which
    // wakes their programs.
    if (!(front && GetPropW(front, L"QK.FullScreen")) && TaskbarCovered())
        SetWindowPos(g_shell.taskbar, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    KeepTodayAtBottom();
}

static HFONT MakeFont(int height, int weight)
{
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    StringCchCopyW(lf.lfFaceName, LF_FACESIZE, L"Tahoma");
    return CreateFontIndirectW(&lf);
}

static void PaintTaskbar(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const device::DeviceLayout& l = g_shell.layout;
    int s = l.scale;
    HBRUSH back = CreateSolidBrush(RGB(0, 48, 120));
    FillRect(dc, &l.taskbar, back);
    DeleteObject(back);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HFONT titleFont = MakeFont(13 * s, FW_BOLD);
    HFONT clockFont = MakeFont(12 * s, FW_NORMAL);
    HGDIOBJ old = SelectObject(dc, titleFont);
    RECT title = l.title;
    DrawTextW(dc, s_shownTitle, -1, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, clockFont);
    RECT clock = l.clock;
    DrawTextW(dc, s_shownClock, -1, &clock, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(titleFont);
    DeleteObject(clockFont);

    // The close button: a round button with a cross, drawn pressed while the pen is on it. The
    // Smartphone has none.
    RECT b = l.closeButton;
    if (IsRectEmpty(&b)) {
        EndPaint(hwnd, &ps);
        return;
    }
    InflateRect(&b, -3 * s, -3 * s);
    HBRUSH face = CreateSolidBrush(g_shell.closePressed ? RGB(255, 255, 255) : RGB(30, 90, 180));
    HPEN rim = CreatePen(PS_SOLID, s, RGB(255, 255, 255));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    HGDIOBJ oldPen = SelectObject(dc, rim);
    Ellipse(dc, b.left, b.top, b.right, b.bottom);
    HPEN cross = CreatePen(PS_SOLID, 2 * s, g_shell.closePressed ? RGB(0, 48, 120) : RGB(255, 255, 255));
    SelectObject(dc, cross);
    int in = (b.right - b.left) / 3;
    MoveToEx(dc, b.left + in, b.top + in, nullptr);
    LineTo(dc, b.right - in, b.bottom - in);
    MoveToEx(dc, b.right - in, b.top + in, nullptr);
    LineTo(dc, b.left + in, b.bottom - in);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(face);
    DeleteObject(rim);
    DeleteObject(cross);
    EndPaint(hwnd, &ps);
}

static void OnButton(HWND hwnd, bool down, int x, int y)
{
    POINT pt{x, y};
    bool onButton = PtInRect(&g_shell.layout.closeButton, pt) != FALSE;
    if (down) {
        g_shell.closePressed = onButton;
        if (onButton)
            SetCapture(hwnd);
        InvalidateRect(hwnd, &g_shell.layout.closeButton, FALSE);
        return;
    }
    bool wasPressed = g_shell.closePressed;
    g_shell.closePressed = false;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    InvalidateRect(hwnd, &g_shell.layout.closeButton, FALSE);
    if (wasPressed && onButton)
        SmartMinimize();
}

static LRESULT CALLBACK TaskbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;  // a tap on the taskbar leaves the program in front
    case WM_LBUTTONDOWN:
        OnButton(hwnd, true, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnButton(hwnd, false, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintTaskbar(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterTaskbarClass()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = TaskbarProc;
    wc.hInstance = g_shell.instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kTaskbarClass;
    return RegisterClassW(&wc) != 0;
}

HWND CreateTaskbar()
{
    const RECT& t = g_shell.layout.taskbar;
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kTaskbarClass, L"", WS_POPUP, 0, 0,
                           t.right, t.bottom, nullptr, nullptr, g_shell.instance, nullptr);
}

struct InsideTaskbar {
    HWND taskbar;
    std::vector<HWND> windows;
};

// The windows that other programs placed inside the taskbar: the platform layer makes them as
// windows owned by it.
static BOOL CALLBACK CollectInside(HWND hwnd, LPARAM param)
{
    auto* inside = reinterpret_cast<InsideTaskbar*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (GetWindow(hwnd, GW_OWNER) == inside->taskbar && pid != GetCurrentProcessId())
        inside->windows.push_back(hwnd);
    return TRUE;
}

// The taskbar window is destroyed and a new one made in its place, as a shell does after its
// taskbar failed. The windows inside the old one go with it: each one's program is told, so that it
// destroys the window now rather than at its next look at the taskbar (a program that does not
// answer within the limit finds out then). Programs find the new taskbar by its class and title.
bool NewTaskbar()
{
    InsideTaskbar inside{g_shell.taskbar, {}};
    EnumWindows(CollectInside, reinterpret_cast<LPARAM>(&inside));
    HWND old = g_shell.taskbar;
    DestroyWindow(old);
    g_shell.taskbar = CreateTaskbar();
    g_shell.closePressed = false;
    if (!g_shell.taskbar) {
        device::DeviceLog(L"taskbar: the new taskbar could not be made (error %lu)", GetLastError());
        return false;
    }
    ApplyLayout();
    ShowWindow(g_shell.taskbar, SW_SHOWNOACTIVATE);
    UpdateTaskbar(true);
    UpdateWindow(g_shell.taskbar);
    const UINT gone = RegisterWindowMessageW(device::kTaskbarGoneMessage);
    for (HWND w : inside.windows) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(w, gone, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, 2000, &ignored);
    }
    device::DeviceLog(L"taskbar: made anew (%p, was %p); windows inside the old one told: %u", g_shell.taskbar, old,
                      static_cast<unsigned>(inside.windows.size()));
    return true;
}

}  // namespace shell
