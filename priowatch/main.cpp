// Priowatch: the priority monitor. A hidden, disabled window that every 20 seconds, and at once
// when the main program sends the refresh message, gives each running program of the task
// database its saved thread level. Single-threaded: the timer and the message both arrive through
// the one message loop, so passes never overlap.
#include <windows.h>

#include <ce/ce.h>

#include "monitor.h"
#include "qk/debug_log.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "rc/common.rh"
#include "task_table.h"

namespace {

// Set by the refresh message; cleared once Settings.db has been read again.
bool gReload = false;
// Shell activation state shared by the WM_ACTIVATE and WM_SETTINGCHANGE handlers; OnCreate resets
// it before the window is used.
ce::SHACTIVATEINFO gActivateInfo{};

// The timer's callback signature, with its arguments ignored, so OnRefresh can run the same pass
// by calling it directly.
void CALLBACK GetProcessList(HWND, UINT, UINT_PTR, DWORD)
{
    RunMonitorPass(ProgramTaskTable(), &gReload, SettingsFilePath());
}

void OnCreate(HWND window)
{
    DebugLog(kLogMonitor, L"WM_CREATE 0x%X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)));
    gActivateInfo = {};
    gActivateInfo.cbSize = 12;
    // With no window, the timer is delivered through DispatchMessageW in the loop below, so the
    // first pass comes after 20000 ms and not at creation.
    SetTimer(nullptr, 1, kMonitorPeriodMs, GetProcessList);
    DebugLog(kLogMonitor, L"WM_CREATE::Timer set %dms", static_cast<int>(kMonitorPeriodMs));
    // The database is read once here; if Settings.db is missing it stays empty until a refresh
    // message sets gReload.
    gReload = false;
    LoadMonitorDatabase(ProgramTaskTable(), SettingsFilePath());
}

LRESULT OnRefresh(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DebugLog(kLogMonitor, L"CWM_QK_REFRESH, refresh process list.");
    // Set before the pass so that the pass reads Settings.db again; it stays set if the file
    // cannot be read, so every later timer pass retries.
    gReload = true;
    GetProcessList(window, message, 0, 0);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK MonitorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A registered message number is not a constant, so it is tested before the switch; the `!= 0`
    // keeps WM_NULL from counting as a refresh when RefreshMessage() yields 0.
    if (message == RefreshMessage() && message != 0) return OnRefresh(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_DESTROY:
        DebugLog(kLogMonitor, L"WM_DESTROY");
        // Posts WM_QUIT, which ends the GetMessageW loop in wWinMain.
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        ce::SHHandleWMActivate(window, wParam, lParam, &gActivateInfo, 0);
        return 0;
    case WM_SETTINGCHANGE:
        ce::SHHandleWMSettingChange(window, wParam, lParam, &gActivateInfo);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    ReadDebugSwitch(kLogMonitor);
    LogDeviceInfo(kLogMonitor);
    LogRuntimeState(kLogMonitor);

    // A second instance exits with 0 as soon as it finds the first one's window.
    if (FindPriowatchWindow()) {
        DebugLog(kLogMonitor, L"Quikora monitor is already running!");
        return 0;
    }
    DebugLog(kLogMonitor, L"Instance: 0x%X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(instance)));

    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MonitorWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kPriowatchWindow.className;
    if (!RegisterClassW(&wc)) {
        DebugLog(kLogMonitor, L"Fatal error: can't register monitor class.");
        return 0;
    }
    // Zero-sized, disabled and never shown: the window exists only to receive WM_CREATE, the timer
    // and the refresh message.
    HWND window = CreateWindowExW(0, kPriowatchWindow.className, kPriowatchWindow.title, WS_DISABLED, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    UpdateWindow(window);
    DebugLog(kLogMonitor, L"Window: 0x%X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)));

    MSG msg{};
    // GetMessageW returns 0 for WM_QUIT and -1 on error, and `> 0` ends the loop on either.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DebugLog(kLogMonitor, L"Terminate app.");
    return static_cast<int>(msg.wParam);
}
