// Collision-type bits of an object from the "cdt_" blocks of its property
// text.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/colgeom/cdt_flag_blocks.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/m3d_object.h"

namespace {

// The low collision bits a text leaves set when it limits nothing. Bit 0x40 is missing on purpose,
// since it is no collision type.
constexpr uint32_t kAllLow = 0x04000FBF;
// The high bits for the same case, the moves of the two teams: 0x40 and 0x80.
constexpr uint32_t kAllHigh = 0xC0;

TEST(CdtBitsTest, BlocksGiveTheCollisionTypesAndMarkers)
{
    struct CASE {
        const char* text;
        bool levelObject;
        uint32_t low;
        uint32_t high;   // including the player-movement marker 0x200
        bool collisionOff;
        bool hidden;
    };
    // An effective "on" block narrows the result to the types named, and "off" blocks alone take
    // theirs from the full set: without team1 0xC0 becomes 0x80. If the same type is on and off,
    // on wins. Rain counts for level objects alone; elsewhere the full set stays.
    const CASE cases[] = {
        {"other_block\n\n", false, kAllLow, kAllHigh, false, false},
        {"visibility_hidden\n\n", false, 0, 0, false, true},
        {"cdt_on_plr_move\n\n", false, 0x1, 0x200, false, false},
        {"cdt_on_light\n\n", false, 0, 0, true, false},
        {"cdt_on_wpn_rocket\n\n", false, kAllLow, kAllHigh, false, false},
        {"cdt_on_ai_move\n\ncdt_off_ai_move\n\n", false, 0x2, 0, false, false},
        {"cdt_off_camera\n\n", false, kAllLow & ~0x4000000u, kAllHigh, false, false},
        {"cdt_low_res_geometry\n\n", false, 0x10, 0, false, false},
        {"cdt_high_res_geometry\n\n", false, kAllLow & ~0x10u, kAllHigh, false, false},
        {"cdt_on_rain\n\n", false, kAllLow, kAllHigh, false, false},
        {"cdt_on_rain\n\n", true, 0x200, 0, false, false},
        {"cdt_on_light\n\ncdt_on_scorch\n\n", false, 0x180, 0, false, false},
        {"cdt_on_team2_move\n\n", false, 0, 0x80, false, false},
        {"cdt_off_team1_move\n\n", false, kAllLow, 0x80, false, false},
        {"cdt_on_plr_move\n\nvisibility_hidden\n\ncdt_off_all\n\ncdt_on_camera\n\n", false, 0, 0x200, true, true},
        {"cdt_on_none\n\n", false, 0, 0, true, false},
        {"cdt_no_collision\n\n", false, 0, 0, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " level " << c.levelObject);
        m3dOBJECT o;
        // Bit 0x40 and the object-test mode bits are not collision types
        // and stay as they were.
        o.flags64[0] = 0x40 | 0x3000;
        o.flags64[1] = 0x3D;
        // Set before the call, because it decides whether rain counts.
        if (c.levelObject)
            o.flags |= m3dOBJ_LEVEL_OBJECT;
        o.ApplyCollisionBlocks(dsSTRING(c.text));
        EXPECT_EQ(o.flags64[0], c.low | 0x40 | 0x3000);
        EXPECT_EQ(o.flags64[1], c.high | 0x3D);
        EXPECT_EQ((o.hideFlags & 0x40000) != 0, c.collisionOff);
        // Hiding needs both bits, so the mask is compared whole; a test for non-zero would accept
        // one of them.
        EXPECT_EQ((o.hideFlags & 0x4001000) == 0x4001000, c.hidden);
    }
}

TEST(CdtBitsTest, OnAndOffSetsNameTheirBits)
{
    // A block runs from its name to the empty line, so "color" and "red" are contents and not
    // names. The team1 move is bit 0x40 of the high word, hence the shift by 32.
    const dsSTRING text("cdt_on_wpn_bullet\ncolor\nred\n\ncdt_off_camera\n\ncdt_on_team1_move\n\ncdt_off_rain\n\n");
    EXPECT_EQ(cdtGetOnBits(text, false), 0x20u | (uint64_t(0x40) << 32));
    EXPECT_EQ(cdtGetOffBits(text, false), 0x4000000u);
    // Rain adds its 0x200 when the second argument is true.
    EXPECT_EQ(cdtGetOffBits(text, true), 0x4000200u);
    // Names compare whole: a longer or shorter name is not a block of the table.
    EXPECT_EQ(cdtGetOnBits(dsSTRING("cdt_on_wpn_bullets\n\ncdt_on_wpn\n\n"), false), 0u);
    EXPECT_EQ(cdtGetOnBits(dsSTRING(), false), 0u);
}

}   // namespace
