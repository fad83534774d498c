// The main program's state and its page table, one of each for the run, and the layout inputs
// they give.
#include "app_state.h"

#include "qk/display.h"
#include "skin.h"

static PageTable g_pages;
static AppState g_app;

AppState& App()
{
    return g_app;
}

PageTable& ProgramPages()
{
    return g_pages;
}

LayoutMetrics CurrentLayoutMetrics()
{
    LayoutMetrics m;
    m.width = g_app.screenWidth;
    m.height = g_app.screenHeight;
    m.taskbarHeight = g_app.taskbarHeight;
    m.scaleX = ScaleX(1);
    m.scaleY = ScaleY(1);
    const SkinImage* skin = ProgramSkin();
    for (int i = 0; i < kSkinImageCount; ++i) {
        m.imageWidth[i] = skin[i].info.bmWidth;
        m.imageHeight[i] = skin[i].info.bmHeight;
    }
    return m;
}
