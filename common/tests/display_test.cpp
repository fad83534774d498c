// Scale factors, the platform check, geometry helpers and text drawing.
#include <gtest/gtest.h>

#include <ce/ce.h>
#include <ce/device.h>

#include <climits>
#include <string>

#include "qk/display.h"
#include "test_support.h"

namespace {

// 240, 320 and 400 pixels give 1 and 480, 640, 800 and 1024 give 2; any other size, 0 and
// negatives included, returns current unchanged, so 176 with 2 stays 2.
TEST(ScaleFactorFor, AxisSizes)
{
    struct Row {
        int pixels;
        int current;
        int want;
    } rows[] = {
        {240, 0, 1}, {320, 0, 1}, {400, 0, 1}, {480, 0, 2}, {640, 0, 2}, {800, 0, 2}, {1024, 0, 2},
        {176, 0, 0}, {220, 0, 0}, {799, 0, 0}, {0, 0, 0}, {-240, 0, 0},
        {176, 2, 2}, {220, 1, 1},  // an unlisted size keeps the factor it had
        {240, 2, 1}, {480, 1, 2},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ScaleFactorFor(row.pixels, row.current), row.want) << row.pixels << " px, had " << row.current;
}

// Each axis is scaled on its own, so landscape and square screens get the same factors as their
// portrait forms.
TEST(ScaleFactorFor, ScreenTable)
{
    struct Row {
        int width, height, x, y;
    } rows[] = {
        {240, 320, 1, 1}, {320, 240, 1, 1}, {240, 240, 1, 1}, {240, 400, 1, 1}, {400, 240, 1, 1}, {320, 320, 1, 1},
        {480, 640, 2, 2}, {640, 480, 2, 2}, {480, 480, 2, 2}, {480, 800, 2, 2}, {800, 480, 2, 2},
        {176, 220, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        int x = ScaleFactorFor(row.width, 0), y = ScaleFactorFor(row.height, 0);
        EXPECT_EQ(x, row.x);
        EXPECT_EQ(y, row.y);
        // 176x220 is not listed, so with current 0 both factors stay 0 and a scaled 16 becomes 0.
        EXPECT_EQ(16 * x, row.width == 176 ? 0 : 16 * row.x);
    }
}

// ScaleX and ScaleY follow the factors of the real screen's width and height as GetDeviceCaps
// reports them, whatever that screen is.
TEST(ScaleXY, FollowTheScreen)
{
    int width = 0, height = 0;
    GetScreenSize(&width, &height);
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(width, ce::GetDeviceCaps(dc, HORZRES));
    EXPECT_EQ(height, ce::GetDeviceCaps(dc, VERTRES));
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(ScaleX(16), 16 * ScaleFactorFor(width, 0)) << width << "x" << height;
    EXPECT_EQ(ScaleY(16), 16 * ScaleFactorFor(height, 0)) << width << "x" << height;
    EXPECT_EQ(ScaleX(0), 0);
}

// The screen size is set through the device registry values and the platform must report it back;
// a square screen counts as portrait.
TEST(IsPortrait, HeightNotLessThanWidth)
{
    RegValueGuard width(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenWidthValue);
    RegValueGuard height(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenHeightValue);
    struct Row {
        DWORD width, height;
        bool portrait;
    } rows[] = {{240, 320, true}, {320, 240, false}, {240, 240, true}, {480, 640, true}, {640, 480, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        SetRegDword(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenWidthValue, row.width);
        SetRegDword(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kScreenHeightValue, row.height);
        int w = 0, h = 0;
        GetScreenSize(&w, &h);
        ASSERT_EQ(w, static_cast<int>(row.width)) << "the platform reports the device screen";
        ASSERT_EQ(h, static_cast<int>(row.height));
        EXPECT_EQ(IsPortrait(), row.portrait);
    }
}

// The platform type matches without regard to case but must be the whole word: PocketPC2 is not a
// Pocket PC.
TEST(IsPocketPC, ByPlatformType)
{
    RegValueGuard platform(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kPlatformValue);
    struct Row {
        const wchar_t* type;
        bool pocketPc;
    } rows[] = {{L"PocketPC", true}, {L"POCKETPC", true}, {L"SmartPhone", false}, {L"PocketPC2", false}};
    for (const Row& row : rows) {
        SetRegString(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kPlatformValue, row.type);
        EXPECT_EQ(IsPocketPC(), row.pocketPc) << Utf8(row.type);
    }
}

TEST(SetRectangle, StoresInOrderAndReturnsTheRectangle)
{
    RECT rect = {9, 9, 9, 9};
    RECT& same = SetRectangle(rect, 1, 2, 3, 4);
    EXPECT_EQ(&same, &rect);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 4);
}

// Unlike Win32 PtInRect, the right and bottom edges count as inside here.
TEST(PointInRect, AllFourEdgesIncluded)
{
    RECT rect = {10, 20, 30, 40};
    struct Row {
        int x, y;
        bool in;
    } rows[] = {
        {10, 20, true}, {30, 40, true}, {30, 30, true}, {20, 40, true}, {20, 30, true},
        {9, 30, false}, {31, 30, false}, {20, 19, false}, {20, 41, false},
    };
    for (const Row& row : rows) EXPECT_EQ(PointInRect(row.x, row.y, rect), row.in) << row.x << "," << row.y;
}

// The bounds may come in either order and both are inclusive; with both bounds 3 only 3 itself is
// between.
TEST(ValueBetween, EitherOrderBoundsIncluded)
{
    struct Row {
        double value, a, b;
        bool between;
    } rows[] = {
        {5, 1, 10, true}, {5, 10, 1, true}, {1, 1, 10, true}, {10, 10, 1, true},
        {0.5, 1, 10, false}, {10.5, 10, 1, false}, {3, 3, 3, true}, {-2.5, -3, -2, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ValueBetween(row.value, row.a, row.b), row.between) << row.value << " in " << row.a << ".." << row.b;
}

// The result is not forced positive: (5, -1) expects -1 and (INT_MIN, 0) expects INT_MIN, while
// (-4, 6) expects 2.
TEST(Gcd, Euclid)
{
    struct Row {
        int a, b, want;
    } rows[] = {
        {640, 480, 160}, {480, 640, 160}, {240, 320, 80}, {7, 0, 7}, {0, 7, 7}, {0, 0, 0},
        {13, 7, 1}, {-4, 6, 2}, {INT_MIN, 0, INT_MIN}, {INT_MIN, -1, -1}, {5, -1, -1},
    };
    for (const Row& row : rows) EXPECT_EQ(Gcd(row.a, row.b), row.want) << row.a << ", " << row.b;
}

// Draws into a 100x40 memory bitmap filled white, then counts pure red pixels; more than 20 shows
// the text used the given colour.
TEST(DrawTextWithFont, DrawsInTheColourAndRestoresTheFont)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all = {0, 0, 100, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ fontBefore = GetCurrentObject(dc, OBJ_FONT);

    RECT rect = {0, 0, 100, 40};
    int height = DrawTextWithFont(L"Tahoma", 24, FW_BOLD, RGB(255, 0, 0), dc, L"WWW", &rect, DT_LEFT | DT_TOP);
    EXPECT_GT(height, 0);
    // The font found in the DC must be selected again after drawing, while the background mode is
    // left transparent.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), fontBefore) << "previous font selected again";
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);

    int red = 0, other = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            COLORREF pixel = GetPixel(dc, x, y);
            if (pixel == RGB(255, 0, 0)) ++red;
            else if (pixel != RGB(255, 255, 255)) ++other;
        }
    EXPECT_GT(red, 20) << "text drawn in red";

    // The original bitmap is selected back first, since a bitmap still selected into a DC cannot
    // be deleted.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace
