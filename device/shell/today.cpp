// The Today screen behind every program (owner, date, battery) and the blank screen of suspend.
#include <windows.h>
#include <strsafe.h>

#include "device_state.h"
#include "shell.h"

namespace shell {

static constexpr wchar_t kSuspendClass[] = L"QKDeviceSuspend";

struct TodayFigures {
    DWORD percent = 255, flag = 255, ac = 255;
    wchar_t owner[64] = L"";
    int day = -1;
};
static TodayFigures s_shown;

// The Today screen's few words in the device's languages (primary language id).
const wchar_t* Text(int id)
{
    static const struct {
        WORD primary;
        const wchar_t* words[7];
    } kTexts[] = {
        {LANG_ENGLISH, {L"Start", L"Owner", L"Battery", L"charging", L"on AC power", L"unknown", L"no battery"}},
        {LANG_GERMAN, {L"Start", L"Besitzer", L"Akku", L"l\u00e4dt", L"am Netz", L"unbekannt", L"kein Akku"}},
        {LANG_DUTCH, {L"Start", L"Eigenaar", L"Batterij", L"laadt op", L"op netstroom", L"onbekend", L"geen batterij"}},
        {LANG_CZECH, {L"Start", L"Vlastn\u00edk", L"Baterie", L"nab\u00edj\u00ed se", L"v s\u00edti", L"nezn\u00e1m\u00e9",
                      L"bez baterie"}},
        {LANG_FRENCH, {L"D\u00e9marrer", L"Propri\u00e9taire", L"Batterie", L"en charge", L"sur secteur", L"inconnue",
                       L"pas de batterie"}},
    };
    WORD primary = PRIMARYLANGID(g_shell.language);
    for (const auto& t : kTexts)
        if (t.primary == primary)
            return t.words[id];
    return kTexts[0].words[id];
}

static TodayFigures ReadFigures()
{
    TodayFigures f;
    device::ReadDeviceDword(device::kBatteryPercentValue, &f.percent);
    device::ReadDeviceDword(device::kBatteryFlagValue, &f.flag);
    device::ReadDeviceDword(device::kACLineValue, &f.ac);
    if (!device::ReadDeviceString(device::kOwnerNameValue, f.owner, ARRAYSIZE(f.owner)))
        f.owner[0] = 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    f.day = now.wDay;
    return f;
}

void RefreshToday()
{
    TodayFigures f = ReadFigures();
    if (f.percent != s_shown.percent || f.flag != s_shown.flag || f.ac != s_shown.ac || f.day != s_shown.day ||
        wcscmp(f.owner, s_shown.owner) != 0) {
        s_shown = f;
        InvalidateRect(g_shell.today, nullptr, TRUE);
    }
}

static void DrawLine(HDC dc, const wchar_t* text, int height, int weight, COLORREF colour, RECT* r)
{
    LOGFONTW lf{};
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    StringCchCopyW(lf.lfFaceName, LF_FACESIZE, L"Tahoma");
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    RECT line = *r;
    DrawTextW(dc, text, -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    r->top += height + height / 2;
}

static void BatteryText(const TodayFigures& f, wchar_t* out, size_t chars)
{
    if (f.flag == static_cast<DWORD>(device::kBatteryFlagNoBattery)) {
        StringCchPrintfW(out, chars, L"%s: %s", Text(kTextBattery), Text(kTextNoBattery));
        return;
    }
    if (f.percent > 100) {
        StringCchPrintfW(out, chars, L"%s: %s", Text(kTextBattery), Text(kTextUnknown));
        return;
    }
    const wchar_t* state = L"";
    if (f.flag != 255 && (f.flag & device::kBatteryFlagCharging))
        state = Text(kTextCharging);
    else if (f.ac == 1)
        state = Text(kTextOnAc);
    StringCchPrintfW(out, chars, state[0] ? L"%s: %lu %% (%s)" : L"%s: %lu %%%s", Text(kTextBattery), f.percent,
                     state);
}

static void PaintToday(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const device::DeviceLayout& l = g_shell.layout;
    int s = l.scale;
    // Drawn in screen coordinates: the window starts below the taskbar (see TodayRect).
    SetViewportOrgEx(dc, 0, -l.taskbarHeight, nullptr);
    const RECT own = TodayRect();
    RECT all{0, own.top, own.right, own.bottom};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    // A band under the taskbar, as the Today theme has.
    RECT band{0, l.taskbarHeight, l.screen.right, l.taskbarHeight + 44 * s};
    HBRUSH blue = CreateSolidBrush(RGB(214, 227, 247));
    FillRect(dc, &band, blue);
    DeleteObject(blue);

    SetBkMode(dc, TRANSPARENT);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t date[80] = L"";
    GetDateFormatW(MAKELCID(g_shell.language, SORT_DEFAULT), DATE_LONGDATE, &now, nullptr, date, ARRAYSIZE(date));
    wchar_t oem[64] = L"";
    device::ReadDeviceString(device::kOemInfoValue, oem, ARRAYSIZE(oem));
    RECT r{6 * s, band.top + 6 * s, l.screen.right - 6 * s, l.menuBar.top};
    DrawLine(dc, date, 13 * s, FW_BOLD, RGB(0, 0, 0), &r);
    DrawLine(dc, oem, 11 * s, FW_NORMAL, RGB(60, 60, 60), &r);
    r.top = band.bottom + 8 * s;
    wchar_t line[128];
    StringCchPrintfW(line, ARRAYSIZE(line), L"%s: %s", Text(kTextOwner), s_shown.owner);
    DrawLine(dc, line, 12 * s, FW_NORMAL, RGB(0, 0, 0), &r);
    BatteryText(s_shown, line, ARRAYSIZE(line));
    DrawLine(dc, line, 12 * s, FW_NORMAL, RGB(0, 0, 0), &r);
    EndPaint(hwnd, &ps);
}

// The Today screen is the desktop: it stays beneath every program, the taskbar and the programs'
// soft-key bars whatever brings it forward (its activation, a turn, a reset). Activating it
// would otherwise raise it over a program and leave that program's menu bar beneath it.
static void KeepAtBottom(WINDOWPOS* pos)
{
    if (!(pos->flags & SWP_NOZORDER))
        pos->hwndInsertAfter = HWND_BOTTOM;
}

static LRESULT CALLBACK TodayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_WINDOWPOSCHANGING:
        KeepAtBottom(reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;  // a tap on what shows of it leaves the program in front
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintToday(hwnd);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            UpdateTaskbar(true);
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

static LRESULT CALLBACK SuspendProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Resume();
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return 1;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterTodayClasses()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = TodayProc;
    wc.hInstance = g_shell.instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = device::kTodayClass;
    if (!RegisterClassW(&wc))
        return false;
    wc.lpfnWndProc = SuspendProc;
    wc.lpszClassName = kSuspendClass;
    return RegisterClassW(&wc) != 0;
}

// The Today screen leaves the taskbar's strip and the menu bars' band alone. Wine's X11 driver
// raises a window to the top of the X stacking order when it is activated and never lowers one,
// so once Today had been in front (the close button hiding the last program brings it there) a
// Today screen under the taskbar and the menu bars covered their pixels with its own, although the
// window order put it beneath them; a Today screen beside them cannot.
RECT TodayRect()
{
    const device::DeviceLayout& l = g_shell.layout;
    return RECT{0, l.taskbarHeight, l.screen.right, l.menuBar.top};
}

HWND CreateToday()
{
    s_shown = ReadFigures();
    const RECT r = TodayRect();
    return CreateWindowExW(0, device::kTodayClass, device::kTodayTitle, WS_POPUP, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, g_shell.instance, nullptr);
}

HWND CreateSuspendScreen()
{
    const RECT& s = g_shell.layout.screen;
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kSuspendClass, L"", WS_POPUP, 0, 0, s.right, s.bottom,
                           nullptr, nullptr, g_shell.instance, nullptr);
}

// Puts Today back at the bottom when a shown window lies beneath it. Wine at times places another
// program's window below it on its own (seen after a turn, when the programs resize their windows).
void KeepTodayAtBottom()
{
    for (HWND w = GetWindow(g_shell.today, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (IsWindowVisible(w)) {
            SetWindowPos(g_shell.today, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return;
        }
    }
}

void BringTodayForward()
{
    SetWindowPos(g_shell.today, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(g_shell.today);
}

void Suspend()
{
    if (IsWindowVisible(g_shell.suspendScreen))
        return;
    g_shell.beforeSuspend = GetForegroundWindow();
    SetWindowPos(g_shell.suspendScreen, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(g_shell.suspendScreen);
    SetFocus(g_shell.suspendScreen);
    device::WriteDeviceDword(device::kSuspendedValue, 1);
    device::DeviceLog(L"shell: suspended");
}

void Resume()
{
    if (!IsWindowVisible(g_shell.suspendScreen))
        return;
    ShowWindow(g_shell.suspendScreen, SW_HIDE);
    HWND back = g_shell.beforeSuspend;
    g_shell.beforeSuspend = nullptr;
    if (back && IsWindow(back) && IsWindowVisible(back))
        SetForegroundWindow(back);
    else
        BringTodayForward();
    device::WriteDeviceDword(device::kSuspendedValue, 0);
    device::DeviceLog(L"shell: resumed");
}

}  // namespace shell
