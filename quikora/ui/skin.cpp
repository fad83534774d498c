// Skin images: loading through the platform's image loader and the keyed or stretched copy.
#include "skin.h"

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/runtime.h"
#include "qk/scoped.h"

static SkinImage g_skin[kSkinImageCount];

namespace {

// The skin images as the pages show them: each image stretched once to each size it is drawn at
// (a keyed one onto the key colour, so that it stays keyed) and kept, so that a paint copies
// instead of stretching again. Full, the cache is emptied and fills again (a turned screen or
// another page's sizes).
class ScaledImages {
public:
    // The bitmap of image index at width x height, or nullptr when it cannot be made.
    HBITMAP Get(HDC compatibleWith, int index, int width, int height, bool keyed)
    {
        for (int i = 0; i < count_; ++i) {
            const Entry& e = entries_[i];
            if (e.index == index && e.width == width && e.height == height && e.keyed == keyed)
                return e.bitmap;
        }
        if (count_ == kCapacity)
            Free();
        HBITMAP bitmap = Make(compatibleWith, index, width, height, keyed);
        if (bitmap)
            entries_[count_++] = Entry{index, width, height, keyed, bitmap};
        return bitmap;
    }
    void Free()
    {
        for (int i = 0; i < count_; ++i)
            DeleteObject(entries_[i].bitmap);
        count_ = 0;
    }

private:
    struct Entry {
        int index;
        int width;
        int height;
        bool keyed;
        HBITMAP bitmap;
    };

    // The same stretch a paint would make into dc, made into a bitmap of its own.
    static HBITMAP Make(HDC compatibleWith, int index, int width, int height, bool keyed)
    {
        ScopedMemoryDc source(compatibleWith);
        ScopedMemoryDc target(compatibleWith);
        ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(compatibleWith, width, height));
        if (!source || !target || !bitmap)
            return nullptr;
        const BITMAP& info = g_skin[index].info;
        ScopedSelect fromSkin(source.get(), g_skin[index].bitmap);
        ScopedSelect intoBitmap(target.get(), bitmap.get());
        bool made;
        if (keyed) {
            ScopedGdiObject<HBRUSH> key(CreateSolidBrush(kSkinKeyColour));
            RECT all{0, 0, width, height};
            made = key && FillRect(target.get(), &all, key.get()) &&
                   ce::TransparentImage(target.get(), 0, 0, width, height, source.get(), 0, 0, info.bmWidth,
                                        info.bmHeight, kSkinKeyColour);
        } else {
            SetStretchBltMode(target.get(), COLORONCOLOR);
            made = StretchBlt(target.get(), 0, 0, width, height, source.get(), 0, 0, info.bmWidth, info.bmHeight,
                              SRCCOPY) != FALSE;
        }
        return made ? bitmap.Release() : nullptr;
    }

    static constexpr int kCapacity = 48;
    Entry entries_[kCapacity]{};
    int count_ = 0;
};

ScaledImages g_scaled;

}  // namespace

SkinImage* ProgramSkin()
{
    return g_skin;
}

void LoadSkinImages()
{
    for (int i = 0; i < kSkinImageCount; ++i) {
        g_skin[i].bitmap = ce::SHLoadImageFile(MakeModulePath(ModuleFolder(), L"Images", kSkinImageFiles[i]));
        g_skin[i].info = BITMAP{};
    }
    for (int i = 0; i < kSkinImageCount; ++i) {
        if (!g_skin[i].bitmap || GetObjectW(g_skin[i].bitmap, sizeof(BITMAP), &g_skin[i].info) != sizeof(BITMAP)) {
            g_skin[i].info = BITMAP{};
            DebugLog(kLogMain, L"Skin image %s not loaded.", kSkinImageFiles[i]);
        }
    }
}

void FreeSkinImages()
{
    g_scaled.Free();
    for (SkinImage& image : g_skin) {
        if (image.bitmap)
            DeleteObject(image.bitmap);
        image.bitmap = nullptr;
        image.info = BITMAP{};
    }
}

void BlitSkinImage(HDC dc, const PageItem& item, int part, int x, int y, int width, int height, bool transparent,
                   bool stretch, int sourceX, int sourceY, int sourceWidth, int sourceHeight)
{
    int index = item.image;
    if (part >= 0) {
        if (part >= kPartsPerItem)
            return;
        index = item.parts[part].image;
    }
    if (index < 0 || index >= kSkinImageCount || !g_skin[index].bitmap)
        return;
    ScopedMemoryDc memory(dc);
    if (!memory.get())
        return;
    // The whole image stretched: copied from the cache, keyed 1:1 where it is keyed.
    const BITMAP& info = g_skin[index].info;
    if (stretch && sourceX == 0 && sourceY == 0 && sourceWidth == info.bmWidth && sourceHeight == info.bmHeight &&
        width > 0 && height > 0) {
        if (HBITMAP scaled = g_scaled.Get(dc, index, width, height, transparent)) {
            ScopedSelect select(memory.get(), scaled);
            if (transparent)
                ce::TransparentImage(dc, x, y, width, height, memory.get(), 0, 0, width, height, kSkinKeyColour);
            else {
                SetStretchBltMode(dc, COLORONCOLOR);  // as the stretch left it, for what draws after
                BitBlt(dc, x, y, width, height, memory.get(), 0, 0, SRCCOPY);
            }
            return;
        }
    }
    ScopedSelect select(memory.get(), g_skin[index].bitmap);
    if (transparent) {
        ce::TransparentImage(dc, x, y, width, height, memory.get(), sourceX, sourceY, sourceWidth, sourceHeight,
                             kSkinKeyColour);
    } else if (stretch) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, y, width, height, memory.get(), sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
    } else {
        BitBlt(dc, x, y, width, height, memory.get(), sourceX, sourceY, SRCCOPY);
    }
}
