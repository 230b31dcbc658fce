// The post-processing effects seen through the store's update and the
// values they publish: depth of field, the blur and the vignette, motion
// and radial blur, the colour effects and the fade's pause.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/cam_fade_lib.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"
#include "engine/render/gsr_pp_dof.h"
#include "engine/render/gsr_pp_effects.h"
#include "engine/render/gsr_pp_motion.h"
#include "engine/render/gsr_pp_overlay.h"

namespace {

dsREF_COUNT_PTR<m3dSPL_LINEAR1D> Curve(const char* text)
{
    auto* curve = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
    EXPECT_TRUE(m3dSplineFromText(text, *curve)) << text;
    return dsREF_COUNT_PTR<m3dSPL_LINEAR1D>(curve);
}

dsREF_COUNT_PTR<m3dSPL_COLOR> Colour(float r, float g, float b, float a)
{
    auto* curve = new dsREF_OBJECT<m3dSPL_COLOR>();
    curve->SetKeyCount(2);
    curve->SetKey(0, 0.0f, m3dCOLOR{r, g, b, a});
    curve->SetKey(1, 100.0f, m3dCOLOR{r, g, b, a});
    return dsREF_COUNT_PTR<m3dSPL_COLOR>(curve);
}

class PostFxEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        gsFRAME_STATE::SetPendingMode(0);
        gsFRAME_STATE::ClearPendingMode(~0u);
        gsrPpCreateEffects(m_store);
    }
    void TearDown() override
    {
        gsrPpDestroyEffects(m_store);
        gsFRAME_STATE::ClearPendingMode(~0u);
    }
    // One frame of the store.
    void Frame(float dt, uint32_t mode = 0) { m_store.Update(mode, dt); }
    template <class T>
    T& Effect(gsrPP_KIND kind)
    {
        T* effect = dynamic_cast<T*>(m_store.GetEffect(kind));
        EXPECT_NE(effect, nullptr);
        return *effect;
    }
    bool Active(gsrPP_KIND kind, int32_t slot = 0) { return m_store.IsActive(kind, slot); }

    gsrPOSTPROC m_store;
};

}   // namespace

// --- depth of field, blur, vignette -----------------------------------------------------

TEST_F(PostFxEffects, DepthOfFieldPublishesItsDistancesAndOrdersThemForTheComposite)
{
    gsrPP_DOF_PARAMS dof;
    dof.distNear = 5.0f;
    dof.distFocus = 4.0f;
    dof.distFar = 3.0f;
    dof.rangeFocus = 2.0f;
    dof.blendFactor = 0.7f;
    m_store.SetEffect(1, dof);
    Frame(0.1f, gsrPP_MODE_PAUSE);   // it runs in pause
    EXPECT_FLOAT_EQ(m_store.GetOutputs(1).dofNear, 5.0f);
    EXPECT_FLOAT_EQ(m_store.GetOutputs(1).dofFocusStart, 5.0f);   // max(near, focus - range)
    EXPECT_EQ(m_store.GetOutputs(0).dofNear, 0.0f);

    const gsrPP_DOF::DISTANCES d = gsrPP_DOF::OrderedDistances(dof, true);
    EXPECT_EQ(d.nearDist, 5.0f);
    EXPECT_NEAR(d.focus, 5.0f + 1e-6f, 1e-6f);
    EXPECT_GT(d.focus, d.nearDist);
    EXPECT_GT(d.farDist, d.focus);
    EXPECT_NEAR(d.farDist, 5.0f + 2e-6f, 2e-6f);
    EXPECT_FLOAT_EQ(d.blend, 0.7f);
    EXPECT_EQ(gsrPP_DOF::OrderedDistances(dof, false).blend, 0.0f);
}

TEST_F(PostFxEffects, TheBlurRisesHoldsFallsAndStops)
{
    gsrPP_BLUR& blur = Effect<gsrPP_BLUR>(PP_BLUR);
    gsrPP_BLUR_PARAMS up;
    up.targetValue = 0.5f;
    up.transitionTime = 2.0f;
    m_store.SetEffect(0, up);
    const float expected[] = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.5f, 0.5f};
    for (float e : expected) {
        Frame(0.5f);
        EXPECT_NEAR(blur.GetCurrent(0), e, 1e-5f);
    }
    EXPECT_TRUE(Active(PP_BLUR));

    gsrPP_BLUR_PARAMS down;
    down.transitionTime = 1.0f;
    m_store.SetEffect(0, down);
    for (float e : {0.5f, 0.25f}) {
        Frame(0.5f);
        EXPECT_NEAR(blur.GetCurrent(0), e, 1e-5f);
    }
    Frame(0.5f);   // the transition to 0 is over: 0, and the stop follows
    EXPECT_EQ(blur.GetCurrent(0), 0.0f);
    Frame(0.5f);
    EXPECT_FALSE(Active(PP_BLUR));

    // Transition 0 jumps at once; a start value other than -1 is taken.
    gsrPP_BLUR_PARAMS jump;
    jump.startValue = 0.9f;
    jump.targetValue = 0.3f;
    m_store.SetEffect(0, jump);
    Frame(0.1f);
    EXPECT_NEAR(blur.GetCurrent(0), 0.3f, 1e-6f);

    // A curve is followed for its duration, then the blur stops at 0
    // whatever the target.
    gsrPP_BLUR_PARAMS curved;
    curved.curve = Curve("0;0|1;1");
    curved.curveDuration = 1.0f;
    curved.targetValue = 0.8f;
    m_store.SetEffect(0, curved);
    for (float e : {0.0f, 0.5f}) {
        Frame(0.5f);
        EXPECT_NEAR(blur.GetCurrent(0), e, 1e-5f);
    }
    Frame(0.5f);
    EXPECT_EQ(blur.GetCurrent(0), 0.0f);
    Frame(0.5f);
    EXPECT_FALSE(Active(PP_BLUR));
}

TEST_F(PostFxEffects, AVignetteWithoutTransitionShowsAndVanishesAtTheNextUpdate)
{
    gsrPP_VIGNETTE& vignette = Effect<gsrPP_VIGNETTE>(PP_VIGNETTE);
    gsrPP_VIGNETTE_PARAMS on;
    on.enable = true;
    m_store.SetEffect(0, on);
    Frame(0.1f);
    EXPECT_EQ(vignette.GetOutput(0).visibility, 1.0f);
    EXPECT_FLOAT_EQ(vignette.GetOutput(0).fadeSize, 1.5f);
    EXPECT_FLOAT_EQ(vignette.GetOutput(0).fade, 0.2f);
    EXPECT_FLOAT_EQ(vignette.GetOutput(0).blurSize, 2.0f);
    EXPECT_FLOAT_EQ(vignette.GetOutput(0).blur, 1.0f);

    // Fading out over a second: half way, half visible.
    gsrPP_VIGNETTE_PARAMS off;
    off.transTime = 1.0f;
    m_store.SetEffect(0, off);
    Frame(0.5f);
    Frame(0.5f);
    EXPECT_NEAR(vignette.GetOutput(0).visibility, 0.5f, 1e-6f);
    EXPECT_NEAR(vignette.GetOutput(0).fade, 0.2f * 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(vignette.GetOutput(0).blurSize, 2.0f);   // not scaled by the visibility

    off.transTime = 0.0f;
    m_store.SetEffect(0, off);
    Frame(0.1f);
    EXPECT_EQ(vignette.GetOutput(0).visibility, 0.0f);
    EXPECT_FALSE(Active(PP_VIGNETTE));
}

// --- motion and radial blur ---------------------------------------------------------------

namespace {

m3dMATR CameraAt(float x, float y, float z)
{
    m3dMATR m;
    m.SetIdentity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

}   // namespace

TEST_F(PostFxEffects, AStillCameraStopsBlurringOnceSpeedAndRotationSettle)
{
    gsrPP_MOTION_BLUR& motion = Effect<gsrPP_MOTION_BLUR>(PP_MOTION_BLUR);
    m_store.SetEffect(0, gsrPP_MOTION_BLUR_PARAMS{});
    const m3dMATR still = CameraAt(10.0f, 0.0f, 0.0f);
    int32_t frames = 0;
    bool blurs = true;
    float lastSpeed = 1e9f;
    while (blurs && frames < 100) {
        Frame(1.0f / 30.0f);
        blurs = motion.Prepare(0, still, 0);
        const gsrPP_MOTION_BLUR::HISTORY& h = motion.GetHistory(0);
        if (frames > 1) {
            EXPECT_LE(h.speed, lastSpeed) << frames;   // shrinks while it stands still
        }
        lastSpeed = h.speed;
        ++frames;
    }
    EXPECT_FALSE(blurs);
    EXPECT_GT(frames, 2);   // the first frames measure the jump from the origin
    const gsrPP_MOTION_BLUR::HISTORY& h = motion.GetHistory(0);
    EXPECT_LT(h.speed, 0.05f);
    EXPECT_LT(h.rotation, 0.001f);
    EXPECT_FALSE(motion.SawCameraCut());
}

TEST_F(PostFxEffects, CutsAreSeenOnlyInCinematicsWithAThresholdGrowingFarOut)
{
    gsrPP_MOTION_BLUR& motion = Effect<gsrPP_MOTION_BLUR>(PP_MOTION_BLUR);
    // Settles a camera at x, then jumps it by `jump` along x.
    auto cutAfterJump = [&](float x, float jump, uint32_t mode) {
        m_store.SetEffect(0, gsrPP_MOTION_BLUR_PARAMS{});
        for (int i = 0; i < 40; ++i) {
            Frame(1.0f / 30.0f);
            motion.Prepare(0, CameraAt(x, 0.0f, 0.0f), 0);
        }
        Frame(1.0f / 30.0f);
        motion.Prepare(0, CameraAt(x + jump, 0.0f, 0.0f), mode);
        return motion.SawCameraCut();
    };
    struct CASE {
        float x, jump;
        uint32_t mode;
        bool cut;
    };
    const CASE cases[] = {
        {0.0f, 5.0f, 0x10, true},      // over 4 units near the origin
        {0.0f, 3.0f, 0x10, false},     // under it
        {0.0f, 50.0f, 0, false},       // never without the cinematic bit
        {9000.0f, 5.0f, 0x10, true},   // (1 + 0.0005 x 8000) x 5 = 25
        {-9000.0f, 3.0f, 0x10, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(cutAfterJump(c.x, c.jump, c.mode), c.cut) << c.x << " " << c.jump << " " << c.mode;
    // Far out the jump is weighed by 1 + 0.0005 o: (1 + 0.0005 x 4003) x 3
    // is over 4.
    EXPECT_TRUE(cutAfterJump(5000.0f, 3.0f, 0x10));
    EXPECT_EQ(m_store.GetMotionBlurState(0), 2);
    Frame(1.0f / 30.0f);
    motion.Prepare(0, CameraAt(5003.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(m_store.GetMotionBlurState(0), 1);
    EXPECT_EQ(m_store.GetMotionBlurState(gsrPP_MODE_PAUSE), 0);
}

TEST(PostFxMotionBlur, TheFrameFactorFollowsTheFrameRateWithinHalfAndOneAndAHalf)
{
    const float cases[][2] = {{1.0f / 30.0f, 1.0f}, {1.0f / 45.0f, 1.5f}, {1.0f / 60.0f, 1.5f},
                              {1.0f / 15.0f, 0.5f}, {1.0f / 10.0f, 0.5f}, {0.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(gsrPP_MOTION_BLUR::FrameFactor(c[0]), c[1], 1e-5f) << c[0];
}

TEST_F(PostFxEffects, OfTwoRadialBlursTheStrongerRunsAndAWeakerWaitsForTheEnvelope)
{
    gsrPP_RADIAL_BLUR& radial = Effect<gsrPP_RADIAL_BLUR>(PP_RADIAL_BLUR);
    gsrPP_RADIAL_BLUR_PARAMS strong;
    strong.blur = 2.0f;
    strong.fadeOutTime = 1.0f;
    gsrPP_RADIAL_BLUR_PARAMS weak;
    weak.blur = 1.0f;
    weak.holdTime = 5.0f;
    // Both in one frame, the weak one last: the strong one runs.
    m_store.SetEffect(0, strong);
    m_store.SetEffect(0, weak);
    Frame(0.25f);
    EXPECT_EQ(radial.GetRecord(0).blur, 2.0f);
    EXPECT_NEAR(radial.GetEnvelope(0), 1.0f, 1e-6f);   // fading out from the start
    // While 2 x envelope stays above 1, the weak request is dropped.
    Frame(0.25f);   // envelope (1 - 0.25)^2
    m_store.SetEffect(0, weak);
    Frame(0.25f);
    EXPECT_EQ(radial.GetRecord(0).blur, 2.0f);
    EXPECT_NEAR(radial.GetEnvelope(0), 0.25f, 1e-6f);   // (1 - 0.5)^2
    // 2 x 0.25 is below 1: now the weak one replaces it.
    m_store.SetEffect(0, weak);
    Frame(0.25f);
    EXPECT_EQ(radial.GetRecord(0).blur, 1.0f);
    EXPECT_NEAR(radial.GetEnvelope(0), 1.0f, 1e-6f);

    // No fade-in, hold or fade-out: it stops at its first update.
    gsrPP_RADIAL_BLUR_PARAMS instant;
    instant.blur = 5.0f;
    m_store.RequestStop(PP_RADIAL_BLUR, 1);
    m_store.SetEffect(1, instant);
    Frame(0.25f);
    EXPECT_FALSE(Active(PP_RADIAL_BLUR, 1));
}

TEST(PostFxRadialBlur, ASourceInTheCameraPlaneBlursFromTheScreenCentre)
{
    m3dMATR projection;
    // Clip x, y = the point's x, y and clip w = its z.
    projection.SetIdentity();
    projection.m[3][3] = 0.0f;
    projection.m[2][3] = 1.0f;
    const float inPlane[3] = {3.0f, 4.0f, 0.0f};
    float u = 0.0f, v = 0.0f;
    gsrPP_RADIAL_BLUR::Centre(projection, 0.1f, inPlane, u, v);
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(v, 0.5f);
    const float ahead[3] = {1.0f, 1.0f, 2.0f};
    gsrPP_RADIAL_BLUR::Centre(projection, 0.1f, ahead, u, v);
    EXPECT_NEAR(u, 0.75f, 1e-6f);
    EXPECT_NEAR(v, 0.25f, 1e-6f);
    const float behind[3] = {1.0f, 1.0f, -2.0f};
    gsrPP_RADIAL_BLUR::Centre(projection, 0.1f, behind, u, v);
    EXPECT_NEAR(u, 0.75f, 1e-6f);
    EXPECT_NEAR(v, 0.25f, 1e-6f);
}

// --- overlays and colour effects ---------------------------------------------------------------

TEST(PostFxOverlays, TheNoiseWindowAndTheScopeMarginAndTheGrainSteps)
{
    // minT 0.6, maxT 0.8: 0 at 0.6, 1 at 0.8, linear between.
    EXPECT_NEAR(gsrPpNoiseWindow(0.7f, 0.6f, 0.8f), 0.5f, 1e-5f);
    EXPECT_LE(gsrPpNoiseWindow(0.5f, 0.6f, 0.8f), 0.0f);
    EXPECT_GE(gsrPpNoiseWindow(0.9f, 0.6f, 0.8f), 1.0f);
    // minT above maxT: the divisor falls to 1e-6, a switch at minT.
    EXPECT_LE(gsrPpNoiseWindow(0.69f, 0.7f, 0.2f), 0.0f);
    EXPECT_GE(gsrPpNoiseWindow(0.71f, 0.7f, 0.2f), 1.0f);

    EXPECT_NEAR(gsrPP_SCOPE_DISTORT::Margin(1280, 720), 0.015f * 1280.0f / 720.0f + 560.0f / 720.0f * 0.5f, 1e-6f);
    EXPECT_NEAR(gsrPP_SCOPE_DISTORT::Margin(1280, 720), 0.4156f, 1e-4f);
    EXPECT_EQ(gsrPP_SCOPE_DISTORT::Margin(1280, 0), 0.0f);

    struct CASE {
        float t, ox, oy;
    };
    // floor(t x 12345) and floor(t x 54321) modulo 16, in sixteenths.
    const CASE cases[] = {
        {0.0f, 0.0f, 0.0f}, {0.001f, 12.0f / 16.0f, 6.0f / 16.0f}, {1.0f, 9.0f / 16.0f, 1.0f / 16.0f}};
    for (const CASE& c : cases) {
        float ox = -1.0f, oy = -1.0f;
        gsrPP_FILM_GRAIN::Offsets(c.t, ox, oy);
        EXPECT_NEAR(ox, c.ox, 1e-6f) << c.t;
        EXPECT_NEAR(oy, c.oy, 1e-6f) << c.t;
        EXPECT_EQ(std::fmod(ox * 16.0f, 1.0f), 0.0f);
    }
    float ox = -1.0f, oy = -1.0f;
    gsrPP_FILM_GRAIN::Offsets(3e30f, ox, oy);   // no overflow
    EXPECT_GE(ox, 0.0f);
    EXPECT_LT(ox, 1.0f);
}

TEST_F(PostFxEffects, AScopeDistortionWithoutAnimationHoldsItsStrength)
{
    gsrPP_SCOPE_DISTORT& scope = Effect<gsrPP_SCOPE_DISTORT>(PP_SCOPE_DISTORT);
    gsrPP_SCOPE_DISTORT_PARAMS record;
    record.distort = 0.7f;
    m_store.SetEffect(0, record);
    for (int i = 0; i < 3; ++i) {
        gsFRAME_STATE::SetGameTime(float(i) * 0.37f);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(scope.GetStrength(0), 0.7f);
    }
    m_store.RequestStop(PP_SCOPE_DISTORT, 0);
    Frame(0.1f);
    EXPECT_EQ(scope.GetStrength(0), 0.0f);
}

TEST_F(PostFxEffects, AFadeTimesOutOrKeepsAndAPausingFadeHoldsThePauseWhileItRuns)
{
    gsrPP_FADE_PARAMS fade;   // no opacity curve: it draws nothing but still times out
    fade.duration = 0.5f;
    m_store.SetEffect(0, fade);
    for (int i = 0; i < 3; ++i)
        Frame(0.25f);
    EXPECT_TRUE(Active(PP_FADE));   // elapsed 0.5 is not past 0.5
    Frame(0.25f);
    EXPECT_FALSE(Active(PP_FADE));

    fade.isKeep = true;
    m_store.SetEffect(0, fade);
    for (int i = 0; i < 10; ++i)
        Frame(0.25f);
    EXPECT_TRUE(Active(PP_FADE));

    // A pausing fade sets the pause; it keeps running in the pause and
    // releases it when it ends.
    gsrPP_FADE_PARAMS pausing;
    pausing.isPause = true;
    pausing.duration = 0.5f;
    m_store.SetEffect(0, pausing);
    Frame(0.25f);
    EXPECT_TRUE(gsFRAME_STATE::GetPendingMode() & gsMODE_PAUSE);
    for (int i = 0; i < 3; ++i)
        Frame(0.25f, gsrPP_MODE_PAUSE);
    EXPECT_FALSE(Active(PP_FADE));
    EXPECT_FALSE(gsFRAME_STATE::GetPendingMode() & gsMODE_PAUSE);

    // Replaced by a fade that does not pause: released.
    m_store.SetEffect(0, pausing);
    Frame(0.25f);
    m_store.SetEffect(0, fade);
    Frame(0.25f);
    EXPECT_FALSE(gsFRAME_STATE::GetPendingMode() & gsMODE_PAUSE);

    // Pausing on both slots: stopping one keeps the pause for the other.
    m_store.SetEffect(0, pausing);
    m_store.SetEffect(1, pausing);
    Frame(0.1f);
    m_store.RequestStop(PP_FADE, 0);
    Frame(0.1f, gsrPP_MODE_PAUSE);
    EXPECT_TRUE(gsFRAME_STATE::GetPendingMode() & gsMODE_PAUSE);
    m_store.RequestStop(PP_FADE, 1);
    Frame(0.1f, gsrPP_MODE_PAUSE);
    EXPECT_FALSE(gsFRAME_STATE::GetPendingMode() & gsMODE_PAUSE);
}

// The fade library's fades as the store plays them: one without "opacity"
// (duration 0) ends on its second update; a fade out over two seconds
// covers the picture from then on until a stop.
TEST_F(PostFxEffects, TheLibrarysFadesEndOrHoldAsTheySay)
{
    psLOADER loader;
    FadeLibRead(loader.ParseText(dsSTRING("effect_fade_lib { blank { } }\n"), "x", "", "mem"));
    ASSERT_EQ(FadeLibFades().Count(), 1);
    m_store.SetEffect(0, FadeLibFades()[0]);
    Frame(0.1f);
    EXPECT_TRUE(Active(PP_FADE));
    Frame(0.1f);
    EXPECT_FALSE(Active(PP_FADE));
    FadeLibRead(psSECTION());

    StartFadeOut(2.0f, 0.0f, 0.0f, 0.0f);
    gsrPP_FADE_PARAMS out;
    ASSERT_TRUE(gsrGetPostProc().GetRecord(0, out));
    gsrGetPostProc().Reset();
    m_store.SetEffect(0, out);
    const gsrPP_FADE& fade = Effect<gsrPP_FADE>(PP_FADE);
    for (int i = 0; i < 100; ++i) {
        Frame(0.05f);
        ASSERT_TRUE(Active(PP_FADE)) << i;
    }
    EXPECT_FLOAT_EQ(out.opacity->Evaluate(fade.GetElapsed(0)), 1.0f) << "black after two seconds";
    EXPECT_FLOAT_EQ(out.color[3], 1.0f);
    m_store.RequestStop(PP_FADE, 0);
    Frame(0.05f);
    EXPECT_FALSE(Active(PP_FADE));
}

TEST_F(PostFxEffects, TwoDesaturationsBlendByTheirFactorsAndEachTimerAdvancesOncePerFrame)
{
    gsrPP_DESATURATION_PARAMS camera(PP_DESATURATION);
    camera.factor = Curve("0;0.5|10;0.5");
    camera.tint = Colour(1.0f, 0.0f, 0.0f, 1.0f);
    camera.tintIntensity = Curve("0;0.3|10;0.3");
    gsrPP_DESATURATION_PARAMS player(PP_UI_DESATURATION);
    player.factor = Curve("0;1|10;1");
    player.tint = Colour(0.0f, 0.0f, 1.0f, 0.0f);
    player.tintIntensity = Curve("0;0.9|10;0.9");

    // Each alone publishes its own values.
    m_store.SetEffect(0, camera);
    Frame(0.1f);
    const gsrPP_OUTPUTS cameraAlone = m_store.GetOutputs(0);
    EXPECT_FLOAT_EQ(cameraAlone.desaturation, 0.5f);
    EXPECT_NEAR(cameraAlone.tintIntensity, 0.3f, 1e-6f);
    m_store.RequestStop(PP_DESATURATION, 0);
    m_store.SetEffect(0, player);
    Frame(0.1f);
    const gsrPP_OUTPUTS playerAlone = m_store.GetOutputs(0);
    EXPECT_FLOAT_EQ(playerAlone.desaturation, 1.0f);

    // Together: the larger factor, the colour weighted 1/3 to 2/3.
    m_store.SetEffect(0, camera);
    m_store.SetEffect(0, player);
    Frame(0.1f);
    const gsrPP_OUTPUTS both = m_store.GetOutputs(0);
    EXPECT_FLOAT_EQ(both.desaturation, 1.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(both.tint[i], cameraAlone.tint[i] / 3.0f + playerAlone.tint[i] * 2.0f / 3.0f, 1e-5f) << i;
    EXPECT_NEAR(both.tintIntensity, 0.9f + (0.3f - 0.9f) / 3.0f, 1e-5f);
    auto& lead = Effect<gsrPP_DESATURATION>(PP_DESATURATION);
    auto& partner = Effect<gsrPP_DESATURATION>(PP_UI_DESATURATION);
    const float leadBefore = lead.GetElapsed(0);
    const float partnerBefore = partner.GetElapsed(0);
    for (int i = 0; i < 4; ++i)
        Frame(0.1f);
    EXPECT_NEAR(lead.GetElapsed(0) - leadBefore, 0.4f, 1e-5f);
    EXPECT_NEAR(partner.GetElapsed(0) - partnerBefore, 0.4f, 1e-5f);

    // Two factors of 0 weigh alike instead of dividing 0 by 0.
    camera.factor = Curve("0;0|10;0");
    player.factor = Curve("0;0|10;0");
    m_store.SetEffect(0, camera);
    m_store.SetEffect(0, player);
    Frame(0.1f);   // the lead still blends the partner's previous record here
    Frame(0.1f);
    const gsrPP_OUTPUTS zero = m_store.GetOutputs(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(std::isnan(zero.tint[i])) << i;
        EXPECT_NEAR(zero.tint[i], (cameraAlone.tint[i] + playerAlone.tint[i]) * 0.5f, 1e-5f) << i;
    }
}

TEST_F(PostFxEffects, ThermalVisionPublishesItsFactorUntilStopped)
{
    gsrPP_THERMO_VISION_PARAMS thermo;
    thermo.factor = 0.6f;
    m_store.SetEffect(1, thermo);
    Frame(0.1f);
    EXPECT_FLOAT_EQ(m_store.GetOutputs(1).thermoVision, 0.6f);
    m_store.StopAll(1);
    EXPECT_EQ(m_store.GetOutputs(1).thermoVision, 0.0f);
}
