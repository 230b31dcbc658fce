// The unit's holder of behaviour components: the order of its frame, its
// reset, clearing the enemy, the wake-up of a dormant unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_task_sys.h"
#include "tests/ai/ai_behav_support.h"

namespace {

using bhv_test::gLog;

// The overrides log their call and do not pass it on to base_stack, so a test sees which steps the
// holder asks for, and in which order, without any behaviour running.
class LOG_STACK : public base_stack {
public:
    using base_stack::base_stack;
    void Update() override { gLog.push_back("stack:Update"); }
    void UpdateLate() override { gLog.push_back("stack:UpdateLate"); }
    void UpdateB() override { gLog.push_back("stack:UpdateB"); }
    void UpdateC() override { gLog.push_back("stack:UpdateC"); }
    // std::to_string writes six decimals, so a step of 0.25 is logged as "0.250000".
    void TickAll(float dt) override { gLog.push_back("stack:TickAll " + std::to_string(dt)); }
    void ForcedClear() override { gLog.push_back("stack:ForcedClear"); }
    void Reset() override { gLog.push_back("stack:Reset"); }
    void NoticeWounded(float amount) override { gLog.push_back("stack:NoticeWounded " + std::to_string(amount)); }
};

// Logs into the same list as LOG_STACK, which is what lets a test compare the order between the
// queue and the stack.
class LOG_TASKS : public aiTASK_SYSTEM {
public:
    using aiTASK_SYSTEM::aiTASK_SYSTEM;
    void Update() override { gLog.push_back("tasks:Update"); }
    void Tick(float dt) override { gLog.push_back("tasks:Tick " + std::to_string(dt)); }
};

// A unit whose stack and task queue only log. Tests that need an alert component or a real enemy
// tracker put it in themselves.
class AiBhvComponents : public bhv_test::BHV_FIXTURE {
protected:
    void SetUp() override
    {
        BHV_FIXTURE::SetUp();
        aiSUBSYSTEMS& h = m_unit.GetSubsystems();
        h.best.Reset(new LOG_STACK(&m_unit));
        h.task.Reset(new LOG_TASKS(&m_unit));
        h.goal.Reset(new aiGOAL_FULL(&m_unit));
        h.EnsureEnemyTracker();
    }
    bhv_test::EVENT_UNIT m_unit;
};

// Both updates of the stack come after the queue's, and the frame's time reaches only the two tick
// calls at the end.
TEST_F(AiBhvComponents, TheFrameRunsTheQueueAndTheStackThenTheTimers)
{
    m_unit.GetSubsystems().FrameUpdate(0.25f);
    const std::vector<std::string> expected = {"tasks:Update", "stack:Update", "stack:UpdateLate",
                                               "stack:TickAll 0.250000", "tasks:Tick 0.250000"};
    EXPECT_EQ(Take(), expected);
}

// With the bit set, the queue's Update and the stack's Update and UpdateLate are all left out. The
// timers still run, so time goes on for the unit.
TEST_F(AiBhvComponents, TheSimpleAimBitRunsOnlyTheStacksOtherSteps)
{
    m_unit.GetState().aimWord |= aiAIMWORD_SIMPLE;
    m_unit.GetSubsystems().FrameUpdate(0.25f);
    const std::vector<std::string> expected = {"stack:UpdateB", "stack:UpdateC", "stack:TickAll 0.250000",
                                               "tasks:Tick 0.250000"};
    EXPECT_EQ(Take(), expected);
}

TEST_F(AiBhvComponents, ADeadUnitsHeldStackTakesItsLateStepOnlyWithItsBit)
{
    // Take empties the log, so each call counts the late steps of the frames since the one before.
    // The second count is therefore 1 for the second frame alone.
    const auto lates = [this] {
        const std::vector<std::string> log = Take();
        return std::count(log.begin(), log.end(), "stack:UpdateLate");
    };
    m_unit.GetState().conditionFlags |= aiFLAG_DEAD;
    m_unit.GetState().flags |= aiFLAG2_STACK_HELD;
    m_unit.GetSubsystems().FrameUpdate(0.25f);
    EXPECT_EQ(lates(), 0);
    m_unit.GetState().aimWord |= aiAIMWORD_LATE_WHILE_DEAD;
    m_unit.GetSubsystems().FrameUpdate(0.25f);
    EXPECT_EQ(lates(), 1);
}

TEST_F(AiBhvComponents, ResetClearsTheStackTheNavigationChoiceAndTheEnemy)
{
    aiSUBSYSTEMS& h = m_unit.GetSubsystems();
    // The choice and the tracker are set to something other than their cleared state first;
    // otherwise the checks after Reset would pass even if it did nothing.
    h.goal->SetNavSys(3);
    h.enemy.Reset(new aiENEMY_TRK_FROZEN(&m_unit));
    h.Reset();
    // The holder's Reset reaches the stack as ForcedClear, not as the stack's own Reset, which is
    // kept for waking up.
    EXPECT_EQ(Take(), std::vector<std::string>{"stack:ForcedClear"});
    EXPECT_TRUE(h.goal->IsAutoNavSys());
    EXPECT_TRUE(h.enemy->IsNone());
    h.NoticeWounded(1.5f);
    EXPECT_EQ(Take(), std::vector<std::string>{"stack:NoticeWounded 1.500000"});
}

TEST_F(AiBhvComponents, ClearingTheEnemyTwiceKeepsTheFirstPlaceholder)
{
    aiSUBSYSTEMS& h = m_unit.GetSubsystems();
    h.enemy.Reset(new aiENEMY_TRK_FROZEN(&m_unit));
    h.ClearEnemy();
    // Holding the first placeholder keeps it alive, so a second one could not be created at the
    // same address and pass the comparison by chance.
    const dsSHARED_PTR<aiENEMY_TRK> first = h.enemy;
    ASSERT_TRUE(first && first->IsNone());
    h.ClearEnemy();
    EXPECT_EQ(h.enemy.Get(), first.Get());
}

// With a countdown of 3, three calls of WakeUp answer false and leave the flag set; the fourth
// clears it and resets the stack once.
TEST_F(AiBhvComponents, AWakeUpCountdownKeepsTheUnitDormantThatManyUpdates)
{
    aiSUBSYSTEMS& h = m_unit.GetSubsystems();
    m_unit.GetState().flags |= aiFLAG2_NOT_STARTED;
    // Before its level starts a unit sleeps whatever its countdown.
    EXPECT_FALSE(h.WakeUp());
    h.SetWakeUpCountdown(3);
    // With a countdown pending, the start of the level does not wake the unit by itself; it only
    // lets WakeUp begin to count.
    h.OnLevelStarted();
    for (int update = 0; update < 3; ++update) {
        EXPECT_FALSE(h.WakeUp()) << update;
        EXPECT_NE(m_unit.GetState().flags & aiFLAG2_NOT_STARTED, 0u);
    }
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(h.WakeUp());
    EXPECT_EQ(m_unit.GetState().flags & aiFLAG2_NOT_STARTED, 0u);
    EXPECT_EQ(Take(), std::vector<std::string>{"stack:Reset"});
    EXPECT_TRUE(h.WakeUp());   // awake: nothing more
    EXPECT_TRUE(Take().empty());
}

TEST_F(AiBhvComponents, WithoutACountdownTheLevelStartWakesAndTheDeadWakeAtOnce)
{
    aiSUBSYSTEMS& h = m_unit.GetSubsystems();
    m_unit.GetState().flags |= aiFLAG2_NOT_STARTED;
    // Nobody calls WakeUp here: with no countdown set, the level start clears the flag and resets
    // the stack itself.
    h.OnLevelStarted();
    EXPECT_EQ(m_unit.GetState().flags & aiFLAG2_NOT_STARTED, 0u);
    EXPECT_EQ(Take(), std::vector<std::string>{"stack:Reset"});

    bhv_test::EVENT_UNIT dead;
    dead.GetSubsystems().best.Reset(new LOG_STACK(&dead));
    // The countdown of 5 and the level that has not started would each keep a living unit asleep;
    // being dead overrides both.
    dead.GetSubsystems().SetWakeUpCountdown(5);
    dead.GetState().flags |= aiFLAG2_NOT_STARTED;
    dead.GetState().conditionFlags |= aiFLAG_DEAD;
    EXPECT_TRUE(dead.GetSubsystems().WakeUp());
    EXPECT_EQ(dead.GetState().flags & aiFLAG2_NOT_STARTED, 0u);
    EXPECT_TRUE(Take().empty());   // let go without a reset
}

class TIMED_BHV : public bhv_test::TEST_BHV {
public:
    using TEST_BHV::TEST_BHV;
    void NoticeTimer(int32_t timer) override { Log("NoticeTimer " + std::to_string(timer)); }
};

bhvBASE* MakeTimed(int32_t, aiUNIT* unit) { return new TIMED_BHV(unit); }

TEST_F(AiBhvComponents, ATimerOfAnEndedBehaviourIsDropped)
{
    // Must come before the pushes: they create through the factory, and the casts to TIMED_BHV
    // hold only for what MakeTimed returns. The fixture's TearDown takes it out again.
    bhvSetGameFactory(&MakeTimed);
    // A real stack, apart from the unit's LOG_STACK, because the delivery by id is what is tested
    // here.
    bhvSTACK stack(&m_unit);
    TIMED_BHV* open = static_cast<TIMED_BHV*>(bhv_test::Push(stack, "open"));
    TIMED_BHV* ended = static_cast<TIMED_BHV*>(bhv_test::Push(stack, "ended", false));
    ASSERT_TRUE(open && ended);
    ended->Finish();
    Take();
    // Timer 7 names a behaviour that has finished and must vanish; timer 8 goes to the open one,
    // which shows that delivery works at all.
    stack.DeliverTimer(7, ended->id);
    stack.DeliverTimer(8, open->id);
    EXPECT_EQ(Take(), std::vector<std::string>{"open:NoticeTimer 8"});
}

TEST_F(AiBhvComponents, AnAlertWithoutARandomSpreadReactsHalfASecondLater)
{
    aiSUBSYSTEMS& h = m_unit.GetSubsystems();
    h.isa.Reset(new aiISA_FULL(&m_unit));
    // Both bounds at zero leave no range to draw a delay from, though the alert asks for a random
    // one.
    m_unit.GetState().delayOnAlertMin = 0.0f;
    m_unit.GetState().delayOnAlertMax = 0.0f;
    aiALERT alert;
    alert.kind = aiALERT_SEE;
    alert.randomDelay = true;
    ASSERT_TRUE(h.isa->Raise(alert));
    // The frames also log the steps of the stack and the queue, so the event is searched for
    // instead of comparing the whole log.
    const auto alerted = [this] {
        const std::vector<std::string> log = Take();
        return std::find(log.begin(), log.end(), "unit:OnAlert SEE") != log.end();
    };
    // Four frames make 0.4 s, still short of the half second, and two more make 0.6 s. Nothing is
    // checked at 0.5 s, where the rounding of the summed steps could decide the outcome.
    for (int frame = 0; frame < 4; ++frame)
        h.FrameUpdate(0.1f);
    EXPECT_FALSE(alerted());
    h.FrameUpdate(0.1f);
    h.FrameUpdate(0.1f);
    EXPECT_TRUE(alerted());
}

}   // namespace
