// The shoot behaviour: "Init" at the start, the 2-second Cover without a
// "StateEnd" answer, a run-out state held while the weapon user is busy, the
// request bits, the shoot request per state, the aim per state, the weapon
// user stopped at the end, and the script functions' target.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/ai/ai_behav_desc.h"
#include "engine/aibhv/ai_bhv_shoot.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::COVER_UNIT;
using cover_test::HOOK_STACK;

// The shoot behaviour is not an entry of m_stack here. It only uses the stack for its hooks, and
// the tests drive its clock and late step by hand.
class AiBhvShoot : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<COVER_UNIT>();
        m_stack = std::make_unique<HOOK_STACK>(m_unit.get());
        m_shoot = std::make_unique<bhvSHOOT>(m_unit.get());
        // Built directly and not pushed, so the kind and the stack, and then the default
        // parameters, are set by hand.
        m_shoot->kind = bhvSHOOT_KIND;
        m_shoot->SetStack(m_stack.get());
        m_shoot->ApplyParams(m_shoot->GetDefaultParams());
    }
    void TearDown() override
    {
        // Released in reverse order of creation, because the behaviour points to the stack and the
        // unit, and the stack to the unit.
        m_shoot.reset();
        m_stack.reset();
        m_unit.reset();
        IaActorTest::TearDown();
    }
    // Counts the hook calls logged under exactly this name, whatever their answer was.
    int Calls(const std::string& name) const
    {
        int n = 0;
        for (const std::string& call : m_stack->calls)
            n += call == name ? 1 : 0;
        return n;
    }
    // One frame: the clock, then the late step.
    void Frame(float dt)
    {
        m_shoot->Tick(dt);
        m_shoot->UpdateLate();
    }

    std::unique_ptr<COVER_UNIT> m_unit;
    std::unique_ptr<HOOK_STACK> m_stack;
    std::unique_ptr<bhvSHOOT> m_shoot;
};

TEST_F(AiBhvShoot, WithoutATrueInitTheBehaviourFinishesAsASuccess)
{
    // No answer is registered for the hook, which must count like a false one; only a true answer
    // keeps the behaviour open.
    m_shoot->OnStart();
    EXPECT_EQ(m_stack->calls, (std::vector<std::string>{"On_SHOOT_Init"}));
    EXPECT_FALSE(m_shoot->IsOpen());
    EXPECT_NE(m_shoot->Result(), bhvRESULT_FAILURE);
    EXPECT_GE(m_unit->weapon->stops, 1);

    m_stack->answers["On_SHOOT_Init"] = false;
    // A finished behaviour is not started again, so each further answer gets a fresh one on the
    // same stack.
    bhvSHOOT refused(m_unit.get());
    refused.SetStack(m_stack.get());
    refused.OnStart();
    EXPECT_FALSE(refused.IsOpen());

    m_stack->answers["On_SHOOT_Init"] = true;
    bhvSHOOT accepted(m_unit.get());
    accepted.SetStack(m_stack.get());
    accepted.OnStart();
    EXPECT_TRUE(accepted.IsOpen());
}

TEST_F(AiBhvShoot, WithoutAStateEndAnswerTheUnitTakesCoverForTwoSecondsOverAndOver)
{
    m_stack->answers["On_SHOOT_Init"] = true;
    m_shoot->OnStart();
    EXPECT_EQ(m_shoot->flags & bhvSHOOT::kRequestBits, bhvSHOOT::kRequestBits);   // set at construction
    // Each round asks the hook once and gets a 2 s Cover. Seven frames of 0.25 s leave 0.25 s, and
    // the Tick of 0.5 s uses that up without a late step, so the next round's UpdateLate is the
    // one that asks again.
    for (int round = 1; round <= 3; ++round) {
        m_shoot->UpdateLate();
        EXPECT_EQ(Calls("On_SHOOT_StateEnd"), round);
        EXPECT_EQ(m_shoot->State(), bhvSHOOT::COVER);
        EXPECT_NEAR(m_shoot->StateTimeLeft(), 2.0f, 1e-5f);
        EXPECT_EQ(m_shoot->flags & bhvSHOOT::kRequestBits, bhvSHOOT::kRequestBits);
        for (int i = 0; i < 7; ++i)
            Frame(0.25f);   // 1.75 s: the Cover still runs
        EXPECT_EQ(m_shoot->State(), bhvSHOOT::COVER);
        m_shoot->Tick(0.5f);
    }
    EXPECT_TRUE(m_shoot->IsOpen());

    // A true answer leaves the choice to the script: without one the hook is
    // asked again next frame.
    m_stack->answers["On_SHOOT_StateEnd"] = true;
    Frame(0.1f);
    Frame(0.1f);
    // Three calls from the rounds and one for each of the two frames. The true answer also clears
    // the request bits, which the default Cover had left set.
    EXPECT_EQ(Calls("On_SHOOT_StateEnd"), 5);
    EXPECT_EQ(m_shoot->State(), bhvSHOOT::NONE);
    EXPECT_EQ(m_shoot->flags & bhvSHOOT::kRequestBits, 0u);
    EXPECT_EQ(m_shoot->StateTimeLeft(), 0.0f);
}

TEST_F(AiBhvShoot, AStateOfTimeZeroEndsInTheFirstFrameTheWeaponUserIsIdle)
{
    m_stack->answers["On_SHOOT_StateEnd"] = true;
    m_shoot->EnterState(bhvSHOOT::AIMED_SHOOT, 0.0f);
    m_unit->weapon->busy = true;
    for (int i = 0; i < 3; ++i) {
        Frame(0.1f);
        EXPECT_EQ(m_shoot->State(), bhvSHOOT::AIMED_SHOOT);
        // Compared exactly: the time is set to 0.5 again in each busy frame, not counted down.
        EXPECT_EQ(m_shoot->StateTimeLeft(), 0.5f);
    }
    EXPECT_EQ(Calls("On_SHOOT_StateEnd"), 0);
    m_unit->weapon->busy = false;
    // No time passes in this frame, so the 0.5 s are not waited out; the state ends as soon as the
    // weapon user is idle.
    Frame(0.0f);
    EXPECT_EQ(m_shoot->State(), bhvSHOOT::NONE);
    EXPECT_EQ(Calls("On_SHOOT_StateEnd"), 1);

    // A state replaced before its end takes the new time.
    m_shoot->EnterState(bhvSHOOT::COVER, 5.0f);
    Frame(1.0f);
    // The Cover still had 4 s left. The new state must show 1.5 s and not 5.5 s, so the old time
    // is dropped and not added.
    m_shoot->EnterState(bhvSHOOT::BLIND_SHOOT, 1.5f);
    EXPECT_EQ(m_shoot->State(), bhvSHOOT::BLIND_SHOOT);
    EXPECT_NEAR(m_shoot->StateTimeLeft(), 1.5f, 1e-5f);
}

TEST_F(AiBhvShoot, TheShootRequestAndTheAimFollowTheState)
{
    struct CASE {
        bhvSHOOT::STATE state;
        int32_t coverMode;
        int32_t blindMode;
        bool grenade;   // from a request that allowed one
        const char* aiming;
    };
    // No danger list: the unit may not throw, the aimed shot keeps the flag.
    const CASE cases[] = {
        {bhvSHOOT::NONE, 0, 0, true, "aiming__none"},
        {bhvSHOOT::COVER, 2, 0, false, "aiming__none"},
        {bhvSHOOT::AIMED_SHOOT, 0, 0, true, "aiming__full"},
        {bhvSHOOT::BLIND_SHOOT, 0, 2, false, "aiming__blind"},
    };
    for (const CASE& c : cases) {
        bhvSHOOT shoot(m_unit.get());
        shoot.SetStack(m_stack.get());
        // NONE is what a new behaviour starts in, so that case is tested without entering a state.
        if (c.state != bhvSHOOT::NONE)
            shoot.EnterState(c.state, 1.0f);
        aiSHOOT_REQUEST request;
        // Allowed at first, so a false afterwards means that the state took the permission away,
        // as Cover and the blind shot do.
        request.grenade = true;
        shoot.FillShootRequest(request);
        EXPECT_EQ(request.coverMode, c.coverMode) << c.state;
        EXPECT_EQ(request.blindMode, c.blindMode) << c.state;
        EXPECT_EQ(request.grenade, c.grenade) << c.state;
        // Drops the events of earlier cases, so a match can only come from this PoseStep.
        m_unit->body->events.clear();
        shoot.PoseStep();
        EXPECT_NE(std::find(m_unit->body->events.begin(), m_unit->body->events.end(), c.aiming),
                  m_unit->body->events.end())
            << c.state;
    }
}

TEST_F(AiBhvShoot, TheScriptFunctionsActOnlyOnTheCurrentShootBehaviour)
{
    auto* stack = new HOOK_STACK(m_unit.get());
    stack->answers["On_SHOOT_Init"] = true;
    // bhvCurrentShoot looks through the unit, so this stack is handed to it; the fixture's own
    // m_stack is not attached to the unit.
    m_unit->GetSubsystems().best.Reset(stack);
    bhvSHOOT_PARAMS params;
    ASSERT_TRUE(stack->PushByParams(params, true, "fight"));
    stack->Settle();
    auto* pushed = dynamic_cast<bhvSHOOT*>(stack->Top());
    ASSERT_NE(pushed, nullptr);
    EXPECT_TRUE(pushed->IsOpen());
    EXPECT_EQ(bhvCurrentShoot(*m_unit), nullptr);   // no hook runs
    // Marks the pushed behaviour as the one whose hook is running, which is what makes it the
    // current one.
    stack->SetHookCaller(pushed->id);
    EXPECT_EQ(bhvCurrentShoot(*m_unit), pushed);
    pushed->Finish();
    // The hook caller is still set here, so it is the finished behaviour itself that no longer
    // counts.
    EXPECT_EQ(bhvCurrentShoot(*m_unit), nullptr);
    stack->ClearHookCaller();
    // Releases this stack and its entries now, while the unit they refer to is still whole.
    m_unit->GetSubsystems().best.Reset(nullptr);
}

TEST_F(AiBhvShoot, KindEighteenMakesTheShootBehaviour)
{
    std::unique_ptr<bhvBASE> made(bhvCreateBuiltIn(bhvSHOOT_KIND, m_unit.get()));
    ASSERT_NE(dynamic_cast<bhvSHOOT*>(made.get()), nullptr);
    EXPECT_STREQ(made->Tag(), "SHOOT");
    EXPECT_STREQ(made->DescTypeName(), "d_shoot");
    EXPECT_STREQ(bhvBuiltInClassName(bhvSHOOT_KIND), "bhvSHOOT");
    EXPECT_EQ(made->GetDefaultParams().kind, bhvSHOOT_KIND);
    // The hook's name is built like those in the other tests: "On_", the tag SHOOT, then the
    // event.
    EXPECT_EQ(made->HookNoticeWounded(), dsSTRID("On_SHOOT_NoticeWounded"));
}

}   // namespace
