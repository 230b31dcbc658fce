// The shadow-map mask pass: its record, key, render state and constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_sm_mask.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_screen.h"

namespace {

using SM_RECORD = tvxtest::KIND_RECORD<vidPASS_SM_MASK_PARAMS>;
using tvxtest::KindParse;

struct PassSmMask : tvxtest::PassScreen {
    PassSmMask() : PassScreen(*vidGetPassSmMask()) {}
    // Block register r holds {r, r + 0.25, r + 0.5, r + 0.75}.
    void SetUp() override
    {
        PassScreen::SetUp();
        for (int32_t r = 0; r < vidSM_MASK_BLOCK_REGISTERS; ++r)
            for (int32_t c = 0; c < 4; ++c)
                block[r][c] = float(r) + 0.25f * float(c);
    }
    float block[vidSM_MASK_BLOCK_REGISTERS][4] = {};
};

TEST_F(PassSmMask, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "sm_mask");
    EXPECT_TRUE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 12u);
    uint8_t flags = 9;
    pass.GetRenderFlags(flags, vidPASS_OBJ{}, nullptr);
    EXPECT_EQ(flags, 0);
}

// The kind by name without regard to case, an unknown name as "dir"; a
// section without the kind changes nothing.
TEST_F(PassSmMask, ReadingTheLightKindAndTheFlags)
{
    const struct {
        const char* text;
        uint8_t kind;
    } cases[] = {{"pOiNt", vidSM_MASK_LIGHT_POINT}, {"SPOT", vidSM_MASK_LIGHT_SPOT}, {"omni", vidSM_MASK_LIGHT_DIR}};
    for (const auto& c : cases) {
        SM_RECORD r(pass);
        r->lightType = 7;
        ASSERT_TRUE(pass.ReadParams(r.params, KindParse(std::string("lightType = \"") + c.text + "\"\n"), nullptr, ""))
            << c.text;
        EXPECT_EQ(r->lightType, c.kind) << c.text;
    }

    SM_RECORD r(pass);
    r->lightType = vidSM_MASK_LIGHT_SPOT;
    r->smoothShadow = r->simpleFilter = r->hwPCF = r->bBlendSplits = r->splitTransition = 1;
    EXPECT_FALSE(pass.ReadParams(r.params, KindParse("smoothShadow = false\nhwPCF = false\n"), nullptr, ""));
    EXPECT_EQ(r->lightType, vidSM_MASK_LIGHT_SPOT);
    EXPECT_EQ(r->smoothShadow + r->simpleFilter + r->hwPCF + r->bBlendSplits + r->splitTransition, 5);

    // Present: missing flags read false; the block is not touched.
    r->constantBlock = block;
    ASSERT_TRUE(pass.ReadParams(r.params, KindParse("lightType = \"dir\"\nhwPCF = true\n"), nullptr, ""));
    EXPECT_EQ(r->hwPCF, 1);
    EXPECT_EQ(r->smoothShadow + r->simpleFilter + r->bBlendSplits + r->splitTransition, 0);
    EXPECT_EQ(r->constantBlock, block);
}

TEST_F(PassSmMask, WrittenRecordsReadBackAndTheBlockIsNotCompared)
{
    SM_RECORD a(pass);
    a->lightType = vidSM_MASK_LIGHT_POINT;
    a->simpleFilter = 1;
    a->splitTransition = 1;
    a->constantBlock = block;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    SM_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_EQ(b->constantBlock, nullptr);
    EXPECT_NE(pass.CompareParams(a.params, b.params), 0);   // only the block differs

    b->hwPCF = 1;
    EXPECT_EQ(pass.CompareParams(a.params, b.params), 0);

    // A copy shares the block.
    SM_RECORD c(pass);
    pass.CopyParams(c.params, a.params);
    EXPECT_EQ(c->constantBlock, block);
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
}

// Defines 0-5 from the flags (record order and define order differ),
// depth test and write off, no culling, the fixed streams.
TEST_F(PassSmMask, KeyStateAndStreams)
{
    SM_RECORD r(pass);
    vidSHADER_KEY key;
    vidRENDER_STATE state;
    vidSTREAM_MASK streams;
    Key(r.params, key, state, streams);
    EXPECT_EQ(OwnDefines(key), (std::vector<std::string>{"SMMASK_LTYPE_DIR"}));
    EXPECT_EQ(tvxtest::StateChanges(state), (std::vector<std::string>{"zWrite=0", "zTest=0", "cull=0"}));
    EXPECT_EQ(tvxtest::StreamWords(streams), "00000000 00000010");

    r->lightType = vidSM_MASK_LIGHT_POINT;
    r->smoothShadow = r->simpleFilter = r->hwPCF = 1;
    r->bBlendSplits = 1;
    Key(r.params, key, state, streams);
    EXPECT_EQ(OwnDefines(key), (std::vector<std::string>{"SMMASK_SMOOTH_SHADOW", "SMMASK_SIMPLE_FILTER",
                                                         "SMMASK_HW_PCF", "SMMASK_BLEND_SPLITS"}));
    r->bBlendSplits = 0;
    r->splitTransition = 1;
    Key(r.params, key, state, streams);
    EXPECT_TRUE(key.Test(vidSM_MASK_SPLIT_TRANSITION));
    EXPECT_FALSE(key.Test(vidSM_MASK_BLEND_SPLITS));
}

// Which block registers load where, with and without the second split
// (the pixel transform also to vertex c8-c11, whatever the flags); none
// from a record without a block.
TEST_F(PassSmMask, BlockRegistersByTheSplitFlag)
{
    SetVendor(0);
    SM_RECORD r(pass);
    r->constantBlock = block;
    Constants(r.params);
    EXPECT_EQ(Loaded(vidDEFINE_PIXEL), (std::vector<uint32_t>{52, 53, 54, 55, 44, 45, 46, 47, 56}));
    EXPECT_EQ(PS(52), (std::vector<float>{4, 4.25f, 4.5f, 4.75f}));
    EXPECT_EQ(PS(47), (std::vector<float>{11, 11.25f, 11.5f, 11.75f}));
    EXPECT_EQ(PS(56), (std::vector<float>{12, 12.25f, 12.5f, 12.75f}));
    EXPECT_EQ(Loaded(vidDEFINE_VERTEX), (std::vector<uint32_t>{8, 9, 10, 11}));
    EXPECT_EQ(VS(8), PS(52));
    EXPECT_EQ(VS(11), PS(55));

    r->bBlendSplits = 1;
    Constants(r.params);
    EXPECT_EQ(Loaded(vidDEFINE_PIXEL),
              (std::vector<uint32_t>{52, 53, 54, 55, 44, 45, 46, 47, 56, 48, 49, 50, 51, 58, 59, 60, 61}));
    EXPECT_EQ(PS(48), (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(PS(60), (std::vector<float>{15, 15.25f, 15.5f, 15.75f}));
    EXPECT_EQ(PS(61), (std::vector<float>{16, 16.25f, 16.5f, 16.75f}));
    EXPECT_EQ(Loaded(vidDEFINE_VERTEX), (std::vector<uint32_t>{8, 9, 10, 11}));

    // A fresh record and one read from a section have no block.
    SM_RECORD fresh(pass);
    fresh->bBlendSplits = 1;
    Constants(fresh.params);
    EXPECT_TRUE(recorder->writes.empty());
    SM_RECORD read(pass);
    ASSERT_TRUE(pass.ReadParams(read.params, KindParse("lightType = \"spot\"\nbBlendSplits = true\n"), nullptr, ""));
    Constants(read.params);
    EXPECT_TRUE(recorder->writes.empty());
}

// The cube faces flag: its own define, the registers of the second split
// loaded for the faces, read and written under its key, and compared (a
// record of one face's variant never stands for the faces' one).
TEST_F(PassSmMask, TheCubeFacesFlagTakesItsVariantItsRegistersAndItsRecord)
{
    SetVendor(0);
    SM_RECORD r(pass);
    r->lightType = vidSM_MASK_LIGHT_POINT;
    r->cubeFaces = 1;
    r->constantBlock = block;
    vidSHADER_KEY key;
    vidRENDER_STATE state;
    vidSTREAM_MASK streams;
    Key(r.params, key, state, streams);
    EXPECT_EQ(OwnDefines(key), (std::vector<std::string>{"SMMASK_CUBE_FACES"}));
    Constants(r.params);
    EXPECT_EQ(Loaded(vidDEFINE_PIXEL),
              (std::vector<uint32_t>{52, 53, 54, 55, 44, 45, 46, 47, 56, 48, 49, 50, 51, 58, 59, 60, 61}));

    SM_RECORD plain(pass);
    pass.CopyParams(plain.params, r.params);
    EXPECT_NE(pass.CompareParams(plain.params, r.params), 0);
    plain->cubeFaces = 0;
    EXPECT_EQ(pass.CompareParams(plain.params, r.params), 0);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, r.params));
    SM_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(back.params, written, nullptr, ""));
    EXPECT_EQ(back->cubeFaces, 1);
    ASSERT_TRUE(pass.ReadParams(back.params, KindParse("lightType = \"point\"\n"), nullptr, ""));
    EXPECT_EQ(back->cubeFaces, 0);
}

// On vendor 1 the stereo texture goes to sampler 5 and the (zero) stereo
// vector to c57; no texture is bound either way.
TEST_F(PassSmMask, StereoStepByVendor)
{
    SM_RECORD r(pass);
    r->constantBlock = block;
    for (int32_t vendor : {1, 0}) {
        SetVendor(vendor);
        Constants(r.params);
        EXPECT_TRUE(recorder->binds.empty());
        EXPECT_TRUE(recorder->resets.empty());
        if (vendor == 1) {
            EXPECT_EQ(recorder->stereoTextures, std::vector<uint32_t>{5});
            EXPECT_EQ(recorder->stereoLoads, std::vector<uint32_t>{57});
            EXPECT_EQ(PS(57), (std::vector<float>{0, 0, 0, 0}));
        } else {
            EXPECT_TRUE(recorder->stereoTextures.empty());
            EXPECT_TRUE(recorder->stereoLoads.empty());
            EXPECT_TRUE(PS(57).empty());
        }
    }
}

}   // namespace
