/*
 * Tests m3dBOX with tables of hand-worked cases, many of them on the unit box, so an expected
 * number can be checked on paper. IntersectRay and SphereTest share one result code: 0 for a miss,
 * 1 for a hit from outside, 2 for an origin or centre inside. They share one face numbering too: 0
 * is z min, 1 x max, 2 z max, 3 x min, 4 y min, 5 y max. Their outputs start at values no answer
 * has, which shows whether a miss wrote to them. The last test ties the face, corner and edge
 * tables to one another.
 */
#include "engine/m3d/m3d_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

static const m3dBOX kUnit = {{0, 0, 0}, {1, 1, 1}};

TEST(m3dBOX, ClipSegmentTable)
{
    // A segment is kept where its spans inside the three slabs overlap. Fourth row: x is inside
    // from t = 2/3 but z only until t = 1/3, a miss. Last row: both limits are t = 1/2, and that
    // single point counts as a hit with equal ends.
    struct {
        m3dV a, b;
        bool hit;
        m3dV outA, outB;
    } cases[] = {
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true, {0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}},
        {{-1, 2, 0}, {2, 2, 0}, false, {}, {}},
        {{0.2f, 0.3f, 0.4f}, {0.8f, 0.7f, 0.6f}, true, {0.2f, 0.3f, 0.4f}, {0.8f, 0.7f, 0.6f}},
        {{2, 0.5f, 0.5f}, {0.5f, 0.5f, 2}, false, {}, {}},                  // passes the corner region outside
        {{-1, -1, 0.5f}, {3, 3, 0.5f}, true, {0, 0, 0.5f}, {1, 1, 0.5f}},   // diagonal through edges
        {{1.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, true, {1, 0.5f, 1}, {1, 0.5f, 1}},   // grazes an edge
    };
    for (const auto& c : cases) {
        m3dV oa, ob;
        bool hit = kUnit.ClipSegment(c.a, c.b, oa, ob);
        ASSERT_EQ(hit, c.hit) << c.a.x << "," << c.a.y << "," << c.a.z;
        if (!hit)
            continue;
        EXPECT_TRUE(m3dV::IsNear(oa, c.outA, 1e-5f));
        EXPECT_TRUE(m3dV::IsNear(ob, c.outB, 1e-5f));
    }
}

TEST(m3dBOX, ClipSegmentReadsAnInvertedBoxInOrder)
{
    m3dBOX inverted = {{1, 1, 1}, {0, 0, 0}};
    m3dV oa, ob;
    ASSERT_TRUE(inverted.ClipSegment({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, oa, ob));
    EXPECT_TRUE(m3dV::IsNear(oa, {0, 0.5f, 0.5f}, 1e-6f));
}

TEST(m3dBOX, ClipClassifiesAndIntersects)
{
    m3dBOX out;
    // The codes here are -1 for the box against itself, 0 for an overlap in part and 1 for boxes
    // apart, unlike those of the ray queries.
    EXPECT_EQ(kUnit.Clip(kUnit, &out), -1);
    EXPECT_TRUE(m3dV::IsNear(out.min, kUnit.min, 1e-7f) && m3dV::IsNear(out.max, kUnit.max, 1e-7f));

    // The boxes share just the plane x = 1, which counts as an overlap; a null output asks for the
    // code alone.
    m3dBOX touching = {{1, 0, 0}, {2, 1, 1}};
    EXPECT_EQ(kUnit.Clip(touching, nullptr), 0);

    m3dBOX partial = {{0.5f, -1, 0.5f}, {3, 0.5f, 0.7f}};
    EXPECT_EQ(kUnit.Clip(partial, &out), 0);
    EXPECT_TRUE(m3dV::IsNear(out.min, {0.5f, 0, 0.5f}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(out.max, {1, 0.5f, 0.7f}, 1e-7f));

    m3dBOX apart = {{0, 0, 1.5f}, {1, 1, 2}};
    out = apart;
    EXPECT_EQ(kUnit.Clip(apart, &out), 1);
    EXPECT_EQ(out.min.z, 1.5f);   // not written
}

TEST(m3dBOX, GrowthAndContainment)
{
    m3dBOX b;
    b.Reset();
    b.AddPoint({1, 2, 3});
    EXPECT_TRUE(m3dV::IsNear(b.min, {1, 2, 3}, 0.0f + 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.max, {1, 2, 3}, 0.0f + 1e-7f));
    // A bound takes an equal or unordered coordinate: -0 replaces +0, and a
    // NaN replaces both bounds of its axis (a broken point shows).
    m3dBOX z = {{0, 0, 0}, {0, 0, 0}};
    z.AddPoint({-0.0f, std::nanf(""), 0.5f});
    EXPECT_TRUE(std::signbit(z.min.x));
    EXPECT_TRUE(std::signbit(z.max.x));
    EXPECT_TRUE(std::isnan(z.min.y));
    EXPECT_TRUE(std::isnan(z.max.y));
    EXPECT_EQ(z.min.z, 0.0f);
    EXPECT_EQ(z.max.z, 0.5f);

    // Contains allows a small margin outside the faces: 0.00005 past x = 1 is still in, 0.0002 is
    // out.
    EXPECT_TRUE(kUnit.Contains({1.00005f, 0.5f, 0.5f}));
    EXPECT_FALSE(kUnit.Contains({1.0002f, 0.5f, 0.5f}));

    m3dV pts[] = {{1, 7, 1}, {1.2f, -3, 4}};
    m3dBOX xz = {{0, 5, 0}, {0, 6, 0}};
    // x and z are rebuilt from the points, not grown, so the old 0 is gone. x spans 1 to 1.2, less
    // than 0.5, and max moves to 1 + 0.5; z spans 3 and stays.
    xz.SetXZFromPoints(pts, 2, 0.5f);
    EXPECT_FLOAT_EQ(xz.min.x, 1.0f);
    EXPECT_FLOAT_EQ(xz.max.x, 1.5f);   // widened to the minimum extent
    EXPECT_FLOAT_EQ(xz.max.z, 4.0f);
    EXPECT_EQ(xz.min.y, 5.0f);   // y untouched
    EXPECT_EQ(xz.max.y, 6.0f);
}

TEST(m3dBOX, FromTransformedBoxBoundsTheTurnedCorners)
{
    m3dMATR M;
    M.SetRotationZDeg(45.0f);
    M.Translate(10, 0, 0, 2);
    m3dBOX out;
    kUnit.FromTransformedBox(M, out);
    // With h = 0.7071 the turn takes (1, 0) to (h, h), (1, 1) to (0, 2h) and (0, 1) to (-h, h);
    // the shift of 10 comes after it. The bounds enclose the turned corners, so the result is
    // larger than the box.
    float h = std::sqrt(2.0f) * 0.5f;
    EXPECT_TRUE(m3dV::IsNear(out.min, {10 - h, 0, 0}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(out.max, {10 + h, 2 * h, 1}, 1e-5f));
    m3dV c[8];
    kUnit.GetCorners(c);
    EXPECT_TRUE(m3dV::IsNear(c[2], {1, 1, 0}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(c[7], {0, 1, 1}, 1e-7f));
}

TEST(m3dBOX, IntersectRayTable)
{
    // hit, dist and face are compared when result is not 0, so misses leave them empty. An origin
    // inside gives the origin itself, distance 0 and face 0, even with maxDist 0.
    struct {
        const char* what;
        m3dV origin, dir;
        // The limit applies to the entry point: the slanted ray from (3, 0.5, 1.5) meets x = 1 at
        // (3 - 1) / 0.8 = 2.5, a hit within 100 and a miss within 2.
        float maxDist;
        int result;
        m3dV hit;
        float dist;
        // The face is the one whose slab is entered last. In the diagonal row x = 0 is crossed at
        // 0.5 / 0.6 = 0.83 and z = 0 at 1 / 0.8 = 1.25, so face 0 is reported.
        int face;
    } cases[] = {
        {"front along +z", {0.5f, 0.5f, -5}, {0, 0, 1}, 100, 1, {0.5f, 0.5f, 0}, 5, 0},
        {"beyond maxDist", {0.5f, 0.5f, -5}, {0, 0, 1}, 4, 0, {}, 0, 0},
        {"from inside", {0.5f, 0.5f, 0.5f}, {0, 0, 1}, 0, 2, {0.5f, 0.5f, 0.5f}, 0, 0},
        {"from +x", {3, 0.25f, 0.75f}, {-1, 0, 0}, 10, 1, {1, 0.25f, 0.75f}, 2, 1},
        {"from +z", {0.5f, 0.5f, 4}, {0, 0, -1}, 10, 1, {0.5f, 0.5f, 1}, 3, 2},
        {"from -x", {-2, 0.5f, 0.5f}, {1, 0, 0}, 10, 1, {0, 0.5f, 0.5f}, 2, 3},
        {"from below", {0.5f, -1, 0.5f}, {0, 1, 0}, 10, 1, {0.5f, 0, 0.5f}, 1, 4},
        {"from above", {0.5f, 6, 0.5f}, {0, -1, 0}, 10, 1, {0.5f, 1, 0.5f}, 5, 5},
        {"pointing away", {0.5f, 0.5f, -5}, {0, 0, -1}, 100, 0, {}, 0, 0},
        {"passing beside", {2, 0.5f, -5}, {0, 0, 1}, 100, 0, {}, 0, 0},
        // Crosses the x = 0 plane outside the face first, enters through z = 0.
        {"diagonal", {-0.5f, 0.5f, -1}, {0.6f, 0, 0.8f}, 100, 1, {0.25f, 0.5f, 0}, 1.25f, 0},
        {"towards -x and -z", {3, 0.5f, 1.5f}, {-0.8f, 0, -0.6f}, 100, 1, {1, 0.5f, 0}, 2.5f, 1},
        {"towards -x and -z, short", {3, 0.5f, 1.5f}, {-0.8f, 0, -0.6f}, 2, 0, {}, 0, 0},
        {"from below, missing past +z", {0.5f, -3, 0.5f}, {0, 0.8f, 0.6f}, 100, 0, {}, 0, 0},
        // Through an edge: of two faces met at once, the first in the table.
        {"edge of faces 0 and 3", {-1, 0.5f, -1}, {0.70710678f, 0, 0.70710678f}, 100, 1, {0, 0.5f, 0}, 1.4142136f, 0},
        {"edge of faces 1 and 2", {2, 0.5f, 2}, {-0.70710678f, 0, -0.70710678f}, 100, 1, {1, 0.5f, 1}, 1.4142136f, 1},
        // Along the plane of a face: inside its slab, whatever the rounding.
        {"along the top face", {0.5f, 1, -5}, {0, 0, 1}, 100, 1, {0.5f, 1, 0}, 5, 0},
        {"along above the top face", {0.5f, 1.001f, -5}, {0, 0, 1}, 100, 0, {}, 0, 0},
        // Along the planes of the x slab (direction x 0): on either face or
        // within it a hit, just outside it a miss.
        {"along the x = 0 face", {0, 0.5f, -5}, {0, 0, 1}, 100, 1, {0, 0.5f, 0}, 5, 0},
        {"along the x = 1 face", {1, 0.5f, -5}, {0, 0, 1}, 100, 1, {1, 0.5f, 0}, 5, 0},
        {"along beside the x = 0 face", {-0.001f, 0.5f, -5}, {0, 0, 1}, 100, 0, {}, 0, 0},
        {"along beside the x = 1 face", {1.001f, 0.5f, -5}, {0, 0, 1}, 100, 0, {}, 0, 0},
        {"along a slab, entering through x", {-2, 0.5f, 0.5f}, {1, 0, 0}, 100, 1, {0, 0.5f, 0.5f}, 2, 3},
        // No number in any component of the origin or the direction: a miss,
        // never a hit at a point of no number, from inside the box too.
        {"direction x no number", {0.5f, 0.5f, -2}, {NAN, 0, 1}, 100, 0, {}, 0, 0},
        {"direction y no number", {0.5f, 0.5f, -2}, {0, NAN, 1}, 100, 0, {}, 0, 0},
        {"direction z no number", {0.5f, 0.5f, -2}, {0, 0, NAN}, 100, 0, {}, 0, 0},
        {"origin x no number", {NAN, 0.5f, -2}, {0, 0, 1}, 100, 0, {}, 0, 0},
        {"origin y no number", {0.5f, NAN, -2}, {0, 0, 1}, 100, 0, {}, 0, 0},
        {"origin z no number", {0.5f, 0.5f, NAN}, {0, 0, 1}, 100, 0, {}, 0, 0},
        {"from inside, direction no number", {0.5f, 0.5f, 0.5f}, {0, NAN, 0}, 100, 0, {}, 0, 0},
    };
    for (const auto& c : cases) {
        m3dV hit = {9, 9, 9};
        float dist = -1;
        int face = -1;
        ASSERT_EQ(kUnit.IntersectRay(c.origin, c.dir, c.maxDist, &hit, &dist, &face), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(face, -1) << c.what;   // nothing written
            continue;
        }
        EXPECT_TRUE(m3dV::IsNear(hit, c.hit, 1e-5f)) << c.what;
        EXPECT_NEAR(dist, c.dist, 1e-5f) << c.what;
        EXPECT_EQ(face, c.face) << c.what;
    }
    EXPECT_EQ(kUnit.IntersectRay({0.5f, 0.5f, -5}, {0, 0, 1}, 100, nullptr, nullptr, nullptr), 1);

    // The grown box: hit earlier, an origin inside counts as a hit, and the
    // box itself stays as it was.
    m3dBOX box = {{0.1f, 0.2f, 0.3f}, {0.7f, 0.9f, 1.3f}};
    // Kept for a comparison by bytes, which would show a bound that was grown and shrunk back with
    // a rounding difference.
    const m3dBOX before = box;
    float dist = 0;
    // The near face moves from z = 0.3 to 0.3 - 0.25 = 0.05, which is 5.05 from z = -5.
    EXPECT_EQ(box.IntersectRayInflated({0.4f, 0.5f, -5}, {0, 0, 1}, 100, 0.25f, nullptr, &dist, nullptr), 1);
    EXPECT_NEAR(dist, 5.05f, 1e-5f);
    // z = 0.1 is outside the box but inside the grown one; the result is 1 here, where
    // IntersectRay gives 2 for an origin inside.
    EXPECT_EQ(box.IntersectRayInflated({0.4f, 0.5f, 0.1f}, {0, 0, 1}, 100, 0.25f, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(box.IntersectRayInflated({0.4f, 0.5f, -5}, {0, 0, 1}, 1, 0.25f, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(&box, &before, sizeof box), 0);
}

// One prepared ray against many boxes, as a tree walk uses it: each answer
// is the plain call's, and rays along a slab count as inside it within 1e-6
// of its planes (1e30 for the reciprocal must not turn into a hit).
TEST(m3dBOX, PreparedRayAgainstBoxes)
{
    // In the rows along +x from x = -5 the near faces lie at x = 0 and x = 2, hence distances 5
    // and 7; backwards, the face x = -8 is 3 away.
    const m3dBOX boxes[] = {
        kUnit,
        {{2, 0, 0}, {3, 1, 1}},         // ahead along +x
        {{-9, 0, 0}, {-8, 1, 1}},       // behind
        {{-6, -1, -1}, {-4, 2, 2}},     // holds the origins
        {{0, 1.5f, 0}, {1, 2.5f, 1}},   // beside
    };
    struct {
        const char* what;
        m3dV origin, dir;
        int result[5];
        float dist[5];
    } cases[] = {
        {"along x through the middle", {-5, 0.5f, 0.5f}, {1, 0, 0}, {1, 1, 0, 2, 0}, {5, 7, 0, 0, 0}},
        {"along the top plane", {-5, 1, 0.5f}, {1, 0, 0}, {1, 1, 0, 2, 0}, {5, 7, 0, 0, 0}},
        {"5e-7 above the top plane", {-5, 1.0000005f, 0.5f}, {1, 0, 0}, {1, 1, 0, 2, 0}, {5, 7, 0, 0, 0}},
        {"1e-5 above the top plane", {-5, 1.00001f, 0.5f}, {1, 0, 0}, {0, 0, 0, 2, 0}, {0, 0, 0, 0, 0}},
        {"5e-7 below the bottom plane", {-5, -0.0000005f, 0.5f}, {1, 0, 0}, {1, 1, 0, 2, 0}, {5, 7, 0, 0, 0}},
        {"1e-5 below the bottom plane", {-5, -0.00001f, 0.5f}, {1, 0, 0}, {0, 0, 0, 2, 0}, {0, 0, 0, 0, 0}},
        {"backwards", {-5, 0.5f, 0.5f}, {-1, 0, 0}, {0, 0, 1, 2, 0}, {0, 0, 3, 0, 0}},
        {"slanted up", {-5, 0.5f, 0.5f}, {0.8f, 0.6f, 0}, {0, 0, 0, 2, 0}, {0, 0, 0, 0, 0}},
        {"slanted, entering from below", {0.2f, -1, 0.5f}, {0.6f, 0.8f, 0}, {1, 0, 0, 0, 0}, {1.25f, 0, 0, 0, 0}},
        // No number in the origin or direction: no box is met, not even the
        // one that holds the origin.
        {"origin y no number", {-5, NAN, 0.5f}, {1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"direction z no number", {-5, 0.5f, 0.5f}, {1, 0, NAN}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const m3dBOX_RAY ray(c.origin, c.dir);
        for (int k = 0; k < 5; ++k) {
            m3dV hit = {9, 9, 9}, plainHit = {9, 9, 9};
            float dist = -1, plainDist = -1;
            int face = -1, plainFace = -1;
            const int result = boxes[k].IntersectRay(ray, 100, &hit, &dist, &face);
            ASSERT_EQ(result, c.result[k]) << c.what << ", box " << k;
            // The plain call has its own outputs with the same starting values, so the exact
            // comparisons below must hold on a miss too.
            ASSERT_EQ(boxes[k].IntersectRay(c.origin, c.dir, 100, &plainHit, &plainDist, &plainFace), result)
                << c.what << ", box " << k;
            EXPECT_EQ(face, plainFace) << c.what << ", box " << k;
            EXPECT_EQ(dist, plainDist) << c.what << ", box " << k;
            EXPECT_EQ(std::memcmp(&hit, &plainHit, sizeof hit), 0) << c.what << ", box " << k;
            if (result != 0) {
                EXPECT_NEAR(dist, c.dist[k], 1e-5f) << c.what << ", box " << k;
            }
        }
    }
}

TEST(m3dBOX, SphereTestTable)
{
    // The closest point is the centre clamped to the box. For (2, 3, 2) it is (1, 1, 1), at sqrt(1
    // + 4 + 1) = 2.45: radius 3 reaches it, 2.4 does not. A distance equal to the radius is a hit.
    struct {
        const char* what;
        m3dV p;
        float r;
        int result;
        m3dV closest;
        float dist;
        // side is not the axis with the largest gap: (-1, 0.5, 3) is 1 off in x and 2 off in z,
        // yet gives face 3, x min.
        int side;
    } cases[] = {
        {"beside +x", {2, 0.5f, 0.5f}, 1.5f, 1, {1, 0.5f, 0.5f}, 1, 1},
        {"too small", {2, 0.5f, 0.5f}, 0.9f, 0, {}, 0, 0},
        {"exactly touching", {2, 0.5f, 0.5f}, 1, 1, {1, 0.5f, 0.5f}, 1, 1},
        {"inside", {0.5f, 0.5f, 0.5f}, 0, 2, {0.5f, 0.5f, 0.5f}, 0, 0},
        {"beside -x", {-1, 0.5f, 3}, 3, 1, {0, 0.5f, 1}, std::sqrt(5.0f), 3},
        {"beyond +z", {0.5f, 0.5f, 3}, 2.5f, 1, {0.5f, 0.5f, 1}, 2, 2},
        {"beyond -z", {0.5f, 0.5f, -3}, 3, 1, {0.5f, 0.5f, 0}, 3, 0},
        {"below", {0.5f, -2, 0.5f}, 2, 1, {0.5f, 0, 0.5f}, 2, 4},
        {"above a corner", {2, 3, 2}, 3, 1, {1, 1, 1}, std::sqrt(6.0f), 5},
        {"above a corner, short", {2, 3, 2}, 2.4f, 0, {}, 0, 0},
        {"below, short", {0.5f, -2, 0.5f}, 1.9f, 0, {}, 0, 0},
    };
    for (const auto& c : cases) {
        m3dV closest = {9, 9, 9};
        float dist = -1, distSq = -1;
        int side = -1;
        ASSERT_EQ(kUnit.SphereTest(c.p, c.r, &closest, &dist, &side), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(side, -1) << c.what;
        } else {
            EXPECT_TRUE(m3dV::IsNear(closest, c.closest, 1e-6f)) << c.what;
            EXPECT_NEAR(dist, c.dist, 1e-5f) << c.what;
            EXPECT_EQ(side, c.side) << c.what;
        }
        // Reset so that the value from SphereTest cannot pass for one written by SphereTestSq.
        side = -1;
        // This form takes the squared radius and gives the squared distance; the result and side
        // must match those of SphereTest.
        ASSERT_EQ(kUnit.SphereTestSq(c.p, c.r * c.r, &closest, &distSq, &side), c.result) << c.what;
        if (c.result != 0) {
            EXPECT_NEAR(distSq, c.dist * c.dist, 1e-4f) << c.what;
            EXPECT_EQ(side, c.side) << c.what;
        }
    }
    EXPECT_EQ(kUnit.SphereTest({2, 0.5f, 0.5f}, 1.5f, nullptr, nullptr, nullptr), 1);
}

TEST(m3dBOX, GrowthOperations)
{
    m3dBOX b;
    b.Reset();
    EXPECT_FALSE(b.IsValid());
    b.AddBox(kUnit);   // onto an empty box: a copy
    EXPECT_EQ(std::memcmp(&b, &kUnit, sizeof b), 0);
    EXPECT_TRUE(b.IsValid());
    // AddBox does not skip an empty argument, so the order counts: kUnit added to an empty box is
    // a copy, while an empty box added to kUnit loses kUnit's bounds.
    m3dBOX empty;
    empty.Reset();
    b.AddBox(empty);   // an empty box widens to the whole world range
    EXPECT_EQ(b.min.x, -2000000.0f);
    EXPECT_EQ(b.max.z, 2000000.0f);

    b = kUnit;
    b.AddSphere({3, 0.5f, 0.5f}, 0.5f);
    EXPECT_TRUE(m3dV::IsNear(b.max, {3.5f, 1, 1}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.min, {0, 0, 0}, 1e-7f));
    b = kUnit;
    b.AddPointXZ({-2, 5});
    EXPECT_TRUE(m3dV::IsNear(b.min, {-2, 0, 0}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.max, {1, 1, 5}, 1e-7f));

    const m3dV one = {1, 1, 1};
    b.FromPointsMin(&one, 1, 0.5f);
    EXPECT_TRUE(m3dV::IsNear(b.min, {1, 1, 1}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.max, {1.5f, 1.5f, 1.5f}, 1e-7f));
    const m3dV pts[] = {{0, 5, -1}, {2, 5.1f, 3}, {-1, 4.9f, 0}};
    b.FromPoints(pts, 3);
    EXPECT_TRUE(m3dV::IsNear(b.min, {-1, 4.9f, -1}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.max, {2, 5.1f, 3}, 1e-7f));
    const m3dBOX kept = b;
    b.FromPointsMin(pts, 0, 1.0f);   // no points: the box stays
    EXPECT_EQ(std::memcmp(&b, &kept, sizeof b), 0);

    const m3dV2 ground[] = {{1, 2}, {1.2f, -3}};
    b = {{0, 7, 0}, {0, 8, 0}};
    // This form drops the old x and z bounds, and x, 0.2 wide, is widened to the minimum extent.
    // SetXZFromPoints2D below keeps them: min.x stays 0 although the points start at 1.
    b.SetXZFromPoints2DMin(ground, 2, 0.5f);
    EXPECT_TRUE(m3dV::IsNear(b.min, {1, 7, -3}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.max, {1.5f, 8, 2}, 1e-7f));
    b = kUnit;
    b.SetXZFromPoints2D(ground, 2);   // grows from the current bounds
    EXPECT_TRUE(m3dV::IsNear(b.min, {0, 0, -3}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.max, {1.2f, 1, 2}, 1e-7f));

    b = kUnit;
    // The centre is 0.5: the half size 0.5 doubles to 1 on x, stays on y, and factor 0 flattens z
    // to 0.5.
    b.ScaleAboutCenter(2, 1, 0);
    EXPECT_TRUE(m3dV::IsNear(b.min, {-0.5f, 0, 0.5f}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(b.max, {1.5f, 1, 0.5f}, 1e-7f));
}

TEST(m3dBOX, ValidityTable)
{
    // IsValid does not promise min <= max per axis: a box inverted on two axes passes, and
    // inversion on all three fails. A caller that needs ordered bounds must check them itself.
    struct {
        const char* what;
        m3dBOX box;
        bool valid;
    } cases[] = {
        {"unit", kUnit, true},
        {"one point", {{1, 2, 3}, {1, 2, 3}}, true},
        {"inverted on two axes", {{0, 2, 2}, {1, 1, 1}}, true},
        {"inverted on all", {{2, 2, 2}, {1, 1, 1}}, false},
        {"beyond the world range", {{0, 0, 0}, {5000000, 1, 1}}, false},
        {"NaN", {{0, NAN, 0}, {1, 1, 1}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.box.IsValid(), c.valid) << c.what;
}

TEST(m3dBOX, OverlapAndDistanceQueries)
{
    const m3dBOX left = {{0.2f, 0, 0}, {0.4f, 1, 1}}, right = {{0.6f, 0, 0}, {0.8f, 1, 1}};
    EXPECT_FALSE(left.Intersects(right));
    EXPECT_TRUE(left.OverlapsTruncated(right));   // both 0..0 once truncated
    const m3dBOX far = {{1.6f, 0, 0}, {2.8f, 1, 1}};
    EXPECT_FALSE(left.OverlapsTruncated(far));

    // ContainsXZ ignores y, so (0.5, 9, 0.5) is in while its squared distance is 8 * 8 = 64. (-1,
    // 3, 3) is off by 1, 2 and 2: 1 + 4 + 4 = 9.
    struct {
        m3dV p;
        bool xz;
        float distSq;
    } points[] = {
        {{0.5f, 0.5f, 0.5f}, true, 0}, {{0.5f, 9, 0.5f}, true, 64},
        {{1.00005f, -1, 0}, true, 1},  {{1.0002f, 0.5f, 0.5f}, false, 0.0002f * 0.0002f},
        {{-1, 3, 3}, false, 9},
    };
    for (const auto& c : points) {
        EXPECT_EQ(kUnit.ContainsXZ(c.p), c.xz) << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_NEAR(kUnit.DistanceSq(c.p), c.distSq, 1e-6f) << c.p.x << "," << c.p.y << "," << c.p.z;
    }

    const m3dBOX b = {{0, 0, 0}, {2, 3, 4}};
    EXPECT_EQ(b.Volume(), 24.0f);
    EXPECT_EQ(b.SurfaceArea(), 52.0f);
    m3dSPHERE s;
    b.GetBoundingSphere(s);
    EXPECT_TRUE(m3dV::IsNear(s.centre, {1, 1.5f, 2}, 1e-7f));
    EXPECT_NEAR(s.radius, std::sqrt(1 + 2.25f + 4), 1e-6f);
    EXPECT_TRUE(b.InsideSphere(s));   // the corners lie on it
    s.radius -= 0.001f;
    EXPECT_FALSE(b.InsideSphere(s));

    // -1 means the box is in front of the plane, on the side the normal points to, 1 behind it and
    // 0 across it.
    struct {
        m3dV point, normal;
        int side;
    } planes[] = {
        {{0, 0, 0}, {1, 0, 0}, -1},   // touching counts as in front
        {{-1, 0, 0}, {-1, 0, 0}, 1},
        {{0.5f, 0, 0}, {1, 0, 0}, 0},
        {{0, 5, 0}, {0, 1, 0}, 1},
    };
    for (const auto& c : planes)
        EXPECT_EQ(kUnit.ClassifyPlane(c.point, c.normal), c.side) << c.point.x << "," << c.point.y;
}

TEST(m3dBOX, FaceAndEdgeTablesAgree)
{
    // The six bounds are all different, so a face or corner that takes the wrong one shows.
    const m3dBOX b = {{-1, 2, 3}, {4, 6, 5}};
    m3dV corners[8];
    b.GetCorners(corners);
    m3dPOLY faces[6];
    b.GetFaces(faces);
    for (int f = 0; f < 6; ++f) {
        const m3dPOLY& poly = faces[f];
        ASSERT_EQ(poly.count, 4);
        m3dV normal, point, centre;
        b.GetFace(f, nullptr, &normal);
        EXPECT_EQ(std::memcmp(&normal, &m3dBoxFaceNormals[f], sizeof normal), 0);
        // Counter-clockwise from outside: the turn of the corners is the
        // outward normal.
        m3dV turn = m3dV::Cross(poly.points[1] - poly.points[0], poly.points[2] - poly.points[1]);
        // The cross product is as long as the face's area, so it is scaled to length 1 before the
        // comparison with the normal.
        turn.NormalizeOrUp();
        EXPECT_TRUE(m3dV::IsNear(turn, normal, 1e-6f)) << f;
        // The normal has one nonzero component, so the dot products below compare one coordinate
        // of one bound with itself and can be exactly 0.
        b.GetFacePoint(f, point);
        b.GetFaceCenter(f, centre);
        for (int k = 0; k < 4; ++k) {
            // Every corner and the centre lie on the face's plane, and the
            // face holds them.
            EXPECT_EQ(m3dV::Dot(normal, poly.points[k] - point), 0.0f) << f << " " << k;
            EXPECT_TRUE(b.FaceContains(f, poly.points[k])) << f << " " << k;
        }
        EXPECT_EQ(m3dV::Dot(normal, centre - point), 0.0f) << f;
        EXPECT_TRUE(b.FaceContains(f, centre));
        // Taking the normal's part out of (1, 1, 1) leaves a step within the face's plane; 10
        // along both its axes passes the longest side, 5.
        EXPECT_FALSE(b.FaceContains(f, centre + (m3dV{1, 1, 1} - normal * m3dV::Dot(normal, {1, 1, 1})) * 10.0f));
    }
    m3dPOLY poly;
    b.GetFace(9, &poly, nullptr);   // read as face 0
    EXPECT_EQ(std::memcmp(poly.points, faces[0].points, 4 * sizeof(m3dV)), 0);
    // Face 6 does not exist: GetFacePoint and GetFaceCenter leave the output alone and
    // FaceContains says no, whereas GetFace above falls back to face 0.
    m3dV untouched = {7, 7, 7};
    b.GetFacePoint(6, untouched);
    b.GetFaceCenter(6, untouched);
    EXPECT_EQ(untouched.x, 7.0f);
    EXPECT_FALSE(b.FaceContains(6, {0, 4, 4}));

    // Each edge joins corners that differ on exactly one axis; the twelve
    // cover every such pair once.
    int seen[8][8] = {};
    for (int e = 0; e < 12; ++e) {
        int i = -1, j = -1;
        ASSERT_TRUE(m3dBoxEdgeCorners(e, i, j));
        m3dV a, c;
        b.GetEdge(e, a, c);
        EXPECT_EQ(std::memcmp(&a, &corners[i], sizeof a), 0);
        EXPECT_EQ(std::memcmp(&c, &corners[j], sizeof c), 0);
        int differ = (a.x != c.x) + (a.y != c.y) + (a.z != c.z);
        EXPECT_EQ(differ, 1) << e;
        // The pair is filed under the smaller index first, so an edge listed the other way round
        // would count as a repeat. Twelve different pairs are all the edges: 8 corners * 3 axes /
        // 2.
        EXPECT_EQ(++seen[i < j ? i : j][i < j ? j : i], 1) << e;
    }
    int i = -1, j = -1;
    EXPECT_FALSE(m3dBoxEdgeCorners(12, i, j));
    EXPECT_EQ(i, -1);
    m3dV a = {7, 7, 7}, c = a;
    b.GetEdge(-1, a, c);
    EXPECT_EQ(a.x, 7.0f);
}
