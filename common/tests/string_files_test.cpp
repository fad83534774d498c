// The shipped string files: each one loads and holds a text for every key the programs look up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qk/string_table.h"
#include "test_support.h"

namespace {

// The numbered runs skip String40QK and String3CloseButton. String60QK is added after the run, so
// the QK run gives 42 + 1 keys.
std::vector<std::wstring> KeysInUse()
{
    std::vector<std::wstring> keys;
    for (int i = 17; i <= 59; ++i)
        if (i != 40) keys.push_back(L"String" + std::to_wstring(i) + L"QK");
    keys.push_back(L"String60QK");  // the programs that did not close, after the freed memory
    for (int i = 1; i <= 26; ++i) keys.push_back(L"String" + std::to_wstring(i) + L"BenchMark");
    for (int i = 1; i <= 15; ++i)
        if (i != 3) keys.push_back(L"String" + std::to_wstring(i) + L"CloseButton");
    // The soft keys' words, which the platform's menu bar looks up.
    for (const wchar_t* word : {L"OK", L"MENU", L"Save", L"Cancel"}) keys.push_back(std::wstring(L"SoftKey") + word);
    return keys;
}

// Overlapping matches are counted too, because each search starts one character past the last hit.
size_t CountOf(const wchar_t* text, size_t length, const std::wstring& needle)
{
    std::wstring_view all(text, length);
    size_t count = 0;
    for (size_t at = all.find(needle); at != std::wstring_view::npos; at = all.find(needle, at + 1)) ++count;
    return count;
}

TEST(ShippedStringFiles, EveryKeyHasAText)
{
    std::vector<std::wstring> keys = KeysInUse();
    // The keys are 42 numbered QK keys plus String60QK, then 26 BenchMark keys, 14 CloseButton
    // keys and 4 soft-key words.
    ASSERT_EQ(keys.size(), 43u + 26u + 14u + 4u);
    for (const wchar_t* code : {L"en", L"de", L"nl", L"def"}) {
        std::wstring path = SourcePath(std::wstring(L"resources\\strings\\strings.") + code + L".xml");
        SCOPED_TRACE(Utf8(path));
        StringTable table = {};
        ASSERT_TRUE(LoadStringFile(table, path.c_str()));
        ASSERT_GT(table.length, 0u);
        EXPECT_EQ(table.text[0], L'\xFEFF') << "UTF-16LE with a byte-order mark";
        for (const std::wstring& key : keys) {
            SCOPED_TRACE(Utf8(key));
            std::wstring text = GetString(table, key.c_str(), kStringMaxChars);
            EXPECT_FALSE(text.empty());
            // Exactly one entry per key shows that no duplicate is hidden behind the
            // first-entry-wins rule of the lookup.
            EXPECT_EQ(CountOf(table.text, table.length, L"<i n=\"" + key + L"\">"), 1u) << "one entry per key";
            EXPECT_EQ(text.find(L'%'), std::wstring::npos) << "texts are not formats";
            EXPECT_EQ(text.find(L'&'), std::wstring::npos) << "entities would show verbatim";
        }
        // The tag prefix is counted over the whole file, so an entry for any key outside the list
        // changes the count.
        EXPECT_EQ(CountOf(table.text, table.length, L"<i n=\""), keys.size()) << "no entries beyond the keys in use";
        EXPECT_EQ(CountOf(table.text, table.length, L"</i>"), keys.size()) << "every entry closed";
        FreeStringTable(table);
    }
}

// The default file must match the English file key by key, so a device whose language has no file
// reads English.
TEST(ShippedStringFiles, DefaultIsEnglish)
{
    StringTable en = {}, def = {};
    ASSERT_TRUE(LoadStringFile(en, SourcePath(L"resources\\strings\\strings.en.xml").c_str()));
    ASSERT_TRUE(LoadStringFile(def, SourcePath(L"resources\\strings\\strings.def.xml").c_str()));
    for (const std::wstring& key : KeysInUse()) {
        std::wstring english = GetString(en, key.c_str(), kStringMaxChars);
        EXPECT_EQ(std::wstring(GetString(def, key.c_str(), kStringMaxChars)), english) << Utf8(key);
    }
    FreeStringTable(en);
    FreeStringTable(def);
}

}  // namespace
