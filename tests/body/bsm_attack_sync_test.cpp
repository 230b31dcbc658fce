// The jump-attack synchronisation state: what its three events do to the
// body flag, which changes it sends, and its one-bit record.
#include "engine/body/bsm_attack_sync.h"

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/ds/ds_bit_stream.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// The state runs against a stub parent: whatever it sends lands in machine.changes, and
// machine.ownsSync decides whether this side sends at all. SetUp makes it the owner; the mirror
// test switches that off.
class BsmAttackSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetBodyData(&data);
        machine.ownsSync = true;
    }
    void TearDown() override { fsmReleaseEventMaps(); }

    bool Armed() const { return (data.states.flags & bfsmBODY_JUMP_ATTACK) != 0; }
    // The armed values of the records sent so far.
    std::vector<int> Sent() const
    {
        std::vector<int> sent;
        for (const auto& record : machine.changes)
            sent.push_back(static_cast<const bfsmJUMP_ATTACK_SYNC&>(*record).armed);
        return sent;
    }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    bfsmATTACK_SYNC_DESC desc;
    bfsmBODY_DATA data;
    bfsmATTACK_SYNC_STATE state;
};

TEST_F(BsmAttackSync, OnlyChangesOfTheFlagAreSent)
{
    const dsSTRID& arm = bsmGetHideoutJumpAttackEventId();
    const dsSTRID& cancel = bsmGetHideoutCancelJumpAttackEventId();
    // The steps run in order on one state, and `sent` is the whole history so far, not the step's
    // own share. Arming twice therefore leaves {1}, and a cancel on a clear flag adds nothing.
    const struct {
        const dsSTRID& event;
        bool armed;
        std::vector<int> sent;
    } steps[] = {
        {cancel, false, {}},     {arm, true, {1}},        {arm, true, {1}},
        {cancel, false, {1, 0}}, {cancel, false, {1, 0}}, {arm, true, {1, 0, 1}},
    };
    for (const auto& step : steps) {
        state.HandleEventId(step.event);
        EXPECT_EQ(Armed(), step.armed) << step.event.GetStr();
        EXPECT_EQ(Sent(), step.sent) << step.event.GetStr();
    }
    // Other body flags are left alone.
    data.states.flags |= bfsmBODY_STEALTH;
    // The last step left the flag armed, so this cancel has a bit to clear; comparing the whole
    // word shows that stealth survives it.
    state.HandleEventId(cancel);
    EXPECT_EQ(data.states.flags, uint32_t(bfsmBODY_STEALTH));
}

TEST_F(BsmAttackSync, AMirrorChangesTheFlagWithoutSending)
{
    machine.ownsSync = false;
    state.HandleEventId(bsmGetHideoutJumpAttackEventId());
    EXPECT_TRUE(Armed());
    EXPECT_TRUE(machine.changes.empty());

    // The event above has already armed the flag, so the first 1 repeats what is there. The run
    // ends on 1 to give the clearing record below something to change.
    for (const int armed : {1, 1, 0, 0, 1}) {
        bfsmJUMP_ATTACK_SYNC record;
        record.armed = uint8_t(armed);
        state.HandleEvent(fsmGetChangeApplyEventId(), &record);
        EXPECT_EQ(Armed(), armed != 0);
    }
    machine.ownsSync = true;
    // A fresh record holds 0, which clears the flag. The null one applied after it must change
    // nothing.
    bfsmJUMP_ATTACK_SYNC record;
    state.HandleEvent(fsmGetChangeApplyEventId(), &record);
    state.HandleEvent(fsmGetChangeApplyEventId(), nullptr);
    EXPECT_FALSE(Armed());
    EXPECT_TRUE(machine.changes.empty()) << "an applied record is never sent on";
}

TEST_F(BsmAttackSync, TheRecordIsOneBit)
{
    ds::BIT_STREAM out(4);
    bfsmJUMP_ATTACK_SYNC armed;
    armed.armed = 1;
    armed.Write(out);
    bfsmJUMP_ATTACK_SYNC clear;
    clear.Write(out);
    // Two records were written at one bit each.
    EXPECT_EQ(out.GetBitPos(), 2u);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    const std::unique_ptr<fsmSYNC_RECORD> made = state.CreateChangeRecord();
    auto& read = static_cast<bfsmJUMP_ATTACK_SYNC&>(*made);
    EXPECT_EQ(read.armed, 0);
    ASSERT_TRUE(read.Read(in, state));
    EXPECT_EQ(read.armed, 1) << "the other seven bits clear";
    ASSERT_TRUE(read.Read(in, state));
    EXPECT_EQ(read.armed, 0);
    // Set beforehand so that the 0 checked after the failed read is one that Read wrote, not a
    // leftover.
    read.armed = 1;
    ds::BIT_STREAM empty(static_cast<const void*>(nullptr), 0);
    EXPECT_FALSE(read.Read(empty, state));
    EXPECT_EQ(read.armed, 0) << "past the end the flag stays clear";
}

}   // namespace
