/*
 * Checks a projector that maps a view window onto a screen rectangle and clips triangles against
 * the window's view volume. One helper sets up the projector and another fills a three-point list,
 * and the tests feed these to the clipping and projecting functions. With this window a point
 * lands at x = 320 + 320 * x / z and y = 240 - 240 * y / z, so at depth z the volume spans -z to z
 * both ways. The expected values follow from that.
 */
#include <gtest/gtest.h>

#include "engine/colgeom/cgm_project.h"

namespace {

// A 90-degree window (-1..1 at near distance 1) onto a 640 x 480 target.
cgmPROJECTOR CgmProjWindow(float farDistance)
{
    cgmPROJECTOR p;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void; after
    // a failure the projector is still returned.
    EXPECT_TRUE(p.SetWindow(1.0f, farDistance, -1.0f, 1.0f, -1.0f, 1.0f, m3dRECT{0.0f, 0.0f, 640.0f, 480.0f}));
    return p;
}

m3dVERTEX_LIST CgmProjTriangle(const m3dV& a, const m3dV& b, const m3dV& c)
{
    m3dVERTEX_LIST t;
    t.count = 3;
    t.points[0] = a;
    t.points[1] = b;
    t.points[2] = c;
    return t;
}

}   // namespace

TEST(CgmProjector, WindowMapsOntoTheTargetAndBuildsItsVolume)
{
    cgmPROJECTOR p = CgmProjWindow(cgmPROJ_NO_FAR);
    EXPECT_FALSE(p.HasFar());
    EXPECT_EQ(p.frustum.planeCount, 5);
    EXPECT_EQ(CgmProjWindow(100.0f).frustum.planeCount, 6);

    // The window's corners land on the target's, at any depth.
    float x = 0, y = 0;
    cgmProjectPoint(p, m3dV{-1.0f, 1.0f, 1.0f}, x, y);
    EXPECT_NEAR(x, 0.0f, 1e-4f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);
    cgmProjectPoint(p, m3dV{10.0f, -10.0f, 10.0f}, x, y);
    EXPECT_NEAR(x, 640.0f, 1e-3f);
    EXPECT_NEAR(y, 480.0f, 1e-3f);
    cgmProjectPoint(p, m3dV{0.0f, 0.0f, 123.0f}, x, y);
    EXPECT_NEAR(x, 320.0f, 1e-3f);
    EXPECT_NEAR(y, 240.0f, 1e-3f);

    // Refused: nothing changed.
    cgmPROJECTOR q = p;
    EXPECT_FALSE(q.SetWindow(0.0f, 10.0f, -1, 1, -1, 1, m3dRECT{0, 0, 10, 10}));
    EXPECT_FALSE(q.SetWindow(1.0f, 10.0f, 1, 1, -1, 1, m3dRECT{0, 0, 10, 10}));
    EXPECT_FALSE(q.SetWindow(1.0f, 10.0f, -1, 1, -1, 1, m3dRECT{0, 0, 0, 10}));
    // The refused calls asked for a far distance of 10, which would have given six planes, so five
    // shows that the old volume survived.
    EXPECT_EQ(q.frustum.planeCount, 5);
    EXPECT_EQ(q.scaleX, p.scaleX);
}

// The result is -1 for a triangle kept whole, 0 for one that was clipped and 1 for one rejected
// with an empty output.
TEST(CgmProjector, TriangleTestRejectsKeepsOrClips)
{
    const cgmPROJECTOR p = CgmProjWindow(100.0f);
    struct CASE {
        const char* name;
        m3dV a, b, c;
        int expected;
    };
    // At depth 5 the window spans -5 to 5: x from -20 to -10 is wholly outside, while -8 to 1
    // crosses the left edge and is clipped.
    const CASE cases[] = {
        {"inside", {-1, -1, 5}, {1, -1, 5}, {-1, 1, 5}, -1},
        {"left of the window", {-20, -1, 5}, {-10, -1, 5}, {-20, 1, 5}, 1},
        {"behind the eye", {-1, -1, -5}, {1, -1, -5}, {-1, 1, -5}, 1},
        {"beyond far", {-1, -1, 200}, {1, -1, 200}, {-1, 1, 200}, 1},
        {"across the near plane", {0, 0, -2}, {0.2f, 0, 4}, {0, 0.2f, 4}, 0},
        {"across the left edge", {-8, 0, 5}, {1, 0, 5}, {1, 1, 5}, 0},
        {"across far", {0, 0, 50}, {1, 0, 150}, {0, 1, 150}, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        m3dVERTEX_LIST out;
        ASSERT_EQ(cgmTriangleTest(CgmProjTriangle(c.a, c.b, c.c), p, out), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(out.count, 0);
            continue;
        }
        ASSERT_GE(out.count, 3);
        if (c.expected == -1) {
            EXPECT_EQ(out.count, 3);
            EXPECT_EQ(out.points[0].x, c.a.x);
            EXPECT_EQ(out.points[2].y, c.c.y);
        }
        // Whatever remains lies in the volume.
        for (int k = 0; k < out.count; ++k)
            for (int i = 0; i < p.frustum.planeCount; ++i)
                EXPECT_GE(p.frustum.planes[i].PointDistance(out.points[k]), -1e-3f) << "point " << k << " plane " << i;
    }
}

TEST(CgmProjector, NearClipKeepsTheFrontPart)
{
    m3dVERTEX_LIST out;
    // One corner behind the near plane: a quadrilateral in front of it.
    ASSERT_EQ(cgmClipNear(CgmProjTriangle({0, 0, 0}, {1, 0, 4}, {0, 1, 4}), 2.0f, out), 1);
    // Both edges from the corner at z = 0 to those at z = 4 are cut halfway, at (0.5, 0, 2) and
    // (0, 0.5, 2); with the two kept corners that makes four points.
    EXPECT_EQ(out.count, 4);
    for (int k = 0; k < out.count; ++k)
        EXPECT_GE(out.points[k].z, 2.0f - 1e-4f);
    // Wholly behind: nothing.
    EXPECT_EQ(cgmClipNear(CgmProjTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}), 2.0f, out), 0);
    EXPECT_EQ(out.count, 0);
}

// True means rejected here, so a false result does not prove that the triangle is visible.
TEST(CgmProjector, BoundsTestRejectsOnlyWhatLiesBeyondOneEdge)
{
    const cgmPROJECTOR p = CgmProjWindow(cgmPROJ_NO_FAR);
    // Beyond the right edge; below; overlapping; straddling the eye plane
    // (cannot be projected, so kept).
    EXPECT_TRUE(cgmProjectBounds(CgmProjTriangle({2, 0, 1}, {3, 0, 1}, {2, 1, 1}), p));
    EXPECT_TRUE(cgmProjectBounds(CgmProjTriangle({0, -2, 1}, {1, -2, 1}, {0, -3, 1}), p));
    EXPECT_FALSE(cgmProjectBounds(CgmProjTriangle({0.5f, 0, 1}, {3, 0, 1}, {2, 1, 1}), p));
    EXPECT_FALSE(cgmProjectBounds(CgmProjTriangle({20, 0, -1}, {30, 0, 1}, {20, 1, 1}), p));

    m3dVERTEX_LIST screen;
    EXPECT_FALSE(cgmProjectPolygon(CgmProjTriangle({0, 0, 0}, {1, 0, 1}, {0, 1, 1}), p, screen));
    ASSERT_TRUE(cgmProjectPolygon(CgmProjTriangle({0, 0, 2}, {1, 0, 1}, {0, 1, 1}), p, screen));
    EXPECT_EQ(screen.count, 3);
    EXPECT_NEAR(screen.points[1].x, 640.0f, 1e-3f);
    // The third coordinate keeps the view depth; only x and y are projected.
    EXPECT_EQ(screen.points[0].z, 2.0f);
}
