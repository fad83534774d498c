// Message boxes and popup menus placed as the device places them, and the soft keys' words: the
// plain arithmetic behind them, without windows.
#include <ce/ce.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal.h"

namespace {

using ce::detail::FitPopupMenu;
using ce::detail::LayoutMessageBox;
using ce::detail::MessageBoxParts;
using ce::detail::MessageBoxTextWidth;

std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool Within(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Boxes on every screen the device has, with the frame, icon and buttons Wine gives them: the box
// lies inside the screen, centred across it, the text gets the room it was measured for, and the
// buttons lie side by side inside the client area, below the text.
TEST(MessageBoxLayout, FitsEveryScreen) {
    struct Row {
        const char* name;
        SIZE screen;
        int scale;
        SIZE icon;
        int buttons;
        SIZE button;
        int textLines;   // the text as measured at the widest it may be
    } rows[] = {
        {"qvga, question", {240, 320}, 1, {0, 0}, 2, {56, 28}, 2},
        {"qvga, long note with icon", {240, 320}, 1, {32, 32}, 1, {56, 28}, 4},
        {"qvga, short text", {240, 320}, 1, {32, 32}, 1, {56, 28}, 1},
        {"landscape", {320, 240}, 1, {32, 32}, 2, {56, 28}, 2},
        {"vga", {480, 640}, 2, {32, 32}, 2, {112, 56}, 3},
        {"smartphone 176", {176, 220}, 1, {32, 32}, 2, {70, 28}, 6},
        {"three wide buttons on 176", {176, 220}, 1, {0, 0}, 3, {90, 28}, 1},
        {"text taller than the screen", {240, 320}, 1, {0, 0}, 1, {56, 28}, 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MessageBoxParts p;
        p.screen = r.screen;
        p.scale = r.scale;
        p.area = RECT{0, 26 * r.scale, r.screen.cx, r.screen.cy - 26 * r.scale};
        p.frame = SIZE{2 * r.scale + 2, 20 * r.scale};
        p.icon = r.icon;
        p.buttonCount = r.buttons;
        p.button = r.button;
        const int widest = MessageBoxTextWidth(p.screen, p.frame, p.icon, p.scale);
        ASSERT_GT(widest, 0);
        p.text = SIZE{r.textLines == 1 ? widest / 3 : widest, 14 * r.scale * r.textLines};
        const ce::detail::MessageBoxLayout l = LayoutMessageBox(p);
        const RECT screen{0, 0, r.screen.cx, r.screen.cy};
        EXPECT_TRUE(Within(l.window, screen)) << Show(l.window);
        EXPECT_LE(std::abs((l.window.left + l.window.right) - r.screen.cx), 1) << "centred across the screen";
        const RECT client{0, 0, (l.window.right - l.window.left) - p.frame.cx,
                          (l.window.bottom - l.window.top) - p.frame.cy};
        EXPECT_TRUE(Within(l.text, client)) << Show(l.text) << " in " << Show(client);
        if (14 * r.scale * r.textLines + 100 < r.screen.cy) {
            EXPECT_EQ(l.text.right - l.text.left, p.text.cx) << "the measured width";
            EXPECT_EQ(l.text.bottom - l.text.top, p.text.cy) << "the measured height";
            // In the band between the taskbar and the menu bar when it fits there.
            EXPECT_TRUE(Within(l.window, p.area)) << Show(l.window);
        }
        if (p.icon.cx) {
            EXPECT_TRUE(Within(l.icon, client)) << Show(l.icon);
            EXPECT_LE(l.icon.right, l.text.left) << "the icon beside the text";
        }
        ASSERT_EQ(static_cast<int>(l.buttons.size()), r.buttons);
        for (size_t i = 0; i < l.buttons.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(Within(l.buttons[i], client)) << Show(l.buttons[i]);
            EXPECT_GE(l.buttons[i].top, l.text.bottom) << "below the text";
            EXPECT_GT(l.buttons[i].right - l.buttons[i].left, 0);
            if (i > 0) EXPECT_GT(l.buttons[i].left, l.buttons[i - 1].right) << "side by side";
        }
    }
}

// The text's room is the screen less the frame, the icon and the margins, at the screen's scale;
// never less than a pixel.
TEST(MessageBoxLayout, TextWidthFollowsTheScreen) {
    const int qvga = MessageBoxTextWidth({240, 320}, {4, 22}, {32, 32}, 1);
    const int landscape = MessageBoxTextWidth({320, 240}, {4, 22}, {32, 32}, 1);
    const int vga = MessageBoxTextWidth({480, 640}, {4, 42}, {32, 32}, 2);
    EXPECT_GT(qvga, 150);
    EXPECT_LT(qvga, 240 - 4 - 32);
    EXPECT_EQ(landscape, qvga + 80);
    EXPECT_GT(vga, 2 * qvga - 40);
    EXPECT_EQ(MessageBoxTextWidth({176, 220}, {4, 22}, {0, 0}, 1), 176 - 4 - 4 - 12);
    EXPECT_EQ(MessageBoxTextWidth({20, 20}, {40, 22}, {32, 32}, 1), 1);
}

// Menus as a desktop keeps them on a monitor, here the device screen: a submenu that would leave
// the screen opens on its parent's other side, a menu too far right, low or left is shifted back.
TEST(PopupMenuPlace, KeptOnTheScreen) {
    const RECT parent{120, 40, 236, 200};
    struct Row {
        const char* name;
        SIZE screen;
        RECT proposed;
        const RECT* parent;
        RECT want;
    } rows[] = {
        {"fits: unchanged", {240, 320}, {10, 30, 100, 120}, nullptr, {10, 30, 100, 120}},
        {"submenu fits: unchanged", {320, 240}, {233, 60, 300, 100}, &parent, {233, 60, 300, 100}},
        {"submenu off the right: opens left of its parent", {240, 320}, {233, 60, 307, 100}, &parent,
         {49, 60, 123, 100}},
        {"submenu wider than the parent's left side: shifted in", {240, 320}, {233, 60, 373, 100}, &parent,
         {100, 60, 240, 100}},
        {"menu off the right", {240, 320}, {200, 30, 290, 90}, nullptr, {150, 30, 240, 90}},
        {"menu off the bottom", {240, 320}, {10, 300, 100, 380}, nullptr, {10, 240, 100, 320}},
        {"menu off the top left", {240, 320}, {-20, -5, 60, 40}, nullptr, {0, 0, 80, 45}},
        {"menu larger than the screen keeps its top left", {176, 220}, {0, 0, 200, 300}, nullptr, {0, 0, 200, 300}},
        {"vga submenu", {480, 640}, {470, 100, 630, 180}, nullptr, {320, 100, 480, 180}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const RECT got = FitPopupMenu(r.proposed, r.screen, r.parent);
        EXPECT_TRUE(EqualRect(&got, &r.want)) << Show(got) << " want " << Show(r.want);
    }
}

// The soft keys' words: the entry of the string file when there is one, else the resource's text.
TEST(SoftKeyWords, FromTheStringFileElseEnglish) {
    const std::wstring file = L"\xFEFF<strings>\r\n  <i n=\"SoftKeyMENU\">MEN\u00DC</i>\r\n"
                              L"  <i n=\"SoftKeyCancel\">Abbrechen</i>\r\n  <i n=\"SoftKeySave\"></i>\r\n"
                              L"  <i n=\"SoftKeyOK\">OK OK OK OK OK OK OK OK OK OK OK OK</i>\r\n"
                              L"  <i n=\"SoftKeyBroken\">open";
    EXPECT_EQ(ce::detail::SoftKeyWord(file, L"MENU"), L"MEN\u00DC");
    EXPECT_EQ(ce::detail::SoftKeyWord(file, L"Cancel"), L"Abbrechen");
    EXPECT_EQ(ce::detail::SoftKeyWord(file, L"Save"), L"Save") << "an empty entry";
    EXPECT_EQ(ce::detail::SoftKeyWord(file, L"OK"), L"OK") << "an entry longer than a soft key's room";
    EXPECT_EQ(ce::detail::SoftKeyWord(file, L"Broken"), L"Broken") << "an entry without its end";
    EXPECT_EQ(ce::detail::SoftKeyWord(file, L"Done"), L"Done") << "no entry";
    EXPECT_EQ(ce::detail::SoftKeyWord(L"", L"MENU"), L"MENU") << "no string file";
    EXPECT_EQ(ce::detail::SoftKeyWord(file, L""), L"");
    EXPECT_EQ(ce::detail::SoftKeyWord(L"<i n=\"SoftKeyMENUX\">x</i>", L"MENU"), L"MENU") << "whole keys only";
}

}  // namespace

namespace {

// A dialog template, word by word, as a resource compiler lays it out.
struct TemplateWords {
    std::vector<WORD> w;
    void Dword(DWORD d) {
        w.push_back(LOWORD(d));
        w.push_back(HIWORD(d));
    }
    void Text(const wchar_t* s) {
        for (; *s; ++s) w.push_back(*s);
        w.push_back(0);
    }
    void Align() {
        if (w.size() % 2) w.push_back(0);
    }
};

TemplateWords MessageBoxTemplate(bool extended) {
    TemplateWords t;
    if (extended) {
        t.w = {1, 0xFFFF};
        t.Dword(0);  // help id
        t.Dword(0);  // ex style
    }
    t.Dword(DS_SETFONT | WS_POPUP | WS_CAPTION);
    if (!extended) t.Dword(0);
    t.w.push_back(3);                     // items
    t.w.insert(t.w.end(), {0, 0, 200, 100});
    t.w.push_back(0);                     // no menu
    t.w.push_back(0);                     // the dialog class
    t.Text(L"");                          // no title
    t.w.push_back(8);                     // point size
    if (extended) t.w.insert(t.w.end(), {400, 0});
    t.Text(L"MS Shell Dlg");
    const struct {
        WORD id;
        WORD classAtom;
        const wchar_t* caption;
    } items[] = {{0xFFFF, 0x0082, L""}, {IDYES, 0x0080, L"&Ja"}, {IDNO, 0x0080, L"&Nein"}};
    for (const auto& item : items) {
        t.Align();
        if (extended) t.Dword(0);          // help id
        t.Dword(extended ? 0 : WS_CHILD);  // style (or ex style)
        t.Dword(extended ? WS_CHILD : 0);
        t.w.insert(t.w.end(), {10, 10, 40, 14});
        if (extended) t.Dword(item.id);
        else t.w.push_back(item.id);
        t.w.insert(t.w.end(), {0xFFFF, item.classAtom});
        t.Text(item.caption);
        t.w.push_back(0);                  // no creation data
    }
    return t;
}

}  // namespace

// The box's button captions are read from a template of either form; a template cut short is
// refused whole, wherever it ends.
TEST(DialogTemplate, ItemCaptionsOfBothFormsAndCutTemplates) {
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "DLGTEMPLATEEX" : "DLGTEMPLATE");
        const TemplateWords t = MessageBoxTemplate(extended);
        std::vector<std::pair<int, std::wstring>> items;
        ASSERT_TRUE(ce::detail::DialogItemCaptions(t.w.data(), t.w.size() * sizeof(WORD), &items));
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].first, 0xFFFF);
        EXPECT_EQ(items[1], (std::pair<int, std::wstring>{IDYES, L"&Ja"}));
        EXPECT_EQ(items[2], (std::pair<int, std::wstring>{IDNO, L"&Nein"}));
        for (size_t cut = 0; cut < t.w.size() * sizeof(WORD); ++cut) {
            std::vector<std::pair<int, std::wstring>> partial;
            EXPECT_FALSE(ce::detail::DialogItemCaptions(t.w.data(), cut, &partial)) << cut << " bytes";
        }
    }
}
