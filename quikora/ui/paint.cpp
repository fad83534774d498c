// Painting: the current page (skin images stretched into its rectangles, texts in the skin font,
// the focus frame) and the about screen, into the back buffer of WM_PAINT.
#include "paint.h"

#include <cwchar>

#include "app_state.h"
#include "qk/debug_log.h"
#include "qk/display.h"
#include "qk/paths.h"
#include "qk/registry.h"
#include "qk/runtime.h"
#include "qk/text.h"
#include "qk/scoped.h"
#include "skin.h"
#include "task_table.h"

namespace {

constexpr UINT kCentredLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;  // 0x25
constexpr UINT kLeftLine = DT_VCENTER | DT_SINGLELINE;                 // 0x24
constexpr UINT kWrapped = DT_WORDBREAK;                                // 0x10
constexpr UINT kCentredWrapped = DT_CENTER | DT_VCENTER | DT_WORDBREAK;  // 0x15
// Wrapped where it must, centred in its row's height (DrawText itself centres single lines only).
constexpr UINT kWrappedCentred = DT_VCENTER | DT_WORDBREAK;

int TextHeight()
{
    return ScaleY(14);
}

// The skin font at one height, weight and character set. A negative height is the characters'
// height, a positive one the cell's (as in LOGFONT).
struct FontKey {
    int height;
    int weight;
    BYTE charset;
};

// The fonts the pages draw in, made the first time a size is asked for and kept until the window
// goes: a page asks for the same few sizes on every paint, and making and matching a font costs
// more than drawing its text. Full, it makes no more; the caller then makes one for the call.
class FontCache {
public:
    HFONT Get(const FontKey& key)
    {
        for (int i = 0; i < count_; ++i)
            if (keys_[i].height == key.height && keys_[i].weight == key.weight && keys_[i].charset == key.charset)
                return fonts_[i];
        if (count_ == kCapacity)
            return nullptr;
        HFONT font = Make(key);
        if (!font)
            return nullptr;
        keys_[count_] = key;
        fonts_[count_++] = font;
        return font;
    }
    static HFONT Make(const FontKey& key)
    {
        LOGFONTW font = {};
        font.lfHeight = key.height;
        font.lfWeight = key.weight;
        font.lfCharSet = key.charset;
        CopyText(font.lfFaceName, LF_FACESIZE, kSkinFontFace);
        return CreateFontIndirectW(&font);
    }
    void Free()
    {
        for (int i = 0; i < count_; ++i)
            DeleteObject(fonts_[i]);
        count_ = 0;
    }

private:
    static constexpr int kCapacity = 32;
    FontKey keys_[kCapacity]{};
    HFONT fonts_[kCapacity]{};
    int count_ = 0;
};

FontCache g_fonts;

// A font of the cache, or one made for this use alone when the cache is full.
class SkinFont {
public:
    explicit SkinFont(const FontKey& key) : font_(g_fonts.Get(key))
    {
        if (!font_) {
            owned_.Reset(FontCache::Make(key));
            font_ = owned_.get();
        }
    }
    HFONT get() const { return font_; }

private:
    HFONT font_ = nullptr;
    ScopedGdiObject<HFONT> owned_;
};

// DrawText in the skin font at a cell height of height, in colour over what is there.
int DrawSkinText(HDC dc, const wchar_t* text, RECT* rect, UINT format, int height, int weight, COLORREF colour)
{
    SkinFont font({height, weight, ANSI_CHARSET});
    ScopedSelect select(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    return DrawTextW(dc, text ? text : L"", -1, rect, format);
}

// The largest height, from height down to two thirds of it, at which text fits width on one line.
int FittingHeight(HDC dc, const wchar_t* text, int height, int weight, int width)
{
    const int length = static_cast<int>(BoundedLength(text, kLabelChars));
    const int smallest = (2 * height) / 3;
    for (int h = height; h > smallest; --h) {
        SkinFont font({-h, weight, DEFAULT_CHARSET});
        if (!font.get())
            return height;
        SIZE size{};
        {
            ScopedSelect select(dc, font.get());
            GetTextExtentPoint32W(dc, text, length, &size);
        }
        if (size.cx <= width)
            return h;
    }
    return smallest;
}

// A one-line text that is wider than its rectangle is drawn smaller rather than cut off. Text
// outside what the paint redraws is not measured nor drawn (DrawText clips to its rectangle).
void Text(HDC dc, const wchar_t* text, const RECT& rect, UINT format, COLORREF colour = kPageText)
{
    if (!RectVisible(dc, &rect))
        return;
    RECT r = rect;
    int height = TextHeight();
    if (format & DT_SINGLELINE)
        height = FittingHeight(dc, text, height, kSkinFontWeight, (r.right - r.left) - 2 * ScaleX(2));
    if ((format & DT_WORDBREAK) && (format & DT_VCENTER)) {
        RECT measured = r;
        DrawSkinText(dc, text, &measured, format | DT_CALCRECT, height, kSkinFontWeight, colour);
        const int spare = (r.bottom - r.top) - (measured.bottom - measured.top);
        if (spare > 0)
            r.top += spare / 2;
    }
    DrawSkinText(dc, text, &r, format, height, kSkinFontWeight, colour);
}

// A wrapped text whose rectangle reaches past the screen wraps at the screen's edge instead.
RECT WithinScreen(const RECT& rect)
{
    RECT r = rect;
    const int right = App().screenWidth - ScaleX(4);
    if (r.right > right)
        r.right = right;
    return r;
}

void Blit(HDC dc, const PageItem& item, int part, bool transparent)
{
    const int index = part < 0 ? item.image : item.parts[part].image;
    if (index < 0 || index >= kSkinImageCount)
        return;
    // Every image a page shows is loaded with the page; this only catches one that is not.
    LoadSkinImages(1u << index);
    const BITMAP& info = ProgramSkin()[index].info;
    const RECT& r = part < 0 ? item.bounds : item.parts[part].bounds;
    if (!RectVisible(dc, &r))
        return;  // outside what the paint redraws: the back buffer still holds it
    BlitSkinImage(dc, item, part, r.left, r.top, r.right - r.left, r.bottom - r.top, transparent, true, 0, 0,
                  info.bmWidth, info.bmHeight);
}

// Items 1 .. itemsInUse - 1 that have an image, in index order. The scrollbar, a PNG on the key
// colour, is keyed wherever it shows; transparentItems names the page's other keyed items.
void DrawItems(HDC dc, const Page& page, std::initializer_list<int> transparentItems)
{
    const int scrollbar = page.list.scrollbarShown ? page.list.firstRowItemPlain : -1;
    for (int i = 1; i < page.list.itemsInUse && i < kItemsPerPage; ++i) {
        const PageItem& item = page.items[i];
        if (item.image == kNoImage)
            continue;
        bool transparent = i == scrollbar;
        for (int t : transparentItems)
            transparent = transparent || t == i;
        Blit(dc, item, -1, transparent);
    }
}

// Calls draw(row item, line, entry) for every laid-out row.
template <typename Draw>
void ForEachRow(const Page& page, Draw draw)
{
    const int f = FirstRowItem(page.list);
    const int n = RowCount(page.list);
    for (int r = 0; r < n && f + r < page.list.itemsInUse && f + r < kItemsPerPage; ++r)
        draw(page.items[f + r], r, page.list.firstVisible + r);
}

const wchar_t* LabelOf(const Page& page, int entry)
{
    return (entry >= 0 && entry < kEntrySlots) ? page.labels[entry] : L"";
}

void PaintMenuOrBenchmark(HDC dc, const Page& page)
{
    DrawItems(dc, page, {});
    ForEachRow(page, [&](const PageItem& row, int, int e) { Text(dc, LabelOf(page, e), row.bounds, kCentredLine); });
}

void PaintTaskRows(HDC dc, const Page& page)
{
    const TaskTable& table = ProgramTaskTable();
    ForEachRow(page, [&](const PageItem& row, int, int t) {
        if (t < 0 || t >= table.rowCount || t >= kTaskRowCapacity)
            return;
        const TaskRow& task = table.rows[t];
        const int parts = row.partCount < kPartsPerItem ? row.partCount : kPartsPerItem;
        for (int p = 0; p < parts; ++p) {
            const ItemPart& part = row.parts[p];
            if (part.image != kNoImage)
                Blit(dc, row, p, p == kPartCpuBackdrop || p == kPartMinus || p == kPartPlus || p == kPartRun);
            switch (p) {
            case kPartIcon:
                if (task.fileInfo.hIcon)
                    DrawIconEx(dc, part.bounds.left, part.bounds.top, task.fileInfo.hIcon, ScaleX(16), ScaleY(16), 0,
                               nullptr, DI_NORMAL);
                break;
            case kPartName: Text(dc, task.displayName, part.bounds, kLeftLine); break;
            case kPartCpuFigure: {
                wchar_t figure[kCpuFigureChars];
                FormatCpuFigure(task.cpuUsage, figure);
                Text(dc, figure, part.bounds, kCentredLine);
                break;
            }
            case kPartMinus: Text(dc, L"-", part.bounds, kCentredLine); break;
            case kPartPlus: Text(dc, L"+", part.bounds, kCentredLine); break;
            default: break;
            }
        }
    });
}

void PaintTasks(HDC dc, const Page& page)
{
    DrawItems(dc, page, {kTasksMonitorButton, kTasksAddButton, kTasksRefreshButton});
    // The captions fit a 50-character buffer.
    wchar_t caption[50];
    CopyText(caption, 50, GetString(L"String46QK"));
    Text(dc, caption, page.items[kTasksMonitorButton].bounds, kCentredLine,
         App().monitorRunning ? kMonitorRunningColour : kMonitorStoppedColour);
    CopyText(caption, 50, GetString(L"String47QK"));
    Text(dc, caption, page.items[kTasksAddButton].bounds, kCentredLine);
    CopyText(caption, 50, GetString(L"String48QK"));
    Text(dc, caption, page.items[kTasksRefreshButton].bounds, kCentredLine);
    PaintTaskRows(dc, page);
}

void PaintMemory(HDC dc, const Page& page)
{
    DrawItems(dc, page, {});
    Text(dc, GetString(L"String50QK"), page.items[kMemoryDescription].bounds, kWrapped);
    Text(dc, GetString(L"String49QK"), page.items[kMemoryButton].bounds, kCentredLine);
    wchar_t figure[64];
    swprintf(figure, 64, L"%.3f MB", GetUsedProgramMemory() + GetUsedStoreMemory());
    RECT r = page.items[kMemoryFigure].bounds;
    DrawSkinText(dc, figure, &r, kCentredLine, 2 * TextHeight(), 1, kPageText);
}

void PaintDisplay(HDC dc, const Page& page)
{
    DrawItems(dc, page, {kDisplayMinus, kDisplayPlus});
    const PageItem* it = page.items;
    Text(dc, GetString(L"String51QK"), WithinScreen(it[kDisplayDescription].bounds), kWrapped);
    Text(dc, GetString(L"String52QK"), it[kDisplaySmallCaption].bounds, kLeftLine);
    Text(dc, L"-", it[kDisplayMinus].bounds, kCentredWrapped);
    Text(dc, L"+", it[kDisplayPlus].bounds, kCentredWrapped);
    Text(dc, GetString(L"String53QK"), it[kDisplayLargeCaption].bounds, kLeftLine);
    Text(dc, GetString(L"String54QK"), it[kDisplayCacheText].bounds, kWrapped);
    Text(dc, GetString(L"String55QK"), WithinScreen(it[kDisplayAnimationText].bounds), kWrapped);
}

// A row label that is too wide for one line takes two, centred in the row, rather than being
// drawn smaller than the page's text.
UINT LabelFormat(HDC dc, const wchar_t* text, const RECT& rect)
{
    const int height = TextHeight();
    const bool fits = FittingHeight(dc, text, height, kSkinFontWeight, (rect.right - rect.left) - 2 * ScaleX(2)) == height;
    return fits ? kLeftLine : kWrappedCentred;
}

// Storage and add-ons pages: indicators and labels.
void PaintToggleList(HDC dc, const Page& page, int pageIndex)
{
    DrawItems(dc, page, {});
    ForEachRow(page, [&](const PageItem& row, int, int e) {
        const RECT& area = row.partCount == kToggleRowParts ? row.parts[1].bounds
                           : (pageIndex == kStoragePage && row.partCount == kTextRowParts) ? row.parts[0].bounds
                                                                                           : row.bounds;
        UINT format = LabelFormat(dc, LabelOf(page, e), area);
        if (pageIndex == kStoragePage && (e == kStorageCleanEntry || e == 4))
            format = kWrappedCentred;
        if (row.partCount == kToggleRowParts) {
            for (int p = 0; p < 2; ++p)
                if (row.parts[p].image != kNoImage)
                    Blit(dc, row, p, false);
            Text(dc, LabelOf(page, e), row.parts[1].bounds, format);
        } else if (pageIndex == kStoragePage && row.partCount == kTextRowParts) {
            Text(dc, LabelOf(page, e), row.parts[0].bounds, format);
        } else {
            Text(dc, LabelOf(page, e), row.bounds, format);
        }
    });
}

void PaintFocusFrame(HDC dc, const Page& page)
{
    const int i = page.focusItem;
    // A focus on an item that is not laid out (the first-row item of an empty list) has no frame.
    if (i < 0 || i >= page.list.itemsInUse || i >= kItemsPerPage)
        return;
    const PageItem& item = page.items[i];
    RECT r = item.bounds;
    if (item.partCount > 1 && item.selectedPart >= 0 && item.selectedPart < item.partCount &&
        item.selectedPart < kPartsPerItem)
        r = item.parts[item.selectedPart].bounds;
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

}  // namespace

void PaintPage(HDC dc)
{
    AppState& app = App();
    PageTable& table = ProgramPages();
    app.lastPaintTime = GetTickCount();
    if (table.currentPage < 0 || table.currentPage >= kPageCount)
        table.currentPage = kMenuPage;
    const int pageIndex = table.currentPage;
    const Page& page = table.pages[pageIndex];
    {
        ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(kPageBackground));
        FillRect(dc, &page.items[kItemBackground].bounds, brush.get());
    }
    switch (pageIndex) {
    case kMenuPage:
    case kBenchmarkPage: PaintMenuOrBenchmark(dc, page); break;
    case kTasksPage: PaintTasks(dc, page); break;
    case kMemoryPage: PaintMemory(dc, page); break;
    case kDisplayPage: PaintDisplay(dc, page); break;
    case kStoragePage:
    case kAddonsPage: PaintToggleList(dc, page, pageIndex); break;
    default: break;
    }
    PaintFocusFrame(dc, page);
}

void FreePaintFonts()
{
    g_fonts.Free();
}

void PaintAbout(HDC dc, const RECT& client)
{
    {
        ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(kPageBackground));
        FillRect(dc, &client, brush.get());
    }
    const int w = client.right;
    const COLORREF purple = RGB(92, 3, 134);
    wchar_t version[256] = L"";
    if (!RegReadHklm(kProductKey, L"Version", REG_SZ, version, sizeof version) || !version[0])
        CopyText(version, 256, kFallbackVersion);

    RECT title{0, 0, w, ScaleY(60)};
    DrawTextWithFont(L"verdana", 2 * ScaleY(14), 100, purple, dc, L"Quikora", &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT versionRect{0, 0, w, ScaleY(60)};
    DrawTextWithFont(L"verdana", ScaleY(14), 100, purple, dc, version, &versionRect, DT_CENTER | DT_BOTTOM);
    RECT notice{ScaleX(10), ScaleY(60), w - ScaleX(10), ScaleY(140)};
    DrawTextWithFont(L"verdana", ScaleY(13), 100, RGB(0, 0, 0), dc, kAboutNotice, &notice,
                     DT_CENTER | DT_WORDBREAK);
    RECT footer{0, ScaleY(170), w, ScaleY(190)};
    DrawTextWithFont(L"verdana", ScaleY(12), 600, RGB(0, 0, 0), dc, kAboutFooter, &footer,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
