// Opening pages, the restore question, scrolling and focus moves over the page table.
#include "navigation.h"

#include "qk/debug_log.h"

bool PageRefreshesRows(int page)
{
    return page == kTasksPage || page == kStoragePage || page == kAddonsPage;
}

static bool ValidItem(int item)
{
    return item >= 0 && item < kItemsPerPage;
}

void RepaintItem(const Page& page, PageHost& host, int item)
{
    if (ValidItem(item))
        host.Invalidate(page.items[item].bounds);
}

void RepaintPart(const Page& page, PageHost& host, int item, int part)
{
    if (ValidItem(item) && part >= 0 && part < kPartsPerItem)
        host.Invalidate(page.items[item].parts[part].bounds);
}

bool OpenPage(PageTable& table, PageHost& host, int row)
{
    const Page& menu = table.pages[kMenuPage];
    const int entry = menu.list.firstVisible + row;
    // Only the first six menu entries name a page; anything else would index past the table.
    if (row < 0 || entry < 0 || entry >= kPageCount - 1) {
        DebugLog(kLogMain, L"OpenPage: line %d (entry %d) opens no page", row, entry);
        return false;
    }
    // The +1 skips the menu page itself: entry 0 opens kTasksPage and entry 5 opens
    // kBenchmarkPage.
    table.currentPage = entry + 1;
    DebugLog(kLogMain, L"currp %d", table.currentPage);
    host.LayoutPage(table.currentPage, false);
    return true;
}

bool ConfirmRestoreDefaults(PageTable& table, PageHost& host)
{
    host.Beep(kPageBeep);
    if (host.AskYesNo(L"String38QK")) {
        // The settings are reverted before any page is rebuilt, so the labels and toggle states
        // that InitPage reads already show the defaults.
        host.RevertToDefaultRegistryKeys();
        for (int page = 0; page < kPageCount; ++page)
            host.InitPage(page);
        // InitPage scrolls the current page's list to its top; lay it out again so that its focus
        // names the row that shows the selected entry.
        host.LayoutPage(table.currentPage, false);
    }
    // This runs on No as well as on Yes.
    host.SetResetNeeded();
    return true;
}

bool ScrollList(PageTable& table, PageHost& host, bool up, bool refreshRows)
{
    Page& page = table.pages[table.currentPage];
    PageList& list = page.list;
    const int n = RowCount(list);
    // With entryCount 10, four rows and firstVisible 6, we get 6 + 4 >= 10, so scrolling down
    // beeps. With firstVisible 5 the list moves on to 6.
    const bool atEnd = up ? list.firstVisible <= 0 : list.firstVisible + n >= list.entryCount;
    if (atEnd) {
        host.Beep(kPageBeep);
        return false;
    }
    const int step = up ? -1 : 1;
    list.firstVisible += step;
    // The selection moves with the list, and focusItem does not change, so the focused row item
    // now shows the next entry.
    list.selectedEntry += step;
    if (refreshRows)
        host.LayoutPage(table.currentPage, true);
    return true;
}

void FollowSelection(Page& page)
{
    const PageList& list = page.list;
    const int n = RowCount(list);
    const int s = list.selectedEntry;
    // The selected entry must lie in the visible window: with firstVisible 3 and four rows that is
    // entries 3 to 6, and entry 5 puts the focus on item f + 2. Outside that window the focus is
    // left as it was.
    if (n > 0 && s >= list.firstVisible && s <= list.firstVisible + n - 1) {
        page.focusItem = FirstRowItem(list) + s - list.firstVisible;
        // This restores the part that MoveFocusRow or EnterList saved in the list.
        page.items[page.focusItem].selectedPart = list.savedPart;
    }
}

void MoveFocusRow(Page& page, PageHost& host, bool up)
{
    const int old = page.focusItem;
    if (!ValidItem(old))
        return;
    const int next = old + (up ? -1 : 1);
    // ValidItem only checks the fixed item array, not itemsInUse or the list's ends; the caller
    // must check that the row exists.
    if (!ValidItem(next))
        return;
    // The selected part is carried to the new row and saved in the list, so a chosen button stays
    // chosen as the focus moves.
    const int part = page.items[old].selectedPart;
    page.focusItem = next;
    page.list.selectedEntry += up ? -1 : 1;
    page.items[next].selectedPart = part;
    page.list.savedPart = part;
    RepaintItem(page, host, old);
    RepaintItem(page, host, next);
}

void EnterList(Page& page, PageHost& host, bool last)
{
    PageList& list = page.list;
    const int n = RowCount(list);
    if (n == 0) {
        host.Beep(kPageBeep);
        return;
    }
    const int old = page.focusItem;
    const int f = FirstRowItem(list);
    if (last) {
        // For example, with firstVisible 2 and five rows, this selects entry 6 and focuses item f
        // + 4.
        list.selectedEntry = list.firstVisible + n - 1;
        page.focusItem = f + n - 1;
    } else {
        list.selectedEntry = list.firstVisible;
        page.focusItem = f;
    }
    // Either end starts on part 0 and forgets any saved part.
    list.savedPart = 0;
    page.items[page.focusItem].selectedPart = 0;
    // old may be -1, meaning no focus; RepaintItem then repaints nothing.
    RepaintItem(page, host, old);
    RepaintItem(page, host, page.focusItem);
}

void MoveFocusTo(Page& page, PageHost& host, int item)
{
    if (!ValidItem(item))
        return;
    const int old = page.focusItem;
    page.focusItem = item;
    RepaintItem(page, host, old);
    RepaintItem(page, host, item);
}
