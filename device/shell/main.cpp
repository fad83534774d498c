// The device shell's entry: one instance per device, its windows, the first boot.
#include <windows.h>
#include <strsafe.h>

#include "device_state.h"
#include "shell.h"

namespace shell {

// The shell state shared by the shell's files: its windows, screen, layout and flags.
Shell g_shell;

// The control window receives devicectl's WM_COPYDATA commands, the reset that HandleCommand posts
// to it, and the 500 ms timer set in Boot.
static LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COPYDATA:
        return HandleCommand(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_APP_RESET:
        SoftReset();
        return 0;
    case WM_TIMER:
        UpdateTaskbar(false);
        RefreshToday();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A Smartphone has no touch screen: the pen (the host's mouse, or devicectl's taps) reaches no
// program. Moving the pointer is harmless and passes.
static LRESULT CALLBACK NoPen(int code, WPARAM message, LPARAM info)
{
    // Returning nonzero from a low-level mouse hook swallows the event: every button and wheel
    // message is dropped, and only moves go on to the next hook.
    if (code == HC_ACTION && message != WM_MOUSEMOVE)
        return 1;
    return CallNextHookEx(nullptr, code, message, info);
}

// The taskbar names the program in front as soon as it changes, not only on the next tick.
static void CALLBACK ForegroundChanged(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD)
{
    UpdateTaskbar(false);
}

void ApplyLayout()
{
    const device::DeviceLayout& l = g_shell.layout;
    const RECT& s = l.screen;
    // The taskbar sits at the screen's top-left corner above all other windows; its width and
    // height are the right and bottom of its layout rectangle.
    SetWindowPos(g_shell.taskbar, HWND_TOPMOST, 0, 0, l.taskbar.right, l.taskbar.bottom, SWP_NOACTIVATE);
    const RECT today = TodayRect();
    SetWindowPos(g_shell.today, nullptr, today.left, today.top, today.right - today.left, today.bottom - today.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
    SetWindowPos(g_shell.suspendScreen, nullptr, 0, 0, s.right, s.bottom, SWP_NOACTIVATE | SWP_NOZORDER);
    // The work area: between the taskbar and the menu bar, where maximised windows go.
    RECT work{0, l.taskbarHeight, s.right, s.bottom - l.taskbarHeight};
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0);
    InvalidateRect(g_shell.taskbar, nullptr, TRUE);
    InvalidateRect(g_shell.today, nullptr, TRUE);
}

static bool Boot(HINSTANCE instance)
{
    g_shell.instance = instance;
    DWORD count = 0;
    device::ReadDeviceDword(device::kBootCountValue, &count);
    // Booted is cleared and the shell's process id recorded before anything else, so a boot in
    // progress is visible in the key from its start.
    device::WriteDeviceDword(device::kBootedValue, 0);
    device::WriteDeviceDword(device::kSuspendedValue, 0);
    device::WriteDeviceDword(device::kShellPidValue, GetCurrentProcessId());

    g_shell.screen = device::ReadScreenSize();
    DWORD w = 0;
    // On a first boot the key has no screen size, so the desktop's size just read is written, and
    // later reads and rotations start from it.
    if (!device::ReadDeviceDword(device::kScreenWidthValue, &w)) {
        device::WriteDeviceDword(device::kScreenWidthValue, g_shell.screen.width);
        device::WriteDeviceDword(device::kScreenHeightValue, g_shell.screen.height);
    }
    wchar_t platform[32] = L"";
    // keysOnly only when the Platform string reads SmartPhone, in any case; a missing value leaves
    // it false.
    g_shell.keysOnly = device::ReadDeviceString(device::kPlatformValue, platform, ARRAYSIZE(platform)) &&
                       _wcsicmp(platform, L"SmartPhone") == 0;
    g_shell.layout = device::ComputeLayout(g_shell.screen, g_shell.keysOnly);
    DWORD lang = 0;
    // Values wider than 16 bits are ignored and the language stays as it was.
    if (device::ReadDeviceDword(device::kLanguageValue, &lang) && lang <= 0xFFFF)
        g_shell.language = static_cast<LANGID>(lang);
    device::DeviceLog(L"shell: booting, screen %dx%d, desktop %dx%d, language 0x%04X%s", g_shell.screen.width,
                      g_shell.screen.height, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                      g_shell.language, g_shell.keysOnly ? L", keys only" : L"");

    WNDCLASSW wc{};
    wc.lpfnWndProc = ControlProc;
    wc.hInstance = instance;
    wc.lpszClassName = device::kShellClass;
    if (!RegisterClassW(&wc) || !RegisterTaskbarClass() || !RegisterTodayClasses())
        return false;
    // A zero-sized popup that is never shown; its class and title are what wWinMain looks for to
    // keep a single shell running.
    g_shell.control = CreateWindowExW(WS_EX_TOOLWINDOW, device::kShellClass, device::kShellTitle, WS_POPUP, 0, 0, 0,
                                      0, nullptr, nullptr, instance, nullptr);
    g_shell.today = CreateToday();
    g_shell.taskbar = CreateTaskbar();
    g_shell.suspendScreen = CreateSuspendScreen();
    if (!g_shell.control || !g_shell.today || !g_shell.taskbar || !g_shell.suspendScreen)
        return false;
    ApplyLayout();
    ShowWindow(g_shell.today, SW_SHOW);
    ShowWindow(g_shell.taskbar, SW_SHOWNOACTIVATE);
    SetForegroundWindow(g_shell.today);
    UpdateWindow(g_shell.today);
    UpdateWindow(g_shell.taskbar);
    // Timer 1 makes ControlProc refresh the taskbar and Today twice a second.
    SetTimer(g_shell.control, 1, 500, nullptr);
    // Out of context and skipping the shell's own process: the callback runs through this thread's
    // message loop, for other programs' windows only.
    SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, ForegroundChanged, 0, 0,
                    WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);

    if (g_shell.keysOnly && !SetWindowsHookExW(WH_MOUSE_LL, NoPen, instance, 0))
        device::DeviceLog(L"shell: cannot take the pen away (error %lu); taps reach programs", GetLastError());

    // The metrics are set before the startup folder runs, because programs read them when they
    // start.
    ApplySystemMetrics(ScreenScale(g_shell.screen));
    int started = RunStartupFolder();
    // BootCount and Booted change only after the startup programs have been started, so a wait on
    // the boot ends only once the startup folder has run.
    device::WriteDeviceDword(device::kBootCountValue, count + 1);
    device::WriteDeviceDword(device::kBootedValue, 1);
    // scripts/device.sh waits for this line ("] shell: booted (") to know that the boot is done.
    device::DeviceLog(L"shell: booted (%d startup programs), boot %lu", started, count + 1);
    return true;
}

}  // namespace shell

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    SetProcessDPIAware();
    // A window with the shell's class and title means another shell is running, and this one exits
    // with code 1.
    if (HWND other = FindWindowW(device::kShellClass, device::kShellTitle)) {
        device::DeviceLog(L"shell: another shell runs already (window %p); not starting", other);
        return 1;
    }
    SetCurrentDirectoryW(L"C:\\");
    if (!shell::Boot(instance)) {
        device::DeviceLog(L"shell: cannot create its windows (error %lu)", GetLastError());
        return 2;
    }
    MSG msg;
    // GetMessageW returns 0 for the WM_QUIT posted when the control window is destroyed and -1 on
    // error; either ends the shell with exit code 0.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
