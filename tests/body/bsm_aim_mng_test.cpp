// The aim manager: its modes and held switches, the look channel, the
// records it raises and reads, and the smoothing of a remote owner's aim.
#include "engine/body/bsm_aim_mng.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/appstate/gs_frame_state.h"

#include "engine/body/bsm_event_ids.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/ctrl_context.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// Holds one aim manager wired straight to a stub machine, a context and the body data, so a test
// can send an event and then read what it changed. The manager is declared last and so destroyed
// first, while the objects whose addresses it was given still exist.
class BsmAimMng : public ::testing::Test {
protected:
    // Enter comes last, so the state starts with its description, parent, context and body data
    // already in place.
    void SetUp() override
    {
        aim.SetDescription(&desc);
        aim.SetParent(&machine);
        aim.SetContext(&context);
        aim.SetBodyData(&data);
        aim.Enter();
    }
    void TearDown() override { fsmReleaseEventMaps(); }

    // The payload goes through as an untyped pointer, so the caller must pass the type that the
    // event expects. The manager can also write into it: the look-at event comes back with its
    // handled field set.
    void Send(const dsSTRID& id, void* payload = nullptr) { aim.HandleEvent(id, payload); }
    // The events the state sent since the last call.
    std::vector<std::string> Sent()
    {
        // Swapping with a fresh vector empties the stub's list, so a call whose result is dropped
        // serves to clear it.
        std::vector<std::string> out;
        out.swap(machine.events);
        return out;
    }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    bfsmAIM_MNG_DESC desc;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmAIM_MNG aim;
};

using LIST = std::vector<std::string>;

TEST_F(BsmAimMng, HeldSwitchesRaiseTheModeEvents)
{
    // {the mode it is in, special held, blind held, the event, what it sends}
    struct CASE {
        int32_t mode;
        bool special;
        bool blind;
        const dsSTRID& event;
        LIST sent;
        // The stub only records events and does not feed them back, so a row that sends
        // "aiming__none" from FULL stays in FULL. Rows that send nothing may switch the mode at
        // once: MinizoomOff with both switches held gives FULL, with only blind held BLIND.
        int32_t modeAfter;
    } const cases[] = {
        {bfsmAIM_NONE, false, false, bsmGetAimingNoneEventId(), {"aiming__none_internal"}, bfsmAIM_NONE},
        {bfsmAIM_FULL, true, false, bsmGetAimingNoneEventId(), {}, bfsmAIM_NONE},
        {bfsmAIM_BLIND, false, true, bsmGetAimingSpecialOffEventId(), {}, bfsmAIM_BLIND},
        {bfsmAIM_FULL, true, false, bsmGetAimingSpecialOffEventId(), {"aiming__none"}, bfsmAIM_FULL},
        {bfsmAIM_NONE, false, false, bsmGetAimingSpecialOnEventId(), {"aiming__full"}, bfsmAIM_NONE},
        {bfsmAIM_MINIZOOM, false, false, bsmGetAimingSpecialOnEventId(), {}, bfsmAIM_MINIZOOM},
        {bfsmAIM_NONE, false, false, bsmGetAimingBlindOnEventId(), {"aiming__blind"}, bfsmAIM_NONE},
        {bfsmAIM_FULL, false, false, bsmGetAimingBlindOnEventId(), {}, bfsmAIM_FULL},
        {bfsmAIM_BLIND, false, true, bsmGetAimingBlindOffEventId(), {"aiming__none"}, bfsmAIM_BLIND},
        {bfsmAIM_MINIZOOM, true, true, bsmGetAimingMinizoomOffEventId(), {}, bfsmAIM_FULL},
        {bfsmAIM_MINIZOOM, false, true, bsmGetAimingMinizoomOffEventId(), {}, bfsmAIM_BLIND},
        {bfsmAIM_MINIZOOM, false, false, bsmGetAimingMinizoomOffEventId(), {"aiming__none"}, bfsmAIM_MINIZOOM},
        {bfsmAIM_FULL, false, false, bsmGetAimingSpecialOffInternalEventId(), {}, bfsmAIM_NONE},
    };
    for (const CASE& c : cases) {
        // One manager serves all rows, so Enter has to drop the switches held by the row before.
        // The last MinizoomOff row holds neither; a blind switch left from the row above it would
        // give BLIND instead of "aiming__none".
        aim.Enter();
        if (c.special)
            aim.OnSpecialOn();
        if (c.blind)
            aim.OnBlindOn();
        aim.SetAimMode(c.mode);
        // Drops whatever the switches and the forced mode raised, so that the check below sees
        // only the answer to the row's event.
        Sent();
        Send(c.event);
        EXPECT_EQ(Sent(), c.sent) << c.event.GetStr() << " in mode " << c.mode;
        EXPECT_EQ(aim.GetAimMode(), c.modeAfter) << c.event.GetStr() << " in mode " << c.mode;
        EXPECT_EQ(data.states.aimMode, c.modeAfter) << "the body keeps the mode for the other states";
    }
}

TEST_F(BsmAimMng, ModeEventsCopyTheirPointAndLookAtKeepsAnUnknownChannelsOut)
{
    m3dV point{1.0f, 2.0f, 3.0f};
    Send(bsmGetAimingMinizoomEventId(), &point);
    EXPECT_EQ(aim.GetAimMode(), bfsmAIM_MINIZOOM);
    EXPECT_FLOAT_EQ(data.states.aimTarget.z, 3.0f);
    Send(bsmGetAimingFullEventId());
    EXPECT_FLOAT_EQ(data.states.aimTarget.z, 3.0f) << "no point: the target stays";

    // The third value asks for the held mark and the last, handled, starts false, so a true
    // afterwards was written by the manager. The ELBOW event below asks for no held mark; had it
    // been taken, the mark set here would be gone.
    bfsmLOOK_AT_EVENT head{dsSTRID("HEAD"), m3dV{4.0f, 5.0f, 6.0f}, true, false};
    Send(bsmGetAimingLookAtEventId(), &head);
    EXPECT_TRUE(head.handled);
    EXPECT_EQ(aim.GetLookChannel(), bfsmLOOK_HEAD);
    EXPECT_NE(data.states.flags & bfsmBODY_LOOK_AT_HELD, 0u);
    bfsmLOOK_AT_EVENT unknown{dsSTRID("ELBOW"), m3dV{7.0f, 8.0f, 9.0f}, false, false};
    Send(bsmGetAimingLookAtEventId(), &unknown);
    EXPECT_EQ(aim.GetLookChannel(), bfsmLOOK_HEAD);
    EXPECT_FLOAT_EQ(aim.GetLookTarget().x, 4.0f);
    EXPECT_NE(data.states.flags & bfsmBODY_LOOK_AT_HELD, 0u) << "the held mark stays too";
    EXPECT_FALSE(unknown.handled);

    bfsmAIM_STATUS status;
    ASSERT_TRUE(aim.Ask(status));
    // HEAD is reported through the flag it shares with the torso, apart from HEAD_STEP. The look
    // channel stays set although the mode is FULL: the two are kept side by side.
    EXPECT_TRUE(status.lookHeadOrTorso);
    EXPECT_FALSE(status.lookHeadStep);
    EXPECT_EQ(status.aimMode, bfsmAIM_FULL);

    Send(bsmGetAimingOffLookAtEventId());
    EXPECT_EQ(aim.GetLookChannel(), bfsmLOOK_NONE);
    EXPECT_EQ(data.states.flags & bfsmBODY_LOOK_AT_HELD, 0u);
}

TEST_F(BsmAimMng, UpdateWritesTheLookOnlyWithoutAimAndKeepsTheMinizoomMark)
{
    bfsmLOOK_AT_EVENT step{dsSTRID("HEAD_STEP"), m3dV{1.0f, 1.0f, 1.0f}, false, false};
    Send(bsmGetAimingLookAtEventId(), &step);
    // With no aim mode, the update hands the look channel to word0 and the look point to both the
    // body's vector and the aim target.
    aim.Update(0.1f);
    EXPECT_EQ(data.word0, bfsmLOOK_HEAD_STEP);
    EXPECT_FLOAT_EQ(data.vector.x, 1.0f) << "the head channels set the look point";
    EXPECT_FLOAT_EQ(data.states.aimTarget.x, 1.0f);
    EXPECT_TRUE(context.GetPendingFlags().Test(fsmNAME_ID("none").index));

    // The HEAD_STEP look is still set here, yet word0 becomes NONE: an aim mode takes precedence
    // over a look. The minizoom control bit lasts until Exit, which clears it and stores the mode
    // being left.
    aim.SetAimMode(bfsmAIM_MINIZOOM);
    aim.Update(0.1f);
    EXPECT_EQ(data.word0, bfsmLOOK_NONE);
    EXPECT_NE(data.controlFlags & bfsmCONTROL_MINIZOOM, 0u);
    EXPECT_TRUE(context.GetPendingFlags().Test(fsmNAME_ID("minizoom").index));
    aim.Exit();
    EXPECT_EQ(data.controlFlags & bfsmCONTROL_MINIZOOM, 0u);
    EXPECT_EQ(data.states.aimModeOnExit, bfsmAIM_MINIZOOM);
}

TEST_F(BsmAimMng, ChangesGoOutOnlyFromTheOwnerAndRoundTrip)
{
    aim.SetAimMode(bfsmAIM_FULL);
    EXPECT_TRUE(machine.changes.empty()) << "not the owner of the synchronisation";
    machine.ownsSync = true;
    aim.SetAimMode(bfsmAIM_FULL);
    EXPECT_TRUE(machine.changes.empty()) << "the same mode";
    // The manager starts this loop in FULL, and each mode differs from the one before it, so every
    // call is a real change. The list is not emptied between rounds; the newest record is the one
    // at the back.
    for (int32_t mode : {bfsmAIM_BLIND, bfsmAIM_MINIZOOM, bfsmAIM_NONE, bfsmAIM_FULL}) {
        aim.SetAimMode(mode);
        ASSERT_FALSE(machine.changes.empty());
        const auto* record = dynamic_cast<const bfsmAIM_CHANGE_REC*>(machine.changes.back().get());
        ASSERT_NE(record, nullptr);
        ds::BIT_STREAM out(8);
        record->Write(out);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmAIM_CHANGE_REC read;
        ASSERT_TRUE(read.Read(in, aim));
        EXPECT_EQ(read.mode, mode);
    }
    // The client applies a received change.
    bfsmAIM_CHANGE_REC change;
    change.mode = bfsmAIM_BLIND;
    // Ownership is given up first, so the record is applied as on a client that receives it.
    machine.ownsSync = false;
    Send(fsmGetChangeApplyEventId(), &change);
    EXPECT_EQ(aim.GetAimMode(), bfsmAIM_BLIND);
    // The stream holds no data, so Read has to report failure instead of yielding a mode. The cast
    // gives the null argument a definite pointer type.
    ds::BIT_STREAM empty(static_cast<const void*>(nullptr), 0);
    bfsmAIM_CHANGE_REC truncated;
    EXPECT_FALSE(truncated.Read(empty, aim));
}

TEST_F(BsmAimMng, TheAimOffsetIsPackedAtMost100Long)
{
    struct CASE {
        m3dV target;
        float length;
    } const cases[] = {
        {m3dV{150.0f, 0.0f, 0.0f}, 100.0f}, {m3dV{0.0f, 30.0f, 40.0f}, 50.0f}, {m3dV{-3.0f, 0.0f, 4.0f}, 5.0f}};
    for (const CASE& c : cases) {
        data.states.aimTarget = c.target;
        fsmUPDATE_COLLECTION collection;
        ASSERT_TRUE(aim.OnCollectUpdate(&collection));
        auto* record = dynamic_cast<bfsmAIM_SYNC_REC*>(collection.record.get());
        ASSERT_NE(record, nullptr);
        // The cap is applied when the record is collected, before any packing: a target 150 away
        // gives an offset of 100, while (0, 30, 40) keeps its length of 50.
        EXPECT_NEAR(record->offset.Length(), c.length, 1e-3f);
        ds::BIT_STREAM out(8);
        record->Write(out);
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        bfsmAIM_SYNC_REC read;
        ASSERT_TRUE(read.Read(in, aim));
        // Within the packing: L/256 in length, 1/128 per direction component.
        const float tolerance = bfsmAIM_OFFSET_MAX / 256.0f + bfsmAIM_OFFSET_MAX / 128.0f + 1e-3f;
        // The comparison is with the record's offset, not the target, which may already have been
        // shortened. The tolerance comes to 100/256 + 100/128 + 0.001, about 1.17 per component.
        const m3dV sent = record->offset;
        EXPECT_NEAR(read.offset.x, sent.x, tolerance);
        EXPECT_NEAR(read.offset.y, sent.y, tolerance);
        EXPECT_NEAR(read.offset.z, sent.z, tolerance);
        // No tolerance here: rounding in the packing must not lift the length above the maximum.
        EXPECT_LE(read.offset.Length(), bfsmAIM_OFFSET_MAX);
    }
}

TEST_F(BsmAimMng, RemoteUpdatesTimeTheRotationAndTheAimFollowsWithinItsLimits)
{
    Send(fsmGetClientStartEventId());
    EXPECT_TRUE(aim.IsFollowingRemote());
    bfsmAIM_SYNC_REC first;
    first.offset = m3dV{0.0f, 0.0f, 10.0f};
    Send(fsmGetSyncUpdateEventId(), &first);
    EXPECT_FLOAT_EQ(aim.GetNetRotation().remaining, 0.0f) << "the first update resets the rotation";

    // Time between updates is counted from the frame times passed to Update, so this single call
    // puts the two records 2 s apart.
    aim.Update(2.0f);
    bfsmAIM_SYNC_REC second;
    second.offset = m3dV{10.0f, 0.0f, 0.0f};
    Send(fsmGetSyncUpdateEventId(), &second);
    EXPECT_FLOAT_EQ(aim.GetLastUpdateInterval(), 0.3f) << "2 s apart counts as 0.3 s";
    // The rate is one over the interval, 1 / 0.3 or about 3.33 a second, which spreads the turn
    // over one update interval.
    EXPECT_NEAR(aim.GetNetRotation().rate, 1.0f / 0.3f, 1e-4f);

    // One short frame: the direction turns, but not past the received one.
    aim.Update(0.01f);
    m3dV offset = data.states.smoothAimOffset;
    // Both offsets are 10 long, so the length must hold during the turn. A straight blend between
    // the points would cut the corner, down to about 7.07 halfway.
    EXPECT_NEAR(offset.Length(), 10.0f, 1e-3f);
    EXPECT_GT(offset.x, 0.0f);
    EXPECT_GT(offset.z, 0.0f);
    EXPECT_NEAR(data.states.aimTarget.x, offset.x, 1e-5f)
        << "the instance (here the record's position) plus the offset";
    // These frames add up to 1 s, well over the 0.3 s turn, so the direction has to arrive and
    // then stay.
    for (int i = 0; i < 100; ++i)
        aim.Update(0.01f);
    offset = data.states.smoothAimOffset;
    EXPECT_NEAR(offset.x, 10.0f, 1e-2f);
    EXPECT_NEAR(offset.z, 0.0f, 1e-2f);

    // The length approaches by at most 550 a second, never past the received one.
    bfsmAIM_SYNC_REC longer;
    longer.offset = m3dV{40.0f, 0.0f, 0.0f};
    // Sending the 10-long offset again and running one 1 ms frame makes the next interval shorter
    // than the lower bound.
    Send(fsmGetSyncUpdateEventId(), &second);
    aim.Update(0.001f);
    Send(fsmGetSyncUpdateEventId(), &longer);
    EXPECT_FLOAT_EQ(aim.GetLastUpdateInterval(), 0.01f) << "a short interval is held at 0.01 s";
    aim.Update(0.01f);
    // One 0.01 s frame adds at most 550 * 0.01 = 5.5 to the length, so 10 becomes 15.5. The
    // remaining 24.5 takes five more frames; the others in the loop below show that it stops at
    // 40.
    EXPECT_NEAR(data.states.smoothAimOffset.Length(), 15.5f, 1e-2f);
    for (int i = 0; i < 20; ++i)
        aim.Update(0.01f);
    EXPECT_NEAR(data.states.smoothAimOffset.Length(), 40.0f, 1e-3f);

    // Zero and broken offsets keep the previous one.
    for (const m3dV& bad : {m3dV{0.0f, 0.0f, 0.0f}, m3dV{std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f},
                            m3dV{std::numeric_limits<float>::infinity(), 0.0f, 0.0f}}) {
        bfsmAIM_SYNC_REC record;
        record.offset = bad;
        Send(fsmGetSyncUpdateEventId(), &record);
        // A zero offset has no direction, and a NaN or infinity would spread into the smoothed
        // aim, so the last good offset, 40 along x, must survive each of them.
        EXPECT_FLOAT_EQ(data.states.netAimOffset.x, 40.0f);
    }
    Send(fsmGetClientStopEventId());
    EXPECT_FALSE(aim.IsFollowingRemote());
}

TEST_F(BsmAimMng, APausedGameHoldsTheRemoteAimsRotation)
{
    Send(fsmGetClientStartEventId());
    bfsmAIM_SYNC_REC first;
    first.offset = m3dV{0.0f, 0.0f, 10.0f};
    Send(fsmGetSyncUpdateEventId(), &first);
    // 0.2 s lies between the 0.01 s and 0.3 s bounds, so the second record starts a turn that is
    // still under way when the pause begins.
    aim.Update(0.2f);
    bfsmAIM_SYNC_REC second;
    second.offset = m3dV{10.0f, 0.0f, 0.0f};
    Send(fsmGetSyncUpdateEventId(), &second);
    const float before = aim.GetNetRotation().remaining;
    // With no rotation left, the paused check would pass without proving anything. This ASSERT
    // also returns early only before the pause is set.
    ASSERT_GT(before, 0.0f);
    gsFRAME_STATE::SetCurrentMode(gsMODE_PAUSE);
    aim.Update(0.01f);
    EXPECT_FLOAT_EQ(aim.GetNetRotation().remaining, before);
    // The mode is set through a static call and outlives this test, so it must be put back or
    // later tests would run paused. The check between is an EXPECT, which does not leave the
    // function when it fails.
    gsFRAME_STATE::SetCurrentMode(0);
    aim.Update(0.01f);
    EXPECT_LT(aim.GetNetRotation().remaining, before);
    Send(fsmGetClientStopEventId());
}

}   // namespace
