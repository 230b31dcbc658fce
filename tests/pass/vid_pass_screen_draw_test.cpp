// The screen passes drawn end to end on the null device through the render
// driver's one-off draw: the record interned, its shaders compiled from the
// stand-in sources, its state, textures and constants on the device at the
// draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/pass/vid_pass_sm_mask.h"
#include "engine/pass/vid_pass_ui.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_shader_cache.h"

namespace {

// The fixture sets up the null device with the five screen passes, a shader cache and a texture
// manager. A test fills a record and hands it to Draw, which returns the device's state at the one
// draw it makes.
struct PassScreenDraw : tvxtest::OrdDeviceFixture {
    void SetUp() override
    {
        tvxtest::OrdDeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a driver that may not be there.
        if (HasFatalFailure())
            return;
        // The draws name their pass by index, so each pass must be in its slot before
        // BuildOneOffRecord is called.
        vidSetPass(vidPASS_INDEX_FOG, vidGetPassFog());
        vidSetPass(vidPASS_INDEX_LIGHTBUFFER, vidGetPassLightBuffer());
        vidSetPass(vidPASS_INDEX_SM_MASK, vidGetPassSmMask());
        vidSetPass(vidPASS_INDEX_UI, vidGetPassUi());
        vidSetPass(vidPASS_INDEX_HDR, vidGetPassHdr());
        ASSERT_TRUE(shaders.Install("pass_screen_draw", driver->CreateShaderCompiler()));
        textures = driver->CreateTextureManager();
        ASSERT_NE(textures, nullptr);
        txmSetManager(textures);
    }
    void TearDown() override
    {
        // The order matters. The pooled records hold uses of textures, so they go before the
        // texture manager; the global manager pointer is cleared before the object is deleted; the
        // base fixture, whose driver made these objects, goes last. TearDown also runs after a
        // failed SetUp, when textures may still be null, which delete accepts.
        ClearDrawData();
        shaders.Remove();
        txmSetManager(nullptr);
        delete textures;
        tvxtest::OrdDeviceFixture::TearDown();
    }
    // Gives a 32 x 32 texture that exists on the device, so the slot it is bound to shows a
    // nonzero id in the snapshot. EXPECT stands here with an if because ASSERT can't be used in a
    // function that returns a value.
    txmTEXTURE* Texture(const char* name)
    {
        txmTEXTURE* texture = textures->GetTexture(name, txmFLAG_GENERATED, false);
        EXPECT_NE(texture, nullptr);
        if (texture) {
            EXPECT_TRUE(texture->Create(32, 32, 1, 0, 1, 1));
        }
        return texture;
    }
    // A full-screen one-off draw of the record: built, applied, and a
    // two-triangle strip drawn; the device's state at the draw.
    d3d9DRAW_SNAPSHOT Draw(int32_t pass, const void* record, vidONE_OFF_DRAW& draw)
    {
        // The draw is built from the caller's record, then applied below inside the scene. The
        // caller owns `draw`, so it can still look at the entry afterwards.
        EXPECT_TRUE(render->BuildOneOffRecord(draw, pass, record, 0x1, 0x10, vidOBJ_COORD_SCREEN, vidBLOCK_MAIN));
        driver->BeginScene();
        // Recording starts after BeginScene with an empty log, so the snapshot count of 1 checked
        // below covers this draw alone.
        system->ClearLog();
        system->SetRecording(false, true);
        EXPECT_TRUE(render->ApplyOneOffRecord(draw));
        // The device needs a vertex declaration before it can draw; 0x1 is the same value that
        // BuildOneOffRecord got above, and the two should change together.
        vidFVF_DESCR* format = formats->GetFormat(0x1);
        EXPECT_NE(format, nullptr);
        if (format) {
            format->CreateDeclaration();
            driver->GetInterface()->SetVertexFormat(format, 0, 0);
        }
        // The draw below goes straight to the device, past the driver's own draw calls, so the
        // constants still waiting in the driver must be sent by hand or the snapshot would lack
        // them.
        driver->GetD3dInterface()->FlushConstants();
        // Two triangles in a strip take four vertices, here of five floats or 20 bytes each. They
        // can all be zero, as the tests look at state and not at pixels.
        const float quad[4][5] = {};
        driver->GetDevice()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
        driver->EndScene();
        EXPECT_EQ(system->Snapshots().size(), 1u);
        // back() on an empty vector is undefined, so a draw that wasn't recorded gives a default
        // snapshot and the failed count above reports it.
        d3d9DRAW_SNAPSHOT shot = system->Snapshots().empty() ? d3d9DRAW_SNAPSHOT() : system->Snapshots().back();
        system->SetRecording(false, false);
        return shot;
    }
    static bool Has(const std::vector<std::string>& names, const char* name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    tvxtest::PASS_SHADER_CACHE shaders;
    // Owned by the fixture: made in SetUp and deleted in TearDown.
    txmMANAGER* textures = nullptr;
};

TEST_F(PassScreenDraw, TheFogIsAppliedOverTheSceneWithoutDepthOrBlending)
{
    vidPASS_FOG_PARAMS record;
    record.pass = vidFOG_PASS_APPLY;
    record.tex1.Assign(Texture("SCENE"));
    record.tex2.Assign(Texture("FOG_MASK"));
    vidONE_OFF_DRAW draw;
    const d3d9DRAW_SNAPSHOT shot = Draw(vidPASS_INDEX_FOG, &record, draw);
    EXPECT_EQ(shot.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(shot.renderStates[D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(shot.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    // In a snapshot 0 means that no texture is bound. tex1 and tex2 land on samplers 3 and 4, and
    // sampler 5 must stay empty.
    EXPECT_NE(shot.textures[d3d9SamplerSlot(3)], 0u);
    EXPECT_NE(shot.textures[d3d9SamplerSlot(4)], 0u);
    EXPECT_EQ(shot.textures[d3d9SamplerSlot(5)], 0u);
    EXPECT_TRUE(Has(shot.psDefines, "FOG_PASS_APPLY"));
    EXPECT_TRUE(Has(shot.vsDefines, "FOG_PASS_APPLY"));
    EXPECT_NE(shot.pixelShader, 0u);
}

// The sky reads the scene's depth as a float from the driver's float
// target, which the texture manager makes with its render targets.
TEST_F(PassScreenDraw, TheSkyReadsTheFloatDepthTargetOfTheRenderTargets)
{
    // The record keeps its defaults, and the FOG_PASS_SKY define at the end shows that a new fog
    // record is the sky step.
    vidPASS_FOG_PARAMS record;
    EXPECT_EQ(driver->GetFloatTarget(), nullptr);
    ASSERT_EQ(textures->CreateRenderTargets(), 1);
    txmTEXTURE* depth = driver->GetFloatTarget();
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->GetName().CStr(), "__DRV_REND_R_F32__");
    // The pass gets the target through the settings, so these must hold the same texture as the
    // driver.
    EXPECT_EQ(driver->GetInterface()->GetSettings()->floatTarget, depth);
    vidONE_OFF_DRAW draw;
    const d3d9DRAW_SNAPSHOT shot = Draw(vidPASS_INDEX_FOG, &record, draw);
    EXPECT_NE(shot.textures[d3d9SamplerSlot(7)], 0u);
    EXPECT_TRUE(Has(shot.psDefines, "FOG_PASS_SKY"));
}

TEST_F(PassScreenDraw, ATileOfSeventeenLightsCompilesTheTwentyLightVariant)
{
    vidPASS_LIGHTBUFFER_PARAMS record;
    record.texNorm.Assign(Texture("NORMALS"));
    record.texDepth.Assign(Texture("DEPTH"));
    // 17 lights have no variant of their own; the count goes up to the 20 light one, which leaves
    // three places unused.
    record.nLights = 17;
    vidONE_OFF_DRAW draw;
    const d3d9DRAW_SNAPSHOT shot = Draw(vidPASS_INDEX_LIGHTBUFFER, &record, draw);
    EXPECT_TRUE(Has(shot.psDefines, "LIGHTBUFFER_20_LIGHTS"));
    EXPECT_TRUE(Has(shot.psDefines, "LIGHTBUFFER_USE_SM_BLUR"));
    EXPECT_FALSE(Has(shot.vsDefines, "LIGHTBUFFER_20_LIGHTS"));   // a pixel-stage define
    EXPECT_EQ(shot.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_NE(shot.textures[d3d9SamplerSlot(3)], 0u);
    // c9: the driver's texel size of the back buffer.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(shot.psConstants[9][c], driver->GetTexelSize()[c]) << c;
    // Without this the comparison above would also pass if both sides were all zeros.
    EXPECT_GT(shot.psConstants[9][0], 0.0f);
}

// Records that differ only in their constant block share one pooled
// record; each draw still loads its caller's block.
TEST_F(PassScreenDraw, EachShadowMaskDrawLoadsItsCallersBlock)
{
    // Row 4 of the block is checked at c52 below, so row 0 lands on c48.
    float first[vidSM_MASK_BLOCK_REGISTERS][4] = {};
    float second[vidSM_MASK_BLOCK_REGISTERS][4] = {};
    first[4][0] = 1.0f;
    second[4][0] = 2.0f;
    vidPASS_SM_MASK_PARAMS a;
    a.lightType = vidSM_MASK_LIGHT_SPOT;
    // The record holds a pointer to the caller's array and not the values, so the arrays must
    // outlive the draws.
    a.constantBlock = first;
    vidPASS_SM_MASK_PARAMS b = a;
    b.constantBlock = second;

    vidONE_OFF_DRAW drawA;
    EXPECT_EQ(Draw(vidPASS_INDEX_SM_MASK, &a, drawA).psConstants[52][0], 1.0f);
    vidONE_OFF_DRAW drawB;
    const d3d9DRAW_SNAPSHOT shot = Draw(vidPASS_INDEX_SM_MASK, &b, drawB);
    // Equal handles and a pool count of 1 prove that the block plays no part in the comparison of
    // records. The 2.0 in c52 below must then come from b's own block, not from the pooled record,
    // which was made for a.
    EXPECT_EQ(drawB.entry.passData, drawA.entry.passData);
    EXPECT_EQ(GetPassDataCount(vidPASS_INDEX_SM_MASK), 1);
    EXPECT_EQ(shot.psConstants[52][0], 2.0f);
    EXPECT_EQ(shot.renderStates[D3DRS_CULLMODE], uint32_t(D3DCULL_NONE));
}

// A blended UI batch: one onto inverse source alpha, no depth, the gamma
// lookup at sampler 4 beside the batch's texture.
TEST_F(PassScreenDraw, ABlendedUiBatchDrawsWithoutDepthOverTheGammaLookup)
{
    txmTEXTURE* gamma = Texture("__gamma_lookup__");
    ASSERT_NE(gamma, nullptr);
    // The pass takes the gamma lookup from the manager's built-in slot and not from its record, so
    // the slot must be filled before the draw.
    textures->SetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP, gamma);
    vidPASS_UI_PARAMS record;
    record.tex.Assign(Texture("GLYPHS"));
    vidONE_OFF_DRAW draw;
    const d3d9DRAW_SNAPSHOT shot = Draw(vidPASS_INDEX_UI, &record, draw);
    EXPECT_EQ(shot.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(shot.renderStates[D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(shot.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    // The result is source + destination * (1 - source alpha): at an alpha of 0.25, three quarters
    // of what is behind remain, and the source colour is added unscaled.
    EXPECT_EQ(shot.renderStates[D3DRS_SRCBLEND], uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(shot.renderStates[D3DRS_DESTBLEND], uint32_t(D3DBLEND_INVSRCALPHA));
    ASSERT_NE(gamma->deviceTexture, nullptr);
    EXPECT_EQ(shot.textures[d3d9SamplerSlot(4)], gamma->deviceTexture->GetId());
    EXPECT_NE(shot.textures[d3d9SamplerSlot(3)], 0u);
    EXPECT_TRUE(Has(shot.psDefines, "SOURCE_TEXTURE"));
    EXPECT_NE(shot.pixelShader, 0u);
}

// The glue step: its define reaches the pixel shader only, it draws opaque
// without depth, and the device holds its pulse and focus registers.
TEST_F(PassScreenDraw, TheGlueStepCompilesItsDefineInThePixelShaderOnly)
{
    // The time is read while the draw is applied, so it must be set before Draw. It is shared by
    // the whole process and is reset straight after; the snapshot already holds the registers.
    gsFRAME_STATE::SetGameTime(0.9f);
    vidPASS_HDR_PARAMS record;
    record.pass = vidHDR_GLUE_FLARES;
    record.dofDistFocus = 5.0f;
    record.dofDistNear = 5.0f;
    vidONE_OFF_DRAW draw;
    const d3d9DRAW_SNAPSHOT shot = Draw(vidPASS_INDEX_HDR, &record, draw);
    gsFRAME_STATE::ResetState();
    EXPECT_TRUE(Has(shot.psDefines, "HDR_GLUE_FLARES"));
    EXPECT_FALSE(Has(shot.vsDefines, "HDR_GLUE_FLARES"));
    EXPECT_FALSE(Has(shot.psDefines, "HDR_DESATURATE_BB"));
    EXPECT_EQ(shot.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(shot.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_NEAR(shot.psConstants[48][0], 0.9f, 1e-6f);
    // The square of the first component: 0.9 * 0.9 = 0.81.
    EXPECT_NEAR(shot.psConstants[48][1], 0.81f, 1e-5f);
    // Focus and near distance are both 5, so the distance between them is 0; the register must
    // still hold a finite number, here 1000.
    EXPECT_NEAR(shot.psConstants[49][2], 1000.0f, 1e-3f);
    EXPECT_NE(shot.pixelShader, 0u);
}

}   // namespace
