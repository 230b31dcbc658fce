// A shoot behaviour's requests through the unit's weapon handler: the
// strike choice takes a strike for the state's situation against the
// enemy the unit sees, the strike starts in the weapon user and runs to its
// end, the behaviour's gate stays shut meanwhile, and the behaviour's end
// stops the weapon user.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/aibhv/ai_bhv_shoot.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/wpn/wpn_ai_handler.h"
#include "engine/wpn/wpn_list.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/ai/ai_game_info_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

using cover_test::HOOK_STACK;
using cover_test::LOG_BODY;

// Keeps the script events it raises.
class EVENT_UNIT : public aiUNIT {
public:
    void RaiseScriptEvent(const char* event, int count, dsDATA* arguments) override
    {
        dsSTRING text;
        std::string line = event;
        if (count == 1 && arguments[0].GetString(text, dsCONV_EXPLICIT))
            line += std::string(" ") + text.CStr();
        events.push_back(line);
    }
    std::vector<std::string> events;
};

class AiShootStrike : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        propRegisterFsm();
        wpnRegisterWeapon();
        wpnRegisterListClasses();
        aiSetSystem(&m_system);
        m_unit = std::make_unique<EVENT_UNIT>();
        auto* body = new LOG_BODY(m_unit.get());
        m_unit->SetBody(body);
        m_handler = new aiWEAPON_HANDLER(m_unit.get());
        body->SetWeaponUser(dsSHARED_PTR<wpnUSER_BASE>(m_handler));
        auto* weapon = dynamic_cast<wpnWEAPON*>(ai_test::GiveProperty(m_gun, "weapon"));
        ASSERT_NE(weapon, nullptr);
        weapon->GetAttacks().SetAttack(0, wpnATTACK());
        ASSERT_TRUE(m_handler->RegisterWeapon(weapon));
        Strike("single", "single | queue");
        Strike("cover_fire", "covered");
        m_handler->StartUse();

        m_unit->InitSubsystems();
        m_target.SetPosition({0.0f, 0.0f, 10.0f});
        ASSERT_TRUE(aiENEMY_CONTROLLER::SetEnemy(*m_unit, &m_target, true, nullptr));
        aiSTATE& state = m_unit->GetState();
        state.enemy.distance = 10.0f;
        state.enemyFlags |= aiENEMY_SIGHTING;
        aiENEMY_CONTROLLER::Update(*m_unit);

        m_stack = std::make_unique<HOOK_STACK>(m_unit.get());
        m_stack->answers["On_SHOOT_Init"] = true;
        m_stack->answers["On_SHOOT_StateEnd"] = true;
        m_shoot = std::make_unique<bhvSHOOT>(m_unit.get());
        m_shoot->kind = bhvSHOOT_KIND;
        m_shoot->SetStack(m_stack.get());
        m_shoot->ApplyParams(m_shoot->GetDefaultParams());
        m_shoot->OnStart();
    }
    void TearDown() override
    {
        m_shoot.reset();
        m_stack.reset();
        m_unit.reset();
        aiSetSystem(nullptr);
        IaActorTest::TearDown();
    }
    void Strike(const char* name, const char* filter)
    {
        auto strike = std::make_shared<aiSTRIKE_DESC>();
        strike->name = dsSTRID(name);
        strike->filter.Parse(filter);
        ASSERT_GE(m_unit->GetWeaponUser().AddSlot(0, strike, &m_gun), 0);
    }
    // The weapon user's current strike; empty without one.
    std::string Current() const
    {
        const aiWEAPON_USER& user = m_unit->GetWeaponUser();
        const int32_t slot = user.GetCurrentSlot();
        return slot < 0 ? std::string() : user.GetSlots()[slot].name.GetStr();
    }
    uint32_t ShootResult() const { return m_shoot->flags & bhvSHOOT_RESULT_MASK; }

    aiSYSTEM m_system;
    iaIACTOR m_gun;
    aiUNIT m_target;
    std::unique_ptr<EVENT_UNIT> m_unit;
    aiWEAPON_HANDLER* m_handler = nullptr;   // owned by the unit's body
    std::unique_ptr<HOOK_STACK> m_stack;
    std::unique_ptr<bhvSHOOT> m_shoot;
};

TEST_F(AiShootStrike, AimedFireStartsTheChosenStrikeWhichRunsToItsEndWhileTheGateStaysShut)
{
    ASSERT_TRUE(m_shoot->EnterState(bhvSHOOT::AIMED_SHOOT, 1.0f));
    m_shoot->Update();
    EXPECT_EQ(ShootResult(), bhvSHOOT_TAKEN);
    EXPECT_EQ(Current(), "single");
    EXPECT_TRUE(m_handler->IsBusy());
    EXPECT_FALSE(m_handler->ShotFinished());

    // While the strike is current no other starts.
    m_shoot->Update();
    EXPECT_EQ(ShootResult(), bhvSHOOT_GATE_SHUT);

    // The weapon user launches it on its weapon, the unit hears it start,
    // and it ends with the weapon's machines at rest.
    aiWEAPON_USER& user = m_unit->GetWeaponUser();
    for (int frame = 0; frame < 5 && user.GetCurrentSlot() >= 0; ++frame)
        user.Update(0.1f);
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(m_unit->events, (std::vector<std::string>{"OnStrikeStart single", "OnStrikeEnd single"}));
    m_shoot->Update();
    EXPECT_EQ(ShootResult(), bhvSHOOT_TAKEN);
}

// Each state's request asks for its own situation: cover fire needs a
// strike for it, blind fire finds none here.
TEST_F(AiShootStrike, EachStateTakesOnlyAStrikeForItsSituation)
{
    const struct {
        bhvSHOOT::STATE state;
        uint32_t result;
        const char* strike;
    } cases[] = {
        {bhvSHOOT::AIMED_SHOOT, bhvSHOOT_TAKEN, "single"},
        {bhvSHOOT::COVER, bhvSHOOT_TAKEN, "cover_fire"},
        {bhvSHOOT::BLIND_SHOOT, bhvSHOOT_REFUSED, ""},
    };
    for (const auto& c : cases) {
        m_unit->GetWeaponUser().CancelCurrent();
        m_shoot->EnterState(c.state, 1.0f);
        aiSHOOT_REQUEST request;
        m_shoot->FillShootRequest(request);
        EXPECT_EQ(m_handler->AcceptsShoot(request), c.result == bhvSHOOT_TAKEN) << c.state;
        m_shoot->Update();
        EXPECT_EQ(ShootResult(), c.result) << c.state;
        EXPECT_EQ(Current(), c.strike) << c.state;
    }
}

// The chosen strike's weapon must aim at the enemy: it shoots from the
// unit towards where the unit aims (its forward before it has aimed).
// Turned away nothing is chosen; aimed at the enemy the strike is taken.
// A request without its direct-fire part (the cover behaviour's question
// before it aims) asks only whether a strike suits the situation.
TEST_F(AiShootStrike, AStrikeWaitsUntilItsWeaponAimsAtTheEnemy)
{
    aiSTATE& state = m_unit->GetState();
    ASSERT_TRUE(state.enemy.aimPoints.valid);
    const m3dV enemyPoint = state.enemy.aimPoints.point[2];
    m_shoot->EnterState(bhvSHOOT::AIMED_SHOOT, 1.0f);
    aiSHOOT_REQUEST request;
    m_shoot->FillShootRequest(request);

    state.forward = {0.0f, 0.0f, -1.0f};
    EXPECT_FALSE(m_handler->AcceptsShoot(request));
    aiSHOOT_REQUEST question = request;
    question.directFire = false;
    EXPECT_TRUE(m_handler->AcceptsShoot(question));
    m_shoot->Update();
    EXPECT_EQ(Current(), "");

    // Aimed 90 degrees off, then at the enemy.
    m_unit->SetAimPoints({10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f});
    EXPECT_FALSE(m_handler->AcceptsShoot(request));
    m_unit->SetAimPoints(enemyPoint, enemyPoint);
    EXPECT_TRUE(m_handler->AcceptsShoot(request));
    m_shoot->Update();
    EXPECT_EQ(Current(), "single");
}

// Without an enemy in sight the shots of the open stay shut; without an
// enemy at all no strike is chosen.
TEST_F(AiShootStrike, NothingIsStruckWithoutAnEnemyInSight)
{
    m_shoot->EnterState(bhvSHOOT::AIMED_SHOOT, 1.0f);
    m_unit->GetState().enemyFlags &= ~aiENEMY_SIGHTING;
    aiENEMY_CONTROLLER::Update(*m_unit);
    m_shoot->Update();
    EXPECT_EQ(ShootResult(), bhvSHOOT_GATE_SHUT);

    aiENEMY_CONTROLLER::ClearEnemy(*m_unit);
    aiENEMY_CONTROLLER::Update(*m_unit);
    EXPECT_EQ(m_unit->GetState().hideoutWord & (aiHO_HAS_ENEMY | aiHO_SIDE_OUT), 0u);
    aiSHOOT_REQUEST request;
    m_shoot->FillShootRequest(request);
    EXPECT_FALSE(m_handler->AcceptsShoot(request));
    EXPECT_FALSE(m_handler->TakeShoot(request));
    EXPECT_EQ(Current(), "");
}

// The behaviour's end stops the weapon user with its current strike; a
// shoot behaviour started again starts it again.
TEST_F(AiShootStrike, TheEndStopsTheWeaponUserAndTheNextStartStartsItAgain)
{
    m_shoot->EnterState(bhvSHOOT::AIMED_SHOOT, 1.0f);
    m_shoot->Update();
    ASSERT_EQ(Current(), "single");
    m_shoot->Finish();
    EXPECT_EQ(Current(), "");
    EXPECT_FALSE(m_handler->MayStartShot());
    EXPECT_FALSE(m_unit->GetWeaponUser().GetSlots()[0].IsUsable());

    bhvSHOOT again(m_unit.get());
    again.SetStack(m_stack.get());
    again.OnStart();
    again.EnterState(bhvSHOOT::AIMED_SHOOT, 1.0f);
    again.Update();
    EXPECT_EQ(again.flags & bhvSHOOT_RESULT_MASK, bhvSHOOT_TAKEN);
    EXPECT_EQ(Current(), "single");
}

}   // namespace
