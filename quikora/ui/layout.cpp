// Page layout: integer arithmetic on the page table, for every page, full and rows-only. All
// divisions truncate, as the design values were worked out that way.
#include "layout.h"

#include <cwchar>

#include "qk/text.h"

// One file per skin image index, 0 to kSkinImageCount - 1. CurrentLayoutMetrics reads the sizes by
// the same index.
const wchar_t* const kSkinImageFiles[kSkinImageCount] = {
    L"item.jpg",        L"scrollbar.png",      L"scrollup.jpg",   L"scrollup_push.jpg",
    L"scrolldown.jpg",  L"scrolldown_push.jpg", L"button.png",    L"button_push.png",
    L"cpuusage.png",    L"ind_on.png",         L"ind_off.png",    L"sliderbar.jpg",
    L"slider.jpg",      L"ind_db_on.jpg",      L"ind_db_off.jpg", L"buttonsmall.png",
    L"buttonsmall_push.png", L"item_on.jpg",   L"item_off.jpg",   L"logo.png"};

int LayoutMetrics::iw(int image) const
{
    if (image < 0 || image >= kSkinImageCount)
        return 0;
    // The bitmap's width is halved before it is scaled by sx; for example, a 120-pixel-wide bitmap
    // gives sx(60). Any index outside the table gives 0.
    return sx(imageWidth[image] / 2);
}

int LayoutMetrics::ih(int image) const
{
    if (image < 0 || image >= kSkinImageCount)
        return 0;
    return sy(imageHeight[image] / 2);
}

static constexpr unsigned Bit(int image)
{
    // One bit per skin image; all kSkinImageCount (20) indices fit in an unsigned mask.
    return 1u << image;
}

// The scrollbar with its arrows, plain and pushed, and the rows of a list page.
static constexpr unsigned kListImages = Bit(kImgItem) | Bit(kImgScrollbar) | Bit(kImgScrollUp) |
                                        Bit(kImgScrollUpPushed) | Bit(kImgScrollDown) | Bit(kImgScrollDownPushed);
static constexpr unsigned kButtonImages = Bit(kImgButton) | Bit(kImgButtonPushed);
static constexpr unsigned kSmallButtonImages = Bit(kImgButtonSmall) | Bit(kImgButtonSmallPushed);
static constexpr unsigned kToggleImages = Bit(kImgToggleOn) | Bit(kImgToggleOff);

unsigned PageSkinImages(int pageIndex)
{
    switch (pageIndex) {
    case kMenuPage: return kListImages | Bit(kImgLogo);
    case kTasksPage:
        return kListImages | kButtonImages | kSmallButtonImages | Bit(kImgCpuUsage) | Bit(kImgRunOn) |
               Bit(kImgRunOff) | Bit(kImgSliderBar) | Bit(kImgSlider) | Bit(kImgDbOn) | Bit(kImgDbOff);
    case kMemoryPage: return kButtonImages | Bit(kImgLogo);
    case kDisplayPage: return kSmallButtonImages | Bit(kImgSliderBar) | Bit(kImgSlider) | kToggleImages;
    case kStoragePage:
    case kAddonsPage: return kListImages | kToggleImages;
    case kBenchmarkPage: return kListImages;
    default: return 0;
    }
}

unsigned ListSkinImages(int pageIndex)
{
    return pageIndex == kTasksPage ? Bit(kImgButton) : 0;
}

int GlyphCacheStepIndex(DWORD limit)
{
    // Returns the index of the step nearest to limit. The distance is taken in the order that
    // keeps the unsigned difference from wrapping, and the strict less-than keeps the earlier step
    // on a tie.
    int best = 0;
    DWORD bestDistance = MAXDWORD;
    for (int i = 0; i < 4; ++i) {
        const DWORD step = kGlyphCacheSteps[i];
        const DWORD distance = limit > step ? limit - step : step - limit;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void MoveGlyphCacheKnob(Page& page, int step)
{
    // The step is clamped to 0..3, and the knob is centred on the point step/3 of the way along
    // the track. For example, a track from 100 to 190 with step 2 and a knob 10 wide gives a left
    // edge of 100 + 60 - 5 = 155. The knob's width comes from its current bounds, so the knob must
    // already have been laid out; its top and bottom are left alone.
    if (step < 0)
        step = 0;
    if (step > 3)
        step = 3;
    const RECT& track = page.items[kDisplayTrack].bounds;
    RECT& knob = page.items[kDisplayKnob].bounds;
    const int h = knob.right - knob.left;
    knob.left = track.left + (step * (track.right - track.left)) / 3 - h / 2;
    knob.right = knob.left + h;
}

static void SetRect4(RECT& r, int left, int top, int right, int bottom)
{
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
}

// A rectangle with no image and no parts: backgrounds, bands, texts.
static void PlainItem(PageItem& item, int left, int top, int right, int bottom, int image = kNoImage)
{
    SetRect4(item.bounds, left, top, right, bottom);
    item.image = image;
    // Any parts the item had before are dropped by the zero partCount.
    item.partCount = 0;
}

static void SetPart(ItemPart& part, int image, int left, int top, int right, int bottom)
{
    part.image = image;
    SetRect4(part.bounds, left, top, right, bottom);
}

// --- list state ---------------------------------------------------------------------------------

struct ListShape {
    // The entry count and the two first-row item numbers that a list page starts with.
    int entryCount;
    int firstRowScrolled;
    int firstRowPlain;
};

// Returns false for the memory and display pages, whose list fields are then left untouched.
static bool ListShapeOf(int pageIndex, int taskCount, ListShape* shape)
{
    switch (pageIndex) {
    case kMenuPage: *shape = {kMenuEntries, kMenuFirstRowScrolled, kMenuFirstRowPlain}; return true;
    case kTasksPage: *shape = {taskCount, kTasksFirstRowScrolled, kTasksFirstRowPlain}; return true;
    case kStoragePage: *shape = {kStorageEntries, kStorageFirstRowScrolled, kStorageFirstRowPlain}; return true;
    case kAddonsPage: *shape = {kAddonsEntries, kAddonsFirstRowScrolled, kAddonsFirstRowPlain}; return true;
    case kBenchmarkPage:
        *shape = {kBenchmarkEntries, kBenchmarkFirstRowScrolled, kBenchmarkFirstRowPlain};
        return true;
    default: return false;
    }
}

void SizePageList(PageList& list, int pageIndex, const LayoutMetrics& m)
{
    // For example, a usable bottom of 268 on the menu page loses sy(41) for the logo; with sy(41)
    // = 41 and a pitch of 30, 227 / 30 gives 7 rows. The memory and display pages get visibleRows
    // only.
    const int pitch = m.rowPitch();
    int room = m.usableBottom();
    if (pageIndex == kMenuPage)
        room -= m.sy(41);  // the logo below the list
    else if (pageIndex == kTasksPage)
        room -= m.ih(kImgButton);  // the buttons below the list
    // A screen without a scale factor gives a zero pitch: no rows rather than a division by zero.
    int rows = pitch > 0 ? room / pitch : 0;
    if (rows < 0)
        rows = 0;
    list.visibleRows = rows;
    if (!IsListPage(pageIndex))
        return;
    list.scrollbarShown = rows < list.entryCount;
    // A page has kItemsPerPage items: the rows after the first-row item must fit. Should the cap
    // leave fewer rows than entries, the list needs its scrollbar after all.
    for (int pass = 0; pass < 2; ++pass) {
        // The cap is worked out again on the second pass, after the first pass may have changed
        // scrollbarShown.
        const int cap = kItemsPerPage - FirstRowItem(list);
        if (list.visibleRows > cap)
            list.visibleRows = cap;
        if (list.visibleRows < list.entryCount)
            list.scrollbarShown = 1;
    }
}

void InitPageList(Page& page, int pageIndex, const LayoutMetrics& m, int taskCount)
{
    PageList& list = page.list;
    ListShape shape{};
    // A negative task count is treated as 0. Pages without a list shape keep their list fields but
    // are still sized.
    if (ListShapeOf(pageIndex, taskCount < 0 ? 0 : taskCount, &shape)) {
        list.entryCount = shape.entryCount;
        list.firstVisible = 0;
        list.selectedEntry = 0;
        list.savedPart = 0;
        list.firstRowItemScrolled = shape.firstRowScrolled;
        list.firstRowItemPlain = shape.firstRowPlain;
        for (int e = 0; e < kEntrySlots; ++e) {
            list.entryOn[e] = 0;
            list.entryIsToggle[e] = 0;
        }
    }
    SizePageList(list, pageIndex, m);
}

void SetPageEntry(Page& page, int entry, const wchar_t* label, bool isToggle, bool on)
{
    // Entries outside the slot array are ignored. The label is copied within kLabelChars
    // characters.
    if (entry < 0 || entry >= kEntrySlots)
        return;
    CopyText(page.labels[entry], kLabelChars, label);
    page.list.entryIsToggle[entry] = isToggle ? 1 : 0;
    page.list.entryOn[entry] = on ? 1 : 0;
}

// --- shared pieces ------------------------------------------------------------------------------

static void Background(Page& page, const LayoutMetrics& m)
{
    PlainItem(page.items[kItemBackground], 0, 0, m.width, m.height);
}

static void AreaBelow(Page& page, const LayoutMetrics& m)
{
    // Fixed item 1 covers the band from the bottom of the visible rows down to the usable bottom.
    PlainItem(page.items[1], 0, RowCount(page.list) * m.rowPitch(), m.width, m.usableBottom());
}

static void BottomBand(Page& page, int item, const LayoutMetrics& m)
{
    // The band runs from the usable bottom to the top of the taskbar.
    PlainItem(page.items[item], 0, m.usableBottom(), m.width, m.height - m.taskbarHeight);
}

static void Logo(PageItem& item, const LayoutMetrics& m)
{
    // The logo is centred across the width and ends sy(6) above the usable bottom.
    const int left = (m.width - m.iw(kImgLogo)) / 2;
    const int top = m.usableBottom() - m.ih(kImgLogo) - m.sy(6);
    PlainItem(item, left, top, left + m.iw(kImgLogo), top + m.ih(kImgLogo), kImgLogo);
}

static void ScrollbarBlock(Page& page, const LayoutMetrics& m)
{
    const PageList& list = page.list;
    if (!list.scrollbarShown)
        return;
    const int s = list.firstRowItemPlain;
    // Nothing is placed unless the bar and both arrows fit within the item array.
    if (s < 0 || s + 2 >= kItemsPerPage)
        return;
    const int sbTop = 0;
    const int sbBottom = list.visibleRows * m.rowPitch();
    PlainItem(page.items[s], m.width - m.iw(kImgScrollbar), sbTop, m.width, sbBottom, kImgScrollbar);

    const int upLeft = m.width - m.iw(kImgScrollUp);
    // Each arrow is centred in its own half of the bar. For example, with a bar 200 high and
    // arrows 40 high, the up arrow's top is (100 - 40) / 2 = 30 and the down arrow's top is 200 -
    // 30 - 40 = 130.
    const int upTop = sbTop + ((sbBottom - sbTop) / 2 - m.ih(kImgScrollUp)) / 2;
    PlainItem(page.items[s + 1], upLeft, upTop, upLeft + m.iw(kImgScrollUp), upTop + m.ih(kImgScrollUp),
              kImgScrollUp);

    const int downLeft = m.width - m.iw(kImgScrollDown);
    const int downTop = sbBottom - ((sbBottom - sbTop) / 2 - m.ih(kImgScrollDown)) / 2 - m.ih(kImgScrollDown);
    PlainItem(page.items[s + 2], downLeft, downTop, downLeft + m.iw(kImgScrollDown),
              downTop + m.ih(kImgScrollDown), kImgScrollDown);
}

// The row items, stacked from the top, R tall, as wide as the scrollbar leaves.
static void ListRows(Page& page, const LayoutMetrics& m)
{
    const PageList& list = page.list;
    const int f = FirstRowItem(list);
    const int n = RowCount(list);
    const int g = list.scrollbarShown ? m.iw(kImgScrollbar) : 0;
    int top = 0;
    // Each row starts at the previous row's bottom, so rows abut at rowHeight, while rowPitch
    // sizes the list as a whole.
    for (int r = 0; r < n && f + r < kItemsPerPage; ++r) {
        PageItem& row = page.items[f + r];
        PlainItem(row, 0, top, m.width - g, top + m.rowHeight(), kImgItem);
        top = row.bounds.bottom;
    }
}

// A full layout shows a list from its top with the first row focused.
static void ResetListView(Page& page)
{
    page.list.firstVisible = 0;
    page.list.selectedEntry = 0;
    page.list.savedPart = 0;
    page.focusItem = FirstRowItem(page.list);
}

static int ItemsInUse(const PageList& list)
{
    // The items up to the last visible row, capped at the size of the item array.
    const int used = FirstRowItem(list) + RowCount(list);
    return used > kItemsPerPage ? kItemsPerPage : used;
}

// No part of any item is selected but the focused row's first.
static void ResetSelectedParts(Page& page)
{
    // Only the items in use are reset, so itemsInUse must be set first, as the full layouts do.
    for (int i = 0; i < page.list.itemsInUse; ++i)
        page.items[i].selectedPart = -1;
    if (page.focusItem >= 0 && page.focusItem < kItemsPerPage)
        page.items[page.focusItem].selectedPart = 0;
}

static void ClearSelection(Page& page)
{
    // Unlike ResetSelectedParts, every item is cleared and none is selected.
    for (int i = 0; i < kItemsPerPage; ++i)
        page.items[i].selectedPart = -1;
}

// --- tasks page ---------------------------------------------------------------------------------

static TaskRowState TaskAt(const LayoutData& d, int t)
{
    // A missing task array or an out-of-range index gives a default-initialised row.
    if (d.tasks && t >= 0 && t < d.taskCount)
        return d.tasks[t];
    return TaskRowState{};
}

static void PlaceKnob(PageItem& row, int priority, const LayoutMetrics& m)
{
    // Priority is clamped to 0..7, and 0 sits at the right end of the track. For example, a track
    // from 40 to 180 with priority 2 centres the knob on 40 + 5 * 140 / 7 = 140.
    if (priority < 0)
        priority = 0;
    if (priority > 7)
        priority = 7;
    const RECT& track = row.parts[kPartTrack].bounds;
    const int r = m.rowHeight();
    const int r2 = r / 2;
    const int y0 = row.bounds.top;
    const int left = track.left + ((7 - priority) * (track.right - track.left)) / 7 - m.iw(kImgSlider) / 2;
    const int top = y0 + r2 + (r2 - m.ih(kImgSlider)) / 2;
    SetPart(row.parts[kPartKnob], kImgSlider, left, top, left + m.iw(kImgSlider), top + m.ih(kImgSlider));
}

static void TaskRowParts(PageItem& row, const TaskRowState& task, const LayoutMetrics& m)
{
    // The database image is centred on the full row height. The icon, name, CPU backdrop, CPU
    // figure and run parts fill the upper half; "-", the track, the knob and "+" fill the lower
    // half. Later parts are placed from earlier ones, so the order of the steps matters.
    const int r = m.rowHeight();
    const int r2 = r / 2;
    const int x1 = row.bounds.right;
    const int y0 = row.bounds.top;
    row.partCount = kTaskPartCount;
    ItemPart* p = row.parts;

    const int d = task.inDatabase ? kImgDbOn : kImgDbOff;
    {
        const int left = 0, top = y0 + (r - m.ih(d)) / 2;
        SetPart(p[kPartDatabase], d, left, top, left + m.iw(d), top + m.ih(d));
    }
    const int p0Right = p[kPartDatabase].bounds.right;
    {
        const int left = p0Right + (r2 - m.sx(16)) / 2, top = y0 + (r2 - m.sy(16)) / 2;
        SetPart(p[kPartIcon], kNoImage, left, top, left + m.sx(16), top + m.sy(16));
    }
    {
        const int left = x1 - (r * 7) / 4 + (r2 - m.iw(kImgCpuUsage)) / 2;
        const int top = y0 + (r2 - m.ih(kImgCpuUsage)) / 2;
        SetPart(p[kPartCpuBackdrop], kImgCpuUsage, left, top, left + m.iw(kImgCpuUsage),
                top + m.ih(kImgCpuUsage));
    }
    // For example, with r = 40 the name ends at x1 - 30 - 40 = x1 - 70, which is where the CPU
    // backdrop's half-row cell begins.
    SetPart(p[kPartName], kNoImage, p0Right + r2, y0, x1 - (r * 3) / 4 - r, y0 + r2);
    {
        // Part 9 is sized by the running image whichever of the two it shows.
        const int left = x1 - (r2 - m.iw(kImgRunOn)) / 2 - m.iw(kImgRunOn);
        const int top = y0 + (r2 - m.ih(kImgRunOn)) / 2;
        SetPart(p[kPartRun], task.running ? kImgRunOn : kImgRunOff, left, top, left + m.iw(kImgRunOn),
                top + m.ih(kImgRunOn));
    }
    // The figure fills the gap between the backdrop's right edge and the run image's left edge.
    SetPart(p[kPartCpuFigure], kNoImage, p[kPartCpuBackdrop].bounds.right, y0, p[kPartRun].bounds.left, y0 + r2);
    const int smallTop = y0 + r2 + (r2 - m.ih(kImgButtonSmall)) / 2;
    {
        const int left = p0Right + (r2 - m.iw(kImgButtonSmall)) / 2;
        SetPart(p[kPartMinus], kImgButtonSmall, left, smallTop, left + m.iw(kImgButtonSmall),
                smallTop + m.ih(kImgButtonSmall));
    }
    {
        const int top = y0 + r2 + (r2 - m.ih(kImgSliderBar)) / 2;
        SetPart(p[kPartTrack], kImgSliderBar, p0Right + r2, top, x1 - r2, top + m.ih(kImgSliderBar));
    }
    // The knob is placed only after the track it reads.
    PlaceKnob(row, task.priority, m);
    {
        const int left = x1 - (r2 - m.iw(kImgButtonSmall)) / 2 - m.iw(kImgButtonSmall);
        SetPart(p[kPartPlus], kImgButtonSmall, left, smallTop, left + m.iw(kImgButtonSmall),
                smallTop + m.ih(kImgButtonSmall));
    }
    for (int i = 0; i < kTaskPartCount; ++i)
        p[i].pressed = 0;
}

static void TaskRowsOnly(Page& page, const LayoutMetrics& m, const LayoutData& d)
{
    const PageList& list = page.list;
    const int f = FirstRowItem(list);
    const int n = RowCount(list);
    for (int r = 0; r < n && f + r < kItemsPerPage; ++r) {
        PageItem& row = page.items[f + r];
        // Only images and the knob change; all other positions stay as the last full layout left
        // them.
        if (row.partCount != kTaskPartCount)
            continue;  // not laid out as a task row yet: the next full layout does it
        const TaskRowState task = TaskAt(d, list.firstVisible + r);
        row.parts[kPartDatabase].image = task.inDatabase ? kImgDbOn : kImgDbOff;
        PlaceKnob(row, task.priority, m);
        row.parts[kPartRun].image = task.running ? kImgRunOn : kImgRunOff;
    }
}

static void LayoutTasks(Page& page, const LayoutMetrics& m, const LayoutData& d)
{
    PageList& list = page.list;
    const int n = RowCount(list);
    Background(page, m);
    PlainItem(page.items[kTasksAreaBelow], 0, m.ih(kImgButton) + n * m.rowPitch() + m.sy(2), m.width,
              m.usableBottom());
    BottomBand(page, kTasksBottomBand, m);

    const int bw = m.iw(kImgButton), bh = m.ih(kImgButton);
    // The three buttons are spread with equal gaps: for example, a width of 240 with buttons 60
    // wide gives gaps of 15 and left edges at 15, 90 and 165. Vertically they are centred between
    // the bottom of the list and the usable bottom.
    const int gap = (m.width - 3 * bw) / 4;
    const int listH = n * m.rowPitch();
    const int top = listH + (m.usableBottom() - bh - listH) / 2;
    int left = gap;
    for (int item = kTasksMonitorButton; item <= kTasksRefreshButton; ++item) {
        PlainItem(page.items[item], left, top, left + bw, top + bh, kImgButton);
        page.items[item].pressed = 0;
        left = page.items[item].bounds.right + gap;
    }
    ScrollbarBlock(page, m);
    ListRows(page, m);
    // The view is reset before the row parts are built, so row r shows task r.
    ResetListView(page);
    const int f = FirstRowItem(list);
    for (int r = 0; r < n && f + r < kItemsPerPage; ++r)
        TaskRowParts(page.items[f + r], TaskAt(d, list.firstVisible + r), m);
    list.itemsInUse = ItemsInUse(list);
    ResetSelectedParts(page);
}

// --- storage and add-ons pages ------------------------------------------------------------------

// The parts of the visible rows of a page with toggles, for the entries they now show.
static void ToggleRowParts(Page& page, int pageIndex, const LayoutMetrics& m)
{
    const PageList& list = page.list;
    const int f = FirstRowItem(list);
    const int n = RowCount(list);
    const int r = m.rowHeight();
    for (int i = 0; i < n && f + i < kItemsPerPage; ++i) {
        PageItem& row = page.items[f + i];
        const RECT b = row.bounds;
        const int e = list.firstVisible + i;
        // Entries at or past the slot array never count as toggles.
        const bool toggle = e >= 0 && e < kEntrySlots && list.entryIsToggle[e];
        // Both parts are released even for rows that end up using fewer parts.
        row.parts[0].pressed = 0;
        row.parts[1].pressed = 0;
        if (toggle) {
            row.partCount = kToggleRowParts;
            SetPart(row.parts[0], list.entryOn[e] ? kImgToggleOn : kImgToggleOff, b.left, b.top, b.left + r,
                    b.top + r);
            // The add-ons page leaves an extra sx(4) between the indicator and its label.
            const int labelLeft = row.parts[0].bounds.right + (pageIndex == kAddonsPage ? m.sx(4) : 0);
            SetPart(row.parts[1], kNoImage, labelLeft, b.top, b.right - m.sx(4), b.top + r);
        } else if (pageIndex == kStoragePage) {
            row.partCount = kTextRowParts;
            SetPart(row.parts[0], kNoImage, b.left + m.sx(4), b.top, b.right - m.sx(4), b.top + r);
        } else {
            row.partCount = kPlainRowParts;
        }
    }
}

static void LayoutToggleList(Page& page, int pageIndex, const LayoutMetrics& m)
{
    PageList& list = page.list;
    Background(page, m);
    // Only the add-ons page has the area below and the bottom band; the storage page lays out only
    // its background, scrollbar and rows.
    if (pageIndex == kAddonsPage) {
        AreaBelow(page, m);
        BottomBand(page, kAddonsBottomBand, m);
    }
    ScrollbarBlock(page, m);
    ListRows(page, m);
    ResetListView(page);
    ToggleRowParts(page, pageIndex, m);
    list.itemsInUse = ItemsInUse(list);
    ResetSelectedParts(page);
}

// --- menu and benchmark pages -------------------------------------------------------------------

static void LayoutPlainList(Page& page, int pageIndex, const LayoutMetrics& m)
{
    Background(page, m);
    AreaBelow(page, m);
    if (pageIndex == kMenuPage)
        Logo(page.items[kMenuLogo], m);
    else
        BottomBand(page, kBenchmarkBottomBand, m);
    ScrollbarBlock(page, m);
    ListRows(page, m);
    ResetListView(page);
    page.list.itemsInUse = ItemsInUse(page.list);
    // Every item's selected part is cleared, but the focus that ResetListView set on the first row
    // is kept.
    ClearSelection(page);
}

// --- memory and display pages -------------------------------------------------------------------

static void LayoutMemory(Page& page, const LayoutMetrics& m)
{
    PageItem* it = page.items;
    Background(page, m);
    PlainItem(it[kMemoryDescription], m.sx(20), m.sy(20) / 2, m.width, m.sy(70));
    Logo(it[kMemoryLogo], m);
    PlainItem(it[kMemoryFigure], 0, m.sy(70), m.width, m.sy(70) + m.sy(20));
    const int left = (m.width - m.iw(kImgButton)) / 2;
    const int top = it[kMemoryFigure].bounds.bottom + m.sy(6);
    PlainItem(it[kMemoryButton], left, top, left + m.iw(kImgButton), top + m.ih(kImgButton), kImgButton);
    it[kMemoryButton].pressed = 0;
    // The memory page always gives the keyboard focus to its button.
    page.focusItem = kMemoryButton;
    page.list.itemsInUse = kMemoryItems;
    ClearSelection(page);
}

static void LayoutDisplay(Page& page, const LayoutMetrics& m, const LayoutData& d)
{
    PageItem* it = page.items;
    Background(page, m);
    {
        const int left = m.sx(20), top = m.sy(20) / 2;
        PlainItem(it[kDisplayDescription], left, top, left + m.width, top + m.sy(20));
    }
    BottomBand(page, kDisplayBottomBand, m);
    const int y1 = it[kDisplayDescription].bounds.bottom;
    const int lineTop = y1 + m.sy(2);
    // Centres an image of the given height in the 20-unit line below the description, sy(2) lower.
    auto centredTop = [&](int image) { return y1 + (m.sy(20) - m.ih(image)) / 2 + m.sy(2); };

    // Left to right, the line holds the small caption, "-", the track, "+" and the large caption,
    // each starting at the previous item's right edge.
    PlainItem(it[kDisplaySmallCaption], m.sx(20), lineTop, m.sx(20) + m.sx(40), lineTop + m.sy(20));
    {
        const int left = it[kDisplaySmallCaption].bounds.right + m.sx(4) / 3;
        const int top = centredTop(kImgButtonSmall);
        PlainItem(it[kDisplayMinus], left, top, left + m.iw(kImgButtonSmall), top + m.ih(kImgButtonSmall),
                  kImgButtonSmall);
    }
    // The track is drawn at two thirds of its image's width.
    const int c = (2 * m.iw(kImgSliderBar)) / 3;
    {
        const int left = it[kDisplayMinus].bounds.right;
        const int top = centredTop(kImgSliderBar);
        PlainItem(it[kDisplayTrack], left, top, left + c, top + m.ih(kImgSliderBar), kImgSliderBar);
    }
    {
        const int top = centredTop(kImgSlider);
        // The knob is first placed at x 0 only to set its width; MoveGlyphCacheKnob then sets its
        // horizontal position from the current step.
        PlainItem(it[kDisplayKnob], 0, top, m.iw(kImgSlider), top + m.ih(kImgSlider), kImgSlider);
        MoveGlyphCacheKnob(page, d.glyphStep);
    }
    {
        const int left = it[kDisplayTrack].bounds.right;
        const int top = centredTop(kImgButtonSmall);
        PlainItem(it[kDisplayPlus], left, top, left + m.iw(kImgButtonSmall), top + m.ih(kImgButtonSmall),
                  kImgButtonSmall);
    }
    {
        const int left = it[kDisplayPlus].bounds.right;
        PlainItem(it[kDisplayLargeCaption], left, lineTop, left + m.sx(40), lineTop + m.sy(20));
    }
    {
        const int top = it[kDisplayLargeCaption].bounds.bottom + m.sy(2);
        PlainItem(it[kDisplayCacheText], m.sx(20), top, m.width, top + 2 * m.sy(20));
    }
    // The switch's line starts three times sy(2) below the cache text.
    const int toggleLine = it[kDisplayCacheText].bounds.bottom + 3 * m.sy(2);
    {
        const int left = m.sx(20);
        const int top = toggleLine + (m.sy(20) - m.ih(kImgToggleOn)) / 2;
        // The switch shows "on" while the platform's menu animation is off.
        PlainItem(it[kDisplayAnimationToggle], left, top, left + m.iw(kImgToggleOn), top + m.ih(kImgToggleOn),
                  d.animate != 0 ? kImgToggleOff : kImgToggleOn);
    }
    {
        const int left = it[kDisplayAnimationToggle].bounds.right + m.sx(4);
        PlainItem(it[kDisplayAnimationText], left, toggleLine, left + m.width, toggleLine + 2 * m.sy(20));
    }
    it[kDisplayMinus].pressed = 0;
    it[kDisplayPlus].pressed = 0;
    it[kDisplayAnimationToggle].pressed = 0;
    page.focusItem = kDisplayMinus;
    page.list.itemsInUse = kDisplayItems;
    ClearSelection(page);
}

void LayoutPageItems(Page& page, int pageIndex, bool rowsOnly, const LayoutMetrics& m, const LayoutData& d)
{
    // A rows-only layout does nothing on the menu, benchmark, memory and display pages.
    switch (pageIndex) {
    case kMenuPage:
    case kBenchmarkPage:
        if (!rowsOnly)
            LayoutPlainList(page, pageIndex, m);
        break;
    case kTasksPage:
        if (rowsOnly)
            TaskRowsOnly(page, m, d);
        else
            LayoutTasks(page, m, d);
        break;
    case kMemoryPage:
        if (!rowsOnly)
            LayoutMemory(page, m);
        break;
    case kDisplayPage:
        if (!rowsOnly)
            LayoutDisplay(page, m, d);
        break;
    case kStoragePage:
    case kAddonsPage:
        if (rowsOnly)
            ToggleRowParts(page, pageIndex, m);
        else
            LayoutToggleList(page, pageIndex, m);
        break;
    default:
        break;
    }
}

namespace {

// The figure areas of the laid-out rows whose task row (firstVisible + row) is wanted.
template <typename Wanted>
int FigureAreasOf(const Page& tasksPage, RECT* areas, int capacity, Wanted wanted)
{
    const PageList& list = tasksPage.list;
    const int first = FirstRowItem(list);
    int count = 0;
    // The search stops at the first row outside the items in use. Only rows with a CPU figure part
    // are reported, and at most capacity rectangles are written.
    for (int r = 0; r < RowCount(list) && count < capacity; ++r) {
        const int item = first + r;
        if (item < 0 || item >= list.itemsInUse || item >= kItemsPerPage)
            break;
        const PageItem& row = tasksPage.items[item];
        if (row.partCount > kPartCpuFigure && wanted(list.firstVisible + r))
            areas[count++] = row.parts[kPartCpuFigure].bounds;
    }
    return count;
}

}  // namespace

int CpuFigureAreas(const Page& tasksPage, RECT* areas, int capacity)
{
    return FigureAreasOf(tasksPage, areas, capacity, [](int) { return true; });
}

void FormatCpuFigure(double percent, wchar_t (&text)[kCpuFigureChars])
{
    // The figure is written with two decimals; swprintf truncates to kCpuFigureChars.
    swprintf(text, kCpuFigureChars, L"%.2f", percent);
}

int ChangedCpuFigureAreas(const Page& tasksPage, const double* before, const double* after, int rows, RECT* areas,
                          int capacity)
{
    // The comparison is done on the formatted text, so a change that does not alter two decimals
    // is not reported: 12.341 and 12.344 both show 12.34. Tasks outside 0..rows-1 are always
    // reported.
    return FigureAreasOf(tasksPage, areas, capacity, [&](int task) {
        if (task < 0 || task >= rows)
            return true;
        wchar_t was[kCpuFigureChars], now[kCpuFigureChars];
        FormatCpuFigure(before[task], was);
        FormatCpuFigure(after[task], now);
        return wcscmp(was, now) != 0;
    });
}
