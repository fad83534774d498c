// Chargeline: the battery meter. A hidden anchor window, by which the main program finds and stops
// it and which receives the system's setting changes, and a bar window inside the taskbar along
// its top edge, whose length follows the battery and whose colours run from red to green. The bar
// reads the battery every five seconds and only moves or repaints when the reading changed.
#include <windows.h>

#include <ce/ce.h>

#include "draw.h"
#include "meter.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "rc/common.rh"

namespace {

// Identity of the bar window; the anchor uses kChargelineWindow instead, and wWinMain exits at
// once when FindChargelineWindow reports one already there.
constexpr WindowIdentity kBarWindow{L"CHARGELINE", L"Chargeline"};
// Each attempt in WaitForTaskbar sleeps kTaskbarRetryMs even when FindTaskbar succeeded, so a
// found taskbar still costs one 500 ms wait before the loop ends.
constexpr int kTaskbarAttempts = 20;
constexpr DWORD kTaskbarRetryMs = 500;

// State shared by wWinMain and both window procedures through the single instance g; taskbarRect
// and taskbarWidth change only in MeasureTaskbar, and bar stays null until the bar's WM_CREATE
// sets it.
struct MeterProgram {
    HWND taskbar = nullptr;
    RECT taskbarRect{};
    int taskbarWidth = 0;
    BatteryShown shown;
    HWND anchor = nullptr;
    HWND bar = nullptr;
    HINSTANCE instance = nullptr;
    ce::SHACTIVATEINFO anchorActivate{};
    ce::SHACTIVATEINFO barActivate{};
};
MeterProgram g;

// Cuts the handle to 32 bits so it fits the %X fields of the log lines; used for nothing else.
unsigned HandleValue(const void* handle)
{
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(handle));
}

// A taskbar that is gone reads as an empty rectangle: no room for the bar.
void MeasureTaskbar()
{
    if (!g.taskbar || !GetWindowRect(g.taskbar, &g.taskbarRect))
        SetRectEmpty(&g.taskbarRect);
    g.taskbarWidth = g.taskbarRect.right - g.taskbarRect.left;
}

// Sizes the bar for the percent shown: along the taskbar's top edge, never past the screen.
void FitBar(HWND bar)
{
    SIZE screen{};
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    screen.cx = width;
    screen.cy = height;
    const BarPlace place = PlaceBar(g.taskbarRect, screen, g.shown.percent, BarHeight(ScaleY(2)));
    if (!place.visible) {
        DebugLog(kLogBattery, L"No room for the bar: taskbar (%d,%d)-(%d,%d) width=%d, screen %dx%d",
                 static_cast<int>(g.taskbarRect.left), static_cast<int>(g.taskbarRect.top),
                 static_cast<int>(g.taskbarRect.right), static_cast<int>(g.taskbarRect.bottom), g.taskbarWidth,
                 width, height);
    }
    // The bar is a child of the taskbar, so 0,0 is the taskbar's top-left corner; it is moved to
    // PlaceBar's size even when place.visible is false.
    ce::MoveWindow(bar, 0, 0, place.width, place.height, TRUE);
    // A new charging state alone keeps the size, and a move to the same size paints nothing.
    InvalidateRect(bar, nullptr, FALSE);
}

// Runs on every timer tick: when TakeReading returns false the bar keeps its size and picture,
// otherwise FitBar resizes it from the updated g.shown.percent and repaints it.
void RefreshBar(HWND bar)
{
    DebugLog(kLogBattery, L"GetBatteryStatus call. [0x%X]", HandleValue(bar));
    ce::SYSTEM_POWER_STATUS_EX status{};
    ce::GetSystemPowerStatusEx(&status, FALSE);
    if (!TakeReading(g.shown, MeterPercent(status.BatteryLifePercent), status.BatteryFlag))
        return;
    FitBar(bar);
    DebugLog(kLogBattery, L"GetBatteryStatus refresh done.");
}

void OnBarPaint(HWND bar)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    RECT client;
    GetClientRect(bar, &client);
    // The gradient spans g.taskbarWidth, not the bar's own width, so a column keeps its colour as
    // the bar grows or shrinks; only the client part is drawn.
    PaintBar(dc, g.taskbarWidth, client);
    EndPaint(bar, &ps);
}

// Only the anchor remeasures the taskbar on a setting change; the bar's own WM_SETTINGCHANGE goes
// straight to the shell helper.
void OnAnchorSettingChange(HWND anchor, WPARAM wParam, LPARAM lParam)
{
    MeasureTaskbar();
    DebugLog(kLogBattery, L"WndProcTopLvl WM_SETTINGCHANGE taskbar width=%d", g.taskbarWidth);
    g.shown.percent = 0;  // forces the refresh to fit and repaint the bar
    // Skipped while g.bar is still null, before the bar's WM_CREATE has run.
    if (g.bar)
        RefreshBar(g.bar);
    ce::SHHandleWMSettingChange(anchor, wParam, lParam, &g.anchorActivate);
}

// Each window procedure calls this on WM_CREATE, so its activate record is zeroed and sized before
// the shell helpers receive it.
void ResetActivateInfo(ce::SHACTIVATEINFO& info)
{
    info = {};
    info.cbSize = 12;
}

// BeginPaint and EndPaint validate the update region, so the anchor stops getting WM_PAINT without
// drawing anything.
void PaintNothing(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

LRESULT CALLBACK AnchorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        DebugLog(kLogBattery, L"WndProcTopLvl::WM_CREATE 0x%X", HandleValue(window));
        ResetActivateInfo(g.anchorActivate);
        return 0;
    case WM_DESTROY:
        DebugLog(kLogBattery, L"WndProcTopLvl WM_DESTROY");
        // Destroying either window posts WM_QUIT and ends the message loop in wWinMain.
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        ce::SHHandleWMActivate(window, wParam, lParam, &g.anchorActivate, 0);
        return 0;
    case WM_PAINT:
        PaintNothing(window);
        return 0;
    // Returning 1 reports the background as erased, so the white class brush is never painted.
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTINGCHANGE:
        OnAnchorSettingChange(window, wParam, lParam);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK BarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        DebugLog(kLogBattery, L"WndProc::WM_CREATE 0x%X", HandleValue(window));
        ResetActivateInfo(g.barActivate);
        g.bar = window;
        return 0;
    case WM_DESTROY:
        DebugLog(kLogBattery, L"WndProc::WM_DESTROY");
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        ce::SHHandleWMActivate(window, wParam, lParam, &g.barActivate, 0);
        return 0;
    case WM_PAINT:
        OnBarPaint(window);
        return 0;
    // Returning 1 means the white class brush is never drawn under the gradient before WM_PAINT.
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTINGCHANGE:
        ce::SHHandleWMSettingChange(window, wParam, lParam, &g.barActivate);
        return 0;
    case WM_TIMER:
        RefreshBar(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterMeterClass(const WindowIdentity& id, WNDPROC procedure)
{
    WNDCLASSW wc{};
    // A change of width or height invalidates the whole window, so a resized bar repaints every
    // column.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = g.instance;
    wc.hIcon = LoadIconW(g.instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = id.className;
    return RegisterClassW(&wc) != 0;
}

// The shell may still be starting: look for the taskbar for about ten seconds.
HWND WaitForTaskbar()
{
    HWND taskbar = nullptr;
    for (int attempt = 0; attempt < kTaskbarAttempts && !taskbar; ++attempt) {
        taskbar = FindTaskbar();
        Sleep(kTaskbarRetryMs);
    }
    return taskbar;
}

void LogWindow(const WindowIdentity& id, HWND window)
{
    DebugLog(kLogBattery, L"WinMain::Top level wnd [%s][%s] 0x%X", id.className, id.title, HandleValue(window));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    ReadDebugSwitch(kLogBattery);
    DebugLog(kLogBattery, L"Battery meter start.");
    LogRuntimeState(kLogBattery);
    g.instance = instance;

    if (FindChargelineWindow()) {
        DebugLog(kLogBattery, L"Duplicate instance: BM top lvl window found!");
        return 0;
    }
    // Without a taskbar the program ends before registering any class or creating any window.
    g.taskbar = WaitForTaskbar();
    if (!g.taskbar) {
        DebugLog(kLogBattery, L"Taskbar handler not found!");
        return 0;
    }
    MeasureTaskbar();
    DebugLog(kLogBattery, L"Taskbar 0x%X width=%d", HandleValue(g.taskbar), g.taskbarWidth);

    if (!RegisterMeterClass(kChargelineWindow, AnchorWndProc))
        return 0;
    // Created with zero size and without WS_VISIBLE; a failed creation is only logged and the
    // program goes on.
    g.anchor = ce::CreateWindowExW(0, kChargelineWindow.className, kChargelineWindow.title, WS_BORDER, 0, 0, 0, 0,
                                   nullptr, nullptr, instance, nullptr);
    LogWindow(kChargelineWindow, g.anchor);

    if (!RegisterMeterClass(kBarWindow, BarWndProc))
        return 0;
    // Zero-sized at first; the first refresh below gives it its size.
    HWND bar = ce::CreateWindowExW(0, kBarWindow.className, kBarWindow.title, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                   g.taskbar, nullptr, instance, nullptr);
    LogWindow(kBarWindow, bar);
    if (!bar)
        return 0;
    ShowWindow(bar, showCommand);
    UpdateWindow(bar);

    SetTimer(bar, kRefreshTimerId, kRefreshPeriodMs, nullptr);
    // SendMessageW runs BarWndProc at once, so the bar takes its first reading and size now
    // instead of after a full timer period.
    SendMessageW(bar, WM_TIMER, kRefreshTimerId, 0);
    DebugLog(kLogBattery, L"WinMain::timer on [%d ms]", static_cast<int>(kRefreshPeriodMs));

    MSG msg{};
    // GetMessageW returns -1 on error and 0 on WM_QUIT; the > 0 test ends the loop in both cases.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DebugLog(kLogBattery, L"Chargeline:WinMain terminate");
    // After WM_QUIT this is the code given to PostQuitMessage, 0 from either window's WM_DESTROY.
    return static_cast<int>(msg.wParam);
}
