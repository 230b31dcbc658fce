// Typed splash objects and the strips' placements on a small level: the
// cell's transform is the cell's own, the opacity's radius and fade, two
// grids sharing one instance's objects, and the stacking of strips.
#include "engine/fx/wfx_rain_typed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/fx/wfx_rain.h"
#include "engine/fx/wfx_rain_strips.h"
#include "tests/fx/wfx_rain_test_support.h"

namespace {

class RainTyped : public rain_test::RAIN_LEVEL {
protected:
    void SetUp() override
    {
        RAIN_LEVEL::SetUp();
        Ground("floor", -20.0f, 20.0f, -20.0f, 20.0f, 0.0f);
        m_tpl = &m_params.templates.PushDefault();
        m_tpl->name = "leaves";
        m_tpl->rotY = {90.0f, 30.0f};
        m_tpl->scale = {1.0f, 0.5f};
        Domain("patch", 0.0f, 4.0f, 0.0f, 4.0f, 0.5f, "rain { type = \"leaves\" }");
        m_grid.Build(m_params);
        m_typed = m_grid.FindTypeGrid("leaves");
        for (int32_t o = 0; o < 10; ++o) {
            m3dOBJECT* leaf = rain_test::Rect("leaf", 0.0f, 0.1f, 0.0f, 0.1f, 0.0f);
            m_root->AddChild(leaf);
            m_objects.push_back(leaf);
        }
    }

    wfxRAIN_PARAMS m_params;
    wfxSPLASH_TPL* m_tpl = nullptr;
    wfxRAIN_GRID m_grid;
    wfxTYPE_GRID* m_typed = nullptr;
    std::vector<m3dOBJECT*> m_objects;
};

TEST_F(RainTyped, ACellAlwaysGetsTheSameTransformAndOpacityFollowsTheRadius)
{
    const m3dV p{1.5f, 0.5f, 2.5f}, d{0.0f, 0.0f, 1.0f};
    const m3dMATR a = wfxMakeSplashTransform(*m_tpl, 3, 7, p, d);
    const m3dMATR b = wfxMakeSplashTransform(*m_tpl, 3, 7, p, d);
    const m3dMATR other = wfxMakeSplashTransform(*m_tpl, 4, 7, p, d);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(a.m[r][c], b.m[r][c]);
    EXPECT_NE(a.m[0][0], other.m[0][0]);
    EXPECT_FLOAT_EQ(a.m[3][0], p.x);
    const float scale = std::sqrt(a.m[1][0] * a.m[1][0] + a.m[1][1] * a.m[1][1] + a.m[1][2] * a.m[1][2]);
    EXPECT_GE(scale, 0.5f);
    EXPECT_LE(scale, 1.5f);

    const m3dV c{0.0f, 1.0f, 0.0f};
    EXPECT_EQ(wfxSplashOpacity(*m_tpl, m3dV{0, 0, 8}, c, d), 255);   // within the radius, no fade
    EXPECT_EQ(wfxSplashOpacity(*m_tpl, m3dV{0, 0, -2}, c, d), 0);    // behind
    EXPECT_EQ(wfxSplashOpacity(*m_tpl, m3dV{0, 0, 11}, c, d), 0);    // beyond 10
    m_tpl->applyTransp = true;
    const int32_t faded = wfxSplashOpacity(*m_tpl, m3dV{0, 0, 8}, c, d);
    EXPECT_GT(faded, 0);
    EXPECT_LT(faded, 255);
    m_tpl->innerRadius = m_tpl->outerRadius;
    EXPECT_EQ(wfxSplashOpacity(*m_tpl, m3dV{0, 0, 8}, c, d), 255);
    EXPECT_EQ(wfxSplashOpacity(*m_tpl, m3dV{0, 0, 10.5f}, c, d), 0);
}

// Ten objects shared by two grids: the first places one a visible cell,
// the second goes on where it stopped; what is left is hidden.
TEST_F(RainTyped, GridsSharingAnInstanceTakeItsObjectsInTurn)
{
    ASSERT_NE(m_typed, nullptr);
    const m3dV c{2.0f, 1.5f, -1.0f}, d{0.0f, 0.0f, 1.0f};
    const int32_t first = wfxFillTypeObjects(*m_typed, *m_tpl, m_objects, 0, c, d);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 10);
    EXPECT_FALSE(m_objects[0]->hideFlags & m3dHIDE_NODE);
    const int32_t second = wfxFillTypeObjects(*m_typed, *m_tpl, m_objects, first, c, d);
    EXPECT_EQ(second, std::min(10, 2 * first));
    if (second < 10) {
        EXPECT_TRUE(m_objects[9]->hideFlags & m3dHIDE_NODE);
    }
}

// Without a height step one placement a visible cell; with a step of 1 the
// placements stack from two steps below the camera to two above it, never
// below the ground.
TEST_F(RainTyped, StripsPlaceOneACellOrAStackAroundTheCamera)
{
    m_tpl->spacing = 0.5f;
    m_tpl->scrollTime = 1.0f;
    wfxSTRIP_RENDERER renderer(*m_tpl);
    const m3dV c{2.0f, 6.0f, -1.0f}, d{0.0f, 0.0f, 1.0f};
    renderer.BeginWrite();
    const int32_t single = wfxFillStrips(*m_typed, *m_tpl, renderer, c, d);
    renderer.EndWrite();
    EXPECT_GT(single, 0);
    m_tpl->fillHeightStep = 1.0f;
    renderer.BeginWrite();
    const int32_t stacked = wfxFillStrips(*m_typed, *m_tpl, renderer, c, d);
    renderer.EndWrite();
    // Ground 0.5, camera 6: offsets 3, 4, 5, 6, 7 (heights 3.5 to 7.5).
    EXPECT_EQ(stacked, 5 * single);
}

}   // namespace
