// A page table on a chosen screen with the program's skin sizes, and a host that records what the
// page logic asked for (repaints, beeps, questions, operations) instead of doing it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/hit_test.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/page_host.h"

namespace qktest {

// The drawn-at-double-resolution sizes of resources/Images, by skin index.
LayoutMetrics SkinMetrics(int width, int height, int taskbarHeight);

struct Call {
    std::string name;
    int item = -1;   // index of the item given, in the current page
    int a = -1;      // line, entry or part
    int b = -1;
};

class FakeHost : public PageHost {
public:
    FakeHost(PageTable& table, LayoutMetrics metrics) : table(table), metrics(metrics) {}

    PageTable& table;
    LayoutMetrics metrics;
    std::vector<TaskRowState> tasks;
    int glyphStep = 1;
    DWORD animate = 1;
    bool answerYes = false;

    int fullRepaints = 0;
    std::vector<RECT> repainted;
    std::vector<UINT> beeps;
    std::vector<std::wstring> questions;
    std::vector<Call> calls;
    int resetNeeded = 0;

    // Initialises and lays out every page as the program does at start-up.
    void Start();
    int Calls(const std::string& name) const;
    void ClearRecords();

    void InvalidateAll() override { ++fullRepaints; }
    void Invalidate(const RECT& rect) override { repainted.push_back(rect); }
    void Beep(UINT type) override { beeps.push_back(type); }
    bool AskYesNo(const wchar_t* key) override;
    void InitPage(int page) override;
    void LayoutPage(int page, bool rowsOnly) override;
    void SetResetNeeded() override { ++resetNeeded; }

    bool AddDeleteTaskFromDataBase(PageItem& item, int line) override { return Record("AddDelete", item, line); }
    bool ChangeTaskPriority(PageItem& item, int part, int line) override;
    bool RunCloseTask(PageItem& item, int line) override { return Record("RunClose", item, line); }
    bool ToggleMonitor(PageItem& item) override { return Record("ToggleMonitor", item); }
    bool AddProgramToList(PageItem& item) override { return Record("AddProgram", item); }
    bool RefreshProcessList(PageItem& item) override { return Record("Refresh", item); }
    bool CloseAllTasks(PageItem& item) override { return Record("CloseAll", item); }
    bool StepGlyphCacheLimit(PageItem& item, bool up) override { return Record("StepGlyph", item, up ? 1 : 0); }
    bool ToggleAnimation(PageItem& item) override { return Record("ToggleAnimation", item); }
    bool ToggleStorageSetting(PageItem& item, int entry) override { return Record("ToggleStorage", item, entry); }
    void CleanBrowserData() override { calls.push_back({"CleanBrowserData"}); }
    bool ToggleAddonSetting(PageItem& item, int line) override { return Record("ToggleAddon", item, line); }
    bool LaunchBenchmark(PageItem& item, int line) override { return Record("LaunchBenchmark", item, line); }
    void RevertToDefaultRegistryKeys() override { calls.push_back({"Revert"}); }

    Page& Current() { return table.pages[table.currentPage]; }

private:
    bool Record(const char* name, PageItem& item, int a = -1, int b = -1);
};

// A zeroed page table on the heap (it is too large for a test's stack).
std::unique_ptr<PageTable> NewTable();

// The centre of a rectangle.
POINT Centre(const RECT& r);

// A qvga page table with a recording host: tasks (normal level, running) for the tasks page, the
// page to open, and a tap or a key pressed as the device delivers them (down, then up).
struct PageFixture {
    std::unique_ptr<PageTable> table = NewTable();
    FakeHost host{*table, SkinMetrics(240, 320, 26)};

    explicit PageFixture(int taskCount = 0)
    {
        host.tasks.assign(static_cast<size_t>(taskCount), TaskRowState{false, true, 3});
        host.Start();
    }
    void Open(int page)
    {
        table->currentPage = page;
        host.LayoutPage(page, false);
        host.ClearRecords();
    }
    void Tap(POINT p)
    {
        HandleTap(*table, host, p.x, p.y, true);
        HandleTap(*table, host, p.x, p.y, false);
    }
    void Press(UINT key)
    {
        HandleKey(*table, host, WM_KEYDOWN, key);
        HandleKey(*table, host, WM_KEYUP, key);
    }
    Page& page() { return table->pages[table->currentPage]; }
};

}  // namespace qktest
