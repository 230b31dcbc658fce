/*
 * Checks three routines on small point arrays: placing points round a circle, finding the nearest
 * point, and telling on which side of a plane a group lies.
 */
#include "engine/m3d/m3d_point_set.h"

#include <gtest/gtest.h>

TEST(m3dPointSet, PointsOnCircle)
{
    m3dV pts[4];
    m3dPointsOnCircle({1, 2, 3}, {0, 1, 0}, 2.0f, 4, pts);
    for (int i = 0; i < 4; ++i) {
        m3dV d = pts[i] - m3dV{1, 2, 3};
        EXPECT_NEAR(d.Length(), 2.0f, 1e-5f);
        EXPECT_NEAR(d.y, 0.0f, 1e-5f);
        // The index wraps, so the step from the last point back to the first is checked as well.
        m3dV next = pts[(i + 1) % 4] - m3dV{1, 2, 3};
        EXPECT_NEAR(m3dV::AngleDeg(d, next), 90.0f, 1e-3f);
    }
    // A non-unit axis gives the same circle.
    m3dV long_axis[4];
    m3dPointsOnCircle({1, 2, 3}, {0, 5, 0}, 2.0f, 4, long_axis);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(m3dV::IsNear(long_axis[i], pts[i], 1e-5f));
}

TEST(m3dPointSet, NearestPoint)
{
    m3dV pts[] = {{5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 3, 0}};
    EXPECT_EQ(m3dNearestPoint(4, pts, {0, 0, 0}), 1);   // first of equal distances
    EXPECT_EQ(m3dNearestPoint(4, pts, {0, 2, 0}), 3);
    EXPECT_EQ(m3dNearestPoint(0, pts, {0, 0, 0}), -1);
}

TEST(m3dPointSet, PlaneSide)
{
    const m3dV o = {0, 0, 0}, n = {0, 1, 0};
    m3dV onPlane[] = {{1, 0, 0}, {2, 0, 5}, {0, 0, 0}, {3, 0, 3}, {9, 0, 9}};
    // Points exactly on the plane count as in front, which gives -1; 1 means the whole group is
    // behind, and 0 means it is mixed.
    EXPECT_EQ(m3dPlaneSide(o, n, 5, onPlane), -1);
    m3dV below[] = {{1, -1, 0}, {2, -3, 5}, {0, -0.5f, 0}, {3, -2, 3}, {9, -1, 9}};
    EXPECT_EQ(m3dPlaneSide(o, n, 5, below), 1);
    // The one point on the other side is the last, outside the groups of four.
    below[4].y = 0.0f;
    EXPECT_EQ(m3dPlaneSide(o, n, 5, below), 0);
    below[4].y = -1.0f;
    // The last point is behind again, so the one now in front sits within the first four.
    below[1].y = 2.0f;
    EXPECT_EQ(m3dPlaneSide(o, n, 5, below), 0);
}
