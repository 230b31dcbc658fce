// The tessellated lit-object pass: its render flags, key by platform and
// object, streams from the layers and the lightmap, binds and constants,
// and its record's slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_glt_tess.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using TESS_RECORD = tvxtest::KIND_RECORD<vidPASS_GLT_TESS_PARAMS>;
using Names = std::vector<std::string>;
using Floats = std::vector<float>;

// Fixture for the tessellated pass. It registers a flat normal map as the manager's built-in,
// which the pass binds when a record has no normal map of its own.
struct PassGltTess : tvxtest::PassKindDraw {
    PassGltTess() : PassKindDraw(*vidGetPassGltTess()) {}
    void SetUp() override
    {
        // The base class goes first, since the manager and Make are used right after it.
        PassKindDraw::SetUp();
        Manager()->SetBuiltIn(txmBUILT_IN_FLAT_NORMAL_MAP, Make("flat_nm"));
    }
};

TEST_F(PassGltTess, FlagsStateAndDefinesOfThePlatformAndObject)
{
    TESS_RECORD r(pass);
    // Every record, and none, draws its own depth and shadow-map blocks.
    for (const void* record : {static_cast<const void*>(&*r), static_cast<const void*>(nullptr)}) {
        uint8_t flags = 0;
        pass.GetRenderFlags(flags, object, record);
        EXPECT_EQ(flags, 7);
    }
    vidPASS_PLATFORM tessellating;
    tessellating.tess_support = 1;
    // Displacement is keyed with or without platform support, and the tessellation define joins it
    // when tess_support is set. The pass changes no render state.
    const DRAW plain = Build(&*r);
    EXPECT_EQ(Own(plain), (Names{"GLT_TESS_DISPLACEMENT"}));
    EXPECT_TRUE(plain.changes.empty());
    EXPECT_EQ(Own(Build(&*r, {}, tessellating)), (Names{"GLT_TESS_TESSELLATION", "GLT_TESS_DISPLACEMENT"}));

    const struct {
        const char* what;
        uint8_t lightmap;
        const char* baseUsage;
        bool normalMap;
        Names own;
    } cases[] = {
        {"texture lightmap", vidLM_SOURCE_TEX, "", false, {"GLT_TESS_LM_SRC_TEX", "GLT_TESS_DISPLACEMENT"}},
        {"vertex lightmap", vidLM_SOURCE_VERTEX, "", false, {"GLT_TESS_LM_SRC_VERT", "GLT_TESS_DISPLACEMENT"}},
        {"normal map", vidLM_SOURCE_NONE, "", true, {"GLT_TESS_DISPLACEMENT", "BBL_BASE_NM"}},
        {"specular colour in the base's alpha",
         vidLM_SOURCE_NONE,
         "MSCG",
         false,
         {"GLT_TESS_DISPLACEMENT", "BBL_BASE_SPEC_COLOR_IN_DIFFUSE_ALPHA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case, so that the lightmap source of one row cannot add its
        // define to the next.
        object = vidPASS_OBJ();
        object.mtl.lm.source = c.lightmap;
        object.mtl.base.tex.Assign(Make({"base", c.baseUsage}));
        TESS_RECORD t(pass);
        t->tex.nm.Assign(c.normalMap ? Make("wall_nm") : nullptr);
        // The expected names are compared as an ordered list, so a define too many fails the case
        // just as a missing one does.
        EXPECT_EQ(Own(Build(&*t)), c.own);
    }
}

TEST_F(PassGltTess, StreamsOfTheLayersLightmapAndGeometry)
{
    // Gives the three masks a vector type inside the table's braces; they go to layers 0, 1 and 2
    // in that order.
    const auto masks = [](uint8_t a, uint8_t b, uint8_t c) { return std::vector<uint8_t>{a, b, c}; };
    const struct {
        const char* what;
        std::vector<uint8_t> layerMasks;
        uint8_t lightmap;
        uint8_t skin;
        uint32_t geom;
        // The words are bit masks, streams 0 to 31 in the first and 32 to 63 in the second.
        // "40010001 00000010" is streams 0, 16, 30 and 36. Stream 30 goes when all three masks are
        // 2; a vertex lightmap adds 31 and 32, the skin 11, and the compressed texture lightmap
        // 37, 41 and 42.
        const char* words;
    } cases[] = {
        // No layers: each mask "tex_mul_vertex", so the first colours.
        {"no layers", masks(1, 1, 1), vidLM_SOURCE_NONE, 0, 0, "40010001 00000010"},
        {"mask_mul_vertex layers", masks(2, 2, 2), vidLM_SOURCE_NONE, 0, 0, "00010001 00000010"},
        {"one vertex layer", masks(2, 0, 2), vidLM_SOURCE_NONE, 0, 0, "40010001 00000010"},
        {"vertex lightmap", masks(2, 2, 2), vidLM_SOURCE_VERTEX, 0, 0, "80010001 00000011"},
        // The skin adds only the bone indices.
        {"skinned", masks(2, 2, 2), vidLM_SOURCE_NONE, 1, 0, "00010801 00000010"},
        {"texture lightmap, compressed", masks(2, 2, 2), vidLM_SOURCE_TEX, 0, vidPASS_GEOM_COMPR_TEX,
         "00010001 00000630"},
        {"normals and tangents", masks(2, 2, 2), vidLM_SOURCE_NONE, 0,
         vidPASS_GEOM_NORM | vidPASS_GEOM_COMPR_NORM | vidPASS_GEOM_NORM_IN_VERT4 | vidPASS_GEOM_COMPR_TANG |
             vidPASS_GEOM_COMPR_VERT,
         "0021b009 00000010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The object is rebuilt before the row's fields are set, so nothing carries over from the
        // row before.
        object = vidPASS_OBJ();
        for (int i = 0; i < 3; ++i)
            object.mtl.layer[i].mask = c.layerMasks[i];
        object.mtl.lm.source = c.lightmap;
        object.skinType = c.skin;
        object.geom = c.geom;
        TESS_RECORD r(pass);
        EXPECT_EQ(tvxtest::StreamWords(Build(&*r).streams), c.words);
    }
}

TEST_F(PassGltTess, BindsAndConstants)
{
    // The last two figures are the texture's size, 64 by 32, which the pass hands to the shader in
    // the last half of pixel constant 41.
    txmTEXTURE* height = Make({"rock_hdetm", "", 128, 0, 1, txmCHANNEL_LAYOUT_PLAIN, 64, 32});
    object.mtl.base.tex.Assign(Make("rock"));
    object.mtl.base.texDensityU = 2;
    object.mtl.base.texDensityV = 3;
    object.mtl.lm.source = vidLM_SOURCE_TEX;
    object.mtl.lm.texDif.Assign(Make("rock_lm"));
    object.mtl.lm.maxIntensity = 4;
    TESS_RECORD r(pass);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1};
    std::copy(tint, tint + 4, r->tint);
    r->diffuseIntensity = 0.5f;
    r->specularIntensity = 0.25f;
    r->specularPower = 12.5f;
    r->heightScale = 0.2f;
    r->tex.specularMap.Assign(Make("rock_spec"));
    r->tex.hdetm.Assign(height);
    Constants(&*r);
    // The height map is bound twice, at 257 and at 6, and the missing normal map is filled by the
    // built-in flat one.
    EXPECT_EQ(Binds(), (Names{"3:rock/0", "5:rock_spec/0", "13:rock_lm/0", "4:flat_nm/0", "257:rock_hdetm/0",
                              "6:rock_hdetm/0"}));
    EXPECT_EQ(PS(37), (Floats{0.25f, 0.5f, 0.75f, 1}));
    // Diffuse intensity, specular intensity, specular power and the lightmap's maximum intensity
    // share one row. The comparison is exact because the values are passed through unchanged.
    EXPECT_EQ(PS(40), (Floats{0.5f, 0.25f, 12.5f, 4}));
    EXPECT_EQ(PS(41), (Floats{2, 3, 64, 32}));
    EXPECT_EQ(VS(20), (Floats{0, 0, 0, 0.2f}));
    EXPECT_EQ(PS(42), (Floats{0, 0, 0, 0.2f}));
    EXPECT_FALSE(Build(&*r).Has("BBL_BASE_NM"));

    // Without a height map, base, specular map or texture lightmap: the
    // built-ins, no height sampler, a height map of size 0.
    object = vidPASS_OBJ();
    r->tex.specularMap.Assign(nullptr);
    r->tex.hdetm.Assign(nullptr);
    r->tex.nm.Assign(Make("rock_nm"));
    Constants(&*r);
    // The lightmap's slot 13 and both height slots are gone, while slots 3 and 5 fall back to
    // white. The record's own normal map now replaces the flat one.
    EXPECT_EQ(Binds(), (Names{"3:__white__/0", "5:__white__/0", "4:rock_nm/0"}));
    // A fresh object has a texture density of 1 by 1.
    EXPECT_EQ(PS(41), (Floats{1, 1, 0, 0}));
}

TEST_F(PassGltTess, RecordReadsWritesAndCompares)
{
    // The textures must exist before the reads below, since the fallback looks for the base name
    // "wall" with a suffix.
    Make("wall_nm");
    txmTEXTURE* specularMap = Make("wall_spec");
    txmTEXTURE* height = Make("wall_hdetm");
    // "tex" without "hdetm": false, the two textures before it read (by
    // their fallbacks on the base name).
    TESS_RECORD partial(pass);
    EXPECT_FALSE(
        pass.ReadParams(&*partial, tvxtest::KindParse("tex { NM = \"none\" ; specular = \"\" }\n"), nullptr, "wall"));
    EXPECT_EQ(partial->tex.nm.Get(), vidPassFindTexture("wall_nm"));
    EXPECT_EQ(partial->tex.specularMap.Get(), specularMap);
    // "wall_hdetm" exists, yet stays unread: the fallback serves a key that is empty or names
    // nothing, not a key that is absent.
    EXPECT_EQ(partial->tex.hdetm.Get(), nullptr);

    TESS_RECORD r(pass);
    ASSERT_TRUE(pass.ReadParams(&*r,
                                tvxtest::KindParse("tint = [255, 255, 128, 0]\ndiffuse { intensity = 0.5 }\n"
                                                   "specular { intensity = 2 ; power = 17.5 }\nheight_scale = 0.1\n"
                                                   "tex { NM = \"\" ; specular = \"\" ; hdetm = \"\" }\n"),
                                nullptr, "wall"));
    EXPECT_EQ(r->specularPower, 17.5f);
    EXPECT_EQ(r->heightScale, 0.1f);
    EXPECT_EQ(r->tex.hdetm.Get(), height);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*r);
    ASSERT_EQ(collector.Count(), 3);
    // The collector receives the normal map and the specular map first, which puts the height map
    // at index 2.
    EXPECT_EQ(collector.Get(2), height);

    // The tint is written as stored and reads back divided again.
    const float tint[4] = {1, 0.5f, 0, 1};
    std::copy(tint, tint + 4, r->tint);
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    TESS_RECORD again(pass);
    // The empty base name rules out the suffix fallback, so the textures have to come back through
    // the names that were written.
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // Within the figures' precision: half a unit of their last digit.
    const float back[4] = {0.0039f, 0.00196f, 0, 0.0039f};
    // For example 0.5 / 255 is 0.0019608, within 0.000005 of 0.00196. The third component has no
    // tolerance because 0 divided stays 0.
    const float within[4] = {0.00005f, 0.000005f, 0, 0.00005f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(again->tint[i], back[i], within[i]) << i;
    // The second division is undone by hand, leaving the rest of the record to the comparison,
    // where a non-zero result means equal.
    again->tint[0] = 1, again->tint[1] = 0.5f, again->tint[2] = 0, again->tint[3] = 1;
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    // Near 0.5 this is about eight float steps, a real difference that the colour tolerance
    // absorbs.
    again->tint[1] += 0.0000005f;
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    // The tint still differs within its tolerance, so the power alone makes the records unequal.
    again->specularPower = 17.0f;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);
}

}   // namespace
