// The benchmark's frame: one main window whose page (run, view or compare) is chosen once by the
// command line. Each page gets its controls and a worker thread for its slow work; the run
// page's worker runs the tests while this thread keeps the window responsive.
//
// Leaving while a worker runs: the worker is asked to stop at its next step and the window is
// hidden; the program ends when the worker reports that it has stopped, so nothing the worker
// uses (the list, the window's device context, the string table) is released under it.
#include "frame.h"

#include <windowsx.h>

#include <cwchar>

#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/paths.h"
#include "qk/runtime.h"
#include "qk/text.h"
#include "rc/benchmark_res.h"
#include "results.h"
#include "suite.h"

namespace {

BenchmarkApp g_app;

constexpr UINT_PTR kExitTimer = 1;
// A worker that has not stopped this long after the user left is ended with the process.
constexpr UINT kExitLimitMs = 10000;
constexpr COLORREF kBackground = RGB(201, 199, 199);

unsigned HandleValue(const void* handle)
{
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(handle));
}

// The page is painted whole into the main window, over its controls (the window does not clip
// them, so that the video tests draw over the whole page): every repaint of the page repaints the
// controls after it.
void InvalidatePage(HWND window)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

HBITMAP LoadProgramImage(const wchar_t* name)
{
    return ce::SHLoadImageFile(MakeModulePath(ModuleFolder(), L"Images", name));
}

HFONT CreateListFont()
{
    LOGFONTW lf{};
    lf.lfHeight = ScaleY(12);
    lf.lfWeight = 100;
    CopyText(lf.lfFaceName, LF_FACESIZE, L"tahoma");
    return CreateFontIndirectW(&lf);
}

void DestroyPageControls()
{
    BenchmarkApp& app = App();
    for (ButtonControl& button : app.buttons)
        DestroyControl(button);
    for (HWND& child : app.children) {
        if (child) {
            DestroyWindow(child);
            child = nullptr;
        }
    }
    DestroyControl(app.picture);
}

void AddButton(HWND window, int slot, bool enabled)
{
    BenchmarkApp& app = App();
    const ButtonSlotSpec& spec = kButtonSlotSpecs[slot];
    ButtonControl& button = app.buttons[slot];
    if (!CreateButtonControl(button, 0, 0, 0, 0, window, spec.commandId, app.instance))
        return;
    SetControlImage(button, app.images[kImageButtonFace]);
    if (!enabled)
        EnableWindow(button.window, FALSE);
    SetWindowTextW(button.window, GetString(spec.captionKey));
}

void BuildRunPage(HWND window)
{
    BenchmarkApp& app = App();
    HWND list = CreateWindowExW(0, L"listbox", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER, 0, 0, 0, 0,
                                window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdListBox)), app.instance,
                                nullptr);
    app.children[0] = list;
    DebugLog(kLogBenchmark, L"lb created: %x", HandleValue(list));
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(app.listFont), TRUE);
    AddListLine(list, GetString(L"String3BenchMark"));
    AddButton(window, 0, false);
    AddButton(window, 1, false);
    if (CreatePictureControl(app.picture, 0, 0, 0, 0, window, kCmdPicture, app.instance))
        SetControlImage(app.picture, app.images[kImageLogo]);
    SetFocus(list);
}

void StartWorker(int page)
{
    BenchmarkApp& app = App();
    InterlockedExchange(&app.workerRunning, 1);
    HANDLE thread = CreateThread(nullptr, 0, BenchmarkWorker, reinterpret_cast<void*>(static_cast<INT_PTR>(page)),
                                 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        InterlockedExchange(&app.workerRunning, 0);
        DebugLog(kLogBenchmark, L"Worker of page %d not started (error %u)", page,
                 static_cast<unsigned>(GetLastError()));
    }
}

// Leaving: at once when no worker runs; otherwise once it has stopped (kMsgWorkerDone).
void RequestExit(HWND window)
{
    BenchmarkApp& app = App();
    if (InterlockedCompareExchange(&app.workerRunning, 0, 0) == 0) {
        DeinitGUI();
        DestroyWindow(window);
        return;
    }
    if (app.exitPending)
        return;
    DebugLog(kLogBenchmark, L"Leaving: waiting for the worker to stop.");
    app.exitPending = true;
    InterlockedExchange(&app.stopRequested, 1);
    ShowWindow(window, SW_HIDE);
    SetTimer(window, kExitTimer, kExitLimitMs, nullptr);
}

void OnCreate(HWND window)
{
    BenchmarkApp& app = App();
    app.mainWindow = window;
    ParentReady(window);
    ce::SHMENUBARINFO info{};
    info.cbSize = 36;
    info.hwndParent = window;
    info.nToolBarId = IDR_BENCH_BAR;
    info.hInstRes = app.instance;
    app.menuBar = ce::SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
    if (!app.menuBar)
        DebugLog(kLogBenchmark, L"Menu bar not created.");
    app.activateInfo = ce::SHACTIVATEINFO{};
    app.activateInfo.cbSize = 12;
}

void OnPaint(HWND window)
{
    BenchmarkApp& app = App();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH background = CreateSolidBrush(kBackground);
    FillRect(memory, &client, background);
    DeleteObject(background);
    if (app.currentPage == kPageView)
        DrawViewPage(memory, client);
    else if (app.currentPage == kPageCompare)
        DrawComparePage(memory, client);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(window, &ps);
}

void StepEntry(HWND window, int delta)
{
    if (StepCompareEntry(TheCompareTable(), delta))
        InvalidatePage(window);
    else
        MessageBeep(0);
}

bool OnCommand(HWND window, int id)
{
    BenchmarkApp& app = App();
    switch (id) {
    case kCmdShowView:
    case kCmdShowCompare:
        // The buttons are enabled only once the run is over; a second worker never starts.
        if (InterlockedCompareExchange(&app.workerRunning, 0, 0) != 0 || app.exitPending) {
            MessageBeep(0);
            return true;
        }
        SetPage(window, id == kCmdShowView ? kPageView : kPageCompare);
        return true;
    case kCmdPrevious: StepEntry(window, -1); return true;
    case kCmdNext: StepEntry(window, +1); return true;
    case kCmdSnapshotCompare:
    case kCmdSnapshotView: Snapshot(window); return true;
    case kCmdPicture: return true;
    case kCmdExit: RequestExit(window); return true;
    }
    return false;
}

// The worker has returned: what it asked for that only this thread may do.
void OnWorkerDone(HWND window, int page)
{
    BenchmarkApp& app = App();
    if (app.exitPending) {
        KillTimer(window, kExitTimer);
        DebugLog(kLogBenchmark, L"Worker stopped; leaving.");
        DeinitGUI();
        DestroyWindow(window);
        return;
    }
    if (InterlockedExchange(&app.noResultPage, 0) != 0) {
        const wchar_t* key = page == kPageCompare ? L"String8BenchMark" : L"String7BenchMark";
        MessageBoxW(window, GetString(key, 255), L"Quikora", MB_OK | MB_ICONINFORMATION);
        DeinitGUI();
        DestroyWindow(window);
        return;
    }
    if (page == kPageRun && app.currentPage == kPageRun) {
        for (int slot : {0, 1}) {
            if (app.buttons[slot].window)
                EnableWindow(app.buttons[slot].window, TRUE);
        }
        // The video tests drew straight over the page: show the page again, controls included.
        InvalidatePage(window);
    }
}

void OnExitTimer(HWND window)
{
    KillTimer(window, kExitTimer);
    if (InterlockedCompareExchange(&App().workerRunning, 0, 0) != 0) {
        // Ending the process ends the worker with it; benchmark.dat is only ever replaced whole.
        DebugLog(kLogBenchmark, L"Worker did not stop within %u ms; ending.", kExitLimitMs);
        ExitProcess(0);
    }
}

}  // namespace

BenchmarkApp& App() { return g_app; }

const ButtonSlotSpec kButtonSlotSpecs[6] = {
    {kPageRun, kCmdShowView, L"String1BenchMark"},     {kPageRun, kCmdShowCompare, L"String2BenchMark"},
    {kPageCompare, kCmdPrevious, L"String9BenchMark"}, {kPageCompare, kCmdNext, L"String10BenchMark"},
    {kPageCompare, kCmdSnapshotCompare, L"String11BenchMark"}, {kPageView, kCmdSnapshotView, L"String13BenchMark"},
};

int PageFromCommandLine(const wchar_t* commandLine)
{
    if (!commandLine)
        return kPageRun;
    if (_wcsicmp(commandLine, L"-view") == 0)
        return kPageView;
    if (_wcsicmp(commandLine, L"-compare") == 0)
        return kPageCompare;
    return kPageRun;
}

namespace {

// One row of buttons from x, each given its design width, gap apart, in rowWidth: fitted to
// their captions and placed left to right.
void PlaceButtonRow(PageLayout& layout, std::initializer_list<int> slots, int x, int y, int designWidth, int height,
                    int gap, int rowWidth, const CaptionMeasure& measure)
{
    int designWidths[kMaxRowButtons];
    int slotOf[kMaxRowButtons];
    int count = 0;
    for (int slot : slots) {
        designWidths[count] = designWidth;
        slotOf[count++] = slot;
    }
    const CaptionMeasure bySlot = [&](int index, int fontHeight) {
        return measure ? measure(slotOf[index], fontHeight) : 0;
    };
    const CaptionRow row = FitCaptionRow(designWidths, count, rowWidth, gap, CaptionPadding(), CaptionDesignHeight(),
                                         CaptionFloorHeight(), bySlot);
    for (int i = 0; i < count; ++i) {
        layout.buttons[slotOf[i]] = {x, y, row.widths[i], height, row.fontHeight};
        x += row.widths[i] + gap;
    }
}

}  // namespace

PageLayout ComputePageLayout(int page, int w, bool portrait, const CaptionMeasure& measure)
{
    PageLayout layout{};
    switch (page) {
    case kPageRun:
        layout.listBox = {ScaleX(5), ScaleY(5), w - ScaleX(10), ScaleY(140), 0};
        // Two halves: W/2 - X(7) wide, the second at W/2 + X(2).
        PlaceButtonRow(layout, {0, 1}, ScaleX(5), ScaleY(142), w / 2 - ScaleX(7), ScaleY(40), ScaleX(4),
                       2 * (w / 2 - ScaleX(7)) + ScaleX(4), measure);
        layout.placePicture = portrait;
        if (portrait)
            layout.picture = {(w - ScaleX(150)) / 2, ScaleY(210), ScaleX(150), ScaleY(50), 0};
        break;
    case kPageView:
        // The page title starts at X(60).
        PlaceButtonRow(layout, {5}, ScaleX(5), ScaleY(5), ScaleX(40), ScaleY(20), ScaleX(5), ScaleX(50), measure);
        break;
    case kPageCompare:
        // Up to the notice at the top right, which is a link from W - X(100).
        PlaceButtonRow(layout, {2, 3, 4}, ScaleX(5), ScaleY(5), ScaleX(40), ScaleY(20), ScaleX(5),
                       w - ScaleX(100) - ScaleX(10), measure);
        break;
    }
    return layout;
}

int FocusStepForKey(UINT message, WPARAM key)
{
    if (message != WM_KEYUP)
        return 0;
    if (key == VK_DOWN || key == VK_RIGHT)
        return 1;
    if (key == VK_UP || key == VK_LEFT)
        return -1;
    return 0;
}

int InitGUI()
{
    BenchmarkApp& app = App();
    DebugLog(kLogBenchmark, L"InitGUI() call.");
    app.images[kImageButtonFace] = LoadProgramImage(L"item-dual.png");
    app.images[kImageLogo] = LoadProgramImage(L"logo.png");
    DebugLog(kLogBenchmark, L"Images: 0x%X 0x%X", HandleValue(app.images[kImageButtonFace]),
             HandleValue(app.images[kImageLogo]));
    app.listFont = CreateListFont();
    DebugLog(kLogBenchmark, L"Font: 0x%X", HandleValue(app.listFont));
    LoadCompareTable();
    DebugLog(kLogBenchmark, L"InitGUI() done.");
    return 1;
}

int DeinitGUI()
{
    BenchmarkApp& app = App();
    DebugLog(kLogBenchmark, L"DeinitGUI() call.");
    for (HBITMAP& image : app.images) {
        if (image) {
            DeleteObject(image);
            image = nullptr;
        }
    }
    DebugLog(kLogBenchmark, L"Images released.");
    // The controls borrowed those images: their windows go too (the list with them, before its
    // font is deleted).
    DestroyPageControls();
    if (app.listFont) {
        DeleteObject(app.listFont);
        app.listFont = nullptr;
    }
    return 1;
}

void ParentReady(HWND window)
{
    DebugLog(kLogBenchmark, L"ParentReady(0x%X) call.", HandleValue(window));
    SetPage(window, App().currentPage);
    DebugLog(kLogBenchmark, L"ParentReady done.");
}

int SetPage(HWND window, int page)
{
    BenchmarkApp& app = App();
    app.currentPage = page;
    DestroyPageControls();
    DebugLog(kLogBenchmark, L"page: %d", page);
    switch (page) {
    case kPageRun:
        BuildRunPage(window);
        break;
    case kPageView:
        AddButton(window, 5, true);
        if (app.buttons[5].window)
            SetFocus(app.buttons[5].window);
        break;
    case kPageCompare:
        AddButton(window, 2, true);
        AddButton(window, 3, true);
        AddButton(window, 4, true);
        if (app.buttons[3].window)
            SetFocus(app.buttons[3].window);
        break;
    }
    ComputeGUI(window);
    InvalidatePage(window);
    StartWorker(page);
    return page;
}

void ComputeGUI(HWND window)
{
    BenchmarkApp& app = App();
    DebugLog(kLogBenchmark, L"ComputeGUI() call [page:%d].", app.currentPage);
    RECT client{};
    GetClientRect(window, &client);
    app.portrait = IsPortrait();
    HDC dc = GetDC(window);
    const PageLayout layout = ComputePageLayout(
        app.currentPage, client.right - client.left, app.portrait,
        [&](int slot, int height) { return MeasureCaption(dc, app.buttons[slot].caption, height); });
    ReleaseDC(window, dc);
    for (int slot = 0; slot < 6; ++slot) {
        if (kButtonSlotSpecs[slot].page != app.currentPage)
            continue;
        const Placement& p = layout.buttons[slot];
        app.buttons[slot].captionHeight = p.captionHeight;
        MoveControl(app.buttons[slot], p.x, p.y, p.width, p.height);
    }
    if (app.currentPage == kPageRun) {
        if (HWND list = app.children[0]) {
            const Placement& p = layout.listBox;
            MoveWindow(list, p.x, p.y, p.width, p.height, FALSE);
            UpdateWindow(list);
        }
        if (layout.placePicture) {
            const Placement& p = layout.picture;
            MoveControl(app.picture, p.x, p.y, p.width, p.height);
        }
        if (app.buttons[0].window)
            SetFocus(app.buttons[0].window);
    }
    DebugLog(kLogBenchmark, L"ComputeGUI() done.");
}

static bool WorkerShouldStop() { return InterlockedCompareExchange(&App().stopRequested, 0, 0) != 0; }

void AddListLine(HWND listBox, const wchar_t* line)
{
    DebugLog(kLogBenchmark, L"%s", line);
    if (!listBox || WorkerShouldStop())
        return;
    SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    const LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    if (count > 0)
        SendMessageW(listBox, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
}

namespace {

// The run page's worker reports to the run page's list and stops when the program is leaving.
class RunPageObserver : public RunObserver {
public:
    explicit RunPageObserver(HWND listBox) : listBox_(listBox) {}
    void AddLine(const wchar_t* line) override { AddListLine(listBox_, line); }
    bool ShouldStop() override { return WorkerShouldStop(); }

private:
    HWND listBox_;
};

}  // namespace

DWORD WINAPI BenchmarkWorker(void* parameter)
{
    BenchmarkApp& app = App();
    const int page = static_cast<int>(reinterpret_cast<INT_PTR>(parameter));
    if (page == kPageRun) {
        RunPageObserver observer(app.children[0]);
        RunBenchmark(app.mainWindow, observer);
    } else if (LoadStoredResult()) {
        if (HWND window = app.mainWindow)
            InvalidatePage(window);
    } else {
        InterlockedExchange(&app.noResultPage, page);
    }
    HWND window = app.mainWindow;
    // The last touch of the program's state: after this the window's thread may end the program.
    InterlockedExchange(&app.workerRunning, 0);
    PostMessageW(window, kMsgWorkerDone, static_cast<WPARAM>(page), 0);
    return 1;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    BenchmarkApp& app = App();
    switch (message) {
    case WM_CREATE: OnCreate(window); return 0;
    case WM_CLOSE:
        // The platform closing the window during a run: leave as the soft key does.
        if (InterlockedCompareExchange(&app.workerRunning, 0, 0) != 0) {
            RequestExit(window);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (app.menuBar) {
            DestroyWindow(app.menuBar);
            app.menuBar = nullptr;
        }
        app.mainWindow = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE: ce::SHHandleWMActivate(window, wParam, lParam, &app.activateInfo, 0); return 0;
    case WM_SETTINGCHANGE:
        // The window takes its new size first, so the controls are placed for the new width.
        ce::SHHandleWMSettingChange(window, wParam, lParam, &app.activateInfo);
        ComputeGUI(window);
        InvalidatePage(window);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: OnPaint(window); return 0;
    case WM_COMMAND:
        if (OnCommand(window, LOWORD(wParam)))
            return 0;
        break;
    case WM_LBUTTONUP:
        if (app.currentPage != kPageRun) {
            RECT client;
            GetClientRect(window, &client);
            HandlePageTap(app.currentPage, client, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        return 0;
    case WM_TIMER:
        if (wParam == kExitTimer) {
            OnExitTimer(window);
            return 0;
        }
        break;
    case kMsgWorkerDone: OnWorkerDone(window, static_cast<int>(wParam)); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
