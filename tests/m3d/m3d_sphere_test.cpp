/*
 * Checks sphere queries, ray casts and fitting, then the rectangle union, against small cases that
 * can be worked by hand. Most queries run on one constant unit sphere at the origin, so expected
 * distances follow directly from the coordinates. Operations that change their object work on a
 * local copy or a local sphere.
 */
#include "engine/m3d/m3d_rect.h"
#include "engine/m3d/m3d_sphere.h"

#include <gtest/gtest.h>

static const m3dSPHERE kUnit = {{0, 0, 0}, 1.0f};

TEST(m3dSPHERE, ContainsTheSurface)
{
    EXPECT_TRUE(kUnit.Contains({1, 0, 0}));
    EXPECT_FALSE(kUnit.Contains({1.001f, 0, 0}));
    EXPECT_TRUE(kUnit.IsValid());
    EXPECT_FALSE((m3dSPHERE{{0, 0, 0}, 1e-7f}).IsValid());
}

TEST(m3dSPHERE, RayHitParameter)
{
    // The parameter counts multiples of dir: from x = -5 with dir 2, the surface at x = -1 is
    // reached at t = 2, although the distance is 4.
    struct {
        m3dV origin, dir;
        bool hit;
        float t;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, true, 4.0f}, {{-5, 0, 0}, {-1, 0, 0}, false, 0},
        {{-5, 0, 0}, {2, 0, 0}, true, 2.0f},   // parameter, not distance
        {{0, 0, 0}, {1, 0, 0}, true, 1.0f},    // from the centre: the exit
        {{-5, 2, 0}, {1, 0, 0}, false, 0},     // passes by
        {{-5, 0, 0}, {0, 0, 0}, false, 0},     // no direction
    };
    for (const auto& c : cases) {
        float t = -1.0f;
        EXPECT_EQ(kUnit.IntersectRay(c.origin, c.dir, t), c.hit) << c.origin.x << " " << c.dir.x;
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-5f);
        }
    }
}

TEST(m3dSPHERE, RayCastResults)
{
    m3dV point;
    // Primed with non-null and 7 so that the later checks for null and -1 prove the cast wrote
    // them.
    void* object = &point;
    int index = 7;
    // Starting inside returns 2 and reports the origin itself as the point, not the exit.
    EXPECT_EQ(kUnit.RayCast({0.5f, 0, 0}, {1, 0, 0}, 10.0f, &point, &object, &index), 2);
    EXPECT_TRUE(m3dV::IsNear(point, {0.5f, 0, 0}, 1e-7f));
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(kUnit.RayCast({-5, 0, 0}, {1, 0, 0}, 10.0f, &point, &object, &index), 1);
    EXPECT_TRUE(m3dV::IsNear(point, {-1, 0, 0}, 1e-5f));
    EXPECT_EQ(index, -1);
    // The surface is 4 away, so a reach of 3.9 falls short.
    EXPECT_EQ(kUnit.RayCast({-5, 0, 0}, {1, 0, 0}, 3.9f, &point, &object, &index), 0);

    // The thick cast grows the sphere for the cast only.
    m3dSPHERE s = kUnit;
    // The ray passes 1.5 from the centre: 1 + 0.4 misses and 1 + 0.6 hits. The three outputs may
    // be null.
    EXPECT_FALSE(s.RayCastThick({-5, 1.5f, 0}, {1, 0, 0}, 10.0f, 0.4f, nullptr, nullptr, nullptr));
    EXPECT_TRUE(s.RayCastThick({-5, 1.5f, 0}, {1, 0, 0}, 10.0f, 0.6f, nullptr, nullptr, nullptr));
    EXPECT_EQ(s.radius, 1.0f);
}

TEST(m3dSPHERE, ClassifyPointAndPlaneSide)
{
    m3dV surface;
    float dist = 0;
    int index = 0;
    // The result is 2 inside, 1 within the margin outside and 0 beyond it; (0, 3, 0) is 2 from the
    // surface, past the margin of 1.
    EXPECT_EQ(kUnit.ClassifyPoint({0.5f, 0, 0}, 1.0f, &surface, &dist, &index), 2);
    EXPECT_EQ(kUnit.ClassifyPoint({0, 3, 0}, 1.0f, &surface, &dist, &index), 0);
    EXPECT_EQ(kUnit.ClassifyPoint({0, 1.5f, 0}, 1.0f, &surface, &dist, &index), 1);
    EXPECT_NEAR(dist, 0.5f, 1e-6f);
    EXPECT_TRUE(m3dV::IsNear(surface, {0, 1, 0}, 1e-6f));
    EXPECT_EQ(index, -1);

    EXPECT_EQ(kUnit.PlaneSide({0, 1, 0}, {0, 1, 0}), 0);   // touching counts as reaching
    EXPECT_EQ(kUnit.PlaneSide({0, 2, 0}, {0, 1, 0}), 1);   // sphere behind the plane
    EXPECT_EQ(kUnit.PlaneSide({0, -2, 0}, {0, 1, 0}), -1);
}

TEST(m3dSPHERE, FromPoints)
{
    m3dSPHERE s = {};
    m3dV two[] = {{0, 0, 0}, {2, 0, 0}};
    // The radius is half the distance of 2 plus a margin of 1e-4, which keeps the end points
    // inside despite rounding.
    ASSERT_TRUE(s.FromPoints(two, 2));
    EXPECT_TRUE(m3dV::IsNear(s.centre, {1, 0, 0}, 1e-6f));
    EXPECT_NEAR(s.radius, 1.0001f, 1e-6f);

    // A point off the farthest pair's axis still lies inside.
    m3dV three[] = {{0, 0, 0}, {4, 0, 0}, {2, 1.9f, 1.0f}};
    // Half the farthest pair gives radius 2 about (2, 0, 0), but the third point is about 2.15
    // away, so the sphere has to be enlarged.
    ASSERT_TRUE(s.FromPoints(three, 3));
    for (const m3dV& p : three)
        EXPECT_TRUE(s.Contains(p));

    ASSERT_TRUE(s.FromPoints(two, 1));
    EXPECT_NEAR(s.radius, 1e-4f, 1e-7f);
    m3dSPHERE before = s;
    // An empty set is refused and must leave the previous sphere intact.
    EXPECT_FALSE(s.FromPoints(two, 0));
    EXPECT_TRUE(s.IsEqual(before));
    s.Grow(1.0f);
    EXPECT_FALSE(s.IsEqual(before));
}

TEST(m3dRECT, UnionTable)
{
    struct {
        m3dRECT a, b, expect;
    } cases[] = {
        {{0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},               // empty takes a copy
        {{0, 0, 1, 1}, {2, 2, 3, 3}, {0, 0, 3.0001f, 3.0001f}},   // corners grow by 1e-4
        {{0, 0, 5, 5}, {1, 1, 2, 2}, {0, 0, 5, 5}},               // inside: unchanged
    };
    for (const auto& c : cases) {
        m3dRECT r = c.a;
        // An all-zero rectangle counts as empty; treating it as a point would pull the first
        // result's minimum to 0, 0. The 1e-6 tolerance below is fine enough to tell the 1e-4
        // growth from none.
        r.Union(c.b);
        EXPECT_NEAR(r.minX, c.expect.minX, 1e-6f);
        EXPECT_NEAR(r.minY, c.expect.minY, 1e-6f);
        EXPECT_NEAR(r.maxX, c.expect.maxX, 1e-6f);
        EXPECT_NEAR(r.maxY, c.expect.maxY, 1e-6f);
    }
}
