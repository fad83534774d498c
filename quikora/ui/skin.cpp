// Skin images: loading through the platform's image loader and the keyed or stretched copy.
#include "skin.h"

#include <ce/ce.h>

#include "qk/debug_log.h"
#include "qk/paths.h"
#include "qk/runtime.h"
#include "qk/scoped.h"

static SkinImage g_skin[kSkinImageCount];
// The memory DC the images are selected into to be copied, made by the first copy and kept until
// the images are freed: a DC made and deleted for each image cost more than the copy itself.
static ScopedCreatedDc g_imageDc;

SkinImage* ProgramSkin()
{
    return g_skin;
}

// Whether each image has been asked for: a file that does not load is tried, and told, once.
static bool g_asked[kSkinImageCount];

void LoadSkinImages(unsigned images)
{
    unsigned pending = 0;
    for (int i = 0; i < kSkinImageCount; ++i)
        if ((images & (1u << i)) && !g_asked[i])
            pending |= 1u << i;
    if (!pending)
        return;
    for (int i = 0; i < kSkinImageCount; ++i) {
        if (!(pending & (1u << i)))
            continue;
        g_asked[i] = true;
        g_skin[i].bitmap = ce::SHLoadImageFile(MakeModulePath(ModuleFolder(), L"Images", kSkinImageFiles[i]));
        g_skin[i].info = BITMAP{};
    }
    for (int i = 0; i < kSkinImageCount; ++i) {
        if (!(pending & (1u << i)))
            continue;
        if (!g_skin[i].bitmap || GetObjectW(g_skin[i].bitmap, sizeof(BITMAP), &g_skin[i].info) != sizeof(BITMAP)) {
            g_skin[i].info = BITMAP{};
            DebugLog(kLogMain, L"Skin image %s not loaded.", kSkinImageFiles[i]);
        }
    }
}

void FreeSkinImages()
{
    g_imageDc.Close();
    for (SkinImage& image : g_skin) {
        if (image.bitmap)
            DeleteObject(image.bitmap);
        image.bitmap = nullptr;
        image.info = BITMAP{};
    }
    for (bool& asked : g_asked)
        asked = false;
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
    if (!g_imageDc)
        g_imageDc.Reset(CreateCompatibleDC(dc));
    const HDC memory = g_imageDc.get();
    if (!memory)
        return;
    ScopedSelect select(memory, g_skin[index].bitmap);
    if (transparent) {
        ce::TransparentImage(dc, x, y, width, height, memory, sourceX, sourceY, sourceWidth, sourceHeight,
                             kSkinKeyColour);
    } else if (stretch) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, x, y, width, height, memory, sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
    } else {
        BitBlt(dc, x, y, width, height, memory, sourceX, sourceY, SRCCOPY);
    }
}
