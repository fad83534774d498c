// The folder walks against hostile trees: loops through symbolic links, a link to the parent and
// to the folder itself, links to a folder and a file outside, paths of 259, 260 and 261 units,
// names with every character the device allows, and an entry that goes during the walk. The
// walk must end, delete nothing outside its folder and never cut a path into another one.
//
// The links are made from the host side by run-hostile-folders.sh, which names the tree's root in
// QK_HOSTILE_ROOT; without it these tests do not run.
#include <windows.h>

#include <gtest/gtest.h>

#include <ce/ce.h>

#include <string>
#include <vector>

#include "picker/picker.h"
#include "picker/picker_logic.h"
#include "qk/paths.h"
#include "tweaks/browser_files.h"

namespace {

std::wstring HostileRoot()
{
    wchar_t root[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"QK_HOSTILE_ROOT", root, MAX_PATH);
    return root;
}

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Put(const std::wstring& path, const char* text = "x")
{
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create a file of " << path.size() << " units";
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

std::string Read(const std::wstring& path)
{
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    char text[64] = {};
    DWORD got = 0;
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    return std::string(text, got);
}

// A folder chain below base whose file path is exactly units long (units > base + 12).
std::wstring FileOfLength(const std::wstring& base, size_t units, const wchar_t* tag)
{
    std::wstring folder = base + L"\\" + tag;
    CreateDirectoryW(Long(folder).c_str(), nullptr);
    // folders of 100 units while there is room for one and a file name of at least 5
    while (units - folder.size() > 1 + 100 + 1 + 5) {
        folder += L"\\" + std::wstring(100, tag[0]);
        CreateDirectoryW(Long(folder).c_str(), nullptr);
    }
    const size_t nameUnits = units - folder.size() - 1;
    return folder + L"\\" + std::wstring(nameUnits - 4, L'f') + L".txt";
}

// Runs work on a thread and fails when it has not ended within the limit: an endless walk.
template <typename Work>
bool EndsWithin(DWORD ms, Work work)
{
    struct Box {
        Work* work;
    } box{&work};
    HANDLE thread = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        (*static_cast<Box*>(p)->work)();
        return 0;
    }, &box, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
    if (!ended) TerminateThread(thread, 1);
    CloseHandle(thread);
    return ended;
}

// Names with characters the device's file system allows (everything but \ / : * ? " < > |).
const wchar_t* const kLegalNames[] = {
    L"a b,c;d=e+f[g]h{i}j~k'l!m@n#o$p%q^r&s(t)u.txt",
    L"\x00DCbung \x00C6\x00D8\x00C5 \x20AC \x4E2D\x6587.txt",
    L"many.dots.in.one.name.txt",
    L"-leading dash",
    L"\x00A0no-break space.txt",
};

TEST(HostileFolders, CleanUpEndsAndDeletesOnlyInsideItsFolder)
{
    const std::wstring root = HostileRoot();
    if (root.empty()) GTEST_SKIP() << "run through run-hostile-folders.sh";
    const std::wstring cache = root + L"\\cache";
    ASSERT_TRUE(Exists(cache + L"\\loop")) << "the host-side links are missing";

    Put(cache + L"\\a.txt");
    Put(cache + L"\\.keep");
    Put(cache + L"\\sub\\b.txt");
    for (const wchar_t* name : kLegalNames) Put(cache + L"\\" + name);
    const std::wstring at259 = FileOfLength(cache, 259, L"p");
    const std::wstring at260 = FileOfLength(cache, 260, L"q");
    const std::wstring at261 = FileOfLength(cache, 261, L"r");
    for (const std::wstring& p : {at259, at260, at261}) Put(p);
    ASSERT_EQ(at259.size(), 259u);
    ASSERT_EQ(at261.size(), 261u);

    ASSERT_TRUE(EndsWithin(60000, [&] { DeleteFilesInFolder(cache.c_str()); })) << "the walk did not end";

    EXPECT_FALSE(Exists(cache + L"\\a.txt"));
    EXPECT_FALSE(Exists(cache + L"\\sub\\b.txt"));
    for (const wchar_t* name : kLegalNames) EXPECT_FALSE(Exists(cache + L"\\" + name)) << "not deleted";
    EXPECT_TRUE(Exists(cache + L"\\.keep"));
    EXPECT_TRUE(Exists(cache + L"\\sub"));
    // A path of 259 units fits; longer ones are left whole rather than cut into another path.
    EXPECT_FALSE(Exists(at259));
    EXPECT_TRUE(Exists(at260));
    EXPECT_TRUE(Exists(at261));
    // Nothing outside the folder, through any link.
    EXPECT_EQ(Read(root + L"\\outside\\victim.txt"), "victim\n");
    EXPECT_EQ(Read(root + L"\\outside\\keep.txt"), "keep\n");
    EXPECT_TRUE(Exists(cache + L"\\loop"));
    EXPECT_TRUE(Exists(cache + L"\\elsewhere"));
}

// A lister that removes entries while the walk is on: the folder it is about to enter, and a file
// it has not reached yet.
struct VanishingLister {
    static std::wstring root;
    static int calls;
    static HANDLE First(const wchar_t* pattern, WIN32_FIND_DATAW* data)
    {
        HANDLE search = ce::FindFirstFileW(pattern, data);
        if (calls++ == 0) {
            RemoveDirectoryW((root + L"\\gone\\deeper").c_str());
            DeleteFileW((root + L"\\gone\\z-last.txt").c_str());
            DeleteFileW((root + L"\\gone\\inner.txt").c_str());
            RemoveDirectoryW((root + L"\\gone").c_str());
            DeleteFileW((root + L"\\z-later.txt").c_str());
        }
        return search;
    }
    static BOOL Next(HANDLE search, WIN32_FIND_DATAW* data) { return ce::FindNextFileW(search, data); }
};
std::wstring VanishingLister::root;
int VanishingLister::calls = 0;

TEST(HostileFolders, EntriesThatGoDuringTheWalkAreLeftAlone)
{
    const std::wstring root = HostileRoot();
    if (root.empty()) GTEST_SKIP() << "run through run-hostile-folders.sh";
    const std::wstring folder = root + L"\\vanish";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\gone").c_str(), nullptr);
    CreateDirectoryW((folder + L"\\gone\\deeper").c_str(), nullptr);
    Put(folder + L"\\gone\\inner.txt");
    Put(folder + L"\\a-first.txt");
    Put(folder + L"\\z-later.txt");
    Put(folder + L"\\stays-deleted.txt");
    VanishingLister::root = folder;
    VanishingLister::calls = 0;
    static const FolderLister lister{VanishingLister::First, VanishingLister::Next};
    ASSERT_TRUE(EndsWithin(60000, [&] { DeleteFilesInFolder(folder.c_str(), lister); }));
    EXPECT_FALSE(Exists(folder + L"\\a-first.txt"));
    EXPECT_FALSE(Exists(folder + L"\\stays-deleted.txt"));
    EXPECT_FALSE(Exists(folder + L"\\gone"));
    EXPECT_TRUE(Exists(folder));
}

// The picker reads one folder each time the user opens one. Opening the link to the parent again
// and again walks a loop: every level must list whole paths and the chain must stop where the path
// no longer fits, instead of reading a cut path (another folder).
TEST(HostileFolders, PickerStopsOpeningALoopWherePathsNoLongerFit)
{
    const std::wstring root = HostileRoot();
    if (root.empty()) GTEST_SKIP() << "run through run-hostile-folders.sh";
    // The picker shows device paths: C: is the device drive.
    std::wstring deviceRoot = root.substr(2);
    wchar_t folder[kPickerPathChars];
    wcscpy(folder, (deviceRoot + L"\\cache").c_str());
    int levels = 0;
    bool stopped = false;
    for (; levels < 200; ++levels) {
        wchar_t pattern[kPickerPathChars];
        if (!FolderPattern(folder, pattern, kPickerPathChars)) {
            EXPECT_EQ(pattern[0], L'\0');
            stopped = true;
            break;
        }
        EXPECT_EQ(std::wstring(pattern), std::wstring(folder) + L"\\*.*");
        WIN32_FIND_DATAW found;
        HANDLE search = ce::FindFirstFileW(pattern, &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << "level " << levels << " does not list";
        bool hasLoop = false;
        do {
            EXPECT_FALSE(IsDotEntry(found.cFileName));
            hasLoop = hasLoop || wcscmp(found.cFileName, L"loop") == 0;
        } while (ce::FindNextFileW(search, &found));
        FindClose(search);
        if (!hasLoop) {
            ADD_FAILURE() << "level " << levels << " lost the loop";
            break;
        }
        // loop leads to the root, whose cache holds loop again
        wchar_t next[kPickerPathChars];
        wcscpy(next, folder);
        if (!AppendPathComponent(next, kPickerPathChars, L"loop") || !AppendPathComponent(next, kPickerPathChars, L"cache")) {
            stopped = true;
            break;
        }
        wcscpy(folder, next);
    }
    EXPECT_TRUE(stopped) << "the loop was followed 200 times";
    EXPECT_LT(wcslen(folder), kPickerPathChars);
    EXPECT_GT(levels, 5);
}

TEST(HostileFolders, PickerPathsOf259To261Units)
{
    // The picker's paths hold 259 units: the one of 259 is whole, longer ones are refused, never cut.
    for (size_t units : {258u, 259u, 260u, 261u}) {
        const std::wstring name(units - 1, L'n');  // after the root's "\"
        const wchar_t* names[] = {L"\\", name.c_str()};
        wchar_t out[kPickerPathChars];
        const bool whole = JoinTreePath(names, 2, out, kPickerPathChars);
        EXPECT_EQ(whole, units <= 259) << units;
        if (whole) {
            EXPECT_EQ(wcslen(out), units);
        }
        wchar_t pattern[kPickerPathChars];
        const bool fits = FolderPattern(out, pattern, kPickerPathChars);
        EXPECT_EQ(fits, units + 4 <= 259) << units;
    }
}

}  // namespace
