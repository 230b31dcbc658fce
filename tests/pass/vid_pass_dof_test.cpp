// The depth-of-field pass: its record, key, render state and constants.
#include "engine/pass/vid_pass_dof.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using DOF_RECORD = tvxtest::KIND_RECORD<vidPASS_DOF_PARAMS>;

struct PassDof : tvxtest::PassKindDraw {
    PassDof() : tvxtest::PassKindDraw(*vidGetPassDof()) {}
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

// "pass" is required (false, the record as it was, without it); the other
// keys read as 0 and false when missing, not as the made record's values.
TEST_F(PassDof, TheSelectorIsRequiredTheRestReadsAsZero)
{
    DOF_RECORD made(pass);
    EXPECT_EQ(made->dist_far, 10000.0f);
    EXPECT_EQ(made->dist_focus, 200.0f);
    EXPECT_EQ(made->dist_near, -1000.0f);
    EXPECT_EQ(made->blendFactor, 0.8f);
    EXPECT_EQ(made->radius, 1.0f);

    DOF_RECORD r(pass);
    ASSERT_TRUE(r.Read("pass = \"MERGE\"\nmergeByBlend = true\n"));
    EXPECT_EQ(r->pass, vidDOF_MERGE);
    EXPECT_EQ(r->dist_far, 0.0f);
    EXPECT_EQ(r->dist_focus, 0.0f);
    EXPECT_EQ(r->dist_near, 0.0f);
    EXPECT_EQ(r->range_focus, 0.0f);
    EXPECT_EQ(r->blendFactor, 0.0f);
    EXPECT_EQ(r->radius, 0.0f);
    EXPECT_EQ(r->mergeByBlend, 1);
    EXPECT_EQ(r->applyVignetteBlur, 0);
    // Zero distances: a = 0, the range term 1 / 0.001.
    Constants(&*r);
    tvxtest::ExpectKindRow(PS(40), {0.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_EQ(PS(41).size(), 4u);
    EXPECT_NEAR(PS(41)[0], 1000.0f, 1e-3f);

    ASSERT_TRUE(r.Read("pass = \"blur_x\"\n"));
    EXPECT_EQ(r->pass, vidDOF_BLUR_H);
    ASSERT_TRUE(r.Read("pass = \"blur\"\n"));
    EXPECT_EQ(r->pass, vidDOF_BLUR);

    DOF_RECORD untouched(pass);
    EXPECT_FALSE(untouched.Read("dist_far = 5\nradius = 3\n"));
    EXPECT_EQ(untouched->dist_far, 10000.0f);
    EXPECT_EQ(untouched->radius, 1.0f);
}

// The merge's a is the smaller of the far distance and the focus end; the
// near distance loads nowhere; the blurred image's share of its target
// beside them.
TEST_F(PassDof, TheMergeLoadsTheDistancesByTheNearerOfFarAndFocusEnd)
{
    const struct {
        float far, focus, range;
        float a, inverse;
    } cases[] = {
        {100.0f, 40.0f, 20.0f, 60.0f, 1.0f / 40.001f},
        {100.0f, 40.0f, 80.0f, 100.0f, 1000.0f},
        {100.0f, 40.0f, 60.0f, 100.0f, 1000.0f},   // equal: the far distance
        {10000.0f, 200.0f, 0.0f, 200.0f, 1.0f / 9800.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.far) + " " + std::to_string(c.focus) + " " + std::to_string(c.range));
        vidPASS_DOF_PARAMS p;
        p.pass = vidDOF_MERGE;
        p.dist_far = c.far;
        p.dist_focus = c.focus;
        p.range_focus = c.range;
        p.dist_near = 12345.0f;
        p.blendFactor = 0.25f;
        p.fullscreenBlur = 0.5f;
        p.blurredScale[0] = 0.5f;
        p.blurredScale[1] = 0.25f;
        Constants(&p);
        tvxtest::ExpectKindRow(PS(40), {c.far, c.a, 0.0f, 0.25f});
        ASSERT_EQ(PS(41).size(), 4u);
        EXPECT_NEAR(PS(41)[0], c.inverse, c.inverse * 1e-5f);
        EXPECT_EQ(PS(41)[1], 0.5f);
        EXPECT_EQ(PS(41)[2], 0.5f);
        EXPECT_EQ(PS(41)[3], 0.25f);
        EXPECT_TRUE(VS(20).empty());
        EXPECT_EQ(driver->writes.size(), 1u);
        EXPECT_TRUE(driver->binds.empty());
    }
}

// The blur steps load the radius and their source image's bound and share
// (by default a bound no coordinate passes), into vertex c20 alone.
TEST_F(PassDof, TheBlurStepsLoadTheRadiusAndTheImageBound)
{
    for (uint8_t step : {vidDOF_BLUR_H, vidDOF_BLUR_V, vidDOF_BLUR})
        for (bool region : {false, true}) {
            SCOPED_TRACE(std::to_string(step) + (region ? " region" : ""));
            vidPASS_DOF_PARAMS p;
            p.pass = step;
            p.radius = 2.5f;
            if (region) {
                p.sourceEnd[0] = 0.25f;
                p.sourceEnd[1] = 0.375f;
                p.sourceShare = 0.5f;
            }
            Constants(&p);
            if (region)
                tvxtest::ExpectKindRow(VS(20), {2.5f, 0.25f, 0.375f, 0.5f});
            else
                tvxtest::ExpectKindRow(VS(20), {2.5f, 2.0f, 2.0f, 0.0f});
            EXPECT_EQ(driver->writes.size(), 1u);
            EXPECT_TRUE(driver->binds.empty());
        }
}

// Each step its define; the merge's four flags only in the merge, which
// blends premultiplied with mergeByBlend; depth, culling and gamma writes
// off throughout.
TEST_F(PassDof, TheStepChoosesTheDefinesAndOnlyTheBlendingMergeBlends)
{
    const Strings noDepth = {"zWrite=0", "zTest=0", "cull=0", "gammaWrite=0"};
    const Strings blends = {"zWrite=0", "zTest=0", "cull=0", "blend=7", "alphaBlend=0", "gammaWrite=0"};
    const struct {
        const char* text;
        Strings own;
        Strings changes;
    } cases[] = {
        {"pass = \"blur_h\"\nmergeMotionBlur = true\napplyVignetteFade = true\n", {"DOF_PASS_BLUR_H"}, noDepth},
        {"pass = \"blur_v\"\nmergeByBlend = true\n", {"DOF_PASS_BLUR_V"}, noDepth},
        {"pass = \"blur\"\nmergeByBlend = true\napplyVignetteBlur = true\n", {"DOF_PASS_BLUR"}, noDepth},
        {"pass = \"merge\"\n", {"DOF_PASS_MERGE"}, noDepth},
        {"pass = \"merge\"\nmergeByBlend = true\n", {"DOF_PASS_MERGE", "DOF_MERGE_BY_BLEND"}, blends},
        {"pass = \"merge\"\nmergeMotionBlur = true\napplyVignetteFade = true\napplyVignetteBlur = true\n",
         {"DOF_PASS_MERGE", "DOF_MERGE_MOTION_BLUR", "DOF_APPLY_VIGNETTE_FADE", "DOF_APPLY_VIGNETTE_BLUR"},
         noDepth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DOF_RECORD r(pass);
        ASSERT_TRUE(r.Read(c.text));
        const DRAW d = Build(&*r);
        EXPECT_EQ(Own(d), c.own);
        EXPECT_EQ(d.changes, c.changes);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "00000001 00000010");
        EXPECT_EQ(d.flags, 0);
    }
}

// A blur of radius exactly 1 (its taps on texel centres) takes the
// texel-pair variant; any other radius, and the merge, do not.
TEST_F(PassDof, OnlyABlurOfRadiusOneReadsItsTapsInTexelPairs)
{
    const struct {
        const char* text;
        Strings own;
    } cases[] = {
        {"pass = \"blur_h\"\nradius = 1\n", {"DOF_PASS_BLUR_H", "DOF_BLUR_TEXEL_PAIRS"}},
        {"pass = \"blur_v\"\nradius = 1\n", {"DOF_PASS_BLUR_V", "DOF_BLUR_TEXEL_PAIRS"}},
        {"pass = \"blur_h\"\nradius = 2\n", {"DOF_PASS_BLUR_H"}},
        {"pass = \"blur_v\"\nradius = 0.5\n", {"DOF_PASS_BLUR_V"}},
        {"pass = \"blur_h\"\nradius = 1.001\n", {"DOF_PASS_BLUR_H"}},
        {"pass = \"blur\"\nradius = 1\n", {"DOF_BLUR_TEXEL_PAIRS", "DOF_PASS_BLUR"}},
        {"pass = \"blur\"\nradius = 1.2\n", {"DOF_PASS_BLUR"}},
        {"pass = \"merge\"\nradius = 1\n", {"DOF_PASS_MERGE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DOF_RECORD r(pass);
        ASSERT_TRUE(r.Read(c.text));
        EXPECT_EQ(Own(Build(&*r)), c.own);
    }
}

// The scene pipeline's tone-mapping merge: its define, and sRGB reads and
// writes left on (it reads the scene decoded and writes the final image
// encoded, as the tone map does); the blurred image decoded in the shader
// only by that merge, not by one that blends onto the frame. Records
// differing in either flag compare unequal.
TEST_F(PassDof, TheToneMappingMergeReadsAndWritesSrgb)
{
    const Strings merge = {"zWrite=0", "zTest=0", "cull=0"};
    const Strings blending = {"zWrite=0", "zTest=0", "cull=0", "blend=7", "alphaBlend=0", "gammaWrite=0"};
    const struct {
        bool byBlend;
        bool decodeBlurred;
        bool encode;
        Strings own;
        Strings changes;
    } cases[] = {
        {false, false, false, {"DOF_PASS_MERGE", "DOF_TONE_MAP_FRAME"}, merge},
        {false, true, false, {"DOF_PASS_MERGE", "DOF_TONE_MAP_FRAME", "DOF_DECODE_BLURRED"}, merge},
        // Encoding itself, the merge draws without sRGB writes.
        {false,
         true,
         true,
         {"DOF_PASS_MERGE", "DOF_TONE_MAP_FRAME", "DOF_DECODE_BLURRED", "DOF_ENCODE_SRGB"},
         {"zWrite=0", "zTest=0", "cull=0", "gammaWrite=0"}},
        {true, false, false, {"DOF_PASS_MERGE", "DOF_MERGE_BY_BLEND"}, blending},
        {true, true, false, {"DOF_PASS_MERGE", "DOF_MERGE_BY_BLEND"}, blending},
        // The blending merge writes no final image: nothing to encode.
        {true, true, true, {"DOF_PASS_MERGE", "DOF_MERGE_BY_BLEND"}, blending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.byBlend ? "blending" : "writing") + (c.decodeBlurred ? ", decoding" : "") +
                     (c.encode ? ", encoding" : ""));
        vidPASS_DOF_PARAMS p;
        p.pass = vidDOF_MERGE;
        p.mergeByBlend = c.byBlend ? 1 : 0;
        p.toneMapFrame = 1;
        p.decodeBlurred = c.decodeBlurred ? 1 : 0;
        p.encodeOutput = c.encode ? 1 : 0;
        const DRAW d = Build(&p);
        EXPECT_EQ(Own(d), c.own);
        EXPECT_EQ(d.changes, c.changes);
    }
    vidPASS_DOF_PARAMS plain, folded, decoding;
    plain.pass = folded.pass = decoding.pass = vidDOF_MERGE;
    folded.toneMapFrame = decoding.toneMapFrame = 1;
    decoding.decodeBlurred = 1;
    EXPECT_EQ(pass.CompareParams(&plain, &folded), 0);
    EXPECT_EQ(pass.CompareParams(&folded, &decoding), 0);
    EXPECT_NE(pass.CompareParams(&folded, &folded), 0);
    vidPASS_DOF_PARAMS encoding = decoding;
    encoding.encodeOutput = 1;
    EXPECT_EQ(pass.CompareParams(&decoding, &encoding), 0);
}

// Every field compares exactly, the near distance too although no constant
// takes it; what is written reads back.
TEST_F(PassDof, EveryFieldComparesAndWritesBack)
{
    const struct {
        const char* what;
        void (*change)(vidPASS_DOF_PARAMS&);
    } cases[] = {
        {"near", [](vidPASS_DOF_PARAMS& p) { p.dist_near = -999.99994f; }},
        {"far", [](vidPASS_DOF_PARAMS& p) { p.dist_far = 10000.001f; }},
        {"range", [](vidPASS_DOF_PARAMS& p) { p.range_focus = 1e-7f; }},
        {"full-screen blur", [](vidPASS_DOF_PARAMS& p) { p.fullscreenBlur = 1.0f; }},
        {"step", [](vidPASS_DOF_PARAMS& p) { p.pass = vidDOF_MERGE; }},
        {"blur vignette", [](vidPASS_DOF_PARAMS& p) { p.applyVignetteBlur = 1; }},
    };
    const vidPASS_DOF_PARAMS plain;
    EXPECT_NE(pass.CompareParams(&plain, &plain), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vidPASS_DOF_PARAMS x;
        c.change(x);
        EXPECT_EQ(pass.CompareParams(&x, &plain), 0);

        psSECTION written;
        written.Create();
        ASSERT_TRUE(pass.WriteParams(written, &x));
        DOF_RECORD back(pass);
        ASSERT_TRUE(pass.ReadParams(&*back, written, nullptr, ""));
        EXPECT_NE(pass.CompareParams(&*back, &x), 0);
    }
}

}   // namespace
