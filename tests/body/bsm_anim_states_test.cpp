// The sequence-playing states: the cycle chooser, the description keys,
// playing by event and on entry, the play rate, the change record and its
// delivery from a host's state to a client's.
#include "engine/body/bsm_anim_states.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/level/gs_level.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// A failed parse is reported with the text that caused it, but as a non-fatal check: the section
// is returned either way and the test runs on to its own checks.
psSECTION ParseAnimDesc(const std::string& text)
{
    psPARSER parser;
    psSECTION root;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root)) << text;
    return root;
}

// One state of a description over an animation set of three sequences.
template <class STATE, class DESC>
struct AnimRig {
    // withSet false: the state has no animation set until it is given one
    // (as a body's first state, entered before its instance has a set).
    explicit AnimRig(const std::string& text, bool withSet = true)
    {
        // Other tests count on exactly these three sequences: the change record test takes index 2
        // as held by the set and index 3 as just past its end.
        a = set.AddSequence("a", 0.0f, 1.0f);
        b = set.AddSequence("b", 0.0f, 1.0f);
        c = set.AddSequence("c", 0.0f, 1.0f);
        desc.Load(ParseAnimDesc(text), "anim_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        if (withSet)
            state.SetAnimationSet(&set);
    }

    // The state is given the addresses of these members. It is declared last, so it is constructed
    // after them and destroyed before them; keep it last when adding a member.
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    objBODY_SET set;
    objBODY_KEY a, b, c;
    DESC desc;
    STATE state;
};

using ANIM_RIG = AnimRig<bfsmANIM_STATE, bfsmANIM_DESC>;
using ACTION_RIG = AnimRig<bfsmACTION_STATE, bfsmACTION_DESC>;

class BsmAnimStates : public ::testing::Test {
protected:
    // This runs after the test body has returned, so the rigs, which are locals of the body, are
    // gone before the event maps are released.
    void TearDown() override { fsmReleaseEventMaps(); }
};

// Sizes 1, 2, 5 and 0 cover the cases of the no-repeat rule: no alternative to the current value,
// exactly one, several, and nothing to choose from.
TEST_F(BsmAnimStates, CycleChooserNeverRepeatsAndStaysInRange)
{
    bfsmRANDOM_CYCLE one;
    one.Size(1);
    bfsmRANDOM_CYCLE two;
    two.Size(2);
    bfsmRANDOM_CYCLE five;
    five.Size(5);
    // Taken before the first draw, so that draw too must differ from the value that Size left as
    // current.
    int previous = five.current;
    int seen[5] = {};
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(one.Next(), 0);
        const int before = two.current;
        // With two values, not repeating means strict alternation: a current 0 must give 1 and a
        // current 1 must give 0.
        EXPECT_EQ(two.Next(), 1 - before);
        const int next = five.Next();
        ASSERT_GE(next, 0);
        ASSERT_LE(next, 4);
        EXPECT_NE(next, previous);
        previous = next;
        ++seen[next];
    }
    // Over 400 draws a value that can be reached is practically certain to turn up, so a count of
    // 0 points to one the chooser cannot produce.
    for (int count : seen)
        EXPECT_GT(count, 0);
    bfsmRANDOM_CYCLE none;
    // An empty chooser still answers 0, which is no valid index into an empty list. The result
    // alone therefore does not tell that a name exists.
    none.Size(0);
    EXPECT_EQ(none.Next(), 0);
}

TEST_F(BsmAnimStates, DescriptionKeys)
{
    bfsmACTION_DESC desc;
    desc.Load(ParseAnimDesc(R"(nameSeq = ["a", "b"]; isKeepClamped = true; playRate = [0.5, 2, 9];
                       isForceStopChannelSeqOnExit = true; isAlwaysSkippable = true)"),
              "action_test");
    ASSERT_EQ(desc.nameSeq.Count(), 2);
    EXPECT_STREQ(desc.nameSeq[1].GetStr(), "b");
    // The chooser is sized from the names while loading and keeps the last index, not the count:
    // two names give 1.
    EXPECT_EQ(desc.cycle.highest, 1);
    EXPECT_TRUE(desc.isKeepClamped);
    // This key is absent from the text, so the flag keeps its default.
    EXPECT_FALSE(desc.isResetAnim);
    // The text gives three rates, but only the first two are kept; the 9 is dropped.
    EXPECT_EQ(desc.playRateCount, 2);
    EXPECT_FLOAT_EQ(desc.playRate[0], 0.5f);
    EXPECT_FLOAT_EQ(desc.playRate[1], 2.0f);
    EXPECT_TRUE(desc.isForceStopChannelSeqOnExit);
    EXPECT_TRUE(desc.isAlwaysSkippable);

    bfsmACTION_DESC copy;
    // The source comes first and the destination second. The checks below take in a list, a count
    // and a flag of the action description.
    bfsmACTION_DESC::Copy(desc, copy);
    EXPECT_EQ(copy.nameSeq.Count(), 2);
    EXPECT_EQ(copy.playRateCount, 2);
    EXPECT_TRUE(copy.isAlwaysSkippable);
    dsVECTOR<dsSTRID> names;
    desc.CollectAnimationNames(names);
    EXPECT_EQ(names.Count(), 2);
}

TEST_F(BsmAnimStates, EntriesReplayOneNameAndAlternateTwo)
{
    ANIM_RIG one(R"(nameSeq = ["b"])");
    ANIM_RIG two(R"(nameSeq = ["a", "c"])");
    ANIM_RIG unknown(R"(nameSeq = ["missing"])");
    objBODY_KEY previous;
    for (int i = 0; i < 6; ++i) {
        one.state.Enter();
        EXPECT_EQ(one.state.GetSequence(), one.b);
        two.state.Enter();
        const objBODY_KEY now = two.state.GetSequence();
        EXPECT_TRUE(now == two.a || now == two.c);
        // The first entry has nothing to be compared with. From then on two names must alternate,
        // because the chooser lives on between entries.
        if (i > 0) {
            EXPECT_FALSE(now == previous) << "entry " << i;
        }
        previous = now;
        EXPECT_FALSE(two.state.IsReached());
        unknown.state.Enter();
        // A name the set does not hold yields an invalid key rather than a failure, and the update
        // below must cope with that key.
        EXPECT_FALSE(unknown.state.GetSequence().IsValid());
    }
    // Without a sequence the state is done and may be left at once.
    unknown.state.Update(0.1f);
    EXPECT_TRUE(unknown.state.IsDone());
    EXPECT_TRUE(unknown.state.IsFinished());
    EXPECT_TRUE(unknown.data.requests.empty());
}

TEST_F(BsmAnimStates, UpdateRequestsTheSequenceAtItsRate)
{
    ANIM_RIG rig(R"(nameSeq = ["a"]; playRate = [1.5])");
    rig.state.Enter();
    EXPECT_FLOAT_EQ(rig.state.GetPlayRate(), 1.5f);
    rig.state.Update(0.1f);
    ASSERT_EQ(rig.data.requests.size(), 1u);
    // Index 0 in refs and in scale is the layer this state plays on when its description names no
    // other.
    EXPECT_EQ(rig.data.requests[0].refs[0], rig.a);
    EXPECT_FLOAT_EQ(rig.data.requests[0].time, 0.0f) << "the play starts at the start";
    EXPECT_FLOAT_EQ(rig.data.scale[0], 1.5f);
    // Later frames let the sequence go on rather than start it over.
    rig.state.Update(0.1f);
    // Nothing here empties the request list between updates, so the second update's request is
    // found at index 1.
    ASSERT_EQ(rig.data.requests.size(), 2u);
    // A negative time marks a request to carry on, where 0 in the first request meant to start
    // from the beginning.
    EXPECT_LT(rig.data.requests[1].time, 0.0f);
    rig.state.Exit();
    // The rate is written to the body's shared data, so leaving has to put it back to 1, or the
    // 1.5 would carry over to whatever plays next.
    EXPECT_FLOAT_EQ(rig.data.scale[0], 1.0f);

    // Two rates draw one between them on each play.
    ANIM_RIG range(R"(nameSeq = ["a"]; playRate = [2, 3])");
    for (int i = 0; i < 20; ++i) {
        range.state.Enter();
        EXPECT_GE(range.state.GetPlayRate(), 2.0f);
        EXPECT_LE(range.state.GetPlayRate(), 3.0f);
    }
}

// Rates are held between 1e-6 and 2000000, so 0 and negative values become a tiny positive rate.
// NaN compares false with every number, so the way the clamp is written decides where it ends up;
// it has to be the lower end.
TEST_F(BsmAnimStates, SetPlayRateIsClamped)
{
    struct CASE {
        float in;
        float out;
    } const cases[] = {
        {0.0f, 1e-6f},  {-3.0f, 1e-6f},     {std::numeric_limits<float>::quiet_NaN(), 1e-6f},
        {0.75f, 0.75f}, {5e6f, 2000000.0f}, {std::numeric_limits<float>::infinity(), 2000000.0f},
    };
    ANIM_RIG rig(R"(nameSeq = ["a"])");
    for (const CASE& c : cases) {
        float rate = c.in;
        // The event carries the address of a float. The state has not been entered here, so the
        // new rate must reach the layer's scale at once, without waiting for an entry or an
        // update.
        rig.state.HandleEvent(bsmGetPlayAnimSetPlayRateEventId(), &rate);
        EXPECT_FLOAT_EQ(rig.data.scale[0], c.out) << c.in;
    }
}

TEST_F(BsmAnimStates, PlayEventsAndSynchronisation)
{
    ANIM_RIG rig(R"(nameSeq = ["a"])");
    rig.state.Enter();
    bfsmPLAY_SEQUENCE none;
    rig.state.HandleEvent(bsmGetActionEventId(), &none);
    EXPECT_EQ(rig.state.GetSequence(), rig.a) << "a record without a sequence changes nothing";

    bfsmPLAY_SEQUENCE record;
    record.sequence = rig.c;
    record.candidates.Push(rig.b);
    record.synchronise = true;
    rig.state.HandleEvent(bsmGetPlayAnimEventId(), &record);
    EXPECT_EQ(rig.state.GetSequence(), rig.c);
    EXPECT_EQ(rig.state.GetCandidates().Count(), 1);
    // The record asks for synchronisation, but that is only half of the condition: the machine
    // must own it as well. The sequence is played locally all the same.
    EXPECT_TRUE(rig.machine.changes.empty()) << "this machine does not own the synchronisation";

    rig.machine.ownsSync = true;
    record.sequence = rig.b;
    rig.state.HandleEvent(bsmGetPlayAnimEventId(), &record);
    ASSERT_EQ(rig.machine.changes.size(), 1u);
    const auto* change = dynamic_cast<const bfsmANIM_SYNC*>(rig.machine.changes[0].get());
    // This must stop the test, since the pointer is read on the next line.
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->sequence, rig.b);
    record.synchronise = false;
    rig.state.HandleEvent(bsmGetPlayAnimEventId(), &record);
    // The count stays at 1: an owning machine records no change for a play that did not ask to be
    // synchronised.
    EXPECT_EQ(rig.machine.changes.size(), 1u);
}

// Entered before it has an animation set the state plays nothing; the
// first update that finds the set plays the next of its names, unless a
// sequence was played in between.
TEST_F(BsmAnimStates, AStateEnteredBeforeItsSetPlaysOnceItHasOne)
{
    ANIM_RIG rig(R"(nameSeq = ["b"])", false);
    rig.state.Enter();
    rig.state.Update(0.1f);
    EXPECT_FALSE(rig.state.GetSequence().IsValid());
    EXPECT_TRUE(rig.data.requests.empty());
    rig.state.SetAnimationSet(&rig.set);
    rig.state.Update(0.1f);
    EXPECT_EQ(rig.state.GetSequence(), rig.b);
    // One request after two updates shows that the update made without a set left none behind.
    ASSERT_EQ(rig.data.requests.size(), 1u);
    EXPECT_EQ(rig.data.requests[0].refs[0], rig.b);
    // Once chosen, later updates keep it.
    rig.state.Update(0.1f);
    EXPECT_EQ(rig.state.GetSequence(), rig.b);

    ANIM_RIG played(R"(nameSeq = ["b"])", false);
    played.state.Enter();
    bfsmPLAY_SEQUENCE record;
    // The event carries a key, not a name, so it can be taken before the state has a set in which
    // to look names up.
    record.sequence = played.c;
    played.state.HandleEvent(bsmGetPlayAnimEventId(), &record);
    played.state.SetAnimationSet(&played.set);
    played.state.Update(0.1f);
    EXPECT_EQ(played.state.GetSequence(), played.c) << "what was played stands";
}

TEST_F(BsmAnimStates, ChangeRecordRoundTrips)
{
    ANIM_RIG rig(R"(nameSeq = ["a"])");
    struct CASE {
        objBODY_KEY in;
        bool swap;
        objBODY_KEY out;
    } const cases[] = {
        {{2, -1}, false, {2, -1}},
        {{1, -1}, true, {1, -1}},
        {{-1, -1}, false, {-1, -1}},
        // 255 and 65535 on the wire read back as -1.
        {{65535, 255}, false, {-1, -1}},
    };
    for (const CASE& c : cases) {
        bfsmANIM_SYNC out;
        out.sequence = c.in;
        ds::BIT_STREAM stream(8);
        stream.SetByteSwap(c.swap);
        out.Write(stream);
        // The record is 16 bits of index and 8 bits for the key's second number. A -1 is thus
        // written as all ones, 65535 or 255, which is why those two values cannot be told from -1
        // when read.
        EXPECT_EQ(stream.GetBitPos(), 24u);
        ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
        // Both ends must agree on the byte order. If only one of them swapped, index 1 would
        // arrive as 256, which the set does not hold.
        in.SetByteSwap(c.swap);
        bfsmANIM_SYNC back;
        // The state is passed in so that the key can be checked against its set. An invalid key
        // passes, as having no sequence is itself a state worth sending.
        ASSERT_TRUE(back.Read(in, rig.state)) << c.in.index;
        EXPECT_EQ(back.sequence, c.out) << c.in.index;
    }
    // A sequence the set does not hold, and a truncated record, are dropped.
    for (const objBODY_KEY key : {objBODY_KEY{3, -1}, objBODY_KEY{7, 2}}) {
        bfsmANIM_SYNC out;
        out.sequence = key;
        ds::BIT_STREAM stream(8);
        out.Write(stream);
        ds::BIT_STREAM in(stream.GetData(), stream.GetByteSize());
        bfsmANIM_SYNC back;
        EXPECT_FALSE(back.Read(in, rig.state)) << key.index;
        // A refused record keeps an invalid key, so no half-read sequence is left in it.
        EXPECT_FALSE(back.sequence.IsValid());
    }
    // Only 8 of the 24 bits are there, so the read must fail although the byte itself is a small
    // number.
    const uint8_t oneByte = 2;
    ds::BIT_STREAM truncated(&oneByte, 1);
    bfsmANIM_SYNC back;
    EXPECT_FALSE(back.Read(truncated, rig.state));
}

TEST_F(BsmAnimStates, HostActionPlaysOnTheClient)
{
    ACTION_RIG host(R"(nameSeq = ["a"])");
    ACTION_RIG client(R"(nameSeq = ["a"])");
    host.machine.ownsSync = true;
    host.state.Enter();
    client.state.Enter();
    // Drops whatever the entry recorded, so that the count below is that of the event alone.
    host.machine.changes.clear();

    bfsmPLAY_SEQUENCE record;
    record.sequence = host.c;
    record.synchronise = true;
    host.state.HandleEvent(bsmGetActionEventId(), &record);
    ASSERT_EQ(host.machine.changes.size(), 1u);

    ds::BIT_STREAM wire(8);
    host.machine.changes[0]->Write(wire);
    ds::BIT_STREAM in(wire.GetData(), wire.GetByteSize());
    // The receiving state makes the empty record itself, and Read then fills it from the bytes.
    // The key means the same sequence on both sides because both rigs add theirs in the same
    // order.
    std::unique_ptr<fsmSYNC_RECORD> received = client.state.CreateChangeRecord();
    ASSERT_TRUE(received->Read(in, client.state));
    client.state.HandleEvent(fsmGetChangeApplyEventId(), received.get());
    EXPECT_EQ(client.state.GetSequence(), client.c);
    EXPECT_TRUE(client.machine.changes.empty()) << "a received change is not sent on";
}

TEST_F(BsmAnimStates, ActionLeavingAndExit)
{
    ACTION_RIG plain(R"(nameSeq = ["a"])");
    plain.state.Enter();
    EXPECT_FALSE(plain.state.IsFinished()) << "an action plays through first";
    ACTION_RIG skippable(R"(nameSeq = ["a"]; isAlwaysSkippable = true)");
    skippable.state.Enter();
    EXPECT_TRUE(skippable.state.IsFinished());

    // Leaving resets the root-motion scale and the speed; the force stop
    // leaves a layer alone while the level is being unloaded.
    ACTION_RIG stopping(R"(nameSeq = ["a"]; isForceStopChannelSeqOnExit = true)");
    stopping.state.Enter();
    // Both values are set away from 1 so that the reset on leaving can be seen.
    stopping.data.move.rootScale = 3.0f;
    stopping.data.scale[0] = 4.0f;
    gsSetLevelStateBits(gsLEVEL_STATE_UNLOADING, true);
    EXPECT_TRUE(gsIsLevelUnloading());
    stopping.state.Exit();
    // The level state is global and would outlast this test, so the bit is cleared before the
    // results are checked. The check above is non-fatal for the same reason: a failure there must
    // not skip this line.
    gsSetLevelStateBits(gsLEVEL_STATE_UNLOADING, false);
    EXPECT_FLOAT_EQ(stopping.data.move.rootScale, 1.0f);
    EXPECT_FLOAT_EQ(stopping.data.scale[0], 1.0f);
}

}   // namespace

namespace {

// An animation set whose one sequence carries a LINEAR_SPEED.
class SPEED_SET : public objBODY_SET {
public:
    // One property block serves the whole set, so adding a second sequence would change the speed
    // of the first as well.
    objBODY_KEY Add(const char* name, float speed)
    {
        const objBODY_KEY key = AddSequence(name, 0.0f, 1.0f);
        m_props.SetFloat(animTPL_FLAGS::Get().linearSpeed, speed);
        return key;
    }
    bool IsTemplateBased() const override { return true; }
    // The key is ignored, and the pointer is to a member, valid as long as the set lives.
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY&) const override { return &m_props; }

private:
    animSEQ_PROPS m_props;
};

TEST_F(BsmAnimStates, ScaleRootedTransformBringsTheRootSpeedIntoTheRange)
{
    struct CASE {
        float speed;
        // In order: lowest speed, highest speed, lowest scale, highest scale. The scale is the
        // nearest allowed speed divided by the sequence's own, then clamped: speed 4 with a
        // maximum of 2 gives 2 / 4 = 0.5, which a low clamp of 0.75 raises to 0.75.
        bfsmROOT_SCALE record;
        float scale;
    };
    const CASE cases[] = {
        {2.0f, {1.0f, 2000000.0f, 0.25f, 2000000.0f}, 1.0f},   // within the range
        {0.5f, {1.0f, 2000000.0f, 0.25f, 2000000.0f}, 2.0f},   // too slow: up to the minimum
        {4.0f, {1.0f, 2.0f, 0.25f, 2000000.0f}, 0.5f},         // too fast: down to the maximum
        {4.0f, {1.0f, 2.0f, 0.75f, 2000000.0f}, 0.75f},        // the low clamp holds
        {0.5f, {1.0f, 2000000.0f, 0.25f, 1.5f}, 1.5f},         // the high clamp holds
        {4.0f, {1.0f, 0.0f, 0.0f, 2000000.0f}, 0.0f},          // a maximum of 0 stops the travel
        {0.0f, {1.0f, 2.0f, 0.25f, 2000000.0f}, 3.0f},         // no speed: unchanged
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.speed);
        ACTION_RIG rig("nameSeq = [\"a\"]");
        SPEED_SET set;
        set.Add("a", c.speed);
        // The set has to be replaced before Enter, since that is where the name is looked up.
        rig.state.SetAnimationSet(&set);
        rig.state.Enter();
        // A value that differs from every expected result but the last. The first row must give 1,
        // so the event replaces the scale rather than multiplying it, and with no speed the 3 has
        // to survive.
        rig.data.move.rootScale = 3.0f;
        CASE copy = c;
        rig.state.HandleEvent(bsmGetActionScaleRootedTransformEventId(), &copy.record);
        EXPECT_FLOAT_EQ(rig.data.move.rootScale, c.scale);
        // Leaving the action restores the root motion.
        rig.state.Exit();
        EXPECT_FLOAT_EQ(rig.data.move.rootScale, 1.0f);
    }
    // Without a sequence nothing changes.
    ACTION_RIG empty("");
    empty.state.Enter();
    empty.data.move.rootScale = 3.0f;
    bfsmROOT_SCALE record;
    empty.state.HandleEvent(bsmGetActionScaleRootedTransformEventId(), &record);
    EXPECT_FLOAT_EQ(empty.data.move.rootScale, 3.0f);
}

}   // namespace
