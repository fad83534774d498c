// The string table: language choice, key matching over raw text, loading files of every shape.
#include <gtest/gtest.h>

#include <ce/ce.h>
#include <ce/device.h>

#include <string>

#include "qk/paths.h"
#include "qk/string_table.h"
#include "test_support.h"

namespace {

// Wraps FindString for a whole std::wstring with a result buffer of kStringResultChars. It also
// checks that the returned count equals the length of the text written.
std::wstring Find(const std::wstring& text, const std::wstring& key, size_t maxChars = kStringMaxChars)
{
    wchar_t out[kStringResultChars];
    size_t n = FindString(text.data(), text.size(), key.c_str(), maxChars, out, kStringResultChars);
    EXPECT_EQ(n, wcslen(out)) << "returned count matches the text";
    return out;
}

// Only the low eight bits of the LANGID, the primary language, decide the code, so each
// sublanguage maps like its main one. Czech reads English. Any language without a file of its own
// gives null.
TEST(LanguageCode, ByLowEightBits)
{
    struct Row {
        LANGID language;
        const wchar_t* code;
    } rows[] = {
        {0x0409, L"en"}, {0x0809, L"en"}, {0x0009, L"en"},  // English
        {0x0407, L"de"}, {0x0807, L"de"}, {0x0C07, L"de"},  // German, Swiss, Austrian
        {0x0413, L"nl"}, {0x0813, L"nl"},                   // Dutch, Belgian
        {0x0405, L"en"},                                    // Czech reads English
        {0x040C, nullptr}, {0x0410, nullptr}, {0x0411, nullptr}, {0x0000, nullptr},
    };
    for (const Row& row : rows) {
        const wchar_t* got = LanguageCode(row.language);
        std::wstring gotText = got ? got : L"(none)";
        std::wstring wantText = row.code ? row.code : L"(none)";
        EXPECT_EQ(gotText, wantText) << "LANGID 0x" << std::hex << row.language;
    }
}

// Both paths are the folder, used as given, followed by "strings\strings.<code>.xml", so an empty
// folder gives relative paths. A language with no code gets an empty language path, but the
// default path is still built.
TEST(StringFilePaths, FromTheInstallFolder)
{
    struct Row {
        const wchar_t* folder;
        LANGID language;
        const wchar_t* languagePath;
        const wchar_t* defaultPath;
    } rows[] = {
        {L"\\Program Files\\Quikora\\", 0x0407, L"\\Program Files\\Quikora\\strings\\strings.de.xml",
         L"\\Program Files\\Quikora\\strings\\strings.def.xml"},
        {L"\\Program Files\\Quikora\\", 0x040C, L"", L"\\Program Files\\Quikora\\strings\\strings.def.xml"},
        {L"", 0x0413, L"strings\\strings.nl.xml", L"strings\\strings.def.xml"},
        {L"", 0x0405, L"strings\\strings.en.xml", L"strings\\strings.def.xml"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(row.folder) + " " + std::to_string(row.language));
        wchar_t languagePath[kPathChars], defaultPath[kPathChars];
        EXPECT_TRUE(StringFilePaths(row.folder, row.language, languagePath, defaultPath, kPathChars));
        EXPECT_EQ(std::wstring(languagePath), row.languagePath);
        EXPECT_EQ(std::wstring(defaultPath), row.defaultPath);
    }
    // 250 + "strings\strings.def.xml" (23) = 273 characters, past the 259 that fit, so both
    // outputs are emptied instead of being cut.
    std::wstring tooLong(250, L'x');
    wchar_t languagePath[kPathChars], defaultPath[kPathChars];
    EXPECT_FALSE(StringFilePaths(tooLong.c_str(), 0x0407, languagePath, defaultPath, kPathChars));
    EXPECT_EQ(std::wstring(languagePath), L"") << "a path that does not fit is not cut";
    EXPECT_EQ(std::wstring(defaultPath), L"");
}

// The lookup searches for the exact text <i n="KEY">. The closing quote keeps a shorter key from
// matching the entry of a longer one. Matching is case-sensitive, and an empty key finds nothing.
TEST(FindString, MatchesWholeKeysOnly)
{
    const std::wstring file =
        L"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<strings>\r\n"
        L"  <i n=\"String11CloseButton\">Soft reset</i>\r\n"
        L"  <i n=\"String1CloseButton\">Tap action</i>\r\n"
        L"  <i n=\"String17QK\">Tasks</i>\r\n"
        L"</strings>\r\n";
    struct Row {
        const wchar_t* key;
        const wchar_t* want;
    } rows[] = {
        {L"String1CloseButton", L"Tap action"},
        {L"String11CloseButton", L"Soft reset"},
        {L"String17QK", L"Tasks"},
        {L"string17qk", L""},  // case matters
        {L"String17", L""},
        {L"String7QK", L""},
        {L"", L""},
    };
    for (const Row& row : rows) EXPECT_EQ(Find(file, row.key), row.want) << Utf8(row.key);

    EXPECT_EQ(Find(L"<i n=\"String11CloseButton\">Soft reset</i>", L"String1CloseButton"), L"")
        << "String1CloseButton must not match the entry of String11CloseButton";
}

// The text is not parsed as XML: single quotes, extra spaces, capital letters or a space before
// '>' all fail to match. The text runs to the first exact "</i>", so "</I>" and the next entry
// become part of it.
TEST(FindString, TagMustBeSpelledExactly)
{
    const wchar_t* variants[] = {
        L"<i n='K'>x</i>", L"<i  n=\"K\">x</i>", L"<I n=\"K\">x</i>", L"<i n=\"K\" >x</i>", L"<i N=\"K\">x</i>",
    };
    for (const wchar_t* text : variants) EXPECT_EQ(Find(text, L"K"), L"") << Utf8(text);
    EXPECT_EQ(Find(L"<i n=\"K\">x</I><i n=\"L\">y</i>", L"K"), L"x</I><i n=\"L\">y")
        << "the closing tag is compared exactly too";
}

// The search runs from the start of the text, so the first matching entry is returned.
TEST(FindString, FirstEntryWins)
{
    EXPECT_EQ(Find(L"<i n=\"K\">first</i><i n=\"K\">second</i>", L"K"), L"first");
}

// No entities are decoded and nothing is trimmed. An empty entry gives an empty result, the same
// as a miss.
TEST(FindString, TextIsTakenVerbatim)
{
    EXPECT_EQ(Find(L"<i n=\"K\">Tom &amp; Jerry &lt;3</i>", L"K"), L"Tom &amp; Jerry &lt;3");
    EXPECT_EQ(Find(L"<i n=\"K\">two\r\nlines</i>", L"K"), L"two\r\nlines");
    EXPECT_EQ(Find(L"<i n=\"K\"></i>", L"K"), L"");
    EXPECT_EQ(Find(L"<i n=\"K\"> MB</i>", L"K"), L" MB") << "leading blanks stay";
}

TEST(FindString, CutsToMaxChars)
{
    std::wstring text(300, L'a');
    // The letters cycle from a to z, so a cut at the wrong length changes the text being compared.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<wchar_t>(L'a' + i % 26);
    std::wstring file = L"<i n=\"K\">" + text + L"</i>";
    struct Row {
        size_t maxChars;
        size_t want;
    } rows[] = {{255, 255}, {10, 10}, {0, 0}, {300, 300}, {1000, 300}};
    for (const Row& row : rows) EXPECT_EQ(Find(file, L"K", row.maxChars), text.substr(0, row.want)) << row.maxChars;

    // The result buffer holds 511 characters whatever maxChars asks for.
    std::wstring longText(700, L'z');
    // 512 slots leave room for 511 characters plus the terminator, whatever maxChars allows.
    EXPECT_EQ(Find(L"<i n=\"K\">" + longText + L"</i>", L"K", 100000), std::wstring(511, L'z'));
}

// A match with no closing tag after it gives an empty result, even when earlier entries are
// closed.
TEST(FindString, EntryWithoutClosingTagGivesEmpty)
{
    EXPECT_EQ(Find(L"<i n=\"A\">alpha</i><i n=\"B\">beta", L"B"), L"");
    EXPECT_EQ(Find(L"<i n=\"A\">alpha</i><i n=\"B\">beta", L"A"), L"alpha");
    EXPECT_EQ(Find(L"<i n=\"B\">beta</", L"B"), L"");

    // The search stops at the given length even when a closing tag follows in memory.
    std::wstring memory = L"<i n=\"B\">beta</i>";
    wchar_t out[kStringResultChars];
    // The full entry is 17 characters. 13 ends right after "beta", 12 cuts it to "bet", and 8
    // stops inside "<i n="B">", which needs 9.
    EXPECT_EQ(FindString(memory.data(), memory.size() - 4, L"B", 255, out, kStringResultChars), 0u);
    EXPECT_EQ(std::wstring(out), L"");
    EXPECT_EQ(FindString(memory.data(), memory.size() - 5, L"B", 255, out, kStringResultChars), 0u);
    EXPECT_EQ(FindString(memory.data(), 8, L"B", 255, out, kStringResultChars), 0u) << "tag cut short";
}

TEST(FindString, KeyWhoseTagDoesNotFitGivesEmpty)
{
    // The tag <i n="KEY"> is built in 512 characters: keys up to 503 characters fit.
    for (size_t length : {503u, 504u, 600u}) {
        SCOPED_TRACE(length);
        // Six characters come before the key and two after it, so 503 + 8 = 511, and with the
        // terminator that fills the 512 slots.
        std::wstring key(length, L'k');
        std::wstring file = L"<i n=\"" + key + L"\">long key</i>";
        EXPECT_EQ(Find(file, key), length <= 503 ? L"long key" : L"");
    }
}

TEST(FindString, NothingLoaded)
{
    wchar_t out[kStringResultChars] = {L'x', 0};
    // Null text of length 0 is accepted, and the output still gets an empty string.
    EXPECT_EQ(FindString(nullptr, 0, L"K", 255, out, kStringResultChars), 0u);
    EXPECT_EQ(std::wstring(out), L"");
    StringTable empty = {};
    EXPECT_EQ(std::wstring(GetString(empty, L"K", 255)), L"");
}

// GetString returns the calling thread's single buffer. Each lookup rewrites it, and a miss leaves
// it empty instead of keeping the previous text.
TEST(GetString, NextLookupOnTheSameThreadOverwrites)
{
    std::wstring text = L"<i n=\"A\">alpha</i><i n=\"B\">beta</i>";
    StringTable table = {};
    // The table points straight into this string instead of a loaded file, so FreeStringTable is
    // never called on it.
    table.text = text.data();
    table.length = text.size();
    const wchar_t* first = GetString(table, L"A", 255);
    EXPECT_EQ(std::wstring(first), L"alpha");
    const wchar_t* second = GetString(table, L"B", 255);
    EXPECT_EQ(first, second) << "one buffer per thread";
    EXPECT_EQ(std::wstring(first), L"beta");
    GetString(table, L"missing", 255);
    EXPECT_EQ(std::wstring(first), L"") << "a miss clears the buffer";
}

// The worker is created with CreateThread rather than std::thread. Its lookup still gets a buffer
// of its own and leaves the main thread's result in place.
TEST(GetString, ThreadsDoNotOverwriteEachOther)
{
    std::wstring text = L"<i n=\"A\">alpha</i><i n=\"B\">beta</i>";
    StringTable table = {};
    table.text = text.data();
    table.length = text.size();
    const wchar_t* mine = GetString(table, L"A", 255);
    // Benchmark's worker is a plain CreateThread thread.
    struct Work {
        const StringTable* table;
        const wchar_t* result;
        std::wstring text;
    } work = {&table, nullptr, {}};
    // A lambda with no captures converts to the thread function pointer, so all its inputs and
    // outputs go through the Work struct.
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void* param) -> DWORD {
            Work* w = static_cast<Work*>(param);
            w->result = GetString(*w->table, L"B", 255);
            // The text is copied inside the worker, while that thread's buffer is still in use by
            // it. Only the pointer is compared afterwards.
            w->text = w->result;
            return 0;
        },
        &work, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The 30-second limit keeps a hung worker from stalling the whole run.
    ASSERT_EQ(WaitForSingleObject(worker, 30000), WAIT_OBJECT_0);
    CloseHandle(worker);
    const wchar_t* theirs = work.result;
    std::wstring theirText = work.text;
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(std::wstring(mine), L"alpha") << "the worker's lookup left ours alone";
    EXPECT_EQ(theirText, L"beta");
}

// Each test gets a fresh temporary folder with an empty strings subfolder.
class StringFiles : public testing::Test {
protected:
    TempDir dir;
    std::wstring folder;  // with its final backslash, as the install folder is passed
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        folder = dir.path() + L"\\";
        ASSERT_TRUE(MakeFolders(dir / L"strings"));
    }
    void Write(const std::wstring& name, const std::string& bytes)
    {
        ASSERT_TRUE(WriteBytes(dir / (L"strings\\" + name), bytes));
    }
    // Each language file stores its own code as the text of "Which", so a lookup shows which file
    // was loaded.
    void WriteLanguage(const std::wstring& code)
    {
        Write(L"strings." + code + L".xml",
              Utf16Bytes(L"<strings>\r\n<i n=\"Which\">" + code + L"</i>\r\n<i n=\"Both\">" + code +
                         L" both</i>\r\n</strings>\r\n"));
    }
};

// The language file named by LanguageCode is loaded when it exists. Otherwise the default file is
// loaded, both when that file is absent and when the language has no code. The choice is made for
// the whole file.
TEST_F(StringFiles, LanguageChoice)
{
    WriteLanguage(L"en");
    WriteLanguage(L"nl");
    Write(L"strings.def.xml",
          Utf16Bytes(L"<i n=\"Which\">def</i><i n=\"Both\">def both</i><i n=\"OnlyDef\">default only</i>"));
    struct Row {
        const char* label;
        LANGID language;
        bool germanFile;
        const wchar_t* which;
    } rows[] = {
        {"German with strings.de.xml", 0x0407, true, L"de"},
        {"German without strings.de.xml", 0x0407, false, L"def"},
        {"French", 0x040C, true, L"def"},
        {"Czech", 0x0405, true, L"en"},
        {"English", 0x0409, true, L"en"},
        {"Dutch", 0x0413, true, L"nl"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The rows share one folder, so the German file is written or deleted for each row.
        if (row.germanFile)
            WriteLanguage(L"de");
        else
            DeleteFileW((dir / L"strings\\strings.de.xml").c_str());
        StringTable table = {};
        LoadStringTableFor(table, folder.c_str(), row.language);
        EXPECT_EQ(table.status, StringFileStatus::Loaded);
        EXPECT_EQ(std::wstring(GetString(table, L"Which", 255)), row.which);
        // No per-key fallback to the default file once a language file loaded.
        std::wstring onlyDef = GetString(table, L"OnlyDef", 255);
        EXPECT_EQ(onlyDef, std::wstring(row.which) == L"def" ? L"default only" : L"");
        FreeStringTable(table);
        // FreeStringTable sets text back to null.
        EXPECT_EQ(table.text, nullptr);
    }
}

// When neither file exists, status is Missing and source holds the last path tried. A second
// FreeStringTable on the empty table is harmless.
TEST_F(StringFiles, NoFileAtAll)
{
    StringTable table = {};
    LoadStringTableFor(table, folder.c_str(), 0x0407);
    EXPECT_EQ(table.text, nullptr);
    EXPECT_EQ(table.status, StringFileStatus::Missing);
    EXPECT_EQ(std::wstring(table.source), folder + L"strings\\strings.def.xml") << "the default file was tried last";
    EXPECT_EQ(std::wstring(GetString(table, L"Which", 255)), L"");
    FreeStringTable(table);
    FreeStringTable(table);  // nothing loaded: nothing to do
    EXPECT_EQ(table.text, nullptr);
}

// The file is read as UTF-16LE code units. A trailing odd byte is dropped, a byte-order mark stays
// as the first character (length 18 against 17), and NUL characters count toward the length: 6
// bytes make 3 more, giving 20.
TEST_F(StringFiles, FilesOfEveryShape)
{
    std::string entry = Utf16Bytes(L"<i n=\"K\">kept</i>", false);
    struct Row {
        const char* label;
        std::string bytes;
        const wchar_t* want;
        size_t length;
    } rows[] = {
        {"empty file", "", L"", 0},
        {"one byte", "<", L"", 0},
        {"byte-order mark only", "\xFF\xFE", L"", 1},
        {"with byte-order mark", "\xFF\xFE" + entry, L"kept", 18},
        {"without byte-order mark", entry, L"kept", 17},
        {"odd size: trailing byte ignored", entry + "x", L"kept", 17},
        {"odd size inside the closing tag", entry.substr(0, entry.size() - 1), L"", 16},
        {"last entry without closing tag", entry.substr(0, entry.size() - 8), L"", 13},
        {"nul characters before the entry", std::string(6, '\0') + entry, L"kept", 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Write(L"strings.def.xml", row.bytes);
        StringTable table = {};
        LoadStringTableFor(table, folder.c_str(), 0x040C);
        ASSERT_EQ(table.status, StringFileStatus::Loaded);
        ASSERT_NE(table.text, nullptr);
        EXPECT_EQ(table.length, row.length);
        // Every file, the empty one included, is stored with a terminator after its last whole
        // character.
        EXPECT_EQ(table.text[table.length], L'\0') << "terminated after the last whole character";
        EXPECT_EQ(std::wstring(GetString(table, L"K", 255)), row.want);
        FreeStringTable(table);
    }
}

// A file just over kStringFileMaxBytes is not loaded at all, and status shows TooLarge.
TEST_F(StringFiles, OversizedFileIsRefused)
{
    std::string big(static_cast<size_t>(kStringFileMaxBytes) + 2, ' ');
    Write(L"strings.def.xml", big);
    StringTable table = {};
    LoadStringTableFor(table, folder.c_str(), 0x040C);
    EXPECT_EQ(table.status, StringFileStatus::TooLarge);
    EXPECT_EQ(table.text, nullptr);
}

TEST_F(StringFiles, ReloadReplacesTheText)
{
    WriteLanguage(L"de");
    WriteLanguage(L"def");
    StringTable table = {};
    LoadStringTableFor(table, folder.c_str(), 0x0407);
    // The second load replaces the first text with no FreeStringTable in between.
    LoadStringTableFor(table, folder.c_str(), 0x040C);
    EXPECT_EQ(std::wstring(GetString(table, L"Which", 255)), L"def");
    FreeStringTable(table);
}

// The whole chain as a program runs it: InstallPath from the registry, the device's language
// from the platform.
TEST_F(StringFiles, InstallPathAndDeviceLanguage)
{
    RegValueGuard install(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    RegValueGuard language(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kLanguageValue);
    WriteLanguage(L"de");
    WriteLanguage(L"def");
    SetRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", dir.path());
    SetRegDword(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kLanguageValue, 0x0407);
    // LoadStringTable takes its language from the platform, and here the platform reports the
    // device key's value.
    ASSERT_EQ(ce::GetUserDefaultLangID(), 0x0407) << "the platform reports the device language";

    PathBlock block = {};
    std::wstring installFolder = MakeInstallPath(block, kProductKey, L"", L"");
    // The folder from MakeInstallPath ends in a backslash, the same form as the fixture's folder.
    EXPECT_EQ(installFolder, folder);
    StringTable table = {};
    LoadStringTable(table, installFolder.c_str());
    EXPECT_EQ(std::wstring(GetString(table, L"Which", 255)), L"de");
    EXPECT_EQ(std::wstring(table.source), folder + L"strings\\strings.de.xml");
    FreeStringTable(table);

    SetRegDword(HKEY_LOCAL_MACHINE, device::kDeviceKey, device::kLanguageValue, 0x040C);
    // Loading again after the language value changes picks the default file for a French device.
    LoadStringTable(table, installFolder.c_str());
    EXPECT_EQ(std::wstring(GetString(table, L"Which", 255)), L"def") << "French device";
    FreeStringTable(table);
}

// Without InstallPath the files are looked for under strings\ of the current folder.
TEST_F(StringFiles, NoInstallPath)
{
    RegValueGuard install(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    DeleteRegValue(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath");
    WriteLanguage(L"de");
    WriteLanguage(L"def");

    PathBlock block = {};
    // With no InstallPath the folder is empty, so the string file paths are relative.
    std::wstring installFolder = MakeInstallPath(block, kProductKey, L"", L"");
    EXPECT_EQ(installFolder, L"");

    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    StringTable table = {};
    LoadStringTableFor(table, installFolder.c_str(), 0x0407);
    // The current folder is restored right after the load, before any check can end the test
    // early.
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(std::wstring(table.source), L"strings\\strings.de.xml");
    EXPECT_EQ(std::wstring(GetString(table, L"Which", 255)), L"de");
    FreeStringTable(table);
}

}  // namespace
