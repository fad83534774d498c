// Tapquit: a close button docked at the right end of the taskbar. A short tap minimises the
// program in front (through the taskbar's own close button), closes it, or opens the menu; a
// tap-and-hold always opens the menu. A hidden anchor window lets the main program find and stop
// it. One thread: the tracking timer, taps and menu commands all run in the message loop.
#include <windows.h>
#include <windowsx.h>

#include <ce/ce.h>

#include "close_button.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "rc/common.rh"
#include "task_menu.h"

namespace {

// Pixels of this magenta in closebutton.gif are left out by TransparentImage, so the taskbar shows
// through them.
constexpr COLORREF kKeyColour = RGB(255, 0, 255);

// Shared by the anchor's WM_ACTIVATE and WM_SETTINGCHANGE handling; WM_CREATE resets it and sets
// its size field.
ce::SHACTIVATEINFO gActivateInfo{};
// Set in wWinMain only after the taskbar is found, and read by CreateAnchor and CreateButton, so
// both must run after that assignment.
HINSTANCE gInstance = nullptr;

unsigned Hex(const void* handle) { return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(handle)); }

// Reads the state pointer that CreateButton stores after the window exists; messages sent during
// CreateWindowEx find null here.
CloseButtonState* StateOf(HWND button)
{
    return reinterpret_cast<CloseButtonState*>(GetWindowLongPtrW(button, GWLP_USERDATA));
}

// Invalidates without erasing; once the taskbar took the button with it, s.button is null and
// nothing happens.
void Redraw(CloseButtonState& s)
{
    if (s.button) InvalidateRect(s.button, nullptr, FALSE);
}

// Picks the strip cell: kTapClose (1) while pressed gives cell 1 + 3 = 4, source x 40 × 4 = 160,
// stretched over the client rect. With no image or cell -1, BeginPaint and EndPaint still validate
// the window.
void OnButtonPaint(HWND button, CloseButtonState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(button, &ps);
    const int cell = ButtonCell(s.tapAction, s.pressed != 0);
    if (s.buttonImage && cell >= 0) {
        RECT client{};
        GetClientRect(button, &client);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, s.buttonImage);
        ce::TransparentImage(dc, 0, 0, client.right, client.bottom, source, kButtonCellPixels * cell, 0,
                             kButtonCellPixels, kButtonCellPixels, kKeyColour);
        // The old bitmap goes back before DeleteDC so buttonImage is free to be selected again on
        // the next paint.
        SelectObject(source, old);
        DeleteDC(source);
    }
    EndPaint(button, &ps);
}

// Runs on each kTrackPeriodMs tick and on each tap; the log and the menu's "now" entries change
// only when TrackForeground reports a new foreground window.
void OnTrackTimer(CloseButtonState& s)
{
    if (!TrackForeground(s)) return;
    DebugLog(kLogCloseButton, L"Foreground [0x%X] desktop=%d shell=%d", Hex(s.foreground), s.foregroundIsDesktop,
             s.foregroundIsShell);
    UpdateNowEntries(ProgramMenus(), s.foregroundIsDesktop != 0, s.foregroundIsShell != 0);
}

// The task list is rebuilt on each opening. The popup is right-aligned at the taskbar's
// bottom-right corner and owned by the button, so its picks come back as WM_COMMAND.
void OpenMenu(CloseButtonState& s)
{
    TaskMenus& menus = ProgramMenus();
    RebuildTaskMenus(menus, s);
    DebugLog(kLogCloseButton, L"Menu opens with %d tasks.", menus.listedTasks);
    TrackPopupMenuEx(menus.menus[kMainMenu].menu, TPM_RIGHTALIGN | TPM_TOPALIGN, s.taskbarRect.right,
                     s.taskbarRect.bottom, s.button, nullptr);
}

// The pressed check makes repeated calls harmless. ReleaseCapture here sends WM_CAPTURECHANGED,
// which re-enters this function and finds pressed already 0.
void ReleasePen(HWND button, CloseButtonState& s)
{
    if (!s.pressed) return;
    s.pressed = 0;
    if (GetCapture() == button) ReleaseCapture();
    Redraw(s);
}

void OnButtonDown(HWND button, CloseButtonState& s, int x, int y)
{
    SetCapture(button);
    s.pressed = 1;
    Redraw(s);
    UpdateWindow(button);  // the pressed cell shows while the gesture is being recognised
    // The program in front at the moment of the tap is the one the user means.
    OnTrackTimer(s);
    // Copied before the gesture is recognised, so a later change of s.foreground cannot change
    // which window a close means.
    const HWND seenFront = s.foreground;
    const DWORD seenProcess = s.foregroundProcessId;

    ce::SHRGINFO info{};
    info.cbSize = 20;
    info.hwndClient = button;
    info.ptDown = POINT{x, y};
    info.dwFlags = ce::SHRG_RETURNCMD;
    // With SHRG_RETURNCMD the gesture comes back as a return value; GN_CONTEXTMENU is a
    // tap-and-hold.
    const bool held = ce::SHRecognizeGesture(&info) == ce::GN_CONTEXTMENU;
    if (held) {
        s.pressed = 0;
        Redraw(s);
    } else {
        if (GetCapture() == button) ReleaseCapture();
        s.pressed = 0;
        Redraw(s);
    }
    // Uses the flags just refreshed by OnTrackTimer. With kTapClose, a shell window in front gives
    // PressTaskbarClose, and the Today screen in front gives Beep.
    const TapOutcome outcome = DecideTap(held, s.tapAction, s.foregroundIsShell != 0, s.foregroundIsDesktop != 0);
    DebugLog(kLogCloseButton, L"Tap: held=%d action=%d outcome=%d front=[0x%X]", held ? 1 : 0,
             static_cast<int>(s.tapAction), static_cast<int>(outcome), Hex(seenFront));
    switch (outcome) {
    case TapOutcome::OpenMenu:
        OpenMenu(s);
        break;
    case TapOutcome::CloseForeground:
        // The window is judged again against the process seen at the tap and must still be in
        // front. The call returns only once the close has come to an outcome.
        CloseCheckedWindow(s, ProgramWindowOf(seenFront), seenProcess, true);
        break;
    case TapOutcome::PressTaskbarClose:
        PressTaskbarCloseButton(s);
        break;
    case TapOutcome::Beep:
        MessageBeep(0);
        break;
    case TapOutcome::Nothing:
        break;
    }
}

LRESULT CALLBACK ButtonWndProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    CloseButtonState* s = StateOf(button);
    if (!s) return DefWindowProcW(button, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        OnButtonPaint(button, *s);
        return 0;
    // Reporting the background as erased keeps the class's white brush from being painted under
    // the keyed-out pixels.
    case WM_ERASEBKGND:
        return 1;
    case WM_TIMER:
        // Timers with other ids are ignored.
        if (wParam == kTrackTimerId) OnTrackTimer(*s);
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(button, *s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
    // Also covers capture taken by another window, such as the popup menu, so the button is not
    // left drawn pressed.
    case WM_CAPTURECHANGED:
        ReleasePen(button, *s);
        return 0;
    case WM_COMMAND:
        // The low word is the id of the item picked in the popup that OpenMenu shows.
        RunMenuCommand(ProgramMenus(), *s, LOWORD(wParam));
        return 0;
    case WM_MEASUREITEM:
        MeasureMenuItem(ProgramMenus(), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_DRAWITEM:
        DrawMenuItem(ProgramMenus(), reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_NCDESTROY:
        // The taskbar went and took the button with it; Tapquit runs on with its anchor and keeps
        // nothing of the taskbar that is gone (a new taskbar gets a button when Tapquit starts again).
        DebugLog(kLogCloseButton, L"Button window gone.");
        // Only the button the state records clears the state; any other window of this class going
        // leaves it alone.
        if (s->button == button) {
            s->button = nullptr;
            s->taskbar = nullptr;
            SetRectEmpty(&s->taskbarRect);
        }
        break;
    }
    return DefWindowProcW(button, message, wParam, lParam);
}

// A hidden, zero-sized popup. Its WM_DESTROY posts WM_QUIT, which ends wWinMain's message loop and
// so the program.
LRESULT CALLBACK AnchorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        DebugLog(kLogCloseButton, L"WndProc::WM_CREATE 0x%X", Hex(window));
        gActivateInfo = {};
        gActivateInfo.cbSize = 12;
        return 0;
    case WM_DESTROY:
        DebugLog(kLogCloseButton, L"WndProc::WM_DESTROY 0x%X", Hex(window));
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        ce::SHHandleWMActivate(window, wParam, lParam, &gActivateInfo, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    // Settings broadcasts reach this top-level window rather than the child button, so the button
    // is measured and moved from here.
    case WM_SETTINGCHANGE:
        PlaceButton(ProgramState());
        ce::SHHandleWMSettingChange(window, wParam, lParam, &gActivateInfo);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A failed class registration returns null, and wWinMain then exits.
HWND CreateAnchor()
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = AnchorWndProc;
    wc.hInstance = gInstance;
    wc.hIcon = LoadIconW(gInstance, MAKEINTRESOURCEW(IDI_APP));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kTapquitWindow.className;
    if (!RegisterClassW(&wc)) return nullptr;
    return ce::CreateWindowExW(0, kTapquitWindow.className, kTapquitWindow.title, WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, gInstance, nullptr);
}

// PlaceButton needs s.button, so the user data and s.button are set before it. The tracking timer
// starts only once the window exists.
void CreateButton(CloseButtonState& s)
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ButtonWndProc;
    wc.hInstance = gInstance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kButtonClass;
    if (!RegisterClassW(&wc)) {
        DebugLog(kLogCloseButton, L"Button class not registered.");
        return;
    }
    // TrackForeground compares the foreground window with this to set foregroundIsDesktop.
    s.desktop = ce::GetDesktopWindow();
    // Created zero-sized as a child of the taskbar, so it is destroyed with it. PlaceButton gives
    // it its size: for a taskbar 240 × 26 and side 20, margin 3, x 217, rect 217,3 to 237,23.
    HWND button = ce::CreateWindowExW(0, kButtonClass, kButtonTitle, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, s.taskbar,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kButtonControlId)), gInstance,
                                      nullptr);
    if (!button) {
        DebugLog(kLogCloseButton, L"Button window not created.");
        return;
    }
    SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
    s.button = button;
    PlaceButton(s);
    SetTimer(button, kTrackTimerId, kTrackPeriodMs, nullptr);
    BuildFixedMenus(ProgramMenus(), s.iconStrip);
    ShowWindow(button, SW_SHOW);
    UpdateWindow(button);
}

// Up to kFindTaskbarAttempts × kFindTaskbarPauseMs, 20 × 500 ms or about 10 s, before returning
// null.
HWND WaitForTaskbar()
{
    for (int attempt = 0; attempt < kFindTaskbarAttempts; ++attempt) {
        if (HWND taskbar = FindTaskbar()) return taskbar;
        Sleep(kFindTaskbarPauseMs);
    }
    return nullptr;
}

void FreeProgramResources(CloseButtonState& s)
{
    if (s.buttonImage) DeleteObject(s.buttonImage);
    if (s.iconStrip) DeleteObject(s.iconStrip);
    // Nulled so a second call deletes nothing twice.
    s.buttonImage = s.iconStrip = nullptr;
    for (IconMenu& m : ProgramMenus().menus) DestroyIconMenu(m);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    ReadDebugSwitch(kLogCloseButton);
    DebugLog(kLogCloseButton, L"Close button start.");
    LogRuntimeState(kLogCloseButton);
    // An existing anchor window means another instance runs; this one returns before creating
    // anything.
    if (FindTapquitWindow()) {
        DebugLog(kLogCloseButton, L"Duplicate instance: monitor window found!");
        return 0;
    }
    CloseButtonState& s = ProgramState();
    s.taskbar = WaitForTaskbar();
    if (!s.taskbar) {
        DebugLog(kLogCloseButton, L"Taskbar handler not found!");
        return 0;
    }
    DebugLog(kLogCloseButton, L"Taskbar Wnd=[0x%X]", Hex(s.taskbar));
    gInstance = instance;
    DebugLog(kLogCloseButton, L"CloseButton, App start [0x%X]", Hex(instance));

    HWND anchor = CreateAnchor();
    if (!anchor) return 0;
    UpdateWindow(anchor);
    DebugLog(kLogCloseButton, L"CloseButton, mon wnd=[0x%X]", Hex(anchor));

    // The icon menus must exist before CreateButton, which fills them through BuildFixedMenus.
    for (IconMenu& m : ProgramMenus().menus) CreateIconMenu(m);
    s.buttonImage = ce::SHLoadImageFile(MakeInstallPath(L"Images", L"closebutton.gif"));
    s.iconStrip = ce::SHLoadImageFile(MakeInstallPath(L"Images", L"closebuttonic.gif"));
    DebugLog(kLogCloseButton, L"Images loaded.");
    if (!s.buttonImage) DebugLog(kLogCloseButton, L"closebutton.gif missing: the button draws nothing.");
    if (!s.iconStrip) DebugLog(kLogCloseButton, L"closebuttonic.gif missing: the menu has no icons.");

    // A failure here is only logged; the loop still runs with the anchor until it is destroyed.
    CreateButton(s);

    DebugLog(kLogCloseButton, L"Going for message loop.");
    MSG msg{};
    // Stops on WM_QUIT (0) and on an error (-1).
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DebugLog(kLogCloseButton, L"App terminated.\n\n");
    FreeProgramResources(s);
    return static_cast<int>(msg.wParam);
}
