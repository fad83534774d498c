// The add-on control's fixed tables and the command text of a companion.
#include <gtest/gtest.h>

#include <string>

#include "qk/system.h"
#include "tweaks/addons.h"

namespace {

// Each wide unit becomes one char, which keeps the ASCII names and paths of these cases readable
// as SCOPED_TRACE labels.
std::string Narrow(const std::wstring& s)
{
    return std::string(s.begin(), s.end());
}

}  // namespace

TEST(AddOns, CompanionTable)
{
    // Each row gives a companion and the exe name, shortcut, registry switch and finder its table
    // entry must hold; a null switch means the entry must have none.
    struct Case {
        Companion companion;
        const wchar_t* exeName;
        const wchar_t* shortcut;
        const wchar_t* registrySwitch;
        HWND (*find)();
    } cases[] = {
        {Companion::Tapquit, L"Tapquit.exe", L"Tapquit.lnk", L"RealCloseButton", FindTapquitWindow},
        {Companion::Chargeline, L"Chargeline.exe", L"Chargeline.lnk", L"BatteryMeter", FindChargelineWindow},
        {Companion::Priowatch, L"Priowatch.exe", L"Priowatch.lnk", nullptr, FindPriowatchWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.exeName));
        const CompanionInfo& info = CompanionOf(c.companion);
        EXPECT_EQ(std::wstring(info.exeName), c.exeName);
        EXPECT_EQ(std::wstring(info.shortcut), c.shortcut);
        if (c.registrySwitch) {
            // A null switch in the entry fails as "(none)" instead of reaching the wstring
            // constructor.
            EXPECT_EQ(std::wstring(info.registrySwitch ? info.registrySwitch : L"(none)"), c.registrySwitch);
        } else {
            EXPECT_EQ(info.registrySwitch, nullptr);
        }
        // Function pointers are compared, so the entry must point to the very finder in the row.
        EXPECT_EQ(info.find, c.find);
    }
}

TEST(AddOns, CommandTextIsTheQuotedPath)
{
    // chars is the room handed to QuotedCommand and fits its expected return.
    struct Case {
        const wchar_t* path;
        size_t chars;
        const wchar_t* want;
        bool fits;
    } cases[] = {
        {L"\\Program Files\\Quikora\\Tapquit.exe", 260, L"\"\\Program Files\\Quikora\\Tapquit.exe\"", true},
        {L"", 260, L"\"\"", true},  // no install folder: two quotes around nothing
        {L"\\a.exe", 9, L"\"\\a.exe\"", true},
        {L"\\a.exe", 8, L"\"\"", false},  // a cut path would name another program
    };
    // "\\a.exe" is 6 units, and two quotes plus the terminator need 9, so 9 fits while 8 fails and
    // leaves only the two quotes.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.want));
        wchar_t out[260];
        EXPECT_EQ(QuotedCommand(c.path, out, c.chars), c.fits);
        EXPECT_EQ(std::wstring(out), c.want);
    }
}

TEST(AddOns, BenchmarkOptionsByEntry)
{
    struct Case {
        int entry;
        const wchar_t* want;
    } cases[] = {{0, L"-run"}, {1, L"-view"}, {2, L"-compare"}, {3, nullptr}, {-1, nullptr}, {49, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const wchar_t* got = BenchmarkOption(c.entry);
        if (c.want) {
            EXPECT_EQ(std::wstring(got ? got : L"(none)"), c.want);
        } else {
            EXPECT_EQ(got, nullptr);
        }
    }
}
