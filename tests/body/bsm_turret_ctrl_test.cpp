// The owner-bound states and the turret state: how an owner is given, kept
// and lost, what the turret's weapon notice needs, the turret taken as the
// weapon and given back, and the manual animation following the turret's
// aim.
#include "engine/body/bsm_turret_ctrl.h"

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_param_records.h"
#include "engine/body/bsm_prop.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/obj/obj_instance.h"
#include "engine/props/prop_turret_aim.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// A turret state that counts its owner changes.
class COUNTING_TURRET : public bfsmTURRET_CTRL {
public:
    int changes = 0;

protected:
    void OnOwnerChanged() override { ++changes; }
};

class BsmTurretCtrl : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        state.SetDescription(&desc);
        state.SetParent(&machine);
    }
    void TearDown() override
    {
        fsmReleaseEventMaps();
        EntityTest::TearDown();
    }

    // The fixture's parts, which the tests reach directly.
public:
    bsm_test::MACHINE_STUB machine;
    bfsmTURRET_CTRL_DESC desc;
    COUNTING_TURRET state;
};

TEST_F(BsmTurretCtrl, AnOwnerComesByEntityOrByAnEntitysScriptObject)
{
    entENTITY* turret = StartEntity("entity", "turret");
    entENTITY* other = StartEntity("entity", "other");
    ASSERT_NE(turret, nullptr);
    ASSERT_NE(other, nullptr);
    const struct {
        const char* step;
        const dsSTRID& event;
        void* data;
        iaIACTOR* owner;
        int changes;
    } steps[] = {
        {"no data", bsmGetSetOwnerSetOwnerEntEventId(), nullptr, nullptr, 0},
        {"an entity", bsmGetSetOwnerSetOwnerEntEventId(), turret, turret, 1},
        {"no script data", bsmGetSetOwnerSetOwnerSslEventId(), nullptr, turret, 1},
    };
    for (const auto& s : steps) {
        state.HandleEvent(s.event, s.data);
        EXPECT_EQ(state.GetOwner(), s.owner) << s.step;
        EXPECT_EQ(state.changes, s.changes) << s.step;
    }
    // A record without a script object keeps the owner; one with an
    // entity's takes it.
    fsmEVENT_SET_OWNER_PARAM record;
    state.HandleEvent(bsmGetSetOwnerSetOwnerSslEventId(), &record);
    EXPECT_EQ(state.GetOwner(), turret);
    EXPECT_EQ(state.changes, 1);
    record.owner = FromObjectName(other);
    ASSERT_FALSE(record.owner.IsNull());
    state.HandleEvent(bsmGetSetOwnerSetOwnerSslEventId(), &record);
    EXPECT_EQ(state.GetOwner(), other);
    EXPECT_EQ(state.changes, 2);
    record.owner = sslOBJ_REF();

    // The owner is held weakly.
    iaMANAGER::Get().RemoveObject(other, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(state.GetOwner(), nullptr);
}

TEST_F(BsmTurretCtrl, TheWeaponNoticeNeedsAnOwner)
{
    // Without an owner, or without a body, nothing happens.
    state.HandleEventId(bsmGetQteTurretSendWpnChangedEventId());
    entENTITY* turret = StartEntity("entity", "turret");
    ASSERT_NE(turret, nullptr);
    state.HandleEvent(bsmGetSetOwnerSetOwnerEntEventId(), turret);
    state.HandleEventId(bsmGetQteTurretSendWpnChangedEventId());
    EXPECT_EQ(state.GetOwner(), turret);
    EXPECT_EQ(state.GetProperty(), nullptr);
}

// A machine that keeps the fraction the manual animation is sent.
class FRACTION_MACHINE : public bsm_test::MACHINE_STUB {
public:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override
    {
        MACHINE_STUB::ReceiveEvent(eventId, data);
        if (eventId == fsmGetAnimSetFractionEventId() && data)
            fraction = *static_cast<float*>(data);
    }
    float fraction = -1.0f;
};

TEST_F(BsmTurretCtrl, EnteringCentresTheAnimationAndLeavingGivesTheTurretBack)
{
    FRACTION_MACHINE top;
    bfsmTURRET_CTRL turretState;
    turretState.SetDescription(&desc);
    turretState.SetParent(&top);
    turretState.Enter();
    EXPECT_EQ(top.fraction, 0.5f);

    // An owner carrying a weapon: leaving clears the weapon's user.
    entENTITY* turret = StartEntity("entity", "turret");
    entENTITY* gunner = StartEntity("entity", "gunner");
    ASSERT_NE(turret, nullptr);
    ASSERT_NE(gunner, nullptr);
    auto* weapon = new wpnWEAPON();
    turret->GetContainer()->AppendPlain(weapon);
    weapon->Attach(turret, propCREATE_CONTEXT());
    turretState.HandleEvent(bsmGetSetOwnerSetOwnerEntEventId(), turret);
    EXPECT_EQ(weapon->GetHolder(), nullptr) << "no body: no character to hand it";
    weapon->Notify(wpnGetSetUserId(), gunner);
    ASSERT_EQ(weapon->GetHolder(), gunner);
    turretState.Exit();
    EXPECT_EQ(weapon->GetHolder(), nullptr);

    // An owner without a weapon: leaving changes nothing.
    entENTITY* bare = StartEntity("entity", "bare");
    turretState.HandleEvent(bsmGetSetOwnerSetOwnerEntEventId(), bare);
    weapon->Notify(wpnGetSetUserId(), gunner);
    turretState.Exit();
    EXPECT_EQ(weapon->GetHolder(), gunner);
}

// Turns an entity to face `yaw` degrees from +z toward +x, at the origin.
void FaceYaw(entENTITY* entity, float yaw)
{
    m3dMATR matrix;
    matrix.SetRotationYDeg(yaw);
    entity->GetInstance()->SetMatrix(matrix);
}

TEST_F(BsmTurretCtrl, WhileCurrentTheManualAnimationFollowsTheTurretsAim)
{
    ASSERT_TRUE(propRegisterTurretAim());
    entENTITY* turret = StartEntity("entity", "turret");
    entENTITY* gunner = StartEntity("entity", "gunner");
    ASSERT_TRUE(turret && gunner);
    dsREF_PTR<propTURRET_AIM_DESC> aimDesc(new propTURRET_AIM_DESC());
    auto* aim = new propTURRET_AIM();
    aim->SetDesc(aimDesc.Get());
    turret->GetContainer()->AppendPlain(aim);
    aim->Attach(turret, propCREATE_CONTEXT());
    ASSERT_EQ(propFindTurretAim(turret->GetContainer()), aim);
    propBODY_FSM body;
    body.Attach(gunner, propCREATE_CONTEXT());
    propBODY_FSM_DESC bodyDesc;
    bfsmBODY bodyRecord(bodyDesc, gunner);
    body.SetBody(&bodyRecord);

    FRACTION_MACHINE top;
    bfsmTURRET_CTRL turretState;
    turretState.SetDescription(&desc);
    turretState.SetParent(&top);
    turretState.OnSetBody(&body);
    turretState.HandleEvent(bsmGetSetOwnerSetOwnerEntEventId(), turret);
    turretState.Enter();

    // The default range is -60 to 60 degrees about the turret's up axis;
    // whichever way the turret itself faces, the yaw is measured from it.
    FaceYaw(turret, 90.0f);
    const struct {
        float gunnerYaw;
        float fraction;
    } cases[] = {{90.0f, 0.5f}, {120.0f, 0.75f}, {60.0f, 0.25f}, {200.0f, 1.0f}, {-30.0f, 0.0f}};
    for (const auto& c : cases) {
        FaceYaw(gunner, c.gunnerYaw);
        turretState.Update(0.1f);
        EXPECT_NEAR(top.fraction, c.fraction, 1e-4f) << c.gunnerYaw;
        EXPECT_NEAR(aim->GetAimFraction(), c.fraction, 1e-4f) << c.gunnerYaw;
    }

    // Leaving detaches the character: the aim keeps its last fraction.
    turretState.Exit();
    EXPECT_FALSE(aim->ComputeAim());
    EXPECT_NEAR(aim->GetAimFraction(), 0.0f, 1e-4f);

    // An owner without the property leaves the animation alone.
    entENTITY* bare = StartEntity("entity", "bare");
    turretState.HandleEvent(bsmGetSetOwnerSetOwnerEntEventId(), bare);
    top.fraction = -1.0f;
    turretState.Update(0.1f);
    EXPECT_EQ(top.fraction, -1.0f);
}

TEST_F(BsmTurretCtrl, TheAimRangeComesFromTheDescription)
{
    ASSERT_TRUE(propRegisterTurretAim());
    psLOADER loader;
    const struct {
        const char* text;
        float low, high;
    } cases[] = {
        {"", -60.0f, 60.0f},
        {"angleYawMin = -20\nangleYawMax = 40\n", -20.0f, 40.0f},
        {"angleYawMin = 40\nangleYawMax = -20\n", -20.0f, 40.0f},   // out of order: swapped
        {"angleYawMin = \"wide\"\n", -60.0f, 60.0f},                // not a number: kept
    };
    for (const auto& c : cases) {
        dsREF_PTR<propTURRET_AIM_DESC> aimDesc(new propTURRET_AIM_DESC());
        aimDesc->ReadParams(loader.ParseText(dsSTRING(c.text), "x", "", "mem"), "test");
        EXPECT_FLOAT_EQ(aimDesc->angleYawMin, c.low) << c.text;
        EXPECT_FLOAT_EQ(aimDesc->angleYawMax, c.high) << c.text;
    }

    // A turret whose range is -20 to 40: a gunner straight ahead sits at a
    // third; one facing the turret's up keeps the last aim.
    entENTITY* turret = StartEntity("entity", "turret");
    entENTITY* gunner = StartEntity("entity", "gunner");
    ASSERT_TRUE(turret && gunner);
    dsREF_PTR<propTURRET_AIM_DESC> aimDesc(new propTURRET_AIM_DESC());
    aimDesc->ReadParams(loader.ParseText(dsSTRING("angleYawMin = -20\nangleYawMax = 40\n"), "x", "", "mem"), "test");
    auto* aim = new propTURRET_AIM();
    aim->SetDesc(aimDesc.Get());
    turret->GetContainer()->AppendPlain(aim);
    aim->Attach(turret, propCREATE_CONTEXT());
    gsOBJ_PATH placement;
    ASSERT_TRUE(placement.SetObject(gunner->GetInstance()));
    EXPECT_FALSE(aim->ComputeAim()) << "nothing attached";
    aim->AttachBody(placement);
    EXPECT_TRUE(aim->ComputeAim());
    EXPECT_NEAR(aim->GetAimFraction(), 1.0f / 3.0f, 1e-4f);
    m3dMATR up;
    up.SetRotationXDeg(-90.0f);
    gunner->GetInstance()->SetMatrix(up);
    EXPECT_FALSE(aim->ComputeAim());
    EXPECT_NEAR(aim->GetAimFraction(), 1.0f / 3.0f, 1e-4f);
}

}   // namespace
