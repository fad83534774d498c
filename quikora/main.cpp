// Quikora: the entry of the main program. Every page's list is prepared and the menu page laid out
// with its skin images before the window exists, so the first paint shows a complete menu page;
// the task list is read right after (main window), the other pages' images when they open.
#include <windows.h>

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/paths.h"
#include "qk/registry.h"
#include "qk/scoped.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "rc/common.rh"
#include "task_table.h"
#include "tweaks/addons.h"
#include "tweaks/tweak_settings.h"
#include "tweaks/tweaks.h"
#include "ui/app_state.h"
#include "ui/main_window.h"
#include "ui/skin.h"

static unsigned HandleValue(const void* handle)
{
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(handle));
}

// The taskbar's height, found within ten tries a tenth of a second apart (the shell may still be
// making it); the design height when the device shows none. No wait once it is found.
static int MeasureTaskbar(HWND* taskbar)
{
    *taskbar = FindTaskbar();
    for (int attempt = 1; attempt < 10 && !*taskbar; ++attempt) {
        Sleep(100);
        *taskbar = FindTaskbar();
    }
    RECT r{};
    if (*taskbar && GetWindowRect(*taskbar, &r))
        return r.bottom - r.top;
    return ScaleY(26);
}

// Pages 0 to 6: their items and lists; then the layout of the menu page, which shows first. Every
// other page is laid out (and its skin images loaded) when it is opened, as it is on every
// opening.
static void PreparePages()
{
    ProgramPages().currentPage = kMenuPage;
    for (int page = 0; page < kPageCount; ++page) {
        InitPageItems(page);
        InitPage(page);
    }
    LayoutPage(kMenuPage, false);
}

// The skin images start-up loads, in one batch: the menu page's, and those that size the other
// pages' lists.
static unsigned StartupSkinImages()
{
    unsigned images = PageSkinImages(kMenuPage);
    for (int page = 0; page < kPageCount; ++page)
        images |= ListSkinImages(page);
    return images;
}

static bool RegisterMainClass(HINSTANCE instance)
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kMainClass;
    return RegisterClassW(&wc) != 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    HCURSOR normalCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));

    ReadDebugSwitch(kLogMain);
    DebugLog(kLogMain, L"Quikora app start.");
    LogRuntimeState(kLogMain);

    if (HWND first = FindWindowW(kMainClass, kMainTitle)) {
        DebugLog(kLogMain, L"Duplicate instance found, set focus on first and exit. ");
        ce::SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(first) | 1));
        return 0;
    }

    // One COM apartment for the run: each page's skin images are loaded when it is first opened,
    // and the imaging component behind the image loader then starts once, not on every opening.
    ScopedComInit com;
    AppState& app = App();
    app.instance = instance;
    GetScreenSize(&app.screenWidth, &app.screenHeight);
    DebugLog(kLogMain, L"Screen size=%dx%d.", app.screenWidth, app.screenHeight);

    LoadDefaultRegistryInfo();
    DebugLog(kLogMain, L"Platform: [%s].", IsPocketPC() ? L"POCKET PC" : L"SMARTPHONE");

    // Only its height is kept: the taskbar window can be made anew while the program runs, and
    // nothing here uses it later.
    HWND taskbar = nullptr;
    app.taskbarHeight = MeasureTaskbar(&taskbar);
    DebugLog(kLogMain, L"Taskbar 0x%X height = %d", HandleValue(taskbar), app.taskbarHeight);

    app.monitorRunning = FindPriowatchWindow() != nullptr;
    DebugLog(kLogMain, L"Monitor running [%s]", app.monitorRunning ? L"YES" : L"NO");

    ProgramTaskTable().databaseCount = 0;
    LoadSettings();
    LoadSkinImages(StartupSkinImages());
    PreparePages();
    StartAddOnsAtStartup();

    // The common controls load with the picker, their one user, not here.
    if (!RegisterMainClass(instance))
        return 0;
    HWND window = ce::CreateWindowExW(0, kMainClass, kMainTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 0;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SetFocus(window);
    DebugLog(kLogMain, L"Window [%s][%s] 0x%X created.", kMainClass, kMainTitle, HandleValue(window));

    DebugLog(kLogMain, L"Refresh timer set [%d ms]", static_cast<int>(kRefreshPeriodMs));
    SetTimer(window, kRefreshTimer, kRefreshPeriodMs, nullptr);
    SetCursor(normalCursor);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DebugLog(kLogMain, L"App terminating.");
    return static_cast<int>(msg.wParam);
}
