/*
 * Checks the 2D and array normalising routines and the 2 x 2 solver on values worked out by hand.
 * Each routine is also given input it cannot process normally, such as vectors near zero length,
 * empty counts or parallel columns, to fix what it leaves or returns then.
 */
#include "engine/m3d/m3d_planar.h"

#include <gtest/gtest.h>

TEST(m3dPlanar, Normalize2)
{
    m3dV2 v = {3, 4};
    EXPECT_TRUE(m3dNormalize2(v));
    EXPECT_NEAR(v.u, 0.6f, 1e-6f);
    EXPECT_NEAR(v.v, 0.8f, 1e-6f);
    // The loop variable is a copy because the call may write to it; a refused vector must keep its
    // value.
    for (m3dV2 tiny : {m3dV2{0, 0}, m3dV2{1e-7f, 0}}) {
        m3dV2 before = tiny;
        EXPECT_FALSE(m3dNormalize2(tiny));
        EXPECT_EQ(tiny.u, before.u);
    }
}

TEST(m3dPlanar, NormalizeArrayPrecisionAndGuard)
{
    m3dV v[] = {{0, 0, 2}, {1, 1, 1}, {1e-7f, 0, 0}, {-3, 0, 4}, {0, 5, 0}};
    m3dNormalizeArray(v, 5);
    EXPECT_NEAR(v[0].z, 1.0f, 1e-6f);
    for (float c : {v[1].x, v[1].y, v[1].z})
        EXPECT_NEAR(c, 0.57735f, 2e-6f);   // one refined estimate: ~22 bits
    EXPECT_EQ(v[2].x, 1e-7f);              // below the guard: unchanged
    EXPECT_NEAR(v[3].x, -0.6f, 2e-6f);
    EXPECT_NEAR(v[4].y, 1.0f, 2e-6f);

    m3dV keep = {5, 0, 0};
    // A count of zero or below must leave the array untouched.
    m3dNormalizeArray(&keep, 0);
    m3dNormalizeArray(&keep, -3);
    EXPECT_EQ(keep.x, 5.0f);
}

TEST(m3dPlanar, NormalizeArrayFastIsCoarseButUsable)
{
    m3dV v[] = {{1, 1, 1}, {0, 0, 0}, {0, -7, 0}};
    m3dNormalizeArrayFast(v, 3);
    for (float c : {v[0].x, v[0].y, v[0].z})
        EXPECT_NEAR(c, 0.57735f, 1e-3f);   // the raw estimate: ~12 bits
    EXPECT_EQ(v[1].x, 0.0f);               // no NaN from a zero vector
    EXPECT_FALSE(std::isnan(v[1].y));
    EXPECT_NEAR(v[2].y, -1.0f, 1e-3f);
}

TEST(m3dPlanar, Solve2x2)
{
    struct {
        m3dV2 a, b, c;
        float s, t;
    } cases[] = {
        {{1, 0}, {0, 1}, {2, 3}, 2, 3},         {{2, 0}, {1, 1}, {3, 1}, 1, 1},
        {{1, 2}, {3, -1}, {7, 0}, 1, 2},        {{1, 1}, {2, 2}, {3, 3}, 0, 0},   // parallel: a plain zero answer
        {{1e-4f, 0}, {0, 1e-3f}, {1, 1}, 0, 0},   // determinant below 1e-6 counts as parallel
    };
    for (const auto& c : cases) {
        // The solver finds s and t with s * a + t * b = c: 1 * (1, 2) + 2 * (3, -1) = (7, 0).
        // Starting from -9 shows that the zeros for parallel input are really written.
        float s = -9, t = -9;
        m3dSolve2x2(c.a, c.b, c.c, s, t);
        EXPECT_NEAR(s, c.s, 1e-6f);
        EXPECT_NEAR(t, c.t, 1e-6f);
    }
}
