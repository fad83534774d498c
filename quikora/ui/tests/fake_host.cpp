// The recording host of the page logic tests.
#include "fake_host.h"

namespace qktest {

// Each axis scales by 2 only when the screen reaches 480 pixels on it. The qvga fixture (240 by
// 320) gets 1 and 1, while 480 by 640 gets 2 and 2. Every skin index takes its width and height
// from the same row of kSizes, so the table's row order must follow the skin image indices.
LayoutMetrics SkinMetrics(int width, int height, int taskbarHeight)
{
    static const int kSizes[kSkinImageCount][2] = {
        {480, 80}, {40, 400}, {40, 80}, {40, 80}, {40, 80}, {40, 80}, {144, 60}, {144, 60}, {32, 32}, {32, 32},
        {32, 32},  {240, 12}, {20, 36}, {40, 80}, {40, 80}, {36, 36}, {36, 36},  {80, 80},  {80, 80}, {300, 100}};
    LayoutMetrics m;
    m.width = width;
    m.height = height;
    m.taskbarHeight = taskbarHeight;
    m.scaleX = width >= 480 ? 2 : 1;
    m.scaleY = height >= 480 ? 2 : 1;
    for (int i = 0; i < kSkinImageCount; ++i) {
        m.imageWidth[i] = kSizes[i][0];
        m.imageHeight[i] = kSizes[i][1];
    }
    return m;
}

// Assigning PageTable{} afterwards leaves the table value-initialised, whatever PageTable's
// default constructor leaves in it.
std::unique_ptr<PageTable> NewTable()
{
    auto table = std::make_unique<PageTable>();
    *table = PageTable{};
    return table;
}

// Integer halves of the two sums, rounded down for non-negative coordinates: {10, 20, 30, 40}
// gives (20, 30).
POINT Centre(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Every page is initialised before any is laid out. The records are cleared at the end, so the
// start-up layouts do not count in a test's call list.
void FakeHost::Start()
{
    table.currentPage = kMenuPage;
    for (int p = 0; p < kPageCount; ++p)
        InitPage(p);
    for (int p = 0; p < kPageCount; ++p)
        LayoutPage(p, false);
    ClearRecords();
}

// Counts recorded calls whose name matches exactly.
int FakeHost::Calls(const std::string& name) const
{
    int n = 0;
    for (const Call& c : calls)
        n += c.name == name;
    return n;
}

void FakeHost::ClearRecords()
{
    fullRepaints = 0;
    repainted.clear();
    beeps.clear();
    questions.clear();
    calls.clear();
}

bool FakeHost::AskYesNo(const wchar_t* key)
{
    questions.push_back(key);
    return answerYes;
}

// The entry count comes from InitPageList and is also capped at kEntrySlots. Entries get the label
// "entry N", and the last flag is true for even entries (0, 2, 4, …).
void FakeHost::InitPage(int page)
{
    Page& p = table.pages[page];
    InitPageList(p, page, metrics, static_cast<int>(tasks.size()));
    const int count = p.list.entryCount;
    for (int e = 0; e < count && e < kEntrySlots; ++e) {
        std::wstring label = L"entry " + std::to_wstring(e);
        // The storage page's toggles, as the device has them: 0, 1, 2, 4, 5; all three add-ons.
        bool toggle = false;
        // On the storage page every entry is a toggle except the clean and note entries.
        if (page == kStoragePage)
            toggle = e != kStorageCleanEntry && e != kStorageNoteEntry;
        else if (page == kAddonsPage)
            toggle = true;
        SetPageEntry(p, e, label.c_str(), toggle, e % 2 == 0);
    }
}

// The call is recorded before the layout runs. The task pointer is null when there are no tasks.
void FakeHost::LayoutPage(int page, bool rowsOnly)
{
    calls.push_back({rowsOnly ? "LayoutRows" : "LayoutFull", -1, page});
    LayoutData d;
    d.tasks = tasks.empty() ? nullptr : tasks.data();
    d.taskCount = static_cast<int>(tasks.size());
    d.glyphStep = glyphStep;
    d.animate = animate;
    LayoutPageItems(table.pages[page], page, rowsOnly, metrics, d);
}

bool FakeHost::ChangeTaskPriority(PageItem& item, int part, int line)
{
    return Record("ChangePriority", item, part, line);
}

// The item's index comes from its distance to the current page's first item, so an item outside
// that page records -1. It always returns false to the page logic.
bool FakeHost::Record(const char* name, PageItem& item, int a, int b)
{
    const Page& page = table.pages[table.currentPage];
    const int index = static_cast<int>(&item - page.items);
    calls.push_back({name, (index >= 0 && index < kItemsPerPage) ? index : -1, a, b});
    return false;
}

}  // namespace qktest
