// The string file loader over damaged files: the harness feeds the lookup its characters, this
// feeds the loader the files themselves (an odd byte count, nothing, only 0xFF, cut inside an
// entry).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "qk/string_table.h"

namespace {

// Encodes each 16-bit unit low byte first, so L'<' (0x3C) becomes the two bytes 3C 00 and the BOM
// U+FEFF becomes FF FE.
std::string Utf16(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(StringFileDamage, LoaderKeepsWholeCharactersAndLookupsStayInside)
{
    const std::string valid = Utf16(L"\xFEFF<strings><i n=\"String1\">Hello</i><i n=\"String2\">Last</i></strings>");
    // The byte length of the prefix that stops after "La" inside the second entry.
    const size_t cut = Utf16(L"\xFEFF<strings><i n=\"String1\">Hello</i><i n=\"String2\">La").size();
    struct Row {
        const char* what;
        std::string bytes;
        const wchar_t* string1;
        const wchar_t* string2;
    } rows[] = {
        {"an odd byte count", valid + "\x3C", L"Hello", L"Last"},
        {"one byte", "\x3C", L"", L""},
        {"empty", "", L"", L""},
        {"only 0xFF, odd", std::string(4097, '\xFF'), L"", L""},
        {"cut inside the last entry", valid.substr(0, cut), L"Hello", L""},
        {"cut inside the last entry, odd", valid.substr(0, cut + 1), L"Hello", L""},
        {"cut inside a closing tag", valid.substr(0, Utf16(L"\xFEFF<strings><i n=\"String1\">Hello</").size()), L"", L""},
    };
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The process id in the name keeps concurrent runs from sharing one file.
    const std::wstring path = std::wstring(folder) + L"qk-strings-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, row.bytes.data(), static_cast<DWORD>(row.bytes.size()), &written, nullptr);
        CloseHandle(file);

        StringTable table{};
        // Loading must succeed even for an empty or one-byte file.
        ASSERT_TRUE(LoadStringFile(table, path.c_str()));
        // Whole 16-bit units only: 4097 bytes give 2048, and valid plus one byte gives the length
        // of valid.
        EXPECT_EQ(table.length, row.bytes.size() / 2) << "whole characters only";
        EXPECT_STREQ(GetString(table, L"String1", 255), row.string1);
        EXPECT_STREQ(GetString(table, L"String2", 255), row.string2);
        FreeStringTable(table);
    }
    DeleteFileW(path.c_str());
}

}  // namespace
