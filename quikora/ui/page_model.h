// The main program's page table: seven skinned pages, each a fixed set of rectangles with a skin
// image to stretch into each. There are no controls on the pages; which item is what is fixed per
// page by the indices below. Layout fills the table, painting reads it, taps and keys move the
// focus over it, and the page operations change its images and states after they acted.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int kPageCount = 7;
constexpr int kItemsPerPage = 20;
constexpr int kPartsPerItem = 20;
constexpr int kEntrySlots = 50;      // labels and entry flags per page
constexpr int kLabelChars = 260;

// Pages.
constexpr int kMenuPage = 0;
constexpr int kTasksPage = 1;
constexpr int kMemoryPage = 2;
constexpr int kDisplayPage = 3;
constexpr int kStoragePage = 4;
constexpr int kAddonsPage = 5;
constexpr int kBenchmarkPage = 6;

// Skin images, by index; the files are in the Images folder beside the program.
constexpr int kSkinImageCount = 20;
constexpr int kImgItem = 0;
constexpr int kImgScrollbar = 1;
constexpr int kImgScrollUp = 2;
constexpr int kImgScrollUpPushed = 3;
constexpr int kImgScrollDown = 4;
constexpr int kImgScrollDownPushed = 5;
constexpr int kImgButton = 6;
constexpr int kImgButtonPushed = 7;
constexpr int kImgCpuUsage = 8;
constexpr int kImgRunOn = 9;
constexpr int kImgRunOff = 10;
constexpr int kImgSliderBar = 11;
constexpr int kImgSlider = 12;
constexpr int kImgDbOn = 13;
constexpr int kImgDbOff = 14;
constexpr int kImgButtonSmall = 15;
constexpr int kImgButtonSmallPushed = 16;
constexpr int kImgToggleOn = 17;
constexpr int kImgToggleOff = 18;
constexpr int kImgLogo = 19;
constexpr int kNoImage = -1;

extern const wchar_t* const kSkinImageFiles[kSkinImageCount];

// Items every page has.
constexpr int kItemBackground = 0;

// Menu page.
constexpr int kMenuAreaBelow = 1;
constexpr int kMenuLogo = 2;
constexpr int kMenuFirstRowPlain = 3;
constexpr int kMenuFirstRowScrolled = 6;
constexpr int kMenuEntries = 7;

// Tasks page.
constexpr int kTasksAreaBelow = 1;
constexpr int kTasksBottomBand = 2;
constexpr int kTasksMonitorButton = 3;
constexpr int kTasksAddButton = 4;
constexpr int kTasksRefreshButton = 5;
constexpr int kTasksFirstRowPlain = 6;
constexpr int kTasksFirstRowScrolled = 9;

// Parts of a task row.
constexpr int kTaskPartCount = 10;
constexpr int kPartDatabase = 0;
constexpr int kPartIcon = 1;
constexpr int kPartCpuBackdrop = 2;
constexpr int kPartName = 3;
constexpr int kPartCpuFigure = 4;
constexpr int kPartMinus = 5;
constexpr int kPartTrack = 6;
constexpr int kPartKnob = 7;
constexpr int kPartPlus = 8;
constexpr int kPartRun = 9;

// Memory page.
constexpr int kMemoryDescription = 1;
constexpr int kMemoryLogo = 2;
constexpr int kMemoryButton = 3;
constexpr int kMemoryFigure = 4;
constexpr int kMemoryItems = 5;

// Display page.
constexpr int kDisplayDescription = 1;
constexpr int kDisplayBottomBand = 2;
constexpr int kDisplaySmallCaption = 3;
constexpr int kDisplayMinus = 4;
constexpr int kDisplayTrack = 5;
constexpr int kDisplayKnob = 6;
constexpr int kDisplayPlus = 7;
constexpr int kDisplayLargeCaption = 8;
constexpr int kDisplayCacheText = 9;
constexpr int kDisplayAnimationToggle = 10;
constexpr int kDisplayAnimationText = 11;
constexpr int kDisplayItems = 12;

// Storage page.
constexpr int kStorageFirstRowPlain = 1;
constexpr int kStorageFirstRowScrolled = 4;
constexpr int kStorageEntries = 7;
constexpr int kStorageCleanEntry = 3;
constexpr int kStorageNoteEntry = 6;

// Add-ons page.
constexpr int kAddonsAreaBelow = 1;
constexpr int kAddonsBottomBand = 2;
constexpr int kAddonsFirstRowPlain = 3;
constexpr int kAddonsFirstRowScrolled = 6;
constexpr int kAddonsEntries = 3;

// Benchmark page.
constexpr int kBenchmarkAreaBelow = 1;
constexpr int kBenchmarkBottomBand = 2;
constexpr int kBenchmarkFirstRowPlain = 3;
constexpr int kBenchmarkFirstRowScrolled = 6;
constexpr int kBenchmarkEntries = 3;

// Part counts that tell the kind of a list row.
constexpr int kPlainRowParts = 0;
constexpr int kTextRowParts = 1;
constexpr int kToggleRowParts = 2;

struct ItemPart {
    RECT bounds;
    int32_t image;
    BYTE pressed;
};

struct PageItem {
    RECT bounds;        // client pixels; right and bottom are the far edges
    int32_t image;      // skin image index, kNoImage for none
    BYTE pressed;       // pen down on it; cleared (and repainted) by the next pen-up
    int32_t partCount;  // 0, 1, 2 or 10
    ItemPart parts[kPartsPerItem];
    int32_t selectedPart;  // part outlined while the item has the focus; -1 for none
};

struct PageList {
    int32_t visibleRows;
    int32_t entryCount;
    int32_t firstVisible;
    int32_t selectedEntry;
    int32_t savedPart;
    BYTE scrollbarShown;
    BYTE entryOn[kEntrySlots];
    BYTE entryIsToggle[kEntrySlots];
    int32_t firstRowItemScrolled;
    int32_t firstRowItemPlain;  // also the scrollbar's item while the scrollbar is shown
    int32_t itemsInUse;
};

struct Page {
    PageItem items[kItemsPerPage];
    int32_t focusItem;  // -1: no item has the focus
    wchar_t labels[kEntrySlots][kLabelChars];
    PageList list;
};

struct PageTable {
    Page pages[kPageCount];
    int32_t currentPage;
};

struct SkinImage {
    HBITMAP bitmap;
    BITMAP info;
};

// F: the item of the first list row.
inline int FirstRowItem(const PageList& list)
{
    return list.scrollbarShown ? list.firstRowItemScrolled : list.firstRowItemPlain;
}

// N: the number of list rows laid out.
inline int RowCount(const PageList& list)
{
    int n = list.visibleRows < list.entryCount ? list.visibleRows : list.entryCount;
    return n > 0 ? n : 0;
}

// The pages that show a list of entries.
inline bool IsListPage(int page)
{
    return page == kMenuPage || page == kTasksPage || page == kStoragePage || page == kAddonsPage ||
           page == kBenchmarkPage;
}

// The line (0..N-1) that item shows, or -1 when the item is not a list row.
inline int RowOfItem(const Page& page, int item)
{
    const int f = FirstRowItem(page.list);
    const int r = item - f;
    return (r >= 0 && r < RowCount(page.list) && item < page.list.itemsInUse) ? r : -1;
}
