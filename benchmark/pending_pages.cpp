// Placeholders for the results pages' charts, their link taps and the screen snapshot, which
// come with the charts and snapshot code: until then the view and compare pages show their
// buttons on the background, and the snapshot button only beeps.
#include "pages.h"

#include "qk/debug_log.h"

void DrawViewPage(HDC, const RECT&) {}
void DrawComparePage(HDC, const RECT&) {}
void HandlePageTap(int, const RECT&, int, int) {}

void Snapshot(HWND)
{
    DebugLog(kLogBenchmark, L"Snapshot: not available in this build.");
    MessageBeep(0);
}
