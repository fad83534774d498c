// Taps: hit-testing the current page's items and parts, the pressed look, and the item actions.
#include "hit_test.h"

#include "navigation.h"

#include <initializer_list>

bool HitRect(const RECT& rect, int x, int y)
{
    // Because the right and bottom edges count as inside, a rectangle whose right is less than its
    // left never hits, while a zero-width rectangle (left == right) still hits on that one column.
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

// Returns the line relative to the first row item, not the item index; callers add FirstRowItem
// back. For example, with the first row item at 5, a tap inside item 7 gives 2. Lines past
// itemsInUse or past the item array are never tested, so a row count larger than what was laid out
// cannot reach stale items.
int HitRowAt(const Page& page, int x, int y)
{
    const int f = FirstRowItem(page.list);
    const int n = RowCount(page.list);
    for (int r = 0; r < n && f + r < page.list.itemsInUse && f + r < kItemsPerPage; ++r)
        if (HitRect(page.items[f + r].bounds, x, y))
            return r;
    return -1;
}

// The order of the parts array decides which part wins on a shared edge. Indices that are
// negative, at or past the item's partCount, or past the parts array are skipped without stopping
// the search.
int HitPartAt(const PageItem& item, int x, int y, const int* parts, int partCount)
{
    for (int i = 0; i < partCount; ++i) {
        const int p = parts[i];
        if (p >= 0 && p < item.partCount && p < kPartsPerItem && HitRect(item.parts[p].bounds, x, y))
            return p;
    }
    return -1;
}

namespace {

// Operations put their button's released look back themselves; a button whose operation did not
// (it stopped early, at the end of a range) must not stay drawn pushed.
void ReleaseImage(int32_t& image, int pushed, int released)
{
    // The image is changed only while it still shows the pushed look, so any other image an
    // operation chose is kept.
    if (image == pushed)
        image = released;
}

bool HitItem(const Page& page, int item, int x, int y)
{
    // Items at or past itemsInUse never hit, so a page that laid out fewer items cannot be hit
    // through the stale bounds of unused items.
    return item >= 0 && item < page.list.itemsInUse && HitRect(page.items[item].bounds, x, y);
}

// The list's up and down arrows; true when the tap asks for a whole-window repaint. *hit tells
// whether an arrow was under the pen.
bool TapScrollArrows(PageTable& table, PageHost& host, Page& page, int x, int y, bool down, bool refreshRows,
                     bool* hit)
{
    *hit = false;
    PageList& list = page.list;
    if (!list.scrollbarShown)
        return false;
    // The arrows sit just after the scrollbar item at firstRowItemPlain, which is the order in
    // which ScrollbarBlock in layout.cpp places them (bar, up, down).
    const int upItem = list.firstRowItemPlain + 1;
    const int downItem = upItem + 1;
    bool up;
    if (HitItem(page, upItem, x, y))
        up = true;
    else if (HitItem(page, downItem, x, y))
        up = false;
    else
        return false;
    *hit = true;
    PageItem& arrow = page.items[up ? upItem : downItem];
    // Pen-down only shows the pushed arrow and invalidates its rectangle; the scroll itself waits
    // for pen-up.
    if (down) {
        arrow.pressed = 1;
        arrow.image = up ? kImgScrollUpPushed : kImgScrollDownPushed;
        host.Invalidate(arrow.bounds);
        return false;
    }
    // The released look is set before the end test, so an arrow tapped at the end of the list does
    // not stay pushed.
    arrow.image = up ? kImgScrollUp : kImgScrollDown;
    const int n = RowCount(list);
    // For example, with firstVisible 3, 5 rows and 8 entries, 3 + 5 - 1 = 7 >= 7, so Down only
    // beeps. With 9 entries, 7 >= 8 is false, and the list moves to firstVisible 4.
    const bool atEnd = up ? list.firstVisible == 0 : list.firstVisible + n - 1 >= list.entryCount - 1;
    if (atEnd) {
        FollowSelection(page);
        host.Beep(kPageBeep);
        return false;
    }
    list.firstVisible += up ? -1 : 1;
    FollowSelection(page);
    // refreshRows re-lays the row parts for the entries that now show before the whole window is
    // repainted. The plain lists pass false because a rows-only layout of the menu and benchmark
    // pages does nothing.
    if (refreshRows)
        host.LayoutPage(table.currentPage, true);
    return true;
}

// Plain list rows (menu, benchmark): a tap beside the rows goes to the scroll arrows, pen-down
// on a row presses it, and pen-up on a row hands the row and its line to the page's action.
template <typename Action>
bool TapPlainRow(PageTable& table, PageHost& host, Page& page, int x, int y, bool down, Action action)
{
    // A miss on every row falls through to the arrows. The arrows' hit flag is not needed here,
    // because the return value alone decides the repaint.
    const int r = HitRowAt(page, x, y);
    if (r < 0) {
        bool hit;
        return TapScrollArrows(table, host, page, x, y, down, false, &hit);
    }
    PageItem& row = page.items[FirstRowItem(page.list) + r];
    if (down) {
        row.pressed = 1;
        return false;
    }
    // The action's return value is the whole-window repaint request; the row's pressed flag is
    // cleared later by HandleTap's sweep.
    return action(row, r);
}

bool TapMenu(PageTable& table, PageHost& host, Page& page, int x, int y, bool down)
{
    return TapPlainRow(table, host, page, x, y, down, [&](PageItem&, int r) {
        // The last menu entry always asks to restore the defaults. Every other entry hands
        // OpenPage the visible line r, not firstVisible + r.
        if (page.list.firstVisible + r == page.list.entryCount - 1)
            ConfirmRestoreDefaults(table, host);
        else
            OpenPage(table, host, r);
        return true;
    });
}

bool TapTasks(PageTable& table, PageHost& host, Page& page, int x, int y, bool down)
{
    const int r = HitRowAt(page, x, y);
    if (r >= 0) {
        const int item = FirstRowItem(page.list) + r;
        PageItem& row = page.items[item];
        // Only these four parts react to the pen. A tap on the icon, name, CPU figure, track or
        // knob acts as a tap on the row with no part.
        static const int kTappable[] = {kPartDatabase, kPartMinus, kPartPlus, kPartRun};
        const int part = HitPartAt(row, x, y, kTappable, 4);
        if (down) {
            row.pressed = 1;
            // Every part marks itself pressed, but only "-" and "+" get a pushed image and an
            // immediate repaint. The other parts' pressed flags are repainted only by the pen-up
            // sweep in HandleTap.
            if (part >= 0) {
                row.parts[part].pressed = 1;
                if (part == kPartMinus || part == kPartPlus) {
                    row.parts[part].image = kImgButtonSmallPushed;
                    RepaintPart(page, host, item, part);
                }
            }
            return false;
        }
        // part is -1 when the pen-up fell on the row but on none of the tappable parts; the
        // default branch then does nothing.
        switch (part) {
        case kPartDatabase:
            return host.AddDeleteTaskFromDataBase(row, r);
        case kPartMinus:
        case kPartPlus: {
            const bool full = host.ChangeTaskPriority(row, part, r);
            // The pushed image is put back after the priority change, whatever the change
            // returned, so a step that stopped at the end of the range does not leave the button
            // pushed.
            ReleaseImage(row.parts[part].image, kImgButtonSmallPushed, kImgButtonSmall);
            return full;
        }
        case kPartRun:
            return host.RunCloseTask(row, r);
        default:
            return false;
        }
    }
    // The three buttons are tested as a consecutive range of items: monitor, add, then anything
    // else in the range (refresh).
    for (int item = kTasksMonitorButton; item <= kTasksRefreshButton; ++item) {
        if (!HitItem(page, item, x, y))
            continue;
        PageItem& button = page.items[item];
        if (down) {
            button.pressed = 1;
            button.image = kImgButtonPushed;
            host.Invalidate(button.bounds);
            return false;
        }
        bool full = false;
        if (item == kTasksMonitorButton)
            full = host.ToggleMonitor(button);
        else if (item == kTasksAddButton)
            full = host.AddProgramToList(button);
        else
            full = host.RefreshProcessList(button);
        ReleaseImage(button.image, kImgButtonPushed, kImgButton);
        return full;
    }
    bool hit;
    // Unlike the plain lists, the tasks page asks for a rows-only layout after a scroll, so the
    // knob, database and run images follow the tasks that now show.
    return TapScrollArrows(table, host, page, x, y, down, true, &hit);
}

bool TapMemory(PageHost& host, Page& page, int x, int y, bool down)
{
    if (!HitItem(page, kMemoryButton, x, y))
        return false;
    PageItem& button = page.items[kMemoryButton];
    if (down) {
        button.pressed = 1;
        button.image = kImgButtonPushed;
        host.Invalidate(button.bounds);
        return false;
    }
    // A pen-up on the button always asks for a whole-window repaint after CloseAllTasks, whatever
    // that call does.
    host.CloseAllTasks(button);
    ReleaseImage(button.image, kImgButtonPushed, kImgButton);
    return true;
}

bool TapDisplay(PageHost& host, Page& page, int x, int y, bool down)
{
    for (int item : {kDisplayMinus, kDisplayPlus}) {
        if (!HitItem(page, item, x, y))
            continue;
        PageItem& button = page.items[item];
        if (down) {
            button.pressed = 1;
            button.image = kImgButtonSmallPushed;
            // Unlike the other buttons, pen-down on "-" or "+" returns true, so the whole window
            // is repainted at once instead of the button's rectangle alone.
            return true;
        }
        host.StepGlyphCacheLimit(button, item == kDisplayPlus);
        ReleaseImage(button.image, kImgButtonSmallPushed, kImgButtonSmall);
        return true;
    }
    if (HitItem(page, kDisplayAnimationToggle, x, y)) {
        PageItem& toggle = page.items[kDisplayAnimationToggle];
        // Pen-down on the switch keeps its image and only marks and invalidates it; the switch's
        // new state comes from ToggleAnimation on pen-up.
        if (down) {
            toggle.pressed = 1;
            host.Invalidate(toggle.bounds);
            return false;
        }
        return host.ToggleAnimation(toggle);
    }
    return false;
}

// Storage and add-ons pages: rows of toggles and texts.
bool TapToggleList(PageTable& table, PageHost& host, Page& page, int pageIndex, int x, int y, bool down)
{
    const int r = HitRowAt(page, x, y);
    if (r < 0) {
        bool hit;
        return TapScrollArrows(table, host, page, x, y, down, true, &hit);
    }
    const int item = FirstRowItem(page.list) + r;
    PageItem& row = page.items[item];
    const int entry = page.list.firstVisible + r;
    // A row counts as a toggle row only if ToggleRowParts gave it kToggleRowParts parts for the
    // entry it now shows; only part 0, the indicator, starts the setting change.
    const bool toggle = row.partCount == kToggleRowParts;
    static const int kIndicator[] = {0};
    const bool indicatorHit = toggle && HitPartAt(row, x, y, kIndicator, 1) == 0;
    if (down) {
        row.pressed = 1;
        if (indicatorHit)
            row.parts[0].pressed = 1;
        return false;
    }
    // On the storage page a pen-up on any row moves the keyboard selection there, even when no
    // action follows. This puts back the focus that HandleTap cleared at the start of the tap.
    if (pageIndex == kStoragePage) {
        page.list.selectedEntry = entry;
        page.list.savedPart = 0;
        row.selectedPart = 0;
        page.focusItem = item;
        if (indicatorHit)
            return host.ToggleStorageSetting(row, entry);
        if (entry == kStorageCleanEntry) {
            // The clean entry reacts to a tap anywhere on its row. It asks for a whole-window
            // repaint whatever the answer.
            if (host.AskYesNo(L"String56QK"))
                host.CleanBrowserData();
            return true;
        }
        return false;
    }
    if (toggle) {
        row.selectedPart = 0;
        // The add-ons page passes the visible line r, while the storage page passes the entry
        // index firstVisible + r.
        if (indicatorHit)
            return host.ToggleAddonSetting(row, r);
    }
    return false;
}

bool TapBenchmark(PageTable& table, PageHost& host, Page& page, int x, int y, bool down)
{
    return TapPlainRow(table, host, page, x, y, down,
                       [&](PageItem& row, int r) { return host.LaunchBenchmark(row, r); });
}

}  // namespace

void HandleTap(PageTable& table, PageHost& host, int x, int y, bool down)
{
    // An out-of-range current page falls back to the menu, and itemsInUse is capped so that the
    // loops below and in the tap handlers stay within the item array.
    if (table.currentPage < 0 || table.currentPage >= kPageCount)
        table.currentPage = kMenuPage;
    const int pageIndex = table.currentPage;
    Page& page = table.pages[pageIndex];
    if (page.list.itemsInUse > kItemsPerPage)
        page.list.itemsInUse = kItemsPerPage;

    // Every tap starts by clearing the keyboard focus and every item's selected part; a handler
    // such as the storage page's may set them again.
    page.focusItem = -1;
    for (int i = 0; i < page.list.itemsInUse; ++i)
        page.items[i].selectedPart = -1;

    bool full = false;
    switch (pageIndex) {
    case kMenuPage: full = TapMenu(table, host, page, x, y, down); break;
    case kTasksPage: full = TapTasks(table, host, page, x, y, down); break;
    case kMemoryPage: full = TapMemory(host, page, x, y, down); break;
    case kDisplayPage: full = TapDisplay(host, page, x, y, down); break;
    case kStoragePage:
    case kAddonsPage: full = TapToggleList(table, host, page, pageIndex, x, y, down); break;
    case kBenchmarkPage: full = TapBenchmark(table, host, page, x, y, down); break;
    default: break;
    }
    // A whole-window repaint ends the handling here, so the pressed flags are left as they are.
    if (full) {
        host.InvalidateAll();
        return;
    }
    // The marks set at pen-down stay until the matching pen-up.
    if (down)
        return;
    // The page the pen went up on (an action may have changed the current page).
    Page& now = table.pages[table.currentPage];
    // Each pressed item and part of the current page is cleared and its own rectangle invalidated,
    // so only what showed pressed is painted again.
    for (int i = 0; i < now.list.itemsInUse; ++i) {
        PageItem& item = now.items[i];
        if (item.pressed) {
            item.pressed = 0;
            host.Invalidate(item.bounds);
        }
        const int parts = item.partCount < kPartsPerItem ? item.partCount : kPartsPerItem;
        for (int p = 0; p < parts; ++p) {
            if (item.parts[p].pressed) {
                item.parts[p].pressed = 0;
                host.Invalidate(item.parts[p].bounds);
            }
        }
    }
}
