// The sky dome's draw: the sky sub-pass's record from the camera's fog and
// the sky, and the dome drawn around the camera on the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_sky_draw.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/pass/pass_shader_cache.h"
#include "tests/render/gsr_test_support.h"

namespace {

// The demo's sky, read as the sky data file gives it.
gsrSKY DemoSky()
{
    psLOADER loader;
    const psSECTION section = loader.ParseText(
        dsSTRING("sky = { earth_radius = 6360; atmosphere_radius = 6420; view_height = 0.1; rayleighK = 0.0025;\n"
                 "  rayleighH = 8; mieK = 0.001; mieG = 0.76; mieH = 1.2; wavelength = [0.65 0.57 0.475];\n"
                 "  sunColor = [255 255 244 230]; sunColorMultiplier = 20; sunAzimuth = 120; sunPitch = 35;\n"
                 "  visibleVertAngle = 90; outscatterFromFog = true; outscatterFromFogAmount = 0.5;\n"
                 "  skyTextureRotation = 90 }\n"),
        "sky", "", "mem");
    gsrSKY sky;
    EXPECT_TRUE(gsrReadSkyParams(section, sky.params));
    gsrSkyComputeDome(sky.params, sky.domeVertices, sky.domeIndices);
    std::fill(sky.horizonRayleigh, sky.horizonRayleigh + 3, 2.0f);
    return sky;
}

d3d9NULL_SYSTEM* SkyNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

}   // namespace

TEST(SkyPassRecord, TheFogAndTheSkyMeetInTheSkySubPass)
{
    const gsrSKY sky = DemoSky();
    fogPARAMS fog;
    fog.density = 0.02f;
    fog.height = 10.0f;
    fog.seaLevel = 3.0f;
    fog.artistDensityOffset = 0.25f;
    fog.cutoffDistance = 400.0f;
    fog.colour[0] = 0.5f;
    fog.colourMultiplier = 2.0f;
    fog.rayleighInscatter = 0.5f;
    m3dCAMERA camera;
    camera.SetPosition(0.0f, 3.0f, 0.0f);   // at sea level
    vidPASS_FOG_PARAMS record;
    gsrSkyPassRecord(fog, sky, camera, record);
    EXPECT_EQ(record.pass, vidFOG_PASS_SKY);
    EXPECT_EQ(record.skyOutscatterFromFog, 1);
    EXPECT_FLOAT_EQ(record.fogColor[0], 1.0f);
    EXPECT_FLOAT_EQ(record.fogColor[3], 0.5f);   // the out-scatter amount
    EXPECT_FLOAT_EQ(record.fogParams[0], 0.01f);
    EXPECT_FLOAT_EQ(record.fogParams[1], 0.1f);
    EXPECT_FLOAT_EQ(record.fogParams[2], 0.25f);
    EXPECT_FLOAT_EQ(record.fogParams[3], 400.0f);
    // Red: horizon 2 x rayleighK x sun / 0.65^4 x in-scatter 0.5 x 2.
    const float red =
        2.0f * 0.0025f * sky.params.sunColourMultiplier * sky.params.sunColour[0] / (0.65f * 0.65f * 0.65f * 0.65f);
    EXPECT_NEAR(record.skyRayleighFactor2[0], red, red * 1e-5f);
    EXPECT_EQ(record.skyRayleighFactor2[3], 0.0f);
    // The Mie phase constants of mieG 0.76.
    EXPECT_NEAR(record.skyMiePhase[1], 1.5776f, 1e-4f);
    EXPECT_NEAR(record.skyMiePhase[2], 1.52f, 1e-5f);
}

namespace {

class SkyDraw : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_sky_draw", 1280, 720);
        RegisterAllPasses();
        ASSERT_NE(SkyNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        // Stand-in sources, so that the dome's variant compiles and the
        // device's snapshot names its defines.
        ASSERT_TRUE(m_shaders.Install("sky_draw", m_driver->CreateShaderCompiler()));
    }
    void TearDown() override
    {
        m_shaders.PutBack();
        StopVideo();
        m_shaders.Remove();
        vidClearPasses();
    }

    tvxtest::PASS_SHADER_CACHE m_shaders;
};

}   // namespace

TEST_F(SkyDraw, TheDomeIsDrawnAroundTheCameraWithinItsFarPlane)
{
    const gsrSKY sky = DemoSky();
    m3dCAMERA camera;
    camera.SetPosition(4.0f, 5.0f, 6.0f);
    camera.SetFar(500.0f);
    fogPARAMS fog;
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    m_driver->BeginScene();
    SkyNullSystem()->SetRecording(true, true);
    SkyNullSystem()->ClearLog();
    EXPECT_TRUE(gsrDrawSky(*m_driver, *m_renderer->GetRenderDriver(), camera, fog, sky));
    const std::vector<d3d9DRAW_SNAPSHOT> draws = SkyNullSystem()->Snapshots();
    SkyNullSystem()->SetRecording(false, false);
    m_driver->EndScene();
    ASSERT_EQ(draws.size(), 1u);
    const d3d9DRAW_SNAPSHOT& draw = draws[0];
    EXPECT_EQ(draw.op, d3d9OP_DrawIndexedPrimitive);
    EXPECT_EQ(draw.args[3], int64_t(sky.domeVertices.Count()));
    // The triangles that may reach the view (the camera looks level, so
    // fewer than all of them).
    m3dMATR world;
    world.SetRotationYDeg(90.0f);
    const float scale = 500.0f / 6420.0f * 0.95f;
    world.Scale(scale, scale, scale, 1);
    world.m[3][0] = 4.0f, world.m[3][1] = 5.0f, world.m[3][2] = 6.0f;
    std::vector<uint16_t> inView;
    gsrSkyDomeIndicesInView(camera, world, sky, inView);
    EXPECT_EQ(draw.args[5], int64_t(inView.size() / 3));
    EXPECT_LT(inView.size(), size_t(sky.domeIndices.Count()));
    // Drawn before the opaque scene, which covers it: no depth test.
    EXPECT_EQ(draw.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(draw.renderStates[D3DRS_ZWRITEENABLE], 0u);
    // The world rows: turned a quarter about y, scaled to 0.95 of far over
    // the atmosphere's radius, at the camera.
    const float s = scale;
    const float(&rows)[256][4] = draw.vsConstants;
    EXPECT_NEAR(rows[15][0], 0.0f, 1e-6f);
    EXPECT_NEAR(std::abs(rows[15][2]), s, 1e-6f);
    EXPECT_NEAR(rows[16][1], s, 1e-6f);
    EXPECT_FLOAT_EQ(rows[15][3], 4.0f);
    EXPECT_FLOAT_EQ(rows[16][3], 5.0f);
    EXPECT_FLOAT_EQ(rows[17][3], 6.0f);

    // No dome, nothing drawn.
    gsrSKY empty;
    EXPECT_FALSE(gsrDrawSky(*m_driver, *m_renderer->GetRenderDriver(), camera, fog, empty));
}

// The dome's triangles left out of the draw are those wholly beyond one
// side of the view: for cameras looking every way (level, up, down, turned,
// narrow and wide), each triangle with a point in view is kept, and each one
// left out has its three vertices beyond one side of the window.
TEST(SkyDomeInView, EveryTriangleThatMayReachTheViewIsKeptInItsOrder)
{
    const gsrSKY sky = DemoSky();
    m3dMATR world;
    world.SetRotationYDeg(30.0f);
    world.Scale(0.07f, 0.07f, 0.07f, 1);
    world.m[3][0] = 1.0f, world.m[3][1] = 2.0f, world.m[3][2] = 3.0f;
    struct CASE {
        const char* what;
        m3dV direction;
        float fov;
    };
    const CASE cases[] = {{"level", {0.0f, 0.0f, -1.0f}, 80.0f},  {"up", {0.0f, 1.0f, 0.01f}, 80.0f},
                          {"down", {0.0f, -1.0f, 0.01f}, 80.0f},  {"turned, tilted", {0.7f, 0.3f, 0.6f}, 80.0f},
                          {"narrow", {-0.5f, 0.1f, 0.8f}, 20.0f}, {"wide", {0.2f, -0.2f, 1.0f}, 150.0f}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        m3dCAMERA camera;
        camera.SetPosition(1.0f, 2.0f, 3.0f);
        camera.SetFar(500.0f);
        camera.SetFovDeg(c.fov);
        camera.SetDirection(c.direction);
        std::vector<uint16_t> inView;
        gsrSkyDomeIndicesInView(camera, world, sky, inView);
        ASSERT_EQ(inView.size() % 3, 0u);
        const uint16_t* all = sky.domeIndices.begin();
        size_t kept = 0;
        for (int32_t t = 0; t + 2 < sky.domeIndices.Count(); t += 3) {
            const bool isKept = kept < inView.size() && std::equal(all + t, all + t + 3, inView.begin() + kept);
            // Where each vertex lies in view space against the window's
            // four sides, and whether a point of the triangle (a vertex, an
            // edge's middle, the centre) is in view.
            uint32_t beyond = 0xF;
            bool seen = false;
            m3dV placed[3];
            for (int k = 0; k < 3; ++k) {
                const gsrSKY_DOME_VERTEX& v = sky.domeVertices.begin()[all[t + k]];
                world.TransformPointTo({v.x, v.y, v.z}, placed[k]);
                m3dV view;
                camera.TransformPoint(placed[k], view);
                const float* w = camera.GetWindowRect();
                const float x = view.x * camera.GetNear(), y = view.y * camera.GetNear();
                beyond &= (x < w[0] * view.z ? 1u : 0u) | (x > (w[0] + w[2]) * view.z ? 2u : 0u) |
                          (y < w[1] * view.z ? 4u : 0u) | (y > (w[1] + w[3]) * view.z ? 8u : 0u);
            }
            const m3dV points[7] = {placed[0],
                                    placed[1],
                                    placed[2],
                                    (placed[0] + placed[1]) * 0.5f,
                                    (placed[1] + placed[2]) * 0.5f,
                                    (placed[2] + placed[0]) * 0.5f,
                                    (placed[0] + placed[1] + placed[2]) * (1.0f / 3.0f)};
            for (const m3dV& p : points)
                seen = seen || camera.IsPointOutside(p) < 0;
            if (seen) {
                EXPECT_TRUE(isKept) << "triangle " << t / 3;
            }
            if (!isKept) {
                EXPECT_NE(beyond, 0u) << "triangle " << t / 3;
            }
            kept += isKept ? 3 : 0;
        }
        // Every kept triangle was met in the dome's order.
        EXPECT_EQ(kept, inView.size());
        if (c.direction.y > 0.9f) {
            EXPECT_GT(inView.size(), 0u);
        }
    }
}

// Where the display mode lets draws write and test depth, the main depth
// holds the scene and the dome goes onto the far plane, kept off the
// geometry by the depth test alone; without either, it reads the scene
// depth as before (its variant has no far-plane define), and a far plane
// past the pixel stage's own (1e4) keeps the read too.
TEST_F(SkyDraw, TheDomeLiesOnTheFarPlaneOnlyWhereTheMainDepthHoldsTheScene)
{
    const gsrSKY sky = DemoSky();
    fogPARAMS fog;
    struct CASE {
        bool writes, tests;
        float far;
        bool onFarPlane;
    };
    const CASE cases[] = {
        {true, true, 500.0f, true},    {false, true, 500.0f, false}, {true, false, 500.0f, false},
        {true, true, 20000.0f, false}, {true, true, 10000.0f, true},
    };
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "writes " << c.writes << ", tests " << c.tests << ", far " << c.far);
        m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, c.writes);
        m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_TESTS, c.tests);
        m3dCAMERA camera;
        camera.SetFar(c.far);
        m_driver->BeginScene();
        SkyNullSystem()->SetRecording(true, true);
        SkyNullSystem()->ClearLog();
        EXPECT_TRUE(gsrDrawSky(*m_driver, *m_renderer->GetRenderDriver(), camera, fog, sky));
        const std::vector<d3d9DRAW_SNAPSHOT> draws = SkyNullSystem()->Snapshots();
        SkyNullSystem()->SetRecording(false, false);
        m_driver->EndScene();
        ASSERT_EQ(draws.size(), 1u);
        const std::vector<std::string>& vs = draws[0].vsDefines;
        const std::vector<std::string>& ps = draws[0].psDefines;
        ASSERT_EQ(std::count(ps.begin(), ps.end(), "FOG_PASS_SKY"), 1);
        EXPECT_EQ(std::count(vs.begin(), vs.end(), "FOG_SKY_FAR_PLANE"), c.onFarPlane ? 1 : 0);
        EXPECT_EQ(std::count(ps.begin(), ps.end(), "FOG_SKY_FAR_PLANE"), c.onFarPlane ? 1 : 0);
    }
}
