#include "engine/m3d/m3d_poly_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

m3dPOLY2 ClipPoly2(std::initializer_list<m3dV2> pts)
{
    m3dPOLY2 p = {};
    for (const m3dV2& v : pts)
        p.points[p.count++] = v;
    return p;
}

m3dPOLY ClipPoly3(std::initializer_list<m3dV> pts)
{
    m3dPOLY p = {};
    for (const m3dV& v : pts)
        p.points[p.count++] = v;
    return p;
}

// A regular polygon of n points around the origin, counter-clockwise.
m3dPOLY2 ClipRound(int n, float r)
{
    m3dPOLY2 p = {};
    p.count = n;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        p.points[i] = {r * std::cos(a), r * std::sin(a)};
    }
    return p;
}

TEST(CgmPolyClip, LineTouchingAtOneVertexIsACopy)
{
    // The triangle's vertex (0, 0) lies on the line x = 0 (a -> b upward),
    // the others left of it.
    const m3dPOLY2 tri = ClipPoly2({{0, 0}, {-2, -1}, {-2, 1}});
    m3dPOLY2 out;
    ASSERT_EQ(cgmClipPolyByLine2D(tri, {0, -5}, {0, 5}, out), -1);
    EXPECT_EQ(std::memcmp(&out, &tri, sizeof(int32_t) + 3 * sizeof(m3dV2)), 0);

    // All right of the line: nothing remains; straddling: cut at x = 0.
    EXPECT_EQ(cgmClipPolyByLine2D(tri, {0, 5}, {0, -5}, out), 1);
    const m3dPOLY2 square = ClipPoly2({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    ASSERT_EQ(cgmClipPolyByLine2D(square, {0, -5}, {0, 5}, out), 0);
    ASSERT_EQ(out.count, 4);
    for (int i = 0; i < out.count; ++i)
        EXPECT_LE(out.points[i].u, 1e-6f);
}

TEST(CgmPolyClip, PlaneClipKeepsOnPlaneVertexAndDropsNearDuplicates)
{
    const m3dV up = {0, 1, 0};
    m3dPOLY out;
    // One vertex on the plane, two behind: only that vertex is emitted.
    EXPECT_EQ(cgmClipPolyByPlane3D(ClipPoly3({{0, 0, 0}, {1, -1, 0}, {-1, -1, 0}}), nullptr, up, out), 1);

    // A vertex 5e-5 in front: the intersections beside it would duplicate it.
    const m3dPOLY nearTri = ClipPoly3({{0, 5e-5f, 0}, {1, -1, 0}, {-1, -1, 0}});
    EXPECT_EQ(cgmClipPolyByPlane3D(nearTri, nullptr, up, out), 1);

    // Through an origin: the square in y = 0 cut by x >= 0.5 keeps its right part.
    const m3dPOLY square = ClipPoly3({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    const m3dV origin = {0.5f, 0, 0};
    ASSERT_EQ(cgmClipPolyByPlane3D(square, &origin, {1, 0, 0}, out), 0);
    ASSERT_EQ(out.count, 4);
    for (int i = 0; i < out.count; ++i)
        EXPECT_GE(out.points[i].x, 0.5f - 1e-6f);
    EXPECT_EQ(cgmClipPolyByPlane3D(square, nullptr, {0, 1, 0}, out), -1);

    // The frustum code's 16-point lists take the same routine.
    m3dVERTEX_LIST list = {};
    list.count = 3;
    list.points[0] = {-1, 0, 0};
    list.points[1] = {1, 0, 0};
    list.points[2] = {0, 0, 2};
    m3dVERTEX_LIST listOut;
    ASSERT_EQ(cgmClipPolyByPlane3D(list, nullptr, {0, 0, 1}, listOut), -1);
    ASSERT_EQ(cgmClipPolyByZNear(list, listOut, 1.0f), 0);
    EXPECT_EQ(listOut.count, 3);
}

TEST(CgmPolyClip, RectangleCornersInEitherOrder)
{
    const m3dPOLY2 tri = ClipPoly2({{-1, -1}, {3, 0}, {0, 3}});
    const m3dPOLY2 rectA = ClipPoly2({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    const m3dPOLY2 rectB = ClipPoly2({{2, 2}, {0, 2}, {0, 0}, {2, 0}});
    m3dPOLY2 a, b;
    ASSERT_EQ(cgmClipPolyByRect2D(tri, rectA, a), 0);
    ASSERT_EQ(cgmClipPolyByRect2D(tri, rectB, b), 0);
    ASSERT_EQ(a.count, b.count);
    for (int i = 0; i < a.count; ++i) {
        EXPECT_EQ(a.points[i].u, b.points[i].u);
        EXPECT_EQ(a.points[i].v, b.points[i].v);
        EXPECT_TRUE(a.points[i].u >= 0 && a.points[i].u <= 2 && a.points[i].v >= 0 && a.points[i].v <= 2);
    }
    const m3dPOLY2 inner = ClipPoly2({{0.5f, 0.5f}, {1, 0.5f}, {1, 1}});
    EXPECT_EQ(cgmClipPolyByRect2D(inner, rectB, a), -1);
    const m3dV2 far[3] = {{5, 5}, {6, 5}, {6, 6}};
    EXPECT_EQ(cgmClipTriangleByRect2D(far, rectA, a), 1);
}

TEST(CgmPolyClip, ConvexClipOfTwoSquares)
{
    const m3dPOLY2 a = ClipPoly2({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    const m3dPOLY2 b = ClipPoly2({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
    m3dPOLY2 out;
    ASSERT_EQ(cgmClipPolyByConvex2D(a, b, out), 0);
    EXPECT_EQ(out.count, 4);
    EXPECT_NEAR(out.GetArea(), 1.0f, 1e-5f);
    const m3dPOLY2 away = ClipPoly2({{5, 5}, {6, 5}, {6, 6}});
    EXPECT_EQ(cgmClipPolyByConvex2D(a, away, out), 1);
}

TEST(CgmPolyClip, PointTests)
{
    // A long edge from (0, 0) to (100, 0): a point 0.002 below forms twice
    // the area 0.2 with it, the limit of the tolerance.
    const m3dPOLY2 ccw = ClipPoly2({{0, 0}, {100, 0}, {100, 10}, {0, 10}});
    EXPECT_TRUE(cgmPointInConvexPoly2D(ccw, {50, -0.0019f}, 0.2f));
    EXPECT_FALSE(cgmPointInConvexPoly2D(ccw, {50, -0.0021f}, 0.2f));
    EXPECT_FALSE(cgmPointInConvexPoly2D(ccw, {50, -0.0021f}, 0.0f));
    m3dPOLY2 cw = ccw;
    cw.Reverse();
    EXPECT_TRUE(cgmPointInConvexPoly2D(cw, {50, 5}, 0.0f));
    EXPECT_FALSE(cgmPointInConvexPoly2D(cw, {150, 5}, 0.0f));

    // The first three points in a line: the outline gives the winding, so a
    // clockwise outline still holds its inside; one without area holds
    // nothing.
    const m3dPOLY2 cwStraight = ClipPoly2({{0, 0}, {0, 1}, {0, 2}, {2, 2}, {2, 0}});
    EXPECT_TRUE(cgmPointInConvexPoly2D(cwStraight, {1, 1}, 0.0f));
    EXPECT_FALSE(cgmPointInConvexPoly2D(cwStraight, {3, 1}, 0.0f));
    EXPECT_FALSE(cgmPointInConvexPoly2D(ClipPoly2({{0, 0}, {1, 1}, {2, 2}}), {1, 1}, 0.1f));

    const m3dV2 tri[3] = {{0, 0}, {0, 2}, {2, 0}};   // clockwise
    EXPECT_TRUE(cgmPointInTriangle2D(tri, {0.5f, 0.5f}, 1e-6f));
    EXPECT_TRUE(cgmPointInTriangle2D(tri, {1, 1}, 1e-6f));
    EXPECT_FALSE(cgmPointInTriangle2D(tri, {1.01f, 1.01f}, 1e-6f));
    const m3dV2 flat[3] = {{0, 0}, {1, 0}, {2, 0}};
    EXPECT_FALSE(cgmPointInTriangle2D(flat, {5, 5}, 1e-6f));

    EXPECT_EQ(cgmSideOfLine({0, 0}, {-1, 1}, {0, 1}, 0.0f), 1);
    EXPECT_EQ(cgmSideOfLine({0, 0}, {1, 1}, {0, 1}, 0.0f), -1);
    EXPECT_EQ(cgmSideOfLineXZ({0, 9, 0}, {1, -9, 1}, {0, 0, 1}, 0.0f), -1);

    const m3dPOLY wall = ClipPoly3({{0, 0, 0}, {0, 0, 2}, {0, 2, 2}, {0, 2, 0}});   // in x = 0
    EXPECT_TRUE(cgmPointInPoly3D(wall, {0, 1, 1}, nullptr, 1e-6f));
    EXPECT_FALSE(cgmPointInPoly3D(wall, {0, 3, 1}, nullptr, 1e-6f));

    EXPECT_EQ(cgmOutcode2D({-1, 5}, 0, 0, 2, 2), 1 | 2);
    EXPECT_EQ(cgmOutcode2D({3, -1}, 0, 0, 2, 2), 4 | 8);
}

TEST(CgmPolyClip, SegmentClips)
{
    m3dV a = {0, 0, 0.5f}, b = {0, 0, 5};
    EXPECT_EQ(cgmClipSegmentByZ(a, b, 0, 2), 1);   // upper end above: rejected, not cut
    a = {0, 0, 3};
    b = {2, 0, -1};
    ASSERT_EQ(cgmClipSegmentByZ(a, b, 1, 4), 0);   // ends reordered, lower one moved up
    EXPECT_FLOAT_EQ(a.z, 1.0f);
    EXPECT_FLOAT_EQ(a.x, 1.0f);
    EXPECT_EQ(cgmClipSegmentByZ(a, b, 0, 4), -1);

    const m3dPOLY2 rect = ClipPoly2({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    m3dV2 oa, ob;
    ASSERT_EQ(cgmClipSegmentByRect2D({-1, 1}, {3, 1}, rect, oa, ob), 0);
    EXPECT_FLOAT_EQ(oa.u, 0.0f);
    EXPECT_FLOAT_EQ(ob.u, 2.0f);
    EXPECT_EQ(cgmClipSegmentByRect2D({0.5f, 0.5f}, {1, 1}, rect, oa, ob), -1);
    EXPECT_EQ(cgmClipSegmentByRect2D({-1, 3}, {3, 3}, rect, oa, ob), 1);

    // Depth in 1 / z: halfway in screen space between depths 1 and 3 is 1.5.
    m3dV da, db;
    ASSERT_EQ(cgmClipSegmentByRectDepth({-2, 1, 1}, {2, 1, 3}, ClipPoly2({{0, 0}, {0, 0}, {4, 4}}), da, db), 0);
    EXPECT_NEAR(da.z, 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(db.z, 3.0f);
}

TEST(CgmPolyClip, RemoveDuplicates)
{
    m3dPOLY2 square = ClipPoly2({{0, 0}, {1, 0}, {1, 0.005f}, {1, 1}, {0, 1}});
    EXPECT_TRUE(cgmRemoveDuplicates2D(square));
    EXPECT_EQ(square.count, 4);
    m3dPOLY2 collapse = ClipPoly2({{0, 0}, {1, 0}, {1.001f, 0}, {0.001f, 0.001f}});
    EXPECT_FALSE(cgmRemoveDuplicates2D(collapse));
    EXPECT_EQ(collapse.count, 2);
    m3dPOLY box = ClipPoly3({{0, 0, 0}, {0, 0, 0.001f}, {1, 0, 0}, {1, 0, 1}});
    EXPECT_TRUE(cgmRemoveDuplicates3D(box));
    EXPECT_EQ(box.count, 3);
}

TEST(CgmPolyClip, CountsBeyondTheBufferGiveNothing)
{
    m3dPOLY2 big = ClipRound(20, 1.0f);
    m3dPOLY2 out;
    big.count = 21;
    EXPECT_EQ(cgmClipPolyByLine2D(big, {0, -5}, {0, 5}, out), 1);
    EXPECT_EQ(out.count, 0);
    EXPECT_FALSE(cgmPointInConvexPoly2D(big, {0, 0}, 0.0f));
    big.count = -3;
    EXPECT_EQ(cgmClipPolyByRect2D(big, ClipPoly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), out), 1);

    // A full 20-point outline cut by a line through it needs 21 points when
    // the line keeps all but one vertex: refused, and nothing written past
    // the output, whose guard after it keeps its bytes.
    struct GUARDED {
        m3dPOLY2 poly;
        uint32_t guard;
    } guarded;
    guarded.guard = 0xA5A5A5A5u;
    const m3dPOLY2 full = ClipRound(20, 1.0f);
    EXPECT_EQ(cgmClipPolyByLine2D(full, {0.99f, -1}, {0.99f, 1}, guarded.poly), 1);
    EXPECT_EQ(guarded.poly.count, 0);
    EXPECT_EQ(guarded.guard, 0xA5A5A5A5u);

    // Every reader of a polygon refuses one of more than 20 points: clips
    // give nothing, tests answer outside, duplicate removal keeps nothing.
    m3dPOLY2 over2 = ClipRound(20, 1.0f);
    over2.count = 21;
    m3dPOLY over3;
    over3.count = 20;
    for (int i = 0; i < 20; ++i)
        over3.points[i] = {over2.points[i].u, over2.points[i].v, 1.0f};
    over3.count = 21;
    const m3dPOLY2 square = ClipPoly2({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}});
    out.count = 5;
    EXPECT_EQ(cgmClipPolyByConvex2D(over2, square, out), 1);
    EXPECT_EQ(out.count, 0);
    out.count = 5;
    EXPECT_EQ(cgmClipPolyByRect2D(over2, square, out), 1);
    EXPECT_EQ(out.count, 0);
    m3dPOLY out3over;
    out3over.count = 5;
    EXPECT_EQ(cgmClipPolyByPlane3D(over3, nullptr, {0, 0, 1}, out3over), 1);
    EXPECT_EQ(out3over.count, 0);
    out3over.count = 5;
    EXPECT_EQ(cgmClipPolyByZNear(over3, out3over, 0.0f), 1);
    EXPECT_EQ(out3over.count, 0);
    out3over.count = 5;
    EXPECT_EQ(cgmClipPolyByZFar(over3, out3over, 2.0f), 1);
    EXPECT_EQ(out3over.count, 0);
    EXPECT_FALSE(cgmPointInConvexPolyXY(over3, {0, 0, 1}, 0.0f));
    EXPECT_FALSE(cgmPointInPoly3D(over3, {0, 0, 1}, nullptr, 0.0f));
    EXPECT_FALSE(cgmRemoveDuplicates2D(over2));
    EXPECT_FALSE(cgmRemoveDuplicates3D(over3));

    m3dPOLY full3;
    full3.count = 20;
    for (int i = 0; i < 20; ++i)
        full3.points[i] = {full.points[i].u, 0.0f, full.points[i].v};
    m3dPOLY out3;
    EXPECT_EQ(cgmClipPolyByPlane3D(full3, nullptr, {-1, 0, 0}, out3), 0);   // x <= 0 half: fits
    const m3dV edge = {0.99f, 0, 0};
    EXPECT_EQ(cgmClipPolyByPlane3D(full3, &edge, {-1, 0, 0}, out3), 1);   // all but one vertex: 21 points
    EXPECT_EQ(out3.count, 0);
}

}   // namespace
