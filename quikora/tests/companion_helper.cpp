// Stands in for the suite's companions and for ordinary programs in the closing and add-on tests:
// it takes the window identity its own file name calls for (Tapquit.exe: TAPQUIT/Tapquit,
// Chargeline.exe: CHARGELINETOPLVL/ChargelineTopLvl, Benchmark.exe: BENCHMARK/Benchmark, any other
// name: QKCOMPANIONHELPER titled with its name), ends at once when a window of that identity is
// there already, appends its command line to \qkhelper-<name>.txt and runs until its window is
// destroyed. With "hold=N" on its command line it first takes N MB of memory and writes every page
// of it, so that the device counts the memory as held by the program until it ends. With "ask" it
// answers a request to close with the question "Save changes?" (Yes or No close it, Cancel keeps
// it); with "hang" it stops looking at its messages once its window shows.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

bool gAsk = false;

LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE && gAsk) {
        if (MessageBoxW(window, L"Save changes?", L"Companion", MB_YESNOCANCEL) == IDCANCEL)
            return 0;
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring OwnName()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

void Record(const std::wstring& name)
{
    const std::wstring file = L"C:\\qkhelper-" + name + L".txt";
    HANDLE f = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    std::wstring line = GetCommandLineW();
    line += L"\r\n";
    DWORD written = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(f);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    const std::wstring name = OwnName();
    std::wstring className = L"QKCOMPANIONHELPER", title = name;
    if (_wcsicmp(name.c_str(), L"Tapquit.exe") == 0) {
        className = L"TAPQUIT";
        title = L"Tapquit";
    } else if (_wcsicmp(name.c_str(), L"Chargeline.exe") == 0) {
        className = L"CHARGELINETOPLVL";
        title = L"ChargelineTopLvl";
    } else if (_wcsicmp(name.c_str(), L"Benchmark.exe") == 0) {
        className = L"BENCHMARK";
        title = L"Benchmark";
    }
    Record(name);
    if (FindWindowW(className.c_str(), title.c_str()))
        return 0;
    if (const wchar_t* hold = wcsstr(GetCommandLineW(), L"hold=")) {
        const size_t bytes = static_cast<size_t>(_wtoi(hold + 5)) << 20;
        if (void* block = bytes ? VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : nullptr)
            memset(block, 0x5A, bytes);
    }
    gAsk = wcsstr(GetCommandLineW(), L" ask") != nullptr;
    const bool hang = wcsstr(GetCommandLineW(), L" hang") != nullptr;
    WNDCLASSW wc{};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className.c_str();
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_POPUP | WS_BORDER, 20, 60, 120, 40, nullptr,
                                  nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    if (hang)
        Sleep(INFINITE);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
