// A small program for the task manager's tests: it shows top-level windows of a given class and
// title, runs extra threads, optionally keeps threads busy, and says when it is ready by setting
// a named event the test created. It runs until it is ended.
//
//   --class=NAME --title=TEXT   the main window (default QKTASKHELPER / "Task helper")
//   --hidden                    the main window is not shown
//   --second=TEXT               a second top-level window (class QKTASKHELPER2), below the first
//   --child                     a child window "Child of helper" inside the main window
//   --ime                       a top-level window of class "Ime" at the bottom of the z-order
//   --owned=TEXT                a shown pop-up window (class QKTASKPOPUP) owned by the main window
//   --popup=TEXT                a shown pop-up window (class QKTASKPOPUP) without an owner
//   --thread-window=TEXT        a hidden top-level window (class QKTASKTHREAD) made by another
//                               thread, at the top of the z-order
//   --no-window                 no window at all
//   --threads=N                 N extra threads that only wait
//   --suspended-threads=N       N extra threads made suspended: they exist and have a level like
//                               any other, and never run (Wine takes about 15 ms of processor
//                               to start each running thread, a thousand of them 15 seconds)
//   --busy[=N]                  one (or N) extra threads that spin
//   --go=NAME                   the spinning threads wait for the named event (which the test
//                               created) before they spin, so that they spin only while the test
//                               measures them and not while it starts its other programs
//   --open=PATH                 PATH held open for reading, sharing reading and writing (as the C
//                               runtime's fopen does)
//   --share-delete              ... and sharing deleting too (as the suite's own readers do)
//   --close-after=MS            the file is let go MS milliseconds after ready
//   --foreground-timer=MS       the main window reads the foreground window every MS
//                               milliseconds and does nothing else (the floor of an add-on's idle)
//   --screen                    the main window covers the screen and paints itself with one fill
//                               (the floor of a full-page paint)
//   --ready=NAME                the event to set once all this is up
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

HANDLE gStop = nullptr;
HANDLE gGo = nullptr;

HWND gSeenForeground = nullptr;
bool gScreen = false;

LRESULT CALLBACK HelperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) PostQuitMessage(0);
    if (message == WM_TIMER) {
        gSeenForeground = GetForegroundWindow();
        return 0;
    }
    if (message == WM_PAINT && gScreen) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct ThreadWindow {
    HINSTANCE instance;
    std::wstring title;
    HANDLE made;  // set once the window exists
};

// A window of its own thread, above every other window, with the thread's message loop.
DWORD WINAPI WindowThread(void* param)
{
    ThreadWindow& w = *static_cast<ThreadWindow*>(param);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = w.instance;
    wc.lpszClassName = L"QKTASKTHREAD";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, L"QKTASKTHREAD", w.title.c_str(), WS_OVERLAPPED | WS_CAPTION, 10, 10, 100, 60,
                                  nullptr, nullptr, w.instance, nullptr);
    if (window) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetEvent(w.made);
    MSG msg;
    while (MsgWaitForMultipleObjects(1, &gStop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return 0;
}

DWORD WINAPI WaitingThread(void*)
{
    WaitForSingleObject(gStop, INFINITE);
    return 0;
}

HANDLE gOpenFile = INVALID_HANDLE_VALUE;
DWORD gCloseAfterMs = 0;

DWORD WINAPI CloseFileLater(void*)
{
    Sleep(gCloseAfterMs);
    CloseHandle(gOpenFile);
    return 0;
}

DWORD WINAPI BusyThread(void*)
{
    if (gGo) {
        HANDLE waits[] = {gGo, gStop};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return 0;
    }
    volatile unsigned long long n = 0;
    while (WaitForSingleObject(gStop, 0) == WAIT_TIMEOUT)
        for (int i = 0; i < 100000; ++i) n = n + i;
    return 0;
}

bool Option(const wchar_t* arg, const wchar_t* name, std::wstring* value)
{
    const size_t n = wcslen(name);
    if (wcsncmp(arg, name, n) != 0) return false;
    if (arg[n] == L'\0') {
        if (value) value->clear();
        return true;
    }
    if (arg[n] != L'=') return false;
    if (value) *value = arg + n + 1;
    return true;
}

void Register(HINSTANCE instance, const wchar_t* className)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = HelperWndProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className;
    RegisterClassW(&wc);
}

HWND TopWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, bool show)
{
    HWND w = gScreen ? CreateWindowExW(0, className, title, WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr)
                    : CreateWindowExW(0, className, title, WS_OVERLAPPED | WS_CAPTION, 10, 10, 100, 60, nullptr,
                                      nullptr, instance, nullptr);
    if (w && show) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    std::wstring className = L"QKTASKHELPER";
    std::wstring title = L"Task helper";
    std::wstring second, ready, go, value, open, owned, popup, threadWindow;
    bool shareDelete = false;
    bool hidden = false, child = false, ime = false, noWindow = false;
    int threads = 0, suspended = 0, busy = 0;
    UINT timerMs = 0;

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        const wchar_t* a = argv[i];
        if (Option(a, L"--class", &value)) className = value;
        else if (Option(a, L"--title", &value)) title = value;
        else if (Option(a, L"--second", &value)) second = value;
        else if (Option(a, L"--ready", &value)) ready = value;
        else if (Option(a, L"--go", &value)) go = value;
        else if (Option(a, L"--threads", &value)) threads = _wtoi(value.c_str());
        else if (Option(a, L"--suspended-threads", &value)) suspended = _wtoi(value.c_str());
        else if (Option(a, L"--hidden", nullptr)) hidden = true;
        else if (Option(a, L"--child", nullptr)) child = true;
        else if (Option(a, L"--ime", nullptr)) ime = true;
        else if (Option(a, L"--owned", &value)) owned = value;
        else if (Option(a, L"--popup", &value)) popup = value;
        else if (Option(a, L"--thread-window", &value)) threadWindow = value;
        else if (Option(a, L"--no-window", nullptr)) noWindow = true;
        else if (Option(a, L"--screen", nullptr)) gScreen = true;
        else if (Option(a, L"--open", &value)) open = value;
        else if (Option(a, L"--share-delete", nullptr)) shareDelete = true;
        else if (Option(a, L"--close-after", &value)) gCloseAfterMs = static_cast<DWORD>(_wtoi(value.c_str()));
        else if (Option(a, L"--foreground-timer", &value)) timerMs = static_cast<UINT>(_wtoi(value.c_str()));
        else if (Option(a, L"--busy", &value)) busy = value.empty() ? 1 : _wtoi(value.c_str());
    }
    LocalFree(argv);

    gStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!go.empty()) {
        gGo = OpenEventW(SYNCHRONIZE, FALSE, go.c_str());
        if (!gGo) return 3;
    }
    for (int i = 0; i < threads; ++i) CloseHandle(CreateThread(nullptr, 0, WaitingThread, nullptr, 0, nullptr));
    for (int i = 0; i < suspended; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, WaitingThread, nullptr, CREATE_SUSPENDED, nullptr);
        if (!thread) return 5;
        CloseHandle(thread);
    }
    for (int i = 0; i < busy; ++i) CloseHandle(CreateThread(nullptr, 0, BusyThread, nullptr, 0, nullptr));

    if (!noWindow) {
        Register(instance, className.c_str());
        HWND main = TopWindow(instance, className.c_str(), title.c_str(), !hidden);
        if (main && timerMs > 0) SetTimer(main, 1, timerMs, nullptr);
        if (child && main) {
            CreateWindowExW(0, L"STATIC", L"Child of helper", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, main, nullptr,
                            instance, nullptr);
        }
        if (!second.empty()) {
            Register(instance, L"QKTASKHELPER2");
            HWND w = TopWindow(instance, L"QKTASKHELPER2", second.c_str(), true);
            // The second window comes after the main one in the z-order walk.
            SetWindowPos(w, main, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        for (const std::wstring* text : {&owned, &popup}) {
            if (text->empty()) continue;
            Register(instance, L"QKTASKPOPUP");
            CreateWindowExW(WS_EX_NOACTIVATE, L"QKTASKPOPUP", text->c_str(), WS_POPUP | WS_VISIBLE, 20, 20, 80, 40,
                            text == &owned ? main : nullptr, nullptr, instance, nullptr);
        }
        if (ime) {
            Register(instance, L"Ime");
            HWND w = TopWindow(instance, L"Ime", L"Helper Ime", true);
            SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }

    static ThreadWindow windowOfThread{instance, threadWindow, nullptr};
    if (!threadWindow.empty()) {
        windowOfThread.made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(nullptr, 0, WindowThread, &windowOfThread, 0, nullptr);
        if (!thread) return 4;
        CloseHandle(thread);
        WaitForSingleObject(windowOfThread.made, INFINITE);
    }

    if (!open.empty()) {
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
        gOpenFile = CreateFileW(open.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (gOpenFile == INVALID_HANDLE_VALUE) return 2;
    }

    if (!ready.empty()) {
        HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str());
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
    }

    if (gOpenFile != INVALID_HANDLE_VALUE && gCloseAfterMs > 0)
        CloseHandle(CreateThread(nullptr, 0, CloseFileLater, nullptr, 0, nullptr));

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    SetEvent(gStop);
    return 0;
}
