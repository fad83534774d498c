// The tweaks' logic: the glyph-cache steps, what every switch writes and in which order, the CAB
// command, the cache folder on a storage card, and the clean-up walk over a real folder tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <ce/ce.h>

#include "tweaks/browser_files.h"
#include "tweaks/tweak_settings.h"
#include "ui/layout.h"

namespace {

// Any unit outside ASCII becomes '?', so registry text and paths turn into byte strings that print
// in traces and compare with the tables below.
std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Only the three roots the tables use get names; any other root prints as "?", so its row can
// never match an expectation.
std::string RootName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKLM";
    if (root == HKEY_CURRENT_USER)
        return "HKCU";
    if (root == HKEY_CLASSES_ROOT)
        return "HKCR";
    return "?";
}

// "HKLM\key\name=value" for a write, so a table row reads like the settings table.
std::string WriteText(const RegistryWrite& w)
{
    // Key and value name are joined with nothing between them and a null name shows as "@", so a
    // default value reads "...\command@" and a key's last part runs straight into its name, as in
    // the product entry.
    std::string text = RootName(w.root) + "\\" + Narrow(w.key) + Narrow(w.name ? w.name : L"@") + "=";
    if (w.type == REG_SZ)
        return text + "\"" + Narrow(w.text ? w.text : L"(null)") + "\"";
    // Any type other than REG_SZ or REG_DWORD gets " (type?)" appended, so a write of the wrong
    // type fails the comparison instead of passing on its number.
    return text + std::to_string(w.number) + (w.type == REG_DWORD ? "" : " (type?)");
}

}  // namespace

TEST(GlyphCache, StepsFromEveryLimit)
{
    // The four steps written are 4096, 8192, 16384 and 32768. A limit off the steps first sits at
    // its nearest step, the smaller one on a tie: 10000 is 1808 from 8192 and 6384 from 16384, so
    // "+" gives 16384 and "-" gives 4096; 12288 is halfway and sits at 8192, so "+" gives 16384.
    struct Case {
        DWORD limit;
        bool up;
        bool atEnd;
        int index;
        DWORD written;
    } cases[] = {
        {4096, false, true, 0, 4096},      // "-" at the smallest step: beep, nothing written
        {4096, true, false, 1, 8192},
        {8192, false, false, 0, 4096},
        {16384, true, false, 3, 32768},
        {32768, true, true, 3, 32768},     // "+" at the largest step: beep
        {32768, false, false, 2, 16384},
        // A limit that is none of the steps sits at its nearest step and steps from there; only
        // the four steps are ever written.
        {10000, true, false, 2, 16384},
        {10000, false, false, 0, 4096},
        {5000, false, true, 0, 5000},
        {0, true, false, 1, 8192},
        {1000000, true, true, 3, 1000000},
        {1000000, false, false, 2, 16384},
        {12288, true, false, 2, 16384},   // halfway: the smaller step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + (c.up ? " +" : " -"));
        const GlyphCacheStep step = NextGlyphCacheStep(c.limit, c.up);
        EXPECT_EQ(step.atEnd, c.atEnd);
        EXPECT_EQ(step.index, c.index);
        // At either end the returned limit is not checked; there the written column only repeats
        // the starting limit.
        if (!c.atEnd) {
            EXPECT_EQ(step.limit, c.written);
            EXPECT_EQ(step.limit, kGlyphCacheSteps[step.index]);
        }
    }
}

TEST(StorageSwitches, WriteTheSettingsTableInOrder)
{
    // Expected writes per entry: entry 0 writes EnableCache before CacheSize, entry 2 writes 8192
    // or 0, entry 3 writes nothing, entry 5 adds or drops " /nodelete" after the quoted "%1", and
    // entries 6 and -1, outside the table, write nothing.
    const std::string fatfs = "HKLM\\System\\StorageManager\\FATFS\\";
    const std::string repl = "HKLM\\System\\StorageManager\\Filters\\fsreplxfilt\\ReplStoreCacheSize=";
    const std::string limit =
        "HKCU\\SOFTWARE\\Microsoft\\Windows\\Current Version\\Internet Settings\\5.0\\Cache\\Content\\CacheLimit=";
    const std::string product = "HKLM\\Software\\Torvane\\QuikorastorperfIETmpToStorage=";
    struct Case {
        int entry;
        bool on;
        std::vector<std::string> writes;
    } cases[] = {
        {0, true, {fatfs + "EnableCache=1", fatfs + "CacheSize=4096"}},  // EnableCache first
        {0, false, {fatfs + "EnableCache=0", fatfs + "CacheSize=0"}},
        {1, true, {repl + "4096"}},
        {1, false, {repl + "0"}},
        {2, true, {limit + "8192"}},
        {2, false, {limit + "0"}},
        {3, true, {}},  // the clean-up line has no switch
        {4, true, {product + "1"}},
        {4, false, {product + "0"}},
        {5, true, {"HKCR\\cabfile\\Shell\\open\\command@=\"wceload.exe \"%1\" /nodelete\""}},
        {5, false, {"HKCR\\cabfile\\Shell\\open\\command@=\"wceload.exe \"%1\"\""}},
        {6, true, {}},
        {-1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry) + (c.on ? " on" : " off"));
        RegistryWrite writes[kMaxTweakWrites];
        // The return value is the number of writes filled in, so only writes[0..n) are compared
        // and a count of zero gives an empty list.
        const int n = StorageSwitchWrites(c.entry, c.on, writes);
        std::vector<std::string> got;
        for (int i = 0; i < n; ++i)
            got.push_back(WriteText(writes[i]));
        EXPECT_EQ(got, c.writes);
    }
}

TEST(StorageSwitches, CabCommandRoundTrip)
{
    RegistryWrite on[kMaxTweakWrites], off[kMaxTweakWrites];
    ASSERT_EQ(StorageSwitchWrites(5, true, on), 1);
    ASSERT_EQ(StorageSwitchWrites(5, false, off), 1);
    // What the switch writes reads back as its state.
    EXPECT_TRUE(CabCommandKeepsFiles(on[0].text));
    EXPECT_FALSE(CabCommandKeepsFiles(off[0].text));
    // The plain command written by off equals the storperfCommand fallback in the saved-settings
    // table below.
    EXPECT_EQ(std::wstring(off[0].text), L"wceload.exe \"%1\"") << "off writes the plain command exactly";
    struct Case {
        const wchar_t* command;
        bool on;
    } cases[] = {{L"wceload.exe \"%1\" /nodelete", true}, {L"wceload.exe \"%1\"", false},
                 {L"\\Windows\\wceload.exe /nodelete \"%1\"", true}, {L"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.command ? c.command : L"(null)"));
        EXPECT_EQ(CabCommandKeepsFiles(c.command), c.on);
    }
}

TEST(AddonSwitches, PowerManagementWritesAllFourDrivers)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        RegistryWrite writes[kMaxTweakWrites];
        // Exactly four writes in the driver order below; DisablePowerManagement is the inverse of
        // the switch, so on writes 0 and off writes 1.
        ASSERT_EQ(PowerManagementWrites(on, writes), 4);
        const char* drivers[] = {"AsyncMac1", "Irsir1", "PPTP1", "L2TP1"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(WriteText(writes[i]), std::string("HKLM\\Comm\\") + drivers[i] +
                                                "\\Parms\\DisablePowerManagement=" + (on ? "0" : "1"));
    }
}

TEST(SavedSettings, CopiesInSnapshotOrderWithTheirFallbacks)
{
    // One row per kSavedSettings entry, in the same order: the saved name, the device place in
    // WriteText's form, the type and the fallback; a REG_SZ entry is checked on fallbackText, any
    // other on fallbackNumber.
    struct Case {
        const char* saved;
        const char* device;
        DWORD type;
        DWORD fallback;
        const wchar_t* fallbackText;
    } cases[] = {
        {"videolimit", "HKLM\\SYSTEM\\GDI\\GLYPHCACHE\\limit", REG_DWORD, 8192, nullptr},
        {"videoAnimate", "HKLM\\SYSTEM\\GWE\\Animate", REG_DWORD, 0, nullptr},
        {"storperfEnableCache", "HKLM\\System\\StorageManager\\FATFS\\EnableCache", REG_DWORD, 0, nullptr},
        {"storperfCacheSize", "HKLM\\System\\StorageManager\\FATFS\\CacheSize", REG_DWORD, 0, nullptr},
        {"storperfReplStoreCacheSize", "HKLM\\System\\StorageManager\\Filters\\fsreplxfilt\\ReplStoreCacheSize",
         REG_DWORD, 0, nullptr},
        {"storperfCacheLimit",
         "HKCU\\SOFTWARE\\Microsoft\\Windows\\Current Version\\Internet Settings\\5.0\\Cache\\Content\\CacheLimit",
         REG_DWORD, 0, nullptr},
        {"storperfCache", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\shell Folders\\Cache", REG_SZ,
         0, L""},
        {"storperfCommand", "HKCR\\cabfile\\Shell\\open\\command@", REG_SZ, 0, L"wceload.exe \"%1\""},
        {"asyncMac1DisPwrMngmt", "HKLM\\Comm\\AsyncMac1\\Parms\\DisablePowerManagement", REG_DWORD, 1, nullptr},
        {"Irsir1DisPwrMngmt", "HKLM\\Comm\\Irsir1\\Parms\\DisablePowerManagement", REG_DWORD, 1, nullptr},
        {"PPTP1DisPwrMngmt", "HKLM\\Comm\\PPTP1\\Parms\\DisablePowerManagement", REG_DWORD, 1, nullptr},
        {"L2TP1DisPwrMngmt", "HKLM\\Comm\\L2TP1\\Parms\\DisablePowerManagement", REG_DWORD, 1, nullptr},
    };
    // The assert ties the table's length to kSavedSettings at compile time; the loop's bound of 12
    // matches both.
    static_assert(sizeof cases / sizeof cases[0] == sizeof kSavedSettings / sizeof kSavedSettings[0]);
    for (int i = 0; i < 12; ++i) {
        const SavedSetting& s = kSavedSettings[i];
        const Case& c = cases[i];
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(Narrow(s.saved), c.saved);
        EXPECT_EQ(RootName(s.root) + "\\" + Narrow(s.key) + Narrow(s.name ? s.name : L"@"), c.device);
        EXPECT_EQ(s.type, c.type);
        if (c.type == REG_SZ) {
            EXPECT_EQ(std::wstring(s.fallbackText ? s.fallbackText : L"(null)"), c.fallbackText);
        } else {
            EXPECT_EQ(s.fallbackNumber, c.fallback);
        }
    }
    // kSavedBeforeSwitches must index the AsyncMac1 entry, index 8 in this table, right after the
    // CAB command.
    EXPECT_EQ(Narrow(kSavedSettings[kSavedBeforeSwitches].saved), "asyncMac1DisPwrMngmt")
        << "the add-on switches are set between the CAB command and the power management";
}

TEST(StorageCard, LastComponentOfTheSavedFolder)
{
    // As the cases show, the result starts after the last backslash that comes before the final
    // unit, or at the second unit when there is none; a one-unit path is kept whole, so "\Cache\"
    // gives "Cache\" and "ab" gives "b".
    struct Case {
        const wchar_t* path;
        const wchar_t* component;
    } cases[] = {
        {L"\\Windows\\Profiles\\guest\\Temporary Internet Files", L"Temporary Internet Files"},
        {L"\\Temp", L"Temp"},
        {L"Temporary Internet Files", L"emporary Internet Files"},  // no backslash: all but the first unit
        {L"\\Cache\\", L"Cache\\"},  // the final unit is always taken, even a backslash
        {L"\\\\", L"\\"},
        {L"ab", L"b"},
        {L"x", L"x"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        wchar_t out[260];
        EXPECT_TRUE(LastPathComponent(c.path, out, 260));
        EXPECT_EQ(std::wstring(out), c.component);
    }
    // "Cache" needs six units with its terminator, so a five-unit buffer is refused and emptied
    // rather than filled with a cut name.
    wchar_t small[5] = L"zzzz";
    EXPECT_FALSE(LastPathComponent(L"\\Windows\\Cache", small, 5)) << "a component cut to fit would name another folder";
    EXPECT_EQ(std::wstring(small), L"");
}

TEST(StorageCard, CacheFolderOnTheCard)
{
    // StorageCacheFolder is expected to join card and component with exactly one backslash,
    // dropping a trailing one from the card and a leading one from the component, while keeping a
    // trailing one on the component; a component of nothing but backslashes is refused and the
    // output emptied.
    struct Case {
        const wchar_t* card;
        const wchar_t* component;
        const wchar_t* folder;  // nullptr: refused
    } cases[] = {
        {L"Storage Card", L"Temporary Internet Files", L"Storage Card\\Temporary Internet Files"},
        {L"Storage Card\\", L"Temporary Internet Files", L"Storage Card\\Temporary Internet Files"},
        {L"Storage Card", L"\\Cache", L"Storage Card\\Cache"},
        {L"Storage Card", L"Cache\\", L"Storage Card\\Cache\\"},
        // No folder of its own would make the card's root the cache, and the clean-up would then
        // delete every file on the card.
        {L"Storage Card", L"", nullptr},
        {L"Storage Card", L"\\", nullptr},
        {L"Storage Card", L"\\\\", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.card) + " + " + Narrow(c.component));
        wchar_t out[260] = L"old";
        EXPECT_EQ(StorageCacheFolder(c.card, c.component, out, 260),
                  c.folder ? CardFolder::Made : CardFolder::NoFolder);
        EXPECT_EQ(std::wstring(out), c.folder ? c.folder : L"");
    }
    // Too long: refused, not cut. The card's name alone may fill the path.
    struct Long {
        size_t card, component;
        CardFolder result;
    } lengths[] = {{12, 246, CardFolder::Made}, {12, 247, CardFolder::TooLong}, {240, 24, CardFolder::TooLong},
                   {259, 1, CardFolder::TooLong}};
    for (const Long& l : lengths) {
        SCOPED_TRACE(std::to_string(l.card) + " + " + std::to_string(l.component));
        // "Storage" is 7 units, so adding card - 7 units of 'c' gives a card name exactly card
        // units long.
        const std::wstring card = L"Storage" + std::wstring(l.card - 7, L'c');
        const std::wstring component(l.component, L'x');
        wchar_t out[260] = L"old";
        EXPECT_EQ(StorageCacheFolder(card.c_str(), component.c_str(), out, 260), l.result);
        EXPECT_EQ(wcslen(out), l.result == CardFolder::Made ? 259u : 0u);
    }
}

TEST(StorageCard, OnlyNamesWithStorageCount)
{
    struct Case {
        const wchar_t* name;
        bool card;
    } cases[] = {{L"Storage Card", true}, {L"Storage Card 2", true}, {L"My storage", true}, {L"SD Card", false},
                 {L"Flash Disk", false}, {L"STORAGE", false}, {L"", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name ? c.name : L"(null)"));
        EXPECT_EQ(IsStorageCardName(c.name), c.card);
    }
}

// --- the clean-up walk over a real folder tree -------------------------------------------------------

namespace {

class Tree {
public:
    // Each Tree makes its own folder in the temp path, named from the process id and a counter, so
    // fixtures in one run never share a folder; the destructor removes it with everything inside.
    Tree()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"qk-clean-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++);
        CreateDirectoryW(root_.c_str(), nullptr);
    }
    ~Tree() { Remove(L"\\\\?\\" + root_); }
    // Path gives the plain form handed to the code under test; Folder, File and Exists add the
    // "\\?\" prefix so the fixture can make and check paths past 260 units and names with trailing
    // dots or spaces exactly as written.
    std::wstring Path(const std::wstring& relative) const { return root_ + L"\\" + relative; }
    bool Folder(const std::wstring& relative) const
    {
        return CreateDirectoryW((L"\\\\?\\" + Path(relative)).c_str(), nullptr) != FALSE;
    }
    bool File(const std::wstring& relative) const
    {
        // Each file gets one byte, "x", and CREATE_ALWAYS replaces any file already there.
        HANDLE f = CreateFileW((L"\\\\?\\" + Path(relative)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        WriteFile(f, "x", 1, &written, nullptr);
        CloseHandle(f);
        return true;
    }
    bool Exists(const std::wstring& relative) const
    {
        return GetFileAttributesW((L"\\\\?\\" + Path(relative)).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    // Clears each entry's attributes first so read-only files can go, recurses into folders, and
    // removes the folder itself last once it is empty.
    static void Remove(const std::wstring& path)
    {
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = d.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = path + L"\\" + name;
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(child);
                else
                    DeleteFileW(child.c_str());
            } while (FindNextFileW(h, &d));
            FindClose(h);
        }
        RemoveDirectoryW(path.c_str());
    }
    // Shared by all Trees and raised on each construction, so two trees in one process get
    // different names.
    static inline int counter_ = 0;
    std::wstring root_;
};

// Any folder whose name starts with "link" is given the reparse-point attribute, so the walk sees
// "cache\linkdocs" as a junction although it is a plain folder.
void MarkLinks(WIN32_FIND_DATAW* data)
{
    if ((data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcsncmp(data->cFileName, L"link", 4) == 0)
        data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
}

// A listing (the platform's, or desktop Win32's own with "." and ".."), with every folder named
// link* reported as a link, as the file system lists a junction.
template <HANDLE (*First)(const wchar_t*, WIN32_FIND_DATAW*), BOOL (*Next)(HANDLE, WIN32_FIND_DATAW*)>
struct LinkMarking {
    // Marks only on success, so a failed search passes INVALID_HANDLE_VALUE through with its data
    // untouched.
    static HANDLE first(const wchar_t* pattern, WIN32_FIND_DATAW* data)
    {
        HANDLE h = First(pattern, data);
        if (h != INVALID_HANDLE_VALUE)
            MarkLinks(data);
        return h;
    }
    static BOOL next(HANDLE search, WIN32_FIND_DATAW* data)
    {
        const BOOL ok = Next(search, data);
        if (ok)
            MarkLinks(data);
        return ok;
    }
};

// Plain functions around the desktop calls, so their addresses can be the template's arguments.
HANDLE WINAPI_FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) { return ::FindFirstFileW(pattern, data); }
BOOL WINAPI_FindNext(HANDLE search, WIN32_FIND_DATAW* data) { return ::FindNextFileW(search, data); }

const FolderLister kRawLister{LinkMarking<WINAPI_FindFirst, WINAPI_FindNext>::first,
                              LinkMarking<WINAPI_FindFirst, WINAPI_FindNext>::next};
const FolderLister kPlatformLister{LinkMarking<ce::FindFirstFileW, ce::FindNextFileW>::first,
                                   LinkMarking<ce::FindFirstFileW, ce::FindNextFileW>::next};

}  // namespace

TEST(CleanUp, DeletesFilesKeepsFoldersAndNeverLeavesTheFolder)
{
    // Both listings must give the same result: files are deleted at every depth below cache, in
    // dot-named folders too, while every folder stays, and nothing under the link, beside cache,
    // or beyond "..", nor "cache\.keep", is touched.
    for (const FolderLister* lister : {&kPlatformLister, &kRawLister}) {
        SCOPED_TRACE(lister == &kRawLister ? "desktop listing with dot entries" : "platform listing");
        Tree t;
        for (const wchar_t* folder : {L"owner", L"cache", L"cache\\Content.IE5", L"cache\\Content.IE5\\QK1",
                                      L"cache\\empty", L"cache\\linkdocs", L"cache\\.hidden"})
            ASSERT_TRUE(t.Folder(folder));
        for (const wchar_t* file : {L"owner\\letter.txt", L"cache\\index.dat", L"cache\\.keep",
                                    L"cache\\Content.IE5\\QK1\\start[1].htm", L"cache\\Content.IE5\\index.dat",
                                    L"cache\\linkdocs\\mine.txt", L"cache\\.hidden\\x.dat", L"sibling.txt"})
            ASSERT_TRUE(t.File(file));
        // This overload takes the lister; the later tests call the one without it.
        DeleteFilesInFolder(t.Path(L"cache").c_str(), *lister);

        struct Want {
            const wchar_t* path;
            bool kept;
        } wants[] = {
            {L"owner\\letter.txt", true},  // what ".." leads to
            {L"sibling.txt", true},
            {L"cache\\.keep", true},
            {L"cache\\linkdocs\\mine.txt", true},  // behind a link
            {L"cache\\index.dat", false},
            {L"cache\\Content.IE5\\QK1\\start[1].htm", false},
            {L"cache\\Content.IE5\\index.dat", false},
            {L"cache\\.hidden\\x.dat", false},
            {L"cache\\Content.IE5\\QK1", true},
            {L"cache\\empty", true},
            {L"cache", true},
        };
        for (const Want& w : wants)
            EXPECT_EQ(t.Exists(w.path), w.kept) << Narrow(w.path);
    }
}

TEST(CleanUp, FilesThatCannotGoStayAndTheWalkGoesOn)
{
    Tree t;
    ASSERT_TRUE(t.Folder(L"cache"));
    for (const wchar_t* file : {L"cache\\a.txt", L"cache\\b-readonly.txt", L"cache\\c-open.txt", L"cache\\d.txt"})
        ASSERT_TRUE(t.File(file));
    ASSERT_TRUE(SetFileAttributesW(t.Path(L"cache\\b-readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // Opened with FILE_SHARE_READ only, so a delete of this file is refused while the handle stays
    // open; it is closed only after the walk.
    HANDLE open = CreateFileW(t.Path(L"cache\\c-open.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    DeleteFilesInFolder(t.Path(L"cache").c_str());
    CloseHandle(open);
    // a.txt and d.txt must go on either side of the two that cannot, so one failure must not end
    // the walk.
    EXPECT_FALSE(t.Exists(L"cache\\a.txt"));
    EXPECT_TRUE(t.Exists(L"cache\\b-readonly.txt"));
    EXPECT_TRUE(t.Exists(L"cache\\c-open.txt"));
    EXPECT_FALSE(t.Exists(L"cache\\d.txt")) << "the walk went on after the files it could not delete";
}

TEST(CleanUp, PathsLongerThanTheBufferAreSkippedNotCut)
{
    Tree t;
    // A 200-unit folder and a 100-unit folder inside it put inside.txt's full path past 260 units,
    // while near.txt's path stays under it, as the assert below checks.
    const std::wstring deep(200, L'd');
    const std::wstring deeper(100, L'e');
    ASSERT_TRUE(t.Folder(L"cache"));
    ASSERT_TRUE(t.Folder(L"cache\\" + deep));
    ASSERT_TRUE(t.Folder(L"cache\\" + deep + L"\\" + deeper));
    ASSERT_TRUE(t.File(L"cache\\" + deep + L"\\" + deeper + L"\\inside.txt"));
    ASSERT_TRUE(t.File(L"cache\\" + deep + L"\\near.txt"));
    ASSERT_LT(t.Path(L"cache\\" + deep + L"\\near.txt").size(), 260u) << "the fixture needs a short temp folder";
    DeleteFilesInFolder(t.Path(L"cache").c_str());
    EXPECT_FALSE(t.Exists(L"cache\\" + deep + L"\\near.txt")) << "a path that fits is walked";
    EXPECT_TRUE(t.Exists(L"cache\\" + deep + L"\\" + deeper + L"\\inside.txt")) << "too long: skipped";
    // Nothing at all for a folder that is missing or not given.
    DeleteFilesInFolder(t.Path(L"missing").c_str());
    DeleteFilesInFolder(L"");
    DeleteFilesInFolder(nullptr);
}

// The walk deletes the very names it found. Desktop Win32 rewrites a path it is given ("name." and
// "name " become "name"), and a device path of 259 units grows by the drive; neither may keep a
// file, nor delete another one.
TEST(CleanUp, ExactNamesAndPathsUpToTheDeviceLimit)
{
    Tree t;
    ASSERT_TRUE(t.Folder(L"cache"));
    // The temp path must start with a drive letter and colon, so dropping its first two units
    // gives a drive-less path.
    ASSERT_EQ(t.Path(L"cache")[1], L':');
    // The folder in the device's form, as the registry names it: no drive, the current one.
    const std::wstring device = t.Path(L"cache").substr(2);
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // Setting the current directory to the drive's root makes the drive-less path resolve to the
    // same folder; the old directory is put back once the walk is done.
    ASSERT_TRUE(SetCurrentDirectoryW(t.Path(L"").substr(0, 3).c_str()));

    // A file whose device path is exactly units long, below a folder of its own.
    auto fileOfLength = [&](size_t units, wchar_t tag) {
        std::wstring relative = L"cache\\" + std::wstring(1, tag);
        EXPECT_TRUE(t.Folder(relative));
        // The device form of a relative path is device less "cache" (5 units) plus relative.
        // 100-unit folders are added while more than 107 units remain (separator, folder,
        // separator and a 5-unit name). Example: if "cache\p" comes to 60 units, 259 adds one
        // folder to reach 161, leaving a 97-unit name of 93 'f' plus ".txt".
        while (units - (device.size() - 5 + relative.size()) > 1 + 100 + 1 + 5) {
            relative += L"\\" + std::wstring(100, tag);
            EXPECT_TRUE(t.Folder(relative));
        }
        const size_t nameUnits = units - (device.size() - 5 + relative.size()) - 1;
        relative += L"\\" + std::wstring(nameUnits - 4, L'f') + L".txt";
        EXPECT_EQ(device.size() - 5 + relative.size(), units);
        return relative;
    };
    // The 259-unit file must be deleted and the 260- and 261-unit ones kept, since a device path
    // of that length grows past the limit once the drive is added.
    const std::wstring at259 = fileOfLength(259, L'p');
    const std::wstring at260 = fileOfLength(260, L'q');
    const std::wstring at261 = fileOfLength(261, L'r');
    struct Want {
        std::wstring path;
        bool kept;
    } wants[] = {
        {L"cache\\name.", false},   {L"cache\\name ", false}, {L"cache\\name. .", false},
        {L"cache\\dots..", false},  {L"cache\\plain", false}, {L"cache\\folder.\\inside.txt", false},
        {at259, false},             {at260, true},            {at261, true},
    };
    // "folder." is made through the prefixed path so its trailing dot stays, and the file inside
    // it can then be created.
    ASSERT_TRUE(t.Folder(L"cache\\folder."));
    for (const Want& w : wants)
        ASSERT_TRUE(t.File(w.path)) << Narrow(w.path);

    DeleteFilesInFolder(device.c_str());
    SetCurrentDirectoryW(previous);
    for (const Want& w : wants)
        EXPECT_EQ(t.Exists(w.path), w.kept) << Narrow(w.path);
    // Every file named with trailing dots or spaces must be gone, which only happens if the walk
    // deletes each by the exact name it found, while the folder "folder." stays.
    EXPECT_TRUE(t.Exists(L"cache\\folder.")) << "folders stay";
}
