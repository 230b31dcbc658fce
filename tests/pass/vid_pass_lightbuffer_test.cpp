// The light-buffer pass: its record, the light-count variants, the render
// state and the constants of a tile.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_common.h"
#include "engine/pass/vid_pass_lightbuffer.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_rows.h"
#include "tests/pass/pass_screen.h"
#include "tests/support/source_path.h"

namespace {

using LB_RECORD = tvxtest::KIND_RECORD<vidPASS_LIGHTBUFFER_PARAMS>;
using tvxtest::KindParse;

struct PassLightBuffer : tvxtest::PassScreen {
    PassLightBuffer() : PassScreen(*vidGetPassLightBuffer()) {}
    std::vector<std::string> Defines(const vidPASS_LIGHTBUFFER_PARAMS& record)
    {
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        Key(&record, key, state, streams);
        return OwnDefines(key);
    }
};

TEST_F(PassLightBuffer, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "lightbuffer");
    EXPECT_TRUE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 24u);
}

// The light count raised to its variant, the shadow-light count, the two
// switches.
TEST_F(PassLightBuffer, VariantDefinesFromTheCounts)
{
    const struct {
        int32_t lights;
        int32_t shadows;
        std::vector<std::string> defines;
    } cases[] = {
        {16, 0, {"LIGHTBUFFER_16_LIGHTS"}},
        {1, 2, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_2_SM_LIGHTS"}},
        {17, 1, {"LIGHTBUFFER_20_LIGHTS"}},
        {24, 4, {"LIGHTBUFFER_24_LIGHTS", "LIGHTBUFFER_4_SM_LIGHTS"}},
        {25, 5, {"LIGHTBUFFER_28_LIGHTS"}},
        {50, 3, {"LIGHTBUFFER_50_LIGHTS", "LIGHTBUFFER_3_SM_LIGHTS"}},
        {51, 0, {}},
        {0, 0, {}},
        {-3, -2, {}},
    };
    for (const auto& c : cases) {
        LB_RECORD r(pass);
        r->nLights = c.lights;
        r->nLightsSM = c.shadows;
        r->useSMBlur = 0;
        EXPECT_EQ(Defines(*r), c.defines) << c.lights << " lights, " << c.shadows << " shadow lights";
    }
    LB_RECORD r(pass);
    r->swapOutput = 1;
    EXPECT_EQ(Defines(*r), (std::vector<std::string>{"LIGHTBUFFER_USE_SM_BLUR", "LIGHTBUFFER_SWAP_OUTPUT"}));
}

TEST_F(PassLightBuffer, StateStreamsAndTheCommonDepthDefine)
{
    LB_RECORD r(pass);
    vidSHADER_KEY key;
    vidRENDER_STATE state;
    vidSTREAM_MASK streams;
    vidPASS_PLATFORM platform;
    platform.z_sample_float = 1;
    Key(r.params, key, state, streams, platform);
    EXPECT_EQ(tvxtest::StateChanges(state), (std::vector<std::string>{"zWrite=0", "zTest=0", "cull=0"}));
    EXPECT_EQ(tvxtest::StreamWords(streams), "00000001 00000010");
    // Depth read as a float: for both stages in this pass.
    const vidPASS_DEFINES& d = pass.GetDefines();
    EXPECT_TRUE(key.Test(vidDEF_Z_SAMPLING_FLOAT));
    EXPECT_STREQ(d.entries[vidDEF_Z_SAMPLING_FLOAT].name, "_Z_SAMPLING_FLOAT");
    EXPECT_EQ(d.entries[vidDEF_Z_SAMPLING_FLOAT].stages, vidDEFINE_VERTEX | vidDEFINE_PIXEL);
}

// A missing texture key stops the read there; the reader's blur default
// differs from the record's.
TEST_F(PassLightBuffer, ReadingStopsAtAMissingTexture)
{
    txmTEXTURE* normals = Make("LB_NORMALS");
    txmTEXTURE* old = Make("OLD");
    LB_RECORD r(pass);
    r->texNorm.Assign(old);
    r->texDepth.Assign(old);
    r->nLights = 9;
    EXPECT_FALSE(pass.ReadParams(r.params, KindParse("texNorm = \"LB_NORMALS\"\nnLights = 3\n"), nullptr, ""));
    EXPECT_EQ(r->texNorm.Get(), normals);
    EXPECT_EQ(r->texDepth.Get(), old);
    EXPECT_EQ(r->nLights, 9);

    LB_RECORD untouched(pass);
    untouched->texNorm.Assign(old);
    EXPECT_FALSE(pass.ReadParams(untouched.params, KindParse("texDepth = \"LB_NORMALS\"\n"), nullptr, ""));
    EXPECT_EQ(untouched->texNorm.Get(), old);
    EXPECT_EQ(untouched->texDepth.Get(), nullptr);

    LB_RECORD fresh(pass);
    LB_RECORD read(pass);
    ASSERT_TRUE(
        pass.ReadParams(read.params, KindParse("texNorm = \"\"\ntexDepth = \"\"\ntexSMMask = \"\"\n"), nullptr, ""));
    EXPECT_EQ(fresh->useSMBlur, 1);
    EXPECT_EQ(read->useSMBlur, 0);
    EXPECT_EQ(pass.CompareParams(fresh.params, read.params), 0);
    read->useSMBlur = 1;
    EXPECT_NE(pass.CompareParams(fresh.params, read.params), 0);
}

TEST_F(PassLightBuffer, WrittenRecordsReadBackAndCollectTheirTextures)
{
    txmTEXTURE* normals = Make("LB_NORMALS");
    txmTEXTURE* mask = Make("SM_MASK");
    LB_RECORD a(pass);
    a->texNorm.Assign(normals);
    a->texSMMask.Assign(mask);
    a->nLights = 20;
    a->nLightsSM = 3;
    a->swapOutput = 1;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    LB_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(a.params, b.params), 0);
    EXPECT_EQ(b->texDepth.Get(), nullptr);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, b.params);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), normals);
    EXPECT_EQ(collector.Get(1), mask);
}

// The buffers at samplers 3-5, the stereo step on vendor 1, the target's
// texel size in c9.
TEST_F(PassLightBuffer, TileConstants)
{
    LB_RECORD r(pass);
    r->texNorm.Assign(Make("LB_NORMALS"));
    r->texDepth.Assign(Make("LB_DEPTH"));
    r->texSMMask.Assign(Make("SM_MASK"));
    Constants(r.params);
    EXPECT_EQ(Binds(), (std::vector<std::string>{"3:LB_NORMALS:5", "4:LB_DEPTH:5", "5:SM_MASK:1"}));
    EXPECT_EQ(recorder->stereoTextures, std::vector<uint32_t>{6});
    EXPECT_EQ(recorder->stereoLoads, std::vector<uint32_t>{8});
    const std::vector<float> texel = PS(9);
    const float expected[4] = {0.00078125f, 0.0013889f, 0.000390625f, 0.00069444f};
    ASSERT_EQ(texel.size(), 4u);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(texel[c], expected[c], 5e-8f) << c;
    EXPECT_EQ(Loaded(vidDEFINE_PIXEL), (std::vector<uint32_t>{8, 9}));

    SetVendor(0);
    Constants(r.params);
    EXPECT_TRUE(recorder->stereoTextures.empty());
    EXPECT_TRUE(recorder->stereoLoads.empty());
    EXPECT_EQ(Loaded(vidDEFINE_PIXEL), (std::vector<uint32_t>{9}));
}

// The frame skips the light direction where no item of these passes is
// drawn, so the list must hold every pass whose pixel stage reads it (a
// missing one would shade with no direction) and no other (each one more
// draws a target nothing reads): the pixel sources that take the light
// buffer's light through tvxLightBuffer are exactly the passes listed.
TEST(PassLightBufferReaders, TheDirectionReadersAreThePassesWhoseShadersTakeIt)
{
    int32_t readers = 0;
    for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
        const std::string name = vidGetPassIdentity(i)->name;
        std::ifstream in(tvxtest::SourcePath("shaders") / (name + ".psh"));
        std::stringstream source;
        source << in.rdbuf();
        const bool reads = source.str().find("tvxLightBuffer(") != std::string::npos;
        EXPECT_EQ(vidPassReadsLightDirection(i), reads) << name;
        readers += reads ? 1 : 0;
    }
    // The sources were found: some pass reads the direction.
    EXPECT_GT(readers, 0);
    EXPECT_FALSE(vidPassReadsLightDirection(-1));
    EXPECT_FALSE(vidPassReadsLightDirection(vidPASS_COUNT));
}

// A record of the colour-only variant takes its define and no swap (its
// one target is the colour), and the two records are not the same one
// (CompareParams answers 0).
TEST_F(PassLightBuffer, TheColourOnlyVariantDrawsOneTarget)
{
    LB_RECORD both(pass), colour(pass);
    both->swapOutput = 1;
    colour->swapOutput = 1;
    colour->colourOnly = 1;
    EXPECT_EQ(Defines(*colour), (std::vector<std::string>{"LIGHTBUFFER_USE_SM_BLUR", "LIGHTBUFFER_COLOUR_ONLY"}));
    EXPECT_EQ(pass.CompareParams(both.params, colour.params), 0);
    both->colourOnly = 1;
    EXPECT_NE(pass.CompareParams(both.params, colour.params), 0);
}

// The point-light variant takes its define beside the others, and a
// record of it is not the same as one without (its shader differs).
TEST_F(PassLightBuffer, ThePointLightVariantTakesItsDefine)
{
    LB_RECORD any(pass), points(pass);
    any->nLights = 2;
    points->nLights = 2;
    points->pointLights = 1;
    EXPECT_EQ(Defines(*points), (std::vector<std::string>{"LIGHTBUFFER_2_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR",
                                                          "LIGHTBUFFER_POINT_LIGHTS"}));
    EXPECT_EQ(pass.CompareParams(any.params, points.params), 0);
    any->pointLights = 1;
    EXPECT_NE(pass.CompareParams(any.params, points.params), 0);
}

// The one-channel variant: each channel's define with one shadow-mapped
// light, none with another count (the shader then dots the selectors) or
// a channel outside 0-3; a record of another channel is not the same.
TEST_F(PassLightBuffer, TheOneShadowLightsChannelTakesItsDefine)
{
    const struct {
        int32_t shadows;
        int8_t channel;
        std::vector<std::string> defines;
    } cases[] = {
        {1, 0, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR", "LIGHTBUFFER_SM_CHANNEL_R"}},
        {1, 1, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR", "LIGHTBUFFER_SM_CHANNEL_G"}},
        {1, 2, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR", "LIGHTBUFFER_SM_CHANNEL_B"}},
        {1, 3, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR", "LIGHTBUFFER_SM_CHANNEL_A"}},
        {1, -1, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR"}},
        {1, 4, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR"}},
        {0, 2, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR"}},
        {2, 1, {"LIGHTBUFFER_1_LIGHTS", "LIGHTBUFFER_2_SM_LIGHTS", "LIGHTBUFFER_USE_SM_BLUR"}},
    };
    for (const auto& c : cases) {
        LB_RECORD r(pass);
        r->nLights = 1;
        r->nLightsSM = c.shadows;
        r->shadowChannel = c.channel;
        EXPECT_EQ(Defines(*r), c.defines) << c.shadows << " shadow lights, channel " << int(c.channel);
    }
    LB_RECORD red(pass), green(pass);
    red->nLightsSM = green->nLightsSM = 1;
    red->shadowChannel = 0;
    green->shadowChannel = 1;
    EXPECT_EQ(pass.CompareParams(red.params, green.params), 0);
    green->shadowChannel = 0;
    EXPECT_NE(pass.CompareParams(red.params, green.params), 0);
}

}   // namespace
