// The page side of the add-on control: the tasks page's monitor button and the benchmark page's
// lines, over the main program's page table and its monitor-running flag.
#include "addons.h"

#include "qk/debug_log.h"
#include "qk/runtime.h"
#include "qk/system.h"
#include "qk/text.h"
#include "ui/app_state.h"

bool ToggleMonitor(PageItem& item)
{
    Page& page = ProgramPages().pages[kTasksPage];
    page.focusItem = static_cast<int>(&item - page.items);
    item.image = kImgButton;
    AppState& app = App();
    if (FindPriowatchWindow()) {
        app.monitorRunning = false;
        StopPriowatch();
    } else {
        app.monitorRunning = true;
        StartPriowatch();
    }
    return true;
}

bool LaunchBenchmark(PageItem& item, int line)
{
    Page& page = ProgramPages().pages[kBenchmarkPage];
    const int entry = page.list.firstVisible + line;
    page.focusItem = static_cast<int>(&item - page.items);
    page.list.selectedEntry = entry;
    const wchar_t* option = BenchmarkOption(entry);
    if (!option)
        return true;
    wchar_t program[kPathChars];
    if (!JoinText(program, kPathChars, {ModuleFolder(), L"Benchmark.exe"})) {
        DebugLog(kLogMain, L"Benchmark path does not fit");
        return true;
    }
    RunProgram(program, option);
    return true;
}
