// The benchmark's frame: the main window, the page switch with its controls and their layout,
// the worker thread per page and the run page's progress list.
#pragma once

#include <windows.h>

#include <ce/ce.h>

#include "controls.h"
#include "pages.h"

inline constexpr wchar_t kMainClass[] = L"BENCHMARK";
inline constexpr wchar_t kMainTitle[] = L"Benchmark";

// Command identifiers of the main window.
enum : int {
    kIdListBox = 1001,
    kCmdShowView = 1002,
    kCmdShowCompare = 1003,
    kCmdPrevious = 1004,
    kCmdNext = 1005,
    kCmdSnapshotCompare = 1006,
    kCmdSnapshotView = 1007,
    kCmdPicture = 1008,
    kCmdExit = 40000,
};

// Messages the worker posts to the main window: what only the window's thread may do.
enum : UINT {
    kMsgWorkerDone = WM_APP + 1,  // wParam: the worker's page
};

constexpr int kImageSlots = 10;
constexpr int kImageButtonFace = 0;  // item-dual.png
constexpr int kImageLogo = 1;        // logo.png
constexpr int kButtonSlots = 10;
constexpr int kChildSlots = 10;

struct BenchmarkApp {
    int currentPage;
    bool portrait;
    HINSTANCE instance;
    HWND mainWindow;
    HWND menuBar;
    ce::SHACTIVATEINFO activateInfo;
    HBITMAP images[kImageSlots];
    HFONT listFont;
    ButtonControl buttons[kButtonSlots];
    PictureControl picture;
    HWND children[kChildSlots];  // [0]: the run page's list box
    // The worker of the current page. Set by SetPage before the thread starts, cleared by the
    // worker as its last act before it posts kMsgWorkerDone.
    volatile LONG workerRunning;
    // Set when the program is leaving: the worker stops at its next step and stores nothing.
    volatile LONG stopRequested;
    // Set by the view or compare page's worker when there is no stored result to show.
    volatile LONG noResultPage;
    bool exitPending;  // leaving once the worker has stopped
};
BenchmarkApp& App();

// The page a command line asks for: "-run", "-view", "-compare" in any case; anything else,
// the empty line included, is the run page.
int PageFromCommandLine(const wchar_t* commandLine);

// Where the controls of a page go for a client area clientWidth wide: x, y, width, height in
// pixels (design units through ScaleX/ScaleY). A row of buttons keeps its design places unless a
// caption needs more: then the captions' font steps down towards its floor and the buttons widen
// into the room the row leaves (FitCaptionRow); measure(slot, height) gives the width of a
// slot's caption. Without a measure the captions count as empty.
struct Placement {
    int x, y, width, height;
    int captionHeight;  // buttons: the caption's font height in pixels
};
struct PageLayout {
    Placement listBox;                // run page
    Placement buttons[kButtonSlots];  // by slot; unused slots are zero
    bool placePicture;                // run page in portrait only
    Placement picture;
};
PageLayout ComputePageLayout(int page, int clientWidth, bool portrait, const CaptionMeasure& measure = {});

// The slot's command identifier and caption key, by slot (0 to 5).
struct ButtonSlotSpec {
    int page;
    int commandId;
    const wchar_t* captionKey;
};
extern const ButtonSlotSpec kButtonSlotSpecs[6];

// Where the arrow keys move the focus: +1 (down, right) or -1 (up, left) on key release; 0 for
// other keys and messages.
int FocusStepForKey(UINT message, WPARAM key);

int InitGUI();
int DeinitGUI();
void ParentReady(HWND window);
int SetPage(HWND window, int page);
void ComputeGUI(HWND window);
DWORD WINAPI BenchmarkWorker(void*);
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Appends one line to the log and the list box, and scrolls to it. Does nothing to the list once
// the program is leaving.
void AddListLine(HWND listBox, const wchar_t* line);
