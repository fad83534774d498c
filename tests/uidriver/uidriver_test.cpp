// The UI driver against its demo program: start it, find its window, tap, press keys, answer its
// message box, capture its pixels, save and reload them, close it and read its exit code.
#include <gtest/gtest.h>

#include <string>

#include "demo_app.h"
#include "uidriver.h"

namespace {

using namespace uidriver;
namespace demo = uidriver_demo;

// The demo's COLORREF colours are converted once into the capture's pixel layout, so Bitmap::pixel
// results compare directly.
constexpr uint32_t kWhite = OpaqueFromColorRef(demo::kWhite);
constexpr uint32_t kMark = OpaqueFromColorRef(demo::kMarkColour);
constexpr uint32_t kQueuedMark = OpaqueFromColorRef(demo::kQueuedMarkColour);
constexpr uint32_t kPenDown = OpaqueFromColorRef(demo::kPenDownColour);
// A mark is a square centred on the point, reaching kMarkHalf to each side.
constexpr int kMarkSide = 2 * demo::kMarkHalf + 1;

RECT MarkAround(POINT p) {
    // Right and bottom are one past the last pixel, so the rectangle is kMarkSide wide and high.
    return RECT{p.x - demo::kMarkHalf, p.y - demo::kMarkHalf, p.x + demo::kMarkHalf + 1,
                p.y + demo::kMarkHalf + 1};
}

// Whether the client shows exactly one square of that colour, centred on p.
bool ShowsSquareAt(HWND window, uint32_t colour, POINT p) {
    // All three checks must pass: a non-empty capture, the whole square in the colour, and the
    // bounds of every pixel of that colour equal to the square. A second patch of the colour
    // anywhere else therefore fails the last check.
    const Bitmap shot = CaptureClient(window);
    const RECT want = MarkAround(p);
    const RECT got = BoundsOfColour(shot, colour);
    return !shot.Empty() && CountPixels(shot, want, colour) == size_t(kMarkSide * kMarkSide) &&
           EqualRect(&want, &got) != FALSE;
}

class UiDriverDemo : public testing::Test {
protected:
    void SetUp() override {
        const std::wstring program =
            JoinPath(WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), L"qk_uidriver_demo.exe");
        DWORD error = 0;
        // The demo's exit code comes from "/exit 42", which the closing test reads back.
        process_ = StartProgram(program, L"/exit 42", &error);
        ASSERT_TRUE(process_.Valid()) << Narrow(program) << " error " << error;
        // Filtering by process id keeps a demo left over from an earlier test from being picked.
        window_ = WaitForWindow(demo::kClassName, demo::kTitle, kDefaultLimitMs, process_.Id());
        ASSERT_NE(window_, nullptr) << "the demo window did not appear";
        // Painted and on screen before anything looks at its pixels.
        ASSERT_TRUE(WaitUntil([&] {
            const Bitmap shot = CaptureClient(window_);
            // (200, 200) is used as a client pixel that starts white.
            return !shot.Empty() && shot.pixel(200, 200) == kWhite;
        })) << "the demo's white client never showed";
    }

    // The order is: answer any open question box with No, post a close if the window still exists,
    // then wait for the program to end. The exit code is ignored here.
    void TearDown() override {
        // Leave the desktop clean for the next test even when this one failed half-way.
        if (HWND box = FindMessageBox(demo::kQuestionCaption, process_.Id()))
            PressMessageBoxButton(box, IDNO);
        if (IsWindow(window_)) PostClose(window_);
        process_.WaitForExit();
    }

    // Owns the started demo. The process test shows that destroying the record ends the program.
    Process process_;
    HWND window_ = nullptr;
};

TEST_F(UiDriverDemo, FindsItsWindowOnlyForItsOwnProcess) {
    EXPECT_EQ(WindowClass(window_), demo::kClassName);
    EXPECT_EQ(WindowText(window_), demo::kTitle);
    EXPECT_EQ(WindowProcessId(window_), process_.Id());
    // A null title matches any title. Without a process filter the demo's window must still be
    // found.
    EXPECT_EQ(FindTopWindow(demo::kClassName, nullptr), window_) << "title may be left open";
    EXPECT_EQ(FindTopWindow(nullptr, demo::kTitle, process_.Id()), window_)
        << "class may be left open";
    EXPECT_EQ(FindTopWindow(demo::kClassName, L"Another title"), nullptr);
    EXPECT_EQ(FindTopWindow(L"NoSuchClass", demo::kTitle), nullptr);
    // The demo runs in another process, so filtering by the test's own id must find nothing within
    // 100 ms.
    EXPECT_EQ(WaitForWindow(demo::kClassName, demo::kTitle, 100, GetCurrentProcessId()), nullptr)
        << "the process filter must be honoured";
}

TEST_F(UiDriverDemo, TapOnButtonOpensMessageBoxAndEachAnswerShows) {
    struct Row {
        int button;
        const wchar_t* title;
    };
    // Yes is answered first, then No, and each answer must close the box and show its own title.
    for (const Row& row : {Row{IDYES, demo::kTitleYes}, Row{IDNO, demo::kTitleNo}}) {
        SCOPED_TRACE(Narrow(row.title));
        // Checked at the start of each pass, so the previous pass's box must really be gone.
        EXPECT_EQ(FindMessageBox(demo::kQuestionCaption), nullptr);
        // The middle of the button, in the main window's client coordinates: the driver must
        // find the button and translate the point into the button's own coordinates, or the
        // button sees the pen lifted outside itself and does not click.
        const POINT centre{(demo::kAskRect.left + demo::kAskRect.right) / 2,
                           (demo::kAskRect.top + demo::kAskRect.bottom) / 2};
        const PenTarget target = FindPenTarget(window_, centre);
        EXPECT_EQ(WindowClass(target.window), L"Button");
        EXPECT_EQ(GetDlgCtrlID(target.window), demo::kAskId);
        // kAskRect is in the main window's client coordinates, so subtracting its origin gives the
        // point the button itself receives.
        EXPECT_EQ(target.point.x, centre.x - demo::kAskRect.left);
        EXPECT_EQ(target.point.y, centre.y - demo::kAskRect.top);

        ASSERT_TRUE(Tap(window_, centre)) << "the tap returns while the box is open";
        HWND box = WaitForMessageBox(demo::kQuestionCaption, kDefaultLimitMs, process_.Id());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageBoxText(box), demo::kQuestionText);
        EXPECT_TRUE(MessageBoxHasButton(box, IDYES));
        EXPECT_TRUE(MessageBoxHasButton(box, IDNO));
        EXPECT_FALSE(MessageBoxHasButton(box, IDOK));
        // Pressing a button the box lacks must fail within 100 ms and leave the box open.
        EXPECT_FALSE(PressMessageBoxButton(box, IDCANCEL, 100)) << "a Yes/No box has no Cancel";
        EXPECT_TRUE(IsWindow(box));
        EXPECT_TRUE(PressMessageBoxButton(box, row.button));
        // The press returns only once the box has been destroyed.
        EXPECT_FALSE(IsWindow(box));
        EXPECT_TRUE(WaitUntil([&] { return WindowText(window_) == row.title; }))
            << "title: " << Narrow(WindowText(window_));
    }
}

TEST_F(UiDriverDemo, PenLandsOnTheDeepestChildThatTakesIt) {
    struct Row {
        const char* what;
        POINT at;
        // The rows expect the main window for a disabled button, the group box interior and frame,
        // and the first column past kAskRect's exclusive right edge.
        int wantId;  // 0: the main window itself
    };
    const Row rows[] = {
        {"button", {20, 15}, demo::kAskId},
        {"button's corner", {demo::kAskRect.right - 1, demo::kAskRect.bottom - 1}, demo::kAskId},
        {"just past the button", {demo::kAskRect.right, demo::kAskRect.bottom - 1}, 0},
        {"disabled button", {150, 20}, 0},
        {"inside the group box", {100, 220}, 0},
        {"on the group box frame", {demo::kGroupRect.left, 230}, 0},
        {"bare client", {200, 120}, 0},
        {"edit control", {50, 60}, demo::kEditId},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PenTarget target = FindPenTarget(window_, row.at);
        HWND want = row.wantId ? GetDlgItem(window_, row.wantId) : window_;
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(target.window, want) << "got class " << Narrow(WindowClass(target.window));
        POINT local = row.at;
        // The expected local point is worked out separately with MapWindowPoints, not taken from
        // the driver.
        MapWindowPoints(window_, want, &local, 1);
        EXPECT_EQ(target.point.x, local.x);
        EXPECT_EQ(target.point.y, local.y);
    }
}

TEST_F(UiDriverDemo, TapBesideTheButtonDoesNotClickIt) {
    // kMarkHalf + 3 past the exclusive right edge puts the mark's left column at right + 3, so the
    // whole square stays clear of the button.
    const POINT beside{demo::kAskRect.right + demo::kMarkHalf + 3, (demo::kAskRect.top + demo::kAskRect.bottom) / 2};
    EXPECT_EQ(FindPenTarget(window_, beside).window, window_);
    ASSERT_TRUE(Tap(window_, beside));
    EXPECT_TRUE(WaitUntil([&] { return ShowsSquareAt(window_, kMark, beside); }))
        << "the tap went to the client";
    // No question box may open from a tap that misses the button.
    EXPECT_EQ(FindMessageBox(demo::kQuestionCaption), nullptr);
}

TEST_F(UiDriverDemo, KeysChangeTheClientColour) {
    struct Row {
        UINT key;
        COLORREF colour;
    };
    // (200, 250) is read as a client pixel that takes the background colour set by the keys.
    const POINT probe{200, 250};
    for (const Row& row : {Row{'G', demo::kGreen}, Row{'R', demo::kRed}, Row{'B', demo::kBlue}}) {
        SCOPED_TRACE(std::string("key ") + char(row.key));
        const uint32_t want = OpaqueFromColorRef(row.colour);
        ASSERT_TRUE(PressKey(window_, row.key));
        uint32_t got = 0;
        // got is assigned inside the condition, so a failure prints the last colour read.
        EXPECT_TRUE(WaitUntil([&] { return (got = CaptureClient(window_).pixel(probe.x, probe.y)) == want; }))
            << std::hex << "got 0x" << got << ", want 0x" << want;
    }
    // Down and up as separate calls make one press too; a key the demo ignores changes nothing.
    ASSERT_TRUE(KeyDown(window_, 'G'));
    ASSERT_TRUE(KeyUp(window_, 'G'));
    EXPECT_TRUE(WaitUntil(
        [&] { return CaptureClient(window_).pixel(probe.x, probe.y) == OpaqueFromColorRef(demo::kGreen); }));
    // X changes nothing visible, so there is no state to wait on. The tap below serves as that
    // point instead.
    ASSERT_TRUE(PressKey(window_, 'X'));
    // The mark of a later tap shows only once the demo has painted after the X.
    const POINT tap{60, 200};
    ASSERT_TRUE(Tap(window_, tap));
    ASSERT_TRUE(WaitUntil([&] { return CaptureClient(window_).pixel(tap.x, tap.y) == kMark; }));
    // The background must still be the green from before X.
    EXPECT_EQ(CaptureClient(window_).pixel(probe.x, probe.y), OpaqueFromColorRef(demo::kGreen));
}

// The demo paints the mark of a pen-up that came through its queue in another colour.
uint32_t MarkFor(Delivery delivery) { return delivery == Delivery::Posted ? kQueuedMark : kMark; }

TEST_F(UiDriverDemo, TypedTextAndEditingKeysReachAnEditControl) {
    HWND edit = GetDlgItem(window_, demo::kEditId);
    ASSERT_NE(edit, nullptr);
    // TypeText goes straight to the edit control, and no wait is used before reading its text.
    ASSERT_TRUE(TypeText(edit, L"Hi there"));
    EXPECT_EQ(WindowText(edit), L"Hi there") << "handled by the time TypeText returns";
    // The caret is at the end: Home (an extended key) then Delete removes the first letter.
    ASSERT_TRUE(PressKey(edit, VK_HOME));
    ASSERT_TRUE(PressKey(edit, VK_DELETE));
    // This is read without waiting, so PressKey must also be handled by the time it returns.
    EXPECT_EQ(WindowText(edit), L"i there");
    ASSERT_TRUE(TypeText(edit, L"H"));
    EXPECT_EQ(WindowText(edit), L"Hi there");
}

TEST_F(UiDriverDemo, TapsLeaveMarksWhereTheyLand) {
    struct Row {
        POINT at;
        Delivery delivery;
    };
    // Two land inside the group box: it must not swallow them.
    const Row rows[] = {{{150, 200}, Delivery::Sent},  {{30, 120}, Delivery::Sent},
                        {{180, 60}, Delivery::Posted}, {{60, 250}, Delivery::Posted}};
    // Both mark colours are counted over the whole client, so a tap delivered either way adds to
    // the total.
    auto marked = [](const Bitmap& shot) {
        const RECT all{0, 0, shot.width, shot.height};
        return CountPixels(shot, all, kMark) + CountPixels(shot, all, kQueuedMark);
    };
    Bitmap shot;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("tap " + std::to_string(i));
        ASSERT_TRUE(Tap(window_, rows[i].at, kDefaultLimitMs, rows[i].delivery));
        // Each tap adds one full square and none of the four points overlap. After tap index 2,
        // for example, 3 squares are marked.
        const size_t wantMarked = (i + 1) * kMarkSide * kMarkSide;
        EXPECT_TRUE(WaitUntil([&] {
            shot = CaptureClient(window_);
            return marked(shot) == wantMarked;
        })) << "marked pixels: " << marked(shot) << ", want " << wantMarked;
        // The square around the point must be entirely in the colour for its delivery, which shows
        // both the position and the route of the pen-up.
        EXPECT_EQ(CountPixels(shot, MarkAround(rows[i].at), MarkFor(rows[i].delivery)),
                  size_t(kMarkSide * kMarkSide))
            << "the mark is not where the pen touched, or the pen-up came the wrong way";
    }
}

TEST_F(UiDriverDemo, HeldPenShowsUntilReleased) {
    struct Row {
        const char* what;
        POINT at;
        Delivery delivery;
    };
    for (const Row& row : {Row{"sent", {120, 140}, Delivery::Sent},
                           Row{"posted", {60, 100}, Delivery::Posted}}) {
        SCOPED_TRACE(row.what);
        // The pen stays down until Release, a move, or the destruction of the PenHold.
        PenHold pen = PenDown(window_, row.at, kDefaultLimitMs, row.delivery);
        ASSERT_TRUE(pen.IsDown());
        EXPECT_EQ(pen.Target().window, window_);
        EXPECT_TRUE(WaitUntil([&] { return ShowsSquareAt(window_, kPenDown, row.at); }))
            << "grey square under the held pen";
        // While the pen is held, only the grey square may show, with no mark in either colour.
        EXPECT_EQ(CountPixels(CaptureClient(window_), MarkAround(row.at), MarkFor(row.delivery)), 0u)
            << "no mark before the pen is lifted";
        ASSERT_TRUE(pen.Release());
        EXPECT_FALSE(pen.IsDown());
        EXPECT_TRUE(WaitUntil([&] {
            const Bitmap s = CaptureClient(window_);
            return CountPixels(s, MarkAround(row.at), MarkFor(row.delivery)) ==
                       size_t(kMarkSide * kMarkSide) &&
                   CountPixels(s, RECT{0, 0, s.width, s.height}, kPenDown) == 0;
        })) << "a mark once lifted, the grey square gone";
    }

    // Lifted somewhere else after a drag: the mark follows the pen.
    const POINT from{40, 220}, to{70, 240};
    // This uses the default delivery, so the mark is expected in kMark.
    PenHold drag = PenDown(window_, from);
    ASSERT_TRUE(drag.Move(to));
    ASSERT_TRUE(drag.Release());
    EXPECT_TRUE(WaitUntil([&] {
        const Bitmap s = CaptureClient(window_);
        // The mark must be at the release point and none at the press point.
        return CountPixels(s, MarkAround(to), kMark) == size_t(kMarkSide * kMarkSide) &&
               CountPixels(s, MarkAround(from), kMark) == 0;
    }));

    // A hold the test forgets to lift is lifted when its record goes.
    const POINT forgotten{200, 140};
    { PenHold dropped = PenDown(window_, forgotten); }
    // The PenHold was destroyed at the end of the block above, and that destruction must have sent
    // the pen-up.
    EXPECT_TRUE(WaitUntil([&] {
        return CountPixels(CaptureClient(window_), MarkAround(forgotten), kMark) ==
               size_t(kMarkSide * kMarkSide);
    }));
}

TEST_F(UiDriverDemo, CapturesAgreeAndSurviveAPngRoundTrip) {
    ASSERT_TRUE(PressKey(window_, 'B'));
    ASSERT_TRUE(Tap(window_, POINT{100, 100}));
    Bitmap client;
    // The capture is kept only once both the blue background and the tap's mark show.
    ASSERT_TRUE(WaitUntil([&] {
        client = CaptureClient(window_);
        return client.pixel(200, 250) == OpaqueFromColorRef(demo::kBlue) &&
               client.pixel(100, 100) == kMark;
    }));
    RECT clientRect;
    GetClientRect(window_, &clientRect);
    // A client rectangle always starts at 0, 0, so right and bottom are its width and height.
    EXPECT_EQ(client.width, clientRect.right);
    EXPECT_EQ(client.height, clientRect.bottom);

    // The same pixels seen through the whole screen and through the window with its frame.
    const Bitmap screen = CaptureScreen();
    EXPECT_EQ(screen.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(screen.height, GetSystemMetrics(SM_CYSCREEN));
    const RECT onScreen = ClientRectOnScreen(window_);
    const Bitmap framed = CaptureWindow(window_);
    RECT windowRect;
    GetWindowRect(window_, &windowRect);
    // Both marked points are checked, and also the client's first and last pixel, so an off-by-one
    // offset shows.
    for (POINT p : {POINT{100, 100}, POINT{200, 250}, POINT{0, 0}, POINT{client.width - 1, client.height - 1}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(screen.pixel(onScreen.left + p.x, onScreen.top + p.y), client.pixel(p.x, p.y));
        // The window capture includes the frame, so the client origin's distance from the window's
        // top-left is added.
        EXPECT_EQ(framed.pixel(onScreen.left - windowRect.left + p.x, onScreen.top - windowRect.top + p.y),
                  client.pixel(p.x, p.y));
    }

    const std::wstring path = UniqueTempPath(L"qk-uidriver-capture", L".png");
    std::wstring error;
    ASSERT_TRUE(SavePng(client, path, &error)) << Narrow(error);
    const std::optional<Bitmap> loaded = LoadPng(path, &error);
    DeleteFileW(path.c_str());
    ASSERT_TRUE(loaded.has_value()) << Narrow(error);
    EXPECT_EQ(loaded->width, client.width);
    EXPECT_EQ(loaded->height, client.height);
    // EXPECT_TRUE on == is used so a failure prints the message rather than two whole pixel
    // vectors.
    EXPECT_TRUE(loaded->pixels == client.pixels) << "pixels differ after the PNG round trip";
    EXPECT_EQ(loaded->pixel(100, 100), kMark);
}

TEST_F(UiDriverDemo, ClosingEndsWithTheExitCodeFromItsArguments) {
    ASSERT_TRUE(PostClose(window_));
    // The exit code is read only after the window is gone.
    EXPECT_TRUE(WaitForWindowGone(window_));
    const std::optional<DWORD> code = process_.WaitForExit();
    ASSERT_TRUE(code.has_value()) << "the demo did not end";
    // 42 is the value passed with /exit in SetUp.
    EXPECT_EQ(*code, 42u);
    EXPECT_FALSE(process_.IsRunning());
}

TEST(UiDriverProcess, MissingProgramReportsItsError) {
    DWORD error = 0;
    Process p = StartProgram(L"Z:\\no\\such\\program.exe", L"", &error);
    EXPECT_FALSE(p.Valid());
    // A missing file or a missing directory is accepted, since either can be reported for this
    // path.
    EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << "error " << error;
    // A record that never started has no exit code to wait for.
    EXPECT_FALSE(p.WaitForExit(10).has_value());
}

TEST(UiDriverProcess, RunningProgramIsTerminatedWithItsRecord) {
    const std::wstring program =
        JoinPath(WindowsPathFromEnv(L"QK_TEST_BIN_DIR"), L"qk_uidriver_demo.exe");
    HANDLE kept = nullptr;
    {
        Process p = StartProgram(program);
        ASSERT_TRUE(p.Valid());
        ASSERT_NE(WaitForWindow(demo::kClassName, demo::kTitle, kDefaultLimitMs, p.Id()), nullptr);
        EXPECT_FALSE(p.WaitForExit(50).has_value()) << "still running";
        // The duplicate handle, with only SYNCHRONIZE, keeps a way to wait on the process after
        // both records are gone.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), p.Handle(), GetCurrentProcess(), &kept,
                                    SYNCHRONIZE, FALSE, 0));
        // The move must leave p invalid and hand the running program to moved.
        Process moved = std::move(p);
        EXPECT_FALSE(p.Valid());
        EXPECT_TRUE(moved.IsRunning());
    }
    // A zero timeout means the program must already have ended when the moved record was destroyed
    // at the close of the block.
    EXPECT_EQ(WaitForSingleObject(kept, 0), WAIT_OBJECT_0) << "the program outlived its record";
    CloseHandle(kept);
}

TEST(UiDriverMessageBox, WaitWithoutABoxTimesOut) {
    // No window is involved, so each call here must fail cleanly on a missing box or a null window
    // within its short limit.
    EXPECT_EQ(WaitForMessageBox(L"No box has this caption", 150), nullptr);
    EXPECT_EQ(MessageBoxText(nullptr), L"");
    EXPECT_FALSE(PressMessageBoxButton(nullptr, IDOK, 10));
    EXPECT_FALSE(Tap(nullptr, POINT{1, 1}, 10));
    EXPECT_FALSE(PenDown(nullptr, POINT{1, 1}, 10).IsDown());
    EXPECT_FALSE(PressKey(nullptr, 'A', 10));
}

}  // namespace
