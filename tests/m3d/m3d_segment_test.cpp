/*
 * Checks line and segment functions against answers worked out by hand: distances and closest
 * points, crossings in space, in 2D and on the xz plane, and projection along y. Larger groups of
 * cases sit in tables whose loops run several related functions on the same row, so a row also
 * shows where a line and a segment differ. Outputs are often preset to values no case expects,
 * such as -1 or {9, 9, 9}, so that a result left unwritten shows up. The tests share two constant
 * points and one compare helper, and none depends on another having run.
 */
#include "engine/m3d/m3d_segment.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The tolerance applies to each axis separately, so a failure names the component that is off. The
// what text identifies the table row or the check.
void ExpectNearV(const m3dV& got, const m3dV& want, const char* what, float eps = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
    EXPECT_NEAR(got.z, want.z, eps) << what;
}

const m3dV kO = {0, 0, 0};
// Length 10 along x makes the expected segment parameter easy to read: the closest point at x = 6
// has t = 0.6.
const m3dV kX10 = {10, 0, 0};

}   // namespace

TEST(m3dLines, PointToLineAndSegment)
{
    // The offsets form 3-4-5 triangles where clamping matters. {13, 0, 4} is 4 from the endless
    // line, but the segment stops at x = 10, leaving 3 along x and 4 along z, hence 5 with t = 1.
    struct {
        m3dV p;
        float lineDist;
        m3dV lineClosest;
        float segDist;
        m3dV segClosest;
        float segT;
    } cases[] = {
        {{0, 5, 0}, 5, {0, 0, 0}, 5, {0, 0, 0}, 0},
        {{-3, 4, 0}, 4, {-3, 0, 0}, 5, {0, 0, 0}, 0},   // the line is not clamped, the segment is
        {{13, 0, 4}, 4, {13, 0, 0}, 5, {10, 0, 0}, 1},
        {{6, -2, 0}, 2, {6, 0, 0}, 2, {6, 0, 0}, 0.6f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(m3dLineDistance(c.p, kO, kX10), c.lineDist, 1e-4f);
        m3dV closest;
        EXPECT_NEAR(m3dLineClosestPoint(c.p, kO, kX10, &closest), c.lineDist, 1e-4f);
        ExpectNearV(closest, c.lineClosest, "line");

        float dist = -1, t = -1;
        // The limit of 100 is far above each distance in the table, so this call must succeed. It
        // is an ASSERT because the checks below read its outputs.
        ASSERT_TRUE(m3dSegClosestPoint(c.p, kO, kX10, 100.0f, &dist, &closest, &t));
        EXPECT_NEAR(dist, c.segDist, 1e-4f);
        ExpectNearV(closest, c.segClosest, "segment");
        EXPECT_NEAR(t, c.segT, 1e-6f);
        // The limit is strict: exactly the distance is not within it.
        m3dV untouched = {7, 7, 7};
        EXPECT_FALSE(m3dSegClosestPoint(c.p, kO, kX10, c.segDist, &dist, &untouched, nullptr));
        ExpectNearV(untouched, {7, 7, 7}, "written on failure");
    }
    // A line through one point measures to that point instead of dividing by zero.
    EXPECT_NEAR(m3dLineDistance({3, 4, 0}, kO, kO), 5.0f, 1e-5f);
    m3dV closest;
    EXPECT_NEAR(m3dLineClosestPoint({3, 4, 0}, kO, kO, &closest), 5.0f, 1e-5f);
    ExpectNearV(closest, kO, "point-like line");
}

TEST(m3dLines, SegmentToSegment)
{
    // In the parallel row every x from 3 to 4 is equally near, so the expected points pin down
    // which pair is chosen. In the "both clamped" row the nearest ends are (0, 0, 0) and (-1, 3,
    // 0), giving sqrt(1 + 9) = 3.1622777.
    struct {
        m3dV a, b, c, d;
        float dist;
        m3dV onAB, onCD;
        const char* what;
    } cases[] = {
        {kO, kX10, {3, 1, 0}, {4, 1, 0}, 1, {3, 0, 0}, {3, 1, 0}, "parallel: c's projection"},
        {kO, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, 1, {1, 0, 0}, {1, 0, 1}, "crossing over"},
        {kO, {2, 0, 0}, {4, -1, 0}, {4, 1, 0}, 2, {2, 0, 0}, {4, 0, 0}, "beyond b"},
        {kO, {2, 0, 0}, {-1, 3, 0}, {-1, 5, 0}, 1.0f * 3.1622777f, {0, 0, 0}, {-1, 3, 0}, "both clamped"},
        {kO, kO, {3, 1, 0}, {3, -1, 0}, 3, kO, {3, 0, 0}, "ab is a point"},
        {kO, kX10, {4, 2, 0}, {4, 2, 0}, 2, {4, 0, 0}, {4, 2, 0}, "cd is a point"},
        {kO, kX10, {12, 0, 0}, {20, 0, 0}, 2, {10, 0, 0}, {12, 0, 0}, "collinear, apart"},
    };
    for (const auto& c : cases) {
        float dist = -1;
        m3dV p, q;
        ASSERT_TRUE(m3dSegSegClosest(c.a, c.b, c.c, c.d, 100.0f, &dist, &p, &q)) << c.what;
        EXPECT_NEAR(dist, c.dist, 1e-4f) << c.what;
        ExpectNearV(p, c.onAB, c.what);
        ExpectNearV(q, c.onCD, c.what);
        // A limit 0.1% under the true distance must fail. The margin keeps rounding from deciding
        // the result, and it works because no row has distance 0.
        EXPECT_FALSE(m3dSegSegClosest(c.a, c.b, c.c, c.d, c.dist * 0.999f, &dist, &p, &q)) << c.what;
        // The same pair the other way round gives the same distance.
        ASSERT_TRUE(m3dSegSegClosest(c.c, c.d, c.a, c.b, 100.0f, &dist, nullptr, nullptr)) << c.what;
        // Just the distance is compared after the swap: for parallel segments another, equally
        // near pair of points would also be correct.
        EXPECT_NEAR(dist, c.dist, 1e-4f) << c.what;
    }
}

TEST(m3dLines, LineToLine)
{
    EXPECT_NEAR(m3dLineLineDistance(kO, kX10, {5, -1, 3}, {5, 1, 3}), 3.0f, 1e-5f);     // skew
    EXPECT_NEAR(m3dLineLineDistance(kO, kX10, {-50, 2, 0}, {50, 2, 0}), 2.0f, 1e-5f);   // parallel
    EXPECT_NEAR(m3dLineLineDistance(kO, kX10, {3, -1, 0}, {3, 1, 0}), 0.0f, 1e-5f);     // crossing
}

TEST(m3dLines, Intersect3D)
{
    // Both functions treat ab as an endless line; m3dSegIntersect3D limits cd alone. That is why
    // the row with b at x = 1 still meets cd at x = 30, while cd running from y = 2 to y = 1 is
    // missed.
    struct {
        m3dV a, b, c, d;
        bool lines, segment;
        m3dV at;
        const char* what;
    } cases[] = {
        {kO, kX10, {3, -1, 0}, {3, 1, 0}, true, true, {3, 0, 0}, "crossing in x,y"},
        {kO, kX10, {3, 0, -1}, {3, 0, 1}, true, true, {3, 0, 0}, "crossing in x,z"},
        {{0, 0, 0}, {0, 10, 0}, {0, 3, -1}, {0, 3, 1}, true, true, {0, 3, 0}, "crossing in y,z"},
        {kO, kX10, {3, 2, 0}, {3, 1, 0}, true, false, {3, 0, 0}, "off segment cd"},
        {kO, {1, 0, 0}, {30, -1, 0}, {30, 1, 0}, true, true, {30, 0, 0}, "a and b act as a line"},
        {kO, kX10, {3, -1, 1}, {3, 1, 1}, false, false, {}, "skew"},
        {kO, kX10, {0, 1, 0}, {10, 1, 0}, false, false, {}, "parallel"},
        {kO, kO, {3, -1, 0}, {3, 1, 0}, false, false, {}, "a point is no line"},
    };
    for (const auto& c : cases) {
        m3dV out = {9, 9, 9};
        EXPECT_EQ(m3dLineIntersect3D(c.a, c.b, c.c, c.d, out), c.lines) << c.what;
        if (c.lines)
            ExpectNearV(out, c.at, c.what);
        // Reset so that the point found by the line call cannot pass for the segment call's
        // answer.
        out = {9, 9, 9};
        EXPECT_EQ(m3dSegIntersect3D(c.a, c.b, c.c, c.d, out), c.segment) << c.what;
        if (c.segment)
            ExpectNearV(out, c.at, c.what);
    }
}

TEST(m3dLines, Intersect3DCoplanar)
{
    // The tilted row lies in the plane x = z, which is not square to any axis, so a solution that
    // works in a single fixed coordinate plane is not enough.
    struct {
        m3dV a, b, c, d;
        bool meet;
        m3dV at;
        const char* what;
    } cases[] = {
        {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, true, {1, 1, 0}, "diagonals"},
        {kO, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, true, {3, 0, 0}, "beyond b"},
        {kO, {1, 0, 1}, {3, -1, 3}, {3, 1, 3}, true, {3, 0, 3}, "a tilted plane"},
        {kO, kX10, {3, -1, 1}, {3, 1, 1}, false, {}, "skew"},
        {kO, kX10, {0, 1, 0}, {10, 1, 0}, false, {}, "parallel"},
    };
    for (const auto& c : cases) {
        m3dV out = {9, 9, 9};
        EXPECT_EQ(m3dLineIntersect3DCoplanar(c.a, c.b, c.c, c.d, out, 1e-3f), c.meet) << c.what;
        if (c.meet)
            ExpectNearV(out, c.at, c.what);
    }
}

TEST(m3dLines, ProjectOnPlaneY)
{
    m3dV out;
    ASSERT_TRUE(m3dProjectOnPlaneY({3, 10, 4}, {0, 2, 0}, {0, 1, 0}, &out));
    ExpectNearV(out, {3, 2, 4}, "level plane");
    // The plane is y = x. Moving straight up from (2, 0, 0) gives (2, 2, 0), whereas a
    // perpendicular projection would give (1, 1, 0).
    ASSERT_TRUE(m3dProjectOnPlaneY({2, 0, 0}, {0, 0, 0}, {-0.70710678f, 0.70710678f, 0}, &out));
    ExpectNearV(out, {2, 2, 0}, "slope");
    out = {9, 9, 9};
    EXPECT_FALSE(m3dProjectOnPlaneY({3, 10, 4}, {0, 2, 0}, {1, 0, 0}, &out));
    // A nearly vertical plane is refused too. Dividing by a normal y of 5e-5 would put the point
    // at about y = -59998.
    EXPECT_FALSE(m3dProjectOnPlaneY({3, 10, 4}, {0, 2, 0}, {1, 5e-5f, 0}, &out));
    ExpectNearV(out, {9, 9, 9}, "vertical plane");
}

TEST(m3dLines, GroundPlane)
{
    float dist = -1;
    m3dV closest;
    // The point's height of 100 does not count towards the distance. The closest point takes a's
    // height, 1, and not the interpolated height of 2 at the middle.
    ASSERT_TRUE(m3dSegDistanceXZ({5, 100, 0}, {0, 1, 0}, {10, 3, 0}, 1.0f, &dist, &closest));
    EXPECT_NEAR(dist, 0.0f, 1e-6f);
    ExpectNearV(closest, {5, 1, 0}, "a's height");
    // Here a distance equal to the limit is accepted, unlike in m3dSegClosestPoint.
    ASSERT_TRUE(m3dSegDistanceXZ({5, 0, 3}, {0, 0, 0}, {10, 0, 0}, 3.0f, &dist, nullptr));   // equal counts
    EXPECT_NEAR(dist, 3.0f, 1e-6f);
    EXPECT_FALSE(m3dSegDistanceXZ({5, 0, 3}, {0, 0, 0}, {10, 0, 0}, 2.9f, &dist, nullptr));

    m3dV out = {9, 9, 9};
    // The lines run at heights 5 and 7 and still cross, since only x and z matter; the result's y
    // is 0.
    ASSERT_TRUE(m3dLineIntersectXZ({0, 5, 0}, {2, 5, 2}, {0, 7, 2}, {2, 7, 0}, &out));
    ExpectNearV(out, {1, 0, 1}, "line crossing");
    ASSERT_TRUE(m3dSegIntersectXZ({0, 5, 0}, {2, 5, 2}, {0, 7, 2}, {2, 7, 0}, &out));
    ExpectNearV(out, {1, 0, 1}, "segment crossing");
    // The lines would cross at x = 1, z = 1, but the second segment already ends at x = 0.5, z =
    // 1.5.
    EXPECT_FALSE(m3dSegIntersectXZ({0, 0, 0}, {2, 0, 2}, {0, 0, 2}, {0.5f, 0, 1.5f}, &out));
}

TEST(m3dLines, Intersect2D)
{
    // The at column is the crossing of the endless lines, so it is filled in even where the
    // segments miss each other.
    struct {
        m3dV2 a, b, c, d;
        bool lines, segments;
        m3dV2 at;
        const char* what;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, true, {1, 1}, "diagonals"},
        {{0, 0}, {1, 1}, {0, 2}, {2, 0}, true, true, {1, 1}, "at b, within the widened rectangle"},
        {{0, 0}, {0.5f, 0.5f}, {0, 2}, {2, 0}, true, false, {1, 1}, "beyond b"},
        {{0, 0}, {2, 2}, {0, 2}, {0.5f, 1.5f}, true, false, {1, 1}, "beyond d"},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, false, {}, "parallel"},
    };
    for (const auto& c : cases) {
        m3dV2 out = {9, 9};
        EXPECT_EQ(m3dLineIntersect2D(c.a, c.b, c.c, c.d, out), c.lines) << c.what;
        if (c.lines) {
            EXPECT_NEAR(out.u, c.at.u, 1e-5f) << c.what;
            EXPECT_NEAR(out.v, c.at.v, 1e-5f) << c.what;
        }
        out = {9, 9};
        // Only the return value is checked for segments.
        EXPECT_EQ(m3dSegIntersect2D(c.a, c.b, c.c, c.d, out), c.segments) << c.what;
    }
}

TEST(m3dLines, PointToLine2D)
{
    // Looking from a to b along +u, a point on the +v side has a negative signed distance: {1, 2}
    // gives -2 and {1, -2} gives 2. When a equals b there is no side, and the plain distance
    // sqrt(4 + 9) is expected with a positive sign.
    struct {
        m3dV2 p, a, b;
        float segDistSq, t, lineDist, signedDist;
    } cases[] = {
        {{1, 2}, {0, 0}, {4, 0}, 4, 0.25f, 2, -2},
        {{1, -2}, {0, 0}, {4, 0}, 4, 0.25f, 2, 2},
        {{-3, 4}, {0, 0}, {4, 0}, 25, 0, 4, -4},
        {{7, 4}, {0, 0}, {4, 0}, 25, 1, 4, -4},
        {{3, 4}, {1, 1}, {1, 1}, 13, 0, 3.6055513f, 3.6055513f},   // a point: distances to a
    };
    for (const auto& c : cases) {
        m3dV2 closest;
        float t = -1;
        EXPECT_NEAR(m3dSegClosestPoint2DSq(c.p, c.a, c.b, &closest, &t), c.segDistSq, 1e-4f);
        EXPECT_NEAR(t, c.t, 1e-6f);
        EXPECT_NEAR(m3dSegClosestPoint2D(c.p, c.a, c.b, nullptr, nullptr), std::sqrt(c.segDistSq), 1e-4f);
        EXPECT_NEAR(m3dLineDistance2D(c.p, c.a, c.b), c.lineDist, 1e-4f);
        EXPECT_NEAR(m3dLineSignedDistance2D(c.p, c.a, c.b), c.signedDist, 1e-4f);
    }
}
