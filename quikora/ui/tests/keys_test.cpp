// Keys: focus movement, the tasks page's part cycle and its buttons, list ends, scrolling with the
// selection, the restored focus, Enter actions and the released look on key-up.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "ui/hit_test.h"
#include "ui/keys.h"
#include "ui/navigation.h"

using namespace qktest;

using Fixture = PageFixture;

// The first loop checks NextTaskPart alone: Right goes 0, 5, 8, 9 and back to 0, Left goes the
// other way, and a part outside the cycle (-1 or 3) leads to 0 in either direction. The second
// half drives the same cycle through key presses on a tasks page with three rows.
TEST(Keys, TaskPartCycle)
{
    // One step of the cycle: the part before the key, whether the key was Right, and the part
    // expected after it.
    struct Row {
        int from;
        bool right;
        int to;
    } rows[] = {{0, true, 5}, {5, true, 8}, {8, true, 9}, {9, true, 0}, {0, false, 9},
                {9, false, 8}, {8, false, 5}, {5, false, 0}, {-1, true, 0}, {3, false, 0}};
    for (const Row& row : rows) {
        // The trace names the start part and direction, so a failing row can be told apart from
        // the others.
        SCOPED_TRACE(std::to_string(row.from) + (row.right ? " right" : " left"));
        EXPECT_EQ(NextTaskPart(row.from, row.right), row.to);
    }

    Fixture f(3);
    f.Open(kTasksPage);
    Page& page = f.page();
    // Three tasks need no scrollbar, so the first row is item 6 and takes the focus when the page
    // opens.
    ASSERT_EQ(page.focusItem, 6);
    std::vector<int> seen{page.items[6].selectedPart};
    for (int i = 0; i < 4; ++i) {
        f.Press(VK_RIGHT);
        seen.push_back(page.items[6].selectedPart);
    }
    // The start value plus one value per press: four Rights visit every part and wrap back to 0.
    EXPECT_EQ(seen, (std::vector<int>{0, 5, 8, 9, 0}));
    // Four presses times two areas gives eight repainted areas.
    EXPECT_EQ(f.host.repainted.size(), 8u) << "old and new part each time";
    f.Press(VK_LEFT);
    // Left from part 0 wraps to the last part of the cycle, 9.
    EXPECT_EQ(page.items[6].selectedPart, 9);
    // The list keeps the row's selected part in savedPart as well, so both must read 9.
    EXPECT_EQ(page.list.savedPart, 9);
}

// Down moves to item 7, the row of entry 1. Two Rights go 0 to 5 to 8, which is the "+" part, and
// Enter on it records ChangePriority with a = kPartPlus and b = 1.
TEST(Keys, TasksEnterStartsTheSelectedPart)
{
    Fixture f(3);
    f.Open(kTasksPage);
    Page& page = f.page();
    f.Press(VK_DOWN);  // line 1
    f.Press(VK_RIGHT);
    f.Press(VK_RIGHT);  // "+"
    ASSERT_EQ(page.items[7].selectedPart, kPartPlus);
    // Key-down and key-up go through HandleKey separately, so the pushed image can be checked
    // between them.
    HandleKey(*f.table, f.host, WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(page.items[7].parts[kPartPlus].image, kImgButtonSmallPushed);
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "ChangePriority");
    EXPECT_EQ(f.host.calls[0].a, kPartPlus);
    EXPECT_EQ(f.host.calls[0].b, 1);
    HandleKey(*f.table, f.host, WM_KEYUP, VK_RETURN);
    EXPECT_EQ(page.items[7].parts[kPartPlus].image, kImgButtonSmall) << "released on key-up";

    // From part 8, Right goes to 9, which is the run indicator.
    f.Press(VK_RIGHT);  // run indicator
    // The records are cleared so that calls holds only what this Enter records.
    f.host.ClearRecords();
    f.Press(VK_RETURN);
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "RunClose");
    // From 9, Right wraps to 0, which is the database indicator.
    f.Press(VK_RIGHT);  // database indicator
    f.host.ClearRecords();
    f.Press(VK_RETURN);
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "AddDelete");
}

// Seven tasks need more than the five rows that fit, so items 6 to 8 go to the scrollbar and its
// arrows and rows start at item 9. The list ends then hand the focus to the buttons: Up from the
// top row goes to refresh, Down from the last entry goes to monitor.
TEST(Keys, TasksListEndsLeadToTheButtons)
{
    Fixture f(7);  // 5 rows of 7 tasks: scrollbar, rows from item 9
    f.Open(kTasksPage);
    Page& page = f.page();
    ASSERT_EQ(page.focusItem, 9);
    f.Press(VK_RIGHT);  // part 5 selected
    // Up on the first task at the top: to the refresh button.
    f.Press(VK_UP);
    EXPECT_EQ(page.focusItem, kTasksRefreshButton);
    // Leaving the row resets its selected part to 0.
    EXPECT_EQ(page.items[9].selectedPart, 0);
    // Down through the list: rows, then scrolling with refreshed rows, then the monitor button.
    f.Press(VK_RIGHT);  // from refresh: into the list, first row
    EXPECT_EQ(page.focusItem, 9);
    f.host.ClearRecords();
    // Four Downs move the focus down the five rows without scrolling: from item 9 to item 13,
    // entries 0 to 4.
    for (int i = 0; i < 4; ++i)
        f.Press(VK_DOWN);
    EXPECT_EQ(page.focusItem, 13);
    EXPECT_EQ(page.list.selectedEntry, 4);
    EXPECT_EQ(page.list.firstVisible, 0);
    // Each further Down scrolls by one entry and keeps the focus on the last row, so after two
    // presses firstVisible is 2 and entry 6 is selected.
    f.Press(VK_DOWN);
    f.Press(VK_DOWN);
    EXPECT_EQ(page.list.firstVisible, 2) << "the list scrolls under the focused last row";
    EXPECT_EQ(page.focusItem, 13);
    EXPECT_EQ(page.list.selectedEntry, 6);
    // Each scroll lays out the rows once and repaints the whole page once, so two scrolls give two
    // of each.
    EXPECT_EQ(f.host.Calls("LayoutRows"), 2);
    EXPECT_EQ(f.host.fullRepaints, 2);
    // Entry 6 is the last of seven, so Down leaves the list for the monitor button and does not
    // scroll.
    f.Press(VK_DOWN);
    EXPECT_EQ(page.focusItem, kTasksMonitorButton) << "Down from the last task";
    EXPECT_EQ(page.list.firstVisible, 2);
    EXPECT_TRUE(f.host.beeps.empty());
}

// Items 3, 4 and 5 are the three buttons, and Enter on them records ToggleMonitor, AddProgram and
// Refresh. With three tasks the rows are items 6 to 8. Up from any button, and Left from item 3,
// go to the last visible row. Right and Down step 3 to 4 to 5, then into the first row.
TEST(Keys, TasksButtonsTable)
{
    struct Row {
        int from;
        UINT key;
        int to;  // -1: the list's last visible row, -2: its first
    } rows[] = {{3, VK_UP, -1},    {3, VK_LEFT, -1}, {3, VK_RIGHT, 4}, {3, VK_DOWN, 4},
                {4, VK_UP, -1},    {4, VK_LEFT, 3},  {4, VK_RIGHT, 5}, {4, VK_DOWN, 5},
                {5, VK_UP, -1},    {5, VK_LEFT, 4},  {5, VK_RIGHT, -2}, {5, VK_DOWN, -2}};
    for (const Row& row : rows) {
        SCOPED_TRACE("item " + std::to_string(row.from) + " key " + std::to_string(row.key));
        Fixture f(3);
        f.Open(kTasksPage);
        Page& page = f.page();
        // The focus is set directly, so each row of the table starts from a fresh page with the
        // focus on the given button.
        page.focusItem = row.from;
        f.Press(row.key);
        // The codes turn into items: -1 gives 8 (first row 6 plus 2, the last of three rows) and
        // -2 gives 6.
        const int want = row.to == -1 ? 6 + 2 : row.to == -2 ? 6 : row.to;
        EXPECT_EQ(page.focusItem, want);
        if (row.to < 0) {
            // Going into the list also selects that row's entry (2 for the last row, 0 for the
            // first) and its first part.
            EXPECT_EQ(page.list.selectedEntry, row.to == -1 ? 2 : 0);
            EXPECT_EQ(page.items[want].selectedPart, 0);
        }
        EXPECT_EQ(f.host.repainted.size(), 2u) << "old and new item";
    }
    // The expected call for each button, indexed by item minus 3.
    const char* calls[] = {"ToggleMonitor", "AddProgram", "Refresh"};
    for (int item = 3; item <= 5; ++item) {
        SCOPED_TRACE("Enter on " + std::to_string(item));
        Fixture f(3);
        f.Open(kTasksPage);
        f.page().focusItem = item;
        HandleKey(*f.table, f.host, WM_KEYDOWN, VK_RETURN);
        // While the key is down the button shows kImgButtonPushed, and key-up restores kImgButton.
        EXPECT_EQ(f.page().items[item].image, kImgButtonPushed);
        ASSERT_EQ(f.host.calls.size(), 1u);
        EXPECT_EQ(f.host.calls[0].name, calls[item - 3]);
        HandleKey(*f.table, f.host, WM_KEYUP, VK_RETURN);
        EXPECT_EQ(f.page().items[item].image, kImgButton);
    }
}

// With no tasks the focus still names item 6, though no row is laid out there. Down reaches the
// monitor button, but Up has no row to go to, so it beeps once and leaves the focus where it is.
TEST(Keys, EmptyTaskListStillReachesTheButtons)
{
    Fixture f(0);
    f.Open(kTasksPage);
    ASSERT_EQ(f.page().focusItem, 6);
    f.Press(VK_DOWN);
    EXPECT_EQ(f.page().focusItem, kTasksMonitorButton);
    f.Press(VK_UP);  // into a list without rows: beep, stay
    EXPECT_EQ(f.page().focusItem, kTasksMonitorButton);
    EXPECT_EQ(f.host.beeps.size(), 1u);
}

// Each row puts the focus on a row at one end of the page's list. Example: menu with firstVisible
// 2 and row 4 focuses entry 6, the last of seven, and storage with firstVisible 1 and row 5
// focuses entry 6 as well. A key pointing past that end must beep and change nothing.
TEST(Keys, ArrowsAtTheListEndsBeepAndKeepTheList)
{
    struct Row {
        int page;
        UINT key;
        // The offset of the focused row from the page's first row item.
        int beforeFocusRow;   // row focused before the key
        int firstVisible;
    } rows[] = {{kMenuPage, VK_UP, 0, 0},        {kMenuPage, VK_LEFT, 0, 0},     {kMenuPage, VK_DOWN, 4, 2},
                {kMenuPage, VK_RIGHT, 4, 2},     {kStoragePage, VK_UP, 0, 0},    {kStoragePage, VK_DOWN, 5, 1},
                {kAddonsPage, VK_DOWN, 2, 0},    {kAddonsPage, VK_UP, 0, 0},     {kBenchmarkPage, VK_DOWN, 2, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE("page " + std::to_string(row.page) + " key " + std::to_string(row.key));
        Fixture f;
        f.Open(row.page);
        Page& page = f.page();
        const int first = FirstRowItem(page.list);
        page.list.firstVisible = row.firstVisible;
        page.focusItem = first + row.beforeFocusRow;
        // The selection is set to the entry that this row shows, so focus and selection agree
        // before the key.
        page.list.selectedEntry = row.firstVisible + row.beforeFocusRow;
        // The rows are laid out for the chosen firstVisible, and the records are cleared
        // afterwards so that only the key's effects are counted.
        f.host.LayoutPage(row.page, true);
        f.host.ClearRecords();
        f.Press(row.key);
        // Exactly one beep is recorded, with the value 1.
        EXPECT_EQ(f.host.beeps, (std::vector<UINT>{1u}));
        EXPECT_EQ(page.list.firstVisible, row.firstVisible);
        EXPECT_EQ(page.focusItem, first + row.beforeFocusRow);
        // No full repaint happens, because nothing scrolled.
        EXPECT_EQ(f.host.fullRepaints, 0);
    }
}

// The menu has seven entries in five rows starting at item 6. Four Downs reach item 10, entry 4.
// Right then acts as Down and scrolls by one, and Enter on entry 5 opens the benchmark page.
TEST(Keys, MenuMovesAndScrollsWithTheSelection)
{
    Fixture f;
    Page& menu = f.page();
    for (int i = 0; i < 4; ++i)
        f.Press(VK_DOWN);
    EXPECT_EQ(menu.focusItem, 10);
    EXPECT_EQ(menu.list.selectedEntry, 4);
    f.Press(VK_RIGHT);
    EXPECT_EQ(menu.list.firstVisible, 1) << "Right moves as Down";
    EXPECT_EQ(menu.focusItem, 10);
    EXPECT_EQ(menu.list.selectedEntry, 5);
    // Scrolling the menu calls LayoutRows no times, while scrolling tasks and storage calls it
    // once per scroll.
    EXPECT_EQ(f.host.Calls("LayoutRows"), 0) << "menu rows need no refresh";
    f.Press(VK_RETURN);
    EXPECT_EQ(f.table->currentPage, kBenchmarkPage) << "entry 5 opens page 6";
}

// The storage page has six rows from item 4. The test loses the focus with a tap on nothing, then
// checks that an arrow brings back the selected entry's row without moving the selection: the list
// scrolls only as far as needed to show it.
TEST(Keys, LostFocusRestoredByAnArrowKey)
{
    Fixture f;
    f.Open(kStoragePage);
    Page& page = f.page();
    // Select entry 1, then scroll it out of view with the arrows.
    f.Press(VK_DOWN);
    ASSERT_EQ(page.list.selectedEntry, 1);
    // A press and release on item 3 scrolls the list by one entry, to firstVisible 1.
    const POINT down = Centre(page.items[3].bounds);
    HandleTap(*f.table, f.host, down.x, down.y, true);
    HandleTap(*f.table, f.host, down.x, down.y, false);
    ASSERT_EQ(page.list.firstVisible, 1);
    ASSERT_EQ(page.focusItem, 4 + 0) << "entry 1 still in view: focused";
    // A tap on nothing loses the focus; the list is scrolled so that entry 1 is out of view.
    page.list.firstVisible = 1;
    page.list.selectedEntry = 0;
    // The point (100, 300) hits no item, so the page ends up with no focus (-1).
    HandleTap(*f.table, f.host, 100, 300, true);
    HandleTap(*f.table, f.host, 100, 300, false);
    ASSERT_EQ(page.focusItem, -1);
    f.host.ClearRecords();
    // Down with no focus scrolls back to firstVisible 0 so entry 0 shows in row 0, and puts the
    // focus on item 4. The selection does not advance.
    f.Press(VK_DOWN);
    EXPECT_EQ(page.list.firstVisible, 0) << "the selected entry shows in the first row";
    EXPECT_EQ(page.focusItem, 4);
    EXPECT_EQ(f.host.Calls("LayoutRows"), 1) << "rows match their entries again";
    EXPECT_EQ(page.items[4 + 3].partCount, 1) << "row 3 shows entry 3 again";
    EXPECT_EQ(f.host.fullRepaints, 1);

    // Near the end the list shows its end and the focus goes to the entry's row.
    page.focusItem = -1;
    // Entry 6 cannot sit in row 0: with seven entries and six rows, firstVisible can be at most 1.
    // So Up restores it in row 5, item 9.
    page.list.selectedEntry = 6;
    page.list.firstVisible = 0;
    f.host.ClearRecords();
    f.Press(VK_UP);
    EXPECT_EQ(page.list.firstVisible, 1) << "7 entries, 6 rows";
    EXPECT_EQ(page.focusItem, 4 + 5);

    // Any other key only repaints; the memory and display pages ignore keys without a focus.
    page.focusItem = -1;
    f.host.ClearRecords();
    // Enter with no focus on this page gives one full repaint and no focus.
    f.Press(VK_RETURN);
    EXPECT_EQ(page.focusItem, -1);
    EXPECT_EQ(f.host.fullRepaints, 1);
    // On the display page, an arrow with no focus changes nothing and does not repaint.
    f.Open(kDisplayPage);
    f.page().focusItem = -1;
    f.Press(VK_DOWN);
    EXPECT_EQ(f.page().focusItem, -1);
    EXPECT_EQ(f.host.fullRepaints, 0);
}

// Items 4, 7 and 10 are the display page's focusable controls, and the arrow keys move among them
// as the table lists. After the table, Enter on the default focus (kDisplayMinus) pushes that
// button, calls StepGlyph once and repaints once, and key-up releases the button.
TEST(Keys, DisplayPageTable)
{
    struct Row {
        int from;
        UINT key;
        int to;
    } rows[] = {{4, VK_UP, 10},  {4, VK_LEFT, 10}, {4, VK_RIGHT, 7},  {4, VK_DOWN, 10},
                {7, VK_UP, 4},   {7, VK_LEFT, 4},  {7, VK_RIGHT, 10}, {7, VK_DOWN, 10},
                {10, VK_UP, 4},  {10, VK_LEFT, 7}, {10, VK_RIGHT, 7}, {10, VK_DOWN, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE("item " + std::to_string(row.from) + " key " + std::to_string(row.key));
        Fixture f;
        f.Open(kDisplayPage);
        f.page().focusItem = row.from;
        f.Press(row.key);
        EXPECT_EQ(f.page().focusItem, row.to);
    }
    Fixture f;
    f.Open(kDisplayPage);
    HandleKey(*f.table, f.host, WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(f.page().items[kDisplayMinus].image, kImgButtonSmallPushed);
    EXPECT_EQ(f.host.Calls("StepGlyph"), 1);
    EXPECT_EQ(f.host.fullRepaints, 1);
    HandleKey(*f.table, f.host, WM_KEYUP, VK_RETURN);
    EXPECT_EQ(f.page().items[kDisplayMinus].image, kImgButtonSmall);
}

// On storage, Enter on entry 0 records ToggleStorage with a = 0. Three Downs reach entry 3, and
// with answerYes set, Enter there calls CleanBrowserData and repaints once. On the addons page,
// Down then Enter records ToggleAddon for entry 1.
TEST(Keys, StorageAndAddonsEnter)
{
    Fixture f;
    f.Open(kStoragePage);
    f.Press(VK_RETURN);  // entry 0, a toggle
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "ToggleStorage");
    EXPECT_EQ(f.host.calls[0].a, 0);
    for (int i = 0; i < 3; ++i)
        f.Press(VK_DOWN);
    f.host.ClearRecords();
    // answerYes makes the fake host answer yes when the code asks a question.
    f.host.answerYes = true;
    f.Press(VK_RETURN);  // entry 3
    EXPECT_EQ(f.host.Calls("CleanBrowserData"), 1);
    EXPECT_EQ(f.host.fullRepaints, 1);

    f.Open(kAddonsPage);
    f.Press(VK_DOWN);
    f.Press(VK_RETURN);
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "ToggleAddon");
    EXPECT_EQ(f.host.calls[0].a, 1);
}

TEST(Keys, ListNeverScrollsPastItsEndWhenTheSelectionLagsBehind)
{
    // A selection that names an earlier entry than the focused row shows (as InitPage leaves the
    // current page) must not let Down scroll the list past its last entry, nor Enter open a page
    // beyond the table.
    Fixture f;
    Page& menu = f.page();
    for (int i = 0; i < 4; ++i)
        f.Press(VK_DOWN);
    // The focus stays on row 4 while the selection is moved back to entry 1.
    menu.list.selectedEntry = 1;  // lags three entries behind row 4
    for (int i = 0; i < 10; ++i)
        f.Press(VK_DOWN);
    // For the menu the bound is 7 entries minus 5 rows, so firstVisible must be 2 or less.
    EXPECT_LE(menu.list.firstVisible, menu.list.entryCount - RowCount(menu.list));
    EXPECT_FALSE(f.host.beeps.empty());
    f.Press(VK_RETURN);
    // Enter must open a page with an index from 0 to kPageCount - 1.
    EXPECT_GE(f.table->currentPage, 0);
    EXPECT_LT(f.table->currentPage, kPageCount);
}

// Six Downs select entry 6 (restore defaults) in the last row, with the list scrolled to 2. Enter
// with answerYes set calls Revert once. The list then returns to the top, with the selection on
// entry 0 and the focus on the first row together.
TEST(Keys, RestoreDefaultsFromAScrolledMenuKeepsFocusAndSelectionTogether)
{
    Fixture f;
    Page& menu = f.page();
    for (int i = 0; i < 6; ++i)
        f.Press(VK_DOWN);  // entry 6, restore defaults, in the last row of a scrolled list
    ASSERT_EQ(menu.list.firstVisible, 2);
    f.host.answerYes = true;
    f.Press(VK_RETURN);
    EXPECT_EQ(f.host.Calls("Revert"), 1);
    EXPECT_EQ(menu.list.firstVisible, 0);
    EXPECT_EQ(menu.focusItem, FirstRowItem(menu.list)) << "focus on the row of the selected entry";
    EXPECT_EQ(menu.list.selectedEntry, 0);
}

// OpenPage takes a visible row and adds firstVisible (2 here) to get the entry. Row 3 gives entry
// 5, which opens page 6. Row 4 gives entry 6, which is restore defaults and opens no page. Row 5
// is past the five rows, and -1 and 19 are out of range. Each refused row returns false and leaves
// the current page unchanged.
TEST(Keys, OpenPageIgnoresLinesThatNameNoPage)
{
    Fixture f;
    f.page().list.firstVisible = 2;
    for (int row : {-1, 4, 5, 19}) {
        SCOPED_TRACE("row " + std::to_string(row));
        f.table->currentPage = kMenuPage;
        EXPECT_FALSE(OpenPage(*f.table, f.host, row));
        EXPECT_EQ(f.table->currentPage, kMenuPage);
    }
    EXPECT_TRUE(OpenPage(*f.table, f.host, 3));
    EXPECT_EQ(f.table->currentPage, 6);
}
