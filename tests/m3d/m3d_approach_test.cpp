/*
 * Checks the step-towards-a-target, shortening and falloff helpers against hand-worked values; a
 * step covers rate times time and stops at the target instead of passing it.
 */
#include "engine/m3d/m3d_approach.h"

#include <gtest/gtest.h>

namespace {

TEST(M3dApproach, StepsAndArrivals)
{
    struct CASE {
        float a, b, rate, time, want;
    };
    // 9 towards 10 with a step of 2 would reach 11, so it stops at 10.
    const CASE cases[] = {
        {0, 10, 2, 1, 2}, {9, 10, 2, 1, 10}, {10, 0, 2, 1, 8}, {3, 3, 1, 1, 3}, {-1, -4, 1, 0.5f, -1.5f}};
    for (const CASE& c : cases)
        EXPECT_FLOAT_EQ(m3dApproach(c.a, c.b, c.rate, c.time), c.want) << c.a << " -> " << c.b;

    m3dV out;
    m3dApproachV({0, 5, 1}, {10, 0, 1.5f}, 2, 1, out);
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_FLOAT_EQ(out.y, 3);
    EXPECT_FLOAT_EQ(out.z, 1.5f);

    // Rising uses the third argument, 3, as its rate; falling from 10 moves by 1.
    EXPECT_FLOAT_EQ(m3dApproachUpDown(0, 10, 3, 1, 1), 3);
    EXPECT_FLOAT_EQ(m3dApproachUpDown(10, 0, 3, 1, 1), 9);
    EXPECT_FLOAT_EQ(m3dApproachUpDown(0, 1, 3, 1, 1), 1);
    EXPECT_FLOAT_EQ(m3dApproachUpDown(1, 0.5f, 3, 1, 1), 0.5f);
}

TEST(M3dApproach, ShortenAndFalloff)
{
    // Through a normalisation: within the refined estimate's error.
    const float eps = 1e-5f;
    m3dV out;
    ASSERT_TRUE(m3dShortenV({3, 4, 0}, out, 1, 1));
    EXPECT_NEAR(out.x, 2.4f, eps);
    EXPECT_NEAR(out.y, 3.2f, eps);
    EXPECT_NEAR(out.z, 0.0f, eps);
    // Taking 3 * 2 = 6 off a length of 5 gives the zero vector, not a reversed one, and still
    // returns true.
    ASSERT_TRUE(m3dShortenV({3, 4, 0}, out, 3, 2));
    EXPECT_EQ(out.LengthSq(), 0.0f);
    EXPECT_FALSE(m3dShortenV({0, 0, 0}, out, 1, 1));

    ASSERT_TRUE(m3dShortenHorizontal({3, 7, 4}, out, 5, 1));
    EXPECT_NEAR(out.x, 0.0f, eps);
    EXPECT_FLOAT_EQ(out.y, 7.0f);
    EXPECT_NEAR(out.z, 0.0f, eps);
    EXPECT_FALSE(m3dShortenHorizontal({0, 7, 0}, out, 1, 1));
    EXPECT_FLOAT_EQ(out.y, 7.0f);

    // (5 / 10)^2 = 0.25; beyond the range the ratio is held at 1, and a range of 0 gives 0.
    EXPECT_NEAR(m3dFalloffPow(5, 10, 2, 0), 0.25f, 1e-6f);
    EXPECT_NEAR(m3dFalloffPow(30, 10, 2, 0), 1.0f, 1e-6f);
    EXPECT_EQ(m3dFalloffPow(5, 0, 2, 0), 0.0f);
    EXPECT_EQ(m3dFalloffPow(-7, 0, 1, 3), 0.0f);
}

}   // namespace
