// Layout arithmetic against worked examples: rows that fit, the scrollbar block, the tasks-page
// buttons and task rows, the display page's slider, the storage rows' part layouts.
#include <gtest/gtest.h>

#include <vector>

#include "fake_host.h"
#include "ui/layout.h"

using namespace qktest;

namespace {

// Rectangles are compared as text, so a failure prints all four edges at once.
std::string RectText(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

void ExpectRect(const RECT& got, int left, int top, int right, int bottom, const char* what)
{
    EXPECT_EQ(RectText(got), RectText(RECT{left, top, right, bottom})) << what;
}

// A screen size in pixels, with the taskbar height; the usable height works out to height minus
// two taskbars.
struct Screen {
    int width, height, taskbar;
};

}  // namespace

// The menu's seven entries do not fit in five rows, so a scrollbar is shown. Items 3 to 5 hold the
// scrollbar and its two arrows, and the rows take items 6 onward. Dimensions are in 240-wide
// design units times s = width / 240, so the vga screen doubles every figure.
TEST(Layout, MenuRowsThatFitAndItsScrollbar)
{
    struct Row {
        Screen screen;
        int rows, rowHeight;
    } rows[] = {{{240, 320, 26}, 5, 40}, {{480, 640, 52}, 5, 80}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.screen.width) + "x" + std::to_string(row.screen.height));
        auto table = NewTable();
        FakeHost host(*table, SkinMetrics(row.screen.width, row.screen.height, row.screen.taskbar));
        host.Start();
        const Page& menu = table->pages[kMenuPage];
        EXPECT_EQ(menu.list.visibleRows, row.rows);
        EXPECT_EQ(menu.list.entryCount, 7);
        EXPECT_TRUE(menu.list.scrollbarShown);
        EXPECT_EQ(FirstRowItem(menu.list), 6) << "rows start after the scrollbar and its arrows";
        EXPECT_EQ(menu.list.itemsInUse, 6 + row.rows);
        EXPECT_EQ(menu.focusItem, 6);
        const int w = row.screen.width, s = row.screen.width / 240;
        // The scrollbar spans the visible rows; the rows leave it room.
        ExpectRect(menu.items[3].bounds, w - 20 * s, 0, w, row.rows * 40 * s, "scrollbar");
        EXPECT_EQ(menu.items[3].image, kImgScrollbar);
        for (int r = 0; r < row.rows; ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            ExpectRect(menu.items[6 + r].bounds, 0, r * row.rowHeight, w - 20 * s, (r + 1) * row.rowHeight, "row");
            EXPECT_EQ(menu.items[6 + r].image, kImgItem);
            EXPECT_EQ(menu.items[6 + r].partCount, 0);
        }
        // The arrows sit in the middle of the scrollbar's upper and lower halves.
        const int half = row.rows * 40 * s / 2, arrowH = 40 * s;
        ExpectRect(menu.items[4].bounds, w - 20 * s, (half - arrowH) / 2, w, (half - arrowH) / 2 + arrowH, "up");
        ExpectRect(menu.items[5].bounds, w - 20 * s, 2 * half - (half - arrowH) / 2 - arrowH, w,
                   2 * half - (half - arrowH) / 2, "down");
        // The logo: centred, its bottom 6 design pixels above the end of the usable area.
        const int u = row.screen.height - 2 * row.screen.taskbar;
        ExpectRect(menu.items[2].bounds, (w - 150 * s) / 2, u - 50 * s - 6 * s, (w - 150 * s) / 2 + 150 * s,
                   u - 6 * s, "logo");
        // The area below runs from the end of the rows to the end of the usable area: (0, 200,
        // 240, 268) on qvga.
        ExpectRect(menu.items[1].bounds, 0, row.rows * 40 * s, w, u, "area below");
    }
}

// The benchmark list fits, so there is no scrollbar. Its rows start at item 3 and use the full
// width, and three rows bring itemsInUse to 6. The bottom band runs from the usable end 268 down
// by one taskbar, to 294.
TEST(Layout, ListThatFitsHasNoScrollbar)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.Start();
    const Page& bench = table->pages[kBenchmarkPage];
    EXPECT_FALSE(bench.list.scrollbarShown);
    EXPECT_EQ(FirstRowItem(bench.list), 3);
    EXPECT_EQ(bench.list.itemsInUse, 6);
    ExpectRect(bench.items[3].bounds, 0, 0, 240, 40, "first row, full width");
    ExpectRect(bench.items[2].bounds, 0, 268, 240, 294, "bottom band");
}

// With no rows, the three 72 by 30 buttons share the width in four equal gaps and are centred
// vertically in the usable area. On qvga, gap = (240 - 216) / 4 = 6 and top = (268 - 30) / 2 =
// 119, so the monitor button is (6, 119, 78, 149).
TEST(Layout, EmptyTaskListCentresTheButtons)
{
    struct Row {
        Screen screen;
    } rows[] = {{{240, 320, 26}}, {{480, 640, 52}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.screen.width));
        auto table = NewTable();
        FakeHost host(*table, SkinMetrics(row.screen.width, row.screen.height, row.screen.taskbar));
        host.Start();
        const Page& tasks = table->pages[kTasksPage];
        const int s = row.screen.width / 240;
        const int u = row.screen.height - 2 * row.screen.taskbar;
        EXPECT_EQ(tasks.list.entryCount, 0);
        EXPECT_FALSE(tasks.list.scrollbarShown);
        EXPECT_EQ(tasks.list.itemsInUse, 6) << "no rows";
        EXPECT_EQ(tasks.focusItem, 6) << "the focus still names the first-row item";
        const int bw = 72 * s, bh = 30 * s, gap = (row.screen.width - 3 * bw) / 4, top = (u - bh) / 2;
        ExpectRect(tasks.items[3].bounds, gap, top, gap + bw, top + bh, "monitor");
        ExpectRect(tasks.items[4].bounds, 2 * gap + bw, top, 2 * gap + 2 * bw, top + bh, "add");
        ExpectRect(tasks.items[5].bounds, 3 * gap + 2 * bw, top, 3 * gap + 3 * bw, top + bh, "refresh");
    }
}

// Twelve tasks get five rows, with the scrollbar in items 6 to 8, so rows start at 9 and
// itemsInUse is 9 + 5 = 14. Only the focused row has a selected part; the others hold -1.
TEST(Layout, TasksPageWithMoreTasksThanRows)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.tasks.assign(12, TaskRowState{});
    host.Start();
    const Page& tasks = table->pages[kTasksPage];
    EXPECT_EQ(tasks.list.visibleRows, 5) << "(268 - 30) / 40";
    EXPECT_TRUE(tasks.list.scrollbarShown);
    EXPECT_EQ(tasks.items[6].image, kImgScrollbar);
    EXPECT_EQ(tasks.items[7].image, kImgScrollUp);
    EXPECT_EQ(tasks.items[8].image, kImgScrollDown);
    EXPECT_EQ(FirstRowItem(tasks.list), 9);
    EXPECT_EQ(tasks.list.itemsInUse, 14);
    EXPECT_EQ(tasks.items[9].selectedPart, 0) << "focused row selects its first part";
    EXPECT_EQ(tasks.items[10].selectedPart, -1);
    // Buttons centred between the end of the list and the end of the usable area.
    EXPECT_EQ(tasks.items[3].bounds.top, 200 + (268 - 30 - 200) / 2);
}

// In TaskRowState, the first flag shows in the database indicator (part 0), the second in the run
// indicator (part 9), and the number gives the priority knob's place. A row's upper 20 pixels hold
// the indicators, the icon, the name and the CPU figure. The lower half holds "-", the track and
// "+", inset by 1 pixel.
TEST(Layout, TaskRowParts)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.tasks = {TaskRowState{true, false, 3}, TaskRowState{false, true, 5}};
    host.Start();
    const Page& tasks = table->pages[kTasksPage];
    const PageItem& row = tasks.items[6];
    ASSERT_EQ(row.partCount, 10);
    // x1 = 240 (no scrollbar), R = 40, R2 = 20.
    ExpectRect(row.parts[0].bounds, 0, 0, 20, 40, "database indicator");
    EXPECT_EQ(row.parts[0].image, kImgDbOn);
    ExpectRect(row.parts[1].bounds, 22, 2, 38, 18, "icon");
    // The CPU backdrop's left edge is 240 - 70 + 2 = 172. The name runs from 40 to 170, 30 pixels
    // short of that edge.
    ExpectRect(row.parts[2].bounds, 240 - 70 + 2, 2, 240 - 70 + 18, 18, "CPU backdrop");
    ExpectRect(row.parts[3].bounds, 40, 0, 240 - 30 - 40, 20, "name");
    ExpectRect(row.parts[9].bounds, 240 - 2 - 16, 2, 240 - 2, 18, "run indicator");
    EXPECT_EQ(row.parts[9].image, kImgRunOff);
    // The figure fills from the backdrop's right edge (188) to the run indicator's left edge
    // (222).
    ExpectRect(row.parts[4].bounds, 188, 0, 222, 20, "CPU figure between backdrop and run indicator");
    ExpectRect(row.parts[5].bounds, 21, 21, 39, 39, "minus");
    ExpectRect(row.parts[6].bounds, 40, 27, 220, 33, "track");
    ExpectRect(row.parts[8].bounds, 221, 21, 239, 39, "plus");
    const PageItem& second = tasks.items[7];
    EXPECT_EQ(second.bounds.top, 40);
    EXPECT_EQ(second.parts[0].image, kImgDbOff);
    EXPECT_EQ(second.parts[9].image, kImgRunOn);
    // The second row's parts move with the row: its "-" button top is 40 + 21 = 61.
    EXPECT_EQ(second.parts[5].bounds.top, 61);
}

// A refresh of the CPU figures repaints each laid-out row's figure and nothing else: one area per
// visible row (not per task), each that row's figure part, none for an empty list.
TEST(Layout, CpuFigureAreasAreTheVisibleRowsFigures)
{
    // Each case gives the number of tasks, the expected number of areas, and the item of the first
    // row. Twelve tasks give only five areas, because only five rows are laid out, starting at
    // item 9 behind the scrollbar.
    struct Case {
        int tasks;
        int areas;
        int firstRowItem;
    } cases[] = {{0, 0, 6}, {2, 2, 6}, {12, 5, 9}};
    for (const Case& c : cases) {
        auto table = NewTable();
        FakeHost host(*table, SkinMetrics(240, 320, 26));
        host.tasks.assign(c.tasks, TaskRowState{});
        host.Start();
        const Page& tasks = table->pages[kTasksPage];
        RECT areas[kItemsPerPage] = {};
        ASSERT_EQ(CpuFigureAreas(tasks, areas, kItemsPerPage), c.areas) << c.tasks << " tasks";
        for (int i = 0; i < c.areas; ++i) {
            const RECT& figure = tasks.items[c.firstRowItem + i].parts[kPartCpuFigure].bounds;
            EXPECT_EQ(RectText(areas[i]), RectText(figure)) << c.tasks << " tasks, row " << i;
            EXPECT_LT(areas[i].left, areas[i].right);
        }
        // A capacity of 1 caps the count at 1, and an empty list still gives 0.
        EXPECT_EQ(CpuFigureAreas(tasks, areas, 1), c.areas > 0 ? 1 : 0) << "never more than the capacity";
    }
}

// A new sample repaints only the figures that read differently: a change below the shown two
// decimals repaints nothing, a row scrolled out of view nothing, a row beyond the figures given
// always.
TEST(Layout, ChangedCpuFigureAreasAreTheFiguresThatReadDifferently)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.tasks.assign(12, TaskRowState{});
    host.Start();
    Page& tasks = table->pages[kTasksPage];
    const int first = FirstRowItem(tasks.list);
    ASSERT_EQ(RowCount(tasks.list), 5);
    // Each case gives firstVisible, the number of figures handed in (rows), which tasks change,
    // and which visible rows should come back.
    struct Case {
        const char* label;
        int firstVisible;
        int rows;
        std::vector<int> changedTask;  // tasks whose figure changes from 1.00 to 2.00
        std::vector<int> wantRow;      // the visible rows whose areas come back
    } cases[] = {
        {"nothing changed", 0, 12, {}, {}},
        {"two visible rows", 0, 12, {1, 4}, {1, 4}},
        {"a row out of view", 0, 12, {7}, {}},
        {"scrolled", 6, 12, {7, 11}, {1}},
        {"rows beyond the figures given", 0, 3, {0}, {0, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case reuses the page laid out once and changes only firstVisible.
        tasks.list.firstVisible = c.firstVisible;
        std::vector<double> before(12, 1.0), after(12, 1.0);
        // 1.004 formats as 1.00, the same as before, so task 2 never comes back.
        after[2] = 1.004;  // reads 1.00 as before
        for (int t : c.changedTask) after[t] = 2.0;
        RECT areas[kItemsPerPage] = {};
        // With firstVisible 6, rows 0 to 4 show tasks 6 to 10, so task 7 maps to row 1 and task 11
        // is out of view. With rows = 3, visible rows 3 and 4 lie beyond the figures given and
        // come back along with the changed row 0.
        const int n = ChangedCpuFigureAreas(tasks, before.data(), after.data(), c.rows, areas, kItemsPerPage);
        ASSERT_EQ(n, static_cast<int>(c.wantRow.size()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(RectText(areas[i]), RectText(tasks.items[first + c.wantRow[i]].parts[kPartCpuFigure].bounds))
                << "area " << i;
    }
    wchar_t text[kCpuFigureChars];
    // The figure is rounded to two decimals: 12.345678 becomes "12.35".
    FormatCpuFigure(12.345678, text);
    EXPECT_STREQ(text, L"12.35");
}

// For priorities 0 to 7, the 10-pixel knob is centred at track.left + (7 - p) * width / 7, using
// integer division. Priority 0 sits at the right end and priority 7 at the left end.
TEST(Layout, TaskKnobFollowsThePriority)
{
    for (int priority = 0; priority <= 7; ++priority) {
        SCOPED_TRACE("priority " + std::to_string(priority));
        auto table = NewTable();
        FakeHost host(*table, SkinMetrics(240, 320, 26));
        host.tasks = {TaskRowState{false, true, priority}};
        host.Start();
        const PageItem& row = table->pages[kTasksPage].items[6];
        const RECT& track = row.parts[kPartTrack].bounds;
        const RECT& knob = row.parts[kPartKnob].bounds;
        const int width = track.right - track.left;
        EXPECT_EQ(knob.right - knob.left, 10);
        EXPECT_EQ((knob.left + knob.right) / 2, track.left + ((7 - priority) * width) / 7)
            << "the knob's centre moves from the right end (0) to the left end (7)";
    }
    // Priority 3: at 4/7 of the track from its left end.
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.tasks = {TaskRowState{false, true, 3}};
    host.Start();
    const PageItem& row = table->pages[kTasksPage].items[6];
    // The track runs from 40 to 220, 180 wide. Priority 3 gives a centre of 40 + 720 / 7 = 40 +
    // 102 = 142, so the knob's left edge is 137.
    EXPECT_EQ(row.parts[kPartKnob].bounds.left + 5, 40 + (4 * 180) / 7);
}

// Eight tasks get five rows from item 9. Scrolling to firstVisible 1 and laying out the rows again
// puts task 1 (database on, run off, priority 0) in row item 9. The indicator keeps its rectangle,
// and the knob moves to the right end.
TEST(Layout, TaskRowsOnlyRefreshesImagesAndKnob)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.tasks.assign(8, TaskRowState{false, true, 3});
    host.tasks[1] = TaskRowState{true, false, 0};
    host.Start();
    Page& tasks = table->pages[kTasksPage];
    const RECT dbBefore = tasks.items[9].parts[0].bounds;
    tasks.list.firstVisible = 1;
    host.LayoutPage(kTasksPage, true);
    const PageItem& row = tasks.items[9];
    EXPECT_EQ(row.parts[0].image, kImgDbOn) << "now shows task 1";
    EXPECT_EQ(row.parts[9].image, kImgRunOff);
    EXPECT_EQ(RectText(row.parts[0].bounds), RectText(dbBefore)) << "the indicator keeps its rectangle";
    const RECT& track = row.parts[kPartTrack].bounds;
    EXPECT_EQ(row.parts[kPartKnob].bounds.left, track.right - 5) << "priority 0: right end";
}

// GlyphCacheStepIndex maps 4096, 8192, 16384 and 32768 to steps 0 to 3. A limit between two of
// these takes the lower step (10000 and 12288 give 1), 0 gives 0, and anything above 32768 gives
// 3.
TEST(Layout, DisplayKnobFollowsTheGlyphCacheStep)
{
    struct Row {
        DWORD limit;
        int step;
    } rows[] = {{4096, 0}, {8192, 1}, {16384, 2}, {32768, 3}, {0, 0}, {10000, 1}, {1000000, 3}, {12288, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE("limit " + std::to_string(row.limit));
        EXPECT_EQ(GlyphCacheStepIndex(row.limit), row.step);
    }
    for (Screen screen : {Screen{240, 320, 26}, Screen{480, 640, 52}}) {
        SCOPED_TRACE(std::to_string(screen.width));
        auto table = NewTable();
        FakeHost host(*table, SkinMetrics(screen.width, screen.height, screen.taskbar));
        host.glyphStep = GlyphCacheStepIndex(16384);
        host.Start();
        const Page& display = table->pages[kDisplayPage];
        const int s = screen.width / 240;
        const RECT& track = display.items[kDisplayTrack].bounds;
        const RECT& knob = display.items[kDisplayKnob].bounds;
        const int c = track.right - track.left;
        // On qvga the track is 80 wide, two thirds of the 120-pixel track image.
        EXPECT_EQ(c, (2 * 120 * s) / 3) << "two thirds of the track image";
        EXPECT_EQ(knob.left + 5 * s, track.left + (c * 2) / 3) << "knob centre at 2/3 of the track";
        EXPECT_EQ(display.focusItem, kDisplayMinus);
        EXPECT_EQ(display.list.itemsInUse, 12);
        // The controls line: caption, "-", track, "+", caption side by side.
        ExpectRect(display.items[kDisplaySmallCaption].bounds, 20 * s, 32 * s, 60 * s, 52 * s, "small");
        // The "-" button starts after the small caption plus 4s/3, which is 61 on qvga under
        // integer division.
        EXPECT_EQ(display.items[kDisplayMinus].bounds.left, 60 * s + (4 * s) / 3);
        EXPECT_EQ(track.left, display.items[kDisplayMinus].bounds.right);
        EXPECT_EQ(display.items[kDisplayPlus].bounds.left, track.right);
        EXPECT_EQ(display.items[kDisplayLargeCaption].bounds.left, track.right + 18 * s);
        // The default animate value leaves animation on, so the switch shows kImgToggleOff.
        EXPECT_EQ(display.items[kDisplayAnimationToggle].image, kImgToggleOff) << "animation on: switch off";
    }
}

// Where the knob sits for each step, worked out by hand: the track is 80 (qvga) or 160 (vga)
// pixels wide from x = 79 or 158 (after the caption and the "-" button); the knob is 10 or 20 wide
// and centred on track left + step * track width / 3 (integer division).
// Moving it after a "-" or "+" puts it exactly where a fresh layout would.
TEST(Layout, DisplayKnobAtEveryStep)
{
    // The screen, the glyph step, and the expected left edge of the knob.
    struct Row {
        Screen screen;
        int step;
        int left;
    } rows[] = {
        {{240, 320, 26}, 0, 74},  {{240, 320, 26}, 1, 100}, {{240, 320, 26}, 2, 127}, {{240, 320, 26}, 3, 154},
        {{480, 640, 52}, 0, 148}, {{480, 640, 52}, 1, 201}, {{480, 640, 52}, 2, 254}, {{480, 640, 52}, 3, 308},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.screen.width) + " step " + std::to_string(row.step));
        const int s = row.screen.width / 240;
        auto table = NewTable();
        FakeHost host(*table, SkinMetrics(row.screen.width, row.screen.height, row.screen.taskbar));
        host.glyphStep = row.step;
        host.Start();
        Page& display = table->pages[kDisplayPage];
        const RECT laidOut = display.items[kDisplayKnob].bounds;
        EXPECT_EQ(display.items[kDisplayTrack].bounds.left, 79 * s);
        EXPECT_EQ(laidOut.left, row.left);
        EXPECT_EQ(laidOut.right - laidOut.left, 10 * s);

        // From any other step, moving the knob lands on the same rectangle.
        MoveGlyphCacheKnob(display, (row.step + 2) % 4);
        MoveGlyphCacheKnob(display, row.step);
        ExpectRect(display.items[kDisplayKnob].bounds, laidOut.left, laidOut.top, laidOut.right, laidOut.bottom,
                   "moved knob");
    }
    // Steps outside 0..3 stay on the track.
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.Start();
    Page& display = table->pages[kDisplayPage];
    // Step 7 is held to step 3 (left edge 154), and -2 is held to step 0 (left edge 74).
    MoveGlyphCacheKnob(display, 7);
    EXPECT_EQ(display.items[kDisplayKnob].bounds.left, 154);
    MoveGlyphCacheKnob(display, -2);
    EXPECT_EQ(display.items[kDisplayKnob].bounds.left, 74);
}

TEST(Layout, AnimationSwitchShowsOnWhenAnimationIsOff)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    // animate = 0 means animation is off, and the switch then shows kImgToggleOn.
    host.animate = 0;
    host.Start();
    EXPECT_EQ(table->pages[kDisplayPage].items[kDisplayAnimationToggle].image, kImgToggleOn);
}

// The memory page has five items and its focus on the button. The 72-wide button is centred, (240
// - 72) / 2 = 84, and starts 6 pixels below the figure's bottom edge at 90.
TEST(Layout, MemoryPage)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.Start();
    const Page& memory = table->pages[kMemoryPage];
    EXPECT_EQ(memory.focusItem, kMemoryButton);
    EXPECT_EQ(memory.list.itemsInUse, 5);
    ExpectRect(memory.items[kMemoryFigure].bounds, 0, 70, 240, 90, "figure");
    ExpectRect(memory.items[kMemoryButton].bounds, 84, 96, 156, 126, "button below the figure");
    ExpectRect(memory.items[kMemoryDescription].bounds, 20, 10, 240, 70, "description");
}

// Storage fits 268 / 40 = 6 rows of its seven entries, so it shows a scrollbar and rows start at
// item 4. A toggle entry's row has two parts: a 40 by 40 indicator and a label from 40 to 216. A
// text-only entry has one part, inset 4 pixels inside the row's 0 to 220 span. After scrolling,
// each row takes the part layout of the entry it now shows.
TEST(Layout, StorageRowsTradeToggleAndTextLayoutsWhenScrolled)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.Start();
    Page& storage = table->pages[kStoragePage];
    ASSERT_EQ(storage.list.visibleRows, 6) << "268 / 40";
    ASSERT_TRUE(storage.list.scrollbarShown);
    const int f = FirstRowItem(storage.list);
    ASSERT_EQ(f, 4);
    // Row 2 shows entry 2 (a toggle), row 3 entry 3 (text only).
    EXPECT_EQ(storage.items[f + 2].partCount, 2);
    EXPECT_EQ(storage.items[f + 3].partCount, 1);
    ExpectRect(storage.items[f + 3].parts[0].bounds, 4, 120, 220 - 4, 160, "text area");
    ExpectRect(storage.items[f + 2].parts[0].bounds, 0, 80, 40, 120, "indicator: a square of row height");
    ExpectRect(storage.items[f + 2].parts[1].bounds, 40, 80, 216, 120, "label area");
    EXPECT_EQ(storage.items[f + 2].parts[0].image, kImgToggleOn) << "entry 2 is on";

    storage.list.firstVisible = 1;
    host.LayoutPage(kStoragePage, true);
    EXPECT_EQ(storage.items[f + 2].partCount, 1) << "row 2 now shows entry 3";
    EXPECT_EQ(storage.items[f + 3].partCount, 2) << "row 3 now shows entry 4";
    EXPECT_EQ(storage.items[f + 3].parts[0].image, kImgToggleOn);
    EXPECT_EQ(storage.items[f + 1].parts[0].image, kImgToggleOn) << "entry 2";
    EXPECT_EQ(storage.items[f + 0].parts[0].image, kImgToggleOff) << "entry 1";
    EXPECT_EQ(storage.items[f + 5].partCount, 1) << "entry 6, the note";
}

// Addons fit without a scrollbar, so rows start at item 3. The label begins 4 pixels right of the
// indicator.
TEST(Layout, AddonsLabelsStartFurtherRight)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 320, 26));
    host.Start();
    const Page& addons = table->pages[kAddonsPage];
    EXPECT_FALSE(addons.list.scrollbarShown);
    const PageItem& row = addons.items[3];
    ASSERT_EQ(row.partCount, 2);
    EXPECT_EQ(row.parts[1].bounds.left, row.parts[0].bounds.right + 4);
}

// With a scale of 0, every page gets 0 visible rows and RowCount is 0, rather than the layout
// dividing by zero.
TEST(Layout, ScreenWithoutScaleFactorCollapsesInsteadOfDividingByZero)
{
    auto table = NewTable();
    LayoutMetrics m = SkinMetrics(300, 300, 26);
    m.scaleX = 0;
    m.scaleY = 0;
    FakeHost host(*table, m);
    host.tasks.assign(3, TaskRowState{});
    host.Start();
    for (int p = 0; p < kPageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        EXPECT_EQ(table->pages[p].list.visibleRows, 0);
    }
    EXPECT_EQ(RowCount(table->pages[kMenuPage].list), 0);
}

// A 2000-pixel-tall screen would fit about 24 rows. Rows are capped so that the first row item
// plus the rows never exceeds kItemsPerPage. The scrollbar shows exactly when fewer rows are
// visible than there are entries.
TEST(Layout, VisibleRowsNeverExceedThePageItems)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 2000, 26));  // about 24 rows would fit
    host.tasks.assign(100, TaskRowState{});
    host.Start();
    for (int p : {kMenuPage, kTasksPage, kStoragePage, kAddonsPage, kBenchmarkPage}) {
        SCOPED_TRACE("page " + std::to_string(p));
        const PageList& list = table->pages[p].list;
        EXPECT_LE(FirstRowItem(list) + RowCount(list), kItemsPerPage);
        EXPECT_LE(list.itemsInUse, kItemsPerPage);
        EXPECT_EQ(list.scrollbarShown != 0, list.visibleRows < list.entryCount);
    }
    // The tasks page's rows start at item 9, so the cap leaves 20 - 9 = 11 rows.
    EXPECT_EQ(table->pages[kTasksPage].list.visibleRows, 11) << "20 - 9";
}

// A 40-pixel screen minus two 26-pixel taskbars leaves negative room. The menu then gets no rows
// and keeps only its six fixed items.
TEST(Layout, NegativeRoomGivesNoRows)
{
    auto table = NewTable();
    FakeHost host(*table, SkinMetrics(240, 40, 26));
    host.Start();
    EXPECT_EQ(table->pages[kMenuPage].list.visibleRows, 0);
    EXPECT_EQ(table->pages[kMenuPage].list.itemsInUse, 6);
}

namespace {

// The metrics with only the named images' sizes: the others as if not loaded yet.
LayoutMetrics OnlyImages(LayoutMetrics m, unsigned images)
{
    // Bit i of images keeps skin image i. Every image whose bit is clear gets a size of 0 by 0.
    for (int i = 0; i < kSkinImageCount; ++i)
        if (!(images & (1u << i)))
            m.imageWidth[i] = m.imageHeight[i] = 0;
    return m;
}

void ExpectSamePage(const Page& got, const Page& want)
{
    // Compares the list figures, the focus, and each item's rectangle, image and parts. An ASSERT
    // on partCount stops the part comparison for an item whose counts differ.
    EXPECT_EQ(got.list.visibleRows, want.list.visibleRows);
    EXPECT_EQ(got.list.scrollbarShown, want.list.scrollbarShown);
    EXPECT_EQ(got.list.itemsInUse, want.list.itemsInUse);
    EXPECT_EQ(got.focusItem, want.focusItem);
    for (int i = 0; i < kItemsPerPage; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const PageItem& g = got.items[i];
        const PageItem& w = want.items[i];
        EXPECT_EQ(RectText(g.bounds), RectText(w.bounds));
        EXPECT_EQ(g.image, w.image);
        ASSERT_EQ(g.partCount, w.partCount);
        for (int p = 0; p < g.partCount && p < kPartsPerItem; ++p) {
            EXPECT_EQ(RectText(g.parts[p].bounds), RectText(w.parts[p].bounds)) << "part " << p;
            EXPECT_EQ(g.parts[p].image, w.parts[p].image) << "part " << p;
        }
    }
}

}  // namespace

// A page's skin images are loaded when the page is first prepared: with only its own images (and
// for its list, only the list's) a page must come out exactly as with all twenty, and show none
// that is not among them.
TEST(Layout, EveryPageNeedsOnlyItsOwnSkinImages)
{
    // Each case gives a screen, a task list, a glyph step and an animate value, so that pages with
    // and without scrollbars, and both switch images, are covered.
    struct Case {
        const char* name;
        Screen screen;
        std::vector<TaskRowState> tasks;
        int glyphStep;
        DWORD animate;
    } cases[] = {
        {"qvga, no tasks", {240, 320, 26}, {}, 0, 0},
        {"qvga, tasks past the fold",
         {240, 320, 26},
         {{true, false, 0}, {false, true, 7}, {true, true, 3}, {false, false, 5}, {true, true, 1}, {false, true, 3},
          {true, false, 6}, {false, true, 2}},
         2,
         1},
        {"vga, two tasks", {480, 640, 52}, {{false, true, 3}, {true, false, 4}}, 3, 0},
        {"landscape", {320, 240, 26}, {{true, true, 2}, {false, true, 3}, {false, false, 7}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutMetrics all = SkinMetrics(c.screen.width, c.screen.height, c.screen.taskbar);
        auto full = NewTable();
        FakeHost fullHost(*full, all);
        fullHost.tasks = c.tasks;
        fullHost.glyphStep = c.glyphStep;
        fullHost.animate = c.animate;
        // The reference table lays out every page with all images sized.
        fullHost.Start();
        for (int p = 0; p < kPageCount; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            const unsigned pageImages = PageSkinImages(p);
            // Every bit in the list's mask must also be in the page's mask.
            EXPECT_EQ(ListSkinImages(p) & ~pageImages, 0u) << "a list's images are its page's";
            auto own = NewTable();
            FakeHost ownHost(*own, OnlyImages(all, ListSkinImages(p)));
            ownHost.tasks = c.tasks;
            ownHost.glyphStep = c.glyphStep;
            ownHost.animate = c.animate;
            // The page is first prepared with only its list's images sized. Its metrics are then
            // widened to the page's own images before LayoutPage, so the two stages see the sizes
            // they would have at that point.
            ownHost.InitPage(p);
            ownHost.metrics = OnlyImages(all, pageImages);
            ownHost.LayoutPage(p, false);
            ExpectSamePage(own->pages[p], full->pages[p]);
            const Page& page = full->pages[p];
            for (int i = 0; i < page.list.itemsInUse && i < kItemsPerPage; ++i) {
                const PageItem& item = page.items[i];
                // A negative image means the item shows none. Any image that is shown must have
                // its bit in the page's mask.
                if (item.image >= 0)
                    EXPECT_TRUE(pageImages & (1u << item.image)) << "item " << i << " shows image " << item.image;
                for (int part = 0; part < item.partCount && part < kPartsPerItem; ++part)
                    if (item.parts[part].image >= 0)
                        EXPECT_TRUE(pageImages & (1u << item.parts[part].image))
                            << "item " << i << " part " << part << " shows image " << item.parts[part].image;
            }
        }
    }
}
