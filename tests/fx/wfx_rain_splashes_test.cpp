// The ground splashes' placements on a small level: the pool bounds what is
// placed, points behind the camera are passed over, and a point's derived
// values stay within their ranges.
#include "engine/fx/wfx_rain_splashes.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/fx/wfx_rain.h"
#include "tests/fx/wfx_rain_test_support.h"

namespace {

class RainSplashes : public rain_test::RAIN_LEVEL {
protected:
    void SetUp() override
    {
        RAIN_LEVEL::SetUp();
        Ground("floor", -20.0f, 20.0f, -20.0f, 20.0f, 0.0f);
        Domain("shower", 0.0f, 3.0f, 0.0f, 2.0f, 8.0f);
        // A long period: at 5 s every point is inside its first cycle.
        m_params.splashPeriod = 10.0f;
        m_grid.Build(m_params);
        m_points = m_grid.SplashPointCount();
    }
    int32_t Place(const m3dV& camera, int32_t pool)
    {
        m_out.assign(size_t(pool), wfxSPLASH_PLACEMENT());
        return wfxPlaceGroundSplashes(m_grid, m_params, camera, m3dV{1.0f, 0.0f, 0.0f}, 5.0f, pool, m_out.data());
    }

    wfxRAIN_PARAMS m_params;
    wfxRAIN_GRID m_grid;
    int32_t m_points = 0;
    std::vector<wfxSPLASH_PLACEMENT> m_out;
};

TEST_F(RainSplashes, APoolOfFivePlacesFiveAndALargerPoolEveryPoint)
{
    ASSERT_GT(m_points, 5);
    const m3dV behind{-1.0f, 1.0f, 1.0f};
    EXPECT_EQ(Place(behind, 5), 5);
    EXPECT_EQ(Place(behind, m_points + 3), m_points);
    for (int32_t n = 0; n < m_points; ++n) {
        const wfxSPLASH_PLACEMENT& p = m_out[size_t(n)];
        EXPECT_EQ(p.opacity, 128);
        EXPECT_NEAR(p.matrix.m[3][1], 0.0f, 1e-5f);   // on the floor
        EXPECT_GT(p.matrix.m[1][1], 0.0f);            // the normal row up
    }
    EXPECT_EQ(Place(behind, 0), 0);
}

TEST_F(RainSplashes, PointsBehindTheCameraAreSkippedAndDerivedOnce)
{
    const int32_t all = Place(m3dV{-1.0f, 1.0f, 1.0f}, m_points);
    const int32_t ahead = Place(m3dV{1.25f, 1.0f, 1.0f}, m_points);
    EXPECT_GT(ahead, 0);
    EXPECT_LT(ahead, all);
    for (int32_t i = 0; i < m_grid.SplashHeader().nx; ++i)
        for (int32_t k = 0; k < m_grid.SplashHeader().nz; ++k)
            if (const wfxSPLASH_POINT* point = m_grid.SplashPoint(i, k)) {
                ASSERT_EQ(point->ready, 1);
                EXPECT_GE(point->edgeRoom, 0.0f);
                EXPECT_LE(point->edgeRoom, m_params.splashGrid.x + 1e-6f);
            }
}

}   // namespace
