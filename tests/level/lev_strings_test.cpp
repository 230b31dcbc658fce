/*
 * Checks the free functions that pass text lookups and conversions on to one installed table. The
 * single test goes through three states in order: no table installed, a stub installed, the stub
 * removed again. The current table is shared by the whole test program, so the test expects none
 * at its start and leaves none behind.
 */
#include "engine/level/lev_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A table of one entry that answers each operation recognisably.
class TABLE : public locSTRINGS {
public:
    const char16_t* GetText(const char* key) override { return !strcmp(key, "k") ? u"wide" : u""; }
    const char* GetTextNarrow(const char* key) override { return !strcmp(key, "k") ? "narrow" : ""; }
    bool WideToNarrow(const char16_t*, char* buffer, int size, char replacement) override
    {
        // One character and its terminator need two elements; a smaller buffer is left untouched,
        // though the answer is still true.
        if (size > 1) {
            buffer[0] = replacement;
            buffer[1] = 0;
        }
        return true;
    }
    const char16_t* ToWide(const char*) override { return u"converted"; }
    const char* ToNarrow(const char16_t*) override { return "further"; }
};

}   // namespace

TEST(CurrentStringTable, ForwardersAnswerOnlyWhileATableIsInstalled)
{
    EXPECT_EQ(locGetCurrentStringTable(), nullptr);
    char buffer[4] = "x";
    EXPECT_EQ(locFindWideText("k"), nullptr);
    EXPECT_EQ(locFindNarrowText("k"), nullptr);
    EXPECT_FALSE(locWideToNarrow(u"a", buffer, 4));
    EXPECT_EQ(locUtf8ToWide("a"), nullptr);
    EXPECT_EQ(locConvertNarrow(u"a"), nullptr);

    TABLE table, other;
    locSetCurrentStringTable(&table);
    EXPECT_EQ(locGetCurrentStringTable(), &table);
    EXPECT_EQ(std::u16string(locFindWideText("k")), u"wide");
    // The stub's empty text comes through as it is; null is the answer for no installed table.
    EXPECT_EQ(std::u16string(locFindWideText("absent")), u"");
    EXPECT_STREQ(locFindNarrowText("k"), "narrow");
    EXPECT_TRUE(locWideToNarrow(u"a", buffer, 4));
    // The call passes no replacement, so the '?' written by the stub is the default argument.
    EXPECT_STREQ(buffer, "?");
    EXPECT_TRUE(locWideToNarrow(u"a", buffer, 4, '#'));
    EXPECT_STREQ(buffer, "#");
    EXPECT_EQ(std::u16string(locUtf8ToWide("a")), u"converted");
    EXPECT_STREQ(locConvertNarrow(u"a"), "further");

    // Only the installed table removes itself.
    locRemoveCurrentStringTable(&other);
    EXPECT_EQ(locGetCurrentStringTable(), &table);
    locRemoveCurrentStringTable(&table);
    EXPECT_EQ(locGetCurrentStringTable(), nullptr);
}
