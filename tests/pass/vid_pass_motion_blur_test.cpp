// The motion-blur pass: its record, key, streams and render state; it loads
// nothing itself.
#include "engine/pass/vid_pass_motion_blur.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using MOTION_BLUR_RECORD = tvxtest::KIND_RECORD<vidPASS_MOTION_BLUR_PARAMS>;

struct PassMotionBlur : tvxtest::PassKindDraw {
    PassMotionBlur() : tvxtest::PassKindDraw(*vidGetPassMotionBlur()) {}
};

// The step picks the define and the stream word; visualise counts only in
// the blur step; opaque, no depth, culling or gamma writes; no constants.
TEST_F(PassMotionBlur, TheStepChoosesDefineAndStreamsAndNothingIsLoaded)
{
    // Row one sets visualise in the prepare step and still expects the step's define alone. The
    // last row names no known step: "blur" matches neither name, so it reads as the first value
    // and expects the same result as "lowres_prepare". The blur step's stream word 0000c030 is the
    // prepare step's 00000010 with bits 0x20, 0x4000 and 0x8000 added.
    const struct {
        const char* text;
        Strings own;
        const char* streams;
    } cases[] = {
        {"pass = \"lowres_prepare\"\nvisualise = true\n", {"MOTION_BLUR_PASS_LOWRES_PREPARE"}, "00000001 00000010"},
        {"pass = \"LowRes_Blur\"\n", {"MOTION_BLUR_PASS_LOWRES_BLUR"}, "00000001 0000c030"},
        {"pass = \"lowres_blur\"\nvisualise = true\n",
         {"MOTION_BLUR_PASS_LOWRES_BLUR", "MOTION_BLUR_VISUALISE"},
         "00000001 0000c030"},
        {"pass = \"blur\"\n", {"MOTION_BLUR_PASS_LOWRES_PREPARE"}, "00000001 00000010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MOTION_BLUR_RECORD r(pass);
        ASSERT_TRUE(r.Read(c.text));
        const DRAW d = Build(&*r);
        Strings own;
        // Only names starting with MOTION_BLUR_ are kept, so defines that come from the platform
        // or the shared code do not enter the comparison.
        for (const std::string& name : d.defines)
            if (name.rfind("MOTION_BLUR_", 0) == 0)
                own.push_back(name);
        EXPECT_EQ(own, c.own);
        EXPECT_EQ(tvxtest::StreamWords(d.streams), c.streams);
        EXPECT_EQ(d.changes, (Strings{"zWrite=0", "zTest=0", "cull=0", "gammaWrite=0"}));
        EXPECT_EQ(d.flags, 0);

        Constants(&*r);
        // The instance constants run after the pass constants and before the checks, so the empty
        // lists cover both calls.
        pass.SetInstanceConstants(*driver, nullptr, d.key, vidRENDER_BLOCK{}, object, 0, &*r);
        EXPECT_TRUE(driver->writes.empty());
        EXPECT_TRUE(driver->binds.empty());
        EXPECT_TRUE(driver->resets.empty());
    }
}

// "pass" is required; both fields compare and write back.
TEST_F(PassMotionBlur, TheSelectorIsRequiredAndTheRecordWritesBack)
{
    MOTION_BLUR_RECORD r(pass);
    r->visualise = 1;
    // The section holds "visualise" but no "pass". The field keeps its 1, which shows that the
    // read ends at the missing key before it reaches "visualise".
    EXPECT_FALSE(r.Read("visualise = false\n"));
    EXPECT_EQ(r->visualise, 1);

    vidPASS_MOTION_BLUR_PARAMS p;
    p.pass = vidMOTION_BLUR_LOWRES_BLUR;
    p.visualise = 1;
    const vidPASS_MOTION_BLUR_PARAMS plain;
    // CompareParams answers 0 for records that differ and non-zero for equal ones.
    EXPECT_EQ(pass.CompareParams(&p, &plain), 0);
    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &p));
    MOTION_BLUR_RECORD back(pass);
    ASSERT_TRUE(pass.ReadParams(&*back, written, nullptr, ""));
    EXPECT_NE(pass.CompareParams(&*back, &p), 0);
    // Only visualise differs now, so this 0 shows the field counts on its own.
    back->visualise = 0;
    EXPECT_EQ(pass.CompareParams(&*back, &p), 0);
}

}   // namespace
