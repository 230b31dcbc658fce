/*
 * Runs tables of segments and polygons against the unit box, then checks how a matrix carries a
 * polygon over. Both box methods answer with one code: -1 for inside and unchanged, 1 for a miss,
 * 0 when the box cuts the shape or nothing can be decided. A segment without length breaks the
 * pattern, as it gets -1 even outside the box. The two box tests share one constant box and no
 * other state.
 */
#include "engine/m3d/m3d_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

static const m3dBOX kUnitBox = {{0, 0, 0}, {1, 1, 1}};

TEST(m3dBOX, ClipSegmentByRaysTable)
{
    const m3dV zero = m3dVZero;
    struct {
        m3dV a, b;
        int result;
        m3dV outA, outB;
    } cases[] = {
        {{0.2f, 0.2f, 0.2f}, {0.8f, 0.7f, 0.6f}, -1, {0.2f, 0.2f, 0.2f}, {0.8f, 0.7f, 0.6f}},   // both inside
        {{-1, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0, {0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},         // a moved onto the box
        {{0.5f, 0.5f, 0.5f}, {0.5f, 3, 0.5f}, 0, {0.5f, 0.5f, 0.5f}, {0.5f, 1, 0.5f}},          // b moved
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 0, {0, 0.5f, 0.5f}, {1, 0.5f, 0.5f}},               // through
        {{-1, 2, 0}, {2, 2, 0}, 1, zero, zero},                                                 // passes by
        {{-1, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, 1, zero, zero},                                 // stops short
        {{3, 3, 3}, {3, 3, 3}, -1, {3, 3, 3}, {3, 3, 3}},                                       // no length
    };
    for (const auto& c : cases) {
        m3dV oa, ob;
        EXPECT_EQ(kUnitBox.ClipSegmentByRays(c.a, c.b, oa, ob), c.result) << c.a.x << "," << c.a.y << "," << c.a.z;
        // The outputs are compared for every result, so a miss must also write both points, as
        // zero vectors.
        EXPECT_TRUE(m3dV::IsNear(oa, c.outA, 1e-5f));
        EXPECT_TRUE(m3dV::IsNear(ob, c.outB, 1e-5f));
    }
}

// Lies flat at height y, with x and z both running from lo to hi. With -5..5 it covers the box
// without a corner in it; with 2..3 it misses at the same height.
static m3dPOLY Square(float y, float lo, float hi) { return {4, {{lo, y, lo}, {lo, y, hi}, {hi, y, hi}, {hi, y, lo}}}; }

TEST(m3dBOX, ClassifyPolygonTable)
{
    const m3dPOLY tri = {3, {{0.2f, 0.5f, 0.2f}, {0.8f, 0.5f, 0.2f}, {0.5f, 0.5f, 0.8f}}};
    m3dPOLY raised = tri;
    for (int i = 0; i < 3; ++i)
        raised.points[i].y = 2;
    m3dPOLY lowered = tri;
    for (int i = 0; i < 3; ++i)
        lowered.points[i].y = -1;
    // A wall crossing the box along x = 0.5 (main axis x), one off to the side.
    const m3dPOLY wall = {4, {{0.5f, -1, -1}, {0.5f, 2, -1}, {0.5f, 2, 2}, {0.5f, -1, 2}}};
    // Its plane x = 0.5 still cuts the box, but z runs 3..5 past the box's 1, so a plane test
    // alone could not give 1.
    const m3dPOLY wallBeside = {4, {{0.5f, -1, 3}, {0.5f, 2, 3}, {0.5f, 2, 5}, {0.5f, -1, 5}}};
    // A tilted triangle (main axis z) inside, and one running from below
    // the box to above it.
    const m3dPOLY tiltIn = {3, {{0.2f, 0.2f, 0.4f}, {0.8f, 0.2f, 0.5f}, {0.5f, 0.8f, 0.6f}}};
    // No corner is in the box, yet halfway up, at y = 0.5, the triangle has z = 0.5 and x from
    // 0.35 to 0.65.
    const m3dPOLY slope = {3, {{0.2f, -1, 0.2f}, {0.8f, -1, 0.2f}, {0.5f, 2, 0.8f}}};
    struct {
        const char* name;
        m3dPOLY poly;
        int result;
    } cases[] = {
        {"inside", tri, -1},
        {"above", raised, 1},
        {"below", lowered, 1},
        {"covering square", Square(0.5f, -5, 5), 0},
        {"square beside the box", Square(0.5f, 2, 3), 1},
        {"wall through", wall, 0},
        {"wall beside", wallBeside, 1},
        {"tilted inside", tiltIn, -1},
        {"slope through", slope, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kUnitBox.ClassifyPolygon(c.poly, nullptr), c.result) << c.name;

    // A given normal is used as it stands; one that is not a number decides
    // nothing.
    const m3dV up = {0, 1, 0};
    EXPECT_EQ(kUnitBox.ClassifyPolygon(tri, &up), -1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const m3dV bad = {nan, nan, nan};
    EXPECT_EQ(kUnitBox.ClassifyPolygon(tri, &bad), 0);
    // The null normal gave 1 for this same polygon, so 0 here shows that a bad normal hides even a
    // clear miss.
    EXPECT_EQ(kUnitBox.ClassifyPolygon(raised, &bad), 0);
}

TEST(m3dPOLY, TransformMovesEveryPointAndKeepsTheCount)
{
    m3dMATR M;
    M.SetRotationYDeg(90);
    // Row 3 holds the translation, so points turn first and then move 10 along x.
    M.m[3][0] = 10;
    const m3dPOLY tri = {3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    m3dPOLY out;
    m3dPOLY::Transform(M, tri, out);
    ASSERT_EQ(out.count, 3);
    for (int i = 0; i < 3; ++i) {
        m3dV expect;
        M.TransformPointTo(tri.points[i], expect);
        EXPECT_TRUE(m3dV::IsNear(out.points[i], expect, 1e-6f));
    }
    // In place.
    m3dPOLY same = tri;
    // Source and target are one object, so no point may be read after it has been overwritten.
    m3dPOLY::Transform(M, same, same);
    EXPECT_TRUE(same.IsEqual(out, 1e-6f));

    // No points: only the count.
    m3dPOLY empty = {-2, {{7, 7, 7}}};
    // A marker value: it must survive, since a count of -2 is copied but no point is.
    out.points[0] = {1, 2, 3};
    m3dPOLY::Transform(M, empty, out);
    EXPECT_EQ(out.count, -2);
    EXPECT_TRUE(m3dV::IsNear(out.points[0], {1, 2, 3}, 1e-9f));
}
