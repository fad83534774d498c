// Keys: focus movement over the current page, list scrolling at the row ends, Enter actions, and
// the released look on Enter's key-up.
#include "keys.h"

#include "navigation.h"
#include "qk/debug_log.h"

namespace {

// None covers every key that is not an arrow, Enter included.
enum class Dir { None, Left, Up, Right, Down };

Dir DirOf(UINT key)
{
    switch (key) {
    case VK_LEFT: return Dir::Left;
    case VK_UP: return Dir::Up;
    case VK_RIGHT: return Dir::Right;
    case VK_DOWN: return Dir::Down;
    default: return Dir::None;
    }
}

bool Backwards(Dir d)
{
    // In lists, Left acts as Up and Right acts as Down.
    return d == Dir::Up || d == Dir::Left;
}

// A key pressed while no item has the focus brings it back to the selected entry, scrolling the
// list so that the entry shows.
void RestoreLostFocus(PageTable& table, PageHost& host, Page& page)
{
    PageList& list = page.list;
    const int n = RowCount(list);
    const int f = FirstRowItem(list);
    // The selected entry is clamped to 0..entryCount-1, tested upper bound first, so an empty list
    // ends with 0 rather than -1.
    int s = list.selectedEntry;
    if (s > list.entryCount - 1)
        s = list.entryCount - 1;
    if (s < 0)
        s = 0;
    list.selectedEntry = s;
    const int before = list.firstVisible;
    // The list shows the selected entry as its first row, unless that would scroll past the last
    // full screen. For example, with 10 entries and 4 rows, entry 8 gives firstVisible 6 and focus
    // on the third row (f + 2), while entry 3 gives firstVisible 3 and focus on f.
    if (s > list.entryCount - n) {
        list.firstVisible = list.entryCount - n;
        page.focusItem = f + s - (list.entryCount - n);
    } else {
        list.firstVisible = s;
        page.focusItem = f;
    }
    // Putting back savedPart lets a task row show the part that was last chosen with Left or
    // Right.
    if (page.focusItem >= 0 && page.focusItem < kItemsPerPage)
        page.items[page.focusItem].selectedPart = list.savedPart;
    // Rows are laid out again only when the scroll position actually changed.
    if (list.firstVisible != before && PageRefreshesRows(table.currentPage))
        host.LayoutPage(table.currentPage, true);
}

// Up/Left and Down/Right over the rows of a list: row to row, then the list scrolls, then a beep.
bool MoveInList(PageTable& table, PageHost& host, Page& page, bool up, bool refreshRows)
{
    const PageList& list = page.list;
    const int i = page.focusItem;
    const int f = FirstRowItem(list);
    const int n = RowCount(list);
    // Up scrolls only from the first row and Down only from the last. Down tests the selected
    // entry rather than firstVisible: for example, with 6 entries, firstVisible 2 and 4 rows, a
    // selected entry of 5 beeps.
    if (up) {
        if (i > f) {
            MoveFocusRow(page, host, true);
            return false;
        }
        if (list.firstVisible > 0)
            return ScrollList(table, host, true, refreshRows);
    } else {
        if (i < f + n - 1) {
            MoveFocusRow(page, host, false);
            return false;
        }
        if (list.selectedEntry < list.entryCount - 1)
            return ScrollList(table, host, false, refreshRows);
    }
    host.Beep(kPageBeep);
    return false;
}

bool KeyMenu(PageTable& table, PageHost& host, Page& page, Dir dir, UINT key)
{
    // Keys do nothing while the focus is not on a visible row, which covers the logo and the
    // arrows.
    const int r = RowOfItem(page, page.focusItem);
    if (r < 0)
        return false;
    if (key == VK_RETURN) {
        // Enter follows the same entry rule as a tap: the last entry asks to restore the defaults,
        // and every other entry opens the page for visible line r.
        if (page.list.firstVisible + r == page.list.entryCount - 1)
            ConfirmRestoreDefaults(table, host);
        else
            OpenPage(table, host, r);
        return true;
    }
    if (dir == Dir::None)
        return false;
    return MoveInList(table, host, page, Backwards(dir), false);
}

bool KeyBenchmark(PageTable& table, PageHost& host, Page& page, Dir dir, UINT key)
{
    const int r = RowOfItem(page, page.focusItem);
    if (r < 0)
        return false;
    if (key == VK_RETURN) {
        PageItem& row = page.items[page.focusItem];
        // The pressed flag set here is not cleared by KeyUp, which handles only the tasks, memory
        // and display pages.
        row.pressed = 1;
        return host.LaunchBenchmark(row, r);
    }
    if (dir == Dir::None)
        return false;
    return MoveInList(table, host, page, Backwards(dir), false);
}

bool KeyToggleList(PageTable& table, PageHost& host, Page& page, int pageIndex, Dir dir, UINT key)
{
    const int r = RowOfItem(page, page.focusItem);
    if (r < 0)
        return false;
    PageItem& row = page.items[page.focusItem];
    const int entry = page.list.firstVisible + r;
    if (key == VK_RETURN) {
        // Any row with more than one part is treated as a toggle. The storage page passes the
        // entry index and the add-ons page passes the visible line r, as taps do.
        if (row.partCount > 1) {
            row.pressed = 1;
            row.parts[0].pressed = 1;
            if (pageIndex == kStoragePage)
                return host.ToggleStorageSetting(row, entry);
            return host.ToggleAddonSetting(row, r);
        }
        if (pageIndex == kStoragePage && entry == kStorageCleanEntry) {
            if (host.AskYesNo(L"String56QK"))
                host.CleanBrowserData();
            return true;
        }
        return false;
    }
    if (dir == Dir::None)
        return false;
    // Both toggle pages ask for a rows-only layout after a scroll, so the indicators and labels
    // follow the entries that now show.
    return MoveInList(table, host, page, Backwards(dir), true);
}

bool EnterOnButton(PageHost& host, Page& page, int item)
{
    PageItem& button = page.items[item];
    // The pushed look is painted before the action runs. KeyUp restores the released look on
    // Enter's key-up.
    button.pressed = 1;
    button.image = kImgButtonPushed;
    RepaintItem(page, host, item);
    if (item == kTasksMonitorButton)
        return host.ToggleMonitor(button);
    if (item == kTasksAddButton)
        return host.AddProgramToList(button);
    return host.RefreshProcessList(button);
}

bool KeyTasksRow(PageTable& table, PageHost& host, Page& page, int r, Dir dir, UINT key)
{
    const int item = page.focusItem;
    PageItem& row = page.items[item];
    const PageList& list = page.list;
    const int f = FirstRowItem(list);
    const int n = RowCount(list);
    if (key == VK_RETURN) {
        // Enter acts on the row's selected part; the row itself (-1) and any other part do
        // nothing.
        const int part = row.selectedPart;
        if (part == kPartDatabase) {
            row.parts[kPartDatabase].pressed = 1;
            return host.AddDeleteTaskFromDataBase(row, r);
        }
        if (part == kPartMinus || part == kPartPlus) {
            row.parts[part].pressed = 1;
            row.parts[part].image = kImgButtonSmallPushed;
            RepaintPart(page, host, item, part);
            return host.ChangeTaskPriority(row, part, r);
        }
        if (part == kPartRun) {
            DebugLog(kLogMain, L"return");
            row.parts[kPartRun].pressed = 1;
            return host.RunCloseTask(row, r);
        }
        return false;
    }
    // Past the first row with nothing left to scroll, Up leaves the list for the refresh button,
    // and Down past the end goes to the monitor button. The row's selected part is reset to 0
    // before it loses the focus.
    switch (dir) {
    case Dir::Up:
        if (item > f) {
            MoveFocusRow(page, host, true);
            return false;
        }
        if (list.firstVisible > 0)
            return ScrollList(table, host, true, true);
        row.selectedPart = 0;
        MoveFocusTo(page, host, kTasksRefreshButton);
        return false;
    case Dir::Down:
        if (item < f + n - 1) {
            MoveFocusRow(page, host, false);
            return false;
        }
        if (list.selectedEntry < list.entryCount - 1)
            return ScrollList(table, host, false, true);
        row.selectedPart = 0;
        MoveFocusTo(page, host, kTasksMonitorButton);
        return false;
    case Dir::Left:
    case Dir::Right: {
        // Left and Right step through the four tappable parts in a cycle. The old part is
        // repainted only when it was a valid index, so moving on from -1 paints only the new part.
        const int old = row.selectedPart;
        const int next = NextTaskPart(old, dir == Dir::Right);
        row.selectedPart = next;
        // Remembered here too, not only on row moves: the focus brought back after scrolling or a
        // tap shows the part the owner chose last.
        page.list.savedPart = next;
        if (old >= 0 && old < row.partCount)
            RepaintPart(page, host, item, old);
        RepaintPart(page, host, item, next);
        return false;
    }
    default:
        return false;
    }
}

bool KeyTasks(PageTable& table, PageHost& host, Page& page, Dir dir, UINT key)
{
    const int item = page.focusItem;
    const int r = RowOfItem(page, item);
    if (r >= 0)
        return KeyTasksRow(table, host, page, r, dir, key);

    // Among the buttons, Left and Right step to the previous or next item number, which needs
    // monitor, add and refresh to be consecutive. Left from the first button and Right or Down
    // from the last go back into the list; Up from any button goes back into the list.
    if (item == kTasksMonitorButton || item == kTasksAddButton || item == kTasksRefreshButton) {
        if (key == VK_RETURN)
            return EnterOnButton(host, page, item);
        switch (dir) {
        case Dir::Up: EnterList(page, host, true); break;
        case Dir::Left:
            if (item == kTasksMonitorButton)
                EnterList(page, host, true);
            else
                MoveFocusTo(page, host, item - 1);
            break;
        case Dir::Right:
        case Dir::Down:
            if (item == kTasksRefreshButton)
                EnterList(page, host, false);
            else
                MoveFocusTo(page, host, item + 1);
            break;
        default: break;
        }
        return false;
    }

    // An empty list leaves the focus on the first-row item, which shows no row: the arrows lead
    // from there to the buttons, as they would from the end of a list.
    if (item == FirstRowItem(page.list) && RowCount(page.list) == 0) {
        if (dir == Dir::Up)
            MoveFocusTo(page, host, kTasksRefreshButton);
        else if (dir == Dir::Down)
            MoveFocusTo(page, host, kTasksMonitorButton);
    }
    return false;
}

// Only Enter on the button acts. The pushed image set here is put back by KeyUp.
bool KeyMemory(PageHost& host, Page& page, UINT key)
{
    if (page.focusItem != kMemoryButton || key != VK_RETURN)
        return false;
    PageItem& button = page.items[kMemoryButton];
    button.pressed = 1;
    button.image = kImgButtonPushed;
    host.CloseAllTasks(button);
    return true;
}

bool KeyDisplay(PageHost& host, Page& page, Dir dir, UINT key)
{
    const int item = page.focusItem;
    if (key == VK_RETURN) {
        if (item == kDisplayMinus || item == kDisplayPlus) {
            PageItem& button = page.items[item];
            button.pressed = 1;
            button.image = kImgButtonSmallPushed;
            host.StepGlyphCacheLimit(button, item == kDisplayPlus);
            // A whole-window repaint is always requested, so the knob's new position shows.
            return true;
        }
        if (item == kDisplayAnimationToggle) {
            page.items[item].pressed = 1;
            return host.ToggleAnimation(page.items[item]);
        }
        return false;
    }
    // Focus moves among the three items: from "-", Right goes to "+" and any other arrow to the
    // switch; from "+", Up or Left goes to "-" and Right or Down to the switch; from the switch,
    // Left or Right goes to "+" and Up or Down to "-".
    int next = -1;
    if (item == kDisplayMinus) {
        next = dir == Dir::Right ? kDisplayPlus : kDisplayAnimationToggle;
    } else if (item == kDisplayPlus) {
        next = (dir == Dir::Up || dir == Dir::Left) ? kDisplayMinus : kDisplayAnimationToggle;
    } else if (item == kDisplayAnimationToggle) {
        next = (dir == Dir::Left || dir == Dir::Right) ? kDisplayPlus : kDisplayMinus;
    }
    if (dir != Dir::None && next >= 0)
        MoveFocusTo(page, host, next);
    return false;
}

// Enter's key-up gives the pushed buttons their released look back.
void KeyUp(Page& page, PageHost& host, int pageIndex, UINT key)
{
    // Only Enter's key-up changes anything. A focus outside the item array is ignored, so an index
    // of -1 left by a tap is never dereferenced.
    if (key != VK_RETURN)
        return;
    const int item = page.focusItem;
    if (item < 0 || item >= kItemsPerPage)
        return;
    PageItem& it = page.items[item];
    switch (pageIndex) {
    case kTasksPage:
        // For a task row only "-" and "+" go back to the released look; the other parts keep their
        // pressed flags here.
        if (RowOfItem(page, item) >= 0) {
            const int part = it.selectedPart;
            // "+" as well as "-": an operation that stopped at the end of the range leaves its
            // button pushed otherwise.
            if (part == kPartMinus || part == kPartPlus) {
                it.parts[part].pressed = 0;
                it.parts[part].image = kImgButtonSmall;
                RepaintPart(page, host, item, part);
            }
        } else if (item >= kTasksMonitorButton && item <= kTasksRefreshButton) {
            it.pressed = 0;
            it.image = kImgButton;
            RepaintItem(page, host, item);
        }
        break;
    case kMemoryPage:
        if (item == kMemoryButton) {
            it.pressed = 0;
            it.image = kImgButton;
            RepaintItem(page, host, item);
        }
        break;
    case kDisplayPage:
        if (item == kDisplayMinus || item == kDisplayPlus) {
            it.pressed = 0;
            it.image = kImgButtonSmall;
            RepaintItem(page, host, item);
        }
        break;
    default:
        break;
    }
}

}  // namespace

int NextTaskPart(int part, bool right)
{
    // Stepping by 3 modulo 4 is one step back. For example, Left on the first entry of the cycle
    // gives the last one.
    static const int kCycle[] = {kPartDatabase, kPartMinus, kPartPlus, kPartRun};
    for (int i = 0; i < 4; ++i)
        if (kCycle[i] == part)
            return kCycle[(i + (right ? 1 : 3)) % 4];
    // An unknown part, including -1 for no part, leads to the database part in both directions.
    return kPartDatabase;
}

void HandleKey(PageTable& table, PageHost& host, UINT message, UINT key)
{
    if (table.currentPage < 0 || table.currentPage >= kPageCount)
        table.currentPage = kMenuPage;
    const int pageIndex = table.currentPage;
    Page& page = table.pages[pageIndex];
    // Key-up goes straight to KeyUp, which checks the focus itself. Any message other than
    // key-down or key-up is ignored.
    if (message == WM_KEYUP) {
        KeyUp(page, host, pageIndex, key);
        return;
    }
    if (message != WM_KEYDOWN)
        return;
    const Dir dir = DirOf(key);
    // With no valid focus, an arrow on a list page brings the focus back. Enter only repaints the
    // window; keys on the memory and display pages do nothing.
    if (page.focusItem < 0 || page.focusItem >= kItemsPerPage) {
        page.focusItem = -1;
        if (!IsListPage(pageIndex))
            return;  // memory and display pages: keys do nothing without a focus
        if (dir != Dir::None)
            RestoreLostFocus(table, host, page);
        host.InvalidateAll();
        return;
    }
    bool full = false;
    switch (pageIndex) {
    case kMenuPage: full = KeyMenu(table, host, page, dir, key); break;
    case kTasksPage: full = KeyTasks(table, host, page, dir, key); break;
    case kMemoryPage: full = KeyMemory(host, page, key); break;
    case kDisplayPage: full = KeyDisplay(host, page, dir, key); break;
    case kStoragePage:
    case kAddonsPage: full = KeyToggleList(table, host, page, pageIndex, dir, key); break;
    case kBenchmarkPage: full = KeyBenchmark(table, host, page, dir, key); break;
    default: break;
    }
    // Each key handler's true result becomes a single whole-window repaint.
    if (full)
        host.InvalidateAll();
}
