/*
 * Fills the affix alias table from parsed script text and checks that each load replaces the whole
 * table. The table outlives the loader and the section, so the test clears it at the end.
 */
#include <gtest/gtest.h>

#include "engine/proptext/obj_affix_alias.h"
#include "engine/ps/ps_affix_aliases.h"
#include "engine/ps/ps_loader.h"

TEST(AffixAliasLoad, AliasesSectionReplacesTheTable)
{
    psLOADER loader;
    const psSECTION affixes = loader.ParseText(
        dsSTRING("aliases {\n xWood { value = \"oak\" }\n xStone { value = \"granite\" }\n xNone { }\n}\n"), "affixes",
        "", "affixes.ps");
    ASSERT_FALSE(affixes.IsNull()) << loader.GetError().CStr();
    objAddAffixAlias(dsSTRING("xOld"), dsSTRING("gone"));
    objLoadAffixAliases(affixes);
    EXPECT_EQ(objFindAffixAlias("xOld"), nullptr);   // emptied first
    ASSERT_NE(objFindAffixAlias("xWood"), nullptr);
    EXPECT_STREQ(objFindAffixAlias("xWood")->CStr(), "oak");
    ASSERT_NE(objFindAffixAlias("xNone"), nullptr);
    EXPECT_STREQ(objFindAffixAlias("xNone")->CStr(), "");
    EXPECT_STREQ(objFindAffixAlias("xStone")->CStr(), "granite");

    // This text has no aliases section, yet the load still empties the table: three entries
    // before, 0 after.
    objLoadAffixAliases(loader.ParseText(dsSTRING("other = 1\n"), "affixes", "", "affixes.ps"));
    EXPECT_EQ(objGetAffixAliasCount(), 0);
    objClearAffixAliases();
}
