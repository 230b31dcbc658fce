// The point hash: values of a few points, the same hash for points within
// one tenth, the multiplier, and the range form.
#include "engine/m3d/m3d_point_hash.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(M3dPointHash, KnownPointsGiveTheirValues)
{
    struct CASE {
        m3dV point;
        uint32_t k;
        uint32_t hash;
        int32_t range;   // over 0 .. 99
    };
    const CASE cases[] = {
        {{12.34f, -5.67f, 8.9f}, 1, 0x916FF787u, 92},
        {{12.34f, -5.67f, 8.9f}, 29, 0x79AF0A4Bu, 7},
        {{0.0f, 0.0f, 0.0f}, 29, 0u, 0},
        // Negative fractions scale to negative integers, kept to 32 bits.
        {{-1234.5f, 600.25f, -0.05f}, 1, 0xA594C868u, 56},
        {{-1234.5f, 600.25f, -0.05f}, 29, 0xC1DAB3C8u, 40},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(m3dPointHash(c.point, c.k), c.hash);
        EXPECT_EQ(m3dPointHashRange(c.point, 0, 99, c.k), c.range);
    }
}

TEST(M3dPointHash, PointsWithinOneTenthShareTheHash)
{
    EXPECT_EQ(m3dPointHash({12.31f, -5.61f, 8.91f}, 7), m3dPointHash({12.39f, -5.69f, 8.99f}, 7));
    EXPECT_NE(m3dPointHash({12.31f, -5.61f, 8.91f}, 7), m3dPointHash({12.41f, -5.61f, 8.91f}, 7));
    EXPECT_EQ(m3dPointHash({1.5f, 2.5f, 3.5f}, 3), m3dPointHash({1.5f, 2.5f, 3.5f}, 1) * 3u);
}

TEST(M3dPointHash, TheRangeStaysWithinItsBounds)
{
    for (int i = 0; i < 200; ++i) {
        const m3dV point{float(i) * 0.37f, float(i) * -1.3f, float(i % 17) * 5.1f};
        const int32_t r = m3dPointHashRange(point, 10, 20, 29);
        EXPECT_GE(r, 10) << i;
        EXPECT_LE(r, 20) << i;
    }
    EXPECT_EQ(m3dPointHashRange({3.3f, 4.4f, 5.5f}, 0, 0, 1), 0);
}

TEST(M3dPointHash, CoordinatesPastTheIntegerRangeAndNaNHashAsTheLowestTenth)
{
    // 10 x coordinate outside the 32-bit range, the infinities and NaN all
    // count as the lowest whole tenth, the same on every machine.
    const uint32_t lowest = m3dPointHash({1.0e10f, 2.5f, 3.5f}, 1);
    for (const float x : {-1.0e10f, 3.0e38f, 214748368.0f, -214748368.0f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(m3dPointHash({x, 2.5f, 3.5f}, 1), lowest);
    }
    EXPECT_EQ(lowest, 2081448652u);
    // The last tenths inside the range still hash as themselves.
    EXPECT_NE(m3dPointHash({214748352.0f, 2.5f, 3.5f}, 1), lowest);
    EXPECT_EQ(m3dPointHash({2.5f, std::numeric_limits<float>::quiet_NaN(), 3.5f}, 1),
              m3dPointHash({2.5f, -1.0e12f, 3.5f}, 1));
}

}   // namespace
