// The fade library: fades read from "effect_fade_lib", the fades built
// towards and from a colour, and the three stops, always on both slots.
#include <gtest/gtest.h>

#include "engine/fx/cam_fade_lib.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"

namespace {

// The tests index these fades by their order here: flash is 0 and blank is 1. The curve text is a
// list of time;value keys, so flash runs from opacity 1 at time 0 down to 0 at 0.5, and its
// duration is the time of its last key. blank leaves out colour and curve so that the defaults can
// be checked.
constexpr const char* kFadeLibrary =
    "effect_fade_lib {\n"
    "  flash { color = [255, 128, 0, 255]\n opacity = \"0;1|0.5;0\"\n isPause = true }\n"
    "  blank { isKeep = true }\n"
    "}\n";

// The post-processing object and the fade library are both reached through global functions and
// outlive a test, so each test resets the first and reads the library anew, before and after its
// body.
class CamFadeLib : public testing::Test {
protected:
    void SetUp() override
    {
        gsrGetPostProc().Reset();
        FadeLibRead(m_loader.ParseText(dsSTRING(kFadeLibrary), "x", "", "mem"));
    }
    void TearDown() override
    {
        gsrGetPostProc().Reset();
        FadeLibRead(psSECTION());
    }
    // Returns a copy of the slot's record. EXPECT is used because ASSERT needs a function
    // returning void, so a missing record fails the test but still hands back default parameters.
    static gsrPP_FADE_PARAMS Sent(int32_t slot)
    {
        gsrPP_FADE_PARAMS sent;
        EXPECT_TRUE(gsrGetPostProc().GetRecord(slot, sent));
        return sent;
    }
    static bool Pending(int32_t slot) { return gsrGetPostProc().GetFlags(PP_FADE, slot) & gsrPP_STATE_PENDING; }
    static bool Stopping(int32_t slot) { return gsrGetPostProc().GetFlags(PP_FADE, slot) & gsrPP_STATE_STOPPING; }
    psLOADER m_loader;
};

TEST_F(CamFadeLib, FadesReadTheirColourOverTwoFiftyFiveAndTheirCurve)
{
    ASSERT_EQ(FadeLibFades().Count(), 2);
    const gsrPP_FADE_PARAMS& flash = FadeLibFades()[0];
    // The library text holds 0 to 255: 128 / 255 = 0.50196.
    const float colour[4] = {1.0f, 0.50196f, 0.0f, 1.0f};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(flash.color[c], colour[c], 0.00001f) << c;
    EXPECT_TRUE(flash.isPause);
    EXPECT_FALSE(flash.isKeep);
    EXPECT_FLOAT_EQ(flash.duration, 0.5f);

    // Without "opacity": one key (0, 0), duration 0.
    const gsrPP_FADE_PARAMS& blank = FadeLibFades()[1];
    EXPECT_TRUE(blank.isKeep);
    ASSERT_TRUE(blank.opacity);
    EXPECT_EQ(blank.opacity->GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(blank.opacity->Evaluate(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(blank.duration, 0.0f);
}

TEST_F(CamFadeLib, ANamedFadeGoesToBothSlotsAndAnUnknownOneNowhere)
{
    CameraFade("nothing");
    // This has to come before "flash" is started, since afterwards slot 0 is pending anyway.
    EXPECT_FALSE(Pending(0));
    CameraFade("flash");
    for (int32_t slot : {0, 1}) {
        EXPECT_TRUE(Pending(slot)) << slot;
        EXPECT_EQ(Sent(slot).name, dsSTRID("flash")) << slot;
    }
}

TEST_F(CamFadeLib, TimedFadesKeepTheirColourAsGivenAndStayUntilStopped)
{
    struct CASE {
        bool out;
        float atStart, atEnd;
    };
    // There is no reset between the two cases: the second fade has to replace the first one's
    // record on both slots.
    for (const CASE& c : {CASE{true, 0.0f, 1.0f}, CASE{false, 1.0f, 0.0f}}) {
        // The colour parts here are already 0 to 1, unlike those in the library text, so 0.5 must
        // come back as 0.5 and not be divided by 255.
        if (c.out)
            StartFadeOut(2.0f, 0.5f, 0.25f, 0.0f);
        else
            StartFadeIn(2.0f, 0.5f, 0.25f, 0.0f);
        for (int32_t slot : {0, 1}) {
            const gsrPP_FADE_PARAMS sent = Sent(slot);
            EXPECT_TRUE(Pending(slot));
            EXPECT_TRUE(sent.isKeep);
            EXPECT_FALSE(sent.isPause);
            EXPECT_FLOAT_EQ(sent.color[0], 0.5f);
            EXPECT_FLOAT_EQ(sent.color[1], 0.25f);
            EXPECT_FLOAT_EQ(sent.color[3], 1.0f);
            EXPECT_FLOAT_EQ(sent.duration, 2.0f);
            ASSERT_TRUE(sent.opacity);
            EXPECT_FLOAT_EQ(sent.opacity->Evaluate(0.0f), c.atStart) << c.out;
            EXPECT_FLOAT_EQ(sent.opacity->Evaluate(2.0f), c.atEnd) << c.out;
            EXPECT_FLOAT_EQ(sent.opacity->Evaluate(30.0f), c.atEnd) << "held after the end";
        }
    }
}

TEST_F(CamFadeLib, AnyStopEndsAnyFade)
{
    void (*const starts[])() = {[] { CameraFade("flash"); }, [] { StartFadeIn(1.0f); }, [] { StartFadeOut(1.0f); }};
    void (*const stops[])() = {&StopCameraFade, &StopFadeIn, &StopFadeOut};
    for (auto start : starts)
        for (auto stop : stops) {
            // Without this reset, the stopping flag left by the previous pair could satisfy the
            // checks of the next one.
            gsrGetPostProc().Reset();
            start();
            stop();
            for (int32_t slot : {0, 1}) {
                // No update runs between start and stop, so the stop itself must clear the pending
                // flag of a fade that has not begun.
                EXPECT_FALSE(Pending(slot));
                EXPECT_TRUE(Stopping(slot));
            }
        }
}

}   // namespace
