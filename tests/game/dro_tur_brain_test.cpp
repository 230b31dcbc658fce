// The turret's brain over a loopback session: on the client its four
// systems are the null ones and it ignores "SetSenses"; the host's thinks.
// Promoting the client's stack leaves a working one; a brain without a
// turret property does not start.
#include "game/ai/dro_tur_brain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_vision.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_event.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/props/tur_turret.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_bhv_teach_ho.h"
#include "game/ai/dro_kv_ai.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

class DroTurBrain : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(turretRegister());
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterBrainClasses());
        ASSERT_TRUE(bhvRegisterFamilies());
        aiSetSystem(&m_kv);
        Derive("t_tur_brain", droTUR_BRAIN_CLASS, "properties {\n gun { type = \"turret\" }\n}\n");
        Derive("t_tur_bare", droTUR_BRAIN_CLASS, "");
        ASSERT_TRUE(m_session.Join(m_host, 0, true));
        ASSERT_TRUE(m_session.Join(m_client, 1, false));
    }
    void TearDown() override
    {
        m_session.Leave(m_client);
        m_session.Leave(m_host);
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
        mpMACHINE_SCOPE scope(machine);
        SetHost(host);
        return dynamic_cast<droTUR_BRAIN*>(StartEntity(cls, name));
    }
    static std::string State(const aiUNIT& unit)
    {
        dsSTRING text;
        droAppendSensesState(unit, text);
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
    EXPECT_EQ(State(*host).rfind("IDLE\r\n", 0), 0u) << State(*host);
}

TEST_F(DroTurBrain, PromotingTheClientsStackLeavesAWorkingStack)
{
    droTUR_BRAIN* client = Brain(m_client, false, "turret_client");
    ASSERT_NE(client, nullptr);
    client->GetSubsystems().best->Promote(*client);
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
    EXPECT_EQ(Brain(m_host, true, "bare_host", "t_tur_bare"), nullptr);
    EXPECT_EQ(Brain(m_client, false, "bare_client", "t_tur_bare"), nullptr);
}

}   // namespace
