// Collision group names: the table both ways, unnamed bits, combinations,
// case and whole-text matching.
#include <gtest/gtest.h>

#include <string>

#include "engine/colgeom/cdt_flags.h"

namespace {

// Zero doubles as the "no such group" answer of the name lookup, so it can never stand for a real
// group.
TEST(CdtFlags, GroupNamesBothWays)
{
    struct CASE {
        uint32_t bit;
        const char* name;
    };
    const CASE named[] = {
        {0x4, "phys_regular"}, {0x8, "phys_debris"}, {0x80, "biped_char"},        {0x100, "mesh_char"},
        {0x800, "char_item"},  {0x2000, "weapon"},   {0x4000, "biped_char_dead"}, {0x10000, "phys_props"},
    };
    for (const CASE& c : named) {
        // EXPECT_STREQ compares the characters; comparing the two pointers would depend on where
        // each literal is stored.
        EXPECT_STREQ(cdtGroupName(c.bit), c.name);
        EXPECT_EQ(cdtGroupFromName(c.name), c.bit) << c.name;
    }
    // The default and primitive-list groups, combinations and 0 have no name.
    for (uint32_t v : {0x0u, 0x1u, 0x2u, 0x8000u, 0x104u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_STREQ(cdtGroupName(v), "") << std::hex << v;
}

TEST(CdtFlags, GroupFromNameMatchesWholeCaseSensitiveText)
{
    EXPECT_EQ(cdtGroupFromName("mesh_char"), 0x100u);
    EXPECT_EQ(cdtGroupFromName("Mesh_char"), 0u);
    EXPECT_EQ(cdtGroupFromName("mesh_cha"), 0u);
    EXPECT_EQ(cdtGroupFromName("mesh_char "), 0u);
    // Bit 1 is the first unnamed bit.
    EXPECT_EQ(cdtGroupFromName(""), 1u);
    EXPECT_EQ(cdtGroupFromName(nullptr), 0u);
}

TEST(CdtFlags, TypeMaskIsTheUnionOfTheTypes)
{
    const uint32_t low = cdtTYPE_PLR_MOVE | cdtTYPE_AI_MOVE | cdtTYPE_PHYS_MOVE | cdtTYPE_VHC_MOVE | cdtTYPE_AI_LOOK |
                         cdtTYPE_WPN_BULLET | cdtTYPE_LIGHT | cdtTYPE_SCORCH | cdtTYPE_RAIN | cdtTYPE_AI_FLY |
                         cdtTYPE_WPN_SFX | cdtTYPE_CAMERA;
    // Equality catches a type left out of the mask as well as a stray extra bit, so a new low type
    // has to be added to both the mask and this list. Two types that share a bit would still pass,
    // because OR hides the overlap.
    EXPECT_EQ(low, cdtTYPE_ALL_LOW);
    EXPECT_EQ(cdtTYPE_HIGH_TEAM1_MOVE | cdtTYPE_HIGH_TEAM2_MOVE, cdtTYPE_ALL_HIGH);
}

}   // namespace
