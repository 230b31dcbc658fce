#include "engine/m3d/m3d_turn.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Results go through normalisations and the C library's trigonometry:
// compared within a few float steps of the values' size.
constexpr float kTurnEps = 1e-4f;

m3dV AboutY(float degrees, float length)
{
    const float r = degrees * m3dDEG_TO_RAD;
    return {std::cos(r) * length, 0.0f, -std::sin(r) * length};
}

TEST(CgmTurn, OppositeDirectionsTurnAboutTheFallbackAxis)
{
    m3dV out;
    EXPECT_FALSE(cgmTurnTowards({1, 0, 0}, {-1, 0, 0}, 90, out));
    EXPECT_NEAR(out.y, 0.0f, kTurnEps);                       // stays horizontal
    EXPECT_NEAR(m3dV::Dot(out, {1, 0, 0}), 0.0f, kTurnEps);   // perpendicular to from
    EXPECT_NEAR(out.Length(), 1.0f, kTurnEps);

    // Straight up toward straight down: the axis becomes x, the turn stays
    // in the (y, z) plane.
    EXPECT_FALSE(cgmTurnTowards({0, 1, 0}, {0, -1, 0}, 45, out));
    EXPECT_NEAR(out.y, std::cos(45 * m3dDEG_TO_RAD), kTurnEps);
    EXPECT_NEAR(out.x, 0.0f, kTurnEps);
}

TEST(CgmTurn, LimitedTurnMovesTheLength)
{
    const float r = 60 * m3dDEG_TO_RAD;
    m3dV out;
    EXPECT_FALSE(cgmTurnTowards({2, 0, 0}, {4 * std::cos(r), 4 * std::sin(r), 0}, 30, out));
    EXPECT_NEAR(out.Length(), 3.0f, kTurnEps);
    EXPECT_NEAR(std::atan2(out.y, out.x) / m3dDEG_TO_RAD, 30.0f, 1e-2f);

    // Within the limit the target is reached, its length taken whole.
    EXPECT_TRUE(cgmTurnTowards({2, 0, 0}, {4 * std::cos(r), 4 * std::sin(r), 0}, 90, out));
    EXPECT_NEAR(out.x, 2.0f, kTurnEps);
    EXPECT_NEAR(out.Length(), 4.0f, kTurnEps);
    // A negative limit does not turn.
    EXPECT_FALSE(cgmTurnTowards({1, 0, 0}, {0, 0, 1}, -5, out));
    EXPECT_NEAR(out.x, 1.0f, kTurnEps);
}

TEST(CgmTurn, AboutYBySignedAngle)
{
    m3dV out;
    for (float sign : {1.0f, -1.0f}) {
        const m3dV target = AboutY(40 * sign, 1.0f);
        EXPECT_FALSE(cgmTurnTowardsAboutY({1, 0, 0}, target, 10, out));
        const m3dV want = AboutY(10 * sign, 1.0f);
        EXPECT_NEAR(out.x, want.x, kTurnEps);
        EXPECT_NEAR(out.z, want.z, kTurnEps);

        EXPECT_TRUE(cgmTurnTowardsAboutY({1, 0, 0}, AboutY(40 * sign, 2.0f), 50, out));
        EXPECT_NEAR(out.x, 2 * target.x, kTurnEps);
        EXPECT_NEAR(out.z, 2 * target.z, kTurnEps);
    }
}

TEST(CgmTurn, ByParameterAndBases)
{
    m3dV out;
    // Halfway along [2, 4]: half of the 90 degrees, the length of from kept.
    cgmTurnTowardsByParam({2, 0, 0}, {0, 5, 0}, 2, 4, 3, out);
    EXPECT_NEAR(out.x, 2 * std::cos(45 * m3dDEG_TO_RAD), kTurnEps);
    EXPECT_NEAR(out.y, 2 * std::sin(45 * m3dDEG_TO_RAD), kTurnEps);
    cgmTurnTowardsByParam({2, 0, 0}, {0, 5, 0}, 2, 4, 9, out);   // clamped at the end
    EXPECT_NEAR(out.y, 2.0f, kTurnEps);
    cgmTurnTowardsByParam({2, 0, 0}, {0, 5, 0}, 2, 4, -9, out);
    EXPECT_NEAR(out.x, 2.0f, kTurnEps);

    const float axisScale[4] = {0, 1, 0, 3};
    cgmCrossScaled({0, 0, 1}, axisScale, out);
    EXPECT_FLOAT_EQ(out.x, -3.0f);
    m3dMATR rows, columns;
    cgmBasisRows({0, 0, 1}, axisScale, rows);
    cgmBasisColumns({0, 0, 1}, axisScale, columns);
    EXPECT_EQ(rows.m[0][1], 1.0f);
    EXPECT_EQ(rows.m[1][0], -3.0f);
    EXPECT_EQ(rows.m[2][2], 1.0f);
    EXPECT_EQ(rows.m[3][3], 1.0f);
    EXPECT_EQ(columns.m[1][0], 1.0f);
    EXPECT_EQ(columns.m[0][1], -3.0f);
}

TEST(CgmTurn, LerpAndBilinear)
{
    m3dV out;
    cgmLerpByParam({1, 2, 3}, {5, 6, 7}, 2, 2, 9, out);
    EXPECT_EQ(out.x, 1.0f);
    cgmLerpByParam({1, 2, 3}, {5, 6, 7}, 2, 2 - 5e-7f, 9, out);
    EXPECT_EQ(out.x, 5.0f);
    cgmLerpByParam({0, 0, 0}, {2, 4, 6}, 1, 3, 5, out);   // not clamped
    EXPECT_FLOAT_EQ(out.z, 12.0f);
    cgmLerpClampedByParam({0, 0, 0}, {2, 4, 6}, 1, 3, 5, out);
    EXPECT_FLOAT_EQ(out.z, 6.0f);
    cgmLerpClampedByParam({0, 0, 0}, {2, 4, 6}, 1, 3, 2, out);
    EXPECT_FLOAT_EQ(out.y, 2.0f);

    const m3dV2 c0 = {1, 2}, c1 = {3, 6};
    EXPECT_FLOAT_EQ(cgmBilinear(c0, c1, c0, 10, 20, 30, 40), 10.0f);
    EXPECT_FLOAT_EQ(cgmBilinear(c0, c1, c1, 10, 20, 30, 40), 40.0f);
    EXPECT_FLOAT_EQ(cgmBilinear(c0, c1, {1, 6}, 10, 20, 30, 40), 20.0f);
    EXPECT_FLOAT_EQ(cgmBilinear(c0, c1, {3, 2}, 10, 20, 30, 40), 30.0f);
    EXPECT_FLOAT_EQ(cgmBilinear(c0, c1, {2, 4}, 10, 20, 30, 40), 25.0f);
    // A flat span in x gives the mean of the two values along x.
    EXPECT_FLOAT_EQ(cgmBilinear({1, 2}, {1, 6}, {1, 2}, 10, 20, 30, 40), 20.0f);
}

}   // namespace
