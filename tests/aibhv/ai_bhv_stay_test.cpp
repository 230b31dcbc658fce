// The stay and snipe behaviours: walking back to the stay point only with
// "KeepPosWhileStay" and past the allowed distance, when the stay point may
// be taken in a navigation system, the minimal body's lost hold point, and
// snipe's shooting, aim and start hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_stay.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"
#include "tests/aibhv/ai_bhv_stay_support.h"

namespace {

using cover_test::HOOK_STACK;

// Stands in for a body that moves: a move request is only recorded, so the unit stays where the
// test puts it and a walk shows as a rising count and a target point.
class STAY_BODY : public cover_test::LOG_BODY {
public:
    explicit STAY_BODY(aiUNIT* unit) : LOG_BODY(unit) { DrivesABody(); }
    void SetMoveTarget(const m3dV& point, float value) override
    {
        (void)value;
        target = point;
        ++moves;
    }
    m3dV target = {0.0f, 0.0f, 0.0f};
    int moves = 0;
};

// Keeps raw pointers to its body and weapon so that tests can read them; it deletes neither
// itself. The body has to exist before the weapon is handed to it.
class STAY_UNIT : public aiUNIT {
public:
    STAY_UNIT()
    {
        body = new STAY_BODY(this);
        SetBody(body);
        weapon = new cover_test::TEST_WEAPON();
        body->SetWeaponUser(dsSHARED_PTR<wpnUSER_BASE>(weapon));
    }
    STAY_BODY* body;
    cover_test::TEST_WEAPON* weapon;
};

class AiBhvStay : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        m_unit = std::make_unique<STAY_UNIT>();
        m_stack = std::make_unique<HOOK_STACK>(m_unit.get());
    }
    void TearDown() override
    {
        // The stack was built on the unit's pointer, so it goes first; both must be gone before
        // the base fixture tears down.
        m_stack.reset();
        m_unit.reset();
        IaActorTest::TearDown();
    }
    // A stay of the unit started at its position.
    std::unique_ptr<bhvSTAY> Start()
    {
        auto stay = std::make_unique<bhvSTAY>(m_unit.get());
        stay->SetStack(m_stack.get());
        stay->ApplyParams(stay->GetDefaultParams());
        // Outside a navigation system this call takes the stay point at once, so the unit must
        // already stand where the point is wanted.
        stay->OnTop();
        return stay;
    }
    // One frame of the stay on top (no time passes: no new check).
    void Frame(bhvSTAY& stay)
    {
        stay.Update();
        stay.UpdateLate();
    }

    std::unique_ptr<STAY_UNIT> m_unit;
    std::unique_ptr<HOOK_STACK> m_stack;
};

TEST_F(AiBhvStay, APushedUnitWalksBackOnlyWithKeepPosAndPastTheAllowedDistance)
{
    struct CASE {
        bool keepPos;
        bool fixedPoint;   // allowed 0.09 until it walks back, else 0.36
        bool walksBack;
    };
    // The unit is pushed 0.4, so 0.16 squared: over 0.09 but under 0.36. Only the first case has
    // both the flag and the narrow allowance; the third is past 0.09 too but lacks the flag.
    for (const CASE c :
         {CASE{true, true, true}, CASE{true, false, false}, CASE{false, true, false}, CASE{false, false, false}}) {
        SCOPED_TRACE(std::string(c.keepPos ? "keep" : "no keep") + (c.fixedPoint ? ", fixed" : ""));
        m_unit->GetState().aimWord = c.keepPos ? aiAIMWORD_KEEP_POS : 0u;
        // The cases share one unit, so the position and move count left by the case before are
        // reset ahead of Start, which reads the position.
        m_unit->SetPosition({1.0f, 0.0f, 1.0f});
        m_unit->body->moves = 0;
        std::unique_ptr<bhvSTAY> stay = Start();
        ASSERT_TRUE(stay->stayPointValid);
        stay->fixedPoint = c.fixedPoint;
        m_unit->SetPosition({1.4f, 0.0f, 1.0f});   // 0.4 away: 0.16 squared
        m_unit->SetAimPoints({5.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 1.0f});
        for (int frame = 0; frame < 3; ++frame)
            Frame(*stay);
        // The first frame finds it too far; in each of the two walking ones
        // the look turns half way toward the point: 4.0, 2.0, then 1.0 short.
        EXPECT_NEAR(m_unit->GetLookPoint().x, c.walksBack ? 2.0f : 5.0f, 1e-5f);
        // Still set after three frames, since the body only records its target and nothing brings
        // the unit nearer.
        EXPECT_EQ(stay->tooFar, c.walksBack);
        EXPECT_EQ(m_unit->body->moves > 0, c.walksBack);
        EXPECT_EQ((stay->moveFlags & bhvMOVE_ACTIVE) != 0, c.walksBack);
        EXPECT_NEAR(stay->stayPoint.x, 1.0f, 1e-6f);   // the point stays where it was
        if (c.walksBack) {
            // It walks until it is back within 0.3; then the wider allowance
            // holds.
            EXPECT_NEAR(m_unit->body->target.x, 1.0f, 1e-6f);
            EXPECT_FALSE(stay->returnPrecise);
            // 0.25 from the point is 0.0625 squared, under 0.09, so this frame ends the walk and
            // sets returnPrecise.
            m_unit->SetPosition({1.25f, 0.0f, 1.0f});
            Frame(*stay);
            EXPECT_FALSE(stay->tooFar);
            EXPECT_TRUE(stay->returnPrecise);
            EXPECT_NEAR(stay->AllowedDistanceSq(), bhvSTAY_ALLOWED_SQ, 1e-6f);
            m_unit->SetPosition({1.5f, 0.0f, 1.0f});   // 0.25 squared: within 0.36
            // Under the narrow allowance 0.25 would exceed 0.09 and the first of these frames
            // would set tooFar again, so this shows that the wide one is in force.
            Frame(*stay);
            Frame(*stay);
            EXPECT_FALSE(stay->tooFar);
            EXPECT_EQ(stay->moveFlags & bhvMOVE_STANDING, bhvMOVE_STANDING);
        }
    }
    // Nearer than 0.3 the fixed point holds the unit where it is.
    m_unit->GetState().aimWord = aiAIMWORD_KEEP_POS;
    // The last case left the unit at x 1.4, and the new stay point is taken there. The push below
    // gives 0.04 squared, under 0.09.
    std::unique_ptr<bhvSTAY> stay = Start();
    stay->fixedPoint = true;
    m_unit->SetPosition({1.6f, 0.0f, 1.0f});   // 0.2 from (1.4, 0, 1)
    Frame(*stay);
    EXPECT_FALSE(stay->tooFar);
    EXPECT_EQ(stay->moveFlags & bhvMOVE_STANDING, bhvMOVE_STANDING);
}

TEST_F(AiBhvStay, TheCheckTakesThePointAgainEveryHalfSecondAndDropsTheFixedMark)
{
    m_unit->GetState().aimWord = aiAIMWORD_KEEP_POS;
    std::unique_ptr<bhvSTAY> stay = Start();
    stay->fixedPoint = true;
    m_unit->SetPosition({3.0f, 0.0f, 0.0f});
    stay->Tick(0.25f);
    Frame(*stay);
    EXPECT_TRUE(stay->tooFar);   // 0.25 s: no check yet
    // The second quarter makes up the half second. The check then moves the point to the unit
    // instead of the unit to the point, which clears tooFar even though a return was due.
    stay->Tick(0.25f);
    Frame(*stay);
    EXPECT_FALSE(stay->fixedPoint);
    EXPECT_FALSE(stay->tooFar);
    EXPECT_NEAR(stay->stayPoint.x, 3.0f, 1e-6f);
    EXPECT_NEAR(stay->checkTimer, bhvSTAY_CHECK_PERIOD, 1e-6f);
}

TEST_F(AiBhvStay, InANavigationSystemThePointIsTakenOnlyWhileTheBodyStaysAndNothingWaits)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    stay_test::PlaceInNavSystem(system, *m_unit, true);
    // The cases below mean something only inside a system: outside one, the earlier tests get
    // their point as soon as the stay comes on top.
    EXPECT_NE(m_unit->navAgent->System(), nullptr);
    struct CASE {
        bool locoStay;
        float delay;
        uint32_t pathWord;
        uint32_t stateWord;
        bool valid;
    };
    // The first case meets every condition; each other case breaks exactly one, so each condition
    // is shown to refuse the point by itself.
    for (const CASE c :
         {CASE{true, 0.0f, 0u, 0u, true}, CASE{false, 0.0f, 0u, 0u, false}, CASE{true, 0.5f, 0u, 0u, false},
          CASE{true, 0.0f, aiPATH_MOVING_NAV_SYSTEM, 0u, false}, CASE{true, 0.0f, 0u, aiSTATE_INTEREST, false}}) {
        SCOPED_TRACE(std::to_string(c.locoStay) + " " + std::to_string(c.delay) + " " + std::to_string(c.pathWord) +
                     " " + std::to_string(c.stateWord));
        m_unit->body->flags = c.locoStay ? std::vector<std::string>{"loco_stay"} : std::vector<std::string>{};
        m_unit->GetState().pathWord = c.pathWord;
        m_unit->GetState().stateWord = c.stateWord;
        // A new stay for each case, without Start: coming on top would ask for a delay of its own
        // and hide the one set here.
        bhvSTAY stay(m_unit.get());
        stay.recomputeDelay = c.delay;
        stay.ComputeStayPoint();
        EXPECT_EQ(stay.stayPointValid, c.valid);
        // A refusal here is temporary: the wish to hold a point survives, so a later call can
        // still take it.
        EXPECT_TRUE(stay.holdPoint);
    }
    // Coming on top asks for the delay first: the point is not taken.
    m_unit->body->flags = {"loco_stay"};
    m_unit->GetState().pathWord = 0;
    m_unit->GetState().stateWord = 0;
    std::unique_ptr<bhvSTAY> stay = Start();
    EXPECT_FALSE(stay->stayPointValid);
    // One second runs the delay out, and with the other conditions met the same call now succeeds.
    stay->Tick(1.0f);
    stay->ComputeStayPoint();
    EXPECT_TRUE(stay->stayPointValid);
    // The unit outlives the local system, which owns the navigation, so it leaves "main" before
    // that is destroyed, and the global pointer is cleared as well.
    stay_test::PlaceInNavSystem(system, *m_unit, false);
    aiSetSystem(nullptr);
}

TEST_F(AiBhvStay, TheMinimalBodyLosesTheHoldPointForGood)
{
    cover_test::COVER_UNIT plain;   // its body is the minimal controller
    bhvSTAY stay(&plain);
    stay.ApplyParams(stay.GetDefaultParams());
    ASSERT_TRUE(stay.holdPoint);
    stay.ComputeStayPoint();
    EXPECT_FALSE(stay.holdPoint);
    EXPECT_FALSE(stay.stayPointValid);
    // The flag and the distance would call for a walk back if a point were held; without one the
    // stay just stands.
    plain.GetState().aimWord = aiAIMWORD_KEEP_POS;
    plain.SetPosition({5.0f, 0.0f, 0.0f});
    stay.UpdateLate();
    stay.PoseStep();
    EXPECT_FALSE(stay.tooFar);
    EXPECT_EQ(stay.moveFlags & bhvMOVE_STANDING, bhvMOVE_STANDING);
}

TEST_F(AiBhvStay, SnipeIsAStayThatShootsAndFiresItsStartHook)
{
    aiSYSTEM system;
    aiSetSystem(&system);
    bhvSTACK stack(m_unit.get());
    bhvBASE* made = stack.CreateByKind(bhvSNIPE_KIND);
    auto* snipe = dynamic_cast<bhvSNIPE*>(made);
    ASSERT_NE(snipe, nullptr);
    EXPECT_STREQ(bhvBuiltInClassName(bhvSNIPE_KIND), "bhvSNIPE");
    EXPECT_STREQ(snipe->DescTypeName(), "d_snipe");
    snipe->ApplyParams(snipe->GetDefaultParams());
    EXPECT_EQ(snipe->flags & (bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT), bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
    // The default parameters allow shooting with the side-out condition; this sets the matching
    // state bit, and the gate opens.
    m_unit->GetState().hideoutWord |= aiHO_SIDE_OUT;
    EXPECT_TRUE(snipe->ShotGate());
    snipe->ShootStep();
    EXPECT_EQ(m_unit->weapon->taken, 1);
    // From here hooks go to the recording stack, so the start hook can be checked by name.
    snipe->SetStack(m_stack.get());
    snipe->OnStart();
    EXPECT_EQ(m_stack->calls, (std::vector<std::string>{"On_undef_Init"}));
    // Emptied so that the aiming event found below can only come from PoseStep, not from the
    // start.
    m_unit->body->events.clear();
    snipe->PoseStep();
    EXPECT_NE(std::find(m_unit->body->events.begin(), m_unit->body->events.end(), "aiming__none"),
              m_unit->body->events.end());
    // The test deletes the behaviour itself, so it also takes it off the live count by hand.
    delete made;
    aiSYSTEM::CountLiveBehaviours(-1);

    bhvSTAY stay(m_unit.get());
    stay.ApplyParams(stay.GetDefaultParams());
    // The flag is forced on and the unit's side-out bit is still set, yet the count stays at the
    // snipe's one shot: shooting depends on the behaviour's own ShootStep, not on the flag.
    stay.flags |= bhvSHOOT_ALLOWED;
    stay.ShootStep();
    EXPECT_EQ(m_unit->weapon->taken, 1);   // the stay never asks
    aiSetSystem(nullptr);
}

}   // namespace
