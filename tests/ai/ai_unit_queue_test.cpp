// A unit's script timers (ids, cycles, the behaviour that set one), its
// queue of parameter lists, the program's test parameter store, the hideout
// notices that alternate, and the timed bomb it never avoids.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <utility>
#include <vector>

#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_unit.h"
#include "tests/ai/ai_behav_support.h"

namespace {

// A unit without a script object: its script's timers reach OnTimer here.
class QUEUE_UNIT : public bhv_test::EVENT_UNIT {
public:
    void OnTimer(int32_t id) override { timers.push_back(id); }
    std::vector<int32_t> timers;
};

// A behaviour that logs the timers it is told of.
class TIMER_BHV : public bhv_test::TEST_BHV {
public:
    using TEST_BHV::TEST_BHV;
    void NoticeTimer(int32_t timer) override { Log("NoticeTimer " + std::to_string(timer)); }
};

bhvBASE* MakeTimerBehaviour(int32_t kind, aiUNIT* unit)
{
    (void)kind;
    return new TIMER_BHV(unit);
}

class AiUnitQueue : public bhv_test::BHV_FIXTURE {
protected:
    void SetUp() override
    {
        BHV_FIXTURE::SetUp();
        aiTestParamClear();
    }
    void TearDown() override
    {
        aiTestParamClear();
        m_unit.GetSubsystems().best.Reset(nullptr);
        BHV_FIXTURE::TearDown();
    }
    // The unit's timer step of one frame.
    void Tick(float dt)
    {
        m_unit.AdvanceTimers(dt);
        dsVECTOR<aiFIRED_TIMER> fired;
        m_unit.CollectFiredTimers(fired);
        m_unit.DispatchTimers(fired);
    }
    QUEUE_UNIT m_unit;
};

TEST_F(AiUnitQueue, ACyclicTimerFiresEachPeriodUntilKilledAOneShotOnce)
{
    const int32_t cyclic = m_unit.SetTimer(0.5f, true);
    const int32_t once = m_unit.SetTimer(0.5f, false);
    EXPECT_EQ(once, cyclic + 1);
    std::vector<std::pair<int, int32_t>> fired;   // frame, id
    for (int frame = 1; frame <= 20; ++frame) {
        if (frame == 16)
            m_unit.KillTimer(cyclic);
        Tick(0.1f);
        for (int32_t id : m_unit.timers)
            fired.emplace_back(frame, id);
        m_unit.timers.clear();
    }
    // Of two timers due together the later one is delivered first.
    const std::vector<std::pair<int, int32_t>> expected = {{5, once}, {5, cyclic}, {10, cyclic}, {15, cyclic}};
    EXPECT_EQ(fired, expected);
    EXPECT_TRUE(m_unit.GetTimers().IsEmpty());
    m_unit.KillTimer(12345);   // an unknown id changes nothing
}

TEST_F(AiUnitQueue, NoTimeFiresAtTheNextTickAndNoNumberIsRefused)
{
    m_unit.SetTimer(-3.0f, false);
    m_unit.SetTimer(0.0f, false);
    Tick(0.01f);
    EXPECT_EQ(m_unit.timers.size(), 2u);
    EXPECT_EQ(m_unit.SetTimer(std::nanf(""), false), -1);
}

TEST_F(AiUnitQueue, ATimerSetInABehavioursHookGoesToThatBehaviourAndIsLostWhenItEnds)
{
    bhvSetGameFactory(&MakeTimerBehaviour);
    auto* stack = new bhvSTACK(&m_unit);
    m_unit.GetSubsystems().best.Reset(stack);
    bhvPARAMS params;
    params.kind = bhvPATH_KIND;
    ASSERT_TRUE(stack->PushByParams(params, true, "walk"));
    stack->Settle();
    bhvBASE* walk = stack->Top();
    ASSERT_NE(walk, nullptr);
    Take();
    stack->SetHookCaller(walk->id);
    const int32_t first = m_unit.SetTimer(0.1f, false);
    const int32_t second = m_unit.SetTimer(0.3f, false);
    stack->ClearHookCaller();
    Tick(0.1f);
    EXPECT_EQ(Take(), std::vector<std::string>{"walk:NoticeTimer " + std::to_string(first)});
    EXPECT_TRUE(m_unit.timers.empty());
    walk->Finish();
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_TRUE(Take().empty());   // its behaviour has ended
    EXPECT_TRUE(m_unit.timers.empty());
    (void)second;
}

TEST_F(AiUnitQueue, HideoutNoticesAlternate)
{
    m_unit.NotifyLeaveHO();   // a leave without an entry
    m_unit.NotifyEnterHO();
    m_unit.NotifyEnterHO();   // a second entry without a leave
    m_unit.NotifyLeaveHO();
    m_unit.NotifyLeaveHO();
    m_unit.NotifyEnterHO();
    m_unit.NotifyTowerMan();
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"unit:OnEnterHO", "unit:OnLeaveHO", "unit:OnEnterHO", "unit:OnTowerMan"}));
    m_unit.GetState().conditionFlags |= aiFLAG_REMOVED;
    m_unit.NotifyTowerMan();
    EXPECT_TRUE(Take().empty());
}

TEST_F(AiUnitQueue, TheQueueAnswersAnEmptyListWhenEmpty)
{
    const dsVECTOR_PARAM_LIST::REF front = m_unit.QueueFront();
    ASSERT_FALSE(front.IsEmpty());
    EXPECT_EQ(front.Get()->Count(), 0);
    m_unit.QueueClearFront();   // nothing to remove
    const dsVECTOR_PARAM_LIST::REF a = dsVECTOR_PARAM_LIST::REF::Create();
    const dsVECTOR_PARAM_LIST::REF b = dsVECTOR_PARAM_LIST::REF::Create();
    m_unit.QueuePut(a);
    m_unit.QueuePut(b);
    EXPECT_EQ(m_unit.QueueSize(), 2);
    EXPECT_TRUE(m_unit.QueueFront().SharesWith(a));
    m_unit.QueueClearFront();
    EXPECT_TRUE(m_unit.QueueFront().SharesWith(b));
    m_unit.QueueReset();
    EXPECT_EQ(m_unit.QueueSize(), 0);
}

TEST_F(AiUnitQueue, TheTestStoreKeepsTenListsAndAnswersTheFirst)
{
    EXPECT_FALSE(aiTestParamFromAi().IsEmpty());   // an empty list before any
    std::vector<dsVECTOR_PARAM_LIST::REF> lists;
    for (int i = 0; i < aiTEST_PARAM_SLOTS + 2; ++i) {
        lists.push_back(dsVECTOR_PARAM_LIST::REF::Create());
        aiTestParamToAi(lists.back());
    }
    EXPECT_EQ(aiTestParamCount(), aiTEST_PARAM_SLOTS);
    EXPECT_TRUE(aiTestParamFromAi().SharesWith(lists[0]));
    EXPECT_EQ(lists.back().GetRefCount(), 1);   // the eleventh and twelfth were not kept
}

TEST_F(AiUnitQueue, TimedBombsAreNeverAvoided)
{
    EXPECT_TRUE(m_unit.AvoidTimedBomb("RollAway", 0.0f));
    EXPECT_TRUE(Take().empty());
}

}   // namespace
