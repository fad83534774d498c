// Bounded copies: cut to fit, always terminated, never a character past the buffer.
#include <gtest/gtest.h>

#include <string>

#include "qk/text.h"

namespace {

// A buffer of `chars` characters followed by guard characters that must stay untouched.
struct Guarded {
    // Eight guard characters follow the used part; data holds 64 plus the guard, so chars must
    // stay at or below 64.
    static constexpr size_t kGuard = 8;
    wchar_t data[64 + kGuard];
    size_t chars;
    // Fills the whole array with '#', so any write past chars shows in GuardIntact.
    explicit Guarded(size_t n) : chars(n)
    {
        for (wchar_t& c : data) c = L'#';
    }
    bool GuardIntact() const
    {
        for (size_t i = chars; i < chars + kGuard; ++i)
            if (data[i] != L'#') return false;
        return true;
    }
};

// "abc" needs 4 characters with its terminator, so 3 yields "ab" and false, and 1 leaves only the
// terminator; a null source counts as empty and complete.
TEST(CopyText, CutsToFitAndTerminates)
{
    struct Row {
        size_t chars;
        const wchar_t* src;
        const wchar_t* want;
        bool complete;
    } rows[] = {
        {8, L"abc", L"abc", true},
        {4, L"abc", L"abc", true},
        {3, L"abc", L"ab", false},
        {1, L"abc", L"", false},
        {8, L"", L"", true},
        {8, nullptr, L"", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "chars " << row.chars << " src " << (row.src ? "text" : "null"));
        Guarded buffer(row.chars);
        EXPECT_EQ(CopyText(buffer.data, buffer.chars, row.src), row.complete);
        EXPECT_EQ(std::wstring(buffer.data), row.want);
        EXPECT_TRUE(buffer.GuardIntact());
    }
}

TEST(AppendText, AppendsUntilFull)
{
    Guarded buffer(6);
    CopyText(buffer.data, buffer.chars, L"ab");
    EXPECT_TRUE(AppendText(buffer.data, buffer.chars, L"cd"));
    EXPECT_EQ(std::wstring(buffer.data), L"abcd");
    // Six characters hold five plus the terminator, so only "e" of "efg" fits and the append
    // reports false.
    EXPECT_FALSE(AppendText(buffer.data, buffer.chars, L"efg"));
    EXPECT_EQ(std::wstring(buffer.data), L"abcde");
    EXPECT_TRUE(buffer.GuardIntact());
}

// With no terminator in the 4 characters, the last one is overwritten by a terminator, leaving
// "xxx".
TEST(AppendText, TerminatesAnUnterminatedBuffer)
{
    Guarded buffer(4);
    for (size_t i = 0; i < 4; ++i) buffer.data[i] = L'x';
    EXPECT_FALSE(AppendText(buffer.data, buffer.chars, L"y"));
    EXPECT_EQ(std::wstring(buffer.data), L"xxx");
    EXPECT_TRUE(buffer.GuardIntact());
}

// Null parts are skipped; "abcdefg" is 7 characters and fits 8, but "abcdefgh" needs 9, so the
// whole join is dropped.
TEST(JoinText, AllOrNothing)
{
    Guarded buffer(8);
    EXPECT_TRUE(JoinText(buffer.data, buffer.chars, {L"ab", nullptr, L"cd", L"efg"}));
    EXPECT_EQ(std::wstring(buffer.data), L"abcdefg");
    EXPECT_FALSE(JoinText(buffer.data, buffer.chars, {L"ab", L"cd", L"efgh"}));
    EXPECT_EQ(std::wstring(buffer.data), L"") << "a join that does not fit leaves nothing";
    EXPECT_TRUE(buffer.GuardIntact());
}

// An unterminated array must be measured only up to the given limit.
TEST(BoundedLength, StopsAtTheLimit)
{
    const wchar_t text[] = {L'a', L'b', L'c'};  // no terminator
    EXPECT_EQ(BoundedLength(text, 3), 3u);
    EXPECT_EQ(BoundedLength(L"ab", 10), 2u);
    EXPECT_EQ(BoundedLength(nullptr, 10), 0u);
}

}  // namespace
