// Synchronised object registration: the state bits, the pending id, the
// manager told once, keeping and final unregisters, and detaching.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_sync_state.h"

namespace {

// Answering true here makes Register take a farm id, 0x3F in the upper half, where the base class
// takes one of the local client's own ids.
class FARM_OBJECT final : public mpSYNC_STATE {
public:
    bool GetRegistrationOption() const override { return true; }
};

class SyncObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected ids rest on these two values. Local client 1 puts 1 in the upper half of
        // own ids, and mask 0x3 means that clients 0 and 1 have joined while client 9, used
        // further down, has not.
        Net().SetLocalClientId(1);
        Net().SetJoinedClientMask(0x3);
    }
    mpENTITY_MAP& Net() { return m_machine.GetNetwork(); }
    // Counts the destroy messages in the outgoing list without removing them, so the number covers
    // the whole test so far.
    int DestroyMessages()
    {
        int n = 0;
        for (const mpWORLD_OUT& out : m_machine.GetNetwork().GetOutgoing())
            n += out.kind == mpWORLD_OUT_KIND::DESTROY_ENTITY ? 1 : 0;
        return n;
    }

    mpMACHINE m_machine;
    // Declared after the machine, so it is built after it and destroyed before it.
    mpMACHINE_SCOPE m_scope{m_machine};
};

TEST_F(SyncObject, RegisterTakesAnOwnOrAFarmIdAndClearsJustCreated)
{
    mpSYNC_STATE own;
    FARM_OBJECT farm;
    EXPECT_EQ(own.GetStateBits(), mpSYNC_JUST_CREATED);
    EXPECT_EQ(own.GetNetId(), -1);
    ASSERT_TRUE(own.Register("own"));
    ASSERT_TRUE(farm.Register("farm"));
    // The client id sits above bit 16 and a running number below it. The first own id of client 1
    // is therefore 0x10000, and the first farm id is 0x3F0000.
    EXPECT_EQ(own.GetNetId(), (1 << 16) | 0);
    EXPECT_EQ(farm.GetNetId(), 0x3F0000);
    EXPECT_EQ(own.GetStateBits(), 0u);
    EXPECT_EQ(Net().FindByUid(own.GetNetId()), &own);
    EXPECT_STREQ(Net().FindRecord(farm.GetNetId())->name.CStr(), "farm");
}

TEST_F(SyncObject, APendingIdIsUsedAndNothingIsAllocated)
{
    const int32_t given = 0x3F0040;
    Net().SetRestoringId(given);
    FARM_OBJECT restored;
    ASSERT_TRUE(restored.Register("door"));
    EXPECT_EQ(restored.GetNetId(), given);
    // The name gets the low half of the given id as a hex suffix: 0x3F0040 has 0x40 there. An id
    // from the allocator leaves the name as it was passed in.
    EXPECT_STREQ(Net().FindRecord(given)->name.CStr(), "door_u40");

    // The same with the world's replicating bit: an own id of another client.
    Net().SetWorldBits(mpENTITY_MAP::kReplicating);
    // This is plain 7: client 0, number 7. It is accepted although the local client is 1.
    Net().SetRestoringId((0 << 16) | 7);
    mpSYNC_STATE replicated;
    ASSERT_TRUE(replicated.Register("theirs"));
    EXPECT_EQ(replicated.GetNetId(), 7);
    Net().SetWorldBits(0);

    // A pending id of a client that has not joined is refused.
    Net().SetRestoringId((9 << 16) | 1);
    // Bit 9 is not set in the joined mask 0x3, so registering fails and the object keeps id -1.
    mpSYNC_STATE refused;
    EXPECT_FALSE(refused.Register("stray"));
    EXPECT_EQ(refused.GetNetId(), -1);
    // -1 stands for no pending id, so the two objects below get their ids from the allocators
    // again.
    Net().SetRestoringId(-1);

    // Nothing was taken from the allocators.
    mpSYNC_STATE own;
    FARM_OBJECT farm;
    ASSERT_TRUE(own.Register("own"));
    ASSERT_TRUE(farm.Register("farm"));
    // Both numbers are still the first of their range, as on a new machine. Had a pending id used
    // up a number, one of these would end in 1.
    EXPECT_EQ(own.GetNetId(), 1 << 16);
    EXPECT_EQ(farm.GetNetId(), 0x3F0000);
}

TEST_F(SyncObject, UnregisterTellsTheManagerOnce)
{
    mpSYNC_STATE own;
    ASSERT_TRUE(own.Register("own"));
    const int32_t id = own.GetNetId();
    own.Unregister();
    own.Unregister();
    EXPECT_EQ(DestroyMessages(), 1);
    EXPECT_TRUE(own.GetStateBits() & mpSYNC_TERM_CALLED);
    EXPECT_TRUE(own.IsReleased());
    // The object can no longer be found by its id, but the record stays and carries the removed
    // flag.
    EXPECT_EQ(Net().FindByUid(id), nullptr);
    EXPECT_TRUE(Net().FindRecord(id)->flags & mpENTITY_REMOVED);
    own.Unregister(true);   // a final unregister ends every later one
    EXPECT_EQ(own.GetStateBits() & mpSYNC_TERM_CALLED, mpSYNC_TERM_CALLED);
    EXPECT_EQ(DestroyMessages(), 1);
}

TEST_F(SyncObject, AKeepingUnregisterLeavesTheIdKnown)
{
    FARM_OBJECT farm;
    ASSERT_TRUE(farm.Register("crate"));
    const int32_t id = farm.GetNetId();
    farm.Unregister(true);
    EXPECT_TRUE(farm.GetStateBits() & mpSYNC_KEPT);
    EXPECT_TRUE(farm.GetStateBits() & mpSYNC_TERM_CALLED);
    EXPECT_FALSE(farm.IsReleased());
    ASSERT_NE(Net().FindRecord(id), nullptr);
    // Unlike a plain unregister, keeping leaves the id in the record and sends no destroy message,
    // though the object itself can no longer be looked up.
    EXPECT_EQ(Net().FindRecord(id)->id, id);
    EXPECT_EQ(Net().FindByUid(id), nullptr);
    farm.Unregister();   // the manager was told already
    EXPECT_EQ(Net().FindRecord(id)->id, id);
    EXPECT_EQ(DestroyMessages(), 0);
}

TEST_F(SyncObject, DetachWithoutAnIdChangesNothing)
{
    mpSYNC_STATE never;
    // An object that was never registered does not get the term bit from Detach, so its state is
    // the same as before the call.
    EXPECT_EQ(never.Detach(), nullptr);
    EXPECT_FALSE(never.IsDetached());
    EXPECT_EQ(never.GetStateBits(), mpSYNC_JUST_CREATED);

    FARM_OBJECT farm;
    ASSERT_TRUE(farm.Register("crate"));
    // Saved first, because Detach sets the object's id back to -1 and the record could not be
    // looked up afterwards.
    const int32_t id = farm.GetNetId();
    EXPECT_EQ(farm.Detach(), nullptr);   // no farm seed under the id
    EXPECT_TRUE(farm.IsDetached());
    EXPECT_EQ(farm.GetNetId(), -1);
    EXPECT_TRUE(farm.GetStateBits() & mpSYNC_TERM_CALLED);
    EXPECT_TRUE(Net().FindRecord(id)->flags & mpENTITY_REMOVED);
    EXPECT_EQ(Net().FindByUid(id), nullptr);
    // Detach has already set the term bit, and unregistering afterwards queues no destroy message.
    farm.Unregister();
    EXPECT_EQ(DestroyMessages(), 0);
}

}   // namespace
