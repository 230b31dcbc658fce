// The sequence states: the aimed group's direction map, the multi-sequence's
// mix and its skipping, the manual animation's position and the transition
// rule of "tran_mng".
#include "engine/body/bsm_seq_states.h"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "tests/body/bsm_layer_test_support.h"

namespace {

using AIMED_RIG = bsm_test::STATE_RIG<bfsmGROUP_SEQ_AIMED_STATE, bfsmGROUP_SEQ_AIMED_DESC>;
using MULTI_RIG = bsm_test::STATE_RIG<bfsmMULTISEQ_STATE, bfsmMULTISEQ_DESC>;
using MANUAL_RIG = bsm_test::STATE_RIG<bfsmANIM_MANUAL_STATE, bfsmANIM_MANUAL_DESC>;
using TRAN_RIG = bsm_test::STATE_RIG<bfsmTRAN_MNG_STATE, bfsmTRAN_MNG_DESC>;

// Entering states and sending them events builds event maps that outlive a test, so each test
// drops them on the way out.
class BsmSeqStates : public ::testing::Test {
protected:
    void TearDown() override { fsmReleaseEventMaps(); }
};

// The look direction at `degrees` from the forward axis (0, 0, 1) about up.
m3dV LookAt(float degrees)
{
    // Zero degrees gives (0, 0, 1) and 90 degrees gives about (1, 0, 0), so positive angles turn
    // towards +x and negative ones towards -x.
    const float r = degrees * 3.14159265f / 180.0f;
    return {std::sin(r), 0.0f, std::cos(r)};
}

TEST_F(BsmSeqStates, TheAimedGroupPlaysTheFirstEntryWhoseRangeHoldsTheLook)
{
    // Five entries go in and three stay: "single" has one bound and "three" has three. The first
    // entry lists its bounds high to low, and "inf" and "-inf" leave a side open.
    const char* text = R"(seqMap = [ { nameSeq = ["missing", "front"]; bounds = [90, -90] }
                                    { nameSeq = ["right"]; bounds = [45, "inf"] }
                                    { nameSeq = ["single"]; bounds = [10] }
                                    { nameSeq = ["three"]; bounds = [1, 2, 3] }
                                    { nameSeq = ["back"]; bounds = ["-inf", -90] } ])";
    struct CASE {
        float angle;
        const char* played;   // null: nothing
    } const cases[] = {
        {0.0f, "front"},   {89.0f, "front"},  {-89.0f, "front"},   // 90 and -90 cover -90..90
        {60.0f, "front"},                                          // overlapping: the first listed wins
        {120.0f, "right"}, {-120.0f, "back"},
    };
    // Each case builds a new rig, so a sequence chosen for one angle cannot pass for the answer to
    // the next.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.angle);
        AIMED_RIG rig(text, {{"front"}, {"right"}, {"single"}, {"three"}, {"back"}});
        ASSERT_EQ(rig.desc.seqMap.Count(), 3) << "entries without exactly two bounds are left out";
        // The look has to be in the record before Enter, which makes the choice. Its length is 10,
        // so the angle must come from the direction alone.
        rig.data.states.aimTarget = LookAt(c.angle) * 10.0f;
        rig.state.Enter();
        EXPECT_EQ(rig.state.GetSequence(), rig.set.Key(c.played));
        ASSERT_EQ(rig.state.GetMap().Count(), 3);
        // Entry 0 lists "missing" and "front", and only "front" is in the rig's set.
        EXPECT_EQ(rig.state.GetMap()[0].sequences.Count(), 1) << "names the set lacks are dropped";
    }
    // A range the look misses plays nothing.
    AIMED_RIG narrow(R"(seqMap = [ { nameSeq = ["front"]; bounds = [-10, 10] } ])", {{"front"}});
    // 30 degrees lies outside -10..10, and no other entry is there to fall back on.
    narrow.data.states.aimTarget = LookAt(30.0f);
    narrow.state.Enter();
    EXPECT_FALSE(narrow.state.GetSequence().IsValid());
}

TEST_F(BsmSeqStates, TheMultiSequenceMixesOnTheHeadsLayerAndGoesWithTheState)
{
    // "up" gives no weight, so the default of 1 is checked on it. "missing" stands after "up", so
    // leaving it out does not shift the index that headSeqIdx names.
    const char* text = R"(headSeqIdx = 1; listSeq = [ { nameSeq = "a"; weight = 0.25 } { nameSeq = "up" }
                                                     { nameSeq = "missing" } { nameSeq = "b" } ])";
    MULTI_RIG rig(text, {{"a", 1.0f, 1}, {"up", 1.0f, 1}, {"b", 1.0f, 1}});
    bsm_test::LAYER_STUB& layer = rig.set.Layer(1);
    rig.state.Enter();
    ASSERT_GE(rig.state.GetMixKey(), 0);
    EXPECT_EQ(rig.state.GetLayer(), 1);
    ASSERT_EQ(layer.lastAdd.size(), 3u) << "names the set lacks are left out";
    EXPECT_EQ(layer.lastAdd[0].first, rig.set.Key("a").index);
    EXPECT_FLOAT_EQ(layer.lastAdd[0].second, 0.25f);
    EXPECT_FLOAT_EQ(layer.lastAdd[1].second, 1.0f);
    // The main entry of the mix is number 1, "up", just as headSeqIdx gives it.
    EXPECT_EQ(layer.lastMain, 1);
    EXPECT_EQ(layer.plays, 1);
    rig.state.Update(0.1f);
    // Entering played the mix once and the update plays it again: a state keeps its mix alive by
    // asking for it every frame.
    EXPECT_EQ(layer.plays, 2);
    dsVECTOR<float> weights;
    weights.Push(0.5f);
    weights.Push(0.5f);
    // The event's data is a pointer to the vector of weights. Two weights reach the layer although
    // the mix has three entries, so the count is passed on as it came.
    rig.state.HandleEvent(bsmGetAnimMultiseqUpdateEventId(), &weights);
    EXPECT_EQ(layer.lastWeights.Count(), 2);
    // Without "isSkippableAfterAnimEvent" it may be left at any time; a
    // second entry plays the same mix.
    EXPECT_TRUE(rig.state.IsFinished());
    // Leaving and entering again must not pile up mixes on the layer, whose count stays at one.
    rig.state.Exit();
    rig.state.Enter();
    EXPECT_EQ(layer.mixes.size(), 1u);
    // Destroyed, a state leaves no mix behind.
    auto other = std::make_unique<bfsmMULTISEQ_STATE>();
    // A second state is wired by hand to the same machine, record and set, because it has to be
    // destroyed while the rig and its layer live on.
    other->SetDescription(&rig.desc);
    other->SetParent(&rig.machine);
    other->SetBodyData(&rig.data);
    other->SetAnimationSet(&rig.set);
    other->Enter();
    EXPECT_EQ(layer.mixes.size(), 2u);
    // There is no Exit before this, so the destructor itself has to take the mix away. The one
    // left belongs to the rig's state.
    other.reset();
    EXPECT_EQ(layer.mixes.size(), 1u);
}

TEST_F(BsmSeqStates, TheMultiSequenceReadsAndCopiesTheBaseKeys)
{
    MULTI_RIG rig(R"(properties = ["multiseq_base_test"]; keepAimed = true; listSeq = [ { nameSeq = "a" } ])", {{"a"}});
    bfsmMULTISEQ_DESC copy;
    // The source comes first and the destination second. keepAimed is a base key and listSeq the
    // type's own, so both parts of the copy are covered.
    bfsmMULTISEQ_DESC::Copy(rig.desc, copy);
    EXPECT_TRUE(copy.keepAimed);
    EXPECT_EQ(copy.listSeq.Count(), 1);
    rig.state.Enter();
    rig.state.HandleEvent(bsmGetMoveFloorGrapModeOnEventId(), nullptr);
    EXPECT_NE(rig.data.states.flags & bfsmBODY_GRAPPLE, 0u);
    // The properties of the description are raised by ApplyFrame, not by entering.
    rig.state.ApplyFrame();
    EXPECT_TRUE(rig.Raised("multiseq_base_test"));
    // Leaving does two things to the shared flags: it clears the grapple set by the event above,
    // and it sets the kept aim because the description says keepAimed.
    rig.state.Exit();
    EXPECT_EQ(rig.data.states.flags & bfsmBODY_GRAPPLE, 0u) << "leaving drops the grapple";
    EXPECT_NE(rig.data.states.flags & bfsmBODY_KEEP_AIMED, 0u);
}

TEST_F(BsmSeqStates, ASkippableMultiSequenceWaitsForItsAnimationEvent)
{
    MULTI_RIG rig(R"(isSkippableAfterAnimEvent = true; listSeq = [ { nameSeq = "a" } ])", {{"a"}});
    rig.state.Enter();
    rig.state.Update(0.1f);
    EXPECT_FALSE(rig.state.IsFinished());
    // The event arrives during the stay, after one update without it, and the next update has to
    // notice it.
    rig.set.AddEvent(dsSTRID("skip_multiseq"));
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.state.IsFinished());
    // The event is not added again for this frame, so the answer can only come from what the state
    // remembered.
    rig.set.NewFrame();
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.state.IsFinished()) << "once skippable it stays so for the stay";
    // A new entry forgets the earlier event, even with no Exit in between.
    rig.state.Enter();
    EXPECT_FALSE(rig.state.IsFinished());
}

TEST_F(BsmSeqStates, TheManualFractionMapsOntoTheSequence)
{
    MANUAL_RIG rig(R"(nameSeq = ["scrub"])", {{"scrub", 4.0f}});
    rig.state.Enter();
    // The position is the fraction, held to 0..1, times the sequence's 4 seconds: 0.5 gives 2,
    // while 2.0 is cut to 1 and gives 4. A fraction that is not a number counts as 0.
    struct CASE {
        float fraction;
        float position;
    } const cases[] = {
        {0.5f, 2.0f}, {0.0f, 0.0f},  {1.0f, 4.0f},
        {2.0f, 4.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    rig.state.HandleEvent(bsmGetAnimManualSetOnEventId(), nullptr);
    for (const CASE& c : cases) {
        float fraction = c.fraction;
        rig.state.HandleEvent(fsmGetAnimSetFractionEventId(), &fraction);
        EXPECT_FLOAT_EQ(rig.state.GetPosition(), c.position) << c.fraction;
    }
    float half = 0.5f;
    rig.state.HandleEvent(fsmGetAnimSetFractionEventId(), &half);
    // Emptying the list first makes the count below that of a single update.
    rig.data.requests.clear();
    rig.state.Update(0.1f);
    ASSERT_EQ(rig.data.requests.size(), 1u);
    EXPECT_EQ(rig.data.requests[0].mode, animPLAYBACK_MANUAL);
    // Half of 4 seconds, sent as an explicit time together with the manual mode.
    EXPECT_FLOAT_EQ(rig.data.requests[0].time, 2.0f);
    EXPECT_FLOAT_EQ(rig.data.scale[0], 1.0f);
    // Off: from the template's blend.
    rig.state.HandleEvent(bsmGetAnimManualSetOffEventId(), nullptr);
    rig.data.requests.clear();
    rig.state.Update(0.1f);
    ASSERT_EQ(rig.data.requests.size(), 1u);
    EXPECT_FLOAT_EQ(rig.data.requests[0].time, -1.0f);
    EXPECT_FALSE(rig.state.IsReached());
    // The state counts as reached only once the set reports the sequence playing, and it learns so
    // in its update.
    rig.set.State("scrub").playing = true;
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.state.IsReached());
}

TEST_F(BsmSeqStates, TheTransitionRuleSwapsOnlyInTheFirstHalfIntoTheTarget)
{
    bsm_test::LAYER_SET set({{"one", 2.0f}, {"two", 2.0f}, {"target", 2.0f}, {"other", 2.0f}});
    const objBODY_KEY one = set.Key("one"), two = set.Key("two"), target = set.Key("target"), other = set.Key("other");
    bfsmTRAN_RULE rule(&set, one, two, target);
    // Going from one of the rule's pair into the target plays the other of the pair, as long as at
    // most half of the 2 seconds has run: 1.0 still swaps and 1.5 does not.
    struct CASE {
        objBODY_KEY from;
        objBODY_KEY to;
        float played;   // seconds of the main layer's 2
        bool answer;
        objBODY_KEY sequence;   // what the record plays; {-1, -1}: untouched
        bool written;
    } const cases[] = {
        {one, target, 0.5f, true, two, true},         {two, target, 1.0f, true, one, true},   // exactly half
        {one, target, 1.5f, false, {-1, -1}, false},    // past the middle: unchanged
        {one, other, 0.5f, false, {-1, -1}, false},     // not into the target
        {other, target, 0.5f, false, {-1, -1}, true},   // kind and delay written all the same
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.played);
        // The rule takes the played time from layer 0 of the set, so the layer must show the
        // source sequence before the question is asked.
        set.Layer(0).Show(c.from, c.played);
        objBODY_TRANSITION out;
        // A value the rule would not write itself, so that an untouched record (0.3) can be told
        // from a written one (0).
        out.cell.time = 0.3f;
        EXPECT_EQ(rule.FindTransition(c.from, c.to, out), c.answer);
        EXPECT_EQ(out.cell.sequence, c.sequence);
        EXPECT_EQ(out.cell.tran == animTRAN_INV_PROPORTIONAL, c.written);
        EXPECT_FLOAT_EQ(out.cell.time, c.written ? 0.0f : 0.3f);
    }
}

TEST_F(BsmSeqStates, TheRuleStaysWithTheControllerWhileTheStateIsActive)
{
    animTRAN_CTRL_MNG controller(nullptr, -1, "");
    // The rig needs no sequences, since its own set is replaced by the controller before the first
    // Enter.
    TRAN_RIG rig(R"(nameSeq1 = "a"; nameSeq2 = "b"; nameSeqTarget = "t")", {});
    rig.state.SetAnimationSet(&controller);
    rig.state.Enter();
    EXPECT_EQ(controller.GetTransitionControllerCount(), 1);
    rig.state.Exit();
    EXPECT_EQ(controller.GetTransitionControllerCount(), 0);
    rig.state.Enter();
    // Entering twice in a row must not register the rule a second time, or one Exit would leave a
    // copy behind.
    rig.state.Enter();
    EXPECT_EQ(controller.GetTransitionControllerCount(), 1) << "added once";
    // A set of another kind gets none.
    TRAN_RIG plain(R"(nameSeqTarget = "t")", {{"t"}});
    plain.state.Enter();
    EXPECT_FALSE(plain.state.GetRule());
    rig.state.Exit();
}

}   // namespace
