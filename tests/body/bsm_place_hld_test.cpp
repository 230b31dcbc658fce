// The place and radial holders and the object link under them: no link
// without constraints or a start, the snap and its arrival, a kept
// interaction, and the radial facing.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_holders.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/nav/nav_obj_link.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// These tests drive the place and radial holder states by hand and look at what they leave behind.
// The link is tried alone first, moving a bare matrix. For the holders, a fixture connects the
// state to a stub machine, body data and a mover; a test then sets the description and placements,
// calls Enter, and in some cases Update or Exit. Placements come before Enter, because that is
// where the link is made and the snap event sent. Results are read from the mover's interaction,
// the body data and the events or changes that the stub recorded. The last tests cover the records
// exchanged between machines.
struct MATRIX_MOVER final : navLINK_MOVER {
    MATRIX_MOVER() { placement.SetIdentity(); }
    m3dMATR GetPlacement() const override { return placement; }
    void SetPlacement(const m3dMATR& p) override { placement = p; }
    m3dMATR placement;
};

TEST(NavObjLink, MovesAtTheLimitsAndReachesItsTarget)
{
    MATRIX_MOVER mover;
    navPLACE_DESC desc;
    desc.hasTarget = true;
    desc.target.SetTranslation(10.0f, 4.0f, 0.0f);
    desc.snapFlags = navSNAP_POSITION;
    desc.velLinearMax = 2.0f;
    desc.mover = &mover;
    navOBJ_LINK link(desc);
    // Leaves the target's height of 4 out of the movement, so only the 10 units along x count.
    link.SetMode2D(true);
    link.Update(1.0f);
    EXPECT_FLOAT_EQ(mover.placement.m[3][0], 0.0f);   // not started
    link.Start();
    link.Update(1.0f);
    // One second at 2 units per second covers 2 of the 10. With the height included, the step
    // would lie along a path of about 10.77 units and x would come to only about 1.86.
    EXPECT_NEAR(mover.placement.m[3][0], 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(mover.placement.m[3][1], 0.0f);   // 2D: the height kept
    EXPECT_FALSE(link.HasReached());
    // The 8 units left take four more steps at this speed, so twenty leave plenty of room.
    for (int i = 0; i < 20; ++i)
        link.Update(1.0f);
    EXPECT_TRUE(link.HasReached());
    // A description left at its defaults does not make a valid link.
    EXPECT_FALSE(navOBJ_LINK(navPLACE_DESC()).IsValid());
}

// Shared by both holders, which differ only in their description and state types.
template <class DESC, class STATE>
class HOLDER_FIXTURE : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state is given pointers to the fixture's members, so a test can still change the
        // description after SetUp, provided it does so before the call that reads it.
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
    }
    void TearDown() override { fsmReleaseEventMaps(); }

public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    // Has no part set, as these tests need no parts.
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    DESC desc;
    // Declared last and so destroyed first, while the objects it was given pointers to still
    // exist.
    STATE state;
};

using BsmPlaceHld = HOLDER_FIXTURE<bfsmPLACE_HLD_DESC, bfsmPLACE_HLD_STATE>;
using BsmRadialHld = HOLDER_FIXTURE<bfsmRADIAL_HLD_DESC, bfsmRADIAL_HLD_STATE>;

TEST_F(BsmPlaceHld, WithoutConstraintsTheEmptyInteractionAndNothingMoves)
{
    gsOBJ_PATH start;
    start.SetPosition({5.0f, 0.0f, 0.0f});
    state.SetStartPlacement(start);
    state.Enter();
    // With no constraint flags, Enter still gives the mover an interaction: the shared default,
    // compared here by pointer. The start at x = 5 is ignored.
    EXPECT_EQ(mover.interaction, GetDefaultHoldTarget());
    state.Update(1.0f);
    EXPECT_FLOAT_EQ(data.move.position.x, 0.0f);
}

TEST_F(BsmPlaceHld, WithoutAStartNoLinkAndNoSnap)
{
    desc.flags = bfsmHLD_CONSTRAINT_POS;
    // Asking for an instant snap is not enough by itself. With a constraint but no start there is
    // nowhere to snap to, so no event is sent and, unlike the case without constraints, the
    // interaction stays null.
    desc.isInstantSnap = true;
    state.Enter();
    EXPECT_EQ(state.GetInteraction(), nullptr);
    EXPECT_EQ(mover.interaction, nullptr);
    EXPECT_TRUE(machine.events.empty());
}

TEST_F(BsmPlaceHld, TheSnapMovesTheBodyAndWaitReachedHoldsUntilArrival)
{
    desc.flags = bfsmHLD_CONSTRAINT_POS;
    desc.waitReached = true;
    desc.isInstantSnap = true;
    gsOBJ_PATH start;
    start.SetPosition({3.0f, 0.0f, 0.0f});
    state.SetStartPlacement(start);
    state.Enter();
    // The event is sent by Enter itself, before any Update.
    EXPECT_EQ(machine.events, std::vector<std::string>{"bfsm__set_pos_dir"});
    ASSERT_NE(mover.interaction, nullptr);
    EXPECT_FALSE(state.IsFinished());
    // A short first step, enough to move the body but not to cover the 3 units, so the state must
    // still report itself unfinished.
    state.Update(0.05f);
    EXPECT_GT(data.move.position.x, 0.0f);
    EXPECT_FALSE(state.IsFinished());
    // Adds up to one second more, within which the body has to arrive; only then does waitReached
    // let the state finish.
    for (int i = 0; i < 10; ++i)
        state.Update(0.1f);
    EXPECT_TRUE(state.IsFinished());
}

// "isRideable": an interaction made current makes the mover ride the start
// placement, and the exit ends the ride; neither without the key or a
// start.
TEST_F(BsmPlaceHld, ARideableHoldRidesItsStartUntilTheExit)
{
    // The ride needs both the key and a start, so the last two rows each leave out one of them.
    const struct {
        bool rideable;
        bool hasStart;
        bool rides;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rideable " << c.rideable << ", start " << c.hasStart);
        desc.isRideable = c.rideable;
        gsOBJ_PATH start;
        if (c.hasStart)
            start.SetPosition({3.0f, 0.0f, 0.0f});
        // Called in every case because the state is reused: the empty path of the third row has to
        // replace the start that the second row left.
        state.SetStartPlacement(start);
        state.Enter();
        EXPECT_FALSE(mover.IsRiding()) << "nothing made current yet";
        bfsmATTACH_ITRC_RECORD record;
        record.interaction = std::make_shared<hoINTERACTION>();
        // This is the step that makes an interaction current, and with it the ride may begin;
        // Enter alone does not start one.
        state.OnAttachItrc(&record);
        EXPECT_EQ(mover.IsRiding(), c.rides);
        if (c.rides) {
            // The track is the start placement, held as a plain position with x = 3.
            EXPECT_EQ(mover.GetRideTrack().GetKind(), gsOBJ_PATH::KIND_POSITION);
            EXPECT_FLOAT_EQ(mover.GetRideTrack().GetStoredMatrix().m[3][0], 3.0f);
            EXPECT_FALSE(mover.GetRideKeepsOrientation());
        }
        // Also run for the rows that never rode, where it has to leave the mover not riding.
        state.Exit();
        EXPECT_FALSE(mover.IsRiding());
    }
}

TEST_F(BsmPlaceHld, AnAttachedInteractionIsHandedOnAndAnotherStatesStays)
{
    const auto cover = std::make_shared<hoINTERACTION>();
    // The base interaction reports itself invalid, so a valid one needs this override.
    struct VALID final : hoINTERACTION {
        bool IsValid() const override { return true; }
    };
    const auto valid = std::make_shared<VALID>();
    state.Enter();
    bfsmATTACH_ITRC_RECORD record;
    record.interaction = valid;
    state.OnAttachItrc(&record);
    EXPECT_EQ(mover.interaction, valid);
    EXPECT_EQ(state.GetRequested(), valid);
    // Plays the part of another state that has put its own interaction on the mover in the
    // meantime.
    mover.interaction = cover;
    state.Exit();
    // Exit may take back only what this state put there; clearing the mover unconditionally would
    // lose the other state's interaction.
    EXPECT_EQ(mover.interaction, cover);
    // The state's own interaction is not dropped at the exit but left in the shared slot of the
    // body's data.
    EXPECT_EQ(data.states.interactions.shared, valid);
}

TEST_F(BsmRadialHld, ZeroRadiusSnapsOntoTheCentreAndFacesOut)
{
    desc.flags = bfsmHLD_CONSTRAINT_POS | bfsmHLD_CONSTRAINT_ORIENT;
    gsOBJ_PATH centre, target;
    centre.SetPosition({0.0f, 0.0f, 0.0f});
    // Lies 2 units from the centre along +z, and that direction is the radius.
    target.SetPosition({0.0f, 0.0f, 2.0f});
    state.SetPlacements(centre, target);
    state.Enter();
    EXPECT_EQ(machine.events, std::vector<std::string>{"bfsm__radial_hld_dir_out"});
    const auto* link = dynamic_cast<const bfsmLINK_INTERACTION*>(mover.interaction.get());
    ASSERT_NE(link, nullptr);
    // With no snap radius the link aims at the centre, z = 0, and not at the target's z = 2.
    EXPECT_FLOAT_EQ(link->GetLink().GetTargetFrame().m[3][2], 0.0f);
    // The orient constraint turns the aim along the radius, from the centre out to the target.
    EXPECT_NEAR(data.states.aimDirection.z, 1.0f, 1e-3f);
}

TEST_F(BsmRadialHld, TheFacingByTheTargetsForwardAndNoneOnTheCentre)
{
    desc.flags = bfsmHLD_CONSTRAINT_POS;
    desc.radiusSnap = 1.0f;
    gsOBJ_PATH centre, target;
    centre.SetPosition({0.0f, 0.0f, 0.0f});
    m3dMATR facingIn;
    facingIn.SetIdentity();
    // The radius from the centre to the target is +z, so a forward of -z gives a dot product of
    // -1, and the event is the "in" one.
    facingIn.m[2][2] = -1.0f;   // forward -z, against the radius
    facingIn.m[3][2] = 2.0f;
    target.SetMatrix(facingIn);
    state.SetPlacements(centre, target);
    // Set across the radius beforehand, so that any write to the aim by Enter would show.
    data.states.aimDirection = m3dV{1.0f, 0.0f, 0.0f};
    state.Enter();
    EXPECT_EQ(machine.events, std::vector<std::string>{"bfsm__radial_hld_dir_in"});
    EXPECT_FLOAT_EQ(data.states.aimDirection.x, 1.0f);   // only constraintPos: left alone
    // Ends the first state before a second one is put on the same mover and body data.
    state.Exit();

    machine.events.clear();
    bfsmRADIAL_HLD_STATE onCentre;
    onCentre.SetDescription(&desc);
    onCentre.SetParent(&machine);
    onCentre.SetBodyData(&data);
    onCentre.SetMover(&mover);
    // With the centre as the target too, the radius has no length and gives no direction. No
    // facing event is sent, and the state holds an interaction that is not valid.
    onCentre.SetPlacements(centre, centre);
    onCentre.Enter();
    EXPECT_TRUE(machine.events.empty());
    ASSERT_NE(onCentre.GetInteraction(), nullptr);
    EXPECT_FALSE(onCentre.GetInteraction()->IsValid());
}

// An interaction that belongs to an entity.
struct NAMED_INTERACTION final : hoINTERACTION {
    bool IsValid() const override { return true; }
    const entENTITY* GetEntity() const override { return entity; }
    // A fixed x = 4, which differs from the start placements used in the tests, so a link aimed
    // here can be told apart.
    bool QueryPlacement(gsOBJ_PATH& placement) const override { return placement.SetPosition({4.0f, 0.0f, 0.0f}); }
    const entENTITY* entity = nullptr;
};

// What the other machine finds for the test's entity.
const entENTITY* gNamedEntity = nullptr;
std::shared_ptr<hoINTERACTION> gNamedFound;
// Finds an interaction for one entity only and null for others, which is what makes a read fail.
std::shared_ptr<hoINTERACTION> PlaceTestResolver(const entENTITY* entity)
{
    return entity == gNamedEntity ? gNamedFound : nullptr;
}

TEST_F(BsmPlaceHld, TheRecordNamesTheEntityAndWhatDoesNotResolveIsRefused)
{
    entENTITY owner, bare;
    // Ties a network id to an entity. Both entities are registered, so the bare one is refused for
    // want of an interaction and not for an unknown id.
    mpSYNC_RECORD ownerId{0x01000011, &owner};
    mpSYNC_RECORD bareId{0x01000012, &bare};
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&ownerId));
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&bareId));
    gNamedEntity = &owner;
    gNamedFound = std::make_shared<NAMED_INTERACTION>();
    // The resolver is global, so it is set back to null at the end of the test.
    bfsmSetInteractionResolver(&PlaceTestResolver);
    auto named = std::make_shared<NAMED_INTERACTION>();
    struct CASE {
        const entENTITY* entity;
        bool read;
    } const cases[] = {{&owner, true}, {&bare, false}, {nullptr, false}};
    for (const CASE& c : cases) {
        // One interaction object serves all the rows; the last row leaves it belonging to no
        // entity.
        named->entity = c.entity;
        bfsmPLACE_HLD_SYNC sent;
        sent.interaction = named;
        sent.attach = true;
        ds::BIT_STREAM stream(16);
        sent.Write(stream);
        // Reads from the bytes held by `stream`, which therefore has to outlive the reader.
        ds::BIT_STREAM reader(stream.GetData(), stream.GetByteSize());
        bfsmPLACE_HLD_SYNC got;
        // The reader takes in the entity, not the interaction, so what comes back is the
        // resolver's object and not the one that was sent.
        ASSERT_EQ(got.Read(reader, state), c.read) << (c.entity == &owner);
        if (c.read) {
            EXPECT_EQ(got.interaction, gNamedFound);
            EXPECT_TRUE(got.attach);
            EXPECT_FALSE(got.request);
        } else {
            EXPECT_EQ(got.interaction, nullptr);
        }
    }
    ds::BIT_STREAM empty(1);
    // A stream of no bytes has to fail the read instead of giving a record of default values.
    ds::BIT_STREAM truncated(empty.GetData(), 0);
    bfsmPLACE_HLD_SYNC got;
    EXPECT_FALSE(got.Read(truncated, state));
    bfsmSetInteractionResolver(nullptr);
    // The map was given pointers to records local to this test, so they are released before they
    // go out of scope.
    mpENTITY_MAP::Get().Release(ownerId.netId);
    mpENTITY_MAP::Get().Release(bareId.netId);
    gNamedFound.reset();
}

TEST_F(BsmPlaceHld, ARemoteRequestKeepsTheLocalInteractionAndAChangeReplacesIt)
{
    desc.flags = bfsmHLD_CONSTRAINT_POS;
    gsOBJ_PATH start;
    start.SetPosition({5.0f, 0.0f, 0.0f});
    state.SetStartPlacement(start);
    state.Enter();
    const std::shared_ptr<hoINTERACTION> local = state.GetInteraction();
    ASSERT_NE(local, nullptr);
    bfsmPLACE_HLD_SYNC change;
    change.interaction = std::make_shared<NAMED_INTERACTION>();
    // As a request, the interaction is only noted in the second slot; the state and the mover keep
    // the link made by Enter.
    change.request = true;
    state.OnChangeApply(&change);
    EXPECT_EQ(state.GetInteraction(), local);
    EXPECT_EQ(mover.interaction, local);
    EXPECT_EQ(data.states.interactions.second, change.interaction);

    // The same record without the request flag takes effect at once, on the state and the mover
    // alike.
    change.request = false;
    state.OnChangeApply(&change);
    EXPECT_EQ(state.GetInteraction(), change.interaction);
    EXPECT_EQ(mover.interaction, change.interaction);

    // An attachment snaps toward the interaction's placement through a
    // new link.
    change.attach = true;
    state.OnChangeApply(&change);
    const auto* link = dynamic_cast<const bfsmLINK_INTERACTION*>(mover.interaction.get());
    ASSERT_NE(link, nullptr);
    // The target is the interaction's x = 4 and not the start's x = 5, so this is not the link
    // made by Enter.
    EXPECT_FLOAT_EQ(link->GetLink().GetTargetFrame().m[3][0], 4.0f);
}

TEST_F(BsmPlaceHld, TheAttachmentsGoToTheOtherMachinesWhileSynchronising)
{
    // The changes are recorded with three things in place before Enter: a machine that owns the
    // synchronisation, the sync flag and a local player.
    machine.ownsSync = true;
    desc.flags = bfsmHLD_SYNC;
    state.SetLocalPlayer(true);
    state.Enter();
    bfsmATTACH_ITRC_RECORD record;
    record.interaction = std::make_shared<NAMED_INTERACTION>();
    state.OnAttachItrc(&record);
    // One attachment sends two changes, in this order: the request, then the interaction made
    // current.
    ASSERT_EQ(machine.changes.size(), 2u);
    const auto* requested = dynamic_cast<const bfsmPLACE_HLD_SYNC*>(machine.changes[0].get());
    const auto* current = dynamic_cast<const bfsmPLACE_HLD_SYNC*>(machine.changes[1].get());
    ASSERT_TRUE(requested && current);
    EXPECT_TRUE(requested->request && !requested->attach);
    EXPECT_TRUE(!current->request && !current->attach);
    // An invalid interaction is not sent.
    machine.changes.clear();
    // A plain interaction reports itself invalid, so neither of the two changes is sent.
    record.interaction = std::make_shared<hoINTERACTION>();
    state.OnAttachItrc(&record);
    EXPECT_TRUE(machine.changes.empty());
}

}   // namespace
