// The network position range: the level's bounds widened to at least
// -500 .. 500 on every axis, -1000 .. 1000 without bounds.
#include "engine/mp/mp_position_range.h"

#include <gtest/gtest.h>

namespace {

TEST(MpPositionRange, TheLevelBoundsAreWidenedToFiveHundred)
{
    struct CASE {
        const char* name;
        m3dBOX level;
        m3dBOX range;
    };
    // Each of the six limits is widened on its own: "small" lies within 500 everywhere, so all six
    // move out, while "large" keeps -800, -600, 900 and 700 and has just min y -2 and max z 10
    // moved, to -500 and 500.
    const CASE cases[] = {
        {"small", {{-10, 0, -20}, {30, 40, 50}}, {{-500, -500, -500}, {500, 500, 500}}},
        {"large", {{-800, -2, -600}, {900, 700, 10}}, {{-800, -500, -600}, {900, 700, 500}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const m3dBOX range = mpPositionRange(&c.level);
        EXPECT_EQ(range.min.x, c.range.min.x);
        EXPECT_EQ(range.min.y, c.range.min.y);
        EXPECT_EQ(range.min.z, c.range.min.z);
        EXPECT_EQ(range.max.x, c.range.max.x);
        EXPECT_EQ(range.max.y, c.range.max.y);
        EXPECT_EQ(range.max.z, c.range.max.z);
    }
    // A null level selects the 1000 default; one lower and one upper limit are sampled.
    const m3dBOX none = mpPositionRange(nullptr);
    EXPECT_EQ(none.min.x, -1000.0f);
    EXPECT_EQ(none.max.z, 1000.0f);
}

}   // namespace
