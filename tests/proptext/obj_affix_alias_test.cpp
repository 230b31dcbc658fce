/*
 * Checks the table of affix aliases and the replacement of '&name' tokens by the values it holds.
 * The table outlives a single test, so the fixture clears it before and after each one, and Expand
 * runs a text through whatever the test has added so far.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/proptext/obj_affix_alias.h"

namespace {

class AffixAliases : public ::testing::Test {
protected:
    void SetUp() override { objClearAffixAliases(); }
    void TearDown() override { objClearAffixAliases(); }
};

// objExpandAffixAliases changes its argument in place, so a local string is made from the literal
// and copied out.
std::string Expand(const char* text)
{
    dsSTRING s(text);
    objExpandAffixAliases(s);
    return s.CStr();
}

}   // namespace

TEST_F(AffixAliases, TokensNamingAnAliasAreReplaced)
{
    ASSERT_TRUE(objAddAffixAlias(dsSTRING("xWood"), dsSTRING("oak")));
    // An empty value is allowed: "&xA&" loses its token and keeps the second '&'.
    ASSERT_TRUE(objAddAffixAlias(dsSTRING("xA"), dsSTRING("")));
    struct CASE {
        const char* in;
        const char* out;
    };
    const CASE cases[] = {
        {"&xWood", "oak"},
        {"pre&xWood&post", "preoak&post"},   // the closing '&' stays with the following text
        {"&xWood&xWood", "oakoak"},
        {"&xStone", "&xStone"},
        {"a&xStone&xWood", "a&xStoneoak"},
        {"no tokens & here", "no tokens & here"},
        {"&x", "&x"},
        {"&xA&", "&"},
        {"", ""},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Expand(c.in), c.out) << c.in;
}

TEST_F(AffixAliases, UnchangedStringsKeepTheirBuffer)
{
    objAddAffixAlias(dsSTRING("xWood"), dsSTRING("oak"));
    dsSTRING s("&xStone and more");
    // Holds the same buffer, so the addresses compared below differ if s is rebuilt.
    const dsSTRING other(s);
    objExpandAffixAliases(s);
    EXPECT_EQ(s.CStr(), other.CStr());   // still shared: not rebuilt
}

TEST_F(AffixAliases, TableIsSortedAndTheFirstValueWins)
{
    EXPECT_TRUE(objAddAffixAlias(dsSTRING("xb"), dsSTRING("1")));
    EXPECT_TRUE(objAddAffixAlias(dsSTRING("xa"), dsSTRING("2")));
    EXPECT_FALSE(objAddAffixAlias(dsSTRING("xb"), dsSTRING("3")));
    EXPECT_FALSE(objAddAffixAlias(dsSTRING(""), dsSTRING("3")));
    EXPECT_EQ(objGetAffixAliasCount(), 2);
    ASSERT_NE(objFindAffixAlias("xb"), nullptr);
    EXPECT_STREQ(objFindAffixAlias("xb")->CStr(), "1");
    // Neither a prefix of an alias nor a longer name finds it.
    EXPECT_EQ(objFindAffixAlias("x"), nullptr);
    EXPECT_EQ(objFindAffixAlias("xbb"), nullptr);
    EXPECT_EQ(Expand("&xa&xb"), "21");

    objClearAffixAliases();
    EXPECT_EQ(Expand("&xa"), "&xa");   // an empty table changes nothing
}
