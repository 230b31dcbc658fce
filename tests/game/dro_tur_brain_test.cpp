// The turret's brain over a loopback session: on the client its four
// systems are the null ones and it ignores "SetSenses"; the host's thinks.
// Promoting the client's stack leaves a working one; a brain without a
// turret property does not start. Its body holder drives the turret at the
// unit's aim while it has an enemy; the game manager's kind choice reads
// its motion state.
#include "game/ai/dro_tur_brain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_vision.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/props/tur_turret.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_bhv_teach_ho.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_kv_ai.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Both machines live in one process, so a test picks its side per call: Brain() enters that
// machine's scope and sets "IsHost" before the entity starts.
class DroTurBrain : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The event manager must exist before SetHost can register "IsHost", and teardown destroys
        // it last, after the base fixture has finished.
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(turretRegister());
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterBrainClasses());
        ASSERT_TRUE(bhvRegisterFamilies());
        ASSERT_TRUE(droRegisterGameBehaviours());
        // The AI system is set to a fixture member, so teardown must set it back to null before
        // m_kv is destroyed.
        aiSetSystem(&m_kv);
        // The two classes share the brain class and differ only in the "gun" property, so a failed
        // start of "t_tur_bare" can only come from the absent turret.
        Derive("t_tur_brain", droTUR_BRAIN_CLASS, "properties {\n gun { type = \"turret\" }\n}\n");
        Derive("t_tur_bare", droTUR_BRAIN_CLASS, "");
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
    }
    void TearDown() override
    {
        m_session.Leave(m_client);
        m_session.Leave(m_host);
        // The actors are removed and one frame is stepped while the AI system and the event
        // manager are still in place.
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        aiSetSystem(nullptr);
        EntityTest::TearDown();
        dsEVENT_MGR::Destroy();
    }
    static void SetHost(bool host)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsHost", false), dsDATA::FromBool(host));
    }
    // A turret brain started on the machine, which is the host or not.
    droTUR_BRAIN* Brain(mpMACHINE& machine, bool host, const char* name, const char* cls = "t_tur_brain")
    {
        // The scope ends when this returns, so a test that later updates the unit opens a scope of
        // its own.
        mpMACHINE_SCOPE scope(machine);
        SetHost(host);
        // The cast gives null both for a failed start and for an entity of another class, so
        // callers test the result before using it.
        return dynamic_cast<droTUR_BRAIN*>(StartEntity(cls, name));
    }
    static std::string State(const aiUNIT& unit)
    {
        dsSTRING text;
        droAppendSensesState(unit, text);
        // The text is copied into the returned std::string, because the local dsSTRING is gone
        // once the call ends.
        return text.CStr();
    }

    KV_AI m_kv;
    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_host;
    mpMACHINE m_client;
};

TEST_F(DroTurBrain, TheClientsTurretRunsTheNullSystemsWhileTheHostsThinks)
{
    droTUR_BRAIN* client = Brain(m_client, false, "turret_client");
    droTUR_BRAIN* host = Brain(m_host, true, "turret_host");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_NE(client->GetTurret(), nullptr);
    EXPECT_FALSE(droIsGameUnitClass(*client)) << "kv_brain's mask tests are false for the turret's brain";

    EXPECT_FALSE(client->ThinksHere());
    const base_stack* stack = client->GetSubsystems().best.Get();
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->ClassName(), "base_stack");
    // The null stack is a real object that holds no behaviour, so code can call through "best" on
    // a client without a null test.
    EXPECT_EQ(stack->HeldCount(), 0);
    EXPECT_EQ(State(*client), "ZERO\r\nzero");
    EXPECT_EQ(std::string(droDescribeUnitSystems(*client).CStr()),
              "stack zero, hearing zero, sight zero, sight mode zero");

    EXPECT_TRUE(host->ThinksHere());
    EXPECT_STREQ(host->GetSubsystems().best->ClassName(), "bhvSTACK");
    EXPECT_EQ(State(*host), "BATTLE\r\nfull");
    EXPECT_EQ(std::string(droDescribeUnitSystems(*host).CStr()),
              "stack full, hearing full, sight full, sight mode full");
}

TEST_F(DroTurBrain, TheClientsTurretIgnoresSetSensesAndTheHostsTakesIt)
{
    droTUR_BRAIN* client = Brain(m_client, false, "turret_client");
    droTUR_BRAIN* host = Brain(m_host, true, "turret_host");
    ASSERT_TRUE(client && host);
    client->SetSenses("idle");
    host->SetSenses("idle");
    EXPECT_EQ(State(*client), "ZERO\r\nzero");
    // With position 0, rfind can match only at the start of the text, so this is a prefix test:
    // the first line must be "IDLE" and the second is left open.
    EXPECT_EQ(State(*host).rfind("IDLE\r\n", 0), 0u) << State(*host);
}

TEST_F(DroTurBrain, PromotingTheClientsStackLeavesAWorkingStack)
{
    droTUR_BRAIN* client = Brain(m_client, false, "turret_client");
    ASSERT_NE(client, nullptr);
    client->GetSubsystems().best->Promote(*client);
    // Promote changes what "best" holds, so the stack is fetched again afterwards; a pointer taken
    // before the call would not be the working stack.
    base_stack* promoted = client->GetSubsystems().best.Get();
    ASSERT_NE(dynamic_cast<bhvSTACK*>(promoted), nullptr);
    EXPECT_EQ(promoted->GetOwner(), client);
    // A working stack promotes to itself.
    promoted->Promote(*client);
    EXPECT_EQ(client->GetSubsystems().best.Get(), promoted);
    // It makes behaviours, which the null stack never does.
    std::unique_ptr<bhvBASE> stay(promoted->CreateByKind(bhvSTAY_KIND));
    EXPECT_NE(stay, nullptr);
}

TEST_F(DroTurBrain, ABrainWithoutATurretPropertyDoesNotStart)
{
    // The start is refused on both sides: the client needs the turret property too, although its
    // systems are the null ones.
    EXPECT_EQ(Brain(m_host, true, "bare_host", "t_tur_bare"), nullptr);
    EXPECT_EQ(Brain(m_client, false, "bare_client", "t_tur_bare"), nullptr);
}

TEST_F(DroTurBrain, TheTurretsBodyDrivesItAtTheUnitsAimOnlyWhileItHasAnEnemy)
{
    droTUR_BRAIN* host = Brain(m_host, true, "turret_host");
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->GetState().flags & aiFLAG2_GRENADE_AVOIDANCE) << "a turret dodges no grenades";
    auto* body = dynamic_cast<droTUR_BODY*>(host->GetBody());
    ASSERT_NE(body, nullptr);
    turTURRET* turret = host->GetTurret();
    ASSERT_NE(turret, nullptr);
    // The starting state is recorded rather than assumed, since the step without an enemy only has
    // to leave it as it was.
    const bool wasDefault = turret->IsDefaultTarget();

    mpMACHINE_SCOPE scope(m_host);
    const m3dV aim = {4.0f, 1.0f, 9.0f};
    // The aim is set before the first update too, so the count of 0 below comes from the missing
    // enemy and not from a missing aim.
    host->SetAimPoints(aim, aim);
    body->TimedUpdate(0.1f);
    EXPECT_EQ(body->DrivenFrames(), 0) << "no enemy: the turret keeps its own target";
    EXPECT_EQ(turret->IsDefaultTarget(), wasDefault);

    ASSERT_NE(StartEntity("entity", "intruder"), nullptr);
    // SetEnemy takes the enemy by name, so the "intruder" entity is started first.
    ASSERT_TRUE(host->SetEnemy("intruder"));
    host->SetAimPoints(aim, aim);
    body->TimedUpdate(0.1f);
    // Two updates have run by now and one is counted: DrivenFrames goes from 0 to 1 only with the
    // enemy set.
    EXPECT_EQ(body->DrivenFrames(), 1);
    EXPECT_FALSE(turret->IsDefaultTarget());
}

TEST_F(DroTurBrain, TheGameManagersKindChoiceReadsTheTurretsClearedMotionState)
{
    droTUR_BRAIN* host = Brain(m_host, true, "turret_host");
    ASSERT_NE(host, nullptr);
    droAI_MOTION* motion = host->GetMotion();
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->gravityState, 0u);
    EXPECT_EQ(motion->noShootTime0G, 0.0f);
    EXPECT_EQ(motion->aimAtPlayer, 0);

    mpMACHINE_SCOPE scope(m_host);
    base_stack* stack = host->GetSubsystems().best.Get();
    // CreateByKind hands the behaviour to the caller; the unique_ptr frees it at the end of the
    // test body, before teardown removes the unit.
    std::unique_ptr<bhvBASE> path(stack->CreateByKind(bhvPATH_KIND));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->kind, bhvPATH_KIND);
    // Only this field changes between the two requests, so the same bhvPATH_KIND giving
    // bhvZERO_PATH the second time is due to the gravity state alone.
    motion->gravityState = droGS_ZERO_G;
    std::unique_ptr<bhvBASE> weightless(stack->CreateByKind(bhvPATH_KIND));
    ASSERT_NE(weightless, nullptr);
    EXPECT_EQ(weightless->kind, bhvZERO_PATH);
    EXPECT_FALSE(m_kv.ReachAcrossFloor(*host, true)) << "weightless: the reach is measured straight";
}

TEST_F(DroTurBrain, TheDebugPauseHoldsTheHearingOfEveryListedUnitThatStillExists)
{
    droTUR_BRAIN* host = Brain(m_host, true, "turret_host");
    droTUR_BRAIN* client = Brain(m_client, false, "turret_client");
    ASSERT_TRUE(host && client);
    m_kv.RegisterUnit(host);
    m_kv.RegisterUnit(client);
    // A listed entry whose unit is gone is passed over.
    aiUNIT_ENTRY gone(nullptr, 0);
    // Pushed after both units, so that the Pop at the end takes this entry and not a registered
    // unit's.
    m_kv.GetUnitEntries().Push(&gone);
    const auto* hearing = dynamic_cast<const aiPERCEPTION*>(host->GetSubsystems().perc.Get());
    ASSERT_NE(hearing, nullptr);
    const auto* null = dynamic_cast<const aiPERCEPTION_NULL*>(client->GetSubsystems().perc.Get());
    ASSERT_NE(null, nullptr);

    m_kv.DebugPause(true);
    EXPECT_TRUE(hearing->IsPaused());
    EXPECT_FALSE(null->IsPaused()) << "the null hearing has nothing to pause";
    m_kv.DebugPause(false);
    EXPECT_FALSE(hearing->IsPaused());
    // The frame's pause mode raises it: on when it turns on, off when it
    // turns off, nothing while it stays.
    gsFRAME_STATE::SetCurrentMode(gsMODE_PAUSE);
    m_kv.Update();
    EXPECT_TRUE(m_kv.DebugPaused());
    EXPECT_TRUE(hearing->IsPaused());
    m_kv.Update();
    EXPECT_TRUE(hearing->IsPaused());
    // Three updates see the modes pause, pause, 0, so only the first and the third change
    // anything. Going back to 0 also keeps the pause out of later tests.
    gsFRAME_STATE::SetCurrentMode(0);
    m_kv.Update();
    EXPECT_FALSE(hearing->IsPaused());
    // Pop must run before the units are unregistered, while the entry without a unit is still the
    // last one.
    m_kv.GetUnitEntries().Pop();
    m_kv.UnregisterUnit(client);
    m_kv.UnregisterUnit(host);
}

}   // namespace
