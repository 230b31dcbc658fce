// The cyclic action state: its switches, playing nothing, and finishing at
// the loop end after cycling was switched off.
#include "engine/body/bsm_cyclic.h"

#include <gtest/gtest.h>

#include "tests/body/bsm_layer_test_support.h"

namespace {

using CYCLIC_RIG = bsm_test::STATE_RIG<bfsmACTION_CYCLIC_STATE, bfsmACTION_CYCLIC_DESC>;

// Each test's rig can leave entries in event maps that live outside the fixture, so they are
// released after every test and none starts with another's maps.
class BsmCyclic : public ::testing::Test {
protected:
    void TearDown() override { fsmReleaseEventMaps(); }
};

TEST_F(BsmCyclic, TheSwitchesAndEqualNamesSwitchOn)
{
    struct CASE {
        const char* on;
        const char* off;
        const char* event;
        // The state the switch must be in after both events of the loop below, not after the
        // case's event alone.
        bool cycling;
    } const cases[] = {
        {"go", "stop", "stop", false},
        {"go", "stop", "go", true},
        {"same", "same", "same", true},
        {"go", "stop", "other", false},
    };
    // Where both names are equal the single event matches on and off at once, and on must win.
    // "other" matches neither name, so it leaves the switch as "stop" put it, off.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.event);
        CYCLIC_RIG rig(std::string("nameSeq = [\"loop\"]; nameEventCycleOn = \"") + c.on +
                           "\"; nameEventCycleOff = \"" + c.off + "\"",
                       {{"loop"}});
        rig.state.Enter();
        // Entering switches cycling on, so "stop" comes first to give the "go" case something to
        // change. For the "same" case "stop" is no switch name and cycling is still on when its
        // own event arrives.
        rig.state.HandleEvent(dsSTRID("stop"), nullptr);
        rig.state.HandleEvent(dsSTRID(c.event), nullptr);
        EXPECT_EQ(rig.state.IsCycling(), c.cycling);
    }
}

TEST_F(BsmCyclic, WithoutAResolvedNameItIsFinishedAtOnce)
{
    // The animation set holds only "loop", so "missing" resolves to no key. The state must then
    // count as finished, or a machine waiting for its end would wait on a sequence that never
    // plays.
    CYCLIC_RIG rig(R"(nameSeq = ["missing"])", {{"loop"}});
    rig.state.Enter();
    EXPECT_FALSE(rig.state.GetSequence().IsValid());
    EXPECT_TRUE(rig.state.IsFinished());
    // An update is where a valid sequence would ask to be played, as the next test shows; here no
    // request may appear.
    rig.state.Update(0.1f);
    EXPECT_TRUE(rig.data.requests.empty());
}

TEST_F(BsmCyclic, SwitchedOffMidLoopItFinishesAtThatLoopsEnd)
{
    CYCLIC_RIG rig(R"(nameSeq = ["loop"]; nameEventCycleOn = "go"; nameEventCycleOff = "stop")", {{"loop"}});
    rig.state.Enter();
    ASSERT_EQ(rig.state.GetSequence(), rig.set.Key("loop"));
    rig.state.Update(0.1f);
    ASSERT_EQ(rig.data.requests.size(), 1u);
    EXPECT_FLOAT_EQ(rig.data.requests[0].time, -1.0f);
    // Loop ends while cycling do not finish it.
    rig.set.State("loop").looped = true;
    // ApplyFrame is the step that looks at the loop flag. A finish needs both the flag and cycling
    // switched off, so the flag alone changes nothing here.
    rig.state.ApplyFrame();
    EXPECT_FALSE(rig.state.IsFinished());
    // Off in the middle of a loop: not before the loop's end.
    rig.set.State("loop").looped = false;
    // The flag is cleared before the switch-off; left set, the next ApplyFrame would see a loop
    // end at once and the wait for the end would go untested.
    rig.state.HandleEvent(dsSTRID("stop"), nullptr);
    rig.state.ApplyFrame();
    EXPECT_FALSE(rig.state.IsFinished());
    rig.set.State("loop").looped = true;
    rig.state.ApplyFrame();
    EXPECT_TRUE(rig.state.IsFinished());
    rig.set.State("loop").looped = false;
    rig.state.ApplyFrame();
    EXPECT_TRUE(rig.state.IsFinished()) << "once finished it stays so";
    // On again: it loops on.
    rig.state.HandleEvent(dsSTRID("go"), nullptr);
    // The finish lasts through later frames but not through the on event, which clears it without
    // a new entry.
    EXPECT_FALSE(rig.state.IsFinished());
    // Entry switches cycling on again.
    rig.state.HandleEvent(dsSTRID("stop"), nullptr);
    // The switch is off again at this point, so the entry itself must be what turns it back on.
    rig.state.Enter();
    EXPECT_TRUE(rig.state.IsCycling());
}

TEST_F(BsmCyclic, DescriptionKeysAndCopy)
{
    CYCLIC_RIG rig(R"(nameSeq = ["a", "b", "c"]; nameEventCycleOn = "go")", {{"a"}, {"b"}, {"c"}});
    // The highest index, not the count: three names give indices 0 to 2.
    EXPECT_EQ(rig.desc.cycle.highest, 2);
    EXPECT_EQ(rig.desc.nameEventCycleOn, dsSTRID("go"));
    EXPECT_TRUE(rig.desc.nameEventCycleOff.IsEmpty());
    bfsmACTION_CYCLIC_DESC copy;
    bfsmACTION_CYCLIC_DESC::Copy(rig.desc, copy);
    // Loading over a copy replaces only the keys the section holds. This one has just the off
    // event, so the three names and "go" must survive from the copied description.
    copy.Load(bsm_test::ParseSection(R"(nameEventCycleOff = "halt")"), "copy");
    EXPECT_EQ(copy.nameSeq.Count(), 3);
    EXPECT_EQ(copy.nameEventCycleOn, dsSTRID("go"));
    EXPECT_EQ(copy.nameEventCycleOff, dsSTRID("halt"));
    dsVECTOR<dsSTRID> names;
    copy.CollectAnimationNames(names);
    EXPECT_EQ(names.Count(), 3);
}

}   // namespace
