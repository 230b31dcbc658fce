// The turret: a step never passes its error and wraps before its range
// clamps it; the launch velocity's arcs; a turret with a yaw and a pitch
// node turns onto its target and can aim there, a reversed range holds no
// aim, a curved shot without gravity turns only the yaw, its operator's
// frame is not moved again, and a HOST turret's target reaches a CLIENT
// turret (its default target as "no target").
#include "engine/props/tur_turret.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_loopback.h"
#include "engine/mp/mp_machine.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

TEST(TurStepAngle, AStepNeverPassesItsErrorAndWrapsBeforeTheRangeClamps)
{
    const float full[2] = {-180.0f, 180.0f};
    const float limited[2] = {-100.0f, 175.0f};
    const float reversed[2] = {175.0f, -100.0f};
    struct CASE {
        float angle;
        float error;
        float gain;
        float dt;
        const float* range;
        float expected;
    };
    const CASE cases[] = {
        {0.0f, 30.0f, 1.0f, 2.0f, full, 30.0f},   // 60 asked, 30 is the error
        {0.0f, -30.0f, 1.0f, 2.0f, full, -30.0f},      {0.0f, 30.0f, 1.0f, 0.5f, full, 15.0f},
        {0.0f, 30.0f, -1.0f, 1.0f, full, 0.0f},       // a step against the error is none
        {170.0f, 20.0f, 1.0f, 1.0f, full, -170.0f},   // wrapped
        {170.0f, 20.0f, 1.0f, 1.0f, limited, -100.0f}, {170.0f, 20.0f, 1.0f, 1.0f, reversed, -100.0f},
        {-170.0f, -20.0f, 1.0f, 1.0f, full, 170.0f},   {200.0f, 0.0f, 1.0f, 1.0f, full, -160.0f},
    };
    for (const CASE& c : cases)
        EXPECT_NEAR(turStepAngle(c.angle, c.error, c.gain, c.dt, c.range), c.expected, 1e-4f)
            << c.angle << " + " << c.error;
}

TEST(TurLaunchVelocity, DirectWithoutGravityCurvedNeedsItAndBothArcsFlyAtTheSpeed)
{
    const m3dV origin{0.0f, 0.0f, 0.0f};
    const m3dV target{0.0f, 0.0f, 20.0f};
    m3dV velocity;
    ASSERT_TRUE(turLaunchVelocity(origin, target, m3dV{0.0f, 0.0f, 0.0f}, 5.0f, turFIRE_DIRECT, velocity));
    EXPECT_NEAR(velocity.z, 5.0f, 1e-3f);
    EXPECT_FALSE(turLaunchVelocity(origin, target, m3dV{0.0f, 0.0f, 0.0f}, 5.0f, turFIRE_CURVED, velocity));
    const m3dV gravity{0.0f, -10.0f, 0.0f};
    m3dV low;
    m3dV high;
    ASSERT_TRUE(turLaunchVelocity(origin, target, gravity, 20.0f, turFIRE_DIRECT, low));
    ASSERT_TRUE(turLaunchVelocity(origin, target, gravity, 20.0f, turFIRE_CURVED, high));
    EXPECT_NEAR(low.Length(), 20.0f, 1e-2f);
    EXPECT_NEAR(high.Length(), 20.0f, 1e-2f);
    EXPECT_GT(low.y, 0.0f);
    EXPECT_GT(high.y, low.y);
    // Each arc lands on the target: the flight time across, then the height.
    for (const m3dV& v : {low, high}) {
        const float t = target.z / v.z;
        EXPECT_NEAR(v.y * t + 0.5f * gravity.y * t * t, 0.0f, 1e-2f);
    }
    // Out of reach: no solution.
    EXPECT_FALSE(turLaunchVelocity(origin, m3dV{0.0f, 0.0f, 500.0f}, gravity, 20.0f, turFIRE_DIRECT, low));
}

class TurTurret : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(turretRegister());
        gsFRAME_STATE::SetFrameTime(1.0f);
    }
    void TearDown() override
    {
        gsFRAME_STATE::SetFrameTime(0.0f);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }
    static m3dOBJECT* Node(const char* name, int16_t index)
    {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(name);
        node->nodeIndex = index;
        node->AllocLocalMatrix().SetIdentity();
        return node;
    }
    // A started turret at the origin facing +z, its yaw node "yaw" under the
    // base and its pitch node "pitch" under the yaw node.
    turTURRET* Turret(const std::string& keys, const char* name = "turret", entENTITY** made = nullptr)
    {
        const std::string cls = "t_turret" + std::to_string(++m_classes);
        Derive(cls.c_str(), "entity",
               "properties {\n gun { type = \"turret\"\n nameObjRotY = \"yaw\"\n nameObjRotX = \"pitch\"\n" + keys +
                   "\n }\n ident { type = \"prop_syncable_entity\" }\n}\n");
        entENTITY* entity = Make(cls.c_str(), name);
        if (!entity)
            return nullptr;
        objINSTANCE* instance = entity->GetInstance();
        m3dOBJECT* base = Node("base", 0);
        m3dOBJECT* yaw = Node("yaw", 1);
        m3dOBJECT* pitch = Node("pitch", 2);
        base->AddChild(yaw);
        yaw->AddChild(pitch);
        instance->AdoptTree(base);
        instance->BuildObjectTable(false);
        base->instance = yaw->instance = pitch->instance = instance;
        instance->SetDirty(objDIRTY_TREE);
        EXPECT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
        if (made)
            *made = entity;
        return dynamic_cast<turTURRET*>(propFindTurret(entity->GetContainer()));
    }

    int m_classes = 0;
};

TEST_F(TurTurret, ItTurnsOntoItsTargetAndCanAimThere)
{
    turTURRET* turret = Turret("");
    ASSERT_NE(turret, nullptr);
    EXPECT_TRUE(turret->IsDefaultTarget());
    // Straight ahead: nothing to turn.
    turret->Update();
    EXPECT_NEAR(turret->GetYaw(), 0.0f, 1e-2f);
    // A target to the right, up at 45 degrees from the pitch node.
    turret->GetTarget().SetPosition(m3dV{10.0f, std::sqrt(200.0f), 10.0f});
    turret->Update();
    EXPECT_NEAR(std::fabs(turret->GetYaw()), 45.0f, 0.1f);
    EXPECT_NEAR(std::fabs(turret->GetPitch()), 45.0f, 0.1f);
    // Turned, it finds nothing left to turn; the point is within reach.
    turret->Aim();
    EXPECT_NEAR(turret->GetYawError(), 0.0f, 0.1f);
    EXPECT_NEAR(turret->GetPitchError(), 0.0f, 0.1f);
    EXPECT_TRUE(turret->CanAim(m3dV{10.0f, std::sqrt(200.0f), 10.0f}));
    // EndTarget brings it back to its default target ahead of the rest.
    turret->EndTarget();
    EXPECT_TRUE(turret->IsDefaultTarget());
    turret->Update();
    EXPECT_NEAR(turret->GetYaw(), 0.0f, 0.1f);
}

TEST_F(TurTurret, AReversedYawRangeHoldsNoAim)
{
    turTURRET* turret = Turret("rotAnglesY = [90, -90]");
    ASSERT_NE(turret, nullptr);
    for (const m3dV& point : {m3dV{0.0f, 0.0f, 10.0f}, m3dV{10.0f, 0.0f, 10.0f}, m3dV{-10.0f, 0.0f, 10.0f}})
        EXPECT_FALSE(turret->CanAim(point)) << point.x;
    // The steps still clamp within it.
    turret->GetTarget().SetPosition(m3dV{0.0f, 0.0f, -10.0f});
    turret->Update();
    EXPECT_GE(turret->GetYaw(), -90.0f);
    EXPECT_LE(turret->GetYaw(), 90.0f);
}

TEST_F(TurTurret, ACurvedShotWithoutGravityTurnsOnlyTheYaw)
{
    turTURRET* turret = Turret("fireMode = \"CURVED\"");
    ASSERT_NE(turret, nullptr);
    turret->SetTarget("");
    EXPECT_FALSE(turret->IsDefaultTarget());
    turret->GetTarget().SetPosition(m3dV{10.0f, 5.0f, 10.0f});
    turret->Update();
    EXPECT_NEAR(std::fabs(turret->GetYaw()), 45.0f, 0.1f);
    EXPECT_NEAR(turret->GetPitch(), 0.0f, 1e-4f);
    EXPECT_NEAR(turret->GetPitchError(), 0.0f, 1e-4f);
}

TEST_F(TurTurret, AnOperatorsFrameIsNotMovedAgainByTheUpdate)
{
    turTURRET* turret = Turret("speedGainRotY = 0.5");
    ASSERT_NE(turret, nullptr);
    const float fraction = turret->Drive(m3dV{10.0f, 0.0f, 10.0f}, 1.0f);
    const float yaw = turret->GetYaw();
    EXPECT_NEAR(std::fabs(yaw), 22.5f, 0.1f);
    EXPECT_NEAR(fraction, (yaw + 180.0f) / 360.0f, 1e-4f);
    turret->Update();
    EXPECT_FLOAT_EQ(turret->GetYaw(), yaw);
    // The next frame's update moves it on.
    turret->Update();
    EXPECT_GT(std::fabs(turret->GetYaw()), std::fabs(yaw) + 1.0f);
}

TEST_F(TurTurret, TheModeIsSetByItsExactName)
{
    turTURRET* turret = Turret("");
    ASSERT_NE(turret, nullptr);
    struct CASE {
        const char* text;
        int32_t mode;
    };
    for (const CASE& c : {CASE{"HOST", turMODE_HOST}, CASE{"host", turMODE_HOST}, CASE{"CLIENT", turMODE_CLIENT},
                          CASE{"", turMODE_CLIENT}, CASE{"UNDEF", turMODE_UNDEF}}) {
        turret->SetMode(c.text);
        EXPECT_EQ(turret->GetMode(), c.mode) << c.text;
    }
}

TEST_F(TurTurret, TheWeaponsTargetRequestAimsItUntilItGoes)
{
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(wpnRegisterWeapon());
    // An owner holding a weapon property (not started: the request needs
    // no state machine).
    entENTITY* owner = StartEntity("entity", "armed");
    ASSERT_NE(owner, nullptr);
    m3dOBJECT* root = Node("base", 0);
    owner->GetInstance()->AdoptTree(root);
    owner->GetInstance()->BuildObjectTable(false);
    root->instance = owner->GetInstance();
    BRAND_ENTRY* weaponEntry = propGetBrand()->FindDesc("weapon");
    ASSERT_NE(weaponEntry, nullptr);
    propGetBrand()->ParseDescTree(weaponEntry);
    auto* weapon = dynamic_cast<wpnWEAPON*>(propCreateObject(weaponEntry));
    ASSERT_NE(weapon, nullptr);
    weapon->SetDesc(dynamic_cast<propDESC*>(weaponEntry->prototype.Get()));
    weapon->Attach(owner, propCREATE_CONTEXT{});
    owner->GetContainer()->AppendPlain(weapon);
    ASSERT_EQ(wpnFindWeapon(owner), weapon);
    // A turret of the owner outside its tree, so that it can go first.
    BRAND_ENTRY* entry = propGetBrand()->FindDesc("turret");
    ASSERT_NE(entry, nullptr);
    propGetBrand()->ParseDescTree(entry);
    auto* turret = dynamic_cast<turTURRET*>(propCreateObject(entry));
    ASSERT_NE(turret, nullptr);
    turret->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
    turret->Attach(owner, propCREATE_CONTEXT{});
    ASSERT_TRUE(turret->Init());
    turret->SetTarget("");
    turret->GetTarget().SetPosition(m3dV{10.0f, 0.0f, 10.0f});
    wpnTARGET_REQUEST request;
    weapon->Notify(wpnTargetRequestId(), &request);
    EXPECT_NEAR(std::fabs(turret->GetYawError()), 45.0f, 0.1f);
    delete turret;
    // The request reaches nobody now.
    weapon->Notify(wpnTargetRequestId(), &request);
}

// Client 0 (the host) made it.
constexpr int32_t kTurretNetId = 0x00000041;

class TurTurretMp : public TurTurret {
protected:
    void SetUp() override
    {
        TurTurret::SetUp();
        turTurretInterface();
        ASSERT_TRUE(m_session.Join(m_hostMachine, 0, true));
        ASSERT_TRUE(m_session.Join(m_clientMachine, 1, false));
        m_host = Make(m_hostMachine, "turret_host");
        m_client = Make(m_clientMachine, "turret_client");
    }
    void TearDown() override
    {
        m_session.Leave(m_clientMachine);
        m_session.Leave(m_hostMachine);
        TurTurret::TearDown();
    }
    turTURRET* Make(mpMACHINE& machine, const char* name)
    {
        mpMACHINE_SCOPE scope(machine);
        entENTITY* entity = nullptr;
        turTURRET* turret = Turret("", name, &entity);
        EXPECT_NE(turret, nullptr);
        if (!turret)
            return nullptr;
        m_records.push_back(std::make_unique<mpSYNC_RECORD>());
        m_records.back()->netId = kTurretNetId;
        m_records.back()->entity = entity;
        EXPECT_TRUE(mpENTITY_MAP::Get().Register(m_records.back().get()));
        return turret;
    }
    void SendUpdate(int32_t client)
    {
        mpMACHINE_SCOPE scope(m_hostMachine);
        m_host->SendUpdate(client);
    }

    mpLOOPBACK_SESSION m_session;
    mpMACHINE m_hostMachine;
    mpMACHINE m_clientMachine;
    turTURRET* m_host = nullptr;
    turTURRET* m_client = nullptr;
    std::vector<std::unique_ptr<mpSYNC_RECORD>> m_records;
};

TEST_F(TurTurretMp, AHostsTargetReachesItsClientAndItsDefaultTargetMeansNone)
{
    ASSERT_NE(m_host, nullptr);
    ASSERT_NE(m_client, nullptr);
    const m3dV crate{10.0f, 0.0f, 10.0f};
    m_host->SetTarget("");
    m_host->GetTarget().SetPosition(crate);
    // Neither sends nor takes in mode UNDEF.
    SendUpdate(1);
    EXPECT_EQ(m_session.GetQueuedCount(), 0);
    m_host->SetMode("HOST");
    m_client->SetMode("CLIENT");
    SendUpdate(1);
    m_session.Pump();
    EXPECT_FALSE(m_client->IsDefaultTarget());
    m3dV position;
    ASSERT_TRUE(m_client->GetTarget().GetPosition(position));
    EXPECT_NEAR(position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(position.z, 10.0f, 1e-5f);
    // Back on its default target, the host sends "none": the client returns
    // to its own default target.
    m_host->EndTarget();
    SendUpdate(1);
    m_session.Pump();
    EXPECT_TRUE(m_client->IsDefaultTarget());
    // A client in HOST mode takes nothing.
    m_host->SetTarget("");
    m_host->GetTarget().SetPosition(crate);
    m_client->SetMode("HOST");
    SendUpdate(1);
    m_session.Pump();
    EXPECT_TRUE(m_client->IsDefaultTarget());
}

TEST_F(TurTurretMp, TheSchedulerServesAHostTurretAtItsPriority)
{
    ASSERT_NE(m_host, nullptr);
    mpMACHINE_SCOPE scope(m_hostMachine);
    m_host->SetMode("HOST");
    m_client->SetMode("CLIENT");
    m_host->SetTarget("");
    m_host->GetTarget().SetPosition(m3dV{1.0f, 2.0f, 3.0f});
    EXPECT_GE(mpSendNodeUpdates(1), 1);
    m_session.Pump();
    EXPECT_FALSE(m_client->IsDefaultTarget());
}

}   // namespace
