// Reading and writing single values in the test prefix's registry.
#include <gtest/gtest.h>

#include <string>

#include "qk/registry.h"
#include "test_support.h"

namespace {

// A key used only by these tests. It is deleted before and after each test, so no test sees values
// left by another.
const wchar_t kTestKey[] = L"Software\\Torvane\\QuikoraRegistryTest";

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTestKey); }
};

// The Hklm calls use HKEY_LOCAL_MACHINE, while RegWriteValue and RegReadValue take the root
// explicitly. An empty value name addresses the key's default value.
TEST_F(RegistryTest, WriteThenRead)
{
    DWORD value = 4096;
    EXPECT_TRUE(RegWriteHklm(kTestKey, L"CacheSize", REG_DWORD, &value, sizeof(value)));
    DWORD got = 0;
    EXPECT_TRUE(RegReadHklm(kTestKey, L"CacheSize", REG_DWORD, &got, sizeof(got)));
    EXPECT_EQ(got, 4096u);

    const wchar_t text[] = L"wceload.exe \"%1\" /nodelete";
    EXPECT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kTestKey, L"", REG_SZ, text, sizeof(text)));
    wchar_t read[260] = {};
    EXPECT_TRUE(RegReadValue(HKEY_LOCAL_MACHINE, kTestKey, L"", REG_SZ, read, sizeof(read)));
    EXPECT_EQ(std::wstring(read), text);

    EXPECT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kTestKey, L"CacheLimit", REG_DWORD, &value, sizeof(value)));
    got = 0;
    EXPECT_TRUE(RegReadValue(HKEY_CURRENT_USER, kTestKey, L"CacheLimit", REG_DWORD, &got, sizeof(got)));
    EXPECT_EQ(got, 4096u);
    // TearDown clears only the HKEY_LOCAL_MACHINE tree, so the HKEY_CURRENT_USER copy is removed
    // here.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
}

// A read succeeds only when the stored type matches the one asked for and the stored data fits the
// buffer. A REG_DWORD must also be stored as a full 4 bytes. Each failure leaves the buffer
// untouched, so a caller can put its default there first.
TEST_F(RegistryTest, WrongTypeOrSizeLeavesTheDefault)
{
    DWORD dword = 1;
    unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetRegRaw(HKEY_LOCAL_MACHINE, kTestKey, L"AsString", REG_SZ, L"1", 4);  // fits a DWORD buffer
    SetRegRaw(HKEY_LOCAL_MACHINE, kTestKey, L"AsBinary", REG_BINARY, eight, sizeof(eight));
    SetRegRaw(HKEY_LOCAL_MACHINE, kTestKey, L"AsDword", REG_DWORD, &dword, sizeof(dword));
    SetRegRaw(HKEY_LOCAL_MACHINE, kTestKey, L"Short", REG_DWORD, &dword, 2);
    struct Row {
        const char* label;
        const wchar_t* name;
        DWORD type;
        DWORD size;
        bool ok;
    } rows[] = {
        {"REG_SZ read as REG_DWORD", L"AsString", REG_DWORD, 4, false},
        {"REG_BINARY of 8 read into 4 bytes", L"AsBinary", REG_BINARY, 4, false},
        {"REG_BINARY of 8 read as REG_DWORD", L"AsBinary", REG_DWORD, 4, false},
        {"REG_DWORD into 2 bytes", L"AsDword", REG_DWORD, 2, false},
        {"REG_DWORD into 4 bytes", L"AsDword", REG_DWORD, 4, true},
        {"REG_DWORD stored with 2 bytes: half a number is none", L"Short", REG_DWORD, 4, false},
        {"missing value", L"Missing", REG_DWORD, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        unsigned char buffer[8];
        // The fill byte shows whether a failed read wrote anything.
        memset(buffer, 0xCD, sizeof(buffer));
        EXPECT_EQ(RegReadHklm(kTestKey, row.name, row.type, buffer, row.size), row.ok);
        if (!row.ok) {
            for (unsigned char b : buffer) EXPECT_EQ(b, 0xCD) << "the caller's default stays";
        }
    }
    DWORD keep = 0xDEADBEEF;
    // A missing key fails the same way, and the sentinel survives.
    EXPECT_FALSE(RegReadHklm(L"Software\\Torvane\\NoSuchKey", L"x", REG_DWORD, &keep, sizeof(keep)));
    EXPECT_EQ(keep, 0xDEADBEEFu);
}

// A REG_SZ value comes back only if there is room for a terminator after the stored characters.
// Four bare characters need five slots, so a four-slot buffer is refused and left unchanged. With
// six slots the terminator goes in slot 4 and slot 5 is not touched.
TEST_F(RegistryTest, StringsComeBackTerminated)
{
    const wchar_t bare[] = {L'a', L'b', L'c', L'd'};  // stored without a terminator
    SetRegRaw(HKEY_LOCAL_MACHINE, kTestKey, L"Bare", REG_SZ, bare, sizeof(bare));
    wchar_t exact[4];
    for (wchar_t& c : exact) c = L'#';
    EXPECT_FALSE(RegReadHklm(kTestKey, L"Bare", REG_SZ, exact, sizeof(exact))) << "no room for the terminator";
    for (wchar_t c : exact) EXPECT_EQ(c, L'#');
    wchar_t roomy[6];
    for (wchar_t& c : roomy) c = L'#';
    EXPECT_TRUE(RegReadHklm(kTestKey, L"Bare", REG_SZ, roomy, sizeof(roomy)));
    EXPECT_EQ(std::wstring(roomy), L"abcd");
    EXPECT_EQ(roomy[5], L'#') << "nothing written past the terminator";

    SetRegString(HKEY_LOCAL_MACHINE, kTestKey, L"Full", L"abcd");
    wchar_t fits[5];
    EXPECT_TRUE(RegReadHklm(kTestKey, L"Full", REG_SZ, fits, sizeof(fits)));
    EXPECT_EQ(std::wstring(fits), L"abcd");
}

// A trailing backslash on the subkey works for both write and read, and it names the same key as
// the name without it.
TEST_F(RegistryTest, SubkeyWithTrailingBackslash)
{
    std::wstring withSlash = std::wstring(kTestKey) + L"\\GWE\\";
    DWORD value = 1;
    EXPECT_TRUE(RegWriteHklm(withSlash.c_str(), L"Animate", REG_DWORD, &value, sizeof(value)));
    DWORD got = 0;
    EXPECT_TRUE(RegReadHklm(withSlash.c_str(), L"Animate", REG_DWORD, &got, sizeof(got)));
    EXPECT_EQ(got, 1u);
    EXPECT_TRUE(RegReadHklm((std::wstring(kTestKey) + L"\\GWE").c_str(), L"Animate", REG_DWORD, &got, sizeof(got)));
}

// A subkey name that does not fit kSubkeyChars makes the call fail; it is not cut to fit. No key
// is created under the cut name, and an existing key of that name is not read in its place.
TEST_F(RegistryTest, OverlongSubkeyIsRefusedNotCut)
{
    std::wstring longName = std::wstring(kTestKey) + L"\\" + std::wstring(300, L'k');
    DWORD value = 1;
    EXPECT_FALSE(RegWriteHklm(longName.c_str(), L"v", REG_DWORD, &value, sizeof(value)));
    std::wstring cut = longName.substr(0, kSubkeyChars - 1);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, cut)) << "no key made under a cut name";
    // A key of the cut name that does exist is not read in its place.
    SetRegDword(HKEY_LOCAL_MACHINE, cut, L"v", 5);
    DWORD got = 0;
    EXPECT_FALSE(RegReadHklm(longName.c_str(), L"v", REG_DWORD, &got, sizeof(got)));
    EXPECT_EQ(got, 0u);
    // 254 characters is the longest name that fits.
    EXPECT_TRUE(RegReadHklm(cut.c_str(), L"v", REG_DWORD, &got, sizeof(got)));
    EXPECT_EQ(got, 5u);
}

// A handle that names no open key makes key creation fail, and the write returns false.
TEST_F(RegistryTest, WriteFailsWhenTheKeyCannotBeCreated)
{
    DWORD value = 1;
    EXPECT_FALSE(RegWriteValue(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)), L"Software\\X", L"v",
                               REG_DWORD, &value, sizeof(value)));
}

}  // namespace
