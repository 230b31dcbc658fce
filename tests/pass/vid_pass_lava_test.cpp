// The lava pass: blend modes with their flags, states and defines, the
// "PS3" variant, alpha kill and streams from the base texture, the
// constants of the game time and the binds, and its record's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/pass/vid_pass_lava.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using LAVA_RECORD = tvxtest::KIND_RECORD<vidPASS_LAVA_PARAMS>;
using LavaNames = std::vector<std::string>;

// A section with the required keys: the two textures (empty by default),
// `extra` at the top level and the blend mode.
std::string LavaText(const std::string& blend, const std::string& extra = "", const char* noise = "")
{
    return std::string("noise {\n tex = \"") + noise + "\"\n}\nsurface {\n tex = \"\"\n}\n" + extra +
           "blend_mode = \"" + blend + "\"\n";
}

struct PassLava : tvxtest::PassKindDraw {
    PassLava() : PassKindDraw(*vidGetPassLava()) {}
    void TearDown() override
    {
        gsFRAME_STATE::SetGameTime(0.0f);
        PassKindDraw::TearDown();
    }
    bool Read(vidPASS_LAVA_PARAMS& record, const std::string& text, const char* base = "")
    {
        return pass.ReadParams(&record, tvxtest::KindParse(text), nullptr, base);
    }
};

TEST_F(PassLava, TheIdentityOfTheSlot)
{
    EXPECT_STREQ(pass.GetName(), "lava");
    EXPECT_FALSE(pass.UsesCommonCache());
    EXPECT_EQ(pass.GetParamsSize(), 44u);
}

// "ADDITIVE" reads as additive: the second object mark even without edge
// glow; opaque without glow disables the HDR, fog and SSAO on "PS3" only.
TEST_F(PassLava, BlendModesFlagsStatesAndDefines)
{
    const struct {
        const char* blend;
        bool glow;
        uint8_t platform;
        uint8_t flags;
        LavaNames state;
        LavaNames own;
    } cases[] = {
        {"ADDITIVE", false, vidPLATFORM_PC, 33, {"zWrite=0", "blend=5", "alphaBlend=5"}, {"LAVA_BLEND_ADD"}},
        {"additive",
         true,
         vidPLATFORM_PS3,
         33,
         {"zWrite=0", "blend=5", "alphaBlend=5"},
         {"LAVA_EDGE_GLOW", "LAVA_BLEND_ADD"}},
        {"opaque", false, vidPLATFORM_PC, 1, {"zWrite=0"}, {}},
        {"opaque", false, vidPLATFORM_PS3, 1, {"zWrite=0"}, {"LAVA_DISABLE_HDR_FOG_SSAO"}},
        {"opaque", true, vidPLATFORM_PS3, 33, {"zWrite=0"}, {"LAVA_EDGE_GLOW"}},
        {"glass", false, vidPLATFORM_XBOX360, 1, {"zWrite=0"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blend << " glow " << c.glow << " platform " << int(c.platform));
        LAVA_RECORD r(pass);
        ASSERT_TRUE(Read(*r, LavaText(c.blend, c.glow ? "edge_glow_enabled = true\n" : "")));
        vidPASS_PLATFORM platform;
        platform.id = c.platform;
        const DRAW d = Build(&*r, {}, platform);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.changes, c.state);
        EXPECT_EQ(Own(d), c.own);
    }
    // A fresh record glows: the second mark with an opaque blend.
    LAVA_RECORD fresh(pass);
    EXPECT_EQ(Build(&*fresh).flags, 33);
}

// Alpha kill and texture coordinates follow the object's base texture;
// the depth biases are the object's.
TEST_F(PassLava, TheBaseTextureGivesAlphaKillAndCoordinates)
{
    object.z_bias = -5e-7f;
    object.z_bias_ss = -1;
    object.geom = vidPASS_GEOM_COMPR_TEX;
    LAVA_RECORD r(pass);
    DRAW none = Build(&*r);
    EXPECT_EQ(none.state.alphaKill, 0);
    EXPECT_EQ(tvxtest::StreamWords(none.streams), "00000001 00000000");
    EXPECT_EQ(none.state.depthBias, -5e-7f);
    EXPECT_EQ(none.state.slopeBias, -1.0f);

    object.mtl.base.tex.Assign(Make({"ROCK", "MAK", 128}));
    const DRAW killed = Build(&*r);
    EXPECT_EQ(killed.state.alphaKill, 1);
    EXPECT_EQ(killed.state.alphaRef, 128u);
    EXPECT_EQ(tvxtest::StreamWords(killed.streams), "00000001 00000210");
    object.mtl.base.tex.Assign(Make("PLAIN"));
    EXPECT_EQ(Build(&*r).state.alphaKill, 0);
}

TEST_F(PassLava, ConstantsOfTheGameTimeAndBinds)
{
    gsFRAME_STATE::SetGameTime(20.0f);
    txmTEXTURE* depth = Make("DEPTH");
    vidINTERFACE_SETTINGS* shared = driver->GetSettings();
    ASSERT_NE(shared, nullptr);
    shared->floatTarget = depth;
    m3dOBJECT* o = Instance();
    o->geom->opacity = 0.5f;
    LAVA_RECORD r(pass);
    Constants(&*r, o);
    ASSERT_EQ(driver->writes.size(), 1u);
    EXPECT_EQ(driver->writes[0].first, 41u);
    EXPECT_EQ(driver->writes[0].values.size(), 8u);
    tvxtest::ExpectKindRow(PS(41), {20.0f, 10.0f, 10.5f, 4.2f});
    tvxtest::ExpectKindRow(PS(42), {5.0f, 0.25f, 20.0f, 0});
    // Neither texture nor a base texture: the white texture for both.
    EXPECT_EQ(Binds(), (LavaNames{"3:__white__/0", "5:__white__/0", "4:DEPTH/1"}));

    object.mtl.base.tex.Assign(Make("BASE"));
    r->surface.tex.Assign(Make("SURF"));
    r->edge_glow_params.depth = 0;
    Constants(&*r);
    EXPECT_EQ(Binds(), (LavaNames{"3:BASE/0", "5:SURF/0", "4:DEPTH/1"}));
    EXPECT_EQ(PS(42)[0], 10.0f);
    EXPECT_TRUE(std::isinf(PS(42)[1]));
    r->noise.tex.Assign(Make("NOISE"));
    Constants(&*r);
    EXPECT_EQ(Binds().front(), "3:NOISE/0");
    shared->floatTarget = nullptr;
}

// An empty noise texture takes the base name itself; missing keys read 0.
TEST_F(PassLava, ReadsWithFallbacksAndRequiredKeys)
{
    txmTEXTURE* base = Make("B");
    LAVA_RECORD r(pass);
    ASSERT_TRUE(Read(*r, LavaText("additive", "emissive = 3\n"), "B"));
    EXPECT_EQ(r->noise.tex.Get(), base);
    EXPECT_EQ(r->surface.tex.Get(), base);
    EXPECT_EQ(r->noise.tile, 0.0f);
    EXPECT_EQ(r->edge_glow_enabled, 0);
    EXPECT_EQ(r->edge_glow_params.depth, 0.0f);
    EXPECT_EQ(r->emissive, 3.0f);
    EXPECT_EQ(r->blend_mode, vidLAVA_BLEND_ADDITIVE);

    // Without "blend_mode" the read ends false after the rest; without the
    // surface's texture it ends before the glow. A fresh record's blend
    // mode is opaque.
    LAVA_RECORD a(pass);
    EXPECT_EQ(a->blend_mode, vidLAVA_BLEND_OPAQUE);
    EXPECT_FALSE(Read(*a, "noise {\n tex = \"\"\n}\nsurface {\n tex = \"\"\n}\nemissive = 2\n"));
    EXPECT_EQ(a->emissive, 2.0f);
    EXPECT_EQ(a->blend_mode, vidLAVA_BLEND_OPAQUE);
    LAVA_RECORD b(pass);
    EXPECT_FALSE(Read(*b, "noise {\n tex = \"\"\n}\nedge_glow_enabled = false\nblend_mode = \"additive\"\n"));
    EXPECT_EQ(b->noise.tile, 0.0f);
    EXPECT_EQ(b->surface.intensity, 20.0f);
    EXPECT_EQ(b->edge_glow_enabled, 1);
    EXPECT_EQ(b->blend_mode, vidLAVA_BLEND_OPAQUE);
}

TEST_F(PassLava, WriteCopyCompareCollect)
{
    txmTEXTURE* noise = Make("NOISE");
    txmTEXTURE* surface = Make("SURF");
    LAVA_RECORD a(pass);
    a->noise.tex.Assign(noise);
    a->surface.tex.Assign(surface);
    a->blend_mode = vidLAVA_BLEND_ADDITIVE;
    a->edge_glow_params.depth = 2;
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, a.params));
    LAVA_RECORD b(pass);
    ASSERT_TRUE(pass.ReadParams(b.params, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(a.params, b.params), 0);

    LAVA_RECORD c(pass);
    pass.CopyParams(c.params, a.params);
    EXPECT_NE(pass.CompareParams(c.params, a.params), 0);
    c->noise.speed = __builtin_nanf("");
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);
    pass.CopyParams(c.params, a.params);
    c->surface.tex.Assign(nullptr);
    EXPECT_EQ(pass.CompareParams(c.params, a.params), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, a.params);
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), noise);
    EXPECT_EQ(collector.Get(1), surface);
    collector.Clear();
    pass.CollectResources(collector, c.params);
    EXPECT_EQ(collector.Count(), 1);
}

}   // namespace
