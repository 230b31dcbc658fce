// The physics work of the frame: one step a frame, the pause mode, the
// post-step work and the post-processing after it, and the three engine
// system actors that run them at their priorities.

#include <gtest/gtest.h>

#include <string>

#include "engine/appstate/gs_frame_state.h"
#include "engine/phys/phys_body.h"
#include "engine/physactor/phys_eng_sys.h"
#include "engine/physactor/phys_frame.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world_listener.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Call trace shared by the stubs below. Each hook appends one word ending in a semicolon and the
// tests compare the whole string, so order and number of calls are both checked. Tests clear it
// midway to look at later calls alone.
std::string gEngineLog;

// A system without a world that logs the frame's calls to it; Step sets
// the stepping flag as the kit's step does.
class LOG_SYSTEM : public physSYSTEM {
public:
    void Step(float frameTime) override
    {
        // Logged in whole milliseconds. The added 0.5 rounds, so 0.02f gives 20 even if the float
        // product lands just under it.
        gEngineLog += "step " + std::to_string(int(frameTime * 1000.0f + 0.5f)) + ";";
        m_stepping = 1;
        // A new step has had no post-step work yet. physPostStepFrame leaves this flag at 1 and
        // physPostProcessFrame puts it back to 0.
        m_postStepPending = 0;
    }
    void PostStep(float frameTime) override
    {
        gEngineLog += "post;";
        // Only this hook passes on to physSYSTEM; the other overrides here replace the base's
        // work.
        physSYSTEM::PostStep(frameTime);
    }
    void PostStepSync(float) override { gEngineLog += "sync;"; }
    void FrameSync() override { gEngineLog += GetBusy() ? "frame(locked);" : "frame;"; }
};

// Logs "final;" when the final pass applies it.
class FINAL_OP : public physCMD {
public:
    FINAL_OP() : physCMD(physCMD_NO_TARGET, nullptr) {}
    void Apply() override { gEngineLog += "final;"; }
};

class PhysEngSys : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        gEngineLog.clear();
        gsFRAME_STATE::SetFrameTime(0.02f);
        // The stepped mark is not part of any system, so one left by an earlier test would swallow
        // the first physStepOnce.
        physBeginFrame();
        // Actors are updated while a level runs.
        apSetState(APP_LEVEL_RUNNING);
    }
    // The work of one frame as the frame runs it.
    void Frame()
    {
        // Has to come first: without it the second Frame of a test would still count as stepped
        // and log no step.
        physBeginFrame();
        iaMANAGER::Get().Purge();
        iaMANAGER::Get().Flush();
        iaMANAGER::Get().UpdateAll(nullptr);
        physPostProcessFrame();
    }
};

TEST_F(PhysEngSys, TheWorldStepsOnceAFrameAndNotInPause)
{
    LOG_SYSTEM system;
    physStepOnce(0.02f);
    physStepOnce(3.0f);   // the second call of the frame, any frame time
    EXPECT_EQ(gEngineLog, "step 20;");
    physBeginFrame();
    EXPECT_FALSE(physSteppedThisFrame());
    gsFRAME_STATE::SetCurrentMode(gsMODE_PAUSE);
    physStepOnce(0.02f);
    // A paused frame counts as stepped although Step was not called.
    EXPECT_TRUE(physSteppedThisFrame());
    EXPECT_EQ(gEngineLog, "step 20;");
    // The post-step work runs all the same.
    system.GetOperations().QueueFinal(new FINAL_OP);
    physPostStepFrame();
    EXPECT_EQ(gEngineLog, "step 20;post;sync;final;");
    // The flag stays up after the work, which tells physPostProcessFrame that the sync has already
    // been done this frame.
    EXPECT_EQ(system.GetPostStepPendingFlag(), 1);
    EXPECT_EQ(system.GetBusy(), 0);
}

// Logs each delivered collision event; its PostStepSync records one more.
class EVENT_SYSTEM : public LOG_SYSTEM {
public:
    void DispatchCollisionEvent(physCOLLISION_EVENT*) override { gEngineLog += "event;"; }
    void PostStepSync(float frameTime) override
    {
        LOG_SYSTEM::PostStepSync(frameTime);
        // Recorded after "sync;" is logged, so this event is too late for the delivery before
        // PostStep and needs a second one after the sync.
        Record(&second);
    }
    void Record(physBODY_LINK* link)
    {
        // The event comes from the system's own pool and goes back there after delivery, which the
        // live count of 0 in the test checks.
        physCOLLISION_EVENT* event = GetCollisionEvents().Take();
        event->link = link;
        event->other = &other;
        GetCollisionEvents().Add(event);
    }
    physBODY_LINK first{nullptr};
    physBODY_LINK second{nullptr};
    physBODY_LINK other{nullptr};
};

TEST_F(PhysEngSys, ThePostStepWorkDeliversTheStepsEventsAndThoseOfTheSync)
{
    EVENT_SYSTEM system;
    physStepOnce(0.02f);
    system.Record(&system.first);
    // Drops "step 20;" so that the trace starts with the post-step work.
    gEngineLog.clear();
    system.GetOperations().QueueFinal(new FINAL_OP);
    physPostStepFrame();
    // The first "event;" is the one recorded after the step, the second the one PostStepSync
    // added. The final pass comes after both.
    EXPECT_EQ(gEngineLog, "event;post;sync;event;final;");
    EXPECT_EQ(system.GetCollisionEvents().CountLists(), 0);
    EXPECT_EQ(system.GetCollisionEvents().GetEventPool().CountLive(), 0);
}

TEST_F(PhysEngSys, PostProcessingRunsWhatThePostStepWorkLeft)
{
    struct CASE {
        const char* what;
        bool stepped;
        bool postStepRan;
        const char* log;
    };
    const CASE cases[] = {
        {"after the post-step work: only PostStep and the final pass", true, true, "post;final;"},
        {"a step without its post-step work: the whole work", true, false, "post;sync;final;"},
        {"no step: nothing", false, false, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A new system for each case starts with fresh flags, and its end at the close of the loop
        // body leaves no system for the last call of the test.
        LOG_SYSTEM system;
        physBeginFrame();
        if (c.stepped)
            physStepOnce(0.02f);
        if (c.postStepRan)
            physPostStepFrame();
        gEngineLog.clear();
        system.GetOperations().QueueFinal(new FINAL_OP);
        physPostProcessFrame();
        EXPECT_EQ(gEngineLog, c.log);
        EXPECT_EQ(system.GetSteppingFlag(), 0);
        EXPECT_EQ(system.GetPostStepPendingFlag(), 0);
        // In the case without a step the final operation was never applied and is still queued
        // here.
        system.GetOperations().ClearAll();
    }
    physPostProcessFrame();   // no system
}

TEST_F(PhysEngSys, TheThreeActorsRunTheFramesPhysicsInTheirOrder)
{
    LOG_SYSTEM system;
    ASSERT_TRUE(physInitEngineSystem());
    ASSERT_TRUE(physInitEngineSystem());   // the instances are kept
    const int objects = iaMANAGER::Get().GetObjectCount();
    // The closing "post;" of the expected trace comes from physPostProcessFrame: the actors have
    // already done the post-step work, so PostStep runs again without a sync.
    Frame();
    // The busy flag is free in the frame hook, so it is taken there.
    EXPECT_EQ(gEngineLog, "step 20;frame(locked);post;sync;post;");
    gEngineLog.clear();
    Frame();
    EXPECT_EQ(gEngineLog, "step 20;frame(locked);post;sync;post;");
    // Running frames neither adds nor removes actors.
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), objects);
}

TEST_F(PhysEngSys, WithoutAPhysicsSystemTheActorsRunAndTouchNothing)
{
    ASSERT_TRUE(physInitEngineSystem());
    Frame();
    Frame();
    // The frame is marked as stepped even when there is no system to step.
    EXPECT_TRUE(physSteppedThisFrame());
    EXPECT_EQ(gEngineLog, "");
}

TEST_F(PhysEngSys, EachClassHasItsPriorityAndPhysEngSysItsSuspendableMask)
{
    ASSERT_TRUE(physInitEngineSystem());
    struct CASE {
        const char* className;
        int32_t priority;
        uint32_t mask;
    };
    const CASE cases[] = {
        {"phys_eng_sys", 5, 35u}, {"phys_eng_sys_mt_wait", 100, 163u}, {"phys_eng_sys_mt_sync", 101, 163u}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.className);
        iaIACTOR* actor = iaCreateActorByClass(c.className);
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->GetUpdatePriority(), c.priority);
        EXPECT_EQ(actor->GetSuspendableMask(), c.mask);
        // The actor was created directly and never given to the manager here, so the test deletes
        // it.
        delete actor;
    }
}

TEST_F(PhysEngSys, PhysEngListensForRemovalsFromItsConstruction)
{
    ASSERT_TRUE(physInitEngineSystem());
    acBUCKET_MAP& listeners = iaMANAGER::Get().GetListenerMap();
    // Counted after physInitEngineSystem, whose own instances may already listen; the test
    // therefore compares with this number and not with 0.
    const int32_t before = listeners.GetListenerCount(iaMSG_REMOVING);
    iaIACTOR* actor = iaCreateActorByClass("phys_eng_sys");
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(listeners.IsListening(iaMSG_REMOVING, actor));
    EXPECT_EQ(listeners.GetListenerCount(iaMSG_REMOVING), before + 1);
    iaIACTOR* other = iaCreateActorByClass("phys_eng_sys_mt_wait");
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(listeners.IsListening(iaMSG_REMOVING, other));
    delete other;
    // Deleted without the manager, it leaves no listener behind.
    delete actor;
    EXPECT_EQ(listeners.GetListenerCount(iaMSG_REMOVING), before);
}

TEST_F(PhysEngSys, APriorityFromScriptDataOverridesTheDefault)
{
    iactor scripted;
    scripted.DeclareFields(psLOADER::Get()->ParseText(dsSTRING("priority = 40"), "x", "", "mem"), "test");
    ASSERT_EQ(scripted.GetPriority(), 40);
    physENG_SYS_DESC<5> described;
    // Assigns the iactor part alone, which is how the scripted 40 replaces the default 5 of the
    // template argument.
    static_cast<iactor&>(described) = scripted;
    described.DeclareFields(psLOADER::Get()->ParseText(dsSTRING("priority = 41"), "x", "", "mem"), "test");
    // The description's own DeclareFields does not take 41 from its text: the 40 assigned before
    // stays, and the plain description below keeps its default 101.
    EXPECT_EQ(described.GetPriority(), 40);
    physENG_SYS_DESC<101> plain;
    plain.DeclareFields(psLOADER::Get()->ParseText(dsSTRING("priority = 41"), "x", "", "mem"), "test");
    EXPECT_EQ(plain.GetPriority(), 101);
}

}   // namespace
