// The view and compare pages over the program's records: the stored result and the current entry
// of the comparison table drawn as score charts, and the taps on the maker's link.
#include "pages.h"

#include "charts.h"
#include "results.h"
#include "qk/display.h"
#include "qk/system.h"

namespace {

ChartSubject DeviceSubject(const BenchmarkResult& result)
{
    return ChartSubject{result.deviceName, kResultNameChars, result.scores};
}

// The worker fills the record before it sets the flag; the flag is read with a barrier.
bool IsLoaded(ViewRecord& view) { return InterlockedCompareExchange(&view.loaded, 0, 0) != 0; }

}  // namespace

void DrawViewPage(HDC dc, const RECT& client)
{
    ViewRecord& view = TheViewRecord();
    ViewPageData data = {IsLoaded(view), DeviceSubject(view.result), view.result.runTime};
    PaintViewPage(dc, client.right - client.left, client.bottom - client.top, data, CurrentChartScale());
}

void DrawComparePage(HDC dc, const RECT& client)
{
    ViewRecord& view = TheViewRecord();
    const CompareTable& table = TheCompareTable();
    uint32_t index = table.current < kCompareSlots ? table.current : kCompareSlots - 1;
    const CompareEntry& entry = table.entries[index];
    ComparePageData data = {IsLoaded(view), DeviceSubject(view.result),
                            ChartSubject{entry.name, kCompareNameChars, entry.scores}, index, table.count};
    PaintComparePage(dc, client.right - client.left, client.bottom - client.top, IsPortrait(), data,
                     CurrentChartScale());
}

void HandlePageTap(int page, const RECT& client, int x, int y)
{
    if (IsLinkTap(page, x, y, client.right - client.left, client.bottom - client.top, CurrentChartScale()))
        RunProgram(L"iexplore.exe", kMakerWebPage);
}
