#include "engine/m3d/m3d_box.h"

#include <gtest/gtest.h>

static const m3dBOX kUnit = {{0, 0, 0}, {1, 1, 1}};

TEST(m3dBOX, ClipSegmentTable)
{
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
    EXPECT_EQ(kUnit.Clip(kUnit, &out), -1);
    EXPECT_TRUE(m3dV::IsNear(out.min, kUnit.min, 1e-7f) && m3dV::IsNear(out.max, kUnit.max, 1e-7f));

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

    EXPECT_TRUE(kUnit.Contains({1.00005f, 0.5f, 0.5f}));
    EXPECT_FALSE(kUnit.Contains({1.0002f, 0.5f, 0.5f}));

    m3dV pts[] = {{1, 7, 1}, {1.2f, -3, 4}};
    m3dBOX xz = {{0, 5, 0}, {0, 6, 0}};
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
    float h = std::sqrt(2.0f) * 0.5f;
    EXPECT_TRUE(m3dV::IsNear(out.min, {10 - h, 0, 0}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(out.max, {10 + h, 2 * h, 1}, 1e-5f));
    m3dV c[8];
    kUnit.GetCorners(c);
    EXPECT_TRUE(m3dV::IsNear(c[2], {1, 1, 0}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(c[7], {0, 1, 1}, 1e-7f));
}
