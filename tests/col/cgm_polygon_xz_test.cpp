#include "engine/col/cgm_polygon_xz.h"

#include <gtest/gtest.h>

// A 2 x 2 square in x and z at height 1, counter-clockwise seen from above,
// and the same square wound the other way.
static const m3dV kSquare[] = {{0, 1, 0}, {2, 1, 0}, {2, 1, 2}, {0, 1, 2}};
static const m3dV kSquareCw[] = {{0, 1, 0}, {0, 1, 2}, {2, 1, 2}, {2, 1, 0}};

TEST(cgmPolygonXZ, InsideTestEitherWindingIgnoresHeight)
{
    struct {
        m3dV p;
        bool inside;
    } cases[] = {
        {{1, 50, 1}, true},   // height plays no part
        {{0, 0, 1}, true},    // on an edge, within the tolerance
        {{2, 0, 2}, true},    // on a corner
        {{2.001f, 0, 1}, false}, {{-1, 0, -1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cgmIsInConvexPolygonXZ(4, kSquare, c.p, 1e-6f), c.inside) << c.p.x << "," << c.p.z;
        EXPECT_EQ(cgmIsInConvexPolygonXZ(4, kSquareCw, c.p, 1e-6f), c.inside) << c.p.x << "," << c.p.z;
    }
    // Fewer than three points enclose nothing.
    EXPECT_FALSE(cgmIsInConvexPolygonXZ(1, kSquare, kSquare[0], 1e-6f));
    EXPECT_FALSE(cgmIsInConvexPolygonXZ(2, kSquare, {1, 0, 0}, 1e-6f));
    EXPECT_FALSE(cgmIsInConvexPolygonXZ(0, kSquare, {1, 0, 0}, 1e-6f));
}

TEST(cgmPolygonXZ, NearAndWithin)
{
    // At a vertex's own position: found by the vertex test.
    EXPECT_TRUE(m3dIsNearPolygonXZ(4, kSquare, {2, 0, 2}, 0.0f));
    // Beside an edge, the foot strictly inside it.
    EXPECT_TRUE(m3dIsNearPolygonXZ(4, kSquare, {2.5f, 0, 1}, 0.5f));
    EXPECT_FALSE(m3dIsNearPolygonXZ(4, kSquare, {2.5f, 0, 1}, 0.4f));
    // Beside the closing edge (last point to first).
    EXPECT_TRUE(m3dIsNearPolygonXZ(4, kSquare, {-0.3f, 0, 1}, 0.5f));
    // Diagonally off a corner: no foot inside an edge, too far from the vertex.
    EXPECT_FALSE(m3dIsNearPolygonXZ(4, kSquare, {2.4f, 0, 2.4f}, 0.5f));
    EXPECT_TRUE(m3dIsNearPolygonXZ(4, kSquare, {2.3f, 0, 2.3f}, 0.5f));

    EXPECT_TRUE(m3dIsWithinPolygonXZ(4, kSquare, {1, 0, 1}, 0.0f));
    EXPECT_TRUE(m3dIsWithinPolygonXZ(4, kSquare, {2.5f, 0, 1}, 0.5f));
    EXPECT_FALSE(m3dIsWithinPolygonXZ(4, kSquare, {30, 0, 1}, 0.5f));
    EXPECT_FALSE(m3dIsWithinPolygonXZ(0, kSquare, {1, 0, 1}, 5.0f));
}

TEST(cgmPolygonXZ, ClosestAndDistance)
{
    m3dV closest;
    float d = -1;
    ASSERT_TRUE(m3dClosestOnPolygonXZ({3, 7, 1}, 4, kSquare, &closest, &d));
    EXPECT_NEAR(d, 1.0f, 1e-6f);
    EXPECT_TRUE(m3dV::IsNear(closest, {2, 1, 1}, 1e-6f));   // the edge's height

    // Off a corner two edges are equally near: the later edge wins (the
    // edge 0-1 comes after the closing edge 3-0), so the corner is reached
    // from either and is the same point.
    ASSERT_TRUE(m3dClosestOnPolygonXZ({-1, 0, -1}, 4, kSquare, &closest, &d));
    EXPECT_NEAR(d, 2.0f, 1e-6f);
    EXPECT_TRUE(m3dV::IsNear(closest, {0, 1, 0}, 1e-6f));

    // Far points still find the polygon (at this range float squares cannot
    // tell the side's middle from its corners apart).
    ASSERT_TRUE(m3dClosestOnPolygonXZ({5000, 0, 1}, 4, kSquare, &closest, &d));
    EXPECT_EQ(closest.x, 2.0f);
    EXPECT_NEAR(std::sqrt(d), 4998.0f, 1e-2f);

    ASSERT_TRUE(m3dDistanceToPolygonXZ({1, 9, 1}, 4, kSquare, &closest, &d));
    EXPECT_EQ(d, 0.0f);
    EXPECT_TRUE(m3dV::IsNear(closest, {1, 9, 1}, 0.0f + 1e-7f));
    ASSERT_TRUE(m3dDistanceToPolygonXZ({1, 0, -3}, 4, kSquare, nullptr, &d));
    EXPECT_NEAR(d, 3.0f, 1e-6f);
    EXPECT_FALSE(m3dDistanceToPolygonXZ({1, 0, -3}, 0, kSquare, nullptr, &d));
}
