// The render driver's one-off draw of a pass record that no object carries,
// on the null device with the stand-in sources of every pass kind.
#include <gtest/gtest.h>

#include <string>

#include "engine/draw/vid_rend_driver.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_sdr_cache.h"
#include "tests/draw/vid_ord_fixture.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_shader_cache.h"
#include "tests/pass/pass_test_pass.h"

namespace {

struct PassOneOff : tvxtest::OrdDeviceFixture {
    void SetUp() override
    {
        tvxtest::OrdDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        vidSetPass(vidPASS_INDEX_BASE, &pass);
        ASSERT_TRUE(shaders.Install("pass_one_off", driver->CreateShaderCompiler()));
    }
    void TearDown() override
    {
        shaders.Remove();
        tvxtest::OrdDeviceFixture::TearDown();
    }

    tvxtest::PASS_SHADER_CACHE shaders;
    tvxtest::TEST_FIELD_PASS pass;
};

TEST_F(PassOneOff, ARecordDrawnWithoutAnObjectGetsItsEntryFromTheReducedRecord)
{
    tvxtest::TEST_PASS_PARAMS params;
    params.flag = 1;
    params.blendMode = 1;
    // Screen space, positions and the first texture-coordinate set.
    vidONE_OFF_DRAW draw;
    ASSERT_TRUE(
        render->BuildOneOffRecord(draw, vidPASS_INDEX_BASE, &params, 0x1, 0x10, vidOBJ_COORD_SCREEN, vidBLOCK_MAIN));

    // The reduced record: the caller's space and stream flags, scale 1, a
    // white tint, densities 1.
    EXPECT_EQ(draw.object.coordSpace, vidOBJ_COORD_SCREEN);
    EXPECT_EQ(draw.object.geom, vidPASS_GEOM_TEX0);
    EXPECT_EQ(draw.object.scale, 1.0f);
    EXPECT_EQ(draw.object.mtl.base.tint, 0xFFFFFFFFu);
    EXPECT_EQ(draw.object.mtl.base.texDensityU, 1.0f);
    EXPECT_EQ(draw.block.block, vidBLOCK_MAIN);

    // The pass, the interned record, the state entry and the variant (the
    // null adapter's platform record: "NV", depth read as a float, "dxn").
    const vidRENDER_ENTRY& e = draw.entry;
    EXPECT_EQ(e.pass, vidPASS_INDEX_BASE);
    EXPECT_EQ(e.passData, 0);
    EXPECT_EQ(GetPassDataCount(vidPASS_INDEX_BASE), 1);
    EXPECT_EQ(e.passFlags, vidRENDER_FLAG_MAIN | vidRENDER_FLAG_DEPTH);
    const vidRENDER_STATE* state = GetStateBlock(e.stateBlock);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(tvxtest::StateChanges(*state), (std::vector<std::string>{"blend=3"}));
    ASSERT_GE(e.shaderPair, 0);
    vidSHADER_KEY key;
    std::memcpy(key.words, shaders.Get()->GetPairEntry(e.shaderPair).mask, sizeof key.words);
    EXPECT_EQ(tvxtest::KeyDefineNames(pass.GetDefines(), key),
              (std::vector<std::string>{"TEST_FLAG", "_TEX0", "_AP_PC", "_NV_HW", "_Z_SAMPLING_FLOAT",
                                        "_DXN_COMPRESSION", "COMMON_VP_SCREEN_SPACE"}));

    // The same record again: the same handle, state entry and variant.
    vidONE_OFF_DRAW again;
    ASSERT_TRUE(
        render->BuildOneOffRecord(again, vidPASS_INDEX_BASE, &params, 0x1, 0x10, vidOBJ_COORD_SCREEN, vidBLOCK_MAIN));
    EXPECT_EQ(again.entry.passData, e.passData);
    EXPECT_EQ(again.entry.stateBlock, e.stateBlock);
    EXPECT_EQ(again.entry.shaderPair, e.shaderPair);

    // Applied: the state, both shaders compiled from the stand-in sources,
    // the pass's constants with no instance.
    driver->BeginScene();
    EXPECT_TRUE(render->ApplyOneOffRecord(draw));
    driver->EndScene();
    EXPECT_NE(shaders.Get()->GetPairEntry(e.shaderPair).slot[0], vid_sdrCACHE::NO_SLOT);
    EXPECT_NE(shaders.Get()->GetPairEntry(e.shaderPair).slot[1], vid_sdrCACHE::NO_SLOT);

    // An empty slot gives no entry.
    vidONE_OFF_DRAW none;
    EXPECT_FALSE(
        render->BuildOneOffRecord(none, vidPASS_INDEX_GLT, &params, 0x1, 0, vidOBJ_COORD_LOCAL, vidBLOCK_MAIN));
    EXPECT_TRUE(none.entry.IsEmpty());
}

}   // namespace
