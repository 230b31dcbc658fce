// The lit-object pass's shader key, render state, streams and render flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_glt.h"
#include "tests/pass/pass_rows.h"

namespace {

using tvxtest::GLT_RECORD;
using tvxtest::GltSection;

// Builds keys without a device or a recorder: a test fills a record and the object, calls Build
// and checks the defines by name.
struct PassGltKey : tvxtest::PassGlt {
    // Everything one build produces; defines holds the names of the bits set in key, so that
    // failures print names and not bit numbers.
    struct DRAW {
        vidSHADER_KEY key;
        vidRENDER_STATE state;
        vidSTREAM_MASK streams;
        std::vector<std::string> defines;
        bool Has(const char* name) const { return std::find(defines.begin(), defines.end(), name) != defines.end(); }
    };
    DRAW Build(const vidPASS_GLT_PARAMS& record, vidRENDER_BLOCK block = {}, vidSHADER_FEATURES features = 0,
               vidPASS_PLATFORM platform = {})
    {
        DRAW d;
        uint8_t flags = 0;
        // The render flags come first because BuildShaderKey takes them as an input; a key built
        // with other flags would not be the one for this draw.
        pass.GetRenderFlags(flags, object, &record);
        pass.BuildShaderKey(d.key, d.state, d.streams, object, features, block, platform, &record, flags);
        d.defines = tvxtest::KeyDefineNames(pass.GetDefines(), d.key);
        return d;
    }
    // Shared by all builds of a test, so what a test sets here stays in force until it changes it
    // again.
    vidPASS_OBJ object;
};

vidRENDER_BLOCK Lod(int32_t lod)
{
    vidRENDER_BLOCK block;
    block.lod = lod;
    return block;
}

// A LOD draw drops the full-detail combiners 3, 4 and 6 and carries
// "GLT_SDR_LOD".
TEST_F(PassGltKey, LodDrawsAndTheFinalCombiner)
{
    // The rule is about the combiner's number, not about LOD alone: 5 and 0 keep their define at
    // LOD 1, while 4 loses it there and has it at LOD 0.
    const struct {
        uint8_t combiner;
        int32_t lod;
        const char* define;   // null: no combiner define
    } cases[] = {
        {4, 1, nullptr}, {5, 1, "GLT_FINAL_COMBINER_5"}, {4, 0, "GLT_FINAL_COMBINER_4"}, {3, 2, nullptr},
        {6, 1, nullptr}, {0, 1, "GLT_FINAL_COMBINER_0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "combiner " << int(c.combiner) << " lod " << c.lod);
        GLT_RECORD r(pass);
        ASSERT_TRUE(Read(*r, GltSection("")));
        r->finalCombiner = c.combiner;
        const DRAW d = Build(*r, Lod(c.lod));
        EXPECT_EQ(d.Has("GLT_SDR_LOD"), c.lod != 0);
        int32_t combiners = 0;
        // Counts the combiner bits, which follow one another from vidGLT_FINAL_COMBINER_0, so a
        // second define set beside the right one fails as well.
        for (int32_t n = 0; n < vidGLT_COMBINERS; ++n)
            combiners += d.key.Test(vidGLT_FINAL_COMBINER_0 + n);
        EXPECT_EQ(combiners, c.define ? 1 : 0);
        if (c.define) {
            EXPECT_TRUE(d.Has(c.define));
        }
    }
}

// Thresholds are strict; parallax needs its switch and an "MH" mask.
TEST_F(PassGltKey, ThresholdsAndSwitches)
{
    txmTEXTURE* height = Make({"height", "MH"});
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    // Exactly 0.01 must stay off and 0.0101 turn on, so the comparison cannot become "at least"
    // unnoticed.
    r->fresnel.intensity = 0.01f;
    EXPECT_FALSE(Build(*r).Has("GLT_FRESNEL"));
    r->fresnel.intensity = 0.0101f;
    r->fresnel.inverted = 1;
    EXPECT_TRUE(Build(*r).Has("GLT_FRESNEL"));
    EXPECT_TRUE(Build(*r).Has("GLT_FRESNEL_INVERTED"));

    r->parallax.scale = 0.5f;
    r->parallax.shadow = 1;
    EXPECT_FALSE(Build(*r).Has("GLT_PARALLAX_SHADOW"));   // no mask yet
    r->tex[vidGLT_TEX_HEIGHT_DET_MASK].Assign(height);
    // Without the feature bit the mask still sets its own define; only the parallax defines wait
    // for the switch.
    const DRAW off = Build(*r);
    EXPECT_FALSE(off.Has("GLT_PARALLAX_BASIC"));
    EXPECT_TRUE(off.Has("GLT_MASK_HEIGHT"));
    const DRAW on = Build(*r, {}, vidFEATURE_PARALLAX);
    EXPECT_TRUE(on.Has("GLT_PARALLAX_BASIC"));
    EXPECT_TRUE(on.Has("GLT_PARALLAX_SHADOW"));
    // A LOD draw drops parallax even with the mask and the feature in place.
    EXPECT_FALSE(Build(*r, Lod(1), vidFEATURE_PARALLAX).Has("GLT_PARALLAX_BASIC"));

    r->fakeLight.intensity = 0.02f;
    EXPECT_TRUE(Build(*r).Has("GLT_ADD_FAKE_LIGHT"));
}

// Which cube a reflection source may use, and the cube's "HDR" usage.
TEST_F(PassGltKey, ReflectionCubes)
{
    txmTEXTURE* autoCube = Make({"auto_cube", "HDR"});
    txmTEXTURE* hdrCube = Make({"hdr_cube", "HDR"});
    // The two results are separate: a usable HDR cube sets "GLT_REFLECTION_HDR" even at intensity
    // 0, while pixel reflection also needs an intensity above 0.01. A custom source never falls
    // back to the automatic cube.
    const struct {
        const char* what;
        uint8_t source;
        txmTEXTURE* cube;
        txmTEXTURE* cubeAuto;
        float intensity;
        bool pixel;
        bool hdr;
    } cases[] = {
        {"custom with only the automatic cube", vidGLT_REFLECTION_CUSTOM, nullptr, autoCube, 1.0f, false, false},
        {"automatic with only the automatic cube", vidGLT_REFLECTION_AUTOMATIC, nullptr, autoCube, 1.0f, true, true},
        {"a custom HDR cube at intensity 0", vidGLT_REFLECTION_CUSTOM, hdrCube, nullptr, 0.0f, false, true},
        {"a custom cube at 0.01", vidGLT_REFLECTION_CUSTOM, hdrCube, nullptr, 0.01f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLT_RECORD r(pass);
        ASSERT_TRUE(Read(*r, GltSection("")));
        r->reflection.source = c.source;
        r->reflection.intensity = c.intensity;
        // Set in every case, so the fade define must follow pixel reflection and not this switch
        // alone.
        r->reflection.fadeAlpha = 1;
        r->tex[vidGLT_TEX_REF_CUBE].Assign(c.cube);
        r->tex[vidGLT_TEX_REF_CUBE_AUTO].Assign(c.cubeAuto);
        const DRAW d = Build(*r);
        EXPECT_EQ(d.Has("GLT_REFLECTION_PIXEL"), c.pixel);
        EXPECT_EQ(d.Has("GLT_REFLECTION_FADE_ALPHA"), c.pixel);
        EXPECT_EQ(d.Has("GLT_REFLECTION_HDR"), c.hdr);
    }
}

// Each blend mode's defines and render states.
TEST_F(PassGltKey, BlendModesSetTheirDefinesAndStates)
{
    // An opaque material uses the fog mask without being asked. The add case has it because of
    // takeFogFromBackground, and the blend and zero-alpha cases, with that switch off, do not.
    const struct {
        uint8_t blendMode;
        bool fogFromBackground;
        std::vector<std::string> defines;   // of the blend defines
        std::vector<std::string> state;
    } cases[] = {
        {vidGLT_BLEND_NONE, false, {"GLT_FOG_USE_MASK"}, {}},
        {vidGLT_BLEND_BLEND, false, {"GLT_ALPHA_BLEND"}, {"zWrite=0", "blend=3", "alphaBlend=0"}},
        {vidGLT_BLEND_ADD,
         true,
         {"GLT_BLEND_ADD", "GLT_ALPHA_BLEND", "GLT_FOG_USE_MASK"},
         {"zWrite=0", "blend=4", "alphaBlend=0"}},
        {vidGLT_BLEND_ZERO_ALPHA,
         false,
         {"GLT_ALPHA_BLEND", "GLT_SCREENMASK_NORMALS_OFFSET"},
         {"zWrite=0", "blend=3", "alphaBlend=1"}},
    };
    // The names found are collected in this order, so the lists in the table must keep it too.
    const char* const blendDefines[] = {"GLT_BLEND_ADD", "GLT_ALPHA_BLEND", "GLT_FOG_USE_MASK",
                                        "GLT_SCREENMASK_NORMALS_OFFSET", "GLT_DISABLE_HDR_FOG_SSAO"};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.blendMode));
        GLT_RECORD r(pass);
        ASSERT_TRUE(Read(*r, GltSection("")));
        r->blendMode = c.blendMode;
        r->takeFogFromBackground = c.fogFromBackground ? 1 : 0;
        const DRAW d = Build(*r);
        std::vector<std::string> got;
        for (const char* name : blendDefines)
            if (d.Has(name))
                got.emplace_back(name);
        EXPECT_EQ(got, c.defines);
        EXPECT_EQ(tvxtest::StateChanges(d.state), c.state);
    }

    // PS3 only: an opaque material that is not a decal.
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    vidPASS_PLATFORM ps3;
    ps3.id = vidPLATFORM_PS3;
    EXPECT_TRUE(Build(*r, {}, 0, ps3).Has("GLT_DISABLE_HDR_FOG_SSAO"));
    EXPECT_FALSE(Build(*r).Has("GLT_DISABLE_HDR_FOG_SSAO"));
    // The decal flag remains set for the last check as well, where an opaque decal loses its depth
    // writes and changes no other state.
    object.decal = 1;
    EXPECT_FALSE(Build(*r, {}, 0, ps3).Has("GLT_DISABLE_HDR_FOG_SSAO"));
    EXPECT_EQ(tvxtest::StateChanges(Build(*r).state), (std::vector<std::string>{"zWrite=0"}));
}

// Alpha kill from the base texture, depth function and biases.
TEST_F(PassGltKey, AlphaKillAndDepthStates)
{
    object.mtl.base.tex.Assign(Make({"leaves", "MAK", 100}));
    // The pass adds 0.00001 to this bias, giving 0.0000095, while the slope bias goes through
    // unchanged.
    object.z_bias = -5e-7f;
    object.z_bias_ss = -1.0f;
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("z_func_less = true\n")));
    const DRAW d = Build(*r);
    EXPECT_TRUE(d.Has("COMMON_ALPHA_KILL"));
    EXPECT_EQ(d.state.alphaKill, 1);
    EXPECT_EQ(d.state.alphaRef, 100u);
    EXPECT_EQ(d.state.zFunc, 2);
    EXPECT_FLOAT_EQ(d.state.depthBias, -5e-7f + 0.00001f);
    EXPECT_EQ(d.state.slopeBias, -1.0f);
    // The base texture is still "MAK", yet a blended draw must not kill by alpha.
    r->blendMode = vidGLT_BLEND_BLEND;
    EXPECT_EQ(Build(*r).state.alphaKill, 0);
}

// The render flags of each combination.
TEST_F(PassGltKey, RenderFlags)
{
    txmTEXTURE* leaves = Make({"leaves", "MAK"});
    txmTEXTURE* lightmap = Make("lightmap");
    // The flags add up by bit: a blended or decal draw has 0x20, an opaque one over a "MAK" base
    // 0x10, and 0x80 is missing whenever there is a lightmap. So blend over "leaves" is 0x80 +
    // 0x20 + 0x01 = 0xA1.
    const struct {
        uint8_t blendMode;
        bool alphaKillBase;
        bool decal;
        bool lightmap;
        uint8_t flags;
    } cases[] = {
        {vidGLT_BLEND_BLEND, true, false, false, 0xA1}, {vidGLT_BLEND_NONE, true, false, false, 0x91},
        {vidGLT_BLEND_NONE, false, false, true, 0x01},  {vidGLT_BLEND_NONE, true, false, true, 0x11},
        {vidGLT_BLEND_NONE, false, true, true, 0x21},   {vidGLT_BLEND_NONE, false, false, false, 0x81},
    };
    for (const auto& c : cases) {
        GLT_RECORD r(pass);
        ASSERT_TRUE(Read(*r, GltSection("")));
        r->blendMode = c.blendMode;
        // A new object for each case, because the lightmap and the base texture are set only when
        // the case asks for them and would otherwise stay.
        vidPASS_OBJ o;
        o.decal = c.decal ? 1 : 0;
        if (c.alphaKillBase)
            o.mtl.base.tex.Assign(leaves);
        if (c.lightmap)
            o.mtl.lm.Set(lightmap, nullptr, 1.0f, false, -1, -1, 0);
        uint8_t flags = 0;
        pass.GetRenderFlags(flags, o, r.params);
        EXPECT_EQ(flags, c.flags) << int(c.blendMode) << c.alphaKillBase << c.decal << c.lightmap;
    }
}

// The object's layers, lightmap and vertex colours.
TEST_F(PassGltKey, LayerAndVertexColourDefines)
{
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    object.mtl.lm.Set(nullptr, nullptr, 1.0f, true, 0, -1, -1);   // "vertex"
    // With the lightmap read from the vertices, this colour set alone does not count as vertex
    // colour; the set two places up does.
    object.geom = vidPASS_GEOM_COL0;
    EXPECT_FALSE(Build(*r).Has("GLT_USE_VERTEX_COLOR"));
    EXPECT_TRUE(Build(*r).Has("GLT_LM_SOURCE_VERTEX"));
    object.geom = vidPASS_GEOM_COL0 << 2;
    EXPECT_TRUE(Build(*r).Has("GLT_USE_VERTEX_COLOR"));

    object.mtl.layer[1].texDiff.Assign(Make({"layer", "MSCG"}));
    object.mtl.layer[1].mask = vidLAYER_MASK_MASK_MUL_VERTEX;
    object.mtl.layer[1].texSpec.Assign(Make("layer_spec"));
    // Gives the detail define a reason to appear, so that its absence below shows the layer
    // texture taking precedence.
    r->tex[vidGLT_TEX_DETAIL_DIFFUSE].Assign(Make("detail_diff"));
    const DRAW full = Build(*r);
    for (const char* name : {"GLT_LAYER_DIFF", "GLT_LAYER_SPEC", "GLT_LAYER_SPEC_COLOR_IN_LAYER_DIFFUSE_ALPHA",
                             "GLT_LAYER_MASK_FROM_DIRT0"})
        EXPECT_TRUE(full.Has(name)) << name;
    EXPECT_FALSE(full.Has("GLT_LAYER0_DIF_DETAIL"));   // a layer texture wins
    // The layer's specular texture is still assigned; the LOD draw alone removes the define.
    EXPECT_FALSE(Build(*r, Lod(1)).Has("GLT_LAYER_SPEC"));
}

// The streams: the position rule, then the geometry's elements.
TEST_F(PassGltKey, StreamWordsFollowTheGeometry)
{
    GLT_RECORD r(pass);
    ASSERT_TRUE(Read(*r, GltSection("")));
    // Geometry 0 shows the bits present without any flags. Three colour sets add bits 30 and 31 of
    // the first word and bit 0 of the second, so the colour bits run across the word boundary.
    const struct {
        uint32_t geom;
        const char* words;
    } cases[] = {
        {0, "00010001 00000010"},
        {vidPASS_GEOM_NORM | (vidPASS_GEOM_TANG0 << 1) | vidPASS_GEOM_COMPR_TANG, "00631001 00000010"},
        {vidPASS_GEOM_COL0 * 7, "c0010001 00000011"},
        {(vidPASS_GEOM_TEX0 << 2) | vidPASS_GEOM_COMPR_TEX, "00010001 00000a50"},
    };
    for (const auto& c : cases) {
        object.geom = c.geom;
        vidSTREAM_MASK streams;
        // Asks for the mask directly, with a default key and no build, so these words depend on
        // the geometry flags and the record alone.
        pass.GetStreamMask(streams, {}, object, {}, r.params);
        EXPECT_EQ(tvxtest::StreamWords(streams), c.words) << std::hex << c.geom;
    }
}

}   // namespace
