// The scripted fight behaviour: the start and background checks against the
// unit's group, the decision step with its marks and hooks, KeepPos's choice
// between the flank and the stand-and-shoot wait, and the factory row.
#include <gtest/gtest.h>

#include <memory>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_hlb.h"
#include "engine/ai/ai_state.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

struct PUSH {
    std::string name;
    int32_t kind;
    int32_t background;
};

// A stack that logs the pushes and answers them with `accept`.
class PUSH_STACK : public HOOK_STACK {
public:
    using HOOK_STACK::HOOK_STACK;
    bool PushByParams(bhvPARAMS& params, bool major, const char* name) override
    {
        pushes.push_back({name ? name : "", params.kind, major ? 0 : 1});
        return accept;
    }
    std::vector<PUSH> pushes;
    bool accept = true;
};

class AiBhvHlb : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<COVER_UNIT>();
        m_stack = std::make_unique<PUSH_STACK>(m_unit.get());
        m_hlb = std::make_unique<bhvHLB>(m_unit.get());
        m_hlb->kind = bhvHLB_KIND;   // the stack's factory sets it
        m_hlb->SetStack(m_stack.get());
        m_hlb->ApplyParams(m_hlb->GetDefaultParams());
    }
    void TearDown() override
    {
        m_hlb.reset();
        m_stack.reset();
        m_unit.reset();
        IaActorTest::TearDown();
    }

    std::unique_ptr<COVER_UNIT> m_unit;
    std::unique_ptr<PUSH_STACK> m_stack;
    std::unique_ptr<bhvHLB> m_hlb;
};

TEST_F(AiBhvHlb, AUnitWithoutAGroupFailsAtTheStartAndInTheBackground)
{
    m_hlb->OnStart();
    EXPECT_EQ(m_hlb->Result(), bhvRESULT_FAILURE);
    EXPECT_TRUE(m_stack->calls.empty());   // no "Init" for a refused unit

    bhvHLB background(m_unit.get());
    background.SetStack(m_stack.get());
    background.UpdateBackground();
    EXPECT_EQ(background.Result(), bhvRESULT_FAILURE);
}

TEST_F(AiBhvHlb, WithoutASubBhvEndHookEveryReturnToTheTopKeepsThePosition)
{
    m_hlb->OnTop();
    ASSERT_EQ(m_stack->pushes.size(), 1u);
    EXPECT_EQ(m_stack->pushes[0].name, "$AUTO_SNS");
    EXPECT_EQ(m_stack->pushes[0].kind, bhvSNS);
    EXPECT_EQ(m_stack->pushes[0].background, 1);
    EXPECT_EQ(m_stack->calls, (std::vector<std::string>{"On_HLB_SubBhvEnd"}));

    // The open flank gate: the aim word's bit and a flank distance.
    m_unit->GetState().aimWord |= aiAIM_FLANK_GATE;
    m_unit->GetState().distFlank = 5.0f;
    m_hlb->OnTop();
    ASSERT_EQ(m_stack->pushes.size(), 2u);
    EXPECT_EQ(m_stack->pushes[1].name, "$FLANK");
    EXPECT_EQ(m_stack->pushes[1].kind, bhvFLANK);

    // A script that handles the hook chooses for itself.
    m_stack->answers["On_HLB_SubBhvEnd"] = true;
    m_hlb->OnTop();
    EXPECT_EQ(m_stack->pushes.size(), 2u);
}

TEST_F(AiBhvHlb, TheGiveUpMarksCallTheirHooksOnceAndSetTheForceMoveMark)
{
    m_stack->answers["On_HLB_SubBhvEnd"] = true;
    m_hlb->flags |= bhvHLB_MARK_A | bhvHLB_MARK_B;
    m_hlb->OnTop();
    EXPECT_EQ(m_stack->calls,
              (std::vector<std::string>{"On_HLB_AfraidOfReticle", "On_HLB_WantForceMove", "On_HLB_SubBhvEnd"}));
    EXPECT_EQ(m_hlb->flags & (bhvHLB_MARK_A | bhvHLB_MARK_B), 0u);
    EXPECT_TRUE(m_hlb->ForceMoveMark());

    m_stack->calls.clear();
    m_hlb->flags |= bhvHLB_MARK_A;
    m_hlb->OnTop();
    EXPECT_EQ(m_stack->calls,
              (std::vector<std::string>{"On_HLB_AfraidOfReticle", "On_HLB_WantForceMove", "On_HLB_SubBhvEnd"}));

    // A finished behaviour decides nothing.
    m_stack->calls.clear();
    m_hlb->Finish();
    m_hlb->OnTop();
    EXPECT_TRUE(m_stack->calls.empty());
}

TEST_F(AiBhvHlb, KeepPosPushesTheWaitWithItsTimeAndAnswersTheStack)
{
    EXPECT_TRUE(m_hlb->KeepPos(false, 3.5f));
    EXPECT_STREQ(m_hlb->LastPushName(), "$AUTO_SNS");
    EXPECT_NEAR(m_hlb->LastPushTime(), 3.5f, 1e-6f);
    m_stack->accept = false;
    EXPECT_FALSE(m_hlb->KeepPos(true, 1.0f));
    EXPECT_FALSE(m_hlb->Moving());
    EXPECT_EQ(m_hlb->SelectedWaypoint(), -1);
}

TEST_F(AiBhvHlb, TheFactoryMakesTheClassForKind24)
{
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvHLB_KIND, m_unit.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->Tag(), "HLB");
    EXPECT_STREQ(made->DescTypeName(), "d_hlb");
    EXPECT_STREQ(bhvBuiltInClassName(bhvHLB_KIND), "bhvHLB");
}

// A unit whose "OnBattleChanged" tries to switch back while it runs.
class BATTLE_UNIT : public COVER_UNIT {
public:
    void RaiseScriptEvent(const char* name, int count, dsDATA* arguments) override
    {
        (void)count;
        events.push_back(std::string(name) + (arguments[0].AsBool() ? " true" : " false"));
        lockedDuringEvent = (GetState().flags & aiFLAG2_BATTLE_LOCK) != 0;
        aiForcePeace(*this);
    }
    std::vector<std::string> events;
    bool lockedDuringEvent = false;
};

TEST_F(AiBhvHlb, TheSwitchesFireOnlyOnAChangeAndHonourTheLock)
{
    BATTLE_UNIT unit;
    aiSTATE& state = unit.GetState();
    aiForceWar(unit);
    EXPECT_EQ(unit.events, (std::vector<std::string>{"OnBattleChanged true"}));
    EXPECT_TRUE(unit.lockedDuringEvent);
    // The switch back inside the event changed nothing.
    EXPECT_EQ(state.flags & (aiFLAG2_FORCED_WAR | aiFLAG2_FORCED_PEACE | aiFLAG2_BATTLE_LOCK), aiFLAG2_FORCED_WAR);
    EXPECT_NE(state.switchFlags & aiSWITCH_IN_BATTLE, 0u);
    aiForceWar(unit);   // already in battle: no event
    EXPECT_EQ(unit.events.size(), 1u);

    state.flags |= aiFLAG2_BATTLE_LOCK;
    aiForcePeace(unit);
    EXPECT_EQ(state.flags & aiFLAG2_FORCED_WAR, aiFLAG2_FORCED_WAR);
    aiAutoBattle(unit);
    EXPECT_EQ(state.flags & (aiFLAG2_FORCED_WAR | aiFLAG2_FORCED_PEACE), 0u);
    EXPECT_NE(state.switchFlags & aiSWITCH_IN_BATTLE, 0u);
}

}   // namespace
