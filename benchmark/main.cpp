// Benchmark: program entry. One copy runs at a time; the command line chooses the page.
#include <windows.h>

#include <ce/ce.h>

#include "frame.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/runtime.h"
#include "rc/common.rh"

static bool RegisterMainClass(HINSTANCE instance)
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kMainClass;
    return RegisterClassW(&wc) != 0;
}

// On the Pocket PC the window ends where the menu bar begins.
static void FitAboveMenuBar(HWND window, HWND menuBar)
{
    RECT frame{}, bar{};
    if (!menuBar || !GetWindowRect(window, &frame) || !GetWindowRect(menuBar, &bar))
        return;
    if (frame.bottom > bar.top)
        ce::MoveWindow(window, frame.left, frame.top, frame.right - frame.left, bar.top - frame.top, FALSE);
}

// Arrow keys move the focus between the controls of the page (devices without a touch screen).
static void MoveFocusForKey(const MSG& msg)
{
    const int step = FocusStepForKey(msg.message, msg.wParam);
    if (step == 0 || !msg.hwnd || GetParent(msg.hwnd) != App().mainWindow)
        return;
    if (HWND next = GetWindow(msg.hwnd, step > 0 ? GW_HWNDNEXT : GW_HWNDPREV))
        SetFocus(next);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand)
{
    ReadDebugSwitch(kLogBenchmark);
    DebugLog(kLogBenchmark, L"App Start.");
    LogDeviceInfo(kLogBenchmark);

    BenchmarkApp& app = App();
    app.instance = instance;

    // Another window with this class and title means a copy is already running: it is brought
    // forward, and this copy ends before InitGUI or any window of its own exists.
    if (HWND first = FindWindowW(kMainClass, kMainTitle)) {
        DebugLog(kLogBenchmark, L"Already running: 0x%X brought forward.",
                 static_cast<unsigned>(reinterpret_cast<UINT_PTR>(first)));
        ce::SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(first) | 1));
        return 0;
    }

    InitGUI();
    // The page is chosen before the window is created, so the window already has it when it first
    // appears.
    app.currentPage = PageFromCommandLine(commandLine);

    if (!RegisterMainClass(instance))
        return 0;
    HWND window = ce::CreateWindowExW(0, kMainClass, kMainTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 0;
    // The menu bar is read only after CreateWindowExW returns; when it is null, FitAboveMenuBar
    // leaves the window as it is.
    if (IsPocketPC())
        FitAboveMenuBar(window, app.menuBar);
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG msg{};
    // The loop ends on WM_QUIT (0) and also on a GetMessageW failure (-1). The key still reaches
    // its control after the focus step.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        MoveFocusForKey(msg);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeinitGUI();
    DebugLog(kLogBenchmark, L"App end.");
    // After WM_QUIT, wParam carries the exit code given to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}
