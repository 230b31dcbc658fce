// The trail pass: its key, render state, streams and render flags, its
// constants of a batch, and its record's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_draw_data.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using TRAIL_RECORD = tvxtest::KIND_RECORD<vidPASS_TRAIL_PARAMS>;
using Names = std::vector<std::string>;
using Floats = std::vector<float>;

// A trail section with the required keys, the texture name `tex`, and
// `extra`.
std::string TrailText(const std::string& extra = "", const std::string& tex = "")
{
    // The required enum keys come first and "tex" is present even when its name is empty. The
    // extra text goes last, so it can hold whole sub-sections as well as single keys.
    return "rgbSrc = \"tex\"\nalphaSrc = \"tex\"\nblendMode = \"blend\"\nshaderType = \"base\"\n"
           "geometryType = \"flat\"\ntex = \"" +
           tex + "\"\n" + extra;
}

struct PassTrail : tvxtest::PassKindDraw {
    PassTrail() : PassKindDraw(*vidGetPassTrail()) {}
};

TEST_F(PassTrail, StatesAndDefinesOfTheShaderFamilies)
{
    // The cases below look these up by name, so they must be made before the loop runs.
    Make({"mt", "MT"});
    Make("plain");
    Make({"mak", "MAK", 77});
    // Each row lists the exact defines, in order, and the exact state changes, so one define or
    // state too many fails as well as one missing.
    const struct {
        uint8_t shader, blendMode;
        bool particle;
        const char* tex;
        Names own;
        Names state;   // changes from the driver's defaults
        // The two particle rows give 65 and the others 33.
        uint8_t flags;
    } cases[] = {
        {vidTRAIL_SHADER_SFX,
         vidTRAIL_BLEND_BLEND,
         true,
         "",
         {"TRAIL_SFX_SHADER", "TRAIL_FLAT", "TRAIL_PARTICLE_BUF"},
         {"zWrite=0", "blend=7", "alphaBlend=6"},
         65},
        // A "blend" trail whose texture lacks "MT" draws opaque.
        {vidTRAIL_SHADER_BASE,
         vidTRAIL_BLEND_BLEND,
         false,
         "plain",
         {"TRAIL_BASE_SHADER", "TRAIL_FLAT"},
         {"zWrite=0", "alphaBlend=0"},
         33},
        {vidTRAIL_SHADER_BASE,
         vidTRAIL_BLEND_BLEND,
         false,
         "mt",
         {"TRAIL_BASE_SHADER", "TRAIL_FLAT", "TRAIL_ALPHA_BLEND"},
         {"zWrite=0", "blend=3", "alphaBlend=0"},
         33},
        {vidTRAIL_SHADER_SFX,
         vidTRAIL_BLEND_ADD,
         false,
         "",
         {"TRAIL_SFX_SHADER", "TRAIL_FLAT", "TRAIL_BLEND_ADD_NO_ALPHA"},
         {"zWrite=0", "blend=5", "alphaBlend=5", "gammaWrite=0"},
         33},
        {vidTRAIL_SHADER_BASE,
         vidTRAIL_BLEND_ADD,
         false,
         "mak",
         {"TRAIL_BASE_SHADER", "TRAIL_FLAT", "TRAIL_BLEND_ADD_NO_ALPHA"},
         {"alphaKill=1", "alphaRef=77", "zWrite=0", "blend=5", "alphaBlend=5"},
         33},
        {vidTRAIL_SHADER_DISTORT,
         vidTRAIL_BLEND_ADD,
         true,
         "",
         {"TRAIL_DISTORT_SHADER", "TRAIL_FLAT", "TRAIL_BLEND_ADD_NO_ALPHA", "TRAIL_PARTICLE_BUF"},
         {"zWrite=0", "blend=3", "alphaBlend=1"},
         65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shader " << int(c.shader) << " blend " << int(c.blendMode) << " tex "
                                        << c.tex);
        // A new record for each row, so nothing set by an earlier row carries over.
        TRAIL_RECORD r(pass);
        r->shaderType = c.shader;
        r->blendMode = c.blendMode;
        r->particle = c.particle;
        r->tex.Assign(vidPassFindTexture(c.tex));
        const DRAW d = Build(&*r);
        EXPECT_EQ(Own(d), c.own);
        EXPECT_EQ(tvxtest::StateChanges(d.state), c.state);
        EXPECT_EQ(d.flags, c.flags);
        // The common define and the render state must agree. Only the "mak" row turns alpha kill
        // on; the other rows check that both are off.
        EXPECT_EQ(d.Has("COMMON_ALPHA_KILL"), d.state.alphaKill != 0);
    }
}

TEST_F(PassTrail, StreamsOfTheGeometryKinds)
{
    // The words are the stream mask in hex, bits 0-31 first and 32-63 second. Flat and volumetric
    // differ in one bit: 0f2341f2 against 0f2741f2.
    const struct {
        uint8_t geometry;
        const char* define;
        const char* words;
    } cases[] = {
        {vidTRAIL_GEOMETRY_FLAT, "TRAIL_FLAT", "40005011 0f2341f2"},
        {vidTRAIL_GEOMETRY_VOLUMETRIC, "TRAIL_VOLUMETRIC", "40005011 0f2741f2"},
        {vidTRAIL_GEOMETRY_BILLBOARDS, "TRAIL_BILLBOARDS", "40005011 00040102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.define);
        TRAIL_RECORD r(pass);
        r->geometryType = c.geometry;
        // Set in every row, so the cull state of 0 is checked for all three geometry kinds.
        r->noCull = 1;
        const DRAW d = Build(&*r);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), c.words);
        EXPECT_TRUE(d.Has(c.define));
        EXPECT_EQ(d.state.cull, 0);
    }
    // Billboards read no texture-coordinate set below the fifth (bits 36-39).
    TRAIL_RECORD r(pass);
    r->geometryType = vidTRAIL_GEOMETRY_BILLBOARDS;
    const DRAW d = Build(&*r);
    // In the second word these are bits 4-7: flat's 0f2341f2 has f there, billboards' 00040102 has
    // 0.
    for (int32_t bit = 36; bit <= 39; ++bit)
        EXPECT_FALSE(d.streams.Test(bit)) << bit;
    EXPECT_FALSE(d.Has("_TEX0"));
}

TEST_F(PassTrail, ConstantsOfEachBlock)
{
    TRAIL_RECORD r(pass);
    // Values that differ from one another, so a component loaded into the wrong place shows up in
    // the vectors below.
    r->nVertPerInstance = 6;
    r->mapping = {2.0f, 0.25f};
    r->degNear = {0.5f, 0.1f, 3.0f};
    r->degFar = {4.0f, 5.0f, 6.0f};
    r->degradationRadius_2 = 9.0f;
    r->emissive = {1.5f, 0.75f};
    const float tint[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    std::copy(tint, tint + 4, r->tint);
    // Halves what it touches in the main block: a "blend" trail fades its alpha, 0.8 to 0.4, while
    // an "add" trail fades its colour, 0.2 to 0.1, and keeps its alpha.
    m3dOBJECT* faded = Instance();
    faded->geom->opacity = 0.5f;

    const struct {
        uint8_t block, blendMode;
        bool withInstance;
        Floats c37;
        // Only the main block loads this register, with the first emissive value in x and the
        // second in w. The depth and "DUDV" blocks put a single value in c37 instead of the tint.
        Floats c40;   // empty: not loaded
    } cases[] = {
        {vidBLOCK_MAIN, vidTRAIL_BLEND_BLEND, false, {0.2f, 0.4f, 0.6f, 0.8f}, {1.5f, 0, 0, 0.75f}},
        {vidBLOCK_MAIN, vidTRAIL_BLEND_BLEND, true, {0.2f, 0.4f, 0.6f, 0.4f}, {1.5f, 0, 0, 0.75f}},
        {vidBLOCK_MAIN, vidTRAIL_BLEND_ADD, true, {0.1f, 0.2f, 0.3f, 0.8f}, {1.5f, 0, 0, 0.75f}},
        {vidBLOCK_DEPTH, vidTRAIL_BLEND_BLEND, false, {1.5f, 0, 0, 0}, {}},
        {vidBLOCK_DUDV, vidTRAIL_BLEND_ADD, true, {0.75f, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << int(c.block) << " blend " << int(c.blendMode) << " instance "
                                        << c.withInstance);
        // The one field of the record that changes between rows; the vertex constants must come
        // out the same for all of them.
        r->blendMode = c.blendMode;
        Constants(&*r, c.withInstance ? faded : nullptr, tvxtest::KindBlock(c.block));
        EXPECT_EQ(VS(19), (Floats{6, 0, 0, 0}));
        EXPECT_EQ(VS(20), (Floats{1, 2, 0.5f, 0.25f}));
        // The radius, then the third values of degNear and degFar. Their first two values share
        // the next register.
        EXPECT_EQ(VS(22), (Floats{9, 3, 6, 0}));
        EXPECT_EQ(VS(23), (Floats{0.5f, 0.1f, 4, 5}));
        const Floats c37 = PS(37);
        // Stops the test here if the register was not loaded, as the loop would then index past
        // the end.
        ASSERT_EQ(c37.size(), 4u);
        // Compared within a few units in the last place, since the tint may have been multiplied
        // by the opacity.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c37[i], c.c37[i]) << i;
        EXPECT_EQ(PS(40), c.c40);
        // No texture: the built-in white on sampler 3.
        EXPECT_EQ(Binds(), (Names{"3:__white__/3"}));
    }
}

TEST_F(PassTrail, RecordReadsAndCompares)
{
    txmTEXTURE* base = Make("trail_base");
    // A new record starts with intensity 1 and zTest 1. The read below gives 0 for both when their
    // keys are absent, so a default from creation does not survive a read.
    TRAIL_RECORD fresh(pass);
    EXPECT_EQ(fresh->emissive.intensity, 1.0f);
    EXPECT_EQ(fresh->zTest, 1);
    EXPECT_EQ(fresh->shaderType, 0);
    EXPECT_EQ(fresh->geometryType, 0);
    EXPECT_EQ(fresh->nVertPerInstance, 0);

    // No "emissive" sub-section: intensity 0; "tex" naming nothing: the
    // base texture.
    TRAIL_RECORD r(pass);
    // The last argument is the base texture's name, which is used because "no_such" finds nothing.
    ASSERT_TRUE(pass.ReadParams(&*r, tvxtest::KindParse(TrailText("", "no_such")), nullptr, "trail_base"));
    EXPECT_EQ(r->emissive.intensity, 0.0f);
    EXPECT_EQ(r->tex.Get(), base);
    EXPECT_EQ(r->zTest, 0);
    // A required enum missing stops the read.
    TRAIL_RECORD partial(pass);
    // Only the first of the required keys is given.
    EXPECT_FALSE(pass.ReadParams(&*partial, tvxtest::KindParse("rgbSrc = \"tex\"\n"), nullptr, ""));

    // Written and read back: equal (the tint is written as stored, 0-1,
    // and reads back divided again: left at 0 here).
    TRAIL_RECORD full(pass);
    ASSERT_TRUE(pass.ReadParams(&*full,
                                tvxtest::KindParse(TrailText("emissive { intensity = 2 ; bloomIntensity = 0.5 }\n"
                                                             "instancing { nVertPerInstance = 4 }\n"
                                                             "degFar { radEnd = 3 }\n"
                                                             "particle = true\n")),
                                nullptr, ""));
    EXPECT_EQ(full->nVertPerInstance, 4);
    psSECTION written;
    // The section must exist before WriteParams can add keys to it.
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*full));
    TRAIL_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // CompareParams returns non-zero for equal records.
    EXPECT_NE(pass.CompareParams(&*full, &*again), 0);
}

// The tint within 0.000001 interns as one record; any other float apart,
// or a NaN, as two.
TEST_F(PassTrail, InterningFollowsTheComparison)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        // The change is a function, as some rows add to a field and others assign. Adding -0.0 to
        // a zero would give +0.0, so the sign row has to assign.
        void (*change)(vidPASS_TRAIL_PARAMS&, float);
        float value;
        bool same;
    } cases[] = {
        {"tint by under the tolerance", [](vidPASS_TRAIL_PARAMS& p, float v) { p.tint[2] += v; }, 0.0000004f, true},
        {"tint by more", [](vidPASS_TRAIL_PARAMS& p, float v) { p.tint[2] += v; }, 0.00001f, false},
        {"tcOffsetV", [](vidPASS_TRAIL_PARAMS& p, float v) { p.mapping.tcOffsetV += v; }, 0.0000001f, false},
        {"degFar.radEnd", [](vidPASS_TRAIL_PARAMS& p, float v) { p.degFar.radEnd += v; }, 0.0000001f, false},
        {"a zero's sign", [](vidPASS_TRAIL_PARAMS& p, float v) { p.mapping.tcOffsetV = v; }, -0.0f, true},
        {"a NaN", [](vidPASS_TRAIL_PARAMS& p, float v) { p.degNear.radEnd = v; }, nan, false},
    };
    // FindOrAddPassData is given only the index, so the trail pass is put in its slot for the test
    // and the previous one put back at the end.
    vidPASS* previous = vidGetPass(vidPASS_INDEX_TRAIL);
    vidSetPass(vidPASS_INDEX_TRAIL, vidGetPassTrail());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the store, so a record from an earlier row cannot be found in place of a new
        // one.
        ClearDrawData();
        TRAIL_RECORD a(pass);
        // A start of 0.5 keeps the added 0.0000004 from being rounded away, as floats there lie
        // about 0.00000006 apart.
        a->tint[2] = 0.5f;
        TRAIL_RECORD b(pass);
        // Copying first leaves the changed field as the only difference between the two records.
        pass.CopyParams(&*b, &*a);
        c.change(*b, c.value);
        // A NaN is not equal even to itself, so two records with the same NaN must still get two
        // entries. A comparison by bytes would wrongly merge them.
        if (std::isnan(c.value))
            c.change(*a, c.value);   // even a NaN in both
        const int32_t first = FindOrAddPassData(&*a, vidPASS_INDEX_TRAIL);
        const int32_t second = FindOrAddPassData(&*b, vidPASS_INDEX_TRAIL);
        // A negative index is ruled out first, because two failed calls would give equal indices
        // and pass for one shared record.
        ASSERT_GE(first, 0);
        EXPECT_EQ(first == second, c.same);
    }
    ClearDrawData();
    vidSetPass(vidPASS_INDEX_TRAIL, previous);
}

}   // namespace
