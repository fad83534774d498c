// Screen size, display scale factors, platform type and geometry helpers.
#include "qk/display.h"

#include <atomic>
#include <cwchar>

#include <ce/ce.h>

#include "qk/text.h"

// Read by Benchmark's worker thread too; each is written with the same value by whoever computes it.
static std::atomic<int> g_scaleX{0};
// Both factors start at 0, meaning not computed; ScaleX and ScaleY return 0 while a factor stays
// 0.
static std::atomic<int> g_scaleY{0};

void GetScreenSize(int* width, int* height)
{
    HDC dc = GetDC(nullptr);
    int w = ce::GetDeviceCaps(dc, HORZRES);
    int h = ce::GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);
    if (width) *width = w;
    if (height) *height = h;
}

// Example: 480 gives 2, 1024 gives 2 via the default branch, and 600 returns current unchanged, so
// 0 on the first call.
int ScaleFactorFor(int pixels, int current)
{
    switch (pixels) {
    case 240: case 320: case 400: return 1;
    case 480: case 640: return 2;
    default: return pixels >= 800 ? 2 : current;
    }
}

static void ComputeScaleFactors()
{
    // Skips the work only when both factors are set: a screen of 480 by 600 keeps the vertical
    // factor at 0, so every call reads the screen again.
    if (g_scaleX.load(std::memory_order_relaxed) != 0 && g_scaleY.load(std::memory_order_relaxed) != 0) return;
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    g_scaleX.store(ScaleFactorFor(width, g_scaleX.load(std::memory_order_relaxed)), std::memory_order_relaxed);
    g_scaleY.store(ScaleFactorFor(height, g_scaleY.load(std::memory_order_relaxed)), std::memory_order_relaxed);
}

int ScaleX(int n)
{
    ComputeScaleFactors();
    return n * g_scaleX.load(std::memory_order_relaxed);
}

int ScaleY(int n)
{
    ComputeScaleFactors();
    return n * g_scaleY.load(std::memory_order_relaxed);
}

bool IsPocketPC()
{
    wchar_t type[64] = {};
    // Any failed call returns false, so a platform that reports nothing counts as the Smartphone
    // edition.
    if (ce::SystemParametersInfoW(ce::SPI_GETPLATFORMTYPE, sizeof(type), type, 0) != TRUE) return false;
    type[63] = L'\0';
    return _wcsicmp(type, L"PocketPC") == 0;
}

bool IsPortrait()
{
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    // A square screen counts as portrait, since equal sides pass the test.
    return height >= width;
}

RECT& SetRectangle(RECT& rect, int left, int top, int right, int bottom)
{
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return rect;
}

bool PointInRect(int x, int y, const RECT& rect)
{
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

bool ValueBetween(double value, double a, double b)
{
    return (a <= value && value <= b) || (b <= value && value <= a);
}

int Gcd(int a, int b)
{
    while (b != 0) {
        // x % -1 is 0, but INT_MIN % -1 overflows: take the remainder without dividing.
        int r = b == -1 ? 0 : a % b;
        a = b;
        b = r;
    }
    // The sign follows the inputs: Gcd(4, -6) goes (4,-6), (-6,4), (4,-2), (-2,0) and returns -2.
    return a;
}

int DrawTextWithFont(const wchar_t* faceName, int height, int weight, COLORREF colour, HDC dc, const wchar_t* text,
                     RECT* rect, UINT format)
{
    LOGFONTW font = {};
    font.lfHeight = height;
    font.lfWeight = weight;
    // A face name longer than LF_FACESIZE - 1 is cut to fit.
    CopyText(font.lfFaceName, LF_FACESIZE, faceName);
    HFONT created = CreateFontIndirectW(&font);
    // When the font cannot be created, the text is drawn in the DC's current font and nothing is
    // restored or deleted afterwards.
    HGDIOBJ previous = created ? SelectObject(dc, created) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    // A null text draws as empty; -1 lets DrawTextW measure the terminated string.
    int result = DrawTextW(dc, text ? text : L"", -1, rect, format);
    if (previous) SelectObject(dc, previous);
    if (created) DeleteObject(created);
    return result;
}
