// Taps: hit-testing with shared edges, the pressed look, the focus rules, the scroll arrows and the
// actions each page starts.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "ui/hit_test.h"

using namespace qktest;

using Fixture = PageFixture;

// HitRect counts both the right and bottom edges as inside: (30, 40) hits, while (31, 30) and (20,
// 41) miss.
TEST(HitTest, EdgesBelongToTheRectangleAndTheFirstTestedWins)
{
    const RECT r{10, 20, 30, 40};
    struct Row {
        int x, y;
        bool hit;
    } rows[] = {{10, 20, true}, {30, 40, true}, {20, 30, true}, {9, 30, false}, {31, 30, false},
                {20, 19, false}, {20, 41, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        EXPECT_EQ(HitRect(r, row.x, row.y), row.hit);
    }
    Fixture f;
    // Menu rows 0 and 1 share the edge y = 40: the first row tested (row 0) takes it.
    EXPECT_EQ(HitRowAt(f.page(), 100, 40), 0);
    EXPECT_EQ(HitRowAt(f.page(), 100, 41), 1);
    // The rows end at x = 220 where the scrollbar begins: the row wins there.
    EXPECT_EQ(HitRowAt(f.page(), 220, 10), 0);
    // One past the row's right end falls on the scrollbar, which HitRowAt does not report as a
    // row.
    EXPECT_EQ(HitRowAt(f.page(), 221, 10), -1);
    EXPECT_EQ(HitRowAt(f.page(), 100, 201), -1) << "below the last row";
}

// The menu opens with its first row (item 6) focused. y = 250 lies below the last row, which ends
// at 200.
TEST(HitTest, TapOnEmptySpaceClearsTheFocus)
{
    Fixture f;
    ASSERT_EQ(f.page().focusItem, 6);
    f.Tap(POINT{100, 250});
    EXPECT_EQ(f.page().focusItem, -1);
    EXPECT_EQ(f.host.fullRepaints, 0) << "nothing is repainted for a cleared focus";
    EXPECT_TRUE(f.host.calls.empty());
    EXPECT_EQ(f.table->currentPage, kMenuPage);
}

// Menu rows are items 6 to 10. Tapping row r opens page r + 1, which is laid out in full once and
// repainted once.
TEST(HitTest, MenuRowOpensItsPage)
{
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        Fixture f;
        f.Tap(Centre(f.page().items[6 + r].bounds));
        EXPECT_EQ(f.table->currentPage, r + 1);
        EXPECT_EQ(f.host.fullRepaints, 1);
        EXPECT_EQ(f.host.Calls("LayoutFull"), 1) << "the opened page is laid out afresh";
    }
}

// Item 10 is row 4. With firstVisible 2 it shows entry 6, the last of the menu's seven. Either
// answer beeps and sets the reset flag, but only yes reverts the keys and rebuilds the pages.
TEST(HitTest, LastMenuRowAsksToRestoreAndAlwaysNeedsAReset)
{
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        Fixture f;
        f.page().list.firstVisible = 2;  // rows show entries 2..6
        f.host.answerYes = yes;
        f.Tap(Centre(f.page().items[6 + 4].bounds));
        ASSERT_EQ(f.host.questions.size(), 1u);
        EXPECT_EQ(f.host.questions[0], L"String38QK");
        EXPECT_EQ(f.host.beeps.size(), 1u);
        EXPECT_EQ(f.host.resetNeeded, 1);
        EXPECT_EQ(f.host.Calls("Revert"), yes ? 1 : 0);
        EXPECT_EQ(f.table->currentPage, kMenuPage);
        EXPECT_EQ(f.host.fullRepaints, 1);
        if (yes) {
            // The pages were built again and the menu shows its top with its first row focused.
            EXPECT_EQ(f.page().list.firstVisible, 0);
            EXPECT_EQ(f.page().focusItem, 6);
        }
    }
}

TEST(HitTest, TaskRowPartsStartTheirOperations)
{
    Fixture f(3);
    f.Open(kTasksPage);
    PageItem& row = f.page().items[7];  // line 1 (no scrollbar: rows from item 6)
    struct Case {
        int part;
        const char* call;
    } cases[] = {{kPartDatabase, "AddDelete"}, {kPartMinus, "ChangePriority"}, {kPartPlus, "ChangePriority"},
                 {kPartRun, "RunClose"}, {kPartName, nullptr}, {kPartTrack, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE("part " + std::to_string(c.part));
        f.host.ClearRecords();
        const POINT p = Centre(row.parts[c.part].bounds);
        HandleTap(*f.table, f.host, p.x, p.y, true);
        EXPECT_EQ(row.pressed, 1);
        if (c.part == kPartMinus || c.part == kPartPlus) {
            EXPECT_EQ(row.parts[c.part].image, kImgButtonSmallPushed) << "pushed look on pen-down";
            ASSERT_EQ(f.host.repainted.size(), 1u);
        }
        EXPECT_TRUE(f.host.calls.empty()) << "pen-down only marks";
        HandleTap(*f.table, f.host, p.x, p.y, false);
        if (c.call) {
            ASSERT_EQ(f.host.calls.size(), 1u);
            EXPECT_EQ(f.host.calls[0].name, c.call);
            EXPECT_EQ(f.host.calls[0].item, 7);
            if (c.part == kPartMinus || c.part == kPartPlus) {
                EXPECT_EQ(f.host.calls[0].a, c.part);
                EXPECT_EQ(f.host.calls[0].b, 1) << "line";
                EXPECT_EQ(row.parts[c.part].image, kImgButtonSmall) << "not left pushed";
            } else {
                EXPECT_EQ(f.host.calls[0].a, 1) << "line";
            }
        } else {
            EXPECT_TRUE(f.host.calls.empty());
        }
        EXPECT_EQ(row.pressed, 0) << "pen-up clears the pressed flags";
        EXPECT_EQ(row.parts[c.part].pressed, 0);
    }
}

TEST(HitTest, TasksButtons)
{
    const char* calls[] = {"ToggleMonitor", "AddProgram", "Refresh"};
    // Each operation's name is looked up by its offset from kTasksMonitorButton.
    for (int item = kTasksMonitorButton; item <= kTasksRefreshButton; ++item) {
        SCOPED_TRACE("item " + std::to_string(item));
        Fixture f(2);
        f.Open(kTasksPage);
        PageItem& button = f.page().items[item];
        const POINT p = Centre(button.bounds);
        HandleTap(*f.table, f.host, p.x, p.y, true);
        EXPECT_EQ(button.image, kImgButtonPushed);
        EXPECT_EQ(f.host.repainted.size(), 1u);
        HandleTap(*f.table, f.host, p.x, p.y, false);
        ASSERT_EQ(f.host.calls.size(), 1u);
        EXPECT_EQ(f.host.calls[0].name, calls[item - kTasksMonitorButton]);
        EXPECT_EQ(f.host.calls[0].item, item);
        EXPECT_EQ(button.image, kImgButton);
        EXPECT_EQ(f.page().focusItem, -1) << "a tap leaves the focus to the operation";
    }
}

// Items 4 and 5 are the menu's up and down arrows.
TEST(HitTest, ScrollArrows)
{
    Fixture f;  // menu: 7 entries, 5 rows
    Page& menu = f.page();
    PageItem& downArrow = menu.items[5];
    PageItem& upArrow = menu.items[4];

    // The up arrow at the top beeps and keeps the list.
    const POINT up = Centre(upArrow.bounds);
    HandleTap(*f.table, f.host, up.x, up.y, true);
    EXPECT_EQ(upArrow.image, kImgScrollUpPushed);
    HandleTap(*f.table, f.host, up.x, up.y, false);
    EXPECT_EQ(upArrow.image, kImgScrollUp);
    EXPECT_EQ(menu.list.firstVisible, 0);
    EXPECT_EQ(f.host.beeps.size(), 1u);
    EXPECT_EQ(f.host.fullRepaints, 0);
    EXPECT_EQ(menu.focusItem, 6) << "the selection (entry 0) is in view: focused again";

    // Down moves the list by one entry and keeps the selection on its entry.
    f.host.ClearRecords();
    // With firstVisible 1, entry 3 shows in row 3 − 1 = 2, so the focus goes to item 6 + 2.
    menu.list.selectedEntry = 3;
    f.Tap(Centre(downArrow.bounds));
    EXPECT_EQ(menu.list.firstVisible, 1);
    EXPECT_EQ(menu.list.selectedEntry, 3);
    EXPECT_EQ(menu.focusItem, 6 + 2) << "entry 3 now shows in row 2";
    EXPECT_EQ(f.host.fullRepaints, 1);
    EXPECT_EQ(f.host.Calls("LayoutRows"), 0) << "menu rows are not refreshed";

    // The second step reaches 2, the last first-visible value: 7 entries minus 5 rows.
    f.Tap(Centre(downArrow.bounds));
    EXPECT_EQ(menu.list.firstVisible, 2);
    // At the end: beep, no move.
    f.host.ClearRecords();
    f.Tap(Centre(downArrow.bounds));
    EXPECT_EQ(menu.list.firstVisible, 2);
    EXPECT_EQ(f.host.beeps.size(), 1u);
    EXPECT_EQ(downArrow.image, kImgScrollDown);

    // A selection scrolled out of view leaves the focus cleared.
    menu.list.selectedEntry = 0;
    f.Tap(Centre(upArrow.bounds));
    EXPECT_EQ(menu.list.firstVisible, 1);
    EXPECT_EQ(menu.focusItem, -1);
}

// Unlike the menu's, the storage rows are laid out again after a scroll (one LayoutRows call).
// Item 3 is the down arrow and the rows start at item 4, so row 2 then shows entry 1 + 2 = 3.
TEST(HitTest, StorageArrowsRefreshTheRows)
{
    Fixture f;
    f.Open(kStoragePage);
    f.Tap(Centre(f.page().items[3].bounds));  // down arrow: items 1, 2, 3
    EXPECT_EQ(f.page().list.firstVisible, 1);
    EXPECT_EQ(f.host.Calls("LayoutRows"), 1);
    EXPECT_EQ(f.page().items[4 + 2].partCount, 1) << "row 2 shows entry 3, a text row";
}

// Rows start at item 4, so item 5 is entry 1. Tapping its indicator (part 0) toggles the entry and
// also selects and focuses its row.
TEST(HitTest, StorageRows)
{
    Fixture f;
    f.Open(kStoragePage);
    Page& page = f.page();
    // The indicator of entry 1 toggles it.
    f.Tap(Centre(page.items[5].parts[0].bounds));
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "ToggleStorage");
    EXPECT_EQ(f.host.calls[0].a, 1) << "entry";
    EXPECT_EQ(page.focusItem, 5);
    EXPECT_EQ(page.list.selectedEntry, 1);
    // Its label only selects it.
    f.host.ClearRecords();
    // Tapping the label part starts no operation. It moves the focus to the row and sets part 0 as
    // the selected part.
    f.Tap(Centre(page.items[6].parts[1].bounds));
    EXPECT_TRUE(f.host.calls.empty());
    EXPECT_EQ(page.focusItem, 6);
    EXPECT_EQ(page.items[6].selectedPart, 0);
    // Entry 3 asks first; the page is repainted whatever the answer.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        f.host.ClearRecords();
        f.host.answerYes = yes;
        // Item 7 is entry 3. It asks the question before cleaning the browser data, and the whole
        // page is repainted either way.
        f.Tap(Centre(page.items[7].bounds));
        ASSERT_EQ(f.host.questions.size(), 1u);
        EXPECT_EQ(f.host.questions[0], L"String56QK");
        EXPECT_EQ(f.host.Calls("CleanBrowserData"), yes ? 1 : 0);
        EXPECT_EQ(f.host.fullRepaints, 1);
    }
}

TEST(HitTest, AddonsAndBenchmarkRows)
{
    Fixture f;
    f.Open(kAddonsPage);
    f.Tap(Centre(f.page().items[4].parts[0].bounds));
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "ToggleAddon");
    EXPECT_EQ(f.host.calls[0].a, 1);

    f.Open(kBenchmarkPage);
    f.Tap(Centre(f.page().items[5].bounds));
    ASSERT_EQ(f.host.calls.size(), 1u);
    EXPECT_EQ(f.host.calls[0].name, "LaunchBenchmark");
    EXPECT_EQ(f.host.calls[0].a, 2);
}

// Close-all repaints the page once and restores the plain button image. The display page's plus
// and minus repaint the whole page on both pen-down and pen-up, so two taps give four repaints.
TEST(HitTest, MemoryAndDisplayControls)
{
    Fixture f;
    f.Open(kMemoryPage);
    f.Tap(Centre(f.page().items[kMemoryButton].bounds));
    EXPECT_EQ(f.host.Calls("CloseAll"), 1);
    EXPECT_EQ(f.host.fullRepaints, 1);
    EXPECT_EQ(f.page().items[kMemoryButton].image, kImgButton);

    f.Open(kDisplayPage);
    f.Tap(Centre(f.page().items[kDisplayPlus].bounds));
    f.Tap(Centre(f.page().items[kDisplayMinus].bounds));
    ASSERT_EQ(f.host.calls.size(), 2u);
    EXPECT_EQ(f.host.calls[0].name, "StepGlyph");
    EXPECT_EQ(f.host.calls[0].a, 1) << "+ steps up";
    EXPECT_EQ(f.host.calls[1].a, 0) << "- steps down";
    EXPECT_EQ(f.host.fullRepaints, 4) << "pen-down and pen-up both repaint the page";
    EXPECT_EQ(f.page().items[kDisplayPlus].image, kImgButtonSmall);
    f.Tap(Centre(f.page().items[kDisplayAnimationToggle].bounds));
    EXPECT_EQ(f.host.Calls("ToggleAnimation"), 1);
}
