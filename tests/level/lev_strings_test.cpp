#include "engine/level/lev_strings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A table of one entry that answers each operation recognisably.
class TABLE : public locSTRING_TABLE {
public:
    const char16_t* FindWide(const char* key) override { return !strcmp(key, "k") ? u"wide" : u"first"; }
    const char* FindNarrow(const char* key) override { return !strcmp(key, "k") ? "narrow" : nullptr; }
    bool WideToNarrow(const char16_t*, char* buffer, int size) override
    {
        if (size > 0)
            buffer[0] = 0;
        return true;
    }
    const char16_t* Utf8ToWide(const char*) override { return u"converted"; }
    const char* ConvertNarrow(const char*) override { return "further"; }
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
    EXPECT_EQ(locConvertNarrow("a"), nullptr);

    TABLE table, other;
    locSetCurrentStringTable(&table);
    EXPECT_EQ(locGetCurrentStringTable(), &table);
    EXPECT_EQ(std::u16string(locFindWideText("k")), u"wide");
    EXPECT_EQ(std::u16string(locFindWideText("absent")), u"first");
    EXPECT_STREQ(locFindNarrowText("k"), "narrow");
    EXPECT_TRUE(locWideToNarrow(u"a", buffer, 4));
    EXPECT_EQ(std::u16string(locUtf8ToWide("a")), u"converted");
    EXPECT_STREQ(locConvertNarrow("a"), "further");

    // Only the installed table removes itself.
    locRemoveCurrentStringTable(&other);
    EXPECT_EQ(locGetCurrentStringTable(), &table);
    locRemoveCurrentStringTable(&table);
    EXPECT_EQ(locGetCurrentStringTable(), nullptr);
}
