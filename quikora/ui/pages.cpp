// The program's pages: InitPage and LayoutPage with their inputs read
// from the screen, the skin, the registry and the task table, and the host through which taps and
// keys reach the main window and the page operations.
#include <windows.h>

#include <cwchar>

#include "app_state.h"
#include "hit_test.h"
#include "keys.h"
#include "layout.h"
#include "main_window.h"
#include "navigation.h"
#include "page_host.h"
#include "picker/picker.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/runtime.h"
#include "qk/text.h"
#include "skin.h"
#include "task_table.h"
#include "tweaks/addons.h"
#include "tweaks/close_tasks.h"
#include "tweaks/tweak_settings.h"
#include "tweaks/tweaks.h"

static int TaskCount()
{
    const int n = ProgramTaskTable().rowCount;
    // The count is clamped to 0 .. kTaskRowCapacity, so it can index both the table rows and the
    // layout's states array; a negative count gives 0.
    return n < 0 ? 0 : (n > kTaskRowCapacity ? kTaskRowCapacity : n);
}

// The task rows as the layout sees them.
static int TaskStates(TaskRowState (&states)[kTaskRowCapacity])
{
    const TaskTable& table = ProgramTaskTable();
    const int n = TaskCount();
    for (int i = 0; i < n; ++i) {
        states[i].inDatabase = table.rows[i].inDatabase != 0;
        states[i].running = table.rows[i].running != 0;
        states[i].priority = table.rows[i].priority;
    }
    return n;
}

// "String" + number + "QK".
static const wchar_t* LabelOf(int number)
{
    wchar_t key[32];
    // This builds a key such as String17QK for number 17.
    swprintf(key, 32, L"String%dQK", number);
    return GetString(key);
}

// Whether the task list has been read since start-up.
static bool g_taskListRead = false;

void InitPageItems(int page)
{
    DebugLog(kLogMain, L"+InitPageItems call.");
    // The tasks page's list is read once the window shows (ReadStartupTaskList): the menu page
    // comes first, and reading the programs would hold it back.
    (void)page;
    DebugLog(kLogMain, L"-InitPageItems done.");
}

bool ReadStartupTaskList()
{
    if (g_taskListRead)
        return false;
    // The flag is set before the request, so later calls, including the one from LayoutPage,
    // return false without asking again.
    g_taskListRead = true;
    // Without a worker, the list is read here on this thread and the tasks page is built at once;
    // otherwise the list arrives later as kTaskListMessage.
    if (RequestTaskList(App().mainWindow, kTaskListMessage, ProgramTaskTable(), false) == ListAsk::NoWorker) {
        GetProcessList();
        InitPage(kTasksPage);
    }
    return true;
}

void RefreshTaskList()
{
    // When this returns false, nothing is shown here.
    if (::RefreshProcessList(App().mainWindow, kTaskListMessage))
        ShowTaskList();
}

void ShowTaskList()
{
    InitPage(kTasksPage);
    // Another page is only initialised here; it is laid out when it is opened.
    if (ProgramPages().currentPage == kTasksPage)
        LayoutPage(kTasksPage, false);
    InvalidateRect(App().mainWindow, nullptr, FALSE);
}

void InitPage(int page)
{
    if (page < 0 || page >= kPageCount)
        return;
    Page& p = ProgramPages().pages[page];
    // The list's skin images are loaded before the list is built, in the same order as
    // ResizePageLists.
    LoadSkinImages(ListSkinImages(page));
    InitPageList(p, page, CurrentLayoutMetrics(), TaskCount());
    TweakSettings& tw = ProgramTweakSettings();
    switch (page) {
    case kMenuPage:
        for (int e = 0; e < kMenuEntries; ++e)
            SetPageEntry(p, e, LabelOf(17 + e), false, false);
        break;
    case kStoragePage: {
        ReadStorageSettings(tw);
        // The array is in entry order. The clean entry (3) and the note entry (6) are always off
        // and are not toggles.
        const bool on[kStorageEntries] = {tw.fatCacheSize != 0, tw.replStoreCacheSize != 0,
                                          tw.browserCacheLimit != 0, false,
                                          tw.ieTmpToStorage != 0, CabCommandKeepsFiles(tw.cabCommand), false};
        for (int e = 0; e < kStorageEntries; ++e) {
            const bool toggle = e != kStorageCleanEntry && e != kStorageNoteEntry;
            // The labels are String24QK to String30QK.
            SetPageEntry(p, e, LabelOf(24 + e), toggle, on[e]);
        }
        break;
    }
    case kAddonsPage:
        ReadAddonSettings(tw);
        // Without a touch screen the close button's line says that it needs a pen.
        SetPageEntry(p, 0, LabelOf(IsPocketPC() ? 31 : 59), true, tw.realCloseButton != 0);
        SetPageEntry(p, 1, LabelOf(32), true, tw.batteryMeter != 0);
        // This line is inverted: it shows as on when the disable-power-management value is 0.
        SetPageEntry(p, 2, LabelOf(33), true, tw.asyncMacDisablePowerManagement == 0);
        break;
    case kBenchmarkPage:
        for (int e = 0; e < kBenchmarkEntries; ++e)
            SetPageEntry(p, e, LabelOf(34 + e), false, false);
        break;
    default:
        break;
    }
}

void LayoutPage(int page, bool rowsOnly)
{
    if (page < 0 || page >= kPageCount)
        return;
    // The tasks page opened before the start-up read came round: read the list now.
    if (page == kTasksPage && !rowsOnly && App().mainWindow)
        ReadStartupTaskList();
    LoadSkinImages(PageSkinImages(page));
    // The array is static, so this capacity-sized array stays off the stack; each call overwrites
    // it.
    static TaskRowState states[kTaskRowCapacity];
    LayoutData d;
    d.tasks = states;
    d.taskCount = TaskStates(states);
    // Display settings are read only on a full layout of the display page; otherwise glyphStep and
    // animate keep the values d starts with.
    if (page == kDisplayPage && !rowsOnly) {
        TweakSettings& tw = ProgramTweakSettings();
        ReadDisplaySettings(tw);
        d.glyphStep = GlyphCacheStepIndex(tw.glyphCacheLimit);
        d.animate = tw.animate;
    }
    LayoutPageItems(ProgramPages().pages[page], page, rowsOnly, CurrentLayoutMetrics(), d);
}

void ResizePageLists()
{
    // Every page's list images are loaded before any list is sized.
    for (int page = 0; page < kPageCount; ++page)
        LoadSkinImages(ListSkinImages(page));
    const LayoutMetrics m = CurrentLayoutMetrics();
    for (int page = 0; page < kPageCount; ++page)
        SizePageList(ProgramPages().pages[page].list, page, m);
}

namespace {

// The page side of the task operations: they change the task table; the page shows the result.
class ProgramHost : public PageHost {
public:
    // InvalidateAll erases the background (TRUE); a single-rectangle invalidate does not (FALSE).
    void InvalidateAll() override { InvalidateRect(App().mainWindow, nullptr, TRUE); }
    void Invalidate(const RECT& rect) override { InvalidateRect(App().mainWindow, &rect, FALSE); }
    void Beep(UINT type) override { MessageBeep(type); }
    bool AskYesNo(const wchar_t* key) override
    {
        return MessageBoxW(App().mainWindow, GetString(key), L"Quikora", MB_YESNO) == IDYES;
    }
    void InitPage(int page) override { ::InitPage(page); }
    void LayoutPage(int page, bool rowsOnly) override { ::LayoutPage(page, rowsOnly); }
    void SetResetNeeded() override { App().resetNeeded = true; }

    bool AddDeleteTaskFromDataBase(PageItem& item, int line) override
    {
        Page& page = ProgramPages().pages[kTasksPage];
        const int row = page.list.firstVisible + line;
        const TaskLineChange change = ::AddDeleteTaskFromDataBase(row);
        if (change.changed)
            item.parts[kPartDatabase].image = DatabaseIndicatorImage(change.inDatabase);
        Select(page, item, row, kPartDatabase);
        return true;
    }

    bool ChangeTaskPriority(PageItem& item, int part, int line) override
    {
        Page& page = ProgramPages().pages[kTasksPage];
        const int row = page.list.firstVisible + line;
        const TaskLineChange change =
            ::ChangeTaskPriority(row, part == kPartMinus ? PriorityStep::Lower : PriorityStep::Raise);
        Select(page, item, row, part);
        // The button is shown unpressed again whether or not the priority changed.
        item.parts[part].image = kImgButtonSmall;
        if (change.changed)
            ::LayoutPage(kTasksPage, true);  // the knob, and the indicator when membership changed
        return true;
    }

    bool RunCloseTask(PageItem& item, int line) override { return ::RunCloseTask(item, line); }
    bool ToggleMonitor(PageItem& item) override { return ::ToggleMonitor(item); }

    // The "Add Shortcut or Program" command: the picker, then the task list.
    bool AddProgramToList(PageItem& item) override
    {
        Page& page = ProgramPages().pages[kTasksPage];
        // The focus goes to the add button; the button's image is set back to its unpressed form.
        page.focusItem = kTasksAddButton;
        item.image = kImgButton;
        wchar_t strip[32];
        // The strip file name follows the scale, so ScaleX(1) == 2 gives tvf_f2.jpg.
        swprintf(strip, 32, L"tvf_f%d.jpg", ScaleX(1));
        wchar_t stripPath[kPathChars];
        CopyText(stripPath, kPathChars, MakeInstallPath(L"Images", strip));
        wchar_t picked[kPickerPathChars] = L"";
        wchar_t typed[kPickerPathChars] = L"";
        PickFile(App().instance, App().mainWindow, L"Add Shortcut or Program", L"exe.|knl.", stripPath, picked,
                 typed);
        // An empty pick, such as a cancel, changes nothing but still asks for a full repaint.
        if (!picked[0])
            return true;
        const AddProgramResult result = ::AddProgramToList(App().mainWindow, picked);
        // An added program rebuilds the whole page. One already listed is scrolled into view. Any
        // other outcome leaves the page alone.
        if (result.outcome == AddProgramOutcome::Added) {
            ::InitPage(kTasksPage);
            ::LayoutPage(kTasksPage, false);
        } else if (result.outcome == AddProgramOutcome::AlreadyListed) {
            ShowRow(page, result.row);
        }
        return true;
    }

    bool RefreshProcessList(PageItem& item) override
    {
        RefreshTaskList();
        item.image = kImgButton;
        return true;
    }

    bool CloseAllTasks(PageItem& item) override { return ::CloseAllTasks(item); }
    bool StepGlyphCacheLimit(PageItem& item, bool up) override { return ::StepGlyphCacheLimit(item, up); }
    bool ToggleAnimation(PageItem& item) override { return ::ToggleAnimation(item); }
    bool ToggleStorageSetting(PageItem& item, int entry) override { return ::ToggleStorageSetting(item, entry); }
    void CleanBrowserData() override { ::CleanBrowserData(); }
    bool ToggleAddonSetting(PageItem& item, int line) override { return ::ToggleAddonSetting(item, line); }
    bool LaunchBenchmark(PageItem& item, int line) override { return ::LaunchBenchmark(item, line); }
    void RevertToDefaultRegistryKeys() override { ::RevertToDefaultRegistryKeys(); }

private:
    // Focus and selection on the task line of item, with part selected.
    static void Select(Page& page, PageItem& item, int row, int part)
    {
        // The item's index comes from pointer arithmetic, so item must be one of this page's
        // items.
        page.focusItem = static_cast<int>(&item - page.items);
        page.list.selectedEntry = row;
        page.list.savedPart = part;
        item.selectedPart = part;
    }

    // Scrolls the list so that row is the first visible line, or as near as the list allows, and
    // focuses it.
    static void ShowRow(Page& page, int row)
    {
        PageList& list = page.list;
        if (row < 0 || row >= list.entryCount)
            return;
        const int n = RowCount(list);
        int first = row;
        // The first visible row is clamped so the window stays full: with 10 entries and four
        // rows, row 8 gives first 6 and row 2 gives first 2.
        if (first > list.entryCount - n)
            first = list.entryCount - n;
        if (first < 0)
            first = 0;
        list.firstVisible = first;
        list.selectedEntry = row;
        list.savedPart = 0;
        // For example, row 8 with first 6 focuses item f + 2.
        page.focusItem = FirstRowItem(list) + row - first;
        // selectedPart is only written when the derived index falls inside the item array.
        if (page.focusItem >= 0 && page.focusItem < kItemsPerPage)
            page.items[page.focusItem].selectedPart = 0;
        ::LayoutPage(kTasksPage, true);
    }
};

// This is the single host that every wrapper below passes to the shared input and navigation code.
ProgramHost g_host;

}  // namespace

void HandleTap(int x, int y, bool down)
{
    HandleTap(ProgramPages(), g_host, x, y, down);
}

void HandleKey(UINT message, UINT key)
{
    HandleKey(ProgramPages(), g_host, message, key);
}

void OpenPage(int row)
{
    OpenPage(ProgramPages(), g_host, row);
    // The whole window is repainted even when the line opens no page.
    g_host.InvalidateAll();
}

void ConfirmRestoreDefaults()
{
    // The result is ignored here, so this wrapper asks for no repaint itself.
    ConfirmRestoreDefaults(ProgramPages(), g_host);
}

void ScrollList(bool up, bool refreshRows)
{
    // The window is repainted only when the list moved; at either end the beep is the only effect.
    if (ScrollList(ProgramPages(), g_host, up, refreshRows))
        g_host.InvalidateAll();
}
