// The UI pass: its record, key, render state, streams and constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_ui.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using UI_RECORD = tvxtest::KIND_RECORD<vidPASS_UI_PARAMS>;

struct PassUi : tvxtest::PassKindDraw {
    PassUi() : tvxtest::PassKindDraw(*vidGetPassUi()) {}
    void SetUp() override
    {
        tvxtest::PassKindDraw::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_GAMMA_LOOKUP, Make("__gamma_lookup__"));
    }
    void TearDown() override
    {
        gsrSetHdrState(gsrHDR_STATE());
        tvxtest::PassKindDraw::TearDown();
    }
    // The last value loaded into a vertex register (empty: none).
    std::vector<float> VS(uint32_t reg) const
    {
        std::vector<float> out;
        for (const tvxtest::RECORDING_INTERFACE::WRITE& w : driver->writes)
            if (w.stage == vidDEFINE_VERTEX && reg >= w.first && reg < w.first + w.values.size() / 4)
                out.assign(w.values.begin() + 4 * (reg - w.first), w.values.begin() + 4 * (reg - w.first + 1));
        return out;
    }
    // The pass's own defines of a draw (the common ones left out).
    static Strings Own(const DRAW& d)
    {
        Strings own;
        for (const std::string& name : d.defines)
            if (name[0] != '_' && name.rfind("COMMON_", 0) != 0)
                own.push_back(name);
        return own;
    }
};

// A section with every required key: the three enums as given, the four
// textures empty, then `rest`.
std::string UiText(const char* color, const char* blend = "blend", const char* render = "dip", const char* rest = "")
{
    return std::string("colorMode = \"") + color + "\"\nblendMode = \"" + blend + "\"\nrenderType = \"" + render +
           "\"\ntex = \"\"\ntex2 = \"\"\ntex3 = \"\"\ntex4 = \"\"\n" + rest;
}

// Names match without regard to case, an unknown one reads as the first;
// the seven keys are required, the rest default; the bools read false when
// missing, unlike the made record's convertColors.
TEST_F(PassUi, TheRecordReadsItsEnumsTexturesAndGroups)
{
    UI_RECORD made(pass);
    EXPECT_EQ(made->colorMode, vidUI_COLOR_TEXTURE);
    EXPECT_EQ(made->blendMode, vidUI_BLEND_BLEND);
    EXPECT_EQ(made->convertColors, 1);

    UI_RECORD r(pass);
    ASSERT_TRUE(r.Read(UiText("GOURAUD_TEXTURE", "Invert", "bitmap")));
    EXPECT_EQ(r->colorMode, vidUI_COLOR_GOURAUD_TEXTURE);
    EXPECT_EQ(r->blendMode, vidUI_BLEND_INVERT);
    EXPECT_EQ(r->renderType, vidUI_RENDER_BITMAP);
    EXPECT_EQ(r->convertColors, 0);
    ASSERT_TRUE(r.Read(UiText("gouraudtexture", "none", "strip")));
    EXPECT_EQ(r->colorMode, vidUI_COLOR_CONSTANT);
    EXPECT_EQ(r->blendMode, vidUI_BLEND_OPAQUE);
    EXPECT_EQ(r->renderType, vidUI_RENDER_DIP);

    // No "tex4": false, with the enums and the first three textures read.
    txmTEXTURE* y = Make("plane_y");
    txmTEXTURE* u = Make("plane_u");
    txmTEXTURE* v = Make("plane_v");
    UI_RECORD f(pass);
    EXPECT_FALSE(f.Read("colorMode = \"text_texture\"\nblendMode = \"add\"\nrenderType = \"line\"\n"
                        "tex = \"plane_y\"\ntex2 = \"plane_u\"\ntex3 = \"plane_v\"\n"));
    EXPECT_EQ(f->colorMode, vidUI_COLOR_TEXT_TEXTURE);
    EXPECT_EQ(f->blendMode, vidUI_BLEND_ADD);
    EXPECT_EQ(f->renderType, vidUI_RENDER_LINE);
    EXPECT_EQ(f->tex.Get(), y);
    EXPECT_EQ(f->tex2.Get(), u);
    EXPECT_EQ(f->tex3.Get(), v);
    UI_RECORD g(pass);
    EXPECT_FALSE(g.Read("blendMode = \"add\"\nrenderType = \"line\"\n"));
    EXPECT_EQ(g->blendMode, vidUI_BLEND_BLEND);   // stopped at the first key

    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*f);
    EXPECT_EQ(collector.Count(), 3);
}

// What is written reads back with its seven groups divided by 255; the
// rest as it was.
TEST_F(PassUi, AWriteAndReadDividesTheGroupsBy255)
{
    UI_RECORD r(pass);
    ASSERT_TRUE(r.Read(UiText("texture", "mul", "bitmap",
                              "transformMatrixRow1 = [255, 510, 0, 25.5]\ncxformAdd = [255, 0, 0, 255]\n"
                              "YUVtoRGBnew = true\nstereoDepth = 0.25\nstencilMask = true\n")));
    EXPECT_NEAR(r->transformMatrixRow1[0], 2.0f, 1e-6f);   // the script's order is w, x, y, z
    r->tex.Assign(Make("glyphs"));
    float* groups[] = {r->transformMatrixRow1, r->transformMatrixRow2, r->texgenMatrixRow1, r->texgenMatrixRow2,
                       r->colorConst,          r->cxformMul,           r->cxformAdd};
    for (int32_t g = 0; g < 7; ++g)
        for (int32_t i = 0; i < 4; ++i)
            groups[g][i] = float(10 * g + i + 1);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    UI_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(&*back, written, nullptr, ""));
    const float* read[] = {
        back->transformMatrixRow1, back->transformMatrixRow2, back->texgenMatrixRow1, back->texgenMatrixRow2,
        back->colorConst,          back->cxformMul,           back->cxformAdd};
    for (int32_t g = 0; g < 7; ++g)
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(read[g][i], groups[g][i] / 255.0f, 1e-6f) << "group " << g << " component " << i;
    EXPECT_EQ(back->tex.Get(), r->tex.Get());
    EXPECT_EQ(back->colorMode, vidUI_COLOR_TEXTURE);
    EXPECT_EQ(back->blendMode, vidUI_BLEND_MUL);
    EXPECT_EQ(back->renderType, vidUI_RENDER_BITMAP);
    EXPECT_EQ(back->yuvToRgbNew, 1);
    EXPECT_EQ(back->convertColors, 0);
    EXPECT_EQ(back->stereoDepth, 0.25f);
    EXPECT_EQ(back->stencilMask, 1);
}

// Groups compare within 1e-6, so near colours share one pooled record;
// the stereo depth compares exactly, a NaN never.
TEST_F(PassUi, NearColoursShareOnePooledRecordAStereoDepthDoesNot)
{
    vidPASS_UI_PARAMS a, b;
    a.colorConst[0] = 0.5f;
    b.colorConst[0] = 0.5000005f;
    a.cxformMul[3] = b.cxformMul[3] = 1.0f;
    EXPECT_NE(pass.CompareParams(&a, &b), 0);

    ClearDrawData();
    vidSetPass(vidPASS_INDEX_UI, vidGetPassUi());
    const int32_t handle = FindOrAddPassData(&a, vidPASS_INDEX_UI);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FindOrAddPassData(&b, vidPASS_INDEX_UI), handle);
    b.stereoDepth = 1e-7f;
    EXPECT_NE(FindOrAddPassData(&b, vidPASS_INDEX_UI), handle);
    EXPECT_EQ(GetPassDataCount(vidPASS_INDEX_UI), 2);
    ClearDrawData();
    vidClearPasses();

    const struct {
        const char* what;
        void (*change)(vidPASS_UI_PARAMS&);
    } unequal[] = {
        {"colour 2e-6 apart", [](vidPASS_UI_PARAMS& p) { p.colorConst[2] = 2e-6f; }},
        {"a NaN stereo depth", [](vidPASS_UI_PARAMS& p) { p.stereoDepth = __builtin_nanf(""); }},
        {"mask", [](vidPASS_UI_PARAMS& p) { p.stencilMask = 1; }},
        {"old-style YUV", [](vidPASS_UI_PARAMS& p) { p.yuvToRgb = 1; }},
    };
    const vidPASS_UI_PARAMS plain;
    for (const auto& c : unequal) {
        SCOPED_TRACE(c.what);
        vidPASS_UI_PARAMS x;
        c.change(x);
        EXPECT_EQ(pass.CompareParams(&x, &plain), 0);
    }
    vidPASS_UI_PARAMS nan, nanToo;
    nan.stereoDepth = nanToo.stereoDepth = __builtin_nanf("");
    EXPECT_EQ(pass.CompareParams(&nan, &nanToo), 0);
}

// The colour source picks the defines and the vertex colour streams, the
// primitive kind the position and texture-coordinate streams (blend mode
// "blend" pre-multiplies the colour in every one).
TEST_F(PassUi, TheColourSourceAndPrimitiveChooseDefinesAndStreams)
{
    const struct {
        const char* color;
        const char* render;
        const char* streams;
        Strings own;
    } cases[] = {
        {"constant", "dip", "0000000d 00000000", {"SOURCE_CONSTANT_COLOR", "CONVERT_RGB_COLORS", "PREMULTIPLY_ALPHA"}},
        {"texture",
         "bitmap",
         "00000005 00000010",
         {"SOURCE_TEXTURE", "RENDER_BITMAPS", "CONVERT_RGB_COLORS", "APPLY_CXFORM", "PREMULTIPLY_ALPHA"}},
        {"text_texture",
         "bitmap",
         "40000005 00000010",
         {"SOURCE_DIFFUSE", "RENDER_BITMAPS", "CONVERT_RGB_COLORS", "APPLY_CXFORM", "ALPHA_MOD_TEX",
          "PREMULTIPLY_ALPHA"}},
        {"gouraud",
         "dip",
         "c000000d 00000000",
         {"SOURCE_DIFFUSE", "CONVERT_RGB_COLORS", "APPLY_CXFORM", "ALPHA_MOD_SPECULAR", "PREMULTIPLY_ALPHA"}},
        {"gouraud_no_separate_alpha",
         "line",
         "4000000d 00000000",
         {"SOURCE_DIFFUSE", "CONVERT_RGB_COLORS", "APPLY_CXFORM", "PREMULTIPLY_ALPHA"}},
        {"gouraud_texture",
         "dip",
         "c000000d 00000000",
         {"SOURCE_DIFFUSE_TEXTURE_MIX", "CONVERT_RGB_COLORS", "APPLY_CXFORM", "ALPHA_MOD_SPECULAR",
          "PREMULTIPLY_ALPHA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.color) + " " + c.render);
        UI_RECORD r(pass);
        ASSERT_TRUE(r.Read(UiText(c.color, "blend", c.render, "convertColors = true\n")));
        const DRAW d = Build(&*r);
        EXPECT_EQ(d.flags, 0);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), c.streams);
        EXPECT_EQ(Own(d), c.own);
    }
    UI_RECORD yuv(pass);
    ASSERT_TRUE(yuv.Read(UiText("texture", "blend", "bitmap", "YUVtoRGB = true\nYUVtoRGBnew = true\n")));
    EXPECT_EQ(Own(Build(&*yuv)), (Strings{"SOURCE_TEXTURE", "RENDER_BITMAPS", "CONVERT_YUV_TO_RGB",
                                          "CONVERT_YUV_TO_RGB_NEW", "APPLY_CXFORM", "PREMULTIPLY_ALPHA"}));
}

// Each blend mode's codes; no draw tests or writes depth; a mask writes
// neither colour nor alpha.
TEST_F(PassUi, BlendModesAndTheMaskChooseTheState)
{
    const struct {
        const char* blend;
        const char* rest;
        Strings changes;
    } cases[] = {
        {"opaque", "", {"zWrite=0", "zTest=0", "cull=0", "alphaBlend=0", "gammaWrite=0"}},
        {"blend", "", {"zWrite=0", "zTest=0", "cull=0", "blend=7", "alphaBlend=6", "gammaWrite=0"}},
        {"add", "", {"zWrite=0", "zTest=0", "cull=0", "blend=4", "alphaBlend=0", "gammaWrite=0"}},
        {"subtract", "", {"zWrite=0", "zTest=0", "cull=0", "blend=12", "alphaBlend=0", "gammaWrite=0"}},
        {"mul", "", {"zWrite=0", "zTest=0", "cull=0", "blend=8", "alphaBlend=0", "gammaWrite=0"}},
        // White times one minus the destination: the colour inverted, the
        // destination's alpha kept.
        {"invert",
         "colorConst = [255, 255, 255, 255]\n",
         {"zWrite=0", "zTest=0", "cull=0", "blend=13", "alphaBlend=0", "gammaWrite=0"}},
        {"blend",
         "stencilMask = true\n",
         {"zWrite=0", "zTest=0", "cull=0", "colorWrite=0", "writeAlpha=0", "blend=7", "alphaBlend=6", "gammaWrite=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.blend) + " " + c.rest);
        UI_RECORD r(pass);
        ASSERT_TRUE(r.Read(UiText("constant", c.blend, "dip", c.rest)));
        EXPECT_EQ(Build(&*r).changes, c.changes);
    }
    // Only "blend" takes the colour pre-multiplied by its alpha.
    for (const char* blend : {"opaque", "blend", "add", "lighten", "darken", "subtract", "mul", "invert"}) {
        SCOPED_TRACE(blend);
        UI_RECORD r(pass);
        ASSERT_TRUE(r.Read(UiText("constant", blend)));
        const Strings own = Own(Build(&*r));
        EXPECT_EQ(std::count(own.begin(), own.end(), "PREMULTIPLY_ALPHA"), std::string(blend) == "blend" ? 1 : 0);
    }
    UI_RECORD lighten(pass), darken(pass);
    ASSERT_TRUE(lighten.Read(UiText("constant", "lighten")));
    ASSERT_TRUE(darken.Read(UiText("constant", "darken")));
    EXPECT_EQ(Build(&*lighten).state.blend, 10);
    EXPECT_EQ(Build(&*darken).state.blend, 11);
}

// c24 and c8: exactly 0 means no stereo depth; any other value loads it
// with the published eye vector.
TEST_F(PassUi, TheStereoDepthLoadsTheEyeVectorUnlessZero)
{
    gsrHDR_STATE hdr;
    hdr.stereoEye[0] = -0.03f;
    gsrSetHdrState(hdr);
    const struct {
        float depth;
        std::initializer_list<float> c24;
        std::initializer_list<float> c8;
    } cases[] = {
        {0.0f, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {1e-9f, {1e-9f, 0, 0, 0}, {-0.03f, 1, 1, 0}},
        {-2.5f, {-2.5f, 0, 0, 0}, {-0.03f, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        UI_RECORD r(pass);
        ASSERT_TRUE(r.Read(UiText("constant")));
        r->stereoDepth = c.depth;
        Constants(&*r);
        tvxtest::ExpectKindRow(VS(24), c.c24);
        tvxtest::ExpectKindRow(VS(8), c.c8);
        if (c.depth != 0.0f) {
            EXPECT_EQ(VS(24)[0], c.depth);
        }
    }
}

// The gamma lookup always; the texture (white for none) and texgen rows
// only for a texture source; the colour or the colour transform (the
// script gives four components w first); the
// planes of a new-style YUV frame; nothing outside the main block.
TEST_F(PassUi, ConstantsAndTexturesFollowTheColourSource)
{
    UI_RECORD solid(pass);
    ASSERT_TRUE(solid.Read(UiText("constant", "blend", "dip",
                                  "colorConst = [255, 255, 51, 0]\ntransformMatrixRow2 = [510, 0, 255, 0]\n")));
    Constants(&*solid);
    EXPECT_EQ(Binds(), (Strings{"4:__gamma_lookup__/4"}));
    tvxtest::ExpectKindRow(PS(37), {1.0f, 0.2f, 0.0f, 1.0f});
    tvxtest::ExpectKindRow(VS(21), {0, 1, 0, 2});
    EXPECT_TRUE(PS(40).empty());
    EXPECT_TRUE(VS(22).empty());

    UI_RECORD shape(pass);
    ASSERT_TRUE(shape.Read(UiText("gouraud_texture", "blend", "dip",
                                  "texgenMatrixRow1 = [127.5, 255, 0, 0]\ncxformMul = [127.5, 255, 255, 255]\n")));
    shape->cxformAdd[0] = 255.0f;   // the UI layer's 0-255 units
    shape->cxformAdd[3] = 51.0f;
    Constants(&*shape);
    EXPECT_EQ(Binds(), (Strings{"4:__gamma_lookup__/4", "3:__white__/0"}));
    tvxtest::ExpectKindRow(VS(22), {1, 0, 0, 0.5f});
    tvxtest::ExpectKindRow(PS(40), {1, 1, 1, 0.5f});
    tvxtest::ExpectKindRow(PS(41), {1, 0, 0, 0.2f});
    EXPECT_TRUE(PS(37).empty());

    UI_RECORD video(pass);
    ASSERT_TRUE(video.Read(UiText("texture", "blend", "bitmap", "YUVtoRGBnew = true\n")));
    video->tex.Assign(Make("y"));
    video->tex2.Assign(Make("u"));
    video->tex3.Assign(Make("v"));
    video->tex4.Assign(Make("a"));
    Constants(&*video);
    EXPECT_EQ(Binds(), (Strings{"4:__gamma_lookup__/4", "3:y/0", "5:u/0", "6:v/0", "7:a/0"}));

    UI_RECORD gouraud(pass);
    ASSERT_TRUE(gouraud.Read(UiText("gouraud")));
    Constants(&*gouraud);
    EXPECT_EQ(Binds(), (Strings{"4:__gamma_lookup__/4"}));

    for (uint8_t kind : {vidBLOCK_DEPTH, vidBLOCK_SHADOW_MAP, vidBLOCK_DUDV}) {
        Constants(&*video, nullptr, tvxtest::KindBlock(kind));
        EXPECT_TRUE(driver->writes.empty());
        EXPECT_TRUE(driver->binds.empty());
    }
}

}   // namespace
