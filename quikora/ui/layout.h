// Page layout as plain arithmetic over the page table: list sizes and every rectangle, image index
// and part count of a page, from the screen, the taskbar, the skin image sizes and the display
// scale factor. The program's InitPage and LayoutPage gather those inputs and call these.
#pragma once

#include "page_model.h"

// What the layout of every page needs to know about the screen and the skin.
struct LayoutMetrics {
    int width = 0;           // W
    int height = 0;          // H
    int taskbarHeight = 0;   // T
    int scaleX = 0;          // display scale factor of each axis (0 when the size has none)
    int scaleY = 0;
    int imageWidth[kSkinImageCount] = {};   // bitmap sizes of the skin images (drawn for
    int imageHeight[kSkinImageCount] = {};  // double resolution)

    int sx(int v) const { return v * scaleX; }
    int sy(int v) const { return v * scaleY; }
    // Drawn size of a skin image: half the bitmap, scaled.
    int iw(int image) const;
    int ih(int image) const;
    int usableBottom() const { return height - 2 * taskbarHeight; }  // U
    int rowHeight() const { return ih(kImgItem); }                    // R
    int rowPitch() const { return sy(40); }                           // counts rows
};

// What a task row shows that decides its layout.
struct TaskRowState {
    bool inDatabase = false;
    bool running = false;
    int priority = 3;   // 0 (highest) .. 7
};

// The values of the current system settings and task list that a layout shows.
struct LayoutData {
    const TaskRowState* tasks = nullptr;  // the task table's rows, in order
    int taskCount = 0;
    int glyphStep = 0;      // display page: position 0..3 of the glyph-cache limit
    DWORD animate = 0;      // display page: the platform's menu animation value
};

// The glyph-cache limits the display page steps through.
constexpr DWORD kGlyphCacheSteps[4] = {4096, 8192, 16384, 32768};
// Position of limit in kGlyphCacheSteps; a limit that is none of them takes the nearest step
// (the smaller one on a tie), so the knob always sits on the track.
int GlyphCacheStepIndex(DWORD limit);
// Puts the display page's knob over step 0..3 of its track (clamped), keeping its width and top.
void MoveGlyphCacheKnob(Page& page, int step);

// The skin images of a page, one bit (1u << index) each: those its layout sizes and places, and
// the pushed, on/off and running variants its taps and operations put in their place. A page
// laid out with only these images' sizes gets the same rectangles as with all of them.
unsigned PageSkinImages(int pageIndex);
// The images InitPageList and SizePageList size a page's list by (the tasks page's buttons).
unsigned ListSkinImages(int pageIndex);

// The list state of a page: visibleRows, entryCount, scroll position, selection, scrollbar and
// first-row items (InitPage without its labels and entry flags). taskCount is the task table's
// row count (tasks page only). Clears the entry flags of the list pages.
void InitPageList(Page& page, int pageIndex, const LayoutMetrics& m, int taskCount);

// visibleRows and scrollbarShown again from the list's entryCount, as InitPageList sets them
// (after the screen changed). Never more rows than the page has items for; never negative.
void SizePageList(PageList& list, int pageIndex, const LayoutMetrics& m);

// Label and flags of one list entry; entries outside 0..kEntrySlots-1 are ignored.
void SetPageEntry(Page& page, int entry, const wchar_t* label, bool isToggle, bool on);

// LayoutPage: rowsOnly = false lays out the whole page (scrolled to its top, focus on its first
// row or its first control); rowsOnly = true refreshes what the visible rows show after a scroll
// or a change (pages without such content are left as they are).
void LayoutPageItems(Page& page, int pageIndex, bool rowsOnly, const LayoutMetrics& m, const LayoutData& d);

// The tasks page's CPU figures: the rectangles of the laid-out rows' figures, at most capacity of
// them; their count. A refresh of the figures repaints these and nothing else.
int CpuFigureAreas(const Page& tasksPage, RECT* areas, int capacity);

// A CPU figure as the tasks page shows it: percent with two decimals.
constexpr size_t kCpuFigureChars = 32;
void FormatCpuFigure(double percent, wchar_t (&text)[kCpuFigureChars]);

// Of those, the areas whose shown figure differs between before and after (figures by task row,
// rows of each; a row beyond them counts as changed): what a new sample needs repainted.
int ChangedCpuFigureAreas(const Page& tasksPage, const double* before, const double* after, int rows, RECT* areas,
                          int capacity);
