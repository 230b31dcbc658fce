// The group action state: choosing actions by event, SetAction's rules,
// ends on the main and other layers, leaving, the change record and its
// delivery to a client.
#include "engine/body/bsm_group_action.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ds/ds_bit_stream.h"
#include "tests/body/bsm_layer_test_support.h"

namespace {

using GROUP_RIG = bsm_test::STATE_RIG<bfsmGROUP_ACTION_STATE, bfsmGROUP_ACTION_DESC>;

// The order of the states matters, since the tests address them by index. "skip" shares its
// sequence with "sit", so the two differ in their keys and not in what they play. The closing
// flagEnd belongs to the group, while the one in "sit" belongs to that action.
const char kGroup[] = R"(states {
        walk { nameSeq = ["walk_a", "walk_b"]; isEnable2Change = true; propWhenActive = ["walking"] }
        sit { nameSeq = ["sit"]; rangePlayRate = [2]; flagEnd = "sit_end" }
        pose { nameSeq = ["pose_a", "pose_b"]; isPose = true }
        upper { nameSeq = ["upper"]; propAnimPlaying = ["upper_playing"] }
        skip { nameSeq = ["sit"]; isAlwaysSkippable = true }
    }
    flagEnd = ["left_group"])";

// Indices into the states of kGroup, in the order written there. An entry added or moved in the
// text has to be matched here, or the tests pick the wrong action.
enum { WALK, SIT, POSE, UPPER, SKIP };

// The group over its sequences: the walk loops, the others play once;
// "upper" plays on layer 1.
struct GROUP : GROUP_RIG {
    // `extra` lands after the states block, so its keys apply to the group as a whole and not to
    // one action.
    explicit GROUP(const std::string& extra = "")
        : GROUP_RIG(std::string(kGroup) + "\n" + extra,
                    {{"walk_a"}, {"walk_b"}, {"sit"}, {"pose_a"}, {"pose_b"}, {"upper", 1.0f, 1}})
    {
        // A cycling of 0 marks a sequence that loops, and 1 one that plays once. Both are set
        // before Enter, because leaving and ending depend on them.
        for (const char* name : {"walk_a", "walk_b"})
            set.SetCycling(name, 0);
        for (const char* name : {"sit", "pose_a", "pose_b", "upper"})
            set.SetCycling(name, 1);
        state.Enter();
    }
};

// Releases the event maps after each test, once the groups local to its body are destroyed.
class BsmGroupAction : public ::testing::Test {
protected:
    void TearDown() override { fsmReleaseEventMaps(); }
};

TEST_F(BsmGroupAction, EventsChooseActionsUnlessTheCurrentOneForbidsAChange)
{
    // Each case sends its events in order to a fresh group. A name that matches no state leaves
    // the current action alone, and without events the action is -1, meaning none.
    struct CASE {
        std::vector<const char*> events;
        int action;
    } const cases[] = {
        {{"sit"}, SIT},
        {{"sit", "walk"}, SIT},   // the sitting action has no "isEnable2Change"
        {{"walk", "sit"}, SIT},   // walking has
        {{"walk", "unknown"}, WALK},
        {{}, -1},
    };
    for (const CASE& c : cases) {
        GROUP group;
        for (const char* event : c.events)
            group.state.HandleEvent(dsSTRID(event), nullptr);
        EXPECT_EQ(group.state.GetAction(), c.action) << c.events.size();
    }
    GROUP group;
    group.state.HandleEvent(dsSTRID("sit"), nullptr);
    // A rangePlayRate with the single value 2 leaves no room for variation, so the rate can be
    // compared exactly. The update passes it on as the scale of the one request it makes.
    EXPECT_FLOAT_EQ(group.state.GetPlayRate(), 2.0f);
    group.state.Update(0.1f);
    ASSERT_EQ(group.data.requests.size(), 1u);
    EXPECT_EQ(group.data.requests[0].refs[0], group.set.Key("sit"));
    EXPECT_FLOAT_EQ(group.data.scale[0], 2.0f);
}

TEST_F(BsmGroupAction, SetActionIgnoresTheCurrentIndexAndAnEndedSequenceChosenAgain)
{
    GROUP group;
    group.state.SetAction(WALK, 1);
    EXPECT_EQ(group.state.GetVariant(), 1);
    // The second argument picks the variant. As WALK is already current the call is ignored as a
    // whole, variant included.
    group.state.SetAction(WALK, 0);
    EXPECT_EQ(group.state.GetVariant(), 1) << "the current index changes nothing";
    group.state.SetAction(7, -1);
    EXPECT_EQ(group.state.GetAction(), WALK) << "an index outside the list changes nothing";

    // Clears the action, so that the refusal below shows as -1 and not as a leftover WALK.
    group.state.SetAction(-1, -1);
    group.set.Layer(0).Show(group.set.Key("sit"), 1.0f);
    group.set.State("sit").ended = true;
    group.state.SetAction(SIT, -1);
    EXPECT_EQ(group.state.GetAction(), -1) << "its sequence is over on the main layer";

    // If the variant of a pose were drawn at random from its two, six draws would all give
    // "pose_a" once in 64 runs, so the repetition makes a wrong draw likely to show.
    for (int i = 0; i < 6; ++i) {
        // Without this the SetAction below would meet its own current index and do nothing, and
        // five of the six rounds would test nothing.
        group.state.SetAction(-1, -1);
        group.state.SetAction(POSE, -1);
        EXPECT_EQ(group.state.GetSequence(), group.set.Key("pose_a")) << "a pose plays its first variant";
    }
    group.state.SetAction(-1, -1);
    // An explicit variant does not override the rule for poses: 1 is asked for and 0 is played.
    group.state.SetAction(POSE, 1);
    EXPECT_EQ(group.state.GetVariant(), 0);
}

TEST_F(BsmGroupAction, LeavingIsBlockedOnlyByANonLoopingActionThatIsNotSkippable)
{
    // SIT and SKIP play the same one-shot sequence, so the differing results come from
    // isAlwaysSkippable. WALK may be left because it loops.
    struct CASE {
        int action;
        bool canLeave;
    } const cases[] = {{-1, true}, {WALK, true}, {SIT, false}, {SKIP, true}};
    for (const CASE& c : cases) {
        GROUP group;
        group.state.SetAction(c.action, -1);
        EXPECT_EQ(group.state.IsFinished(), c.canLeave) << c.action;
    }
}

TEST_F(BsmGroupAction, EndsOnTheMainLayerClearAndOnAnotherWaitForTheLayer)
{
    GROUP group;
    group.state.SetAction(SIT, -1);
    group.set.State("sit").playing = true;
    group.state.ApplyFrame();
    EXPECT_EQ(group.state.GetAction(), SIT);
    // "sit" plays on layer 0, where the end of the sequence is enough to clear the action.
    group.set.State("sit").ended = true;
    group.state.ApplyFrame();
    EXPECT_EQ(group.state.GetAction(), -1);

    group.state.SetAction(UPPER, -1);
    group.set.State("upper").playing = true;
    // On layer 1 the sequence has ended but is still shown. The action counts as finished, yet it
    // stays current and goes on raising its property until `playing` turns false.
    group.set.State("upper").ended = true;
    group.state.ApplyFrame();
    EXPECT_EQ(group.state.GetAction(), UPPER);
    EXPECT_TRUE(group.state.IsActionFinished());
    EXPECT_TRUE(group.Raised("upper_playing"));
    group.set.State("upper").playing = false;
    group.state.ApplyFrame();
    EXPECT_EQ(group.state.GetAction(), -1);

    // Kept clamped: with the body flag the ended action stays.
    GROUP kept("isKeepClamped = true");
    // Holding the ended action takes both the group's key and this body flag. Further down the
    // flag alone is removed, and the next frame clears the action although the key is still set.
    kept.data.states.flags |= bfsmBODY_GRP_ACTION_CLAMPED;
    kept.state.SetAction(SIT, -1);
    kept.set.State("sit").ended = true;
    kept.state.ApplyFrame();
    EXPECT_EQ(kept.state.GetAction(), SIT);
    kept.data.states.flags &= ~uint32_t(bfsmBODY_GRP_ACTION_CLAMPED);
    kept.state.ApplyFrame();
    EXPECT_EQ(kept.state.GetAction(), -1);
}

TEST_F(BsmGroupAction, PropertiesWhileActiveAndOnLeaving)
{
    GROUP group;
    // A variant of -1 leaves the choice to the state.
    group.state.SetAction(WALK, -1);
    group.state.ApplyFrame();
    EXPECT_TRUE(group.Raised("walking"));
    group.state.SetAction(-1, -1);
    group.state.HandleEvent(dsSTRID("sit"), nullptr);
    // Exit comes while "sit" is current, so it has to raise the end flag of the action as well as
    // that of the group.
    group.state.Exit();
    EXPECT_TRUE(group.Raised("sit_end"));
    EXPECT_TRUE(group.Raised("left_group"));
}

// The record a state raised, written and read back by `reader`.
bool RoundTrip(const fsmSYNC_RECORD& record, bfsmGROUP_ACTION_STATE& reader, bfsmGROUP_ACTION_SYNC& out)
{
    ds::BIT_STREAM wire(16);
    record.Write(wire);
    // The second stream is built over the bytes of the first, so the reader gets nothing but what
    // Write put there. Read also takes the state, whose list and description it checks the record
    // against.
    ds::BIT_STREAM in(wire.GetData(), wire.GetByteSize());
    return out.Read(in, reader);
}

TEST_F(BsmGroupAction, AnActionChosenOnTheHostPlaysTheSameOnTheClient)
{
    GROUP host;
    GROUP client;
    // Must be set before the event, as the change record is made at the moment the action is
    // chosen.
    host.machine.ownsSync = true;
    host.state.HandleEvent(dsSTRID("walk"), nullptr);
    ASSERT_EQ(host.machine.changes.size(), 1u);
    // The client's own state creates the empty record, which is what makes the cast below valid.
    std::unique_ptr<fsmSYNC_RECORD> received = client.state.CreateChangeRecord();
    auto* change = static_cast<bfsmGROUP_ACTION_SYNC*>(received.get());
    ASSERT_TRUE(RoundTrip(*host.machine.changes[0], client.state, *change));
    EXPECT_EQ(change->variantCount, 2);
    client.state.HandleEvent(fsmGetChangeApplyEventId(), received.get());
    EXPECT_EQ(client.state.GetAction(), WALK);
    // The walk has two variants and the host picked one, so the test compares with the host's
    // choice and not with a fixed number.
    EXPECT_EQ(client.state.GetVariant(), host.state.GetVariant());
    EXPECT_EQ(client.state.GetSequence(), host.state.GetSequence());
    // Applying a received change must not produce a new one.
    EXPECT_TRUE(client.machine.changes.empty());

    // "offSync" keeps the changes here.
    GROUP quiet("offSync = true");
    // The machine owns the sync here as well, so the empty list is due to "offSync" alone.
    quiet.machine.ownsSync = true;
    quiet.state.SetAction(SIT, -1);
    EXPECT_TRUE(quiet.machine.changes.empty());
}

TEST_F(BsmGroupAction, ARecordOutsideTheListOrItsVariantsIsDropped)
{
    GROUP group;
    group.state.SetAction(SIT, -1);
    // With two variants, 0 and 1 are valid. A variant of -1 is accepted together with index -1,
    // which stands for no action, but not together with a real index.
    struct CASE {
        int index;
        uint32_t descId;
        int variant;
        bool read;
    } const cases[] = {
        {WALK, group.state.DescriptionId(), 1, true},      {-1, group.state.DescriptionId(), -1, true},
        {WALK, group.state.DescriptionId(), 2, false},   // walking has two variants
        {WALK, group.state.DescriptionId(), -1, false},    {9, group.state.DescriptionId(), 0, false},
        {WALK, group.state.DescriptionId() + 1, 0, false},   // another description's
    };
    for (const CASE& c : cases) {
        bfsmGROUP_ACTION_SYNC record;
        record.index = c.index;
        record.descId = c.descId;
        record.variant = c.variant;
        record.variantCount = 2;
        bfsmGROUP_ACTION_SYNC read;
        EXPECT_EQ(RoundTrip(record, group.state, read), c.read) << c.index << " " << c.variant;
    }
    // Read only fills the record. Even the accepted ones leave the state on SIT, because applying
    // is a separate event.
    EXPECT_EQ(group.state.GetAction(), SIT);
    // Two bytes run out before a whole record is read, and Read must report that as a failure.
    const uint8_t truncated[2] = {1, 2};
    ds::BIT_STREAM in(truncated, 2);
    bfsmGROUP_ACTION_SYNC read;
    EXPECT_FALSE(read.Read(in, group.state));
}

}   // namespace
