// The distortion-offset pass: its key, render state, flags and streams,
// its register and bind with and without an instance, and its record.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/pass/vid_pass_distort.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using OFFSET_RECORD = tvxtest::KIND_RECORD<vidPASS_DISTORT_PARAMS>;
using Names = std::vector<std::string>;
using Floats = std::vector<float>;

// Fixture that ties the shared draw harness to the distortion pass. The tests drive that pass
// through the harness's Build and Constants and read the outcome back from the returned draw, from
// VS and from Binds.
struct PassDistort : tvxtest::PassKindDraw {
    PassDistort() : PassKindDraw(*vidGetPassDistort()) {}
};

TEST_F(PassDistort, KeyStateAndStreams)
{
    const struct {
        const char* what;
        uint32_t geom;
        bool maskOff;
        Names own;
        Names state;   // changes from the driver's defaults
        const char* streams;
    } cases[] = {
        {"plain", 0, false, {}, {"zWrite=0", "cull=0", "blend=3", "alphaBlend=1"}, "00000001 00000010"},
        // Vertex colours: the colour stream and the scale by their alpha.
        {"vertex colours",
         vidPASS_GEOM_COL0 | vidPASS_GEOM_COMPR_TEX,
         false,
         {"DISTORTION_SCALE_CONST_MUL_VC_ALPHA"},
         {"zWrite=0", "cull=0", "blend=3", "alphaBlend=1"},
         "40000001 00000210"},
        {"masking",
         vidPASS_GEOM_COMPR_VERT,
         true,
         {"DISTORTION_MASK_OFF"},
         {"zWrite=0", "cull=0", "blend=3"},
         "00000009 00000010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round makes a new record, so maskOffDistortion can't carry over, while object
        // belongs to the fixture and has its geometry flags overwritten every time.
        OFFSET_RECORD r(pass);
        r->maskOffDistortion = c.maskOff;
        object.geom = c.geom;
        const DRAW d = Build(&*r, tvxtest::KindBlock(vidBLOCK_DUDV));
        EXPECT_EQ(Own(d), c.own);
        // Only departures from the defaults are listed, so the masking row has no alphaBlend
        // entry: the code 2 checked below is the default itself.
        EXPECT_EQ(d.changes, c.state);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), c.streams);
        EXPECT_EQ(d.flags, 8);
        EXPECT_FALSE(d.Has("DISTORTION_UNCOMPRESSED_NM"));
        // Source alpha written (the driver's default code 2) when masking.
        EXPECT_EQ(d.state.alphaBlend, c.maskOff ? 2 : 1);
    }
}

TEST_F(PassDistort, OffsetsRegisterAndNormalMap)
{
    m3dOBJECT* faded = Instance();
    faded->geom->opacity = 0.5f;
    // NaN makes every ordered comparison false, so a limit written as a plain less-than test would
    // let it through to the register. The row expects it to end at 1000 like the other unusable
    // fades.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float fade;
        bool withInstance;
        // The first value is scale times opacity, 3 * 0.5 = 1.5, and the second is one over the
        // fade distance, 1 / 4 = 0.25. Distances under 0.001 count as 0.001, so 0.0009 gives 1000
        // and not about 1111.
        Floats c20;
    } cases[] = {
        {"a fade of 4", 4, true, {1.5f, 0.25f, 0, 0}},
        {"a fade of 0", 0, true, {1.5f, 1000, 0, 0}},
        {"a fade just below the shortest", 0.0009f, true, {1.5f, 1000, 0, 0}},
        {"a negative fade", -2, true, {1.5f, 1000, 0, 0}},
        {"not a number", nan, true, {1.5f, 1000, 0, 0}},
        // Without an instance the opacity counts 1.
        {"no instance", 4, false, {3, 0.25f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OFFSET_RECORD r(pass);
        r->scale = 3;
        r->fadeDist = c.fade;
        r->texNM.Assign(Make("ripples_nm"));
        Constants(&*r, c.withInstance ? faded : nullptr, tvxtest::KindBlock(vidBLOCK_DUDV));
        const Floats c20 = VS(20);
        // Stops the test if the register was not loaded, since the loop below indexes four values.
        ASSERT_EQ(c20.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c20[i], c.c20[i], 1e-3f) << i;
        EXPECT_EQ(Binds(), (Names{"3:ripples_nm/3"}));
    }
    // A record with no normal map still makes its bind at sampler 3, with an empty name, instead
    // of skipping the sampler.
    OFFSET_RECORD empty(pass);
    Constants(&*empty, faded);
    EXPECT_EQ(Binds(), (Names{"3:/3"}));
}

TEST_F(PassDistort, RecordReadsWritesAndCompares)
{
    // Made before any read, because the fallback to the base name can only find a texture that
    // already exists.
    txmTEXTURE* normal = Make("glass_nm");
    OFFSET_RECORD fresh(pass);
    EXPECT_EQ(fresh->fadeDist, 10.0f);
    EXPECT_EQ(fresh->scale, 1.0f);
    // No "fadeDist": 0, loading 1000; "texNM" naming nothing: the base
    // name with "_nm".
    OFFSET_RECORD r(pass);
    ASSERT_TRUE(pass.ReadParams(&*r, tvxtest::KindParse("scale = 2\ntexNM = \"none\"\n"), nullptr, "glass"));
    EXPECT_EQ(r->fadeDist, 0.0f);
    EXPECT_EQ(r->texNM.Get(), normal);
    Constants(&*r);
    ASSERT_EQ(VS(20).size(), 4u);
    EXPECT_NEAR(VS(20)[1], 1000.0f, 1e-3f);
    // A missing "texNM": false, the fields before it read.
    OFFSET_RECORD partial(pass);
    EXPECT_FALSE(
        pass.ReadParams(&*partial, tvxtest::KindParse("fadeDist = 3\nmaskOffDistortion = true\n"), nullptr, "glass"));
    EXPECT_EQ(partial->fadeDist, 3.0f);
    EXPECT_EQ(partial->maskOffDistortion, 1);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    OFFSET_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // CompareParams returns nonzero for equal records and 0 for different ones, the reverse of
    // memcmp.
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    // The nearest float above 2, so a comparison with any tolerance would wrongly call the two
    // records equal.
    again->scale = 2.0000002f;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*r);
    ASSERT_EQ(collector.Count(), 1);
    EXPECT_EQ(collector.Get(0), normal);
}

}   // namespace
