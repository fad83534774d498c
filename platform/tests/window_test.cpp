// Windows as the device places and drives them: the soft-key bar, the default window area,
// windows inside another process's taskbar, tap-and-hold, the desktop window and the z-order walk.
#include <ce/ce.h>
#include <ce/device.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal.h"
#include "test_support.h"

namespace {

using qktest::PumpUntil;

// A top-level window that records the commands, hot keys and keys it gets.
struct Recorder {
    // Command ids, taken from the low word of WM_COMMAND's wParam.
    std::vector<UINT> commands;
    // The lParam of each WM_HOTKEY, whose high word is the virtual-key code.
    std::vector<LPARAM> hotkeys;
    // Virtual-key codes of WM_KEYDOWN messages that reached the window procedure.
    std::vector<WPARAM> keys;
};

// The Recorder is found through GWLP_USERDATA. Messages that arrive before MakeWindow attaches it,
// such as those sent during creation, are not recorded. Every message still goes on to
// DefWindowProcW.
LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* r = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (r) {
        if (msg == WM_COMMAND) r->commands.push_back(LOWORD(wp));
        if (msg == WM_HOTKEY) {
            r->hotkeys.push_back(lp);
            // Handing the hot key back to the focus window makes it arrive there again as a key,
            // which the back-key test expects to see in keys.
            ce::SHSendBackToFocusWindow(msg, wp, lp);
        }
        if (msg == WM_KEYDOWN) r->keys.push_back(wp);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

constexpr wchar_t kTestClass[] = L"QKPlatformTestWindow";

// After the first call RegisterClassW fails because the class exists, and the first registration
// stays in use. The window is made through the ce layer, so CW_USEDEFAULT takes the device's
// default placement.
HWND MakeWindow(Recorder* r, int x = CW_USEDEFAULT) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTestClass;
    RegisterClassW(&wc);
    HWND w = ce::CreateWindowExW(0, kTestClass, L"Test", WS_VISIBLE, x, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
    // The recorder is attached only after creation, so creation messages are not recorded.
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
    return w;
}

class Windows : public testing::Test {
protected:
    // The 50 ms pump after destroying lets the messages of the destruction be handled before the
    // next test starts on the same thread.
    void TearDown() override {
        if (window && IsWindow(window)) DestroyWindow(window);
        PumpUntil([] { return false; }, 50);
    }
    // Builds the bar from resource 300 of this executable for the test window. It returns nullptr
    // when creation fails, and each caller asserts on that.
    HWND MakeBar() {
        ce::SHMENUBARINFO mbi = {};
        mbi.cbSize = 36;
        mbi.hwndParent = window;
        mbi.nToolBarId = 300;
        mbi.hInstRes = GetModuleHandleW(nullptr);
        if (!ce::SHCreateMenuBar(&mbi)) return nullptr;
        return mbi.hwndMB;
    }
    Recorder rec;
    HWND window = nullptr;
};

TEST(MenuBarLogic, ParsesTheResourceFormat) {
    const WORD words[] = {204, 2, 0xFFFE, 30003, 4, 0x10, 207, 0, 0xFFFF, 0xFFFE, 30004, 4, 0x18, 208, 0, 0};
    ce::detail::MenuBarResource r;
    // Lengths are in bytes. Dropping the last WORD or passing only 2 bytes must make parsing fail.
    ASSERT_TRUE(ce::detail::ParseMenuBarResource(words, sizeof(words), &r));
    EXPECT_EQ(r.popupMenuId, 204u);
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[0].image, -2);
    EXPECT_EQ(r.buttons[0].command, 30003u);
    EXPECT_EQ(r.buttons[0].stringId, 207u);
    EXPECT_EQ(r.buttons[0].popupIndex, -1);
    EXPECT_EQ(r.buttons[1].popupIndex, 0);
    EXPECT_EQ(r.buttons[1].style, 0x18);
    EXPECT_FALSE(ce::detail::ParseMenuBarResource(words, sizeof(words) - 2, &r)) << "one word short";
    EXPECT_FALSE(ce::detail::ParseMenuBarResource(words, 2, &r));
    const WORD absurd[] = {0, 40000};
    EXPECT_FALSE(ce::detail::ParseMenuBarResource(absurd, sizeof(absurd), &r));
}

// From the table, the bar is the bottom 26 px at 240 or 320 wide and the bottom 52 px at 480 or
// 640 wide. The default area starts below a top strip of the same height and ends at the top of
// the bar.
TEST(MenuBarLogic, PlacesAndHitTests) {
    struct Row {
        SIZE screen;
        RECT bar;
        RECT area;
    } rows[] = {
        {{240, 320}, {0, 294, 240, 320}, {0, 26, 240, 294}},
        {{320, 240}, {0, 214, 320, 240}, {0, 26, 320, 214}},
        {{480, 640}, {0, 588, 480, 640}, {0, 52, 480, 588}},
        {{640, 480}, {0, 428, 640, 480}, {0, 52, 640, 428}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.screen.cx << "x" << r.screen.cy);
        const RECT bar = ce::detail::MenuBarRect(r.screen);
        EXPECT_TRUE(EqualRect(&bar, &r.bar)) << bar.left << "," << bar.top << "," << bar.right << "," << bar.bottom;
        const RECT area = ce::detail::DefaultWindowArea(r.screen, nullptr);
        EXPECT_TRUE(EqualRect(&area, &r.area)) << area.top << ".." << area.bottom;
    }
    const RECT taskbar = {0, 0, 240, 30};
    // With a taskbar given, the area starts at its bottom, here 30, instead of at the fixed strip.
    const RECT area = ce::detail::DefaultWindowArea({240, 320}, &taskbar);
    EXPECT_EQ(area.top, 30);
    // The width is split evenly: 240 / 2 = 120 px per button, so x 0..119 is button 0 and 120..239
    // is button 1. An x equal to the width, or zero buttons, gives -1.
    EXPECT_EQ(ce::detail::MenuBarButtonAt(0, 240, 2), 0);
    EXPECT_EQ(ce::detail::MenuBarButtonAt(119, 240, 2), 0);
    EXPECT_EQ(ce::detail::MenuBarButtonAt(120, 240, 2), 1);
    EXPECT_EQ(ce::detail::MenuBarButtonAt(239, 240, 2), 1);
    EXPECT_EQ(ce::detail::MenuBarButtonAt(240, 240, 2), -1);
    EXPECT_EQ(ce::detail::MenuBarButtonAt(5, 240, 0), -1);
}

TEST_F(Windows, DefaultWindowFillsTheAreaWithoutCaption) {
    window = MakeWindow(&rec);
    ASSERT_NE(window, nullptr);
    RECT r = {};
    GetWindowRect(window, &r);
    HDC dc = GetDC(nullptr);
    // The expected area comes from the size ce::GetDeviceCaps reports for the device screen, not
    // from the desktop size.
    const SIZE screen = {ce::GetDeviceCaps(dc, HORZRES), ce::GetDeviceCaps(dc, VERTRES)};
    ReleaseDC(nullptr, dc);
    const RECT want = ce::detail::DefaultWindowArea(screen, nullptr);
    EXPECT_TRUE(EqualRect(&r, &want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_FALSE((GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) << "no title bar";
    RECT client = {};
    GetClientRect(window, &client);
    // A client height equal to the whole area shows that no caption or border takes room from it.
    EXPECT_EQ(client.bottom, want.bottom - want.top);
}

TEST_F(Windows, MenuBarAtTheBottomWithSoftKeysAndTaps) {
    window = MakeWindow(&rec);
    HWND bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(ce::SHFindMenuBar(window), bar);
    EXPECT_EQ(GetParent(bar), window) << "owned by its window, not a program window of its own";
    RECT r = {};
    GetWindowRect(bar, &r);
    const RECT want = ce::detail::MenuBarRect(ce::detail::ScreenSize());
    EXPECT_TRUE(EqualRect(&r, &want)) << r.top << ".." << r.bottom;

    // A tap on the left button.
    PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // Down and up both land at (10, 10), inside the left button, so a full tap on it gives the
    // resource's command 30003.
    PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(PumpUntil([&] { return !rec.commands.empty(); }));
    EXPECT_EQ(rec.commands[0], 30003u);

    // A press that slides off the button does nothing.
    rec.commands.clear();
    PostMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    // The release is near the right end of the bar, inside the other button, so neither button's
    // command may fire.
    PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(r.right - r.left - 10, 10));
    // The wait is fixed at 100 ms because the test checks that nothing arrives.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(rec.commands.empty());

    // F1 typed into the window presses the left soft key, and the window never sees the key.
    PostMessageW(window, WM_KEYDOWN, VK_F1, 1);
    // The lParam marks a key-up of a key that was down, with a repeat count of 1.
    PostMessageW(window, WM_KEYUP, VK_F1, 0xC0000001);
    ASSERT_TRUE(PumpUntil([&] { return !rec.commands.empty(); }));
    EXPECT_EQ(rec.commands[0], 30003u);
    // An empty keys list shows the bar took F1 before the window procedure could see it.
    EXPECT_TRUE(rec.keys.empty());

    // Unrelated keys pass.
    PostMessageW(window, WM_KEYDOWN, VK_DOWN, 1);
    ASSERT_TRUE(PumpUntil([&] { return !rec.keys.empty(); }));
    EXPECT_EQ(rec.keys[0], static_cast<WPARAM>(VK_DOWN));
}

// Picks the first entry of the popup menu that this process shows, from another thread.
DWORD WINAPI ChooseFirstMenuEntry(void*) {
    // Polls 250 times at 20 ms, about 5 s, for a visible window of the popup-menu class, then
    // posts keys to it from this thread while the test thread is busy with the menu.
    for (int i = 0; i < 250; ++i) {
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (menu && IsWindowVisible(menu)) {
            // Down then Return selects the first entry of the menu.
            PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 1);
            PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 1);
            return 1;
        }
        Sleep(20);
    }
    return 0;
}

TEST_F(Windows, RightSoftKeyOpensItsMenuAndSendsTheChoice) {
    window = MakeWindow(&rec);
    HWND bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    // The helper starts before the key is posted, so it is already polling when the menu appears.
    HANDLE helper = CreateThread(nullptr, 0, ChooseFirstMenuEntry, nullptr, 0, nullptr);
    PostMessageW(window, WM_KEYDOWN, VK_F2, 1);
    const bool got = PumpUntil([&] { return !rec.commands.empty(); });
    // The 6 s wait is longer than the helper's polling of about 5 s, so the exit code read next is
    // its real result.
    WaitForSingleObject(helper, 6000);
    DWORD found = 0;
    GetExitCodeThread(helper, &found);
    CloseHandle(helper);
    // Checked before got so a failure tells whether the menu ever appeared.
    ASSERT_EQ(found, 1u) << "the menu showed";
    ASSERT_TRUE(got);
    EXPECT_EQ(rec.commands[0], 205u) << "first entry of the popup";
}

TEST_F(Windows, OverriddenBackKeyArrivesAsHotKeyAndGoesToTheFocus) {
    window = MakeWindow(&rec);
    HWND bar = MakeBar();
    ASSERT_NE(bar, nullptr);
    SetFocus(window);
    // Before the override the key is the window's.
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_TRUE(PumpUntil([&] { return !rec.keys.empty(); }));
    EXPECT_TRUE(rec.hotkeys.empty());
    rec.keys.clear();

    // The test posts VK_ESCAPE afterwards and expects a hot key, so the override of ce::VK_TBACK
    // is what turns that key from a WM_KEYDOWN into a WM_HOTKEY for the window.
    EXPECT_TRUE(SendMessageW(ce::SHFindMenuBar(window), ce::SHCMBM_OVERRIDEKEY, ce::VK_TBACK,
                             MAKELPARAM(ce::SHMBOF_NODEFAULT | ce::SHMBOF_NOTIFY,
                                        ce::SHMBOF_NODEFAULT | ce::SHMBOF_NOTIFY)));
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_TRUE(PumpUntil([&] { return !rec.hotkeys.empty(); }));
    // 0x1B is the code of VK_ESCAPE, carried in the high word of WM_HOTKEY's lParam.
    EXPECT_EQ(HIWORD(rec.hotkeys[0]), 0x1Bu);
    // The window's WM_HOTKEY handler passed it on to the focus (itself) as a sent key.
    ASSERT_EQ(rec.keys.size(), 1u);
    EXPECT_EQ(rec.keys[0], static_cast<WPARAM>(VK_ESCAPE));
}

TEST_F(Windows, MissingOrBrokenResourceGivesNoBar) {
    window = MakeWindow(&rec);
    ce::SHMENUBARINFO mbi = {};
    mbi.cbSize = 36;
    mbi.hwndParent = window;
    mbi.hInstRes = GetModuleHandleW(nullptr);
    // No resource with this id exists in the program.
    mbi.nToolBarId = 999;
    EXPECT_FALSE(ce::SHCreateMenuBar(&mbi));
    mbi.nToolBarId = 301;  // five buttons announced, one present
    EXPECT_FALSE(ce::SHCreateMenuBar(&mbi));
    // A failed creation leaves hwndMB null and no bar registered for the window.
    EXPECT_EQ(mbi.hwndMB, nullptr);
    EXPECT_EQ(ce::SHFindMenuBar(window), nullptr);
}

// A window that asks for the gesture from its pen-down handler, as the device's programs do, and
// records the verdict and the pen-ups it gets afterwards.
struct GestureRecord {
    // One SHRecognizeGesture result for each pen-down the window handles.
    std::vector<DWORD> verdicts;
    // Counts the WM_LBUTTONUP messages that reach the window procedure after the gesture call.
    int penUps = 0;
    // Starts true and turns false for good once the window still holds the capture after a gesture
    // call.
    bool captureGivenBack = true;
};

// SHRecognizeGesture runs inside the pen-down handler and must read the following pen messages
// itself before it returns a verdict. The pen-down is answered with 0 and does not reach
// DefWindowProcW.
LRESULT CALLBACK GestureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* r = reinterpret_cast<GestureRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (r && msg == WM_LBUTTONDOWN) {
        ce::SHRGINFO info = {};
        info.cbSize = 20;
        info.hwndClient = hwnd;
        // The cast to short keeps negative coordinates negative.
        info.ptDown = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        info.dwFlags = ce::SHRG_RETURNCMD;
        r->verdicts.push_back(ce::SHRecognizeGesture(&info));
        // The recognizer may take the capture while it waits, but it must release it before
        // returning.
        r->captureGivenBack = r->captureGivenBack && GetCapture() != hwnd;
        return 0;
    }
    if (r && msg == WM_LBUTTONUP) ++r->penUps;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST_F(Windows, TapAndHold) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = GestureProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QKGestureTestWindow";
    RegisterClassW(&wc);
    window = ce::CreateWindowExW(0, wc.lpszClassName, L"Gesture", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // The window's thread can be busy for a while before it handles the pen-down (a slow device):
    // busyBefore is how long the pen stays down before the next message is queued, busyAfter how
    // long the queue waits after it.
    struct Row {
        const char* what;
        UINT message;
        LPARAM at;
        DWORD busyBefore;
        DWORD busyAfter;
        DWORD want;
    } rows[] = {
        {"pen lifted", WM_LBUTTONUP, MAKELPARAM(20, 20), 0, 0, 0},
        {"pen moved away", WM_MOUSEMOVE, MAKELPARAM(60, 20), 0, 0, 0},
        {"pen trembles but stays", WM_MOUSEMOVE, MAKELPARAM(22, 21), 0, 0, ce::GN_CONTEXTMENU},
        {"pen held", WM_NULL, 0, 0, 0, ce::GN_CONTEXTMENU},
        {"pen held, its pen-down handled after the pen-up came", WM_LBUTTONUP, MAKELPARAM(20, 20), 650, 0,
         ce::GN_CONTEXTMENU},
        {"pen lifted at once, its pen-down handled late", WM_LBUTTONUP, MAKELPARAM(20, 20), 0, 650, 0},
    };
    // Each row starts with a fresh record and a pen-down at (20, 20). A move to (60, 20) leaves
    // the spot and gives no verdict, while a move to (22, 21) counts as staying.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GestureRecord record;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&record));
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        // Only this thread's queue: the posted messages carry the times they were posted at.
        if (r.busyBefore) Sleep(r.busyBefore);
        if (r.message != WM_NULL) PostMessageW(window, r.message, r.message == WM_LBUTTONUP ? 0 : MK_LBUTTON, r.at);
        // Here the pen-up is posted right after the pen-down and only the handling is late. Judged
        // by the post times, it is a quick tap and gives 0.
        if (r.busyAfter) Sleep(r.busyAfter);
        ASSERT_TRUE(PumpUntil([&] { return !record.verdicts.empty(); }));
        EXPECT_EQ(record.verdicts[0], r.want);
        EXPECT_TRUE(record.captureGivenBack);
        // The recognizer must leave the pen-up in the queue for the window rather than consume it.
        if (r.message == WM_LBUTTONUP) {
            EXPECT_TRUE(PumpUntil([&] { return record.penUps == 1; })) << "the pen-up stays for the window";
        }
        // The record is detached before it goes out of scope, and leftover mouse messages are
        // drained so they do not reach the next row's gesture.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        MSG drain;
        while (PeekMessageW(&drain, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {}
    }
}

// A taskbar of another process: a child process that shows a window of class HHTaskbar.
class ForeignTaskbar {
public:
    // The program is started with --taskbar-helper, and the test waits up to 10 s for a window of
    // class HHTaskbar with an empty title. If the process cannot start, window stays null and the
    // test's assertion reports it.
    ForeignTaskbar() {
        // A program of the system with a window is stood in for by our own test executable in
        // helper mode.
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(self) + L"\" --taskbar-helper";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
        PumpUntil([&] { return (window = FindWindowW(L"HHTaskbar", L"")) != nullptr; }, 10000);
    }
    // Closing the window makes the helper's loop end. If the process has not exited within 5 s, it
    // is terminated so the handles can be closed.
    ~ForeignTaskbar() {
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        if (pi_.hProcess) {
            if (WaitForSingleObject(pi_.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
    }
    HWND window = nullptr;

private:
    // Stays zeroed when the start fails, which the destructor checks before touching the handles.
    PROCESS_INFORMATION pi_ = {};
};

TEST_F(Windows, ChildOfTheTaskbarIsATopmostPopupThatFollowsIt) {
    ForeignTaskbar taskbar;
    ASSERT_NE(taskbar.window, nullptr) << "helper taskbar did not come up";
    RECT bar = {};
    GetWindowRect(taskbar.window, &bar);

    window = MakeWindow(&rec);
    RECT main = {};
    GetWindowRect(window, &main);
    // The helper taskbar is 52 px high at the top of the screen, so the default area starts at its
    // bottom, as DefaultWindowArea does when given a taskbar.
    EXPECT_EQ(main.top, bar.bottom) << "default area starts below the taskbar";
    ::SetForegroundWindow(window);

    // Asked for as WS_CHILD of a window of another process; the layer turns it into a topmost,
    // non-activating popup that the taskbar owns, as the checks below show.
    HWND child = ce::CreateWindowExW(0, kTestClass, L"CB", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, taskbar.window,
                                     reinterpret_cast<HMENU>(12546), GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), taskbar.window);
    const LONG style = GetWindowLongW(child, GWL_STYLE), ex = GetWindowLongW(child, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CHILD);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_TRUE(IsWindowVisible(child));
    // Shown, made visible again or tapped, a child never takes the foreground from the program.
    EXPECT_NE(GetForegroundWindow(), child) << "created visible";
    ShowWindow(child, SW_HIDE);
    ShowWindow(child, SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_NE(GetForegroundWindow(), child) << "shown normally";
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_NE(GetForegroundWindow(), child) << "brought to the top";
    // Answering MA_NOACTIVATE lets a tap reach the child without activating it.
    EXPECT_EQ(SendMessageW(child, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);

    // Coordinates are taken relative to the taskbar: (200, 3) becomes bar.left + 200 and bar.top +
    // 3, as for a true child.
    ASSERT_TRUE(ce::MoveWindow(child, 200, 3, 20, 20, FALSE));
    RECT r = {};
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, bar.left + 200);
    EXPECT_EQ(r.top, bar.top + 3);
    EXPECT_EQ(r.right - r.left, 20);

    // It lies above the taskbar, also after the taskbar's program raises it again (as the device
    // shell keeps its taskbar above programs), and a pen touch on it reaches it, not the taskbar.
    auto aboveTaskbar = [&] {
        // Walks down the z-order from the child; meeting the taskbar means the child lies above
        // it.
        for (HWND w = GetWindow(child, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
            if (w == taskbar.window) return true;
        return false;
    };
    EXPECT_TRUE(aboveTaskbar());
    // PumpUntil below gives the layer time to restack the child over the taskbar after this raise.
    SetWindowPos(taskbar.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(PumpUntil(aboveTaskbar)) << "the taskbar raised itself over its button";
    // x 210 falls inside the child's 200..220 and y 13 inside 3..23; x 100 is outside the child
    // and hits the taskbar.
    EXPECT_EQ(WindowFromPoint(POINT{bar.left + 210, bar.top + 13}), child);
    EXPECT_EQ(WindowFromPoint(POINT{bar.left + 100, bar.top + 13}), taskbar.window);

    // The taskbar moves (as after a rotation): the window follows.
    SetWindowPos(taskbar.window, nullptr, bar.left, bar.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The taskbar moved down 40 px, so the child must follow to bar.top + 40 + 3 = bar.top + 43.
    ASSERT_TRUE(PumpUntil([&] {
        GetWindowRect(child, &r);
        return r.top == bar.top + 43;
    })) << "top " << r.top;

    // The taskbar goes: so does its child.
    PostMessageW(taskbar.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(child); }));
}

TEST_F(Windows, DestroyingAnotherProgramsWindowEndsIt) {
    ForeignTaskbar other;
    ASSERT_NE(other.window, nullptr) << "helper window did not come up";
    // Plain Win32 refuses a window of another process; the ce version ends it, and a second call
    // on the handle that is gone fails.
    EXPECT_FALSE(::DestroyWindow(other.window)) << "desktop Win32 refuses a window of another process";
    EXPECT_TRUE(ce::DestroyWindow(other.window));
    EXPECT_FALSE(IsWindow(other.window));
    EXPECT_FALSE(ce::DestroyWindow(other.window)) << "a window that is gone";

    window = MakeWindow(&rec);
    EXPECT_TRUE(ce::DestroyWindow(window)) << "a window of this thread";
    EXPECT_FALSE(IsWindow(window));
    // Already destroyed, so TearDown has nothing left to destroy.
    window = nullptr;
}

TEST_F(Windows, DesktopWindowAndTheTopLevelWalk) {
    EXPECT_EQ(ce::GetDesktopWindow(), ::GetDesktopWindow()) << "no Today screen here";
    window = MakeWindow(&rec);
    HWND first = ce::GetWindow(ce::GetDesktopWindow(), GW_HWNDFIRST);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, ::GetTopWindow(nullptr));
    bool seen = false;
    // The walk continues to the end even after the window is found; it passes if the window
    // appears anywhere in it.
    for (HWND w = first; w; w = ce::GetWindow(w, GW_HWNDNEXT)) seen |= w == window;
    EXPECT_TRUE(seen) << "our window is in the walk";
}

TEST_F(Windows, ForegroundWithLowBitBringsTheWindowsPopupForward) {
    window = MakeWindow(&rec);
    HWND other = ce::CreateWindowExW(0, kTestClass, L"Other", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(::SetForegroundWindow(other));
    // Bit 0 set on the handle value; ce::SetForegroundWindow must accept this form and still bring
    // the window forward.
    HWND with1 = reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(window) | 1);
    EXPECT_TRUE(ce::SetForegroundWindow(with1));
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window; }));

    // A program the shell's close button hid comes back shown.
    ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(::SetForegroundWindow(other));
    EXPECT_TRUE(ce::SetForegroundWindow(with1));
    // The window hidden just above must be visible again straight after the call.
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window; }));
    DestroyWindow(other);
}

}  // namespace

// Helper mode: a stand-in taskbar in a process of its own.
static LRESULT CALLBACK TaskbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Quitting on destroy ends the helper's message loop, so the process exits when ForeignTaskbar
    // closes its window.
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Builds a topmost popup across the full screen width, 52 px high, at the top left, with plain
// Win32 calls, then runs a message loop until the window is destroyed.
int RunTaskbarHelper() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TaskbarProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HHTaskbar";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&wc);
    HDC dc = GetDC(nullptr);
    const int width = GetDeviceCaps(dc, HORZRES);
    ReleaseDC(nullptr, dc);
    // The empty title matches the FindWindowW(L"HHTaskbar", L"") search in ForeignTaskbar.
    CreateWindowExW(WS_EX_TOPMOST, L"HHTaskbar", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, 52, nullptr, nullptr,
                    wc.hInstance, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

namespace {

struct BoxThread {
    const wchar_t* text;
    const wchar_t* caption;
    UINT type;
    // The id MessageBoxW returned, written by the box's thread.
    int answer = 0;
};

DWORD WINAPI ShowBox(void* param) {
    auto* b = static_cast<BoxThread*>(param);
    // A thread of the device's programs makes its windows through the layer.
    HWND owner = ce::CreateWindowExW(0, L"Static", L"owner", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    // MessageBoxW runs its own loop on this thread until a button closes the box; the test thread
    // finds the box meanwhile and posts the press.
    b->answer = MessageBoxW(owner, b->text, b->caption, b->type);
    DestroyWindow(owner);
    return 0;
}

std::wstring TextOf(HWND w) {
    wchar_t text[512] = {};
    // Text longer than 511 characters is cut to fit the buffer.
    GetWindowTextW(w, text, 512);
    return text;
}

}  // namespace

// A message box of such a thread on a 240x320 screen inside the 480x640 desktop: inside the screen,
// in the device's font, its whole text shown (measured as the text control draws it), its buttons
// inside the box; and a word longer than a line is broken, not cut.
TEST_F(Windows, MessageBoxesLieOnTheScreenWithTheirWholeText) {
    // The device screen is set to 240x320 for this test only; the values go when key is destroyed
    // at the end.
    qktest::DeviceKey key;
    key.SetDword(device::kScreenWidthValue, 240);
    key.SetDword(device::kScreenHeightValue, 320);
    const struct {
        const wchar_t* caption;
        const wchar_t* text;
        UINT type;
    } rows[] = {
        {L"QK box 1", L"There is no benchmark result to compare yet. Run the benchmark first.",
         MB_OK | MB_ICONINFORMATION},
        {L"QK box 2", L"Restore all settings to the values the device had before Quikora changed them?", MB_YESNO},
        {L"QK box 3", L"The snapshot could not be saved.\nThe file could not be written.\n"
                      L"\\My_Documents\\a_name_far_too_long_for_one_line_of_the_box.jpg",
         MB_ICONEXCLAMATION},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.caption);
        BoxThread b{row.text, row.caption, row.type};
        HANDLE thread = CreateThread(nullptr, 0, ShowBox, &b, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        HWND box = nullptr;
        // Each box is found by its own caption among dialog-class windows and is used only once it
        // is visible.
        ASSERT_TRUE(PumpUntil([&] { return (box = FindWindowW(L"#32770", row.caption)) && IsWindowVisible(box); }));
        RECT r = {};
        GetWindowRect(box, &r);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, 240) << r.left << ".." << r.right;
        EXPECT_LE(r.bottom, 320) << r.top << ".." << r.bottom;
        // left + right within 1 of 240 means the box is centred on the 240 px screen, with 1 px
        // allowed for an odd width.
        EXPECT_LE(std::abs(r.left + r.right - 240), 1) << "centred";

        HWND text = GetDlgItem(box, 0xFFFF);
        ASSERT_NE(text, nullptr);
        RECT client = {}, t = {};
        GetClientRect(box, &client);
        GetWindowRect(text, &t);
        // Converts the text's screen rectangle into the box's client coordinates for the
        // comparison with the client rectangle.
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&t), 2);
        EXPECT_TRUE(t.left >= 0 && t.top >= 0 && t.right <= client.right && t.bottom <= client.bottom);
        // The device's font, and the text measured as the control draws it fits the control.
        const LOGFONTW want = ce::detail::DeviceSystemFont(1, false);
        LOGFONTW got = {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)), sizeof got, &got);
        EXPECT_EQ(got.lfHeight, want.lfHeight);
        EXPECT_EQ(std::wstring(got.lfFaceName), std::wstring(want.lfFaceName));
        HDC dc = GetDC(text);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
        // DT_EDITCONTROL is used exactly when the control has SS_EDITCONTROL, so the measurement
        // breaks lines the way the control does.
        const UINT editControl = (GetWindowLongW(text, GWL_STYLE) & SS_EDITCONTROL) ? DT_EDITCONTROL : 0;
        // With DT_CALCRECT, DrawTextW keeps this width for the line breaks and sets bottom to the
        // height the text needs and right to its widest line.
        RECT need = {0, 0, t.right - t.left, 0};
        DrawTextW(dc, TextOf(text).c_str(), -1, &need,
                  DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT | editControl);
        SelectObject(dc, old);
        ReleaseDC(text, dc);
        EXPECT_LE(need.right, t.right - t.left) << "no line wider than the control";
        EXPECT_LE(need.bottom, t.bottom - t.top) << "no line below the control";
        // Only the buttons present and visible for the box's type are checked.
        for (int id : {IDOK, IDYES, IDNO}) {
            HWND button = GetDlgItem(box, id);
            if (!button || !IsWindowVisible(button)) continue;
            RECT br = {};
            GetWindowRect(button, &br);
            EXPECT_TRUE(br.left >= r.left && br.right <= r.right && br.bottom <= r.bottom)
                << "button " << id << " at " << br.left << "," << br.top << "," << br.right << "," << br.bottom
                << " in " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        }
        // The MB_YESNO box has IDNO; the other rows have only IDOK.
        const int press = GetDlgItem(box, IDNO) ? IDNO : IDOK;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
        // The thread has ended before b.answer is read, so the value is the one ShowBox stored.
        ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }));
        CloseHandle(thread);
        EXPECT_EQ(b.answer, press);
    }
}
