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
    g_imageDc.Close();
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
