// The weight fader: fades in and out from each state, the blend time a
// negative request takes, the advance to on and off, the weight report,
// the saved state in both byte orders and the layer-done reset.
#include "engine/anim/anm_weight_fader.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/fio/fio_file_mem.h"

namespace {

// Absolute tolerance for weights and times; the steps below add floats, so exact equality is kept
// for the cases that only store and reload a value.
constexpr float kFaderTol = 1e-5f;

// With no body set and the key {-1, -1} there is no transition to look up, so the blend time alone
// decides the fade and a negative one falls back to the default.
animFADE_PARAMS FadeTime(float blendTime) { return {nullptr, {-1, -1}, blendTime}; }

void FadeStep(animWEIGHT_FADER& f, float dt) { f.Advance(objBODY_STEP{dt}); }

// Keeps the reported weights in order, so a test can tell "nothing reported" (empty) from "a
// weight of zero reported".
struct FADER_WEIGHTS final : animWEIGHT_VISITOR {
    std::vector<float> seen;
    void AddWeight(float w) override { seen.push_back(w); }
};

}   // namespace

TEST(AnmWeightFader, FadeInRisesOnALineAndEndsOn)
{
    animWEIGHT_FADER f;
    f.FadeIn(FadeTime(0.5f));
    EXPECT_EQ(f.state, animWEIGHT_FADER::FADING_IN);
    EXPECT_NEAR(f.weight, 0.0f, kFaderTol);
    // Half of the 0.5 s blend has passed: 0.25 / 0.5 gives weight 0.5. The second equal step
    // reaches the full time and turns the state to ON.
    FadeStep(f, 0.25f);
    EXPECT_NEAR(f.weight, 0.5f, kFaderTol);
    FadeStep(f, 0.25f);
    EXPECT_EQ(f.state, animWEIGHT_FADER::ON);
    EXPECT_NEAR(f.weight, 1.0f, kFaderTol);
    // Already on: a second fade in changes nothing.
    f.FadeIn(FadeTime(2.0f));
    EXPECT_EQ(f.state, animWEIGHT_FADER::ON);
    EXPECT_NEAR(f.blendTime, 0.5f, kFaderTol);
}

TEST(AnmWeightFader, NoTimeMeansOnOrOffAtOnce)
{
    animWEIGHT_FADER f;
    // The target is the weight a fade in ends on; 0.7 instead of 1 shows that the instant path
    // uses it too.
    f.target = 0.7f;
    f.FadeIn(FadeTime(0.0f));
    EXPECT_EQ(f.state, animWEIGHT_FADER::ON);
    EXPECT_NEAR(f.weight, 0.7f, kFaderTol);
    f.FadeOut(FadeTime(0.0f));
    EXPECT_EQ(f.state, animWEIGHT_FADER::OFF);
    EXPECT_NEAR(f.weight, 0.0f, kFaderTol);
}

TEST(AnmWeightFader, FadesContinueFromTheCurrentWeight)
{
    animWEIGHT_FADER f;
    f.FadeIn(FadeTime(1.0f));
    FadeStep(f, 0.75f);
    f.FadeOut(FadeTime(1.0f));   // from 0.75 down
    EXPECT_EQ(f.state, animWEIGHT_FADER::FADING_OUT);
    EXPECT_NEAR(f.weight, 0.75f, kFaderTol);
    FadeStep(f, 0.25f);
    EXPECT_NEAR(f.weight, 0.5f, kFaderTol);
    f.FadeIn(FadeTime(1.0f));   // and back up from 0.5
    FadeStep(f, 0.25f);
    EXPECT_NEAR(f.weight, 0.75f, kFaderTol);
    // From on a fade out starts at 1.
    FadeStep(f, 1.0f);
    // A weight changed by hand while ON is not where the fade out begins: it starts at 1 whatever
    // the field holds, unlike a fade out that interrupts a fade in.
    f.weight = 0.4f;
    f.FadeOut(FadeTime(1.0f));
    EXPECT_NEAR(f.weight, 1.0f, kFaderTol);
    FadeStep(f, 1.0f);
    EXPECT_EQ(f.state, animWEIGHT_FADER::OFF);
    EXPECT_NEAR(f.weight, 0.0f, kFaderTol);
    // Off: a fade out does nothing.
    f.FadeOut(FadeTime(1.0f));
    EXPECT_EQ(f.state, animWEIGHT_FADER::OFF);
}

TEST(AnmWeightFader, NegativeTimeTakesTheTransitionElseTheDefault)
{
    animWEIGHT_FADER f;
    f.FadeIn(FadeTime(-1.0f));
    EXPECT_NEAR(f.blendTime, 0.18f, kFaderTol);

    // Two sequences and the "no sequence" state; none -> 1 takes 0.3 s.
    animTRANSITION_SET transitions;
    ASSERT_TRUE(transitions.tables.PushDefault().Create(3));
    animTRANSITION t;
    t.time = 0.3f;
    // Row -1 stands for "no sequence". The new set plays nothing, so a fade towards index 1 finds
    // this cell.
    transitions.tables[0].Set(-1, 1, t);
    objBODY_SET set(nullptr, &transitions);
    animWEIGHT_FADER g;
    g.FadeIn({&set, objBODY_KEY::FromIndex(1), -1.0f});
    EXPECT_NEAR(g.blendTime, 0.3f, 0.01f);   // cell times are coded to a step
    // Without a handle the default again.
    animWEIGHT_FADER h;
    h.FadeIn({&set, {-1, -1}, -1.0f});
    EXPECT_NEAR(h.blendTime, 0.18f, kFaderTol);
}

TEST(AnmWeightFader, NoBlendSwitchMakesEveryFadeInstant)
{
    // The switch outlives this test, so it has to be turned off again at the end. The checks
    // between are EXPECTs, which never return early and skip that.
    animSetNoBlend(true);
    animWEIGHT_FADER f;
    f.FadeIn(FadeTime(0.5f));
    EXPECT_EQ(f.state, animWEIGHT_FADER::ON);
    // A full fade out only starts here; it takes an Advance to reach OFF, though with the switch
    // set a step of zero seconds is enough.
    f.StartFullFadeOut(-1.0f);
    FadeStep(f, 0.0f);
    EXPECT_EQ(f.state, animWEIGHT_FADER::OFF);
    animSetNoBlend(false);
}

TEST(AnmWeightFader, FullFadeOutStartsAtOneFromAnyState)
{
    animWEIGHT_FADER f;
    f.StartFullFadeOut(-1.0f);
    EXPECT_EQ(f.state, animWEIGHT_FADER::FADING_OUT);
    EXPECT_NEAR(f.weight, 1.0f, kFaderTol);
    // The negative time gives the default 0.18 s, so 0.09 s is half-way and the weight is 1 - 0.5
    // = 0.5.
    FadeStep(f, 0.09f);
    EXPECT_NEAR(f.weight, 0.5f, kFaderTol);
    FadeStep(f, 0.09f);
    EXPECT_TRUE(f.IsOff());
}

TEST(AnmWeightFader, WeightReportByState)
{
    const struct {
        animWEIGHT_FADER::STATE state;
        bool reported;
        int32_t active;
    } cases[] = {
        {animWEIGHT_FADER::OFF, false, 0},
        {animWEIGHT_FADER::ON, true, 1},
        {animWEIGHT_FADER::FADING_IN, true, 1},
        {animWEIGHT_FADER::FADING_OUT, true, 0},
    };
    for (const auto& c : cases) {
        animWEIGHT_FADER f;
        f.state = c.state;
        f.weight = 0.25f;
        FADER_WEIGHTS v;
        // A start value that no case expects, so a report that left the field alone would be
        // noticed. OFF and FADING_OUT must both write 0.
        v.active = 7;
        f.ReportWeight(v);
        EXPECT_EQ(!v.seen.empty(), c.reported) << int(c.state);
        EXPECT_EQ(v.active, c.active) << int(c.state);
    }
}

TEST(AnmWeightFader, SavedStateIsWeightAndElapsedInEitherByteOrder)
{
    for (uint32_t swap : {0u, fioFLAG_SWAP}) {
        animWEIGHT_FADER f;
        f.weight = 0.625f;
        f.elapsed = 0.125f;
        f.state = animWEIGHT_FADER::FADING_OUT;
        fioFILE_MEM out;
        out.OpenWrite(0, fioFLAG_WRITE | swap);
        f.WriteState(out);
        // Two 4-byte floats and nothing else.
        ASSERT_EQ(out.GetSize(), 8);
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
        animWEIGHT_FADER g;
        ASSERT_TRUE(g.ReadState(in));
        // Exact comparison is right here: the bits are only stored and reloaded, in swapped order
        // or not.
        EXPECT_EQ(g.weight, 0.625f);
        EXPECT_EQ(g.elapsed, 0.125f);
        EXPECT_EQ(g.state, animWEIGHT_FADER::OFF);   // the state is not saved

        fioFILE_MEM shortIn;
        // Six bytes hold the first float but cut the second, so the read has to fail.
        shortIn.OpenBuffer(bytes.data(), 6, fioFLAG_READ | swap);
        EXPECT_FALSE(g.ReadState(shortIn));
    }
}

TEST(AnmWeightFader, LayerDoneTurnsOff)
{
    animWEIGHT_FADER f;
    f.FadeIn(FadeTime(0.5f));
    FadeStep(f, 0.1f);
    f.OnLayerDone();
    EXPECT_TRUE(f.IsOff());
    EXPECT_EQ(f.elapsed, 0.0f);
    EXPECT_EQ(f.weight, 0.0f);
    // Without a blend time the weight stays.
    animWEIGHT_FADER g;
    g.FadeIn(FadeTime(0.0f));
    g.OnLayerDone();
    EXPECT_TRUE(g.IsOff());
    // Off with weight 1: ask IsOff() whether the fader is off, since the weight alone does not
    // tell.
    EXPECT_EQ(g.weight, 1.0f);
}
