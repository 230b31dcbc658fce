#include "engine/m3d/m3d_vector.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(m3dV, NormalizeLeavesTinyVectorsAndReachesUnitLength)
{
    m3dV tiny = {1e-7f, 0.0f, 0.0f};
    EXPECT_FALSE(tiny.Normalize());
    EXPECT_EQ(tiny.x, 1e-7f);

    m3dV up = tiny;
    up.NormalizeOrUp();
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(up.z, 0.0f);

    m3dV nan = {NAN, 0.0f, 0.0f};
    EXPECT_FALSE(nan.Normalize());

    m3dV v = {0.0f, 0.0f, 2.0f};
    EXPECT_TRUE(v.Normalize());
    EXPECT_NEAR(v.z, 1.0f, 1e-6f);
    m3dV w = {3.0f, -4.0f, 12.0f};
    ASSERT_TRUE(w.Normalize());
    EXPECT_NEAR(w.Length(), 1.0f, 1e-6f);
}

TEST(m3dV, AngleDegTreatsZeroVectorsAsParallelAndClamps)
{
    m3dV zero = {0, 0, 0}, x = {1, 0, 0}, y = {0, 5, 0};
    EXPECT_EQ(m3dV::AngleDeg(zero, x), 0.0f);
    EXPECT_NEAR(m3dV::AngleDeg(x, y), 90.0f, 1e-4f);
    EXPECT_NEAR(m3dV::AngleDeg(x, -x), 180.0f, 1e-4f);
    // Rounding can push the cosine of parallel vectors past 1: no NaN.
    m3dV a = {0.1f, 0.2f, 0.3f};
    EXPECT_FALSE(std::isnan(m3dV::AngleDeg(a, a * 3.0f)));
}

TEST(m3dV, PerpendicularFastTable)
{
    struct {
        m3dV in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 3, 4}, {0, -0.8f, 0.6f}},
    };
    for (const auto& c : cases) {
        m3dV out;
        m3dV::PerpendicularFast(c.in, out);
        EXPECT_TRUE(m3dV::IsNear(out, c.out, 1e-5f)) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_NEAR(m3dV::Dot(out, c.in), 0.0f, 1e-5f);
    }
}

TEST(m3dV, RotateAroundAxisIsRightHandedAboutThePivot)
{
    m3dV out;
    m3dRotateAroundAxis({1, 0, 0}, {0, 0, 1}, 90.0f, {2, 0, 5}, out);
    EXPECT_TRUE(m3dV::IsNear(out, {1, 1, 5}, 1e-5f));
}

TEST(m3dV, StaysPlainTwelveBytes)
{
    m3dV v = {1.5f, -2.0f, 3.25f};
    unsigned char bytes[12];
    std::memcpy(bytes, &v, sizeof v);
    m3dV back;
    std::memcpy(&back, bytes, sizeof back);
    EXPECT_EQ(back.y, -2.0f);
    EXPECT_TRUE(m3dIsFinite(3.4028235e38f));
    EXPECT_FALSE(m3dIsFinite(INFINITY));
    EXPECT_FALSE((m3dV{0, NAN, 0}).IsFinite());
}
