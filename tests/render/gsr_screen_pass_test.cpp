// Screen passes on the null device: one call is one quad drawn with the
// pass's program of its mode, the caller's sources stay bound where the
// pass's record has none, modes a pass lacks draw nothing, and the
// high-dynamic-range programs are built once, pool no record per frame and
// test depth only in the occlusion-query step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_dof.h"
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/pass/vid_pass_scope_effects.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_hdr.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_vbuf_mng.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/pass/pass_shader_cache.h"
#include "tests/render/gsr_test_support.h"
#include "tests/support/byte_pass.h"

namespace {

d3d9NULL_SYSTEM* SpNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

class ScreenPassTest : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_screen_pass", 1280, 720);
        if (HasFatalFailure())
            return;
        ASSERT_NE(SpNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
        RegisterAllPasses();
        // Stand-in sources, so that each program's variant compiles and the
        // device's snapshot names its defines.
        ASSERT_TRUE(m_shaders.Install("screen_pass", m_driver->CreateShaderCompiler()));
        m_driver->LockVideo(__FILE__, __LINE__);
        txmMANAGER* textures = txmGetManager();
        if (!textures->FindRenderTarget(TXM_RTMGR_QUATERSCREEN_TARGET))
            textures->CreateRenderTargets();
        m_target = textures->AcquireScratchTarget(TXM_RTMGR_QUATERSCREEN_TARGET, "SCREEN_PASS_TEST");
        m_source = textures->AcquireScratchTarget(TXM_RTMGR_QUATERSCREEN_TARGET, "SCREEN_PASS_SOURCE");
        ASSERT_TRUE(m_target && m_source);
    }
    void TearDown() override
    {
        if (!m_driver)
            return;
        if (m_target)
            txmGetManager()->ReleaseScratchTarget(m_target);
        if (m_source)
            txmGetManager()->ReleaseScratchTarget(m_source);
        m_driver->UnlockVideo(__FILE__, __LINE__);
        m_shaders.PutBack();
        StopVideo();
        m_shaders.Remove();
        vidClearPasses();
    }

    // The draws of one call into the test target, as the device held its
    // state at each.
    template <class CALL>
    std::vector<d3d9DRAW_SNAPSHOT> Draws(CALL call)
    {
        m_driver->BeginScene();
        m_driver->SetTargets(m_target, nullptr, 0);
        SpNullSystem()->ClearLog();
        SpNullSystem()->SetRecording(false, true);
        call();
        std::vector<d3d9DRAW_SNAPSHOT> draws = SpNullSystem()->Snapshots();
        SpNullSystem()->SetRecording(false, false);
        m_driver->EndScene();
        return draws;
    }
    static bool Has(const std::vector<std::string>& names, const char* name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    tvxtest::PASS_SHADER_CACHE m_shaders;
    txmTEXTURE* m_target = nullptr;
    txmTEXTURE* m_source = nullptr;
};

// A screen pass whose key has its one define on and whose SetConstants
// keeps each key it is given.
class KeyedPass final : public tvxtest::BYTE_PASS {
public:
    KeyedPass() : BYTE_PASS("keyed") { vidRegisterPassDefine(EditDefines(), 5, "KEYED", vidDEFINE_PIXEL); }
    void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE&, vidSTREAM_MASK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                        const vidRENDER_BLOCK&, const vidPASS_PLATFORM&, const void*, uint8_t) const override
    {
        key.Set(5);
    }
    void SetConstants(vidDRIVER_INTERFACE&, const m3dOBJECT*, const vidSHADER_KEY& key, const vidRENDER_BLOCK&,
                      const vidPASS_OBJ&, vidSHADER_FEATURES, const void*) const override
    {
        keys.push_back(key);
    }
    mutable std::vector<vidSHADER_KEY> keys;
};

}   // namespace

TEST_F(ScreenPassTest, TheCallersConstantsAreLoadedWithTheDrawsKey)
{
    // It outlives the test: the driver's stop, in TearDown, frees the
    // pooled copy of its record through it.
    static KeyedPass pass;
    pass.keys.clear();
    vidSetPass(vidPASS_INDEX_STENCIL_FILL, &pass);
    const uint8_t record = 0, constants = 1;
    vidONE_OFF_DRAW program;
    ASSERT_TRUE(gsrBuildScreenProgram(program, vidPASS_INDEX_STENCIL_FILL, &record));
    testing::internal::CaptureStderr();   // the pass has no sources
    Draws([&] { EXPECT_TRUE(gsrUseScreenProgram(*m_driver, program, &constants)); });
    testing::internal::GetCapturedStderr();
    // The program's record, then the caller's: both with the key built.
    ASSERT_EQ(pass.keys.size(), 2u);
    EXPECT_TRUE(pass.keys[0].Test(5));
    EXPECT_TRUE(pass.keys[1].Test(5));
}

TEST_F(ScreenPassTest, OneCallIsOneQuadWithThePassProgramOfItsMode)
{
    struct CASE {
        int32_t pass;
        int32_t mode;
        const char* define;   // of the pixel shader
    };
    const CASE cases[] = {
        {vidPASS_INDEX_HDR, vidHDR_COPY, "HDR_COPY"},
        {vidPASS_INDEX_HDR, vidHDR_LUM_OCC_QUERY, "HDR_LUM_OCC_QUERY"},
        {vidPASS_INDEX_FILL, vidFILL_FILL_MAX_Z, "FILL_MAX_Z"},
        {vidPASS_INDEX_DOF, vidDOF_MERGE, "DOF_PASS_MERGE"},
        {vidPASS_INDEX_SCOPE_EFFECTS, vidSCOPE_SNIPER_SCREEN_COMPOSE, "SCOPE_SNIPER_SCREEN_COMPOSE"},
    };
    for (const CASE& c : cases) {
        bool drawn = false;
        const std::vector<d3d9DRAW_SNAPSHOT> draws =
            Draws([&] { drawn = gsrDrawScreenPass(*m_driver, c.pass, c.mode); });
        EXPECT_TRUE(drawn) << c.define;
        ASSERT_EQ(draws.size(), 1u) << c.define;
        const d3d9DRAW_SNAPSHOT& draw = draws[0];
        EXPECT_EQ(draw.op, d3d9OP_DrawPrimitive) << c.define;
        EXPECT_EQ(draw.args[0], D3DPT_TRIANGLEFAN) << c.define;
        EXPECT_EQ(draw.args[2], 2) << c.define;
        EXPECT_NE(draw.vertexShader, 0u) << c.define;
        EXPECT_NE(draw.pixelShader, 0u) << c.define;
        EXPECT_TRUE(Has(draw.psDefines, c.define)) << c.define;
        EXPECT_TRUE(Has(draw.vsDefines, "COMMON_VP_SCREEN_SPACE")) << c.define;
    }
}

// The quad covers the top-left pixels asked for (the whole target for 0,
// never more than it), half a pixel up and left, with texture coordinates
// over the same part of the target.
TEST_F(ScreenPassTest, TheQuadCoversTheTopLeftOfTheTargetWithTheSameFractionOfIt)
{
    vidDRIVER_INTERFACE* device = m_driver->GetInterface();
    ASSERT_NE(device, nullptr);
    const float w = float(m_target->GetWidth());
    const float h = float(m_target->GetHeight());
    struct CASE {
        int32_t width, height;
        float x, y;   // the far corner's pixels
    };
    const CASE cases[] = {{64, 16, 64.0f, 16.0f}, {0, 0, w, h}, {100000, 8, w, 8.0f}};
    for (const CASE& c : cases) {
        vidONE_OFF_DRAW program;
        vidPASS_HDR_PARAMS record;
        ASSERT_TRUE(gsrBuildScreenProgram(program, vidPASS_INDEX_HDR, &record));
        bool drawn = false;
        const std::vector<d3d9DRAW_SNAPSHOT> draws = Draws([&] {
            drawn = gsrUseScreenProgram(*m_driver, program) && gsrDrawScreenQuad(*m_driver, c.width, c.height);
        });
        ASSERT_TRUE(drawn) << c.width;
        ASSERT_EQ(draws.size(), 1u) << c.width;
        // The four corners in the dynamic geometry ring.
        vidVBUF_MNG* buffers = vidGetVbufManager();
        auto* ring = dynamic_cast<d3dBUFFER*>(buffers ? buffers->GetRingBuffer(vidBUF_VERTEX) : nullptr);
        ASSERT_TRUE(ring && ring->vertexBuffer);
        void* data = nullptr;
        ASSERT_EQ(ring->vertexBuffer->Lock(draws[0].streams[0].offset, 4 * 24, &data, D3DLOCK_READONLY), D3D_OK);
        float v[4][6];
        std::memcpy(v, data, sizeof v);
        ring->vertexBuffer->Unlock();
        const float expected[4][6] = {
            {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
            {c.x - 0.5f, -0.5f, 0.0f, 1.0f, c.x / w, 0.0f},
            {c.x - 0.5f, c.y - 0.5f, 0.0f, 1.0f, c.x / w, c.y / h},
            {-0.5f, c.y - 0.5f, 0.0f, 1.0f, 0.0f, c.y / h},
        };
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 6; ++k)
                EXPECT_FLOAT_EQ(v[i][k], expected[i][k]) << c.width << " corner " << i << " word " << k;
    }
}

// A rectangle's quad covers those pixels only, its texture coordinates
// theirs; one past the target is held to it and an empty one draws nothing.
TEST_F(ScreenPassTest, ARectanglesQuadCoversItsPixelsWithTheirTextureCoordinates)
{
    const float w = float(m_target->GetWidth());
    const float h = float(m_target->GetHeight());
    struct CASE {
        gsrSCREEN_RECT rect;
        bool drawn;
        float x0, y0, x1, y1;   // the pixels expected
    };
    const CASE cases[] = {
        {{10, 4, 30, 12}, true, 10.0f, 4.0f, 30.0f, 12.0f},
        {{-5, 2, 100000, 9}, true, 0.0f, 2.0f, w, 9.0f},
        {{20, 4, 20, 12}, false, 0, 0, 0, 0},
        {{30, 4, 10, 12}, false, 0, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.rect.x0);
        vidONE_OFF_DRAW program;
        vidPASS_HDR_PARAMS record;
        ASSERT_TRUE(gsrBuildScreenProgram(program, vidPASS_INDEX_HDR, &record));
        bool drawn = false;
        const std::vector<d3d9DRAW_SNAPSHOT> draws =
            Draws([&] { drawn = gsrUseScreenProgram(*m_driver, program) && gsrDrawScreenRect(*m_driver, c.rect); });
        ASSERT_EQ(drawn, c.drawn);
        ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        vidVBUF_MNG* buffers = vidGetVbufManager();
        auto* ring = dynamic_cast<d3dBUFFER*>(buffers ? buffers->GetRingBuffer(vidBUF_VERTEX) : nullptr);
        ASSERT_TRUE(ring && ring->vertexBuffer);
        void* data = nullptr;
        ASSERT_EQ(ring->vertexBuffer->Lock(draws[0].streams[0].offset, 4 * 24, &data, D3DLOCK_READONLY), D3D_OK);
        float v[4][6];
        std::memcpy(v, data, sizeof v);
        ring->vertexBuffer->Unlock();
        const float expected[4][6] = {
            {c.x0 - 0.5f, c.y0 - 0.5f, 0.0f, 1.0f, c.x0 / w, c.y0 / h},
            {c.x1 - 0.5f, c.y0 - 0.5f, 0.0f, 1.0f, c.x1 / w, c.y0 / h},
            {c.x1 - 0.5f, c.y1 - 0.5f, 0.0f, 1.0f, c.x1 / w, c.y1 / h},
            {c.x0 - 0.5f, c.y1 - 0.5f, 0.0f, 1.0f, c.x0 / w, c.y1 / h},
        };
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 6; ++k)
                EXPECT_FLOAT_EQ(v[i][k], expected[i][k]) << " corner " << i << " word " << k;
    }
}

// Several rectangles go out as one list: two triangles a rectangle left
// on the target, each corner the one its own quad has; none left draws
// nothing.
TEST_F(ScreenPassTest, RectanglesAreOneListOfTheirOwnQuads)
{
    const float w = float(m_target->GetWidth());
    const float h = float(m_target->GetHeight());
    const std::vector<gsrSCREEN_RECT> rects = {{10, 4, 30, 12}, {20, 4, 20, 12}, {-5, 20, 100000, 29}};
    const float kept[2][4] = {{10.0f, 4.0f, 30.0f, 12.0f}, {0.0f, 20.0f, w, 29.0f}};
    vidONE_OFF_DRAW program;
    vidPASS_HDR_PARAMS record;
    ASSERT_TRUE(gsrBuildScreenProgram(program, vidPASS_INDEX_HDR, &record));
    bool drawn = false;
    std::vector<d3d9DRAW_SNAPSHOT> draws =
        Draws([&] { drawn = gsrUseScreenProgram(*m_driver, program) && gsrDrawScreenRects(*m_driver, rects); });
    ASSERT_TRUE(drawn);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], int64_t(D3DPT_TRIANGLELIST));
    EXPECT_EQ(draws[0].args[2], 4);
    vidVBUF_MNG* buffers = vidGetVbufManager();
    auto* ring = dynamic_cast<d3dBUFFER*>(buffers ? buffers->GetRingBuffer(vidBUF_VERTEX) : nullptr);
    ASSERT_TRUE(ring && ring->vertexBuffer);
    void* data = nullptr;
    float v[12][6];
    ASSERT_EQ(ring->vertexBuffer->Lock(uint32_t(draws[0].streams[0].offset + draws[0].args[1] * 24), sizeof v, &data,
                                       D3DLOCK_READONLY),
              D3D_OK);
    std::memcpy(v, data, sizeof v);
    ring->vertexBuffer->Unlock();
    for (int r = 0; r < 2; ++r) {
        const float x0 = kept[r][0], y0 = kept[r][1], x1 = kept[r][2], y1 = kept[r][3];
        const float quad[4][6] = {
            {x0 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, x0 / w, y0 / h},
            {x1 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, x1 / w, y0 / h},
            {x1 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, x1 / w, y1 / h},
            {x0 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, x0 / w, y1 / h},
        };
        const int corners[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 6; ++k)
                EXPECT_FLOAT_EQ(v[r * 6 + i][k], quad[corners[i]][k]) << "rectangle " << r << " vertex " << i;
    }
    draws = Draws([&] {
        drawn = gsrUseScreenProgram(*m_driver, program) && gsrDrawScreenRects(*m_driver, {{30, 4, 10, 12}});
    });
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(draws.empty());
}

// A screen bound takes every pixel it may reach, grown by the margin and
// held to the target; one not known, empty or not finite takes the whole
// target.
TEST(ScreenRectOfBound, TakesThePixelsReachedOrTheWholeTarget)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        const char* what;
        bool known;
        float bound[4];
        int32_t margin;
        gsrSCREEN_RECT expected;
    };
    const CASE cases[] = {
        {"inside, floor and ceil", true, {10.5f, 20.25f, 30.5f, 40.75f}, 0, {10, 20, 31, 41}},
        {"the margin", true, {10.5f, 20.25f, 30.5f, 40.75f}, 2, {8, 18, 33, 43}},
        {"past the edges", true, {-50.0f, -3.0f, 900.0f, 500.0f}, 2, {0, 0, 640, 360}},
        {"off the target", true, {700.0f, 10.0f, 800.0f, 20.0f}, 2, {640, 8, 640, 22}},
        {"not known", false, {}, 2, {0, 0, 640, 360}},
        {"empty", true, {1.0f, 1.0f, 0.0f, 0.0f}, 2, {0, 0, 640, 360}},
        {"a point", true, {5.0f, 5.0f, 5.0f, 5.0f}, 2, {0, 0, 640, 360}},
        {"not a number", true, {nan, 0.0f, 10.0f, 10.0f}, 2, {0, 0, 640, 360}},
        {"huge", true, {0.0f, 0.0f, 3.0e38f, 10.0f}, 2, {0, 0, 640, 360}},
    };
    for (const CASE& c : cases) {
        const gsrSCREEN_RECT r = gsrScreenRectOfBound(c.known ? c.bound : nullptr, c.margin, 640, 360);
        EXPECT_EQ(r.x0, c.expected.x0) << c.what;
        EXPECT_EQ(r.y0, c.expected.y0) << c.what;
        EXPECT_EQ(r.x1, c.expected.x1) << c.what;
        EXPECT_EQ(r.y1, c.expected.y1) << c.what;
    }
}

// An image at the top left of a larger target, with copies of its first
// and last columns and rows past it and at the target's end (those that
// fit); an image filling its target is the target alone.
TEST(WrappedImageRects, ThePastAndEndCopiesThatFit)
{
    struct CASE {
        const char* what;
        int32_t width, height, W, H, copies;
        std::vector<gsrSCREEN_RECT> expected;
    };
    const CASE cases[] = {
        {"a quarter in a half",
         320,
         180,
         640,
         360,
         3,
         {{0, 0, 323, 183}, {637, 0, 640, 183}, {0, 357, 323, 360}, {637, 357, 640, 360}}},
        {"four copies",
         320,
         180,
         640,
         360,
         4,
         {{0, 0, 324, 184}, {636, 0, 640, 184}, {0, 356, 324, 360}, {636, 356, 640, 360}}},
        {"as wide as the target", 640, 180, 640, 360, 3, {{0, 0, 640, 183}, {0, 357, 640, 360}}},
        {"filling it", 640, 360, 640, 360, 3, {{0, 0, 640, 360}}},
        {"no room for the end copies",
         320,
         180,
         324,
         184,
         3,
         {{0, 0, 323, 183}, {323, 0, 324, 183}, {0, 183, 323, 184}, {323, 183, 324, 184}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<gsrSCREEN_RECT> rects = gsrWrappedImageRects(c.width, c.height, c.W, c.H, c.copies);
        ASSERT_EQ(rects.size(), c.expected.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].x0, c.expected[i].x0) << i;
            EXPECT_EQ(rects[i].y0, c.expected[i].y0) << i;
            EXPECT_EQ(rects[i].x1, c.expected[i].x1) << i;
            EXPECT_EQ(rects[i].y1, c.expected[i].y1) << i;
        }
    }
}

// The measurement shares a half-size target with an image whose pixels and
// copies lie clear of its band (rows 188 to 195, columns 0 to 255), and no
// target too small for it.
TEST_F(ScreenPassTest, TheMeasurementSharesATargetWhereItsPixelsLieApart)
{
    gsrHDR& hdr = gsrGetHdr();
    ASSERT_TRUE(hdr.CreateTargets(*m_driver));
    txmTEXTURE* half = txmGetManager()->AcquireScratchTarget(TXM_RTMGR_HALFSCREEN_TARGET, "SCREEN_PASS_SHARED");
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->GetWidth(), 640);
    EXPECT_TRUE(hdr.SharesTargetWith(half, 320, 180, 4));
    EXPECT_TRUE(hdr.SharesTargetWith(half, 320, 184, 4));
    EXPECT_TRUE(hdr.SharesTargetWith(half, 320, 180, 7)) << "a blur of radius 2";
    EXPECT_FALSE(hdr.SharesTargetWith(half, 320, 185, 4)) << "it reaches the band";
    EXPECT_FALSE(hdr.SharesTargetWith(half, 320, 180, 101)) << "its copies reach the band";
    EXPECT_FALSE(hdr.SharesTargetWith(half, 0, 180, 4));
    EXPECT_FALSE(hdr.SharesTargetWith(m_target, 32, 32, 4)) << "a quarter-size target";
    EXPECT_FALSE(hdr.SharesTargetWith(nullptr, 32, 32, 4));
    txmGetManager()->ReleaseScratchTarget(half);
}

TEST_F(ScreenPassTest, ModesAPassLacksAndEmptySlotsDrawNothing)
{
    struct CASE {
        int32_t pass;
        int32_t mode;
    };
    const CASE cases[] = {
        {vidPASS_INDEX_HDR, vidHDR_SUB_PASS_COUNT},
        {vidPASS_INDEX_HDR, -1},
        {vidPASS_INDEX_SCOPE_EFFECTS, vidSCOPE_SUB_PASS_COUNT},
        {vidPASS_INDEX_GLT, 1},   // a pass without modes has only mode 0
        {vidPASS_NONE, 0},
    };
    for (const CASE& c : cases) {
        bool drawn = true;
        EXPECT_TRUE(Draws([&] { drawn = gsrDrawScreenPass(*m_driver, c.pass, c.mode); }).empty())
            << c.pass << " " << c.mode;
        EXPECT_FALSE(drawn) << c.pass << " " << c.mode;
    }
}

// The scope-effects pass binds its record's two masks on samplers 3 and 4;
// a record of its defaults has none, so the sources the caller put there
// are what the draw reads.
TEST_F(ScreenPassTest, TheCallersSourcesStayWhereTheRecordHasNone)
{
    vidDRIVER_INTERFACE* device = m_driver->GetInterface();
    ASSERT_NE(device, nullptr);
    const std::vector<d3d9DRAW_SNAPSHOT> draws = Draws([&] {
        device->SetTexture(m_source, 3, 0, -1);
        device->SetTexture(nullptr, 4, 0, -1);
        gsrDrawScreenPass(*m_driver, vidPASS_INDEX_SCOPE_EFFECTS, vidSCOPE_FILM_GRAIN);
    });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].textures[d3d9SamplerSlot(3)], 0u);
    EXPECT_EQ(draws[0].textures[d3d9SamplerSlot(4)], 0u);
}

TEST_F(ScreenPassTest, TheHdrProgramsAreBuiltOnceAndTheFinalPassPoolsNoRecordPerFrame)
{
    gsrHDR& hdr = gsrGetHdr();
    ASSERT_TRUE(hdr.CreateTargets(*m_driver));
    EXPECT_FALSE(hdr.AreProgramsBuilt());
    gsrPP_OUTPUTS& outputs = gsrGetPostProc().Outputs(0);
    const gsrPP_OUTPUTS saved = outputs;
    const int32_t before = GetPassDataCount(vidPASS_INDEX_HDR);
    int32_t pooled = -1;
    for (int32_t frame = 0; frame < 6; ++frame) {
        // A fading desaturation: the final pass's values change every frame.
        outputs.desaturation = 0.1f * float(frame + 1);
        outputs.dofNear = float(frame);
        const std::vector<d3d9DRAW_SNAPSHOT> draws = Draws([&] { hdr.Process(*m_driver, 0, m_source, m_target); });
        ASSERT_FALSE(draws.empty());
        EXPECT_TRUE(hdr.AreProgramsBuilt());
        // The last draw is the final pass, with the frame's own values.
        EXPECT_TRUE(Has(draws.back().psDefines, "HDR_GLUE_FLARES"));
        EXPECT_TRUE(Has(draws.back().psDefines, "HDR_DESATURATE_BB"));
        EXPECT_FLOAT_EQ(draws.back().psConstants[46][0], outputs.desaturation);
        EXPECT_FLOAT_EQ(draws.back().psConstants[49][1], float(frame));
        if (frame == 0)
            pooled = GetPassDataCount(vidPASS_INDEX_HDR);
        EXPECT_EQ(GetPassDataCount(vidPASS_INDEX_HDR), pooled) << frame;
    }
    // At most the 22 programs, the measurement's two (the two wide
    // reductions) and the final pass's variant.
    EXPECT_LE(pooled - before, gsrHDR::PROGRAM_COUNT + 3);
    outputs = saved;
    // New targets build the programs again.
    ASSERT_TRUE(hdr.CreateTargets(*m_driver));
    EXPECT_FALSE(hdr.AreProgramsBuilt());
}

// The measurement's first draw, the first (wide) reduction, reads the
// scene itself (filtered) in the variant that reads it as its half-size
// image would be read, into the band of the half-screen target (no copy
// is drawn), and the second reads the band's means; the final pass takes
// the variant that adds no bloom while the bloom is black, and the one
// that reads it once a level blooms.
TEST_F(ScreenPassTest, TheHdrMeasurementReducesTheSceneAndABlackBloomIsNotRead)
{
    gsrHDR& hdr = gsrGetHdr();
    ASSERT_TRUE(hdr.CreateTargets(*m_driver));
    const uint32_t source = d3d9SamplerSlot(3);
    const uint32_t bloom = d3d9SamplerSlot(4);
    for (const bool blooms : {false, true}) {
        SCOPED_TRACE(blooms ? "a bloom" : "a black bloom");
        psLOADER loader;
        if (blooms)
            hdr.SetBaseSection(
                loader.ParseText(dsSTRING("bloom = { bloom_intensity0_bl = 1 }\n"), "hdr_data", "", "mem"));
        const std::vector<d3d9DRAW_SNAPSHOT> draws = Draws([&] { hdr.Process(*m_driver, 0, m_source, m_target); });
        hdr.SetBaseSection(psSECTION());
        ASSERT_GE(draws.size(), 3u);
        const d3d9DRAW_SNAPSHOT& first = draws[0];
        EXPECT_TRUE(Has(first.psDefines, "HDR_DOWNSAMPLE_256_64"));
        EXPECT_TRUE(Has(first.psDefines, "HDR_DOWNSAMPLE_WIDE"));
        EXPECT_TRUE(Has(first.psDefines, "HDR_COPY_HALF_CELLS"));
        EXPECT_EQ(first.samplerStates[source][D3DSAMP_MAGFILTER], uint32_t(D3DTEXF_LINEAR));
        EXPECT_EQ(first.textures[source], m_source->deviceTexture->GetId());
        // The second and last reduction reads the band's means packed,
        // point by point.
        EXPECT_TRUE(Has(draws[1].psDefines, "HDR_DOWNSAMPLE_16_4"));
        EXPECT_TRUE(Has(draws[1].psDefines, "HDR_DOWNSAMPLE_WIDE"));
        EXPECT_EQ(draws[1].samplerStates[source][D3DSAMP_MAGFILTER], uint32_t(D3DTEXF_POINT));
        for (const d3d9DRAW_SNAPSHOT& draw : draws)
            EXPECT_NE(draw.textures[source], hdr.GetLuminanceTarget()->deviceTexture->GetId());
        const d3d9DRAW_SNAPSHOT& toneMap = draws.back();
        EXPECT_TRUE(Has(toneMap.psDefines, "HDR_GLUE_FLARES"));
        EXPECT_EQ(Has(toneMap.psDefines, "HDR_BLACK_BLOOM"), !blooms);
        // The occlusion query reads its texel on sampler 4 point-sampled;
        // a bloom the tone map reads there is filtered all the same.
        if (blooms) {
            EXPECT_EQ(toneMap.textures[bloom], m_target->deviceTexture->GetId());
            EXPECT_EQ(toneMap.samplerStates[bloom][D3DSAMP_MAGFILTER], uint32_t(D3DTEXF_LINEAR));
            EXPECT_EQ(toneMap.samplerStates[bloom][D3DSAMP_MINFILTER], uint32_t(D3DTEXF_LINEAR));
        }
        // Only the measurement's first reduction reads a source as
        // half-size cells.
        int32_t cells = 0;
        for (const d3d9DRAW_SNAPSHOT& draw : draws)
            cells += Has(draw.psDefines, "HDR_COPY_HALF_CELLS");
        EXPECT_EQ(cells, 1);
    }
}

// Only the occlusion-query step tests depth: its pass asks for it, and the
// driver's mode bit that allows depth tests is on for that draw whether or
// not it was before, and as it was afterwards. The step reads the texel
// this frame's last reduction wrote (the ring's adaptation target of the
// frame), point-sampled: one texel, read alike by every pixel.
TEST_F(ScreenPassTest, OnlyTheHdrOcclusionQueryStepTestsDepth)
{
    gsrHDR& hdr = gsrGetHdr();
    ASSERT_TRUE(hdr.CreateTargets(*m_driver));
    const uint32_t luminance = d3d9SamplerSlot(4);
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "depth tests allowed before" : "depth tests not allowed before");
        m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_TESTS, allowed);
        ASSERT_EQ(m_driver->HasModeRequest(0, vidREQUEST2_DEPTH_TESTS), allowed);
        const std::vector<d3d9DRAW_SNAPSHOT> draws = Draws([&] { hdr.Process(*m_driver, 0, m_source, m_target); });
        int32_t tested = 0;
        for (const d3d9DRAW_SNAPSHOT& draw : draws) {
            const bool query = Has(draw.psDefines, "HDR_LUM_OCC_QUERY");
            tested += query;
            EXPECT_EQ(draw.renderStates[D3DRS_ZENABLE] != 0u, query);
            if (query) {
                const txmTEXTURE* adapt = hdr.GetAdaptTarget(0, hdr.GetExposure(0).frameCounter % 3);
                ASSERT_NE(adapt, nullptr);
                EXPECT_EQ(draw.textures[luminance], adapt->deviceTexture->GetId());
                EXPECT_EQ(draw.samplerStates[luminance][D3DSAMP_MAGFILTER], uint32_t(D3DTEXF_POINT));
            }
        }
        EXPECT_EQ(tested, 1);
        EXPECT_EQ(m_driver->HasModeRequest(0, vidREQUEST2_DEPTH_TESTS), allowed);
    }
}
