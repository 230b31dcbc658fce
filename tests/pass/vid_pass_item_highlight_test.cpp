// The item highlight pass: the elapsed time and its wrap-around, the
// fade-in, pulse and sweep of the cycle, the sweep plane over the object's
// box, the colour under the camera's highlight shift, the variant that
// draws it, its key and state, and its record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/pass/vid_pass_item_highlight.h"
#include "engine/postproc/gsr_hdr_state.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_resource_collector.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using HIGHLIGHT_RECORD = tvxtest::KIND_RECORD<vidPASS_ITEM_HIGHLIGHT_PARAMS>;
using Names = std::vector<std::string>;

struct PassItemHighlight : tvxtest::PassKindDraw {
    PassItemHighlight() : PassKindDraw(*vidGetPassItemHighlight()) {}
    // The game time and the HDR state are global, so they are put back to their defaults here;
    // otherwise the last values set by one test would reach the next.
    void TearDown() override
    {
        gsFRAME_STATE::SetGameTime(0.0f);
        gsrSetHdrState(gsrHDR_STATE());
        PassKindDraw::TearDown();
    }
    // The game time at which T milliseconds have passed since a start at 0
    // (half a millisecond on, so that the truncation lands on T).
    static float TimeAt(uint32_t t) { return (float(t) + 0.5f) / 1000.0f; }
};

TEST(ItemHighlightElapsed, CountsMillisecondsAndWrapsWhereTheCountOverflows)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The count is the time since the start in milliseconds, scaled by the speed and cut to a
    // whole number: (2.5 - 2) * 1000 * 2 = 1000. For the start 10 s ahead, 2^32 - 10000 is
    // 4294957296, and the expected 4294957312 is that count rounded to a float, whose steps are
    // 256 at this size.
    const struct {
        const char* what;
        float start, game, speed;
        uint32_t elapsed;
    } cases[] = {
        {"130 ms", 0, 0.1305f, 1, 130},
        {"from a later start", 2, 2.5f, 1, 500},
        {"twice the speed", 2, 2.5f, 2, 1000},
        {"speed 0", 1, 7, 0, 0},
        // A start in the future: the unsigned count wraps.
        {"a start 10 s ahead", 10, 0, 1, 4294957312u},
        // Past 2^31 ms of game time the 32-bit truncation would overflow.
        {"2.2e6 s of game time", 0, 2.2e6f, 1, 2200000000u},
        {"past 2^32 ms, reduced modulo 2^32", 0, 5e6f, 1, 705032704u},
        {"a game time that is not a number", 0, nan, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vidItemHighlightElapsed(c.start, c.game, c.speed), c.elapsed) << c.what;
    // Beyond the 64-bit range: a defined count, no overflow.
    (void)vidItemHighlightElapsed(-3e38f, 3e38f, 3e38f);
}

TEST_F(PassItemHighlight, FadePulseAndSweepOverTheCycle)
{
    HIGHLIGHT_RECORD r(pass);
    // The cycle lasts 900 ms. Brightness is a fade-in, (t / 260) squared until 260 ms, times a
    // pulse. The pulse climbs from 0.1 at phase 160 to 0.7 at 360 as 0.1 + 0.6 * ((phase - 160) /
    // 200) squared, then falls with the cube of (1060 - phase) / 700. At 260 ms the fade is 1 and
    // the pulse 0.1 + 0.6 * 0.25 = 0.25.
    const struct {
        uint32_t t;
        // The sweep runs between phases 20 and 470, both ends excluded, and its position is (phase
        // - 20) / 450. Its strength follows the fade-in, then drops in a line from 1 at 420 to 0
        // at 470, so 445 gives 0.5. The fade uses the elapsed time and not the phase: at 1060 ms
        // the phase is 160, yet the strength is a full 1.
        float brightness, sweep, position;
    } cases[] = {
        {0, 0, 0, 0},
        {20, 0.1f * (20 / 260.0f) * (20 / 260.0f), 0, 0},
        {21, 0.1f * (21 / 260.0f) * (21 / 260.0f), (21 / 260.0f) * (21 / 260.0f), 1 / 450.0f},
        {130, 0.025f, 0.25f, 110 / 450.0f},
        {260, 0.25f, 1, 240 / 450.0f},
        {360, 0.7f, 1, 340 / 450.0f},
        {420, 0.6f * std::pow(640 / 700.0f, 3.0f) + 0.1f, 1, 400 / 450.0f},
        {445, 0.6f * std::pow(615 / 700.0f, 3.0f) + 0.1f, 0.5f, 425 / 450.0f},
        {469, 0.6f * std::pow(591 / 700.0f, 3.0f) + 0.1f, 0.02f, 449 / 450.0f},
        {470, 0.6f * std::pow(590 / 700.0f, 3.0f) + 0.1f, 0, 0},
        {899, 0.6f * std::pow(161 / 700.0f, 3.0f) + 0.1f, 0, 0},
        {1060, 0.1f, 1, 140 / 450.0f},   // phase 160
    };
    m3dOBJECT* o = Instance();
    // The third axis is the longest, so a plane that is in use has a nonzero third component,
    // which the check at the end of the loop looks at.
    o->geom->desc->bounds = m3dBOX{{0, 0, 0}, {1, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // The time must be set before Constants, which works out the cycle from it.
        gsFRAME_STATE::SetGameTime(TimeAt(c.t));
        Constants(&*r, o);
        tvxtest::ExpectKindRow(PS(40), {c.brightness, c.sweep, c.position, 2});
        // Outside the sweep the plane is zero.
        const std::vector<float> plane = VS(20);
        ASSERT_EQ(plane.size(), 4u);
        EXPECT_EQ(plane[2] != 0.0f, c.position != 0.0f);
    }

    // Speed 0 keeps the time at 0: dark whatever the game time.
    r->highlightSpeed = 0;
    gsFRAME_STATE::SetGameTime(100.3f);
    Constants(&*r, o);
    tvxtest::ExpectKindRow(PS(40), {0, 0, 0, 2});

    // A start 10 s in the future: complete fade, phase 712 of the wrapped
    // count.
    r->highlightSpeed = 1;
    gsFRAME_STATE::SetGameTime(0);
    // The third object parameter is the start time in seconds. The count of 4294957312 leaves 712
    // when divided by 900, which is past the sweep, so strength and position are 0.
    o->geom->objectParams[2] = 10;
    Constants(&*r, o);
    tvxtest::ExpectKindRow(PS(40), {0.6f * std::pow(348 / 700.0f, 3.0f) + 0.1f, 0, 0, 2});
}

TEST_F(PassItemHighlight, TheSweepPlaneFollowsTheLongestAxis)
{
    HIGHLIGHT_RECORD r(pass);
    // At 300 ms the fade-in is over and the sweep is running, so the plane is not zeroed.
    gsFRAME_STATE::SetGameTime(TimeAt(300));
    const struct {
        const char* what;
        m3dBOX box;
        // The plane maps the longest axis of the box to the range 0.5 to 1: its factor is 1 / (2 *
        // length) and its offset 0.5 - min / (2 * length). From -1 to 5 the length is 6, so the
        // factor is 1/12 and the offset 7/12, which gives 0.5 at -1 and 1 at 5.
        std::vector<float> plane;
    } cases[] = {
        {"longest first", {{-1, 0, 0}, {5, 1, 1}}, {1 / 12.0f, 0, 0, 7 / 12.0f}},
        {"longest second", {{0, 2, 0}, {1, 6, 1}}, {0, 1 / 8.0f, 0, 2 / 8.0f}},
        {"longest third", {{1, 2, 3}, {3, 4, 9}}, {0, 0, 1 / 12.0f, 3 / 12.0f}},
        {"a cube: the third", {{0, 0, 0}, {2, 2, 2}}, {0, 0, 0.25f, 0.5f}},
    };
    m3dOBJECT* o = Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        o->geom->desc->bounds = c.box;
        Constants(&*r, o);
        const std::vector<float> plane = VS(20);
        ASSERT_EQ(plane.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(plane[size_t(i)], c.plane[size_t(i)], 4 * m3dRSQRT_ESTIMATE_ERROR) << i;
    }
    // Without an instance: start time 0, no box, the plane zero.
    Constants(&*r, nullptr);
    tvxtest::ExpectKindRow(VS(20), {0, 0, 0, 0});
    // The game time is still 300 ms, so the pulse is 0.1 + 0.6 * (140 / 200) squared and the
    // position (300 - 20) / 450.
    tvxtest::ExpectKindRow(PS(40), {0.6f * 0.49f + 0.1f, 1, 280 / 450.0f, 2});
}

TEST_F(PassItemHighlight, TheCameraShiftTurnsTheColourRed)
{
    HIGHLIGHT_RECORD r(pass);
    r->highlightColor[0] = 0.2f;
    r->highlightColor[1] = 0.4f;
    r->highlightColor[2] = 0.6f;
    r->highlightColor[3] = 1;
    r->highlightIntensity = 0.5f;
    r->NM.Assign(Make("item_nm"));
    object.mtl.base.tex.Assign(Make("item"));
    const struct {
        float shift;
        // Unshifted, c41 is colour * intensity * 10, so 0.2 * 0.5 * 10 = 1 for red. A full shift
        // gives pure red of intensity * 10 = 5, and a shift of 0.5 lies halfway: (1 + 5) / 2 = 3,
        // then 1 and 1.5. The fourth value is 0.12 throughout and does not follow the alpha of 1.
        std::vector<float> c41;
    } cases[] = {
        {0, {1, 2, 3, 0.12f}},
        {1, {5, 0, 0, 0.12f}},
        {0.5f, {3, 1, 1.5f, 0.12f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        gsrHDR_STATE state;
        state.cameraHighlightShift[0] = c.shift;
        gsrSetHdrState(state);
        Constants(&*r, Instance());
        tvxtest::ExpectKindRow(PS(41), {c.c41[0], c.c41[1], c.c41[2], c.c41[3]});
        EXPECT_EQ(Binds(), (Names{"3:item/0", "4:item_nm/0"}));
    }
    // Camera 0 still has the shift 0.5 from the last row, so these zeros come from the range check
    // on the index and not from a cleared state.
    EXPECT_EQ(gsrGetCameraHighlightShift(-1), 0.0f);
    EXPECT_EQ(gsrGetCameraHighlightShift(gsrHDR_CAMERA_COUNT), 0.0f);
}

TEST_F(PassItemHighlight, OnlyTheMarkedVariantDrawsAdditively)
{
    HIGHLIGHT_RECORD r(pass);
    for (uint8_t variant : {0, 1, 2, 3}) {
        vidRENDER_BLOCK block;
        block.variant = variant;
        // The flags start at 7 so that a call that left them alone would be noticed. Odd variants
        // must give 0 and even ones 1.
        uint8_t extra = 7;
        pass.GetExtraFlags(extra, block, object, 0, vidPASS_PLATFORM(), &*r);
        EXPECT_EQ(extra, (variant & 1) ? 0 : 1) << int(variant);
    }
    const struct {
        const char* base;
        const char* usage;
        uint8_t flags;
        // Bases with usage MT or MAK turn on USE_DIFFUSE_ALPHA; MD and no base at all do not. MAK
        // also changes the flags from 1 to 17, but never sets the shared alpha-kill define.
        bool diffuseAlpha;
    } cases[] = {
        {nullptr, "", 1, false},
        {"plain", "MD", 1, false},
        {"glass", "MT", 1, true},
        {"fence", "MAK", 17, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        object.mtl.base.tex.Assign(c.base ? Make({c.base, c.usage}) : nullptr);
        object.geom = vidPASS_GEOM_NORM_IN_VERT4 | vidPASS_GEOM_COMPR_NORM;
        const DRAW d = Build(&*r);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.Has("USE_DIFFUSE_ALPHA"), c.diffuseAlpha);
        EXPECT_FALSE(d.Has("COMMON_ALPHA_KILL"));
        EXPECT_EQ(d.changes, (Names{"zWrite=0", "blend=5", "alphaBlend=4"}));
        EXPECT_EQ(tvxtest::StreamWords(d.streams), "0000a001 00000010");
    }
}

TEST_F(PassItemHighlight, RecordReadsWritesAndCompares)
{
    // This texture has to exist before the read, which finds it by adding "_nm" to the base name
    // "sword".
    txmTEXTURE* nm = Make("sword_nm");
    HIGHLIGHT_RECORD fresh(pass);
    EXPECT_EQ(fresh->highlightIntensity, 1.0f);
    EXPECT_EQ(fresh->highlightSpeed, 1.0f);
    // Missing floats read 0; "NM" naming nothing: the base name with "_nm".
    HIGHLIGHT_RECORD r(pass);
    ASSERT_TRUE(pass.ReadParams(&*r, tvxtest::KindParse("highlightColor = [255, 51, 102, 255]\nNM = \"none\"\n"),
                                nullptr, "sword"));
    EXPECT_EQ(r->highlightIntensity, 0.0f);
    EXPECT_EQ(r->highlightSpeed, 0.0f);
    EXPECT_EQ(r->NM.Get(), nm);
    // The text gives alpha first and the record keeps it last: 51 / 255 = 0.2 becomes element 0,
    // and the leading 255 becomes element 3.
    EXPECT_NEAR(r->highlightColor[0], 0.2f, 1e-6f);
    EXPECT_NEAR(r->highlightColor[3], 1.0f, 1e-6f);
    HIGHLIGHT_RECORD partial(pass);
    // The colour and "NM" are both absent, so the read fails, but the speed has already been
    // stored by then.
    EXPECT_FALSE(partial.Read("highlightSpeed = 3\n"));
    EXPECT_EQ(partial->highlightSpeed, 3.0f);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*r));
    HIGHLIGHT_RECORD again(pass);
    ASSERT_TRUE(pass.ReadParams(&*again, written, nullptr, ""));
    // The write puts out the colour as the record holds it, from 0 to 1, and the read divides by
    // 255 once more. The loop below scales it back before the records are compared.
    EXPECT_NEAR(again->highlightColor[1], 0.4f / 255.0f, 1e-9f);
    for (float& c : again->highlightColor)
        c *= 255.0f;
    EXPECT_NE(pass.CompareParams(&*r, &*again), 0);
    // The blue channel is 1 here, and a shift of 2e-6 is already enough to make the records
    // differ.
    again->highlightColor[2] += 2e-6f;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);
    pass.CopyParams(&*again, &*r);
    // After the fresh copy the speed is the one difference, 1e-30 against 0, and even that counts.
    again->highlightSpeed = 1e-30f;
    EXPECT_EQ(pass.CompareParams(&*r, &*again), 0);
    vidRESOURCE_COLLECTOR collector;
    pass.CollectResources(collector, &*r);
    ASSERT_EQ(collector.Count(), 1);
    EXPECT_EQ(collector.Get(0), nm);
}

}   // namespace
