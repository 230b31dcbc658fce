// Grass disturbances: kept oldest first up to the list's size, the oldest
// dropped for a new one, unusable ones refused.
#include <gtest/gtest.h>

#include <limits>

#include "engine/env/grs_disturb.h"

namespace {

TEST(GrsDisturb, TheLastDisturbancesAreKeptOldestFirst)
{
    grsClearDisturbances();
    for (int32_t i = 0; i < grsMAX_DISTURBANCES + 3; ++i)
        grsDisturb(m3dV{float(i), 0.0f, 0.0f}, 1.0f + float(i));
    ASSERT_EQ(grsGetDisturbanceCount(), grsMAX_DISTURBANCES);
    EXPECT_FLOAT_EQ(grsGetDisturbance(0).position.x, 3.0f);
    EXPECT_FLOAT_EQ(grsGetDisturbance(grsMAX_DISTURBANCES - 1).radius, float(grsMAX_DISTURBANCES + 3));
    EXPECT_FLOAT_EQ(grsGetDisturbance(grsMAX_DISTURBANCES).radius, 0.0f);   // outside the list
    grsClearDisturbances();
    EXPECT_EQ(grsGetDisturbanceCount(), 0);
}

TEST(GrsDisturb, AnUnusableDisturbanceIsRefused)
{
    grsClearDisturbances();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct CASE {
        m3dV position;
        float radius;
    };
    const CASE cases[] = {
        {{nan, 0, 0}, 1.0f}, {{0, inf, 0}, 1.0f}, {{0, 0, 0}, nan}, {{0, 0, 0}, 0.0f}, {{0, 0, 0}, -2.0f}};
    for (const CASE& c : cases)
        grsDisturb(c.position, c.radius);
    EXPECT_EQ(grsGetDisturbanceCount(), 0);
}

}   // namespace
