#include "engine/m3d/geo_capsule.h"

#include <gtest/gtest.h>

TEST(geoCAPSULE, ContainsIsStrictAndClearedIsEmpty)
{
    geoCAPSULE c = {{0, 0, 0}, {10, 0, 0}, 1.0f};
    EXPECT_TRUE(c.Contains({5, 0.5f, 0}));
    EXPECT_TRUE(c.Contains({-0.5f, 0, 0}));   // the rounded end
    EXPECT_FALSE(c.Contains({5, 1, 0}));      // exactly the radius
    EXPECT_FALSE(c.Contains({11, 0, 0}));
    c.Clear();
    EXPECT_EQ(c.radius, -1.0f);
    EXPECT_EQ(c.end.x, 10.0f);
    EXPECT_FALSE(c.Contains({5, 0, 0}));
    EXPECT_FALSE(c.Contains({0, 0, 0}));
}

TEST(geoInViewCone, LimitsAreInclusive)
{
    const m3dV apex = {1, 1, 1}, dir = {1, 0, 0};
    const m3dV target = {4, 5, 1};   // distance 5 exactly
    float angle = m3dV::AngleDeg(target - apex, dir);
    EXPECT_TRUE(geoInViewCone(target, apex, dir, 5.0f, angle));
    EXPECT_FALSE(geoInViewCone(target, apex, dir, 4.99f, angle));
    EXPECT_FALSE(geoInViewCone(target, apex, dir, 5.0f, angle - 0.01f));
    // A target at the apex has angle 0.
    EXPECT_TRUE(geoInViewCone(apex, apex, dir, 0.0f, 0.0f));
    EXPECT_FALSE(geoInViewCone(apex, apex, dir, -1.0f, 90.0f));
    // Behind the apex.
    EXPECT_FALSE(geoInViewCone({-5, 1, 1}, apex, dir, 100.0f, 90.0f));
}

TEST(geoInViewCone, NearZone)
{
    const m3dV apex = {0, 0, 0}, dir = {0, 0, 1};
    struct {
        m3dV target;
        bool seen;
    } cases[] = {
        {{0, 0, 8}, true},         // inside the inner cone, far
        {{0, 0, 20}, false},       // out of range
        {{6, 0, 6}, false},        // 45 degrees: between the cones, not near
        {{1.5f, 0, 1.5f}, true},   // between the cones, near (2.12 < 3)
        {{0, 0, -1}, false},       // outside the outer cone even when near
    };
    for (const auto& c : cases)
        EXPECT_EQ(geoInViewConeNear(c.target, apex, dir, 10.0f, 3.0f, 30.0f, 60.0f), c.seen)
            << c.target.x << "," << c.target.z;
    // Near distance is strict.
    EXPECT_FALSE(geoInViewConeNear({3, 0, 0}, apex, {1, 1, 0}, 10.0f, 3.0f, 30.0f, 60.0f));
    EXPECT_TRUE(geoInViewConeNear({2.99f, 0, 0}, apex, {1, 1, 0}, 10.0f, 3.0f, 30.0f, 60.0f));
}
