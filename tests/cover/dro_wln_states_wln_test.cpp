// The floating state "wln" and the hold "wln_ho" on a body: what they
// play as the shoot state and the aim target change, the aim holds, the
// grappler request on the machine that makes it and on one that receives
// it, and leaving while a shot plays.
#include "game/cover/dro_wln_states_wln.h"

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/m3d/m3d_rand.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_jump.h"
#include "game/cover/dro_wln_states_ho.h"
#include "game/cover/dro_wln_sync.h"
#include "tests/cover/wln_state_support.h"

namespace {

using wln_test::Point;
using FLOAT_RIG = wln_test::RIG<bfsmWLN_STATE>;
using HOLD_RIG = wln_test::RIG<bfsmWLN_HO_STATE>;

// Only ASSAULT_RIFLE has a shoot_aim entry, so a test that expects SHOOT first sets the body's
// tool to that weapon. The GRENADE case has no such entry and still expects the kind shoot_aim, so
// the kind must not depend on an animation being found for the weapon.
const char kFloatTable[] = "animation {\n"
                           " idle { COMMON = [\"IDLE\"] }\n"
                           " idle_aim { COMMON = [\"IDLE_AIM\"] }\n"
                           " shoot_aim { ASSAULT_RIFLE = [\"SHOOT\"] }\n"
                           "}\n";

// The seconds the aimed pose is held after one shooting frame.
float HeldAfterAShot(FLOAT_RIG& rig, float dt)
{
    rig.machine.shootState = 1;
    rig.state->Update(dt);
    EXPECT_EQ(rig.state->Kind(), dsSTRID("shoot_aim"));
    rig.machine.shootState = 0;
    float held = 0.0f;
    // Time is added only after an update that leaves the kind at idle_aim, so the result is a
    // whole number of frames, and 0 when the first frame after the shot is already something else.
    // The cap of 1000 frames, 20 seconds at a dt of 0.02, turns an endless hold into a failed
    // upper bound instead of a hang.
    for (int32_t i = 0; i < 1000; ++i) {
        rig.state->Update(dt);
        if (rig.state->Kind() != dsSTRID("idle_aim"))
            break;
        held += dt;
    }
    return held;
}

TEST(WlnFloat, TheAimedPoseAfterShootingLastsTimeAimingAndAGrenadeNeverHoldsIt)
{
    // A fixed seed makes draws from the shared generator repeat from run to run, so a failure
    // within the range [2, 4] can be reproduced.
    m3dSharedRand() = m3dRAND{11};
    struct CASE {
        const char* keys;
        const char* weapon;
        float least, most;
    };
    // The slack of 0.03 is wider than one frame of 0.02, because the hold is measured in whole
    // frames. For timeAiming = 1.5 the exact count is 75 frames, and one frame more or less gives
    // 1.52 or 1.48, still inside 1.47 to 1.53.
    const CASE cases[] = {
        {"", "ASSAULT_RIFLE", 0.0f, 0.0f},
        {"timeAiming = [2, 4]\n", "ASSAULT_RIFLE", 2.0f - 0.03f, 4.0f + 0.03f},
        {"timeAiming = 1.5\n", "ASSAULT_RIFLE", 1.5f - 0.03f, 1.5f + 0.03f},
        {"timeAiming = [2, 4]\n", "GRENADE", 0.0f, 0.0f},
    };
    for (const CASE& c : cases) {
        FLOAT_RIG rig("wln", std::string(c.keys) + kFloatTable, {"IDLE", "IDLE_AIM", "SHOOT"});
        ASSERT_TRUE(rig.state);
        rig.data.states.tool = dsSTRID(c.weapon);
        rig.state->Enter();
        // The trials share one entered state, so a later shot has to start the hold afresh after
        // an earlier one ran out.
        for (int32_t trial = 0; trial < 3; ++trial) {
            const float held = HeldAfterAShot(rig, 0.02f);
            EXPECT_GE(held, c.least) << c.keys << c.weapon;
            EXPECT_LE(held, c.most) << c.keys << c.weapon;
            // The helper stops at any kind other than idle_aim; this makes sure that the hold
            // ended in idle.
            EXPECT_EQ(rig.state->Kind(), dsSTRID("idle"));
        }
    }
}

TEST(WlnFloat, ItPlaysTheKindsAnimationShootingInModeFiveWhileTheBodySaysSo)
{
    FLOAT_RIG rig("wln", kFloatTable, {"IDLE", "IDLE_AIM", "SHOOT"});
    ASSERT_TRUE(rig.state);
    rig.data.states.tool = dsSTRID("ASSAULT_RIFLE");
    rig.state->Enter();
    rig.state->Update(0.02f);
    ASSERT_FALSE(rig.data.requests.empty());
    EXPECT_EQ(rig.data.requests.back().refs[0], rig.set.Find("IDLE"));
    rig.Block().flags = bfsmHO_SHOOT_MODE5;
    rig.machine.shootState = 1;
    rig.machine.aimKind = 2;
    // The point lies 5 units from the origin, so the unit direction expected below is 3/5 and 4/5.
    // The rig's body is left where it starts, and moving it would change both numbers.
    rig.machine.aimPoint = m3dV{3.0f, 0.0f, 4.0f};
    rig.state->Update(0.02f);
    // Requests pile up over the updates and are not cleared here, so the newest is read from the
    // back; the first one still names IDLE.
    EXPECT_EQ(rig.data.requests.back().refs[0], rig.set.Find("SHOOT"));
    EXPECT_EQ(rig.data.requests.back().mode, 5);
    EXPECT_EQ(rig.state->LastShoot(), rig.set.Find("SHOOT"));
    EXPECT_NEAR(rig.Block().aimDirection.x, 0.6f, 1e-5f);
    EXPECT_NEAR(rig.Block().aimDirection.z, 0.8f, 1e-5f);
}

TEST(WlnFloat, ItIsNotLeftWhileItsShotPlaysOnce)
{
    FLOAT_RIG rig("wln", kFloatTable, {"IDLE", "IDLE_AIM", "SHOOT"});
    ASSERT_TRUE(rig.state);
    rig.data.states.tool = dsSTRID("ASSAULT_RIFLE");
    rig.state->Enter();
    EXPECT_TRUE(rig.state->IsFinished());
    rig.machine.shootState = 1;
    rig.state->Update(0.02f);
    // The update above only asks for the shot. The test starts the sequence in the set itself, and
    // from then on the state must report that it is not finished.
    anmPLAY_COMMAND play;
    play.sequence = rig.set.Find("SHOOT");
    rig.set.Play(play);
    EXPECT_FALSE(rig.state->IsFinished());
    rig.set.Advance(2.0f);   // played through
    EXPECT_TRUE(rig.state->IsFinished());

    // No further update comes before this second play, so the state has to recognise the shot from
    // the sequence it remembered earlier.
    play.sequence = rig.set.Find("SHOOT");
    rig.set.Play(play);
    // The shot is cut off here without being advanced to its end. IsFinished therefore has to look
    // at what the layer plays now; waiting for the shot to run out would keep the body in the
    // state.
    play.sequence = rig.set.Find("IDLE");   // replaced on the layer
    rig.set.Play(play);
    EXPECT_TRUE(rig.state->IsFinished());
}

m3dHANDLE_LIST Targets(std::initializer_list<dsSHARED_PTR<hoMOVER>> targets)
{
    m3dHANDLE_LIST list;
    for (const dsSHARED_PTR<hoMOVER>& target : targets)
        list.targets.Push(target);
    return list;
}

TEST(WlnFloat, AGrapplerRequestLeavesLocallyOntoAFlyUpEdgeAndARemoteCopyJumps)
{
    const dsSTRID request("wln_ho__try_jump_grappler");
    FLOAT_RIG rig("wln", "");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    rig.machine.ownsSync = true;
    rig.Block().flags = bfsmHO_GRAPPLER;
    const dsSHARED_PTR<hoMOVER> edge = Point({0, 0, 5}, {0, 0, 1}, 0x10);
    m3dHANDLE_LIST one = Targets({edge});
    rig.state->HandleEvent(request, &one);
    EXPECT_EQ(rig.machine.Count("wln_ho__jump_grappler_leave"), 1);
    EXPECT_EQ(rig.machine.Count("aiming__set_fixed"), 1);
    ASSERT_EQ(rig.Block().targets.Count(), 1);
    EXPECT_EQ(rig.Block().requestedPhase, bfsmJUMP_FLY);
    ASSERT_EQ(rig.machine.changes.size(), 1u);
    // The pointer is borrowed from the machine's list of changes, which keeps ownership. It is
    // used again for the peer below, so rig has to outlive that call and its changes must not be
    // cleared in between.
    auto* sent = dynamic_cast<bfsmWLN_SYNC*>(rig.machine.changes[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_TRUE(sent->isGrappler);

    // Two targets: the plain grappler jump.
    m3dHANDLE_LIST two = Targets({edge, Point({0, 0, 9})});
    rig.state->HandleEvent(request, &two);
    EXPECT_EQ(rig.machine.Count("wln_ho__jump_grappler"), 1);

    // The peer: always the plain jump, the grappler flag taken over, nothing
    // sent back.
    FLOAT_RIG peer("wln", "");
    peer.state->Enter();
    // The peer receives the very record made for the single edge. That request left by the leave
    // event locally, yet here the plain jump is expected. The test never sets the peer's flags, so
    // the grappler bit checked below can only come from the record.
    peer.state->HandleEvent(fsmGetChangeApplyEventId(), sent);
    EXPECT_EQ(peer.machine.Count("wln_ho__jump_grappler"), 1);
    EXPECT_EQ(peer.machine.Count("wln_ho__jump_grappler_leave"), 0);
    EXPECT_TRUE(peer.Block().flags & bfsmHO_GRAPPLER);
    EXPECT_EQ(peer.Block().requestedPhase, bfsmJUMP_FLY);
    EXPECT_TRUE(peer.machine.changes.empty());

    // A point without a frame ends the request (the record still went).
    FLOAT_RIG gone("wln", "");
    gone.state->Enter();
    const dsSHARED_PTR<hoMOVER> lost = Point({0, 0, 5});
    // The cast holds only as long as Point builds its targets on a FAKE_HIDEOUT.
    static_cast<wln_test::FAKE_HIDEOUT*>(lost->GetHideout())->valid = false;
    m3dHANDLE_LIST none = Targets({lost});
    gone.state->HandleEvent(request, &none);
    EXPECT_TRUE(gone.machine.events.empty());
    EXPECT_TRUE(gone.Block().targets.IsEmpty());
}

// HO_AIM stands only under the kind COMMON, so a test that expects it also checks the fallback for
// a kind without a row of its own. The inner COMMON does the same for the weapon, which the pose
// test leaves unset.
const char kHoldTable[] = "animation {\n"
                          " idle { COMMON = [\"HO_IDLE\"] }\n"
                          " aux_chn { COMMON = [\"HO_AUX\"] }\n"
                          " move_left { COMMON = [\"HO_LEFT\"] }\n"
                          " bl_shoot { COMMON = [\"HO_BL\"] }\n"
                          " COMMON { COMMON = [\"HO_AIM\"] }\n"
                          "}\n";

TEST(WlnHold, ItIdlesWithItsChannelMovesWithItAndTurnsThroughTheFullTurnToAim)
{
    // The last name is not in the table. The state asks for the full turn by that name, so the set
    // must contain it.
    HOLD_RIG rig("wln_ho", kHoldTable, {"HO_IDLE", "HO_AUX", "HO_LEFT", "HO_BL", "HO_AIM", "ZG_HO_360_SHOOT_BL"});
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    rig.state->Update(0.02f);
    ASSERT_EQ(rig.data.requests.size(), 1u);
    EXPECT_EQ(rig.data.requests[0].count, 2);
    EXPECT_EQ(rig.data.requests[0].refs[0], rig.set.Find("HO_IDLE"));
    EXPECT_EQ(rig.data.requests[0].refs[1], rig.set.Find("HO_AUX"));

    // Clearing before each step lets the indices below count only the requests of the next update.
    // At idle the pose and its channel share one request with two entries; while moving they come
    // as two requests.
    rig.data.requests.clear();
    rig.state->HandleEvent(dsSTRID("move__move_left"), nullptr);
    rig.state->Update(0.02f);
    ASSERT_EQ(rig.data.requests.size(), 2u);
    EXPECT_EQ(rig.data.requests[0].refs[0], rig.set.Find("HO_LEFT"));
    EXPECT_EQ(rig.data.requests[1].refs[0], rig.set.Find("HO_AUX"));

    // Still and aiming to the right: the full turn at the aim's angle,
    // then the table's pose.
    rig.data.requests.clear();
    // The movement set by the earlier event lasts until another replaces it, so the body has to be
    // told to stay before the aiming pose can be chosen.
    rig.state->HandleEvent(dsSTRID("move__stay"), nullptr);
    rig.machine.aimKind = 2;
    rig.machine.aimPoint = m3dV{-5.0f, 0.0f, 0.0f};
    rig.state->Update(0.02f);
    ASSERT_EQ(rig.data.requests.size(), 2u);
    EXPECT_EQ(rig.data.requests[0].refs[0], rig.set.Find("ZG_HO_360_SHOOT_BL"));
    EXPECT_EQ(rig.data.requests[0].mode, 3);
    EXPECT_EQ(rig.data.requests[1].refs[0], rig.set.Find("HO_AIM"));
}

TEST(WlnHold, APlayersShotHoldsTheAimAnAiUnitsAndAGrenadeNot)
{
    m3dSharedRand() = m3dRAND{5};
    struct CASE {
        bool ai;
        const char* weapon;
        bool holds;
    };
    for (const CASE c :
         {CASE{false, "ASSAULT_RIFLE", true}, CASE{true, "ASSAULT_RIFLE", false}, CASE{false, "GRENADE", false}}) {
        HOLD_RIG rig("wln_ho", kHoldTable);
        ASSERT_TRUE(rig.state);
        rig.state->SetAiUnit(c.ai);
        rig.data.states.tool = dsSTRID(c.weapon);
        rig.state->Enter();
        rig.machine.shootState = 1;
        rig.state->Update(0.02f);
        // The hold starts between 0.9 and 1.2 seconds, and the same update may already have taken
        // one frame off, hence 0.9 - 0.02, with 1e-5 for rounding. The cases without a hold only
        // have to stay below that bound.
        EXPECT_EQ(rig.state->AimTimer() >= 0.9f - 0.02f - 1e-5f, c.holds) << c.ai << c.weapon;
        EXPECT_LE(rig.state->AimTimer(), 1.2f);
        // Shoot state 2 ends the hold at once.
        rig.machine.shootState = 2;
        // For the player's rifle the timer stands at 0.88 or more, and one frame of 0.02 could not
        // count it down to 0, so the state has to clear it.
        rig.state->Update(0.02f);
        EXPECT_FLOAT_EQ(rig.state->AimTimer(), 0.0f);
    }
}

TEST(WlnHold, EntryTakesTheLandedPointOfTheBodysBlock)
{
    HOLD_RIG rig("wln_ho", "");
    ASSERT_TRUE(rig.state);
    const dsSHARED_PTR<hoMOVER> landed = Point({0, 0, 3});
    // The block is filled before Enter, because entry is where the state picks up the held point.
    rig.Block().held = landed;
    rig.Block().offset = m3dV{1.0f, 2.0f, 3.0f};
    rig.state->Enter();
    EXPECT_EQ(rig.state->HeldPoint(), landed);
    EXPECT_FLOAT_EQ(rig.Block().offset.y, 0.0f);
}

}   // namespace

namespace {

// The states of the family over the action read the base's keys and do its
// duties and events: the frame's properties, the pushes the body takes, the
// finish properties and the kept aim when they are left.
template <class STATE>
void CheckTheBasesBehaviour(const char* type)
{
    SCOPED_TRACE(type);
    wln_test::RIG<STATE> rig(type, "properties = [\"wln_test_each_frame\"]\nkeepAimed = true\n"
                                   "propertiesOnFinish = [\"wln_test_finish\"]\n");
    ASSERT_TRUE(rig.state);
    const auto* params = dynamic_cast<const bfsmBASE_PARAMS*>(rig.desc.get());
    ASSERT_NE(params, nullptr);
    EXPECT_TRUE(params->keepAimed);
    const auto pending = [&rig](const char* name) {
        return rig.context.GetPendingFlags().Test(fsmNAME_ID(name).index);
    };
    rig.state->Enter();
    m3dV push{1.0f, 0.0f, 0.5f};
    // The event is sent twice to show that pushes add up: 1.0 twice gives 2.0 and 0.5 twice gives
    // 1.0, where overwriting would leave the single values.
    rig.state->HandleEvent(bsmGetPhysApplySpeedEventId(), &push);
    rig.state->HandleEvent(bsmGetPhysApplySpeedEventId(), &push);
    EXPECT_FLOAT_EQ(rig.data.move.speedAccumulator.x, 2.0f);
    EXPECT_FLOAT_EQ(rig.data.move.speedAccumulator.z, 1.0f);
    rig.state->HandleEventId(bsmGetMoveFloorStealthOnEventId());
    EXPECT_TRUE(rig.data.states.flags & bfsmBODY_STEALTH);
    rig.state->ApplyFrame();
    EXPECT_TRUE(pending("wln_test_each_frame"));
    // The finish property must still be unset here, otherwise the check after Exit would not prove
    // that leaving sets it.
    EXPECT_FALSE(pending("wln_test_finish"));
    rig.state->Exit();
    EXPECT_TRUE(pending("wln_test_finish"));
    EXPECT_TRUE(rig.data.states.flags & bfsmBODY_KEEP_AIMED);
    // A copied description keeps the base's keys.
    std::unique_ptr<fsmSTATE_DESC> copy(rig.registry.CreateDesc(dsSTRID(type), rig.desc.get()));
    const auto* copied = dynamic_cast<const bfsmBASE_PARAMS*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->keepAimed);
    EXPECT_TRUE(copied->properties.Test(fsmNAME_ID("wln_test_each_frame").index));
}

TEST(WlnFamily, TheStatesOverTheActionTakeTheBasesKeysDutiesAndEvents)
{
    CheckTheBasesBehaviour<bfsmWLN_STATE>("wln");
    CheckTheBasesBehaviour<bfsmWLN_HO_STATE>("wln_ho");
    CheckTheBasesBehaviour<bfsmWLN_JUMP_STATE>("wln_jump");
    CheckTheBasesBehaviour<bfsmWLN_JUMP_SHOOT_STATE>("wln_jump_shoot");
    // The release comes after all four checks, since their states handle events, and each rig has
    // been destroyed when its call returned.
    fsmReleaseEventMaps();
}

}   // namespace
