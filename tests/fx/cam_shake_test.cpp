// Camera shakes: the oscillators, the envelope and its release, running
// components and presets. The random generator starts from a fixed state.
#include "engine/fx/cam_shake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/m3d/m3d_rand.h"

namespace {

// Steps camera shakes by hand and compares their values with worked numbers. A channel multiplies
// an oscillator by its modulation and then by a scale, a component spreads eight such channels
// over translation, rotation and aim, and a preset sums its components under its own envelope and
// scale. Signals are listed as amplitude, period, offset and chaos; time limits as grow, keep,
// reduce, delay and the default flag. Values are read after a step or update, which moves the
// phases and the time.
class CamShake : public ::testing::Test {
protected:
    void SetUp() override { m3dSharedRand().state = 20261231u; }
};

TEST_F(CamShake, APeriodOfZeroWithoutChaosIsASquareWaveAboutTheOffset)
{
    // With period 0 the output flips sides on each step, low side first: 2.0 - 0.5 = 1.5, then 2.0
    // + 0.5 = 2.5.
    camSHAKE_OSC osc({0.5f, 0.0f, 2.0f, 0.0f});
    EXPECT_EQ(osc.output, 2.0f) << "before the first step";
    const std::vector<float> expected = {1.5f, 2.5f, 1.5f, 2.5f, 1.5f};
    for (float value : expected) {
        osc.Step(0.1f);
        EXPECT_NEAR(osc.output, value, 1e-5f);
    }
}

TEST_F(CamShake, NoAmplitudeOrNoTimeGivesTheOffset)
{
    struct CASE {
        camSHAKE_SIGNAL signal;
        float dt;
    };
    // The comparison is exact: floats near 0.25 lie about 3e-8 apart, so an amplitude of 1e-7
    // leaking through would show. If its tiny dt counted, the third case would jump to -0.75.
    const CASE cases[] = {
        {{0.0f, 0.3f, 0.25f, 1.0f}, 0.1f},    // no amplitude
        {{1.0f, 0.3f, 0.25f, 1.0f}, 0.0f},    // no time
        {{1.0f, 0.0f, 0.25f, 0.0f}, 1e-7f},   // less than the smallest step
        {{1e-7f, 0.3f, 0.25f, 0.0f}, 0.1f},
    };
    for (const CASE& c : cases) {
        camSHAKE_OSC osc(c.signal);
        for (int step = 0; step < 3; ++step) {
            osc.Step(c.dt);
            EXPECT_EQ(osc.output, 0.25f) << c.signal.amplitude << " " << c.dt;
        }
    }
}

TEST_F(CamShake, AnAbsentModulationIsTheConstantFactorOne)
{
    const camSHAKE_COMPONENT_DESC desc;
    camSHAKE_MOD_OSC channel({1.0f, 0.2f, 0.0f, 0.5f}, desc.modulation, 3.0f);
    for (int step = 0; step < 10; ++step) {
        channel.Step(1.0f / 30.0f);
        EXPECT_EQ(channel.modulation.output, 1.0f);
        EXPECT_EQ(channel.product, channel.base.output);
        EXPECT_EQ(channel.Value(), channel.base.output * 3.0f);
    }
}

TEST_F(CamShake, AChaoticPeriodWandersWithinItsBoundsAndTheOutputWithinTheAmplitude)
{
    // Chaos 0.5 lets the period run from 0.05 to 0.15 and the output from 1 - 3 = -2 to 1 + 3 = 4.
    const camSHAKE_SIGNAL signal = {2.0f, 0.1f, 1.0f, 0.5f};
    camSHAKE_OSC osc(signal);
    EXPECT_GT(osc.phase, 0.0f) << "a chaotic signal starts at a random phase";
    // The bounds alone would also hold for a period stuck at 0.1, so at least one step must leave
    // it by more than 0.001.
    bool wandered = false;
    for (int step = 0; step < 200; ++step) {
        osc.Step(1.0f / 60.0f);
        EXPECT_GE(osc.currentPeriod, 0.1f / 2.0f - 1e-6f);
        EXPECT_LE(osc.currentPeriod, 0.1f * 1.5f + 1e-6f);
        wandered = wandered || std::abs(osc.currentPeriod - 0.1f) > 1e-3f;
        // amplitude x (1 + chaos) about the offset
        EXPECT_LE(std::abs(osc.output - 1.0f), 3.0f + 1e-5f);
    }
    EXPECT_TRUE(wandered);
}

TEST_F(CamShake, AChaoticSignalWithoutPeriodJumpsItsPhase)
{
    // Each step moves the phase forward by at most one full turn, 2 pi. The phase is not wrapped,
    // or a difference could turn negative; after 20 steps it may be near 126, where floats are
    // coarser, hence the margin.
    camSHAKE_OSC osc({1.0f, 0.0f, 0.0f, 1.0f});
    float last = osc.phase;
    for (int step = 0; step < 20; ++step) {
        osc.Step(0.1f);
        EXPECT_GE(osc.phase - last, 0.0f);
        EXPECT_LE(osc.phase - last, 6.2831855f + 1e-4f);
        EXPECT_EQ(osc.currentPeriod, 0.0f);
        last = osc.phase;
    }
}

TEST_F(CamShake, TheEnvelopeRisesKeepsAndFalls)
{
    // The delay ends at 0.25, the growth at 0.75, the keeping at 1.75 and the fade at 3.75. So t =
    // 0.5 gives (0.5 - 0.25) / 0.5 = 0.5, and t = 2.75 gives 1 - (2.75 - 1.75) / 2 = 0.5.
    camSHAKE_TIME_LIMITS limits;
    limits.growTime = 0.5f;
    limits.keepTime = 1.0f;
    limits.reduceTime = 2.0f;
    limits.delayStart = 0.25f;
    const struct {
        float t, envelope;
    } cases[] = {{0.0f, 0.0f},  {0.25f, 0.0f}, {0.5f, 0.5f},  {0.75f, 1.0f},
                 {1.75f, 1.0f}, {2.75f, 0.5f}, {3.75f, 0.0f}, {10.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(limits.Envelope(c.t), c.envelope, 1e-5f) << c.t;
    EXPECT_FALSE(limits.IsExpired(3.7f));
    EXPECT_TRUE(limits.IsExpired(3.75f));
}

TEST_F(CamShake, WithoutGrowthAndKeepingForEverTheEnvelopeIsAStepThatNeverEnds)
{
    // The defaults have no growth ramp and keep for ever, so the envelope jumps from 0 to 1 when
    // the delay ends, t = 1 included.
    camSHAKE_TIME_LIMITS limits;
    limits.delayStart = 1.0f;
    for (float t : {0.0f, 0.5f, 0.99f})
        EXPECT_EQ(limits.Envelope(t), 0.0f) << t;
    for (float t : {1.0f, 2.0f, 1e5f})
        EXPECT_EQ(limits.Envelope(t), 1.0f) << t;
    EXPECT_FALSE(limits.IsExpired(1e5f));
    EXPECT_FALSE(limits.IsExpired(1e30f));
}

TEST_F(CamShake, ReleaseFadesOutFromWhereTheEnvelopeIs)
{
    struct CASE {
        const char* what;
        camSHAKE_TIME_LIMITS limits;
        float time;
        float expectedTime;
        float envelopeAfter;   // at the new time
        bool expired;
    };
    // In the first four cases Release cuts keepTime to 0 and moves the time to where the envelope
    // has the same level. In the growth ramp the level is 1 / 2 = 0.5 and the fade now starts at 2
    // and lasts 4, so the time becomes 2 + 0.5 * 4 = 4. During the delay the level is 0, so the
    // time goes to the new end, 5 + 1 + 0 + 3 = 9.
    const CASE cases[] = {
        {"during the delay: expired at once", {1.0f, 2.0f, 3.0f, 5.0f, false}, 2.0f, 9.0f, 0.0f, true},
        {"kept for ever: the ramp starts now", {0.0f, -1.0f, 2.0f, 0.0f, false}, 7.0f, 0.0f, 1.0f, false},
        {"while kept", {1.0f, 5.0f, 2.0f, 0.0f, false}, 3.0f, 1.0f, 1.0f, false},
        {"in the growth ramp: falls from the level reached", {2.0f, 5.0f, 4.0f, 0.0f, false}, 1.0f, 4.0f, 0.5f, false},
        {"fading already: unchanged", {1.0f, 2.0f, 4.0f, 0.0f, false}, 5.0f, 5.0f, 0.5f, false},
    };
    for (const CASE& c : cases) {
        camSHAKE_TIME_LIMITS limits = c.limits;
        float time = c.time;
        limits.Release(time);
        EXPECT_NEAR(time, c.expectedTime, 1e-5f) << c.what;
        EXPECT_NEAR(limits.Envelope(time), c.envelopeAfter, 1e-5f) << c.what;
        EXPECT_EQ(limits.IsExpired(time), c.expired) << c.what;
        EXPECT_GE(limits.keepTime, 0.0f) << c.what;
    }
}

TEST_F(CamShake, ReleasingAFadingPresetAgainRestartsItsFadeFromFull)
{
    // The first release puts the time at the start of the fade, so one second later half of the 2
    // is gone. The second finds keepTime at 0, where the fading case above had 2, and goes back to
    // the start of the fade.
    camSHAKE_TIME_LIMITS limits;
    limits.reduceTime = 2.0f;
    float time = 4.0f;
    limits.Release(time);
    time += 1.0f;
    EXPECT_NEAR(limits.Envelope(time), 0.5f, 1e-5f);
    limits.Release(time);
    EXPECT_NEAR(limits.Envelope(time), 1.0f, 1e-5f);
    EXPECT_FALSE(limits.IsExpired(time + 1.9f));
    EXPECT_TRUE(limits.IsExpired(time + 2.0f));
}

TEST_F(CamShake, ACophasalComponentGivesEveryChannelChannelZerosSignalTimesItsScale)
{
    camSHAKE_COMPONENT_DESC desc;
    desc.signal = {1.0f, 0.2f, 0.0f, 0.8f};
    desc.modulation = {0.5f, 0.7f, 1.0f, 0.3f};
    desc.trans = {1.0f, 2.0f, 3.0f};
    desc.rot = {-4.0f, -5.0f, 6.0f};
    desc.rec = {-7.0f, -8.0f};
    desc.cophasal = true;
    camSHAKE_COMPONENT component(desc);
    for (int step = 0; step < 5; ++step) {
        component.Update(1.0f / 30.0f);
        const float p = component.GetChannel(0).product;
        // A product of 0 would satisfy the comparisons below whatever the scales were.
        EXPECT_NE(p, 0.0f);
        m3dV t;
        m3dV r;
        component.Evaluate(t, r);
        const float expected[6] = {1.0f, 2.0f, 3.0f, -4.0f, -5.0f, 6.0f};
        const float got[6] = {t.x, t.y, t.z, r.x, r.y, r.z};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], expected[i] * p, 1e-5f) << i;
        EXPECT_NEAR(component.GetChannel(6).Value(), -7.0f * p, 1e-5f);
        EXPECT_NEAR(component.GetChannel(7).Value(), -8.0f * p, 1e-5f);
    }
}

TEST_F(CamShake, WithoutCophasalTheChannelsRunTheirOwnPhases)
{
    camSHAKE_COMPONENT_DESC desc;
    desc.signal = {1.0f, 0.2f, 0.0f, 0.8f};
    desc.trans = {1.0f, 1.0f, 1.0f};
    camSHAKE_COMPONENT component(desc);
    component.Update(1.0f / 30.0f);
    EXPECT_NE(component.GetChannel(0).product, component.GetChannel(1).product);
}

TEST_F(CamShake, TheAimDeltaIsTheChangeSinceTheLastCall)
{
    camSHAKE_COMPONENT_DESC desc;
    // The values of u are -1, 1, -1 and those of v 0.5, -0.5, 0.5. The first delta counts from 0,
    // the second u is 1 - (-1) = 2.
    desc.signal = {0.5f, 0.0f, 0.0f, 0.0f};   // -0.5, 0.5, -0.5, ...
    desc.rec = {2.0f, -1.0f};
    camSHAKE_COMPONENT component(desc);
    const float expected[][2] = {{-1.0f, 0.5f}, {2.0f, -1.0f}, {-2.0f, 1.0f}};
    for (const auto& e : expected) {
        component.Update(0.1f);
        const m3dV2 delta = component.AimDelta();
        EXPECT_NEAR(delta.u, e[0], 1e-5f);
        EXPECT_NEAR(delta.v, e[1], 1e-5f);
    }
}

// A component whose channels hold their scale: signal 1 (no amplitude,
// offset 1) times the constant modulation.
camSHAKE_COMPONENT_DESC SteadyComponent(const m3dV& trans, const m3dV& rot, bool shakePlayer = false)
{
    camSHAKE_COMPONENT_DESC desc;
    desc.signal = {0.0f, 0.0f, 1.0f, 0.0f};
    desc.trans = trans;
    desc.rot = rot;
    desc.vibr = {0.25f, 0.5f};
    desc.shakePlayer = shakePlayer;
    return desc;
}

TEST_F(CamShake, APresetSumsItsComponentsUnderItsEnvelopeAndScale)
{
    camSHAKE_PRESET_DESC desc;
    desc.name = dsSTRID("two");
    desc.limits.growTime = 1.0f;
    desc.limits.isDefault = false;
    desc.components.Push(SteadyComponent({1.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}));
    // shakePlayer sends this component's rotation to PlayerRotation, while its translation still
    // joins the sum in Evaluate.
    desc.components.Push(SteadyComponent({0.0f, 2.0f, 0.0f}, {0.0f, 20.0f, 0.0f}, true));
    camSHAKE_PRESET preset(desc, camSHAKE_TIME_LIMITS(), dsSTRID("label"), 2.0f, dsSTRID());
    EXPECT_EQ(preset.GetName(), dsSTRID("two"));
    EXPECT_EQ(preset.GetLimits().growTime, 1.0f) << "a default override keeps the preset's limits";
    preset.Update(0.5f);
    m3dV t;
    m3dV r;
    preset.Evaluate(t, r);
    // envelope 0.5 x scale 2
    EXPECT_NEAR(t.x, 1.0f, 1e-5f);
    EXPECT_NEAR(t.y, 2.0f, 1e-5f);
    EXPECT_NEAR(r.x, 10.0f, 1e-5f);
    EXPECT_NEAR(r.y, 0.0f, 1e-5f) << "the player-shaking rotation is not the camera's";
    EXPECT_NEAR(preset.PlayerRotation().y, 20.0f, 1e-5f);
    // Both components carry vibr 0.25 and 0.5, so the sums 0.5 and 1.0 times scale 2 give 1 and 2.
    const m3dV2 vibration = preset.Vibration();
    EXPECT_NEAR(vibration.u, 1.0f, 1e-5f) << "scale, no preset envelope";
    EXPECT_NEAR(vibration.v, 2.0f, 1e-5f);

    // With isDefault cleared the override replaces the limits as a whole: growTime is the
    // override's 0, not the 1.0 in desc.
    camSHAKE_TIME_LIMITS override;
    override.keepTime = 3.0f;
    override.isDefault = false;
    const camSHAKE_PRESET timed(desc, override, dsSTRID(), 1.0f, dsSTRID());
    EXPECT_EQ(timed.GetLimits().keepTime, 3.0f);
    EXPECT_EQ(timed.GetLimits().growTime, 0.0f);
}

TEST_F(CamShake, APresetFinishesWhenItsLimitsOrAllItsComponentsExpire)
{
    // Without components the preset is finished before its first update, although its default
    // limits never expire.
    camSHAKE_PRESET_DESC empty;
    EXPECT_TRUE(camSHAKE_PRESET(empty, camSHAKE_TIME_LIMITS(), dsSTRID(), 1.0f, dsSTRID()).IsFinished());

    camSHAKE_PRESET_DESC desc;
    camSHAKE_COMPONENT_DESC shortOne = SteadyComponent({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    shortOne.limits = {0.0f, 1.0f, 0.0f, 0.0f, false};
    camSHAKE_COMPONENT_DESC longOne = shortOne;
    longOne.limits.keepTime = 2.0f;
    desc.components.Push(shortOne);
    desc.components.Push(longOne);
    camSHAKE_PRESET preset(desc, camSHAKE_TIME_LIMITS(), dsSTRID(), 1.0f, dsSTRID());
    // At 1.5 the first component is over, but the second, kept for 2, still holds the preset. At
    // exactly 2.0 it expires too.
    preset.Update(1.5f);
    EXPECT_FALSE(preset.IsFinished());
    preset.Update(0.5f);
    EXPECT_TRUE(preset.IsFinished());

    // Built from components of 1 and 2 seconds, the preset gets the endless ones through
    // RebuildComponents. Its reduceTime of 0 leaves no fade after the release, so an update of 0
    // seconds is enough to finish it.
    camSHAKE_PRESET forever(desc, {0.0f, -1.0f, 0.0f, 0.0f, false}, dsSTRID(), 1.0f, dsSTRID());
    desc.components[0].limits.keepTime = desc.components[1].limits.keepTime = -1.0f;
    forever.RebuildComponents(desc);
    forever.Update(1e4f);
    EXPECT_FALSE(forever.IsFinished()) << "never, until released";
    forever.Release();
    EXPECT_TRUE(forever.IsStopped());
    forever.Update(0.0f);
    EXPECT_TRUE(forever.IsFinished());
}

TEST_F(CamShake, AReleasedPresetFreezesItsSignalsWhileItFades)
{
    camSHAKE_PRESET_DESC desc;
    camSHAKE_COMPONENT_DESC component;
    component.signal = {1.0f, 0.3f, 0.0f, 0.5f};
    component.trans = {1.0f, 1.0f, 1.0f};
    desc.components.Push(component);
    camSHAKE_PRESET preset(desc, {0.0f, -1.0f, 2.0f, 0.0f, false}, dsSTRID("l"), 1.0f, dsSTRID());
    preset.Update(0.1f);
    preset.Release();
    EXPECT_EQ(preset.GetLabel(), dsSTRID());
    // Read after the release, when the fade of 2 seconds is at its start and the envelope still 1.
    // Comparing the two evaluations works only because the channels stand still; a moving signal
    // would change x as well.
    const float frozen = preset.GetComponents()[0].GetChannel(0).product;
    m3dV before;
    m3dV r;
    preset.Evaluate(before, r);
    preset.Update(1.0f);
    EXPECT_EQ(preset.GetComponents()[0].GetChannel(0).product, frozen);
    m3dV after;
    preset.Evaluate(after, r);
    EXPECT_NEAR(after.x, before.x * 0.5f, 1e-5f) << "half way down its fade";
}

TEST_F(CamShake, RebuiltComponentsStartAtThePresetsTime)
{
    camSHAKE_PRESET_DESC desc;
    desc.components.Push(SteadyComponent({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}));
    camSHAKE_PRESET preset(desc, camSHAKE_TIME_LIMITS(), dsSTRID(), 1.0f, dsSTRID());
    preset.Update(2.5f);
    // A component added while the preset runs takes over its time of 2.5 instead of starting its
    // delay and ramps from 0.
    desc.components.Push(SteadyComponent({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}));
    preset.RebuildComponents(desc);
    ASSERT_EQ(preset.GetComponents().Count(), 2);
    for (const camSHAKE_COMPONENT& component : preset.GetComponents())
        EXPECT_EQ(component.GetTime(), 2.5f);
}

TEST_F(CamShake, TheSimplePresetShapesItsMotionTwiceAndItsVibrationOnce)
{
    // The limits shape the component and, passed again as the override, the preset. Half way up
    // the growth both envelopes are 0.5, so the motion is scaled by 0.25, while the vibration
    // skips the preset's envelope and is scaled by 0.5.
    camSHAKE_TIME_LIMITS limits;
    limits.growTime = 1.0f;
    limits.isDefault = false;
    const camSHAKE_PRESET_DESC desc = camSimplePresetDesc(3.0f, limits, true);
    ASSERT_EQ(desc.components.Count(), 1);
    const camSHAKE_COMPONENT_DESC& component = desc.components[0];
    EXPECT_NEAR(component.trans.x, 0.1f, 1e-6f);
    EXPECT_NEAR(component.rot.z, 1.5f, 1e-6f);
    EXPECT_EQ(component.rec.u, 0.0f);
    EXPECT_TRUE(desc.isAutoStop);
    EXPECT_EQ(camSimplePresetDesc(3.0f, limits, false).components[0].vibr.v, 0.0f);

    camSHAKE_PRESET preset(desc, limits, dsSTRID(), 1.0f, dsSTRID());
    preset.Update(0.5f);
    m3dV t;
    m3dV r;
    preset.Evaluate(t, r);
    const camSHAKE_COMPONENT& running = preset.GetComponents()[0];
    EXPECT_NEAR(t.x, running.GetChannel(0).Value() * 0.25f, 1e-6f);
    EXPECT_NEAR(r.y, running.GetChannel(4).Value() * 0.25f, 1e-6f);
    const m3dV2 vibration = preset.Vibration();
    EXPECT_NEAR(vibration.u, 0.2f, 1e-6f);
    EXPECT_NEAR(vibration.v, 0.25f, 1e-6f);
}

}   // namespace
