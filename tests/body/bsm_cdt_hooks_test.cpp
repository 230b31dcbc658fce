// What character collision tells the state machines: a body's move and
// ride notices reach the handlers of its owner's state-machine property,
// and the support trackers' standing notice counts characters on the
// support's entity.
#include "engine/body/bsm_cdt_hooks.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_prop.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_push.h"
#include "engine/physactor/cdt_char_support.h"
#include "engine/props/prop_game_info.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

const char kRiderMachine[] = "descFsm { nameStateFactory = \"common\"\n states { UNDEF { type = \"base\" } } }\n";

struct MOVE_HANDLER {
    static void Seen(void* context, void* data)
    {
        auto* self = static_cast<MOVE_HANDLER*>(context);
        ++self->calls;
        self->last = data;
    }
    int calls = 0;
    void* last = nullptr;
};

class BsmCdtHooks : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        if (!fsmLibrary().FindFactory(dsSTRID("common")))
            fsmLibrary().AddFactory(dsSTRID("common"), fsmGetCommonFactory());
        Derive("rider", "entity",
               std::string("properties {\n body { type = \"body_fsm\"\n") + kRiderMachine + "}\n}\n");
    }
    void TearDown() override
    {
        cdtSetStandingNotice(nullptr);
        EntityTest::TearDown();
        fsmLibrary().Clear();
        fsmReleaseEventMaps();
    }
};

TEST_F(BsmCdtHooks, ABodysNoticesReachItsOwnersStateMachineHandlers)
{
    entENTITY* rider = StartEntity("rider", "rider_1");
    ASSERT_NE(rider, nullptr);
    propFSM* fsm = bsmFindFsm(rider);
    ASSERT_NE(fsm, nullptr);
    EXPECT_EQ(fsm, dynamic_cast<propFSM*>(propFindFsm(rider->GetContainer())));
    auto* desc = dynamic_cast<propBODY_FSM_DESC*>(fsm->GetDesc());
    ASSERT_NE(desc, nullptr);
    MOVE_HANDLER moves;
    MOVE_HANDLER rides;
    fsm->Subscribe(cdtMoveProcessedId(), &MOVE_HANDLER::Seen, &moves);
    fsm->Subscribe(cdtRideProcessedId(), &MOVE_HANDLER::Seen, &rides);

    bfsmBODY body(*desc, rider);
    cdtMOVE_PROCESSED move;
    body.NotifyStateMachine(cdtMoveProcessedId(), &move);
    cdtRIDE_PROCESSED ride;
    body.NotifyStateMachine(cdtRideProcessedId(), &ride);
    EXPECT_EQ(moves.calls, 1);
    EXPECT_EQ(moves.last, &move);
    EXPECT_EQ(rides.calls, 1);
    EXPECT_EQ(rides.last, &ride);

    // A body without an owner, or an object that is no actor, tells nobody.
    bfsmBODY loose(*desc, nullptr);
    loose.NotifyStateMachine(cdtMoveProcessedId(), &move);
    EXPECT_EQ(moves.calls, 1);
    EXPECT_EQ(bsmFindFsm(nullptr), nullptr);
    fsm->Unsubscribe(&moves);
    fsm->Unsubscribe(&rides);
}

TEST_F(BsmCdtHooks, ABodysCollisionPartSwitchesItsOwnersBodyCollisionAndPushesOnlyWhileItIsOn)
{
    entENTITY* rider = StartEntity("rider", "rider_1");
    ASSERT_NE(rider, nullptr);
    propFSM* fsm = bsmFindFsm(rider);
    ASSERT_NE(fsm, nullptr);
    auto* desc = dynamic_cast<propBODY_FSM_DESC*>(fsm->GetDesc());
    ASSERT_NE(desc, nullptr);
    bfsmBODY body(*desc, rider);
    cdtCHAR part(body);
    EXPECT_FALSE(fsm->IsBodyCollisionOff());
    EXPECT_TRUE(body.AllowsBodyPushing());
    part.SwitchBodyCollisionOff();
    EXPECT_TRUE(fsm->IsBodyCollisionOff());
    EXPECT_FALSE(body.AllowsBodyPushing());
    part.SwitchBodyCollisionOn();
    EXPECT_FALSE(fsm->IsBodyCollisionOff());
    EXPECT_TRUE(body.AllowsBodyPushing());

    // Without a state machine the switch goes nowhere and pushing stays allowed.
    bfsmBODY loose(*desc, nullptr);
    loose.SetBodyCollisionOff(true);
    EXPECT_TRUE(loose.AllowsBodyPushing());
}

// Answers that one actor is an AI unit.
class ONE_UNIT final : public aiUNIT_QUERY {
public:
    explicit ONE_UNIT(const iaIACTOR* unit) : m_unit(unit) {}
    bool IsBrain(const iaIACTOR* actor) const override { return actor == m_unit; }
    bool IsDead(const iaIACTOR*) const override { return false; }

private:
    const iaIACTOR* m_unit;
};

TEST_F(BsmCdtHooks, ANeighboursPushRecordComesFromTheBodyItsEntityOwns)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterGameInfo());
    // The test makes the entity's body itself (a body property would make its own).
    Derive("rider_team", "entity", "properties {\n info { type = \"game_info\" }\n}\n");
    entENTITY* rider = StartEntity("rider_team", "rider_1");
    ASSERT_NE(rider, nullptr);
    objINSTANCE* instance = rider->GetInstance();
    propGAME_INFO_IFACE* info = propGetGameInfo(rider);
    ASSERT_NE(info, nullptr);
    gsTEAMS::Get().AddTeam(dsSTRID("ALLY"));
    info->SetTeam(dsSTRID("ALLY"));
    cdtPUSH_BODY record;
    EXPECT_FALSE(bsmFillPushRecord(instance, false, record));   // no body yet

    propBODY_FSM_DESC desc;
    desc.parts.Set(dsSTRID("cdt"), dsSTRID("main"), dsSTRID("cdt_sphere"));
    {
        bfsmBODY body(desc, rider);
        EXPECT_EQ(bsmFindBody(rider), &body);
        cdtMATRIX_SOURCE source;
        source.character.m[3][0] = 2.0f;
        source.character.m[3][2] = 3.0f;
        body.GetCollisionPart(0)->SetMatrixSource(&source);
        ASSERT_TRUE(bsmFillPushRecord(instance, false, record));
        EXPECT_EQ(record.owner, rider);
        EXPECT_EQ(record.team, dsSTRID("ALLY"));
        EXPECT_FLOAT_EQ(record.base.x, 2.0f);
        EXPECT_FLOAT_EQ(record.base.z, 3.0f);
        EXPECT_FLOAT_EQ(record.radius, desc.bodyParams.cdt.radCdtAnim);
        EXPECT_FLOAT_EQ(record.height, desc.bodyParams.cdt.heightCdtAnim);

        // An AI unit is skipped only when asked.
        const ONE_UNIT units(rider);
        aiSetUnitQuery(&units);
        EXPECT_FALSE(bsmFillPushRecord(instance, true, record));
        EXPECT_TRUE(bsmFillPushRecord(instance, false, record));
        aiSetUnitQuery(nullptr);
        body.GetCollisionPart(0)->SetMatrixSource(nullptr);
    }
    // The body went: nothing to fill.
    EXPECT_EQ(bsmFindBody(rider), nullptr);
    EXPECT_FALSE(bsmFillPushRecord(instance, false, record));
    EXPECT_FALSE(bsmFillPushRecord(nullptr, false, record));
    gsTEAMS::Get().Clear();
}

cdtFILTER* NewSeeAllFilter() { return new cdtFILTER(CDTQ_NO_PHYSICS_WORLD, ~0u, ~uint64_t(0)); }

// A mover whose own instance lies on its path collects only its
// neighbours: its body's filters leave its entity's instance out, so it
// never pushes against itself.
TEST_F(BsmCdtHooks, AMoverCollectsItsNeighboursButNotItsOwnInstance)
{
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterGameInfo());
    // The test makes the entity's body itself (a body property would make its own).
    Derive("rider_team", "entity", "properties {\n info { type = \"game_info\" }\n}\n");
    cdtGetFilterRegistry().Register("test_see_all", &NewSeeAllFilter);
    propBODY_FSM_DESC desc;
    desc.parts.Set(dsSTRID("cdt"), dsSTRID("main"), dsSTRID("cdt_sphere"));
    for (dsSTRID& name : desc.bodyParams.refine)
        name = dsSTRID("test_see_all");

    entENTITY* mover = StartEntity("rider_team", "mover_1");
    entENTITY* neighbour = StartEntity("rider_team", "neighbour_1");
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(neighbour, nullptr);
    const m3dV feet{0.0f, 0.0f, 0.0f};
    mover->GetInstance()->SetPosition(feet);
    neighbour->GetInstance()->SetPosition(m3dV{30.0f, 0.0f, 0.0f});   // far from the mover's path at first
    ASSERT_TRUE(phystest::BuildGrid(*m_scene));
    m_scene->RefreshInstanceGrid();

    bsmInstallCdtHooks();
    bfsmBODY body(desc, mover);
    bfsmBODY other(desc, neighbour);
    body.SetCollisionMode(cdtCHAR_MODE_BODIES);
    for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot) {
        ASSERT_NE(body.GetCdtFilter(slot), nullptr);
        EXPECT_EQ(body.GetCdtFilter(slot)->ignoredInstance, mover->GetInstance()) << slot;
    }
    cdtCHAR& part = *body.GetCollisionPart(0);
    part.Place(feet + m3dV{0.0f, 0.7f, 0.0f}, false);
    other.GetCollisionPart(0)->Place(m3dV{30.0f, 0.7f, 0.0f}, false);
    cdtMOVE_REQUEST request;
    request.params = body.GetCdtParams();
    request.dt = 0.05f;
    request.position = feet;
    request.displacement = {0.05f, 0.0f, 0.0f};
    ASSERT_TRUE(part.MoveNow(request));
    // Alone on its path: nothing collected, nothing pushed, the whole step made.
    EXPECT_EQ(part.GetMover().GetNeighbours().Count(), 0);
    EXPECT_FALSE(part.GetResult().bodiesHit.IsHit());
    EXPECT_NEAR(part.GetResult().newPosition.x, 0.05f, 1e-5f);
    EXPECT_NEAR(part.GetResult().newPosition.z, 0.0f, 1e-5f);

    // A neighbour ahead is collected, the mover itself still is not.
    neighbour->GetInstance()->SetPosition(m3dV{1.0f, 0.0f, 0.0f});
    m_scene->RefreshInstanceGrid();
    other.GetCollisionPart(0)->Place(m3dV{1.0f, 0.7f, 0.0f}, false);
    request.position = part.GetResult().newPosition;
    ASSERT_TRUE(part.MoveNow(request));
    ASSERT_EQ(part.GetMover().GetNeighbours().Count(), 1);
    EXPECT_EQ(part.GetMover().GetNeighbours()[0].owner, neighbour);
    cdtSetPushFill(nullptr);
    cdtSetStandingNotice(nullptr);
}

TEST_F(BsmCdtHooks, TheStandingNoticeCountsCharactersOnTheSupportsStateMachine)
{
    entENTITY* lift = StartEntity("rider", "lift_1");
    ASSERT_NE(lift, nullptr);
    propFSM* fsm = bsmFindFsm(lift);
    ASSERT_NE(fsm, nullptr);
    objINSTANCE instance;
    instance.SetEntity(lift);
    bsmCountStanding(&instance, 1);
    bsmCountStanding(&instance, 1);
    EXPECT_EQ(fsm->GetStandingCount(), 2);
    bsmCountStanding(&instance, -1);
    bsmCountStanding(&instance, -1);
    bsmCountStanding(&instance, -1);   // one leave too many stays at 0
    EXPECT_EQ(fsm->GetStandingCount(), 0);
    for (int i = 0; i < 300; ++i)
        bsmCountStanding(&instance, 1);
    EXPECT_EQ(fsm->GetStandingCount(), 255);   // a byte: held at its top
    // An instance without an entity: nothing.
    objINSTANCE bare;
    bsmCountStanding(&bare, 1);
    bsmCountStanding(nullptr, 1);
    instance.SetEntity(nullptr);
}

}   // namespace
