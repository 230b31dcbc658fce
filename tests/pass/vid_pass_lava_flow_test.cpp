// The lava flow pass: its defines by blend mode, dark layer and gradient,
// streams by platform and geometry, binds and constants, and its record's
// reads (zero defaults, required keys, fallbacks), writes and slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_lava_flow.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using LAVA_FLOW_RECORD = tvxtest::KIND_RECORD<vidPASS_LAVA_FLOW_PARAMS>;
using LavaFlowNames = std::vector<std::string>;

// A section with every required key: the texture keys empty, then `base`
// inside layer_base, `blend` as the blend mode and `dark` inside
// layer_dark.
std::string LavaFlowText(const std::string& blend = "add", const std::string& base = "", const std::string& dark = "")
{
    return "layer_base {\n tex = \"\"\n texNM = \"\"\n texColGrad = \"\"\n texSpecGrad = \"\"\n" + base +
           " shading {\n  secondLayer {\n   blendMode = \"" + blend +
           "\"\n  }\n }\n distortion {\n  texture = \"\"\n }\n}\n"
           "layer_dark {\n tex = \"\"\n texNM = \"\"\n" +
           dark + " distortion {\n  texture = \"\"\n }\n}\n";
}

struct PassLavaFlow : tvxtest::PassKindDraw {
    PassLavaFlow() : PassKindDraw(*vidGetPassLavaFlow()) {}
    void SetUp() override
    {
        PassKindDraw::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_BLACK, Make("__black__"));
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
    }
    bool Read(vidPASS_LAVA_FLOW_PARAMS& record, const std::string& text, const char* base = "")
    {
        return pass.ReadParams(&record, tvxtest::KindParse(text), nullptr, base);
    }
};

TEST_F(PassLavaFlow, TheIdentityOfTheSlotAndItsFlags)
{
    EXPECT_STREQ(pass.GetName(), "lava_flow");
    EXPECT_FALSE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 112u);
    LAVA_FLOW_RECORD r(pass);
    const DRAW d = Build(&*r);
    EXPECT_EQ(d.flags, vidRENDER_FLAG_MAIN);
    EXPECT_EQ(d.changes, LavaFlowNames{"zWrite=0"});
}

TEST_F(PassLavaFlow, TheBlendModeTheDarkLayerAndTheGradientSetTheirDefines)
{
    txmTEXTURE* gradient = Make("GRAD");
    const struct {
        const char* blend;
        bool dark;
        bool gradient;
        LavaFlowNames own;
    } cases[] = {
        {"multiply", false, false, {"LAVA_FLOW_BASE_SECOND_LAYER_BLEND_MUL"}},
        {"Inverse_Multiply", false, false, {"LAVA_FLOW_BASE_SECOND_LAYER_BLEND_INV_MUL"}},
        {"add", false, false, {}},
        {"screen", true, false, {"LAVA_FLOW_DARK_LAYER"}},
        {"add", false, true, {"LAVA_FLOW_USE_GRADIENT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blend);
        LAVA_FLOW_RECORD r(pass);
        ASSERT_TRUE(Read(*r, LavaFlowText(c.blend, "", c.dark ? " enabled = true\n" : "")));
        r->layer_base.texColGrad.Assign(c.gradient ? gradient : nullptr);
        EXPECT_EQ(Own(Build(&*r)), c.own);
    }
}

// Positions follow the platform's rule: a skinned object on "PS3" keeps
// plain ones.
TEST_F(PassLavaFlow, StreamsByPlatformAndGeometry)
{
    const uint32_t tang1 = vidPASS_GEOM_TANG0 << 1;
    const struct {
        uint8_t platform;
        uint8_t skin;
        uint32_t geom;
        const char* streams;
    } cases[] = {
        {vidPLATFORM_PC, vidOBJ_SKIN_NONE, 0, "00010001 00000010"},
        {vidPLATFORM_PS3, vidOBJ_SKIN_COMPOUND, vidPASS_GEOM_COMPR_VERT, "00010801 00000010"},
        {vidPLATFORM_PC, vidOBJ_SKIN_COMPOUND, vidPASS_GEOM_COMPR_VERT, "00010809 00000010"},
        {vidPLATFORM_PC, vidOBJ_SKIN_NONE, vidPASS_GEOM_COL0 | vidPASS_GEOM_COMPR_TEX | vidPASS_GEOM_NORM,
         "40011001 00000210"},
        {vidPLATFORM_PC, vidOBJ_SKIN_NONE, vidPASS_GEOM_COMPR_NORM | vidPASS_GEOM_NORM_IN_VERT4 | tang1,
         "0003a001 00000010"},
        {vidPLATFORM_PC, vidOBJ_SKIN_NONE, vidPASS_GEOM_COMPR_TANG | tang1, "00630001 00000010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << int(c.platform) << " geom " << c.geom);
        object.skinType = c.skin;
        object.geom = c.geom;
        vidPASS_PLATFORM platform;
        platform.id = c.platform;
        LAVA_FLOW_RECORD r(pass);
        EXPECT_EQ(tvxtest::StreamWords(Build(&*r, {}, platform).streams), c.streams);
    }
}

TEST_F(PassLavaFlow, BindsWithTheirStandIns)
{
    object.mtl.base.tex.Assign(Make("OBJ_BASE"));
    LAVA_FLOW_RECORD r(pass);
    // A record of nothing but the dark layer off: the object's base
    // texture, the built-ins, no gradient on sampler 9, nothing on 6-8.
    Constants(&*r);
    EXPECT_EQ(Binds(), (LavaFlowNames{"3:OBJ_BASE/0", "4:flat_nm/0", "5:flat_nm/0", "10:__white__/0"}));
    EXPECT_FALSE(VS(22).empty());
    EXPECT_FALSE(VS(23).empty());

    r->layer_dark.enabled = 1;
    Constants(&*r);
    EXPECT_EQ(Binds(), (LavaFlowNames{"3:OBJ_BASE/0", "4:flat_nm/0", "5:flat_nm/0", "10:__white__/0", "6:__black__/0",
                                      "7:flat_nm/0", "8:flat_nm/0"}));

    r->layer_base.tex.Assign(Make("TEX"));
    r->layer_base.texNM.Assign(Make("NM"));
    r->layer_base.distortion.texture.Assign(Make("DIST"));
    r->layer_base.texColGrad.Assign(Make("COL"));
    r->layer_base.texSpecGrad.Assign(Make("SPEC"));
    r->layer_dark.tex.Assign(Make("DARK"));
    r->layer_dark.texNM.Assign(Make("DARK_NM"));
    r->layer_dark.distortion.texture.Assign(Make("DARK_DIST"));
    Constants(&*r);
    EXPECT_EQ(Binds(), (LavaFlowNames{"3:TEX/0", "4:NM/0", "5:DIST/0", "9:COL/0", "10:SPEC/0", "6:DARK/0",
                                      "7:DARK_NM/0", "8:DARK_DIST/0"}));
}

TEST_F(PassLavaFlow, ConstantsOfTheLayers)
{
    LAVA_FLOW_RECORD r(pass);
    vidLAVA_FLOW_BASE_LAYER& b = r->layer_base;
    b.tileX = 2, b.tileY = 3, b.speedScale = 4;
    b.distortion.tileX = 5, b.distortion.tileY = 6, b.distortion.speedScale = 7, b.distortion.strength = 5;
    b.shading.intensity = 2, b.shading.bumpNess = 0.5f, b.shading.specularPower = 16;
    r->layer_dark.tileX = 8;
    r->layer_dark.distortion.speedScale = 9;
    r->layer_dark.distortion.strength = 3;
    m3dOBJECT* o = Instance();
    o->geom->opacity = 0.5f;
    Constants(&*r, o);
    tvxtest::ExpectKindRow(VS(20), {2, 3, 4, 0});
    tvxtest::ExpectKindRow(VS(21), {5, 6, 7, 0});
    tvxtest::ExpectKindRow(VS(22), {8, 1, 1, 0});
    tvxtest::ExpectKindRow(VS(23), {1, 1, 9, 0});
    tvxtest::ExpectKindRow(PS(40), {1.0f, 0.5f, 16, 2});
    tvxtest::ExpectKindRow(PS(41), {0.5f, 1.0f, 0.3f, 0});
    // Without an instance the intensity is loaded whole.
    Constants(&*r);
    EXPECT_EQ(PS(40)[0], 2.0f);
}

// Keys missing from a group that is read give 0 or false; the fallbacks of
// the colour textures and normal maps.
TEST_F(PassLavaFlow, ReadsWithZeroDefaultsAndFallbacks)
{
    txmTEXTURE* base = Make("B");
    txmTEXTURE* nm = Make("B_nm");
    LAVA_FLOW_RECORD r(pass);
    ASSERT_TRUE(Read(*r, LavaFlowText("MULTIPLY", " tileX = 2\n"), "B"));
    const vidLAVA_FLOW_BASE_LAYER& b = r->layer_base;
    EXPECT_EQ(b.tileX, 2.0f);
    EXPECT_EQ(b.tileY, 0.0f);
    EXPECT_EQ(b.shading.specularIntensity, 0.0f);
    EXPECT_EQ(b.distortion.strength, 0.0f);
    EXPECT_EQ(b.shading.secondLayer.blendMode, vidLAVA_FLOW_BLEND_MULTIPLY);
    EXPECT_EQ(b.tex.Get(), base);
    EXPECT_EQ(b.texNM.Get(), nm);
    EXPECT_EQ(b.distortion.texture.Get(), nm);
    EXPECT_EQ(b.texColGrad.Get(), nullptr);
    EXPECT_EQ(b.texSpecGrad.Get(), nullptr);
    EXPECT_EQ(r->layer_dark.tex.Get(), base);
    EXPECT_EQ(r->layer_dark.texNM.Get(), nm);
    EXPECT_EQ(r->layer_dark.distortion.texture.Get(), nm);
    EXPECT_EQ(r->layer_dark.enabled, 0);
}

// A missing required key stops the read: fields before it hold what was
// read, later ones what they held.
TEST_F(PassLavaFlow, AMissingRequiredKeyStopsTheRead)
{
    // Without "secondLayer" the read stops after the intensity.
    LAVA_FLOW_RECORD r(pass);
    EXPECT_FALSE(Read(*r, "layer_base {\n tex = \"\"\n texNM = \"\"\n texColGrad = \"\"\n texSpecGrad = \"\"\n"
                          " shading {\n  intensity = 3\n }\n distortion {\n  texture = \"\"\n  strength = 4\n }\n}\n"
                          "layer_dark {\n tex = \"\"\n texNM = \"\"\n enabled = true\n}\n"));
    EXPECT_EQ(r->layer_base.shading.intensity, 3.0f);
    EXPECT_EQ(r->layer_base.tileX, 0.0f);
    EXPECT_EQ(r->layer_base.distortion.strength, 1.0f);
    EXPECT_EQ(r->layer_dark.enabled, 0);

    // A read that stopped before the shading keeps the specular power and
    // blend mode of a fresh record: 0, so two such records are alike.
    const std::string early = "layer_base {\n tex = \"\"\n texNM = \"\"\n}\n";
    LAVA_FLOW_RECORD a(pass);
    LAVA_FLOW_RECORD c(pass);
    EXPECT_FALSE(Read(*a, early));
    EXPECT_FALSE(Read(*c, early));
    EXPECT_EQ(a->layer_base.shading.specularPower, 0.0f);
    EXPECT_EQ(a->layer_base.shading.secondLayer.blendMode, vidLAVA_FLOW_BLEND_ADD);
    EXPECT_NE(pass.CompareParams(a.params, c.params), 0);

    // The dark layer's textures are required too.
    const std::string text = LavaFlowText("add", "", " enabled = true\n");
    LAVA_FLOW_RECORD d(pass);
    EXPECT_FALSE(Read(*d, text.substr(0, text.find("layer_dark")) + "layer_dark {\n enabled = true\n}\n"));
    EXPECT_EQ(d->layer_dark.enabled, 1);
}

TEST_F(PassLavaFlow, WrittenRecordsReadBackAlike)
{
    txmTEXTURE* tex = Make("TEX");
    txmTEXTURE* dark = Make("DARK");
    LAVA_FLOW_RECORD a(pass);
    ASSERT_TRUE(Read(*a, LavaFlowText("inverse_multiply", " tileY = 3\n speedScale = 0.5\n", " enabled = true\n")));
    a->layer_base.tex.Assign(tex);
    a->layer_base.shading.specularPower = 12;
    a->layer_dark.distortion.texture.Assign(dark);
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    psSECTION base;
    ASSERT_TRUE(written.ReadSection("layer_base", base));
    psSECTION shading;
    ASSERT_TRUE(base.ReadSection("shading", shading));
    EXPECT_TRUE(shading.HasKey("secondLayer"));
    LAVA_FLOW_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(a.params, b.params), 0);
    EXPECT_EQ(b->layer_base.shading.secondLayer.blendMode, vidLAVA_FLOW_BLEND_INVERSE_MULTIPLY);

    // Copies are alike; each field takes part, a NaN never matches.
    LAVA_FLOW_RECORD c(pass);
    pass.CopyParams(c.params, a.params);
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    c->layer_dark.distortion.tileY = 2;
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    c->layer_base.shading.bumpNess = __builtin_nanf("");
    EXPECT_EQ(pass.CompareParams(c.params, c.params), 1);
    pass.CopyParams(a.params, c.params);
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);

    // The dark layer's textures are collected while it is off too.
    c->layer_dark.enabled = 0;
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, c.params);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), tex);
    EXPECT_EQ(collector.Get(1), dark);
}

}   // namespace
