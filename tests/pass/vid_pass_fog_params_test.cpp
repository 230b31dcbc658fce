// The fog and sky pass's parameter record: reading the sub-pass, the groups
// and the vectors, writing, comparing, collecting.
#include <gtest/gtest.h>

#include <string>

#include "engine/pass/vid_pass_fog.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_screen.h"

namespace {

using FOG_RECORD = tvxtest::KIND_RECORD<vidPASS_FOG_PARAMS>;
using tvxtest::KindParse;

struct PassFogParams : tvxtest::PassScreen {
    PassFogParams() : PassScreen(*vidGetPassFog()) {}
    // Returns what ReadParams returns: false when a required key is missing, in which case the
    // record may already be partly filled.
    bool Read(vidPASS_FOG_PARAMS& record, const std::string& text)
    {
        return pass.ReadParams(&record, KindParse(text), nullptr, "");
    }
};

// The three texture keys have to be present even when they name nothing, so a text that should
// read successfully ends with these.
constexpr const char* kFogTextures = "tex1 = \"\"\ntex2 = \"\"\ntex3 = \"\"\n";

TEST_F(PassFogParams, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "fog");
    EXPECT_TRUE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 312u);
}

TEST_F(PassFogParams, TheSubPassByName)
{
    // Names match whatever their case, and an unknown one such as "clouds" gives 0, the sky,
    // without failing the read.
    const struct {
        const char* text;
        uint8_t pass;
    } cases[] = {{"VOLUME_mask", 2}, {"volume_inside_mask", 3}, {"Apply", 4}, {"dist_mask", 1}, {"clouds", 0},
                 {"sky", 0}};
    for (const auto& c : cases) {
        FOG_RECORD r(pass);
        // Starting from 4 shows that the fallback to 0 is really written and is not just the
        // record's initial value.
        r->pass = 4;
        ASSERT_TRUE(Read(*r, std::string("pass = \"") + c.text + "\"\n" + kFogTextures)) << c.text;
        EXPECT_EQ(r->pass, c.pass) << c.text;
    }
    // No sub-pass: nothing read.
    FOG_RECORD r(pass);
    r->pass = 3;
    // The texture keys are all there, so the false comes from the missing "pass" alone, and the
    // switch in the same text is not taken over.
    EXPECT_FALSE(Read(*r, std::string("skyShaderFilter = true\n") + kFogTextures));
    EXPECT_EQ(r->pass, 3);
    EXPECT_EQ(r->skyShaderFilter, 0);
}

// Every vector, in the groups too, is read in 0-255 and stored over 255;
// a missing "tex3" fails after everything else was read.
TEST_F(PassFogParams, VectorsGroupsAndAMissingThirdTexture)
{
    txmTEXTURE* rayleigh = Make("__SKY_RAYLEIGH__");
    FOG_RECORD r(pass);
    // tex3 holds a texture beforehand, so the end of the test can tell an untouched field from one
    // that was cleared.
    r->tex3.Assign(Make("OLD"));
    // The text lists the fourth component first: {128, 0, 255, 255} is
    // [255, 128, 0, 255].
    const std::string text = "pass = \"sky\"\n"
                             "fogColor = [255, 128, 0, 255]\n"
                             "skyMiePhase = [255, 51, 102, 0]\n"
                             "skyTextureIntensity = 0.5\n"
                             "fogMaskScale = 2\n"
                             "sunFlare {\n discColor = [255, 255, 0, 0]\n discSize = 4\n flareIntens = 3\n}\n"
                             "fogVolume {\n vx = [255, 255, 0, 0]\n density = 0.25\n localColor = true\n}\n"
                             "tex1 = \"__SKY_RAYLEIGH__\"\ntex2 = \"\"\n";
    EXPECT_FALSE(Read(*r, text));
    const float fog[4] = {0.5019608f, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        // The tolerance is smaller than the step between floats near 0.5 (about 6e-8), so 128 /
        // 255 has to come out as the very same float.
        EXPECT_NEAR(r->fogColor[c], fog[c], 5e-8f) << c;
        // [255, 255, 0, 0] is stored as (1, 0, 0, 1): the first number goes to the fourth
        // component and the second to the first. fogVolume.vx follows the same rule.
        EXPECT_FLOAT_EQ(r->sunFlare.discColor[c], c == 0 || c == 3 ? 1.0f : 0.0f) << c;
        EXPECT_FLOAT_EQ(r->fogVolume.vx[c], c == 0 || c == 3 ? 1.0f : 0.0f) << c;
    }
    // [255, 51, 102, 0] starts with the fourth component, so these are 51 / 255 = 0.2 and 102 /
    // 255 = 0.4.
    EXPECT_FLOAT_EQ(r->skyMiePhase[0], 0.2f);
    EXPECT_FLOAT_EQ(r->skyMiePhase[1], 0.4f);
    EXPECT_EQ(r->skyTextureIntensity, 0.5f);
    EXPECT_EQ(r->fogMaskScale, 2.0f);
    EXPECT_EQ(r->sunFlare.discSize, 4.0f);
    EXPECT_EQ(r->sunFlare.flareIntens, 3.0f);
    EXPECT_EQ(r->fogVolume.density, 0.25f);
    EXPECT_EQ(r->fogVolume.localColor, 1);
    EXPECT_EQ(r->tex1.Get(), rayleigh);
    EXPECT_EQ(r->tex2.Get(), nullptr);
    // The read gave up at the missing key without clearing the texture that was there.
    EXPECT_STREQ(r->tex3->GetName().CStr(), "OLD");
}

TEST_F(PassFogParams, WrittenRecordsReadBackWithVectorsDividedAgain)
{
    txmTEXTURE* mask = Make("FOG_MASK");
    FOG_RECORD a(pass);
    ASSERT_TRUE(Read(*a, std::string("pass = \"apply\"\nfogUseVolFog = true\nfogInscatterFromSky = true\n"
                                     "fogParams = [10, 20, 30, 40]\nskyRayleighFactor2 = [1, 2, 3, 4]\n"
                                     "sunFlare {\n flareColor = [9, 8, 7, 6]\n flareSize = 12\n}\n"
                                     "fogVolume {\n center = [255, 3, 2, 1]\n densityScale = [255, 255, 255, 255]\n"
                                     " densityOffset = -1\n}\n"
                                     "tex1 = \"\"\ntex2 = \"FOG_MASK\"\ntex3 = \"\"\n")));
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    // Stored values are written as they are: a reader divides them again.
    psSECTION sunFlare;
    // A group is written as a section of its own, so its keys are looked up in there and not at
    // the top level.
    ASSERT_TRUE(written.ReadSection("sunFlare", sunFlare));
    EXPECT_TRUE(sunFlare.HasKey("flareSize"));

    FOG_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_EQ(b->pass, vidFOG_PASS_APPLY);
    EXPECT_EQ(b->fogInscatterFromSky, 1);
    // Single floats make the round trip unchanged; the division by 255 applies to vectors.
    EXPECT_EQ(b->sunFlare.flareSize, 12.0f);
    EXPECT_EQ(b->fogVolume.densityOffset, -1.0f);
    EXPECT_EQ(b->tex2.Get(), mask);
    // fogParams[0] comes from the second number, 20: stored as 20 / 255, about 0.078, and after
    // the second read about 0.00031.
    EXPECT_NEAR(b->fogParams[0], a->fogParams[0] / 255.0f, 1e-9f);

    // Copies compare equal; a vector within the tolerance too, a float
    // changed at all not.
    FOG_RECORD c(pass);
    pass.CopyParams(c.params, a.params);
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    // The two steps add up: 5e-7 is still within the tolerance, and the further 1e-5 takes the
    // same component past it.
    c->fogVolume.center[1] += 5e-7f;
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    c->fogVolume.center[1] += 1e-5f;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    // Copying again before each change restores equality, so the field changed next is the sole
    // reason for the 0.
    pass.CopyParams(c.params, a.params);
    c->fogMaskScale = 1e-30f;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    c->tex1.Assign(mask);
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, c.params);
    // tex1 and tex2 are the same texture and are collected once per field, while the empty tex3
    // adds no entry.
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), mask);
    EXPECT_EQ(collector.Get(1), mask);
}

}   // namespace
