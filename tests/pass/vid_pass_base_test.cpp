// The base pass: its record, render flags, key, render state, streams and
// constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_base.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using BASE_RECORD = tvxtest::KIND_RECORD<vidPASS_BASE_PARAMS>;

struct PassBase : tvxtest::PassKindDraw {
    PassBase() : tvxtest::PassKindDraw(*vidGetPassBase()) {}
};

// A "base" section with every required key: the blend mode, the alpha
// source and the texture as given, then `rest`.
std::string BaseText(const char* blend, const char* alphaSrc = "tex", const char* tex = "", const char* rest = "")
{
    return std::string("rgbSrc = \"tex\"\nalphaSrc = \"") + alphaSrc + "\"\nblendMode = \"" + blend +
           "\"\nblendModeAlpha = \"none\"\ntex = \"" + tex + "\"\n" + rest;
}

// A section without the depth switches turns both off, unlike the made
// record; the four enums and "tex" are required; what is read writes back.
TEST_F(PassBase, TheRecordReadsWritesAndCompares)
{
    BASE_RECORD made(pass);
    EXPECT_EQ(made->zWrite, 1);
    EXPECT_EQ(made->zTest, 1);
    BASE_RECORD r(pass);
    ASSERT_TRUE(r.Read(BaseText("add", "tex_mul_vert", "rock", "colorConst = [255, 0, 51, 255]\nnoCull = true\n")));
    EXPECT_EQ(r->zWrite, 0);
    EXPECT_EQ(r->zTest, 0);
    EXPECT_EQ(r->noCull, 1);
    EXPECT_EQ(r->blendMode, vidBASE_BLEND_ADD);
    EXPECT_EQ(r->alphaSrc, vidBASE_SRC_TEX_MUL_VERT);
    EXPECT_NEAR(r->colorConst[1], 0.2f, 1e-6f);   // the text is alpha, red, green, blue
    EXPECT_EQ(r->tex.Get(), nullptr);             // no texture "rock" yet

    const struct {
        const char* what;
        std::string text;
    } missing[] = {
        {"no rgbSrc", "alphaSrc = \"tex\"\nblendMode = \"none\"\nblendModeAlpha = \"none\"\ntex = \"\"\n"},
        {"no blendModeAlpha", "rgbSrc = \"tex\"\nalphaSrc = \"tex\"\nblendMode = \"none\"\ntex = \"\"\n"},
        {"no tex", "rgbSrc = \"tex\"\nalphaSrc = \"tex\"\nblendMode = \"none\"\nblendModeAlpha = \"none\"\n"},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.what);
        BASE_RECORD f(pass);
        EXPECT_FALSE(f.Read(m.text));
    }

    txmTEXTURE* rock = Make("rock");
    ASSERT_TRUE(r.Read(BaseText("lighten", "tex_add_vert", "rock", "zWrite = true\noutputHDR = true\n")));
    EXPECT_EQ(r->tex.Get(), rock);
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    BASE_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(&*back, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(&*r, &*back), 0);
    back->colorConst[0] += 0.01f;
    EXPECT_EQ(pass.CompareParams(&*r, &*back), 0);

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*r);
    EXPECT_EQ(collector.Count(), 1);
}

// Blending, depth, alpha kill and the flags from the record and the
// object's base texture.
TEST_F(PassBase, BlendModesAndTheBaseTextureChooseTheState)
{
    struct BASE_TEXTURE {
        const char* usage;   // "": none
        int32_t reference;
    };
    const struct {
        const char* what;
        const char* blend;
        BASE_TEXTURE base;
        const char* rest;
        int flags;
        Strings changes;
    } cases[] = {
        {"blend over an alpha-killed texture",
         "blend",
         {"MAK", 90},
         "zWrite = true\nzTest = true\n",
         49,
         {"alphaKill=1", "alphaRef=90", "zWrite=0", "blend=3", "alphaBlend=1"}},
        {"none over a translucent texture",
         "none",
         {"MT", 128},
         "zWrite = true\nzTest = true\n",
         33,
         {"zWrite=0", "blend=3", "alphaBlend=1"}},
        {"none over a plain texture", "none", {"MD", 128}, "zWrite = true\nzTest = true\n", 1, {"alphaBlend=1"}},
        {"add",
         "add",
         {"", 128},
         "zTest = true\nnoCull = true\ndisableGamma = true\n",
         33,
         {"zWrite=0", "cull=0", "blend=4", "alphaBlend=1", "gammaWrite=0"}},
        {"premultiplied alpha without depth test",
         "premul_a",
         {"", 128},
         "",
         33,
         {"zWrite=0", "zTest=0", "blend=7", "alphaBlend=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        object.mtl.base.tex.Assign(*c.base.usage ? Make({c.what, c.base.usage, c.base.reference}) : nullptr);
        BASE_RECORD r(pass);
        ASSERT_TRUE(r.Read(BaseText(c.blend, "tex", "", c.rest)));
        const DRAW d = Build(&*r);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.changes, c.changes);
        EXPECT_EQ(d.Has("COMMON_ALPHA_KILL"), (c.flags & vidRENDER_FLAG_ALPHA_KILLED) != 0);
    }
}

// Each of the ten blend modes by its name: its colour blend code, and
// whether it writes depth and marks the object translucent.
TEST_F(PassBase, EachBlendModeGivesItsBlendCode)
{
    const struct {
        const char* mode;
        int code;
    } cases[] = {
        {"none", 2},    {"blend", 3},     {"add", 4}, {"add_no_alpha", 5}, {"lighten", 10},
        {"darken", 11}, {"subtract", 12}, {"mul", 8}, {"invert", 13},      {"premul_a", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        BASE_RECORD r(pass);
        ASSERT_TRUE(r.Read(BaseText(c.mode, "tex", "", "zWrite = true\nzTest = true\n")));
        const DRAW d = Build(&*r);
        EXPECT_EQ(int(d.state.blend), c.code);
        const bool opaque = c.code == 2;
        EXPECT_EQ(d.state.zWrite, opaque ? 1 : 0);
        EXPECT_EQ(d.flags, opaque ? 1 : 33);
    }
}

// The vertex colour and texture-coordinate streams and the pass's own
// defines.
TEST_F(PassBase, SourcesChooseStreamsAndDefines)
{
    const struct {
        const char* what;
        const char* rgbSrc;
        const char* alphaSrc;
        bool texture;
        uint32_t geom;
        const char* streams;
        Strings own;
    } cases[] = {
        {"tex_add_vert: the colour stream and define 2 only",
         "tex",
         "tex_add_vert",
         false,
         vidPASS_GEOM_TEX0,
         "40000001 00000000",
         {"BBL_ALPHA_ADD_VERTEX"}},
        {"both multiplied, compressed coordinates",
         "tex_mul_vert",
         "tex_mul_vert",
         true,
         vidPASS_GEOM_TEX0 | vidPASS_GEOM_COMPR_TEX,
         "40000001 00000210",
         {"BBL_RGB_MUL_VERTEX", "BBL_ALPHA_MUL_VERTEX"}},
        {"a texture without coordinates", "tex", "tex", true, 0, "00000001 00000000", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        object.geom = c.geom;
        BASE_RECORD r(pass);
        ASSERT_TRUE(r.Read("rgbSrc = \"" + std::string(c.rgbSrc) + "\"\nalphaSrc = \"" + c.alphaSrc +
                           "\"\nblendMode = \"none\"\nblendModeAlpha = \"none\"\ntex = \"\"\n"));
        if (c.texture)
            r->tex.Assign(Make("rock"));
        const DRAW d = Build(&*r);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), c.streams);
        Strings own;
        for (const std::string& name : d.defines)
            if (name.rfind("BBL_", 0) == 0 || name == "OUTPUT_HDR")
                own.push_back(name);
        EXPECT_EQ(own, c.own);
    }
}

// No texture anywhere: the white texture, and no coordinates requested.
TEST_F(PassBase, WithoutATextureTheWhiteOneIsBound)
{
    object.geom = vidPASS_GEOM_TEX0;
    BASE_RECORD r(pass);
    ASSERT_TRUE(r.Read(BaseText("none")));
    EXPECT_EQ(tvxtest::StreamWords(Build(&*r).streams), "00000001 00000000");
    Constants(&*r);
    EXPECT_EQ(Binds(), (Strings{"3:__white__/0"}));

    // The object's base texture, with the level-of-detail flags.
    object.mtl.base.tex.Assign(Make("stone"));
    Constants(&*r, nullptr, tvxtest::KindBlock(vidBLOCK_MAIN, 1));
    EXPECT_EQ(Binds(), (Strings{"3:stone/3"}));
    // The record's own texture first.
    r->tex.Assign(Make("rock"));
    Constants(&*r);
    EXPECT_EQ(Binds(), (Strings{"3:rock/0"}));
}

// c37 with an instance: "add" scales the colour, "blend" the alpha; the
// depth and shadow-map blocks load and bind nothing.
TEST_F(PassBase, TheConstantColourAndTheInstanceOpacity)
{
    m3dOBJECT* o = Instance();
    o->geom->opacity = 0.5f;
    const struct {
        const char* blend;
        const m3dOBJECT* instance;
        std::initializer_list<float> c37;
    } cases[] = {
        {"add", o, {0.4f, 0.2f, 0.1f, 0.8f}},
        {"blend", o, {0.8f, 0.4f, 0.2f, 0.4f}},
        {"add_no_alpha", o, {0.8f, 0.4f, 0.2f, 0.8f}},
        {"add", nullptr, {0.8f, 0.4f, 0.2f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blend);
        BASE_RECORD r(pass);
        ASSERT_TRUE(r.Read(BaseText(c.blend, "tex", "", "colorConst = [204, 204, 102, 51]\n")));
        Constants(&*r, c.instance);
        tvxtest::ExpectKindRow(PS(37), c.c37);
        EXPECT_EQ(driver->blocks.size(), 1u);
    }
    for (uint8_t block : {vidBLOCK_DEPTH, vidBLOCK_SHADOW_MAP}) {
        BASE_RECORD r(pass);
        ASSERT_TRUE(r.Read(BaseText("add")));
        Constants(&*r, o, tvxtest::KindBlock(block));
        EXPECT_TRUE(driver->writes.empty());
        EXPECT_TRUE(driver->binds.empty());
    }
}

}   // namespace
