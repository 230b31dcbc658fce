// The owner-bound states and the turret state: how an owner is given, kept
// and lost, what the turret's weapon notice needs, and the turret taken as
// the weapon and given back.
#include "engine/body/bsm_turret_ctrl.h"

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_param_records.h"
#include "engine/fsm/fsm_event_ids.h"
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
    void HandleEvent(dsSTRID eventId, void* data) override
    {
        MACHINE_STUB::HandleEvent(eventId, data);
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

}   // namespace
