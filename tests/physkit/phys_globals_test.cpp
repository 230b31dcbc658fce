// The shared names and values of the physics game systems: category type
// ranks and the two cosines.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/phys/phys_globals.h"

namespace {

// The lookup is case-sensitive: "lightObj" gives 2 but "LightObj" gives 0, the rank shared by
// unknown, empty and default names.
TEST(PhysGlobals, CategoryTypesRankByTheirNames)
{
    struct CASE {
        const char* type;
        int32_t rank;
    };
    const CASE cases[] = {{"superlightObj", 1}, {"lightObj", 2},   {"averageObj", 3}, {"heavyObj", 4},
                          {"aiBoss", 4},        {"defaultObj", 0}, {"LightObj", 0},   {"", 0}};
    for (const CASE& c : cases)
        EXPECT_EQ(physCategoryTypeRank(dsSTRID(c.type)), c.rank) << c.type;
    EXPECT_EQ(physCategoryTypeRank(dsSTRID()), 0);
    // "heavyObj" and "aiBoss" both rank 4 and the reverse lookup answers "aiBoss", so a name does
    // not survive the round trip. Ranks outside the table, 5 and -1, give the empty id.
    EXPECT_EQ(physGetRankName(4), dsSTRID("aiBoss"));
    EXPECT_EQ(physGetRankName(5), dsSTRID());
    EXPECT_EQ(physGetRankName(-1), dsSTRID());
}

TEST(PhysGlobals, TheCosinesOfOneAndThirtyDegrees)
{
    EXPECT_NEAR(physCOS_1_DEGREE, std::cos(0.017453293), 1e-7);
    EXPECT_NEAR(physCOS_30_DEGREES, std::cos(0.5235988), 1e-7);
}

}   // namespace
