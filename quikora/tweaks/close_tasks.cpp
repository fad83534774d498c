// The page side of closing: which row a line shows, the focus and images the operations leave,
// and the add-ons page's switches when a line switched an add-on.
#include "close_tasks.h"

#include "closing.h"
#include "task_table.h"
#include "ui/app_state.h"

namespace {

// The add-ons page line of a taskbar add-on; -1 for the others.
int AddonsLineOf(AddOn addOn)
{
    switch (addOn) {
    case AddOn::Tapquit:
        return 0;
    case AddOn::Chargeline:
        return 1;
    default:
        return -1;
    }
}

void ShowAddonSwitch(AddOn addOn, bool on)
{
    const int line = AddonsLineOf(addOn);
    if (line < 0)
        return;
    Page& addons = ProgramPages().pages[kAddonsPage];
    addons.list.entryOn[line] = on ? 1 : 0;
    LayoutPage(kAddonsPage, true);
}

}  // namespace

bool RunCloseTask(PageItem& item, int line)
{
    Page& page = ProgramPages().pages[kTasksPage];
    const int row = page.list.firstVisible + line;
    page.focusItem = static_cast<int>(&item - page.items);
    page.list.selectedEntry = row;
    page.list.savedPart = kPartRun;
    item.selectedPart = kPartRun;

    AppState& app = App();
    SystemCloseActions actions(app.mainWindow, &app.monitorRunning);
    const RunCloseResult result = RunCloseTaskRow(ProgramTaskTable(), row, actions);
    switch (result.outcome) {
    case RunCloseOutcome::Closed:
        item.parts[kPartRun].image = kImgRunOff;
        ShowAddonSwitch(result.addOn, false);
        break;
    case RunCloseOutcome::Started:
        ShowAddonSwitch(result.addOn, true);
        // The list again, with the program that was started, as the refresh button does.
        RefreshTaskList();
        page.items[kTasksRefreshButton].image = kImgButton;
        break;
    default:
        break;
    }
    return true;
}

bool CloseAllTasks(PageItem& item)
{
    Page& page = ProgramPages().pages[kMemoryPage];
    page.focusItem = static_cast<int>(&item - page.items);
    AppState& app = App();
    SystemCloseActions actions(app.mainWindow, &app.monitorRunning);
    const CloseAllResult result = CloseAllTaskRows(ProgramTaskTable(), actions);
    if (result.confirmed)
        InitPage(kTasksPage);
    item.image = kImgButton;
    return true;
}
