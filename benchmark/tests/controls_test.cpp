// The drawn button and picture controls on the test desktop: the pressed half of the face while
// the pen is down, one command on release wherever the pen is lifted, nothing from a disabled
// button, the Return key, the focus frame, captions cut to 259 characters, a caption drawn whole
// at its fitted height, and a button destroyed by its own command.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls.h"
#include "uidriver.h"

using namespace uidriver;

namespace {

constexpr uint32_t kRed = Opaque(255, 0, 0);
constexpr uint32_t kBlue = Opaque(0, 0, 255);

struct Command {
    int id;
    HWND from;
};
std::vector<Command> g_commands;
ButtonControl* g_destroyOnCommand = nullptr;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        g_commands.push_back({LOWORD(wParam), reinterpret_cast<HWND>(lParam)});
        if (g_destroyOnCommand)
            DestroyControl(*g_destroyOnCommand);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A 200 by 40 face: columns 0 to 99 red (normal), 100 to 199 blue (pressed).
HBITMAP MakeFace()
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            pixels[y * 200 + x] = x < 100 ? 0x00FF0000u : 0x000000FFu;
    return bitmap;
}

class Controls : public testing::Test {
protected:
    void SetUp() override
    {
        instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = instance;
        wc.lpszClassName = L"QkControlsTestParent";
        RegisterClassW(&wc);
        parent = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"controls", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                 nullptr, nullptr, instance, nullptr);
        ASSERT_NE(parent, nullptr);
        face = MakeFace();
        g_commands.clear();
        g_destroyOnCommand = nullptr;
        button = ButtonControl{};
        ASSERT_TRUE(CreateButtonControl(button, 10, 10, 120, 40, parent, 1002, instance));
        SetControlImage(button, face);
        UpdateWindow(parent);
    }
    void TearDown() override
    {
        DestroyControl(button);
        if (parent)
            DestroyWindow(parent);
        if (face)
            DeleteObject(face);
    }

    uint32_t CentrePixel(HWND window)
    {
        const Bitmap shot = SettledClient(window);
        return shot.pixel(shot.width / 2, shot.height / 2 + 12);  // below the caption
    }

    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    HBITMAP face = nullptr;
    ButtonControl button{};
};

TEST_F(Controls, TapShowsThePressedHalfAndSendsOneCommandOnRelease)
{
    EXPECT_EQ(CentrePixel(button.window), kRed) << "columns 0 to 99 when not pressed";
    SendMessageW(button.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(button.pressed);
    EXPECT_EQ(CentrePixel(button.window), kBlue) << "columns 100 to 199 while pressed";
    EXPECT_TRUE(g_commands.empty()) << "nothing before the release";
    // Lifted outside the button: still a click.
    SendMessageW(button.window, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-40), 300));
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].id, 1002);
    EXPECT_EQ(g_commands[0].from, button.window);
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(CentrePixel(button.window), kRed);
    SendMessageW(button.window, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_commands.size(), 1u) << "a release without a press sends nothing";
}

TEST_F(Controls, DisabledButtonSendsNothing)
{
    EnableWindow(button.window, FALSE);
    SendMessageW(button.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(button.pressed);
    SendMessageW(button.window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(Controls, ReturnKeyClicksAndFocusHasAFrame)
{
    const uint32_t cornerBefore = SettledClient(button.window).pixel(0, 0);
    EXPECT_EQ(cornerBefore, kRed);
    SetFocus(button.window);
    EXPECT_TRUE(button.focused);
    EXPECT_NE(SettledClient(button.window).pixel(0, 0), kRed) << "raised frame";
    for (WPARAM key : {WPARAM(VK_SPACE), WPARAM('A')}) {
        SendMessageW(button.window, WM_KEYDOWN, key, 0);
        SendMessageW(button.window, WM_KEYUP, key, 0);
    }
    EXPECT_TRUE(g_commands.empty()) << "other keys send nothing";
    SendMessageW(button.window, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(button.window, WM_KEYUP, VK_RETURN, 0);
    EXPECT_EQ(g_commands.size(), 1u);
    SetFocus(parent);
    EXPECT_FALSE(button.focused);
    EXPECT_EQ(SettledClient(button.window).pixel(0, 0), kRed) << "frame gone";
}

TEST_F(Controls, CaptionsAreCutAndTheRecordOutlivesItsWindow)
{
    const std::wstring longCaption(300, L'c');
    SetWindowTextW(button.window, longCaption.c_str());
    EXPECT_EQ(std::wstring(button.caption), longCaption.substr(0, 259));
    SetWindowTextW(button.window, L"");
    EXPECT_EQ(button.caption[0], 0);

    // The parent destroys the button while handling its command, as a page switch does.
    g_destroyOnCommand = &button;
    SendMessageW(button.window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(button.window, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(button.window, nullptr);
    EXPECT_FALSE(button.pressed);
    g_destroyOnCommand = nullptr;
    // The record makes a new window again.
    ASSERT_TRUE(CreateButtonControl(button, 10, 10, 120, 40, parent, 1003, instance));
    EXPECT_TRUE(MoveControl(button, 20, 30, 100, 30));
    RECT r{};
    GetWindowRect(button.window, &r);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(button.y, 30);
}

TEST_F(Controls, PictureStretchesItsImageAndClicks)
{
    PictureControl picture{};
    ASSERT_TRUE(CreatePictureControl(picture, 150, 10, 100, 50, parent, 1008, instance));
    EXPECT_TRUE(SetControlImage(picture, face));
    const Bitmap shot = SettledClient(picture.window);
    EXPECT_EQ(shot.pixel(10, 25), kRed) << "left of the whole image";
    EXPECT_EQ(shot.pixel(90, 25), kBlue) << "right of the whole image";
    SendMessageW(picture.window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(picture.window, WM_LBUTTONUP, 0, 0);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].id, 1008);
    EXPECT_FALSE(SetControlImage(picture, nullptr)) << "no image set";
    DestroyControl(picture);
    EXPECT_EQ(picture.window, nullptr);
}

// A button sized for its caption at a fitted font height below the design height draws the
// caption at that height: whole, clear of the face's frame and centred. Drawn at the design
// height instead, the caption would not fit and would end in an ellipsis across the whole face.
TEST_F(Controls, CaptionIsDrawnWholeAtItsFittedHeight)
{
    const auto extent = [](const wchar_t* text, int height) {
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTW lf{};
        lf.lfHeight = -height;
        lf.lfQuality = ANTIALIASED_QUALITY;
        wcscpy(lf.lfFaceName, L"Tahoma");
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return static_cast<int>(size.cx);
    };
    struct Case {
        const wchar_t* caption;
        int height;
    } cases[] = {{L"Previous", 10}, {L"Snapshot", 11}, {L"Volgende", 10}, {L"Snapshot", 20}};
    ASSERT_GT(CaptionDesignHeight(), 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height);
        const int padding = CaptionPadding();
        const int width = extent(c.caption, c.height) + 2 * padding;
        const int height = 2 * c.height;
        if (c.height < CaptionDesignHeight()) {
            ASSERT_GT(extent(c.caption, CaptionDesignHeight()) + 2 * padding, width) << "the design height would not fit";
        }
        SetWindowTextW(button.window, c.caption);
        button.captionHeight = c.height;
        ASSERT_TRUE(MoveControl(button, 10, 10, width, height));
        InvalidateRect(button.window, nullptr, FALSE);
        const Bitmap shot = SettledClient(button.window);
        ASSERT_EQ(shot.width, width);
        int left = width, right = -1;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (((shot.pixel(x, y) >> 16) & 0xFF) < 160) {  // dark ink on the red face
                    left = x < left ? x : left;
                    right = x > right ? x : right;
                }
        ASSERT_GE(right, 0) << "the caption is drawn";
        EXPECT_GE(left, padding - 1) << "clear of the left frame";
        EXPECT_LE(right, width - padding) << "clear of the right frame";
        EXPECT_GE(right - left + 1, extent(c.caption, c.height) - 4) << "the whole caption, no ellipsis";
        // Centred: the caption's box fills the button less the padding on both sides, so its ink
        // starts at the left padding (a letter's side bearing away).
        EXPECT_LE(left, padding + 2) << "centred: ink " << left << " to " << right << " of " << width;
    }
}

}  // namespace
