// The level's global fog: its settings from the scene parameters' "fog",
// the terms the fog pass reads from them, and its draws on the null
// device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/env/sky/gsr_fog_volumes.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_fog.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/video/d3d9/d3d_buffer.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_render_targets.h"
#include "engine/video/vid_vbuf_mng.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/render/gsr_test_support.h"

namespace {

gsrFOG_SETTINGS Read(const char* text)
{
    psLOADER loader;
    return gsrReadFogSettings(loader.ParseText(dsSTRING(text), "params", "", "mem"));
}

}   // namespace

TEST(Fog, SettingsComeFromTheSceneParametersFogSection)
{
    // Without the section, or without a density: no fog.
    EXPECT_EQ(Read("background_color = [150 180 220]\n").density, 0.0f);
    EXPECT_EQ(Read("fog = { color = [255 255 255 255] }\n").density, 0.0f);
    EXPECT_EQ(gsrReadFogSettings(psSECTION()).density, 0.0f);

    const gsrFOG_SETTINGS fog = Read("fog = { density = 0.02; atmosphereHeight = 50; atmosphereSeaLevel = -3;\n"
                                     "  artistTweakDensityOffset = 0.5; color = [300 255 128 0] }\n");
    EXPECT_FLOAT_EQ(fog.density, 0.02f);
    EXPECT_FLOAT_EQ(fog.height, 50.0f);
    EXPECT_FLOAT_EQ(fog.seaLevel, -3.0f);
    EXPECT_FLOAT_EQ(fog.artistDensityOffset, 0.5f);
    // Linear light: 0-255 over 255 to the power 2.2, held to 0-255; four
    // numbers give alpha first, three alpha 255.
    EXPECT_FLOAT_EQ(fog.colour[0], 1.0f);
    EXPECT_NEAR(fog.colour[1], std::pow(128.0f / 255.0f, 2.2f), 1e-6f);
    EXPECT_EQ(fog.colour[2], 0.0f);
    EXPECT_FLOAT_EQ(fog.colour[3], 1.0f);
    const gsrFOG_SETTINGS three = Read("fog = { density = 1; color = [0 255 51] }\n");
    EXPECT_EQ(three.colour[0], 0.0f);
    EXPECT_FLOAT_EQ(three.colour[1], 1.0f);
    EXPECT_NEAR(three.colour[2], std::pow(0.2f, 2.2f), 1e-6f);
    EXPECT_FLOAT_EQ(three.colour[3], 1.0f);

    // A height of 0 or less keeps the falloff defined.
    for (const char* height : {"0", "-4"}) {
        const std::string text = std::string("fog = { density = 1; atmosphereHeight = ") + height + " }\n";
        float terms[4];
        gsrFogTerms(Read(text.c_str()), 0.0f, terms);
        EXPECT_FLOAT_EQ(terms[1], 1e6f) << height;
    }
}

TEST(Fog, TheTermsTakeTheDensityAtTheCamerasHeight)
{
    gsrFOG_SETTINGS fog;
    fog.density = 0.02f;
    fog.height = 10.0f;
    fog.seaLevel = 2.0f;
    fog.artistDensityOffset = 0.25f;
    float terms[4];
    // At the sea level the density as given; a height above it lower by e.
    gsrFogTerms(fog, 2.0f, terms);
    EXPECT_FLOAT_EQ(terms[0], 0.02f);
    EXPECT_FLOAT_EQ(terms[1], 0.1f);
    EXPECT_FLOAT_EQ(terms[2], 0.005f);
    EXPECT_EQ(terms[3], 0.0f);
    gsrFogTerms(fog, 12.0f, terms);
    EXPECT_NEAR(terms[0], 0.02f / std::exp(1.0f), 1e-7f);
    EXPECT_NEAR(terms[2], 0.25f * 0.02f / std::exp(1.0f), 1e-7f);
}

namespace {

d3d9NULL_SYSTEM* FogNullSystem() { return dynamic_cast<d3d9NULL_SYSTEM*>(d3dGetDeviceDriver()->GetDirect3D()); }

// What the drawing tests share: a wide view from the origin, thin grey fog
// and a dense cube 2 across in front of the camera.
void WideView(m3dCAMERA& camera)
{
    camera.SetNear(0.1f);
    camera.SetFar(500.0f);
    camera.SetFovXYDeg(90.0f, 60.0f);
}

gsrFOG_SETTINGS GreyFog()
{
    gsrFOG_SETTINGS fog;
    fog.density = 0.02f;
    fog.height = 10.0f;
    std::fill(fog.colour, fog.colour + 4, 0.5f);
    return fog;
}

gsrFOG_VOLUME CubeVolume()
{
    gsrFOG_VOLUME volume;
    volume.box.Set({-1.0f, -1.0f, 5.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                   {2.0f, 2.0f, 2.0f});
    volume.density = 1.0f;
    return volume;
}

class FogDraw : public tvxtest::RENDERER_FIXTURE {
protected:
    void SetUp() override
    {
        StartVideo("/tmp/tvx_fog_draw", 1280, 720);
        RegisterAllPasses();
        ASSERT_NE(FogNullSystem(), nullptr) << "runs on the null device (TVX_VIDEO=null, as ctest sets)";
    }
    void TearDown() override
    {
        StopVideo();
        vidClearPasses();
    }
};

}   // namespace

// The frame takes a fog mask only for fog on a device that cannot blend the
// fog over the image itself.
TEST_F(FogDraw, OnlyFogWithoutSeparateAlphaBlendingNeedsTheMaskAmbientOcclusionOrNot)
{
    struct CASE {
        float density;
        bool separateAlpha;
        bool occlusion;
        bool mask;
    };
    const CASE cases[] = {{0.02f, true, false, false}, {0.02f, false, false, true}, {0.0f, false, false, false},
                          {0.0f, true, false, false},  {0.0f, true, true, false},   {0.02f, false, true, true}};
    const vidSETTINGS before = m_driver->GetCurrentSettings();
    for (const CASE& c : cases) {
        gsrFOG_SETTINGS fog;
        fog.density = c.density;
        if (c.separateAlpha)
            m_driver->SetStateFlags(vidSTATE_SEPARATE_ALPHA);
        else
            m_driver->ClearStateFlags(vidSTATE_SEPARATE_ALPHA);
        vidSETTINGS settings = before;
        settings.ssao = c.occlusion ? 1 : 0;
        m_driver->SetCurrentSettings(settings);
        EXPECT_EQ(gsrFogNeedsMask(*m_driver, fog), c.mask) << c.density << ' ' << c.separateAlpha << ' ' << c.occlusion;
    }
    m_driver->SetCurrentSettings(before);
    m_driver->SetStateFlags(vidSTATE_SEPARATE_ALPHA);
}

// The fog shades only pixels where the scene drew depth: its quads lie on
// the far plane and pass the test "greater" against the main depth, which
// they do not write; a mode that lets no draw write depth leaves the main
// depth empty, and the draws then shade every pixel, untested.
//
// Where the device blends alpha apart from colour the distant fog is one
// draw blended over the image in its own buffer (colour "inverse source
// alpha, source alpha", alpha "zero, source alpha"): no mask, no copy.
// Without it, the mask and then the apply into the view's other buffer;
// elsewhere the mask keeps its clear (no fog, no occlusion), under which the
// apply gives the scene back: the scene is copied whole into the apply's
// target between the two, where the depth test holds.
TEST_F(FogDraw, TheFogShadesOnlyWhereTheSceneDrewDepth)
{
    m3dCAMERA camera;
    WideView(camera);
    const gsrFOG_SETTINGS fog = GreyFog();
    txmMANAGER* textures = txmGetManager();
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    if (!textures->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET))
        textures->CreateRenderTargets();
    txmTEXTURE* mask =
        textures->AcquireScratchTarget(TXM_RTMGR_REMAPPED_TARGET | TXM_RTMGR_FULLSCREEN_TARGET, "FOG_MASK");
    txmTEXTURE* depth = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "DEPTH");
    ASSERT_TRUE(mask && depth);
    ASSERT_TRUE(m_driver->HasState(vidSTATE_SEPARATE_ALPHA));
    for (const bool overImage : {true, false})
        for (const bool writes : {true, false}) {
            SCOPED_TRACE(std::string(overImage ? "over the image" : "mask and apply") +
                         (writes ? ", depth writes allowed" : ", no depth writes"));
            if (!overImage)
                m_driver->ClearStateFlags(vidSTATE_SEPARATE_ALPHA);
            m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, writes);
            m_driver->BeginScene();
            m_driver->BeginPoolFrame();
            txmTEXTURE* scene = m_driver->GetCurrentPoolTarget();
            FogNullSystem()->SetRecording(true, true);
            FogNullSystem()->ClearLog();
            EXPECT_TRUE(gsrDrawFog(*m_driver, *m_renderer->GetRenderDriver(), camera, fog, mask, depth, nullptr));
            const std::vector<d3d9DRAW_SNAPSHOT> draws = FogNullSystem()->Snapshots();
            const std::vector<d3d9CALL> log = FogNullSystem()->Log();
            FogNullSystem()->SetRecording(false, false);
            EXPECT_EQ(m_driver->GetCurrentPoolTarget() == scene, overImage);
            m_driver->ResetPool();
            m_driver->PopRenderTargets();
            m_driver->EndScene();
            m_driver->SetStateFlags(vidSTATE_SEPARATE_ALPHA);

            ASSERT_EQ(draws.size(), overImage ? 1u : 2u);
            for (const d3d9DRAW_SNAPSHOT& draw : draws) {
                EXPECT_NE(draw.depthSurface, 0u);
                EXPECT_EQ(draw.renderStates[D3DRS_ZENABLE], writes ? 1u : 0u);
                if (writes) {
                    EXPECT_EQ(draw.renderStates[D3DRS_ZFUNC], uint32_t(D3DCMP_GREATER));
                }
                EXPECT_EQ(draw.renderStates[D3DRS_ZWRITEENABLE], 0u);
            }
            std::vector<size_t> copies;
            for (size_t i = 0; i < log.size(); ++i)
                if (log[i].op == d3d9OP_StretchRect)
                    copies.push_back(i);
            if (overImage) {
                const d3d9DRAW_SNAPSHOT& draw = draws[0];
                EXPECT_EQ(draw.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
                EXPECT_EQ(draw.renderStates[D3DRS_SRCBLEND], uint32_t(D3DBLEND_INVSRCALPHA));
                EXPECT_EQ(draw.renderStates[D3DRS_DESTBLEND], uint32_t(D3DBLEND_SRCALPHA));
                EXPECT_EQ(draw.renderStates[D3DRS_SEPARATEALPHABLENDENABLE], 1u);
                EXPECT_EQ(draw.renderStates[D3DRS_SRCBLENDALPHA], uint32_t(D3DBLEND_ZERO));
                EXPECT_EQ(draw.renderStates[D3DRS_DESTBLENDALPHA], uint32_t(D3DBLEND_SRCALPHA));
                EXPECT_TRUE(copies.empty());
                continue;
            }
            // The copy comes between the two draws.
            ASSERT_EQ(copies.size(), writes ? 1u : 0u);
            if (writes) {
                EXPECT_GT(copies[0], draws[0].logIndex);
                EXPECT_LT(copies[0], draws[1].logIndex);
            }
        }
    m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, true);
    textures->ReleaseScratchTarget(mask);
    textures->ReleaseScratchTarget(depth);
}

// Over a cover, each quad that shades only where the scene drew depth (the
// distant fog over the image; the mask's distant fog and the apply over the
// copied image) is drawn over the cover's rectangles alone, each vertex the
// whole quad's values at its point (its position, view ray and texture
// coordinates); the distant fog over the image, which leaves a pixel
// without geometry as it was, then tests no depth, the mask's quads still
// do; without depth writes the quads test nothing and stay whole.
TEST_F(FogDraw, OverACoverTheQuadsAreDrawnOverItsRectanglesWithTheirOwnValues)
{
    m3dCAMERA camera;
    WideView(camera);
    const gsrFOG_SETTINGS fog = GreyFog();
    txmMANAGER* textures = txmGetManager();
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    if (!textures->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET))
        textures->CreateRenderTargets();
    txmTEXTURE* mask =
        textures->AcquireScratchTarget(TXM_RTMGR_REMAPPED_TARGET | TXM_RTMGR_FULLSCREEN_TARGET, "FOG_MASK");
    txmTEXTURE* depth = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "DEPTH");
    ASSERT_TRUE(mask && depth);
    const int32_t w = mask->GetWidth(), h = mask->GetHeight();
    gsrSCREEN_COVER cover;
    cover.Reset(w, h);
    cover.AddRect({0, h / 2, w, h});
    cover.AddRect({w / 4, h / 8, w / 4 + 40, h / 2});
    std::vector<gsrSCREEN_RECT> rects;
    cover.Rects(rects);
    vidVBUF_MNG* buffers = vidGetVbufManager();
    auto* ring = dynamic_cast<d3dBUFFER*>(buffers ? buffers->GetRingBuffer(vidBUF_VERTEX) : nullptr);
    ASSERT_TRUE(ring && ring->vertexBuffer);
    struct DRAWN {
        bool list;
        size_t floats;   // a vertex's
        std::vector<float> vertices;
        uint32_t depthTest, depthFunction;
    };
    auto drawFog = [&](bool overImage, const gsrSCREEN_COVER* over) {
        if (!overImage)
            m_driver->ClearStateFlags(vidSTATE_SEPARATE_ALPHA);
        m_driver->BeginScene();
        m_driver->BeginPoolFrame();
        FogNullSystem()->SetRecording(true, true);
        FogNullSystem()->ClearLog();
        EXPECT_TRUE(
            gsrDrawFog(*m_driver, *m_renderer->GetRenderDriver(), camera, fog, mask, depth, nullptr, nullptr, over));
        const std::vector<d3d9DRAW_SNAPSHOT> draws = FogNullSystem()->Snapshots();
        FogNullSystem()->SetRecording(false, false);
        std::vector<DRAWN> out;
        for (const d3d9DRAW_SNAPSHOT& draw : draws) {
            DRAWN d;
            d.list = draw.args[0] == D3DPT_TRIANGLELIST;
            d.depthTest = draw.renderStates[D3DRS_ZENABLE];
            d.depthFunction = draw.renderStates[D3DRS_ZFUNC];
            const int64_t count = d.list ? 3 * draw.args[2] : draw.args[2] + 2;
            const uint32_t stride = draw.streams[0].stride;
            d.floats = stride / sizeof(float);
            void* data = nullptr;
            EXPECT_EQ(ring->vertexBuffer->Lock(uint32_t(draw.streams[0].offset + draw.args[1] * stride),
                                               uint32_t(count * stride), &data, D3DLOCK_READONLY),
                      D3D_OK);
            d.vertices.resize(size_t(count) * d.floats);
            std::memcpy(d.vertices.data(), data, d.vertices.size() * sizeof(float));
            ring->vertexBuffer->Unlock();
            out.push_back(d);
        }
        m_driver->ResetPool();
        m_driver->PopRenderTargets();
        m_driver->EndScene();
        m_driver->SetStateFlags(vidSTATE_SEPARATE_ALPHA);
        return out;
    };
    for (const bool overImage : {true, false}) {
        SCOPED_TRACE(overImage ? "over the image" : "mask and apply");
        const std::vector<DRAWN> whole = drawFog(overImage, nullptr);
        const std::vector<DRAWN> cut = drawFog(overImage, &cover);
        ASSERT_EQ(whole.size(), overImage ? 1u : 2u);
        ASSERT_EQ(cut.size(), whole.size());
        for (size_t d = 0; d < whole.size(); ++d) {
            ASSERT_FALSE(whole[d].list);
            ASSERT_TRUE(cut[d].list);
            EXPECT_EQ(whole[d].depthTest, 1u);
            EXPECT_EQ(whole[d].depthFunction, uint32_t(D3DCMP_GREATER));
            EXPECT_EQ(cut[d].depthTest, overImage ? 0u : 1u);
            if (!overImage) {
                EXPECT_EQ(cut[d].depthFunction, uint32_t(D3DCMP_GREATER));
            }
            ASSERT_EQ(whole[d].vertices.size(), 4 * whole[d].floats);
            ASSERT_EQ(cut[d].floats, whole[d].floats);
            ASSERT_EQ(cut[d].vertices.size(), rects.size() * 6 * cut[d].floats);
            const float* c = whole[d].vertices.data();
            const size_t n = whole[d].floats;
            const float o = c[0];   // the top left corner's position: the pixel-centre offset
            for (size_t v = 0; v < cut[d].vertices.size(); v += n) {
                const float* p = &cut[d].vertices[v];
                // Each vertex on a corner of one of the rectangles.
                const float x = p[0] - o, y = p[1] - o;
                bool corner = false;
                for (const gsrSCREEN_RECT& r : rects)
                    corner =
                        corner || ((x == float(r.x0) || x == float(r.x1)) && (y == float(r.y0) || y == float(r.y1)));
                EXPECT_TRUE(corner) << x << ", " << y;
                const float fx = x / float(w), fy = y / float(h);
                for (size_t k = 0; k < n; ++k) {
                    const float top = c[k] + fx * (c[n + k] - c[k]);
                    const float bottom = c[3 * n + k] + fx * (c[2 * n + k] - c[3 * n + k]);
                    EXPECT_NEAR(p[k], top + fy * (bottom - top), 1e-4f) << "value " << k;
                }
            }
        }
    }
    m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, false);
    for (const DRAWN& d : drawFog(true, &cover))
        EXPECT_FALSE(d.list);
    m_driver->SetModeFlags(0, vidREQUEST2_DEPTH_WRITES, true);
    textures->ReleaseScratchTarget(mask);
    textures->ReleaseScratchTarget(depth);
}

// Fog volumes in sight on a device that blends alpha apart from colour:
// each is blended over the image itself in its colour (the distant fog's,
// or the volumes' local colour), those of the distant fog's colour first
// whatever the drawing order, as the mask's apply mixes its two channels;
// the image stays in its buffer, and no mask is cleared or copied.
TEST_F(FogDraw, VisibleVolumesBlendOverTheImageInTheirColour)
{
    m3dCAMERA camera;
    WideView(camera);
    const gsrFOG_SETTINGS fog = GreyFog();
    gsrClearFogVolumes();
    gsrFOG_VOLUME volume = CubeVolume();
    volume.localColour = 1;
    gsrAddFogVolume(volume);
    volume.localColour = 0;
    gsrAddFogVolume(volume);
    gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
    ASSERT_EQ(volumes.volumes.Count(), 2);
    volumes.order.Clear();
    for (int32_t i = 0; i < 2; ++i) {
        volumes.volumes[i].visible = true;
        volumes.order.Push(i);   // the volume of local colour first
    }
    volumes.visibleCount = 2;
    float* const second = gsrGetFogConstants().fogColor2;
    const float local[4] = {0.1f, 0.2f, 0.9f, 1.0f};
    float kept[4];
    std::copy(second, second + 4, kept);
    std::copy(local, local + 4, second);

    txmMANAGER* textures = txmGetManager();
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    if (!textures->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET))
        textures->CreateRenderTargets();
    txmTEXTURE* depth = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "DEPTH");
    ASSERT_NE(depth, nullptr);
    ASSERT_TRUE(m_driver->HasState(vidSTATE_SEPARATE_ALPHA));
    const vidSETTINGS before = m_driver->GetCurrentSettings();
    vidSETTINGS settings = before;
    settings.ssao = 0;
    m_driver->SetCurrentSettings(settings);
    EXPECT_FALSE(gsrFogNeedsMask(*m_driver, fog));
    m_driver->BeginScene();
    m_driver->BeginPoolFrame();
    txmTEXTURE* scene = m_driver->GetCurrentPoolTarget();
    FogNullSystem()->SetRecording(true, true);
    FogNullSystem()->ClearLog();
    EXPECT_TRUE(gsrDrawFog(*m_driver, *m_renderer->GetRenderDriver(), camera, fog, nullptr, depth, nullptr));
    const std::vector<d3d9DRAW_SNAPSHOT> draws = FogNullSystem()->Snapshots();
    const std::vector<d3d9CALL> log = FogNullSystem()->Log();
    FogNullSystem()->SetRecording(false, false);
    EXPECT_EQ(m_driver->GetCurrentPoolTarget(), scene);
    m_driver->ResetPool();
    m_driver->PopRenderTargets();
    m_driver->EndScene();

    // The distant fog, then each volume's back faces and its fog.
    ASSERT_EQ(draws.size(), 5u);
    const d3d9DRAW_SNAPSHOT* fogged[2] = {&draws[2], &draws[4]};
    const float* expected[2] = {fog.colour, local};
    for (size_t i = 0; i < 2; ++i) {
        const d3d9DRAW_SNAPSHOT& draw = *fogged[i];
        EXPECT_EQ(draw.renderStates[D3DRS_SRCBLEND], uint32_t(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(draw.renderStates[D3DRS_DESTBLEND], uint32_t(D3DBLEND_SRCALPHA));
        EXPECT_EQ(draw.renderStates[D3DRS_SRCBLENDALPHA], uint32_t(D3DBLEND_ZERO));
        EXPECT_EQ(draw.renderStates[D3DRS_DESTBLENDALPHA], uint32_t(D3DBLEND_SRCALPHA));
        EXPECT_EQ(draw.renderStates[D3DRS_COLORWRITEENABLE], 0xFu);
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(draw.psConstants[41][c], expected[i][c]) << i << ' ' << c;
    }
    for (const d3d9CALL& call : log) {
        EXPECT_NE(call.op, d3d9OP_StretchRect);
    }
    m_driver->SetCurrentSettings(before);
    std::copy(kept, kept + 4, second);
    gsrClearFogVolumes();
    textures->ReleaseScratchTarget(depth);
}

// The back faces of the drawing order's first visible volume drawn ahead
// (before the scene pass) into a target of their own: the fog then reads
// that target for the volume and draws only the other volume's back faces,
// over the image and through the mask alike; without a visible volume
// nothing is drawn or held.
TEST_F(FogDraw, BackFacesDrawnAheadAreReadForTheirVolumeAndNotDrawnAgain)
{
    m3dCAMERA camera;
    WideView(camera);
    const gsrFOG_SETTINGS fog = GreyFog();
    gsrClearFogVolumes();
    gsrFOG_VOLUME volume = CubeVolume();
    for (int i = 0; i < 3; ++i)
        gsrAddFogVolume(volume);
    gsrFOG_VOLUMES& volumes = gsrGetFogVolumes();
    ASSERT_EQ(volumes.volumes.Count(), 3);
    txmMANAGER* textures = txmGetManager();
    vidDEVICE_LOCK lock(*m_driver, __FILE__, __LINE__);
    if (!textures->FindRenderTarget(TXM_RTMGR_FULLSCREEN_TARGET))
        textures->CreateRenderTargets();
    txmTEXTURE* mask =
        textures->AcquireScratchTarget(TXM_RTMGR_REMAPPED_TARGET | TXM_RTMGR_FULLSCREEN_TARGET, "FOG_MASK");
    txmTEXTURE* depth = textures->AcquireScratchTarget(TXM_RTMGR_FULLSCREEN_TARGET, "DEPTH");
    ASSERT_TRUE(mask && depth);
    const uint32_t backSlot = d3d9SamplerSlot(4);

    // No visible volume: nothing drawn, nothing held.
    volumes.visibleCount = 0;
    FogNullSystem()->SetRecording(true, true);
    FogNullSystem()->ClearLog();
    gsrFOG_VOLUME_BACK none = gsrDrawFogVolumeBackAhead(*m_driver, *m_renderer->GetRenderDriver());
    EXPECT_EQ(none.target, nullptr);
    EXPECT_EQ(none.volume, -1);
    EXPECT_TRUE(FogNullSystem()->Snapshots().empty());
    FogNullSystem()->SetRecording(false, false);

    // Volume 0 hidden; in the order 1 before 2: volume 1's are drawn ahead.
    volumes.order.Clear();
    for (const int32_t i : {0, 1, 2}) {
        volumes.volumes[i].visible = i != 0;
        volumes.order.Push(i);
    }
    volumes.visibleCount = 2;
    for (const bool overImage : {true, false}) {
        SCOPED_TRACE(overImage ? "over the image" : "mask and apply");
        if (!overImage)
            m_driver->ClearStateFlags(vidSTATE_SEPARATE_ALPHA);
        m_driver->BeginScene();
        m_driver->BeginPoolFrame();
        FogNullSystem()->SetRecording(true, true);
        FogNullSystem()->ClearLog();
        gsrFOG_VOLUME_BACK ahead = gsrDrawFogVolumeBackAhead(*m_driver, *m_renderer->GetRenderDriver());
        const size_t aheadDraws = FogNullSystem()->Snapshots().size();
        ASSERT_NE(ahead.target, nullptr);
        EXPECT_EQ(ahead.volume, 1);
        const uint32_t aheadId = ahead.target->deviceTexture->GetId();
        FogNullSystem()->ClearLog();
        EXPECT_TRUE(gsrDrawFog(*m_driver, *m_renderer->GetRenderDriver(), camera, fog, overImage ? nullptr : mask,
                               depth, nullptr, &ahead));
        const std::vector<d3d9DRAW_SNAPSHOT> draws = FogNullSystem()->Snapshots();
        FogNullSystem()->SetRecording(false, false);
        gsrReleaseFogVolumeBack(ahead);
        EXPECT_EQ(ahead.target, nullptr);
        EXPECT_EQ(ahead.volume, -1);
        m_driver->ResetPool();
        m_driver->PopRenderTargets();
        m_driver->EndScene();
        m_driver->SetStateFlags(vidSTATE_SEPARATE_ALPHA);

        EXPECT_EQ(aheadDraws, 1u);
        // The distant fog, volume 1's fog, volume 2's back faces and fog
        // (and through the mask its apply).
        ASSERT_EQ(draws.size(), overImage ? 4u : 5u);
        EXPECT_EQ(draws[1].textures[backSlot], aheadId);
        EXPECT_NE(draws[3].textures[backSlot], 0u);
        EXPECT_NE(draws[3].textures[backSlot], aheadId);
    }
    // The target went back to the pool.
    txmTEXTURE* again =
        textures->AcquireScratchTarget(TXM_RTMGR_DEPTH | TXM_RTMGR_QUATERSCREEN_TARGET, "FOG_VOLUME_BACKFACE_Z");
    EXPECT_NE(again, nullptr);
    textures->ReleaseScratchTarget(again);
    gsrClearFogVolumes();
    textures->ReleaseScratchTarget(mask);
    textures->ReleaseScratchTarget(depth);
}
