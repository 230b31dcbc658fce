// The rain curtains built into scratch memory, as the render driver's
// scratch buffers take them: the window clamped to the grid, the bottoms
// over small and large height steps, the lean near the camera and upright
// under a high neighbour, and nothing when the memory is short; the rain's
// render call drawing them through the render driver.
#include "engine/fx/wfx_rain_curtains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/draw/vid_rend_driver.h"
#include "engine/fx/wfx_rain.h"
#include "engine/pass/vid_pass_rain.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_mtl_pass_ref.h"
#include "engine/video/vid_pass.h"
#include "tests/fx/wfx_rain_test_support.h"

namespace {

class RainCurtains : public rain_test::RAIN_LEVEL {
protected:
    void SetUp() override
    {
        RAIN_LEVEL::SetUp();
        Ground("floor", -20.0f, 20.0f, -20.0f, 20.0f, 0.0f);
        m_vertices.resize(150000 / sizeof(wfxCURTAIN_VERTEX));
        m_indices.resize(75000);
    }

    int32_t Build(const m3dV& camera, int32_t vertexCapacity = -1)
    {
        wfxCURTAIN_INPUT in;
        in.grid = &m_grid;
        in.params = &m_params;
        in.camera = camera;
        m_out = wfxCURTAIN_OUTPUT();
        m_out.vertices = m_vertices.data();
        m_out.vertexCapacity = vertexCapacity < 0 ? int32_t(m_vertices.size()) : vertexCapacity;
        m_out.indices = m_indices.data();
        m_out.triangleCapacity = int32_t(m_indices.size() / 3);
        return wfxBuildCurtains(in, m_out, m_work);
    }
    // The z-quad (along z) whose bottom edge runs from z0 to z1 at x; null
    // for none.
    const wfxCURTAIN_VERTEX* QuadAlongZ(float x, float z0, float z1) const
    {
        for (int32_t q = 0; q < m_out.quads; ++q) {
            const wfxCURTAIN_VERTEX* v = &m_vertices[size_t(4 * q)];
            if (v[0].tangent[2] == 1.0f && v[0].position[0] == x && v[0].position[2] == z0 && v[1].position[2] == z1)
                return v;
        }
        return nullptr;
    }

    wfxRAIN_PARAMS m_params;
    wfxRAIN_GRID m_grid;
    std::vector<wfxCURTAIN_VERTEX> m_vertices;
    std::vector<uint16_t> m_indices;
    wfxCURTAIN_OUTPUT m_out;
    wfxCURTAIN_WORK m_work;
};

TEST_F(RainCurtains, NoGridDrawsNothingAndACameraOutsideIsClampedToTheBorder)
{
    m_grid.Build(m_params);
    EXPECT_EQ(Build(m3dV{0.0f, 1.0f, 0.0f}), 0);

    Domain("storm", -4.0f, 4.0f, -4.0f, 4.0f, 8.0f);
    m_grid.Build(m_params);
    ASSERT_TRUE(m_grid.HasRows());
    const int32_t nx = m_grid.Header().nx;
    EXPECT_EQ(Build(m3dV{-30.0f, 1.0f, 0.0f}), 0);   // every cell beyond the radius
    EXPECT_EQ(m_out.ci, 0);
    EXPECT_EQ(m_out.i0, 0);
    EXPECT_EQ(m_out.i1, std::min(nx, 10));
    Build(m3dV{30.0f, 1.0f, 0.0f});
    EXPECT_EQ(m_out.ci, nx - 1);
    EXPECT_EQ(m_out.i1, nx);
    // From the border, the nearest cells are within reach.
    EXPECT_GT(Build(m3dV{-6.0f, 1.0f, 0.0f}), 0);
    EXPECT_LE(m_out.cells, wfxCURTAIN_MAX_CELLS);
    EXPECT_LE(m_out.quads, 2 * wfxCURTAIN_MAX_CELLS);
    // Each quad's six indices name its own four vertices.
    for (int32_t t = 0; t < 6 * m_out.quads; t += 6) {
        EXPECT_EQ(m_indices[size_t(t)] % 4, 0);
        EXPECT_EQ(m_indices[size_t(t + 5)], m_indices[size_t(t)] + 3);
    }
    // Scratch memory too small for the window: nothing at all.
    EXPECT_EQ(Build(m3dV{0.0f, 1.0f, 0.0f}, 8), 0);
}

// A slab over z >= 0 raises the cells there: the curtain on the edge z = 0
// follows the step of 0.4 and lies flat at the top of a step of 0.6.
TEST_F(RainCurtains, SmallStepsKeepTheirSlopeAndLargeOnesLieFlat)
{
    for (const float step : {0.4f, 0.6f}) {
        SCOPED_TRACE(step);
        m3dOBJECT* slab = Ground("slab", -4.0f, 4.0f, 0.0f, 4.0f, step);
        m3dOBJECT* storm = Domain("storm", -4.0f, 4.0f, -4.0f, 4.0f, 8.0f);
        m_grid.Build(m_params);
        ASSERT_GT(Build(m3dV{0.5f, 1.0f, -0.5f}), 0);
        const wfxCURTAIN_VERTEX* quad = QuadAlongZ(0.0f, -1.0f, 0.0f);
        ASSERT_NE(quad, nullptr);
        EXPECT_FLOAT_EQ(quad[1].position[1], step);
        EXPECT_FLOAT_EQ(quad[0].position[1], step > 0.5f ? step : 0.0f);
        Remove(slab);
        Remove(storm);
    }
}

// Near the camera a curtain's top leans in to 0.15 of its distance; with
// the cells on the camera's side 3 m higher (the camera stands under a
// roof's edge) it stays upright.
TEST_F(RainCurtains, CurtainsLeanOverTheCameraExceptUnderARoofEdge)
{
    for (const bool roof : {false, true}) {
        SCOPED_TRACE(roof ? "under a roof" : "in the open");
        m3dOBJECT* slab = roof ? Ground("roof", -4.0f, 0.5f, -4.0f, 4.0f, 3.0f) : nullptr;
        m3dOBJECT* storm = Domain("storm", -4.0f, 4.0f, -4.0f, 4.0f, 8.0f);
        m_grid.Build(m_params);
        const m3dV camera{0.3f, 1.0f, 0.5f};
        ASSERT_GT(Build(camera), 0);
        const wfxCURTAIN_VERTEX* quad = QuadAlongZ(1.0f, 0.0f, 1.0f);
        ASSERT_NE(quad, nullptr);
        const float lean = (quad[3].position[0] - camera.x) / (quad[0].position[0] - camera.x);
        EXPECT_NEAR(lean, roof ? 1.0f : 0.15f, 1e-4f);
        EXPECT_FLOAT_EQ(quad[3].position[1] - quad[0].position[1], m_params.size.y);
        if (slab)
            Remove(slab);
        Remove(storm);
    }
}

// The render call builds the curtains in the render driver's scratch and
// hands them over as one draw: without a device the driver records it, one
// indexed list tagged "RAIN" of four vertices and six indices a quad, the
// vertices as the builder makes them for the view. A view with every cell
// beyond the radius draws nothing (and gives the scratch back).
TEST_F(RainCurtains, TheRenderCallRecordsOneDrawOfItsQuadsAndNoneWithoutQuads)
{
    vidPASS* const previousPass = vidGetPass(vidPASS_INDEX_RAIN);
    ASSERT_TRUE(vidSetPass(vidPASS_INDEX_RAIN, vidGetPassRain()));
    txmTEXTURE texture("curtain");
    {
        wfxRAIN rain;
        rain.SetDesc(new wfxRAIN_DESC);
        rain.SetCurtainMaterial(&texture, vidMTL_PASS_REF(vidPASS_INDEX_RAIN, vidGetPassRain()->CreateParams()));
        rain.SetRenderTime(0.5f);
        vidREND_DRIVER driver;
        wfxRAIN_VIEW view;
        view.driver = &driver;   // no camera: the view is at the origin
        const std::vector<vidIMM_DRAW_RECORD>& draws = driver.GetDynGeom().Draws();

        m3dOBJECT* far = Domain("far", 30.0f, 38.0f, -4.0f, 4.0f, 8.0f);
        rain.GetGrid().Build(*rain.GetRainDesc());
        ASSERT_TRUE(rain.GetGrid().HasRows());
        EXPECT_EQ(rain.DrawCurtains(view), 0);
        EXPECT_TRUE(draws.empty());
        Remove(far);

        Domain("storm", -4.0f, 4.0f, -4.0f, 4.0f, 8.0f);
        rain.GetGrid().Build(*rain.GetRainDesc());
        const int32_t quads = rain.DrawCurtains(view);
        ASSERT_GT(quads, 0);
        ASSERT_EQ(draws.size(), 1u);
        const vidIMM_DRAW_RECORD& draw = draws[0];
        EXPECT_EQ(draw.tag, vidMakeTag("RAIN"));
        EXPECT_EQ(draw.vertexCount, 4 * quads);
        EXPECT_EQ(draw.indexCount, 6 * quads);

        wfxCURTAIN_INPUT in;
        in.grid = &rain.GetGrid();
        in.params = rain.GetRainDesc();
        in.scroll = rain.GetScrollOffset();
        m_out = wfxCURTAIN_OUTPUT();
        m_out.vertices = m_vertices.data();
        m_out.vertexCapacity = int32_t(m_vertices.size());
        m_out.indices = m_indices.data();
        m_out.triangleCapacity = int32_t(m_indices.size() / 3);
        ASSERT_EQ(wfxBuildCurtains(in, m_out, m_work), quads);
        const size_t bytes = size_t(4 * quads) * sizeof(wfxCURTAIN_VERTEX);
        ASSERT_EQ(draw.vertices.size(), bytes);
        EXPECT_EQ(std::memcmp(draw.vertices.data(), m_vertices.data(), bytes), 0);
        ASSERT_EQ(draw.indices.size(), size_t(6 * quads));
        EXPECT_TRUE(std::equal(draw.indices.begin(), draw.indices.end(), m_indices.begin()));
    }
    vidSetPass(vidPASS_INDEX_RAIN, previousPass);
}

}   // namespace
