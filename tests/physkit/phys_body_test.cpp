// The physics body base: its defaults, its mirror as the operations'
// target, break observers, the link's timed goals, and its leaving of the
// owner's body set when deleted.

#include <gtest/gtest.h>

#include <string>

#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_system.h"
#include "tests/physkit/phys_clamp_body.h"

namespace {

using phystest::CLAMP_BODY;

// An operation on one body that logs its application.
class BODY_OP : public physCMD {
public:
    // The target handed to the base is the body's mirror, not the body itself, so a queued
    // operation keeps no direct pointer to a body that may be deleted before the pass runs.
    BODY_OP(physBODY* body, std::string* log, bool clamp)
        : physCMD(physCMD_BODY, body->GetMirror()), m_log(log), m_clamp(clamp)
    {
    }
    void ApplyToBody(physBODY*) override { *m_log += "applied;"; }
    // Fixed per operation at construction, so one pass can mix operations that ask for the clamp
    // step with ones that don't.
    bool WantsClamp() const override { return m_clamp; }

private:
    // Borrowed: the string must still exist whenever the operation is applied.
    std::string* m_log;
    bool m_clamp;
};

// An observer that counts its deletion.
class OBSERVER : public physBREAK_OBSERVER {
public:
    explicit OBSERVER(int* deleted) : m_deleted(deleted) {}
    // The counter is written during destruction, so it has to outlive the observer, including one
    // that dies inside the body's own deletion.
    ~OBSERVER() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST(PhysBody, ANewBodyHasItsDefaultsAndAMirrorOfItsOwn)
{
    objSCENE scene;
    objINSTANCE* owner = scene.CreateInstance(nullptr, nullptr);
    // Declared after the scene, so the body is destroyed first, while the scene that made its
    // owner still exists.
    physBODY body(owner);
    EXPECT_FLOAT_EQ(body.GetMaxLinearSpeed(), 100.0f);
    EXPECT_FLOAT_EQ(body.GetMaxAngularSpeed(), 20.0f);
    EXPECT_EQ(body.GetFlags(), 0x100u);
    ASSERT_NE(body.GetMirror(), nullptr);
    EXPECT_EQ(body.GetMirror()->GetBody(), &body);
    EXPECT_EQ(body.GetMirror()->GetFlags(), 0);
    m3dMATR mirrored;
    body.GetMirror()->GetTransform(mirrored);
    EXPECT_TRUE(mirrored.IsIdentity());
    EXPECT_EQ(body.GetOwner(), owner);
    EXPECT_EQ(body.GetQualityKind(), 1);
    EXPECT_FLOAT_EQ(body.GetReleaseTimer(), -1.0f);

    const physBODY_LINK& link = body.GetLink();
    EXPECT_EQ(link.flags, physLINK_OBJECT_COLLISIONS);
    EXPECT_EQ(link.state, 0);
    EXPECT_EQ(link.kind, 3);
    EXPECT_EQ(link.contactMode, 4);
    EXPECT_EQ(link.weightClass, 2);
    EXPECT_EQ(link.GetNode(0), nullptr);
    EXPECT_EQ(link.GetNode(3), nullptr);

    // What a body without a kit body answers.
    EXPECT_FALSE(body.GetLocalBox(nullptr));
    EXPECT_EQ(body.SetConstraintsActive(true), 0);
}

TEST(PhysBody, FlagBytesSetClearAndTest)
{
    // The two flags together make 0x30; clearing 0x20 leaves 0x30 & ~0x20 = 0x10.
    uint8_t byte = physLINK_OBJECT_COLLISIONS;
    physSetBits(byte, physLINK_THROWN);
    EXPECT_EQ(byte, 0x30);
    EXPECT_TRUE(physTestBits(byte, 0x10));
    physClearBits(byte, 0x20);
    EXPECT_EQ(byte, 0x10);
    EXPECT_FALSE(physTestBits(byte, physLINK_OBJECT_COLLISIONS | physLINK_HELD));
}

TEST(PhysBody, GoalsTickWhileLiveAndReadSafelyOutOfRange)
{
    physBODY body(nullptr);
    physBODY_LINK& link = body.GetLink();
    // The first value is the time remaining. Zero still counts as live, so this goal gets exactly
    // one tick; only a negative time ends it.
    link.LinearGoals().Push(physVELOCITY_GOAL{0.0f, m3dV{1.0f, 0.0f, 0.0f}, 2.0f, 0.0f, 0x12});
    link.AngularGoals().Push(physVELOCITY_GOAL{0.5f, m3dV{0.0f, 0.0f, 1.0f}, 1.0f, 0.0f, 0x10});
    link.Forces().Push(m3dV{0.0f, -9.8f, 0.0f});

    EXPECT_TRUE(link.TickLinearGoal(0, 0.1f));
    // 0.0 - 0.1 = -0.1. The time isn't clamped at zero, and the next tick finds it negative,
    // returns false and leaves it unchanged.
    EXPECT_NEAR(link.GetLinearGoal(0).remaining, -0.1f, 1e-6f);
    EXPECT_FALSE(link.TickLinearGoal(0, 0.1f));
    EXPECT_NEAR(link.GetLinearGoal(0).remaining, -0.1f, 1e-6f);
    EXPECT_TRUE(link.TickAngularGoal(0, 0.25f));
    // 0.5 - 0.25 = 0.25, so this goal is still live.
    EXPECT_NEAR(link.GetAngularGoal(0)->remaining, 0.25f, 1e-6f);

    EXPECT_EQ(link.CountForces(), 1);
    EXPECT_FLOAT_EQ(link.GetForce(0).y, -9.8f);
    // The getters answer a bad index differently: a force reads as zero, a linear goal as one
    // already expired, and an angular goal as a null pointer, which callers must test before use.
    EXPECT_FLOAT_EQ(link.GetForce(1).y, 0.0f);
    EXPECT_LT(link.GetLinearGoal(5).remaining, 0.0f);
    EXPECT_EQ(link.GetAngularGoal(-1), nullptr);
    EXPECT_FALSE(link.TickLinearGoal(1, 0.1f));
    EXPECT_FALSE(link.TickAngularGoal(-1, 0.1f));
}

TEST(PhysBody, BreakObserversStillListedDieWithTheBody)
{
    int deleted = 0;
    auto* body = new physBODY(nullptr);
    body->AddBreakObserver(new OBSERVER(&deleted));
    body->AddBreakObserver(new OBSERVER(&deleted));
    // One that died first is not deleted again.
    auto* gone = new OBSERVER(&deleted);
    body->AddBreakObserver(gone);
    delete gone;
    EXPECT_EQ(deleted, 1);
    // Deleting an observer doesn't shrink the list: its entry is still counted, though it no
    // longer leads to an object. The body's deletion therefore adds two to the counter, not three,
    // taking it from 1 to 3.
    EXPECT_EQ(body->CountBreakObservers(), 3);
    delete body;
    EXPECT_EQ(deleted, 3);

    // Released observers belong to whoever keeps them.
    auto* kept = new OBSERVER(&deleted);
    auto* other = new physBODY(nullptr);
    other->AddBreakObserver(kept);
    // Must come before the deletion, which would otherwise take the observer along and leave the
    // pointer kept here dangling.
    other->ReleaseBreakObservers();
    delete other;
    EXPECT_EQ(deleted, 3);
    delete kept;
}

TEST(PhysBody, ADeletedBodyLeavesItsOwnersSetWhereverItIsListed)
{
    objSCENE scene;
    objINSTANCE* owner = scene.CreateInstance(nullptr, nullptr);
    auto* set = new physBODY_SET();
    // The set is handed over to the owner: the test never deletes it, and attaching null at the
    // end is what disposes of it and the body still listed.
    physAttachBodySet(owner, set);
    auto* first = new physBODY(owner);
    auto* twice = new physBODY(owner);
    auto* last = new physBODY(owner);
    set->Add(first);
    set->Add(twice);
    set->Add(last);
    set->Add(twice);
    // Four calls to Add give four entries: constructing a body with an owner doesn't list it, and
    // a duplicate is accepted.
    ASSERT_EQ(set->Count(), 4);

    // Both entries of this body go, at indices 1 and 3, and the others close up in their old
    // order. A single entry left behind would point at freed memory.
    delete twice;
    ASSERT_EQ(set->Count(), 2);
    EXPECT_EQ(set->At(0), first);
    EXPECT_EQ(set->At(1), last);
    EXPECT_EQ(set->At(2), nullptr);
    EXPECT_NE(set->GetRuntimeFlags() & physSET_CHOOSE_MAIN_BODY, 0u);

    // Removing through the set deletes the body.
    set->SetRuntimeFlags(0);
    // After this call the pointer to the first body is dangling and must not be used.
    set->Remove(0);
    EXPECT_EQ(set->Count(), 1);
    EXPECT_EQ(set->At(0), last);
    // The flags were zeroed just before the removal, so the bit seen here was raised by it and
    // isn't left over from the earlier deletion.
    EXPECT_NE(set->GetRuntimeFlags() & physSET_CHOOSE_MAIN_BODY, 0u);

    // A set deletes a body it lists twice once (AddressSanitizer sees a
    // second deletion).
    set->Add(last);
    physAttachBodySet(owner, nullptr);

    // A body whose owner has no set is deleted all the same.
    delete new physBODY(owner);
}

class PhysBodyOps : public ::testing::Test {
protected:
    // The thread index is set before each test queues anything and put back to -1 afterwards, so
    // that no test leaves its index to the next.
    void SetUp() override { osSetThreadIndex(0); }
    void TearDown() override { osSetThreadIndex(-1); }
    physSYSTEM m_system;
    // Bound to a part of the system, so it must stay declared after it: members are initialised in
    // declaration order.
    physOP_REGISTRY& m_ops = m_system.GetOperations();
    std::string m_log;
};

TEST_F(PhysBodyOps, TheClampStepReachesTheBodyThroughItsMirror)
{
    CLAMP_BODY body(nullptr);
    m_ops.QueueForThread(new BODY_OP(&body, &m_log, true));
    m_ops.QueueForThread(new BODY_OP(&body, &m_log, true));
    m_ops.QueueForThread(new BODY_OP(&body, &m_log, false));
    m_ops.PostStepPass();
    EXPECT_EQ(m_log, "applied;applied;applied;");
    // Two of the three operations ask for the clamp, yet it runs once: the requests are merged per
    // body within a pass, not served per operation.
    EXPECT_EQ(body.clamps, 1);
}

TEST_F(PhysBodyOps, ABodyWithOperationsStillQueuedCanBeDeleted)
{
    auto* body = new CLAMP_BODY(nullptr);
    m_ops.QueueForThread(new BODY_OP(body, &m_log, true));
    // The deletion falls between queueing and the pass. The operation reaches its target through
    // the mirror, so the pass finds no body and skips the application, leaving the log empty.
    delete body;
    m_ops.PostStepPass();
    EXPECT_EQ(m_log, "");
}

}   // namespace
