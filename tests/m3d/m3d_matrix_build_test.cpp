#include "engine/m3d/m3d_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

static m3dV Row(const m3dMATR& M, int r) { return {M.m[r][0], M.m[r][1], M.m[r][2]}; }

// Rows 0-2 unit length, perpendicular and right-handed; column 3 (0,0,0,1).
static void ExpectFrame(const m3dMATR& M)
{
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(Row(M, r).Length(), 1.0f, 1e-5f) << "row " << r;
    EXPECT_NEAR(m3dV::Dot(Row(M, 0), Row(M, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(m3dV::Dot(Row(M, 1), Row(M, 2)), 0.0f, 1e-5f);
    EXPECT_TRUE(m3dV::IsNear(m3dV::Cross(Row(M, 0), Row(M, 1)), Row(M, 2), 1e-5f));
    EXPECT_EQ(M.m[0][3], 0.0f);
    EXPECT_EQ(M.m[1][3], 0.0f);
    EXPECT_EQ(M.m[2][3], 0.0f);
    EXPECT_EQ(M.m[3][3], 1.0f);
}

TEST(m3dMATR, SetAxesRebuildsOneMissingAxis)
{
    const m3dV p = {1, 2, 3}, x = m3dAXIS_X, y = m3dAXIS_Y, z = m3dAXIS_Z;
    m3dMATR M;
    M.SetAxes(p, &x, &y, nullptr);
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), z, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(M, 3), p, 1e-7f));
    M.SetAxes(p, nullptr, &y, &z);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 0), x, 1e-7f));
    M.SetAxes(p, &x, nullptr, &z);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 1), y, 1e-7f));

    // Given axes are taken as they stand, scaled or not.
    const m3dV x2 = {2, 0, 0};
    M.SetAxes(p, &x2, &y, nullptr);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), {0, 0, 2}, 1e-7f));

    // Two missing axes stay zero instead of reading through a null.
    M.SetAxes(p, &x, nullptr, nullptr);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 1), m3dVZero, 0.5f) && Row(M, 1).LengthSq() == 0.0f);
    EXPECT_EQ(Row(M, 2).LengthSq(), 0.0f);
}

TEST(m3dMATR, FramesFromOneDirection)
{
    const m3dV p = {4, 5, 6};
    const float s60 = std::sqrt(3.0f) / 2.0f;
    // The reference axis switches to unit x only beyond 60 degrees of y.
    struct {
        m3dV dir;
        m3dV second;   // the reference made perpendicular to the direction
    } cases[] = {
        {{0, 0.9f, 0.1f}, {1, 0, 0}}, {{s60, 0.5f, 0}, {-0.5f, s60, 0}},
        {{0, 0, 1}, {0, 1, 0}},       {{0, -3, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}},   // too short: the direction becomes unit y
    };
    for (const auto& c : cases) {
        m3dV d = c.dir;
        d.NormalizeOrUp();
        m3dMATR M;
        M.SetDirUp(p, c.dir);
        ExpectFrame(M);
        EXPECT_TRUE(m3dV::IsNear(Row(M, 2), d, 1e-6f));
        EXPECT_TRUE(m3dV::IsNear(Row(M, 1), c.second, 1e-6f)) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
        EXPECT_TRUE(m3dV::IsNear(Row(M, 3), p, 1e-7f));

        M.BuildBasis(p, c.dir);
        ExpectFrame(M);
        EXPECT_TRUE(m3dV::IsNear(Row(M, 1), d, 1e-6f));
        EXPECT_TRUE(m3dV::IsNear(Row(M, 0), c.second, 1e-6f));

        M.SetDirAsX(p, c.dir);
        ExpectFrame(M);
        EXPECT_TRUE(m3dV::IsNear(Row(M, 0), d, 1e-6f));
        EXPECT_TRUE(m3dV::IsNear(Row(M, 1), c.second, 1e-6f));
    }
}

TEST(m3dMATR, HeadingAndLookDirection)
{
    const m3dV p = {1, 0, -1};
    m3dMATR M;
    M.SetHeadingDir(p, {0, 5, 0});
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), m3dAXIS_X, 1e-7f));
    M.SetHeadingDir(p, {3, 7, 4});
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 1), m3dAXIS_Y, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(M, 2), {0.6f, 0, 0.8f}, 1e-6f));

    // Looking along -x with y up: the side axis is up x forward.
    M.SetLookDir(p, {-1, 0, 0}, m3dAXIS_Y);
    ExpectFrame(M);
    EXPECT_TRUE(m3dV::IsNear(Row(M, 0), {0, 0, 1}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(M, 3), p, 1e-7f));

    m3dMATR R;
    M.m[0][0] = 9.0f;   // a spoiled x row comes back from y and z
    M.RebuildXAxisTo(R);
    ExpectFrame(R);
    EXPECT_TRUE(m3dV::IsNear(Row(R, 0), {0, 0, 1}, 1e-7f));
    EXPECT_TRUE(m3dV::IsNear(Row(R, 3), p, 1e-7f));
}
