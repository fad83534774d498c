// Window finders against helper windows, the shell start, and the startup shortcuts.
#include <gtest/gtest.h>

#include <ce/ce.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "qk/paths.h"
#include "qk/system.h"
#include "test_support.h"

namespace {

// A top-level window of a given class and title, destroyed at the end.
class HelperWindow {
public:
    // Registers the class with DefWindowProcW, so the window needs no procedure of its own, then
    // creates a 10x10 WS_POPUP top-level window with no owner; if creation fails hwnd_ stays null,
    // which is why every test asserts on hwnd() before comparing finder results with it.
    HelperWindow(const wchar_t* className, const wchar_t* title)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = className;
        RegisterClassW(&wc);  // may already be registered by an earlier helper
        hwnd_ = CreateWindowExW(0, className, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    ~HelperWindow()
    {
        // Only a created window is destroyed; the class registration stays, so a later helper of
        // the same class reuses it instead of failing to register.
        if (hwnd_) DestroyWindow(hwnd_);
    }
    // Copying is deleted so two objects can never destroy the same window.
    HelperWindow(const HelperWindow&) = delete;
    HelperWindow& operator=(const HelperWindow&) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// FindTaskbar is expected to try class HHTaskbar with an empty title first, then class Tray titled
// "Tray", and to return null when neither exists.
TEST(FindTaskbar, PrefersHHTaskbarFallsBackToTray)
{
    // The test environment must start with neither window present, or the later expectations would
    // see an outside window instead of the helpers.
    ASSERT_EQ(FindTaskbar(), nullptr) << "no taskbar in the test prefix to begin with";
    {
        HelperWindow tray(L"Tray", L"Tray");
        ASSERT_NE(tray.hwnd(), nullptr);
        EXPECT_EQ(FindTaskbar(), tray.hwnd()) << "a device with Tray only";
        {
            // This helper lives only in the inner scope, so after its brace closes the next check
            // shows FindTaskbar looks again instead of keeping the window it found before.
            HelperWindow taskbar(L"HHTaskbar", L"");
            ASSERT_NE(taskbar.hwnd(), nullptr);
            EXPECT_EQ(FindTaskbar(), taskbar.hwnd()) << "HHTaskbar comes first";
        }
        EXPECT_EQ(FindTaskbar(), tray.hwnd()) << "each call looks again";
    }
    {
        // Both windows have a matching class but the wrong title ("Taskbar" where an empty title
        // is expected, "Tray2" where "Tray" is), so a finder that matched on class alone would
        // return one of them.
        HelperWindow titled(L"HHTaskbar", L"Taskbar");
        HelperWindow wrongTitle(L"Tray", L"Tray2");
        EXPECT_EQ(FindTaskbar(), nullptr) << "class and title must both match";
    }
    EXPECT_EQ(FindTaskbar(), nullptr);
}

// Each row pairs a window identity with its dedicated finder; both the finder and the generic
// FindWindowOf must agree on the same window.
TEST(FindProgramWindows, ByClassAndTitle)
{
    struct Row {
        WindowIdentity identity;
        HWND (*find)();
    } rows[] = {
        {{L"TAPQUIT", L"Tapquit"}, FindTapquitWindow},
        {{L"CHARGELINETOPLVL", L"ChargelineTopLvl"}, FindChargelineWindow},
        {{L"PRIOWATCH", L"Priowatch"}, FindPriowatchWindow},
        {{L"QUIKORA", L"Quikora"}, FindQuikoraWindow},
        {{L"BENCHMARK", L"Benchmark"}, FindBenchmarkWindow},
    };
    for (const Row& row : rows) {
        // Labels every failure in this iteration with the row's class name, converted to UTF-8
        // because gtest messages are narrow strings.
        SCOPED_TRACE(Utf8(row.identity.className));
        EXPECT_EQ(row.find(), nullptr) << "not running";
        {
            // The wrong-title window stays alive while the right one is created, so the finder
            // must pick the exact title out of two windows of the same class.
            HelperWindow other(row.identity.className, L"Something else");
            EXPECT_EQ(row.find(), nullptr) << "same class, other title";
            HelperWindow window(row.identity.className, row.identity.title);
            ASSERT_NE(window.hwnd(), nullptr);
            EXPECT_EQ(row.find(), window.hwnd());
            EXPECT_EQ(FindWindowOf(row.identity), window.hwnd());
        }
        // Both helpers were destroyed at the end of the inner scope, so the finder must no longer
        // return anything.
        EXPECT_EQ(row.find(), nullptr) << "gone with its window";
    }
}

// The platform's hung test also matches an idle program a message has just woken, until it asks
// for its next message: only a window that looked hung before it was asked can count as hung.
TEST(HungWatch, OnlyAWindowHungWhenAskedCountsAfterItsStretch)
{
    // One report from the platform at tick `at`: whether the window looked hung, and whether
    // HungWatch must count it as hung.
    struct Look {
        DWORD at;
        bool looksHung;
        bool counts;
    };
    // From the rows, a window hung when asked counts once it has looked hung for 250 ticks in a
    // row: 1000 to 1249 does not count, 1250 does; an answer at 1200 restarts the stretch at 1300,
    // so it counts at 1550, not 1500.
    struct Case {
        const char* name;
        bool hungWhenAsked;
        std::vector<Look> looks;
    } cases[] = {
        {"woken idle program, slow to ask for its message", false,
         {{1000, true, false}, {1300, true, false}, {3000, true, false}, {3020, false, false}}},
        {"hung before and after the request", true, {{1000, true, false}, {1249, true, false}, {1250, true, true}}},
        {"hung when asked, then answers: the stretch starts again", true,
         {{1000, true, false}, {1200, false, false}, {1300, true, false}, {1500, true, false}, {1550, true, true}}},
        {"hung when asked, answering since", true, {{1000, false, false}, {2000, false, false}}},
        {"a stretch from tick zero", true, {{0, true, false}, {249, true, false}, {250, true, true}}},
        {"a stretch across the tick counter's wrap", true, {{0xFFFFFF80u, true, false}, {0x79u, true, false},
                                                          {0x7Au, true, true}}},
    };
    // Each case gets a fresh HungWatch, tells it once through Asking whether the window looked
    // hung when asked, then feeds the looks in tick order.
    for (const Case& c : cases) {
        HungWatch watch;
        watch.Asking(c.hungWhenAsked);
        for (const Look& look : c.looks)
            EXPECT_EQ(watch.Look(look.looksHung, look.at), look.counts) << c.name << " at " << look.at;
    }
}

// Registered messages share one number for the same name and lie at 0xC000 or above; a different
// name must yield a different number.
TEST(RefreshMessage, RegisteredByName)
{
    UINT message = RegisterRefreshMessage();
    EXPECT_EQ(message, RegisterWindowMessageW(L"Quikora Refresh"));
    EXPECT_GE(message, 0xC000u);
    EXPECT_NE(message, RegisterWindowMessageW(L"Quikora refresh2"));
}

// RunProgram starts this executable in --touch mode and returns at once; the marker file appears
// only after the child has actually run, so the test polls for it.
TEST(RunProgram, StartsWithoutWaiting)
{
    TempDir dir;
    std::wstring marker = dir / L"ran.txt";
    std::wstring parameters = L"--touch \"" + marker + L"\"";
    EXPECT_TRUE(RunProgram(SelfPath().c_str(), parameters.c_str()));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(marker); }, 30000)) << "the started program ran";
    // Let the child end before its folder goes away.
    WaitUntil([&] { return DeleteFileW(marker.c_str()) != FALSE; }, 10000);

    // A path to a file that does not exist must make RunProgram report failure.
    EXPECT_FALSE(RunProgram((dir / L"missing.exe").c_str(), L""));
}

// Each test works in the real startup folder (fetched with the create flag set) and deletes
// Tapquit.lnk both before and after, so a test sees only the shortcuts it made itself.
class StartupShortcut : public testing::Test {
protected:
    std::wstring folder;
    void SetUp() override
    {
        wchar_t path[kPathChars] = {};
        ASSERT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, CSIDL_STARTUP, TRUE));
        folder = path;
        ASSERT_FALSE(folder.empty());
        MakeFolders(folder);
        DeleteFileW((folder + L"\\Tapquit.lnk").c_str());
    }
    void TearDown() override { DeleteFileW((folder + L"\\Tapquit.lnk").c_str()); }

    // Lists every name starting with Tapquit, so a second shortcut with a suffixed name would also
    // be counted; an empty list when nothing matches.
    std::vector<std::wstring> Shortcuts() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\Tapquit*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do names.push_back(data.cFileName);
        while (FindNextFileW(find, &data));
        FindClose(find);
        return names;
    }
    // Returns the stored target of Tapquit.lnk, or the marker "(none)" when the shortcut is
    // missing or unreadable, so a failed comparison shows which.
    std::wstring Target() const
    {
        wchar_t target[kPathChars] = {};
        if (!ce::SHGetShortcutTarget((folder + L"\\Tapquit.lnk").c_str(), target, kPathChars)) return L"(none)";
        return target;
    }
};

// The path must be the startup folder plus a backslash plus the name; a 300-character name must
// fail and leave an empty string rather than a cut path.
TEST_F(StartupShortcut, PathInTheStartupFolder)
{
    wchar_t path[kPathChars];
    ASSERT_TRUE(StartupShortcutPath(L"Tapquit.lnk", path, kPathChars));
    EXPECT_EQ(std::wstring(path), folder + L"\\Tapquit.lnk");
    std::wstring longName(300, L'n');
    EXPECT_FALSE(StartupShortcutPath(longName.c_str(), path, kPathChars));
    EXPECT_EQ(std::wstring(path), L"");
}

// A second call with another target must replace the shortcut, not add a second one beside it.
TEST_F(StartupShortcut, CreatingTwiceLeavesOneWithTheLatestTarget)
{
    SetStartupShortcut(true, L"\"\\Program Files\\Quikora\\Tapquit.exe\"", kTapquitShortcut);
    SetStartupShortcut(true, L"\"\\Program Files\\Quikora2\\Tapquit.exe\"", kTapquitShortcut);
    std::vector<std::wstring> names = Shortcuts();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], L"Tapquit.lnk");
    EXPECT_EQ(Target(), L"\"\\Program Files\\Quikora2\\Tapquit.exe\"");
}

// Removing must delete the shortcut, and removing when none exists must neither fail nor create
// anything, even with an empty target.
TEST_F(StartupShortcut, RemovingAndRemovingAgain)
{
    SetStartupShortcut(true, L"\"\\Program Files\\Quikora\\Tapquit.exe\"", kTapquitShortcut);
    ASSERT_EQ(Shortcuts().size(), 1u);
    SetStartupShortcut(false, L"\"\\Program Files\\Quikora\\Tapquit.exe\"", kTapquitShortcut);
    EXPECT_TRUE(Shortcuts().empty());
    SetStartupShortcut(false, L"", kTapquitShortcut);  // nothing there: nothing happens
    EXPECT_TRUE(Shortcuts().empty());
}

}  // namespace
