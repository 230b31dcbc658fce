// The hologram pass: what a section with only the required keys reads, the
// depth-only variant, the layers' defines, the blends, the binds and
// constants with and without an instance, and the record's compare and
// round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_hologram.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using HOLOGRAM_RECORD = tvxtest::KIND_RECORD<vidPASS_HOLOGRAM_PARAMS>;
using Names = std::vector<std::string>;

// Every required key and none of the optional ones.
constexpr const char* kRequiredOnly = R"(blendMode = "blend"
layerBase { tex_diffuse = "" ; tex_normalmap = "" }
layer1 { texture = "" ; uv_source = "object" ; blendMode = "mul" ; alphaSource = "layer1" }
layer2 { texture = "" ; uv_source = "object" ; blendMode = "mul" ; alphaSource = "layer2" }
)";

// The fixture drives the pass with two named built-in textures, so a bind of a null texture can be
// checked by name in ConstantsAndBinds.
struct PassHologram : tvxtest::PassKindDraw {
    PassHologram() : PassKindDraw(*vidGetPassHologram()) {}
    void SetUp() override
    {
        PassKindDraw::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_BLACK, Make("__black__"));
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
    }
};

// The first half reads a section holding just the required keys; the second leaves one required
// key or layer out of each text and expects the read to fail.
TEST_F(PassHologram, MissingKeysReadZeroAndRequiredOnesStopTheRead)
{
    HOLOGRAM_RECORD r(pass);
    // The zeros checked below come from this read, not from the record's construction: a made
    // record has layer2.uv_scale_y at 1, as the compare test shows, yet a section without the key
    // leaves it at 0.
    ASSERT_TRUE(r.Read(kRequiredOnly));
    EXPECT_EQ(r->blendMode, vidHOLOGRAM_BLEND_BLEND);
    EXPECT_EQ(r->useHDR, 0);
    EXPECT_EQ(r->fresnel_power, 0.0f);
    EXPECT_EQ(r->fresnel_intensity, 0.0f);
    for (const vidHOLOGRAM_LAYER* l : {&r->layer1, &r->layer2}) {
        EXPECT_EQ(l->emissive, 0.0f);
        EXPECT_EQ(l->uv_scroll_speed_x, 0.0f);
        EXPECT_EQ(l->uv_scroll_speed_y, 0.0f);
        EXPECT_EQ(l->uv_scale_x, 0.0f);
        EXPECT_EQ(l->uv_scale_y, 0.0f);
        // Layer 1 names "layer1" and layer 2 names "layer2", and both read as the same value: the
        // stored choice is relative to the layer, not a layer number.
        EXPECT_EQ(l->alphaSource, vidHOLOGRAM_ALPHA_OWN);
    }
    EXPECT_EQ(r->layer1.enable_embossment, 0);
    EXPECT_EQ(r->layerBase.emissive, 0.0f);
    EXPECT_EQ(r->layerBase.specular_power, 0.0f);
    EXPECT_EQ(r->layerBase.uv_scroll_speed_x, 0.0f);

    // A missing required key stops the read; what came before is kept.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"no blendMode", "useHDR = true\n"},
        {"no layer2", "blendMode = \"add\"\nuseHDR = true\nlayerBase { tex_diffuse = \"\" ; tex_normalmap = \"\" }\n"
                      "layer1 { texture = \"\" ; uv_source = \"x\" ; blendMode = \"add\" ; alphaSource = \"y\" }\n"},
        {"no layer1 alphaSource", "blendMode = \"add\"\nlayerBase { tex_diffuse = \"\" ; tex_normalmap = \"\" }\n"
                                  "layer1 { texture = \"\" ; uv_source = \"screen\" ; blendMode = \"add\" }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each text, so that no case can lean on values an earlier read left
        // behind.
        HOLOGRAM_RECORD partial(pass);
        EXPECT_FALSE(partial.Read(c.text));
    }
    HOLOGRAM_RECORD partial(pass);
    // The text without layer2 is read again to look at what was stored. Its useHDR and whole
    // layer1 precede the point of failure, so a caller that gets false here holds a partly filled
    // record, not an untouched one.
    EXPECT_FALSE(partial.Read(cases[1].text));
    EXPECT_EQ(partial->useHDR, 1);
    EXPECT_EQ(partial->layer1.uv_source, vidHOLOGRAM_UV_OBJECT);   // "x" reads as the first name
    EXPECT_EQ(partial->layer1.blendMode, vidHOLOGRAM_LAYER_ADD);
    // The unknown "y" falls back to the base alpha and does not fail the read; only an absent key
    // does that.
    EXPECT_EQ(partial->layer1.alphaSource, vidHOLOGRAM_ALPHA_BASE);
}

// Each row fills a record, builds a draw and compares the pass's defines and its state changes as
// whole ordered lists, so an extra, missing or reordered entry fails as well. The rows also show
// that gammaWrite=0 goes with the additive blend, with or without HDR, and that the depth path
// keeps that blend although it writes no colour.
TEST_F(PassHologram, DepthPathBlendsAndLayerDefines)
{
    const struct {
        const char* what;
        bool depthPath;
        uint8_t blendMode;
        uint8_t uv1, blend1, alpha1;
        bool emboss;
        uint8_t uv2;
        bool hdr;
        Names own;
        // Expected state changes as "name=value" text, in the order in which the draw lists them.
        Names state;
    } cases[] = {
        {"additive colour",
         false,
         vidHOLOGRAM_BLEND_ADD,
         vidHOLOGRAM_UV_OBJECT,
         vidHOLOGRAM_LAYER_MUL,
         vidHOLOGRAM_ALPHA_OWN,
         true,
         vidHOLOGRAM_UV_OBJECT,
         true,
         {"HOLOGRAM_LAYER1_EMBOSSMENT", "HOLOGRAM_USE_HDR"},
         {"zWrite=0", "blend=5", "alphaBlend=5", "gammaWrite=0"}},
        // Screen-mapped: no embossment whatever the record says.
        {"blended, screen-mapped layers",
         false,
         vidHOLOGRAM_BLEND_BLEND,
         vidHOLOGRAM_UV_SCREEN,
         vidHOLOGRAM_LAYER_ADD,
         vidHOLOGRAM_ALPHA_BASE,
         true,
         vidHOLOGRAM_UV_SCREEN,
         false,
         {"HOLOGRAM_LAYER1_SCREEN_MAPPING", "HOLOGRAM_LAYER1_BLEND_ADD", "HOLOGRAM_LAYER1_ALPHA_SRC_BASE",
          "HOLOGRAM_LAYER2_SCREEN_MAPPING"},
         {"zWrite=0", "blend=3", "alphaBlend=0"}},
        // Depth only: depth written, neither colour nor alpha.
        {"depth path",
         true,
         vidHOLOGRAM_BLEND_ADD,
         vidHOLOGRAM_UV_OBJECT,
         vidHOLOGRAM_LAYER_MUL,
         vidHOLOGRAM_ALPHA_OWN,
         false,
         vidHOLOGRAM_UV_OBJECT,
         false,
         {},
         {"colorWrite=0", "writeAlpha=0", "blend=5", "alphaBlend=5", "gammaWrite=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HOLOGRAM_RECORD r(pass);
        r->depthPath = c.depthPath;
        r->blendMode = c.blendMode;
        r->useHDR = c.hdr;
        r->layer1.uv_source = c.uv1;
        r->layer1.blendMode = c.blend1;
        r->layer1.alphaSource = c.alpha1;
        r->layer1.enable_embossment = c.emboss;
        r->layer2.uv_source = c.uv2;
        const DRAW d = Build(&*r);
        EXPECT_EQ(Own(d), c.own);
        EXPECT_EQ(d.changes, c.state);
        // The flags and the depth test are the same for colour and depth-only draws.
        EXPECT_EQ(d.flags, 33);
        EXPECT_EQ(d.state.zTest, 1);
    }

    // The object's depth biases; the Xbox 360 family's platform value.
    HOLOGRAM_RECORD r(pass);
    object.z_bias = -1e-6f;
    object.z_bias_ss = -2.0f;
    // Shifting a set 0 bit left by one selects set 1. Only set 1 is named here, yet the stream
    // words below hold set 0 too.
    object.geom = (vidPASS_GEOM_TANG0 << 1) | vidPASS_GEOM_COMPR_TANG | (vidPASS_GEOM_TEX0 << 1);
    vidPASS_PLATFORM xbox;
    xbox.id = vidPLATFORM_XBOX360;
    const DRAW d = Build(&*r, {}, xbox);
    EXPECT_EQ(d.state.depthBias, -1e-6f);
    EXPECT_EQ(d.state.slopeBias, -2.0f);
    EXPECT_EQ(d.state.platformValue0, 28);
    // Positions, tangent sets 0 and 1 and their compressed forms, texture
    // sets 0 and 1.
    EXPECT_EQ(tvxtest::StreamWords(d.streams), "00630001 00000030");
}

// Most fields get a distinct number, so that a value landing in the wrong register or component
// shows up at once.
TEST_F(PassHologram, ConstantsAndBinds)
{
    HOLOGRAM_RECORD r(pass);
    r->fresnel_power = 3;
    r->fresnel_intensity = 4;
    r->layerBase.fake_light_contrast = 0.6f;
    r->layerBase.specular_power = 20;
    r->layerBase.tint[0] = 0.25f;
    r->layer1.embossment_depth = 0.5f;
    r->layer1.uv_scale_x = 7;
    for (float& t : r->layer1.tint)
        t = 0.5f;
    r->layer2.emissive = 9;
    r->layer2.tint[3] = 0.75f;
    // Stands in for the diffuse texture while the record has none; once "glow" is assigned below,
    // slot 3 takes that instead.
    object.mtl.base.tex.Assign(Make("hull"));

    // Red 255, green 51, blue 0, alpha 102.
    m3dOBJECT* tinted = Instance();
    // The bytes run alpha, red, green, blue from the top: 0x66, 0xFF, 0x33, 0x00, which as
    // fractions of 255 are 0.4, 1, 0.2 and 0.
    tinted->geom->constantColor = 0x66FF3300u;
    Constants(&*r, tinted);
    tvxtest::ExpectKindRow(VS(20), {1, 1, 1, 1});
    tvxtest::ExpectKindRow(PS(42), {1, 1, 7, 1});
    // The 9 is layer 2's emissive, in the third component.
    tvxtest::ExpectKindRow(PS(44), {1, 1, 9, 1});
    tvxtest::ExpectKindRow(PS(46), {3, 4, 0.3f, 0.05f});
    tvxtest::ExpectKindRow(PS(47), {1, 20, 1, 1});
    tvxtest::ExpectKindRow(PS(48), {0.25f, 0, 0, 0});
    // Layer 1's tint of 0.5 times the object colour: 0.5 * 1, 0.5 * 0.2, 0.5 * 0 and 0.5 * 0.4.
    tvxtest::ExpectKindRow(PS(49), {0.5f, 0.1f, 0, 0.2f});
    // Layer 2's tint is not scaled by the object colour: its alpha stays 0.75, where a product
    // with 0.4 would give 0.3.
    tvxtest::ExpectKindRow(PS(50), {0, 0, 0, 0.75f});
    // Null textures: the object's base texture, the flat normal map, black.
    EXPECT_EQ(Binds(), (Names{"3:hull/0", "4:flat_nm/0", "5:__black__/0", "6:__black__/0"}));

    // Without an instance the object colour counts as white.
    r->layerBase.tex_diffuse.Assign(Make("glow"));
    r->layer2.texture.Assign(Make("scan"));
    Constants(&*r);
    // The same tint of 0.5 times white stays 0.5 in all four components.
    tvxtest::ExpectKindRow(PS(49), {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(Binds(), (Names{"3:glow/0", "4:flat_nm/0", "5:__black__/0", "6:scan/0"}));
}

// CompareParams returns non-zero for equal records. The test moves one field at a time, then
// writes a record, reads it back, and last checks the normal map fallback and the collected
// textures.
TEST_F(PassHologram, RecordComparesWritesAndCollects)
{
    HOLOGRAM_RECORD a(pass), b(pass);
    a->layer1.tint[2] = 0.5f;
    // 5e-7 apart counts as equal and the 2e-6 below does not, so the tint tolerance lies between
    // them. This small difference stays in place for the later compares.
    b->layer1.tint[2] = 0.5f + 5e-7f;
    EXPECT_NE(pass.CompareParams(&*a, &*b), 0);
    b->layer2.tint[0] = 2e-6f;
    EXPECT_EQ(pass.CompareParams(&*a, &*b), 0);
    b->layer2.tint[0] = 0;
    // The next float above 1, about 1.2e-7 away: well inside the tint tolerance, but the scale is
    // compared exactly.
    b->layer2.uv_scale_y = 1.0000001f;
    EXPECT_EQ(pass.CompareParams(&*a, &*b), 0);
    b->layer2.uv_scale_y = 1;
    // Layer 2 has no embossment: its fields take no part.
    b->layer2.embossment_depth = 3;
    EXPECT_NE(pass.CompareParams(&*a, &*b), 0);
    // The same value in layer 1 does count, since that layer has the embossment.
    b->layer1.embossment_depth = 3;
    EXPECT_EQ(pass.CompareParams(&*a, &*b), 0);

    // Written as stored, read back divided by 255; everything else equal.
    txmTEXTURE* nm = Make("panel_nm");
    HOLOGRAM_RECORD r(pass);
    std::string text = kRequiredOnly;
    // The only "tex_normalmap" in the text is in layerBase, so the tint becomes a key of that
    // layer. The script's order is w, x, y, z, so the first 255 lands in tint[3] as 255 / 255 = 1.
    text.insert(text.find("tex_normalmap"), "tint = [255, 255, 0, 0] ; ");
    ASSERT_TRUE(r.Read(text));
    EXPECT_EQ(r->layerBase.tint[3], 1.0f);   // the text's first component
    r->layer1.tint[1] = 0.5f;
    r->layerBase.tex_normalmap.Assign(nm);
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    HOLOGRAM_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    EXPECT_NEAR(again->layer1.tint[1], 0.5f / 255.0f, 1e-9f);
    // The very same texture object comes back, found through the name that was written.
    EXPECT_EQ(again->layerBase.tex_normalmap.Get(), nm);
    // Undoes the division by 255 so that the whole records can be compared; what rounding leaves
    // falls within the tint tolerance.
    for (float* tint : {again->layerBase.tint, again->layer1.tint, again->layer2.tint})
        for (int i = 0; i < 4; ++i)
            tint[i] *= 255.0f;
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);

    // "tex_normalmap" naming nothing: the base name with "_nm".
    HOLOGRAM_RECORD fallback(pass);
    // The base name "panel" gives "panel_nm", which resolves because that texture was made earlier
    // in this test.
    ASSERT_TRUE(pass.ReadParams(&*fallback, tvxtest::KindParse(kRequiredOnly), nullptr, "panel"));
    EXPECT_EQ(fallback->layerBase.tex_normalmap.Get(), nm);
    fallback->layer2.texture.Assign(Make("scan"));
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*fallback);
    // The normal map and "scan"; texture fields left null add no entry.
    ASSERT_EQ(collector.Count(), 2);
    EXPECT_EQ(collector.Get(0), nm);
}

}   // namespace
