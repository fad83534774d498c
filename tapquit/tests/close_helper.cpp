// A program for Tapquit's closing tests, one titled window that behaves as the test asks:
//
//   --title=TEXT   the window's title (also its question box's caption)
//   --ask          asks "Save changes?" (Yes, No, Cancel) when asked to close: Yes or No closes,
//                  Cancel keeps the window
//
// Messages the test posts to its window:
//   WM_APP         its window thread stops answering (hangs) until the program is ended
//   WM_APP + 1     it asks "Save changes?" at once, as an editor does before it saves
//   WM_APP + 2     its window thread is busy for wParam ms (as a program saving a large file), then
//                  answers again; "BUSY" is written to its file as the stretch begins
//
// Every WM_CLOSE its window receives is written as a line "WM_CLOSE" to C:\qkcloser-TITLE.txt, so
// that a test can count them.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kClass[] = L"QKCLOSEHELPER";
constexpr wchar_t kQuestion[] = L"Save changes?";
constexpr UINT kHang = WM_APP;
constexpr UINT kAskNow = WM_APP + 1;
constexpr UINT kBusy = WM_APP + 2;

std::wstring gTitle = L"Close helper";
bool gAsk = false;

void Record(const char* line)
{
    const std::wstring file = L"C:\\qkcloser-" + gTitle + L".txt";
    HANDLE f = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    WriteFile(f, "\r\n", 2, &written, nullptr);
    CloseHandle(f);
}

int Ask(HWND window) { return MessageBoxW(window, kQuestion, gTitle.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION); }

LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        Record("WM_CLOSE");
        if (gAsk && Ask(window) == IDCANCEL) return 0;
        DestroyWindow(window);
        return 0;
    case kHang: {
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
        return 0;
    }
    case kAskNow:
        Ask(window);
        return 0;
    case kBusy:
        Record("BUSY");
        Sleep(static_cast<DWORD>(wParam));
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        if (wcsncmp(argv[i], L"--title=", 8) == 0) gTitle = argv[i] + 8;
        else if (wcscmp(argv[i], L"--ask") == 0) gAsk = true;
    }
    LocalFree(argv);

    WNDCLASSW wc{};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, kClass, gTitle.c_str(), WS_OVERLAPPED | WS_CAPTION, 10, 40, 160, 100, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
