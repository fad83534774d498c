// qkdevtestapp.exe [TAG]: a program with a known window for the device's end-to-end tests. It
// writes what it lives through to \QKDeviceTestApp.log, one line each: "<pid> start <TAG>",
// "<pid> settingchange <width>x<height>" with the screen size read back through the platform
// layer when the shell announces a rotation, "<pid> hung" and "<pid> answers again" around a hang,
// and "<pid> box" when it shows a message box.
//
// Asked by posted messages, a test makes it misbehave: kHangMessage stops its thread (no message
// is handled) until the named event kReleaseEvent is set, as a program that hangs in front;
// kBoxMessage shows a message box of its own, modal to its window.
#include <windows.h>
#include <strsafe.h>

#include <ce/ce.h>

static wchar_t g_tag[64] = L"";

constexpr UINT kHangMessage = WM_APP + 1;
constexpr UINT kBoxMessage = WM_APP + 2;
constexpr wchar_t kReleaseEvent[] = L"QKDeviceTestAppRelease";
constexpr DWORD kLongestHangMs = 120000;  // a test that forgets to release ends no later

static void Log(const wchar_t* format, ...)
{
    wchar_t line[256];
    StringCchPrintfW(line, ARRAYSIZE(line), L"%lu ", GetCurrentProcessId());
    size_t used = wcslen(line);
    va_list args;
    va_start(args, format);
    StringCchVPrintfW(line + used, ARRAYSIZE(line) - used, format, args);
    va_end(args);
    StringCchCatW(line, ARRAYSIZE(line), L"\r\n");
    char utf8[512];
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, nullptr, nullptr);
    // A rooted path: it lands on the device drive only when the current directory is there.
    HANDLE file = CreateFileW(L"\\QKDeviceTestApp.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || n <= 1) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return;
    }
    DWORD written;
    WriteFile(file, utf8, static_cast<DWORD>(n - 1), &written, nullptr);
    CloseHandle(file);
}

static void ScreenSize(int* w, int* h)
{
    HDC dc = GetDC(nullptr);
    *w = ce::GetDeviceCaps(dc, HORZRES);
    *h = ce::GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);
}

static void Hang()
{
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, kReleaseEvent);
    Log(L"hung");
    if (release) {
        WaitForSingleObject(release, kLongestHangMs);
        CloseHandle(release);
    }
    Log(L"answers again");
}

static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case kHangMessage:
        Hang();
        return 0;
    case kBoxMessage:
        Log(L"box");
        MessageBoxW(hwnd, L"A box of the test program.", L"Device Test App box", MB_OK);
        return 0;
    case WM_SETTINGCHANGE: {
        int w, h;
        ScreenSize(&w, &h);
        Log(L"settingchange %dx%d", w, h);
        MoveWindow(hwnd, 0, 26, w, h - 52, TRUE);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    StringCchCopyW(g_tag, ARRAYSIZE(g_tag), commandLine ? commandLine : L"");
    Log(L"start %s", g_tag);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"QKDeviceTestApp";
    if (!RegisterClassW(&wc))
        return 1;
    int w, h;
    ScreenSize(&w, &h);
    wchar_t title[96];
    StringCchPrintfW(title, ARRAYSIZE(title), L"Device Test App %s", g_tag);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, title, WS_POPUP | WS_VISIBLE, 0, 26, w, h - 52, nullptr,
                                nullptr, instance, nullptr);
    if (!hwnd)
        return 1;
    SetForegroundWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
