// The light buffer of a view on the null device: the view's lights from the
// light manager's records, one fan per lit tile with the bucket's light
// constants, nothing drawn for tiles no light touches, and colour and
// direction packed side by side into the double-width result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/draw/vid_light_pack.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_light.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/render/gsr_light_buffer_draw.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_render_targets.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/pass/pass_shader_cache.h"
#include "tests/render/gsr_test_support.h"

namespace {

d3d9NULL_SYSTEM* LbNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

class LightBufferDraw : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_lbuf_draw", 1280, 720);
        // The game's start-up installs the passes; the buckets draw the
        // light-buffer pass.
        RegisterAllPasses();
        ASSERT_NE(LbNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        m_camera.SetNear(0.1f);
        m_camera.SetFar(500.0f);
        m_camera.SetFovXYDeg(90.0f, 60.0f);
        txmMANAGER* textures = txmGetManager();
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        if (!textures->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET))
            textures->CreateRenderTargets();
        m_normals = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "NRM_BUFFER");
        m_colour = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "LBUF_COL");
        m_direction = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "LBUF_DIR");
        ASSERT_TRUE(m_normals && m_colour && m_direction);
        m_view.renderDriver = m_renderer->GetRenderDriver();
        m_view.camera = &m_camera;
        m_view.view = m_camera.GetView();
        m_view.projection.SetPerspectiveFov(1.0f, 16.0f / 9.0f, 0.1f, 500.0f);
        m3dMATR::Mul(m_view.view, m_view.projection, m_view.viewProjection);
        m_view.normals = m_normals;
        m_view.colour = m_colour;
        m_view.direction = m_direction;
    }
    void TearDown() override
    {
        for (txmTEXTURE* target : {m_normals, m_colour, m_direction})
            txmGetManager()->ReleaseScratchTarget(target);
        StopVideo();
        vidClearPasses();
    }

    // count point lights at the camera, each reaching every tile; the first
    // `far` of them placed far behind it, where they touch none.
    gsrLBUF_LISTS Lights(int32_t count, int32_t far = 0)
    {
        std::vector<objLIGHT_DESC> descs(static_cast<size_t>(count));
        gsrLBUF_LISTS lists;
        for (int32_t i = 0; i < count && i < gsrLBUF_MAX_LIGHTS; ++i) {
            objLIGHT_DESC& light = descs[size_t(i)];
            light.baseRadius = 50.0f;
            light.matrix.m[3][2] = i < far ? -1000.0f : 0.0f;
            lists.cull[i] = gsrLightCullRecord(light);
            lists.packed[i].v[0] = float(i + 1);
        }
        lists.count = std::min(count, gsrLBUF_MAX_LIGHTS);
        return lists;
    }

    // The draws of one light buffer over `lists` (its 20 x 12 tiles drawn),
    // as the null device snapshots them.
    std::vector<d3d9DRAW_SNAPSHOT> DrawnSnapshots(const gsrLBUF_LISTS& lists)
    {
        const bool logging = LbNullSystem()->IsLogging();
        LbNullSystem()->SetRecording(logging, true);
        LbNullSystem()->ClearLog();
        m_driver->BeginScene();
        EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, m_view, lists), 20 * 12);
        m_driver->EndScene();
        std::vector<d3d9DRAW_SNAPSHOT> draws = LbNullSystem()->Snapshots();
        LbNullSystem()->SetRecording(logging, false);
        return draws;
    }

    struct COUNTS {
        int32_t fans = 0;
        int32_t lists = 0;       // indexed triangle lists
        int64_t triangles = 0;   // theirs
    };
    COUNTS Count() const
    {
        COUNTS counts;
        for (const d3d9CALL& call : LbNullSystem()->Log()) {
            if (call.op == d3d9OP_DrawPrimitive && call.args[0] == D3DPT_TRIANGLEFAN && call.args[2] == 2)
                ++counts.fans;
            if (call.op == d3d9OP_DrawIndexedPrimitive && call.args[0] == D3DPT_TRIANGLELIST) {
                ++counts.lists;
                counts.triangles += int64_t(call.args[5]);
            }
        }
        return counts;
    }

    m3dCAMERA m_camera;
    gsrLBUF_VIEW m_view;
    gsrLBUF_STATE m_state;
    txmTEXTURE* m_normals = nullptr;
    txmTEXTURE* m_colour = nullptr;
    txmTEXTURE* m_direction = nullptr;
};

}   // namespace

TEST_F(LightBufferDraw, TheTilesOfOneLightSetAreOneDrawAndEachBucketUsedIsConfiguredOnce)
{
    // 17 lights take the 20 bucket (three empty places), 30 the first 25.
    // Every light reaches every tile: one list, the whole grid one
    // rectangle of two triangles from the corner tiles' corners.
    for (const int32_t lights : {1, 17, 30}) {
        LbNullSystem()->ClearLog();
        EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, m_view, Lights(lights)), 20 * 12) << lights;
        const COUNTS counts = Count();
        EXPECT_EQ(counts.fans, 0) << lights;
        EXPECT_EQ(counts.lists, 1) << lights;
        EXPECT_EQ(counts.triangles, 2) << lights;
        // After the view no bucket holds a texture or a record (the one
        // this view configured, nor those of the views before).
        for (int32_t b = 0; b < gsrLBUF_BUCKETS; ++b) {
            EXPECT_FALSE(m_state.buckets[b].texNorm) << lights << " bucket " << b;
            EXPECT_FALSE(m_state.buckets[b].texDepth) << lights << " bucket " << b;
            EXPECT_FALSE(m_state.buckets[b].texSMMask) << lights << " bucket " << b;
            EXPECT_EQ(m_state.draws[b].params, nullptr) << lights << " bucket " << b;
        }
    }
    // The vertices were built once for the unchanged grid.
    EXPECT_EQ(m_state.tiles.GetVertexRebuilds(), 1);
    // Only the buckets used were configured, once per view each.
    EXPECT_EQ(m_state.configured[1], 1);
    EXPECT_EQ(m_state.configured[20], 1);
    EXPECT_EQ(m_state.configured[25], 1);
    EXPECT_EQ(m_state.configured[0], 0);
}

TEST_F(LightBufferDraw, TilesNoLightTouchesAreNotDrawn)
{
    LbNullSystem()->ClearLog();
    EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, m_view, Lights(0)), 0);
    EXPECT_EQ(Count().fans + Count().lists, 0);
    // A light behind the camera reaches no tile either.
    EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, m_view, Lights(1, 1)), 0);
    EXPECT_EQ(Count().fans + Count().lists, 0);
    // The two targets were still cleared and bound.
    EXPECT_NE(m_colour->flags & txmFLAG_USER, 0u);
    EXPECT_NE(m_direction->flags & txmFLAG_USER, 0u);
}

// The tiles shade only pixels where the depth pre-pass drew: they lie on
// the far plane and pass the test "greater" against the main depth, which
// they do not write. Elsewhere the targets keep their clear (no light),
// which is what the pass gives a pixel without geometry. A mode that lets
// no draw write depth leaves the main depth empty: the tiles then shade
// every pixel, untested.
// With depth read back as view depth the vertex stage builds each pixel's
// world ray and the camera from the first matrix's rows 0-2: every draw
// finds them in vertex c22-24 as they stand in pixel c0-2.
TEST_F(LightBufferDraw, TheVertexStageHoldsTheFirstMatrixRowsOfThePixelStage)
{
    m_view.zSampleFloat = true;
    const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(Lights(2));
    ASSERT_FALSE(draws.empty());
    for (const d3d9DRAW_SNAPSHOT& draw : draws) {
        float magnitude = 0.0f;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(draw.vsConstants[22 + r][k], draw.psConstants[r][k]) << r << " " << k;
                magnitude += std::abs(draw.psConstants[r][k]);
            }
        EXPECT_GT(magnitude, 0.0f) << "the matrix was loaded";
    }
}

TEST_F(LightBufferDraw, TheTilesShadeOnlyWhereTheSceneDrewDepth)
{
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "depth writes allowed" : "no depth writes");
        m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, writes);
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(Lights(1));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NE(draws[0].depthSurface, 0u);
        EXPECT_EQ(draws[0].renderStates[D3DRS_ZENABLE], writes ? 1u : 0u);
        if (writes) {
            EXPECT_EQ(draws[0].renderStates[D3DRS_ZFUNC], uint32_t(D3DCMP_GREATER));
        }
        EXPECT_EQ(draws[0].renderStates[D3DRS_ZWRITEENABLE], 0u);
    }
    m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, true);
    for (const gsrLBUF_VERTEX& corner : m_state.tiles.GetVertices())
        ASSERT_EQ(corner.z, 1.0f);
}

// Over a cover that leaves cells out the tiles are drawn once under each
// of its bands of the tiles' height, the same triangles each time; with a
// full cover, none, or tiles that test no depth, once over the whole
// target; the scissor test is left on or off as it was, over the whole
// target.
TEST_F(LightBufferDraw, OverACoverWithEmptyCellsTheTilesDrawOnceUnderEachOfItsBands)
{
    // No scissor, or one over the whole target.
    auto unclipped = [](const d3d9DRAW_SNAPSHOT& draw) {
        const RECT& r = draw.scissor;
        return draw.renderStates[D3DRS_SCISSORTESTENABLE] == 0 ||
               (r.left <= 0 && r.top <= 0 && r.right >= 1280 && r.bottom >= 720);
    };
    // A post in the sky and the floor below it.
    gsrSCREEN_COVER cover;
    cover.Reset(1280, 720);
    cover.AddRect({600, 100, 700, 200});
    cover.AddRect({0, 400, 1280, 720});
    m_view.cover = &cover;
    const std::vector<d3d9DRAW_SNAPSHOT> banded = DrawnSnapshots(Lights(1));
    const RECT bands[2] = {{592, 64, 704, 256}, {0, 384, 1280, 720}};
    ASSERT_EQ(banded.size(), 2u);
    for (size_t i = 0; i < banded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(banded[i].renderStates[D3DRS_SCISSORTESTENABLE], 1u);
        EXPECT_EQ(banded[i].scissor.left, bands[i].left);
        EXPECT_EQ(banded[i].scissor.top, bands[i].top);
        EXPECT_EQ(banded[i].scissor.right, bands[i].right);
        EXPECT_EQ(banded[i].scissor.bottom, bands[i].bottom);
        EXPECT_EQ(banded[i].renderStates[D3DRS_ZFUNC], uint32_t(D3DCMP_GREATER));
    }
    // Each band draws the tiles' one rectangle whole, and the test is left
    // as it was.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "scissor on before" : "scissor off before");
        if (on)
            m_driver->SetScissor(0, 0, 1280, 720);
        else
            m_driver->SetScissorOff();
        LbNullSystem()->ClearLog();
        EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, m_view, Lights(1)), 20 * 12);
        EXPECT_EQ(Count().lists, 2);
        EXPECT_EQ(Count().triangles, 4);
        EXPECT_EQ(m_driver->IsScissorOn(), on);
    }

    auto drawsOnceUnclipped = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(Lights(1));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_TRUE(unclipped(draws[0]));
    };
    cover.CoverAll();
    drawsOnceUnclipped("a full cover");
    m_view.cover = nullptr;
    drawsOnceUnclipped("no cover");
    cover.Reset(1280, 720);
    cover.AddRect({0, 400, 1280, 720});
    m_view.cover = &cover;
    m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, false);
    drawsOnceUnclipped("tiles that test no depth");
    m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, true);
}

// Without a direction target (nothing of the frame reads it) the tiles
// draw into the colour target alone; with one, into both.
TEST_F(LightBufferDraw, WithoutADirectionTargetTheTilesDrawTheColourAlone)
{
    for (const bool direction : {true, false}) {
        SCOPED_TRACE(direction ? "with a direction target" : "without one");
        m_view.direction = direction ? m_direction : nullptr;
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(Lights(1));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NE(draws[0].renderTargets[0], 0u);
        EXPECT_EQ(draws[0].renderTargets[1] != 0u, direction);
    }
}

// The shadow mask is read filtered where it can darken a tile; where it
// cannot (cleared since no term was drawn, or the tile holds no
// shadow-mapped light) one point read gives the same picture.
// A mask without shadow is not read at all: its shadow-mapped light takes
// a zero channel selector (what a cleared mask gives: no shadow), so the
// mask need not have been cleared.
TEST_F(LightBufferDraw, TheMaskIsReadFilteredOnlyWhereItCanDarkenTheTile)
{
    // Any full-size target stands for the mask: the binding is what counts.
    m_view.shadowMask = m_normals;
    struct CASE {
        bool clear;
        bool shadowLight;
        uint32_t filter;
        float channel;   // the first shadow light's red selector (c4.x)
    };
    const CASE cases[] = {
        {false, true, D3DTEXF_LINEAR, 1.0f},
        {true, true, D3DTEXF_POINT, 0.0f},
        {false, false, D3DTEXF_POINT, -1.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.clear ? "a cleared mask" : "a drawn mask") +
                     (c.shadowLight ? ", a shadow-mapped light" : ", a plain light"));
        m_view.shadowMaskClear = c.clear;
        gsrLBUF_LISTS lists = Lights(1);
        if (c.shadowLight) {
            lists.shadowCull[0] = lists.cull[0];
            lists.shadowPacked[0] = lists.packed[0];
            lists.shadowCount = 1;
            lists.count = 0;
        }
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(lists);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NE(draws[0].textures[5], 0u);
        EXPECT_EQ(draws[0].samplerStates[5][D3DSAMP_MAGFILTER], c.filter);
        EXPECT_EQ(draws[0].samplerStates[5][D3DSAMP_MINFILTER], c.filter);
        if (c.channel >= 0.0f) {
            EXPECT_EQ(draws[0].psConstants[4][0], c.channel);
            for (int k = 1; k < 4; ++k)
                EXPECT_EQ(draws[0].psConstants[4][k], 0.0f);
        }
    }
}

TEST_F(LightBufferDraw, WithoutNormalsOrARenderDriverNothingIsDrawn)
{
    gsrLBUF_VIEW noNormals = m_view;
    noNormals.normals = nullptr;
    gsrLBUF_VIEW noDriver = m_view;
    noDriver.renderDriver = nullptr;
    LbNullSystem()->ClearLog();
    EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, noNormals, Lights(3)), -1);
    EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, noDriver, Lights(3)), -1);
    EXPECT_EQ(Count().fans, 0);
}

TEST_F(LightBufferDraw, WithoutTheLightBufferPassNoTileIsDrawn)
{
    vidClearPasses();
    LbNullSystem()->ClearLog();
    EXPECT_EQ(gsrDrawLightBuffer(*m_driver, m_state, m_view, Lights(3)), 20 * 12);
    EXPECT_EQ(Count().fans, 0);
}

// The pixel stage always shades one shadow-mapped place. A tile without
// shadow-mapped lights hands that place its last plain light with a zero
// channel selector (and takes the variant of one light fewer, which draws
// the same picture: PassGolden in tests/shaders).
// A bucket with padded places (past 16 lights) keeps all its lights and an
// empty shadow-mapped place, also after a folded tile of the same view; a
// tile with a shadow-mapped light keeps that light there.
TEST_F(LightBufferDraw, ATileWithoutShadowMappedLightsShadesItsLastLightInTheShadowPlace)
{
    struct CASE {
        int32_t lights;        // plain lights reaching every tile
        int32_t localLights;   // more of them reaching some tiles only
        bool shadowLight;      // one more, shadow-mapped, reaching every tile
        size_t draws;
        float place[2];   // c10.x of each draw: the tag of the light there, 0 for none
    };
    const CASE cases[] = {
        {1, 0, false, 1, {1.0f}},
        {3, 0, false, 1, {3.0f}},
        {2, 0, true, 1, {100.0f}},
        // The tiles of 16 lights fold, those of 17 (bucket 20) come after.
        {16, 1, false, 2, {16.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.lights) + " + " + std::to_string(c.localLights) + " lights" +
                     (c.shadowLight ? ", a shadow-mapped one" : ""));
        gsrLBUF_LISTS lists = Lights(c.lights + c.localLights);
        for (int32_t i = c.lights; i < c.lights + c.localLights; ++i) {
            objLIGHT_DESC local;
            local.baseRadius = 1.0f;
            local.matrix.m[3][0] = -8.0f;
            local.matrix.m[3][2] = -10.0f;
            lists.cull[i] = gsrLightCullRecord(local);
        }
        if (c.shadowLight) {
            objLIGHT_DESC shadow;
            shadow.baseRadius = 50.0f;
            lists.shadowCull[0] = gsrLightCullRecord(shadow);
            lists.shadowPacked[0].v[0] = 100.0f;
            lists.shadowCount = 1;
        }
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(lists);
        ASSERT_EQ(draws.size(), c.draws);
        for (size_t d = 0; d < draws.size(); ++d) {
            EXPECT_EQ(draws[d].psConstants[10][0], c.place[d]) << d;
            // The vertex stage, which hands the place to the pixel stage,
            // holds the same light.
            EXPECT_EQ(draws[d].vsConstants[32][0], c.place[d]) << d;
            // A folded light is never darkened by the mask.
            if (!c.shadowLight) {
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(draws[d].psConstants[4][k], 0.0f) << d;
                    EXPECT_EQ(draws[d].vsConstants[48][k], 0.0f) << d;
                }
            }
        }
    }
}

// The light buffer over stand-in sources of every pass, so that each
// bucket's variant compiles and the device's snapshot names its defines.
class LightBufferDrawVariants : public LightBufferDraw {
protected:
    void SetUp() override
    {
        LightBufferDraw::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_shaders.Install("lbuf_variants", m_driver->CreateShaderCompiler()));
    }
    void TearDown() override
    {
        m_shaders.PutBack();
        LightBufferDraw::TearDown();
        m_shaders.Remove();
    }
    static bool HasDefine(const d3d9DRAW_SNAPSHOT& draw, const char* define)
    {
        return std::find(draw.psDefines.begin(), draw.psDefines.end(), define) != draw.psDefines.end();
    }
    static bool HasPointDefine(const d3d9DRAW_SNAPSHOT& draw) { return HasDefine(draw, "LIGHTBUFFER_POINT_LIGHTS"); }

    tvxtest::PASS_SHADER_CACHE m_shaders;
};

// A set whose lights are all point lights (or empty places) draws the
// point-light variant; a set with a spot among them the full one. Two sets
// of one bucket in one view, a spot in one, take each their own variant.
TEST_F(LightBufferDrawVariants, OnlySetsOfPointLightsDrawThePointLightVariant)
{
    auto light = [](int32_t type, float x, float radius) {
        objLIGHT_DESC d;
        d.type = type;
        d.baseRadius = radius;
        d.matrix.m[3][0] = x;
        d.matrix.m[3][2] = -10.0f;
        return d;
    };
    // A point light over every tile, then a spot on the left and a point
    // light on the right, each over some tiles only.
    const objLIGHT_DESC descs[3] = {light(objLIGHT_POINT, 0.0f, 50.0f), light(objLIGHT_SPOT, -8.0f, 1.0f),
                                    light(objLIGHT_POINT, 8.0f, 1.0f)};
    gsrLBUF_LISTS lists;
    for (int32_t i = 0; i < 3; ++i) {
        lists.cull[i] = gsrLightCullRecord(descs[i]);
        PackLight(descs[i], lists.packed[i]);
    }
    {
        SCOPED_TRACE("one point light");
        lists.count = 1;
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(lists);
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_NE(draws[0].pixelShader, 0u);
        EXPECT_TRUE(HasPointDefine(draws[0]));
    }
    {
        SCOPED_TRACE("a spot and a point light beside the one over every tile");
        lists.count = 3;
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(lists);
        ASSERT_EQ(draws.size(), 3u);
        // Each set's last light sits in the shadow-mapped place (folded):
        // the one over every tile alone, or the spot or the point light
        // beside it.
        std::vector<float> last;
        for (const d3d9DRAW_SNAPSHOT& draw : draws) {
            last.push_back(draw.psConstants[10][0]);
            EXPECT_EQ(HasPointDefine(draw), draw.psConstants[10][0] != lists.packed[1].v[0]) << last.back();
        }
        std::sort(last.begin(), last.end());
        EXPECT_EQ(last, (std::vector<float>{lists.packed[1].v[0], lists.packed[0].v[0], lists.packed[2].v[0]}));
    }
}

// A bucket built first for a set without shadow-mapped lights (the mask
// read once, unblurred) and then again for a set of the same count with
// one reads that one's mask blurred.
TEST_F(LightBufferDrawVariants, ABucketBuiltAgainForAShadowMappedLightBlursItsMask)
{
    m_view.shadowMask = m_normals;
    m_view.shadowMaskClear = false;
    gsrLBUF_LISTS lists = Lights(1);
    objLIGHT_DESC shadow;
    shadow.baseRadius = 1.0f;
    shadow.matrix.m[3][0] = 8.0f;
    shadow.matrix.m[3][2] = -10.0f;
    lists.shadowCull[0] = gsrLightCullRecord(shadow);
    PackLight(shadow, lists.shadowPacked[0]);
    lists.shadowCount = 1;
    const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(lists);
    ASSERT_EQ(draws.size(), 2u);
    for (size_t d = 0; d < draws.size(); ++d) {
        // The set with the shadow-mapped light has its channel selected.
        const bool shadowed = draws[d].psConstants[4][0] == 1.0f;
        EXPECT_EQ(d == 1, shadowed) << d;
        const bool blurred = HasDefine(draws[d], "LIGHTBUFFER_USE_SM_BLUR");
        EXPECT_EQ(blurred, shadowed) << d;
    }
}

// A set of one shadow-mapped light draws the variant reading its channel
// of the mask alone (the channel its selector picks); two sets of one
// bucket with shadow lights of other channels take each their own, a set
// of two shadow lights or over a mask without shadow none.
TEST_F(LightBufferDrawVariants, ASetOfOneShadowMappedLightReadsItsChannelAlone)
{
    static const char* const kChannelDefines[4] = {"LIGHTBUFFER_SM_CHANNEL_R", "LIGHTBUFFER_SM_CHANNEL_G",
                                                   "LIGHTBUFFER_SM_CHANNEL_B", "LIGHTBUFFER_SM_CHANNEL_A"};
    // The channel define a draw has; -1 for none, -2 for several.
    auto channelOf = [](const d3d9DRAW_SNAPSHOT& draw) {
        int32_t found = -1;
        for (int32_t c = 0; c < 4; ++c)
            if (HasDefine(draw, kChannelDefines[c]))
                found = found == -1 ? c : -2;
        return found;
    };
    // The channel the draw's first selector picks; -1 for a zero one.
    auto selectedOf = [](const d3d9DRAW_SNAPSHOT& draw) {
        int32_t found = -1;
        for (int32_t c = 0; c < 4; ++c)
            if (draw.psConstants[4][c] == 1.0f)
                found = c;
        return found;
    };
    m_view.shadowMask = m_normals;
    // Shadow light k at x, reaching all tiles or a few.
    auto shadowAt = [](float x, float radius) {
        objLIGHT_DESC d;
        d.baseRadius = radius;
        d.matrix.m[3][0] = x;
        d.matrix.m[3][2] = -10.0f;
        return d;
    };
    const struct {
        const char* name;
        bool clear;
        float x[4];   // each slot's place; 1000 out of sight
        float radius[4];
        std::vector<int32_t> channels;   // the draws' channel defines, sorted
    } cases[] = {
        {"slot 0 over every tile", false, {0.0f, 1000.0f, 1000.0f, 1000.0f}, {50.0f, 1.0f, 1.0f, 1.0f}, {0}},
        {"slot 3 over every tile", false, {1000.0f, 1000.0f, 1000.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 50.0f}, {3}},
        {"slots 1 and 2 apart", false, {1000.0f, -8.0f, 8.0f, 1000.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {-1, 1, 2}},
        {"slots 0 and 2 over every tile", false, {0.0f, 1000.0f, 0.0f, 1000.0f}, {50.0f, 1.0f, 50.0f, 1.0f}, {-1}},
        {"slot 1 over a mask without shadow", true, {1000.0f, 0.0f, 1000.0f, 1000.0f}, {1.0f, 50.0f, 1.0f, 1.0f}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_view.shadowMaskClear = c.clear;
        gsrLBUF_LISTS lists = Lights(1);
        for (int32_t k = 0; k < 4; ++k) {
            const objLIGHT_DESC d = shadowAt(c.x[k], c.radius[k]);
            lists.shadowCull[k] = gsrLightCullRecord(d);
            PackLight(d, lists.shadowPacked[k]);
        }
        lists.shadowCount = 4;
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(lists);
        std::vector<int32_t> channels;
        for (const d3d9DRAW_SNAPSHOT& draw : draws) {
            ASSERT_NE(draw.pixelShader, 0u);
            const int32_t channel = channelOf(draw);
            channels.push_back(channel);
            // The define names the channel the selector picks.
            if (channel >= 0) {
                EXPECT_EQ(channel, selectedOf(draw));
            }
        }
        std::sort(channels.begin(), channels.end());
        EXPECT_EQ(channels, c.channels);
    }
}

// Into sRGB targets the tiles encode their outputs themselves and the
// device writes them as they are; a linear target, an sRGB input (which a
// raw write would read undecoded) or a direction target unlike the colour
// keeps the device's encode.
TEST_F(LightBufferDrawVariants, SrgbTargetsAreEncodedByTheShaderAndWrittenRaw)
{
    const struct {
        const char* name;
        bool colour, direction, normals, depth, mask;   // the sRGB flags
        bool withDirection;
        bool encoded;
    } cases[] = {
        {"sRGB colour and direction", true, true, false, false, false, true, true},
        {"the sRGB colour alone", true, false, false, false, false, false, true},
        {"linear targets", false, false, false, false, false, true, false},
        {"a linear direction beside an sRGB colour", true, false, false, false, false, true, false},
        {"sRGB normals", true, true, true, false, false, true, false},
        {"an sRGB depth", true, true, false, true, false, true, false},
        {"an sRGB shadow mask", true, true, false, false, true, true, false},
    };
    txmTEXTURE* depth = nullptr;
    txmTEXTURE* mask = nullptr;
    {
        vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
        depth = txmGetManager()->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "LBUF_TEST_DEPTH");
        mask = txmGetManager()->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "LBUF_TEST_MASK");
    }
    ASSERT_TRUE(depth && mask);
    const gsrLBUF_LISTS lists = Lights(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_colour->SetSRGB(c.colour);
        m_direction->SetSRGB(c.direction);
        m_normals->SetSRGB(c.normals);
        depth->SetSRGB(c.depth);
        mask->SetSRGB(c.mask);
        m_view.direction = c.withDirection ? m_direction : nullptr;
        m_view.depth = depth;
        m_view.shadowMask = mask;
        m_view.shadowMaskClear = false;
        const std::vector<d3d9DRAW_SNAPSHOT> draws = DrawnSnapshots(lists);
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_NE(draws[0].pixelShader, 0u);
        EXPECT_EQ(HasDefine(draws[0], "LIGHTBUFFER_ENCODE_SRGB"), c.encoded);
        // The device encodes only what the shader does not.
        EXPECT_EQ(draws[0].renderStates[D3DRS_SRGBWRITEENABLE] != 0, c.colour && !c.encoded);
    }
    m_view.depth = nullptr;
    m_view.shadowMask = nullptr;
    txmGetManager()->ReleaseScratchTarget(depth);
    txmGetManager()->ReleaseScratchTarget(mask);
}
