// The main window's procedure: a switch over the messages, each handled by a named function.
#include "main_window.h"

#include <windowsx.h>

#include <ce/ce.h>

#include "app_state.h"
#include "layout.h"
#include "paint.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "qk/text.h"
#include "rc/quikora_res.h"
#include "qk/scoped.h"
#include "skin.h"
#include "task_table.h"

namespace {

unsigned HandleValue(const void* handle)
{
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(handle));
}

// The screen-sized bitmap every paint draws the whole page into first, so that the window never
// flickers: made by the first paint, kept selected in its memory DC from paint to paint, and made
// again when the screen's size changes.
class BackBuffer {
public:
    HDC Get(HDC windowDc, int width, int height)
    {
        if (dc_ && width == width_ && height == height_)
            return dc_.get();
        Free();
        dc_.Reset(CreateCompatibleDC(windowDc));
        ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(windowDc, width, height));
        if (!dc_ || !bitmap) {
            Free();
            return nullptr;
        }
        previous_ = SelectObject(dc_.get(), bitmap.get());
        bitmap_.Reset(bitmap.Release());
        width_ = width;
        height_ = height;
        return dc_.get();
    }
    void Free()
    {
        if (dc_ && previous_)
            SelectObject(dc_.get(), previous_);
        previous_ = nullptr;
        bitmap_.Close();
        dc_.Close();
        width_ = height_ = 0;
    }

private:
    ScopedCreatedDc dc_;
    ScopedGdiObject<HBITMAP> bitmap_;
    HGDIOBJ previous_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

BackBuffer g_backBuffer;

void OnCreate(HWND window)
{
    AppState& app = App();
    app.mainWindow = window;
    ce::SHMENUBARINFO info{};
    info.cbSize = 36;
    info.hwndParent = window;
    info.dwFlags = 0;
    info.nToolBarId = IDR_MAIN_MENU;
    info.hInstRes = app.instance;
    app.menuBar = ce::SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
    DebugLog(kLogMain, L"Menubar: 0x%X", HandleValue(app.menuBar));
    app.activateInfo = ce::SHACTIVATEINFO{};
    app.activateInfo.cbSize = 12;
    // The Back key is reported to the window instead of doing its default action.
    SendMessageW(ce::SHFindMenuBar(window), ce::SHCMBM_OVERRIDEKEY, ce::VK_TBACK,
                 MAKELPARAM(ce::SHMBOF_NODEFAULT | ce::SHMBOF_NOTIFY, ce::SHMBOF_NODEFAULT | ce::SHMBOF_NOTIFY));
    // Queued now, so that it comes before any tap or key on the new window.
    PostMessageW(window, kReadTaskListMessage, 0, 0);
}

// Whether the first CPU figures after start-up have been asked for.
bool g_firstFiguresSet = false;

// The first CPU figures shortly after the first list is in place.
void SetFirstFiguresTimer(HWND window)
{
    if (g_firstFiguresSet)
        return;
    g_firstFiguresSet = true;
    SetTimer(window, kFirstFiguresTimer, kFirstFiguresDelayMs, nullptr);
}

// The task list of the tasks page, asked once the window shows (read by the list thread); its CPU
// figures follow shortly after it is in place. The page itself is laid out when it is opened.
void OnReadTaskList(HWND window)
{
    ReadStartupTaskList();
    if (!TaskListReadOut())
        SetFirstFiguresTimer(window);  // read here: no list thread
}

// A list read is ready: in place when it still fits the table, and then shown.
void OnTaskList(HWND window)
{
    const ListTaken taken = TakeTaskList(ProgramTaskTable(), ProgramCpuSampler());
    if (!taken.applied)
        return;
    ShowTaskList();
    SetFirstFiguresTimer(window);
}

void OnDestroy()
{
    AppState& app = App();
    StopTaskListWorker();
    StopSampleWorker();
    g_backBuffer.Free();
    FreePaintFonts();
    FreeSkinImages();
    if (app.menuBar)
        DestroyWindow(app.menuBar);
    app.menuBar = nullptr;
    PostQuitMessage(0);
}

void OnPaint(HWND window)
{
    AppState& app = App();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (HDC memory = g_backBuffer.Get(dc, app.screenWidth, app.screenHeight)) {
        // Every paint starts from a new DC's state (stretch mode, colours), as the kept DC had it.
        const int fresh = SaveDC(memory);
        // Only what was invalidated is drawn and shown; the rest of the buffer still holds it.
        IntersectClipRect(memory, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        if (app.aboutShown) {
            RECT client;
            GetClientRect(window, &client);
            PaintAbout(memory, client);
        } else {
            PaintPage(memory);
        }
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        if (fresh)
            RestoreDC(memory, fresh);
    }
    EndPaint(window, &ps);
}

void OnSettingChange(HWND window, WPARAM wParam, LPARAM lParam)
{
    AppState& app = App();
    GetScreenSize(&app.screenWidth, &app.screenHeight);
    // Every page's rows for the new screen; only the current page is laid out now, the others
    // when they are next opened.
    ResizePageLists();
    LayoutPage(ProgramPages().currentPage, false);
    ce::SHHandleWMSettingChange(window, wParam, lParam, &app.activateInfo);
    InvalidateRect(window, nullptr, FALSE);
}

void ShowHelp()
{
    wchar_t page[kPathChars];
    if (JoinText(page, kPathChars, {ModuleFolder(), L"help.html"}))
        RunProgram(L"iexplore.exe", page);
}

void ShowAbout(HWND window)
{
    AppState& app = App();
    if (app.aboutShown) {
        MessageBeep(0);
        return;
    }
    app.aboutShown = true;
    InvalidateRect(window, nullptr, FALSE);
}

// The left soft key: closes the about screen, goes back to the menu, or ends the program.
void OnLeave(HWND window)
{
    AppState& app = App();
    PageTable& pages = ProgramPages();
    if (app.aboutShown) {
        app.aboutShown = false;
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    if (pages.currentPage > kMenuPage) {
        pages.currentPage = kMenuPage;
        LayoutPage(kMenuPage, false);
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    if (app.resetNeeded && MessageBoxW(window, GetString(L"String57QK"), L"Quikora", MB_YESNO) == IDYES) {
        DebugLog(kLogMain, L"Settings need reset, flushing registry.");
        RegFlushKey(HKEY_CLASSES_ROOT);
        RegFlushKey(HKEY_LOCAL_MACHINE);
        RegFlushKey(HKEY_CURRENT_USER);
        DebugLog(kLogMain, L"Done, going for reset.");
        SoftReset();
    }
    DestroyWindow(window);
}

bool OnCommand(HWND window, UINT id)
{
    switch (id) {
    case IDM_HELP: ShowHelp(); return true;
    case IDM_ABOUT: ShowAbout(window); return true;
    case IDM_OK: OnLeave(window); return true;
    default: return false;
    }
}

// The tasks page's CPU figures to be painted again, and the rest of the page left as it is.
void InvalidateCpuFigures(HWND window)
{
    RECT areas[kItemsPerPage];
    const int n = CpuFigureAreas(ProgramPages().pages[kTasksPage], areas, kItemsPerPage);
    for (int i = 0; i < n; ++i)
        InvalidateRect(window, &areas[i], FALSE);
}

// New CPU figures, read by the figure thread; the window's thread goes on meanwhile
// (OnCpuSample). Without that thread they are read here.
void AskCpuFigures(HWND window)
{
    const SampleAsk asked = RequestCpuSample(window, kCpuSampleMessage, ProgramTaskTable(), ProgramCpuSampler());
    if (asked != SampleAsk::NoWorker)
        return;  // asked, or the sample still out brings figures as new
    RefreshCpuFigures();
    if (ProgramPages().currentPage == kTasksPage)
        InvalidateCpuFigures(window);
}

// The sample asked for is ready: the figures into the rows when it still fits them, and on the
// tasks page only the figures that now read differently painted again.
void OnCpuSample(HWND window)
{
    static double before[kTaskRowCapacity];
    static double after[kTaskRowCapacity];
    TaskTable& table = ProgramTaskTable();
    const int rows = table.rowCount < 0 ? 0 : (table.rowCount > kTaskRowCapacity ? kTaskRowCapacity : table.rowCount);
    for (int i = 0; i < rows; ++i)
        before[i] = table.rows[i].cpuUsage;
    if (!TakeCpuSample(table, ProgramCpuSampler()) || ProgramPages().currentPage != kTasksPage)
        return;
    for (int i = 0; i < rows; ++i)
        after[i] = table.rows[i].cpuUsage;
    RECT areas[kItemsPerPage];
    const int n = ChangedCpuFigureAreas(ProgramPages().pages[kTasksPage], before, after, rows, areas, kItemsPerPage);
    for (int i = 0; i < n; ++i)
        InvalidateRect(window, &areas[i], FALSE);
}

// The first CPU figures after start-up, whatever page shows.
void OnFirstFigures(HWND window)
{
    KillTimer(window, kFirstFiguresTimer);
    AskCpuFigures(window);
}

// The CPU figures of the tasks page, while it shows in front and the owner has not had it painted
// lately.
void OnRefreshTimer(HWND window)
{
    AppState& app = App();
    if (ProgramPages().currentPage != kTasksPage || GetForegroundWindow() != window)
        return;
    const DWORD now = GetTickCount();
    if (!CpuFiguresDue(now, app.lastPaintTime, app.lastFiguresTime, app.figuresShown))
        return;
    app.lastFiguresTime = now;
    app.figuresShown = true;
    AskCpuFigures(window);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: OnCreate(window); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    case WM_ACTIVATE: ce::SHHandleWMActivate(window, wParam, lParam, &App().activateInfo, 0); return 0;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_ERASEBKGND: return 1;  // every paint covers the whole window
    case WM_SETTINGCHANGE: OnSettingChange(window, wParam, lParam); return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (!App().aboutShown)
            HandleKey(message, static_cast<UINT>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (!App().aboutShown)
            HandleTap(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), message == WM_LBUTTONDOWN);
        return 0;
    case WM_COMMAND:
        if (OnCommand(window, LOWORD(wParam)))
            return 0;
        break;
    case kReadTaskListMessage: OnReadTaskList(window); return 0;
    case kCpuSampleMessage: OnCpuSample(window); return 0;
    case kTaskListMessage: OnTaskList(window); return 0;
    case WM_TIMER:
        if (wParam == kFirstFiguresTimer)
            OnFirstFigures(window);
        else if (wParam == kRefreshTimer)
            OnRefreshTimer(window);
        return 0;
    case WM_HOTKEY:
        if (HIWORD(lParam) == ce::VK_TBACK)
            ce::SHSendBackToFocusWindow(message, wParam, lParam);
        return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
