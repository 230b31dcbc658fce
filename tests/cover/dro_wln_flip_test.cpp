// The flips round a weightless hideout and the fall when gravity returns:
// the flip animation of each change kind (found once, in the first set
// asked), the flip's holder that only ever holds the points of hideout
// changes, and the fall's choice by weapon and gravity.
#include "game/cover/dro_wln_flip.h"

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/fsm/fsm_sync.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_wln_fall.h"
#include "game/cover/dro_wln_states_wln.h"
#include "game/cover/dro_wln_sync.h"
#include "tests/cover/wln_state_support.h"

namespace {

using wln_test::Point;
using FLIP_RIG = wln_test::RIG<bfsmWLN_FLIP_STATE>;
using HLD_RIG = wln_test::RIG<bfsmFLIP_HLD_STATE>;
using FALL_RIG = wln_test::RIG<bfsmWLN_FALL_DOWN_STATE>;

// Sent with an m3dHANDLE_LIST, whose targets and changeKind tell the state where the change leads
// and of which kind it is.
const dsSTRID kChange("hideout__change");

TEST(WlnFlip, EachChangeKindPlaysItsFlipAndTheFirstSetDecidesForTheRun)
{
    // The handles outlive a single state, so they are cleared before the test, to make this rig's
    // set the first one asked, and again at the end, so that later tests do not inherit them.
    bfsmWlnResetFlipHandles();
    FLIP_RIG rig("wln_flip", "",
                 {"ZG_HO_FLIP_LEFT_DOWN", "ZG_HO_FLIP_RIGHT_DOWN", "ZG_HO_FLIP_LEFT", "ZG_HO_FLIP_RIGHT",
                  "ZG_HO_FLIP_BACKWARD"});
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    rig.machine.ownsSync = true;
    m3dHANDLE_LIST change;
    change.targets.Push(Point({1, 0, 0}));
    change.changeKind = 4;
    rig.state->HandleEvent(kChange, &change);
    EXPECT_EQ(rig.state->GetSequence(), rig.set.Find("ZG_HO_FLIP_BACKWARD"));
    EXPECT_EQ(rig.machine.changes.size(), 1u);   // the choice goes to the peers

    // The backward flip from the step before must stay, so an unknown kind neither clears the
    // animation nor picks another.
    change.changeKind = 5;   // no flip of that kind: unchanged
    rig.state->HandleEvent(kChange, &change);
    EXPECT_EQ(rig.state->GetSequence(), rig.set.Find("ZG_HO_FLIP_BACKWARD"));
    // Zero is a real kind with a flip of its own, not a mark for "no change".
    change.changeKind = 0;
    rig.state->HandleEvent(kChange, &change);
    EXPECT_EQ(rig.state->GetSequence(), rig.set.Find("ZG_HO_FLIP_LEFT_DOWN"));

    // A second character's set, ordered otherwise: the first set's handles.
    FLIP_RIG other("wln_flip", "", {"OTHER", "ZG_HO_FLIP_BACKWARD"});
    other.state->Enter();
    change.changeKind = 4;
    other.state->HandleEvent(kChange, &change);
    EXPECT_EQ(other.state->GetSequence(), rig.set.Find("ZG_HO_FLIP_BACKWARD"));
    // The backward flip is fifth in the first set and second in this one, so the two lookups give
    // different references and show which set the handle came from.
    EXPECT_NE(other.state->GetSequence(), other.set.Find("ZG_HO_FLIP_BACKWARD"));
    bfsmWlnResetFlipHandles();
}

TEST(WlnFlipHold, ItHoldsNoPlaceUntilAChangeAndThenTheChangesPoint)
{
    HLD_RIG rig("flip_hld", "nameStartPoint = \"start\"\nconstraintPos = true\nconstraintOrient = true\n");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    // The description names a start point, yet entering must not take it: the holder stays empty
    // until a change arrives.
    EXPECT_EQ(bfsmInteractionPoint(rig.state->GetInteraction().get()), nullptr);
    EXPECT_EQ(rig.Block().current, nullptr);

    rig.machine.ownsSync = true;
    const dsSHARED_PTR<hoMOVER> point = Point({0, 0, 4});
    m3dHANDLE_LIST change;
    change.targets.Push(point);
    change.changeKind = 2;
    rig.state->HandleEvent(kChange, &change);
    const dsSHARED_PTR<hoMOVER>* held = bfsmInteractionPoint(rig.state->GetInteraction().get());
    ASSERT_NE(held, nullptr);
    // This compares the shared pointers, so the held point must be the very object from the
    // change, not an equal copy.
    EXPECT_EQ(*held, point);
    EXPECT_EQ(rig.Block().current, rig.state->GetInteraction());
    EXPECT_EQ(rig.state->Target(), point);
    ASSERT_EQ(rig.machine.changes.size(), 1u);

    // The peer holds the received point; an empty record changes nothing.
    HLD_RIG peer("flip_hld", "");
    peer.state->Enter();
    // The record stays owned by the first rig's list; the peer is handed a plain pointer for the
    // length of the call.
    peer.state->HandleEvent(fsmGetChangeApplyEventId(), rig.machine.changes[0].get());
    held = bfsmInteractionPoint(peer.state->GetInteraction().get());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, point);
    bfsmWLN_SYNC empty(bfsmWlnHideoutSys());
    peer.state->HandleEvent(fsmGetChangeApplyEventId(), &empty);
    EXPECT_EQ(*bfsmInteractionPoint(peer.state->GetInteraction().get()), point);

    // Entered again without a change: nothing held.
    rig.state->Exit();
    rig.state->Enter();
    EXPECT_EQ(bfsmInteractionPoint(rig.state->GetInteraction().get()), nullptr);
}

TEST(WlnFall, TheFallFollowsTheGravityUnlessAHeavyWeaponKeepsItsAnimation)
{
    struct CASE {
        const char* weapon;
        const char* keys;
        m3dV gravity;
        const char* plays;   // null: unchanged
    };
    // Gravity along -y picks the first name and along +y the second. With a single name the upward
    // case has nothing to pick and stays unchanged, as do both heavy weapons whichever way gravity
    // points.
    const CASE cases[] = {
        {"ASSAULT_RIFLE", "nameSeq = [\"FALL_A\", \"FALL_B\"]\n", {0.0f, -9.81f, 0.0f}, "FALL_A"},
        {"ASSAULT_RIFLE", "nameSeq = [\"FALL_A\", \"FALL_B\"]\n", {0.0f, 9.81f, 0.0f}, "FALL_B"},
        {"MACHINEGUN", "nameSeq = [\"FALL_A\", \"FALL_B\"]\n", {0.0f, 9.81f, 0.0f}, nullptr},
        {"LAVA_THROWER_BIG", "nameSeq = [\"FALL_A\", \"FALL_B\"]\n", {0.0f, -9.81f, 0.0f}, nullptr},
        {"ASSAULT_RIFLE", "nameSeq = [\"FALL_A\"]\n", {0.0f, 9.81f, 0.0f}, nullptr},
    };
    for (const CASE& c : cases) {
        // The set has both animations in every case, so an unchanged result comes from the choice
        // and not from a missing animation.
        FALL_RIG rig("wln_fall_down", c.keys, {"FALL_A", "FALL_B"});
        ASSERT_TRUE(rig.state);
        rig.data.states.tool = dsSTRID(c.weapon);
        rig.state->Enter();
        // Taken after Enter, so that a sequence chosen on entry is not mistaken for an effect of
        // the gravity event.
        const animSEQ_REF before = rig.state->GetSequence();
        m3dV gravity = c.gravity;
        rig.state->HandleEvent(bsmGetGravityHighEventId(), &gravity);
        if (c.plays)
            EXPECT_EQ(rig.state->GetSequence(), rig.set.Find(c.plays)) << c.weapon << c.keys;
        else
            EXPECT_EQ(rig.state->GetSequence(), before) << c.weapon << c.keys;
        // No case may leave a change record behind, whether or not the animation changed.
        EXPECT_TRUE(rig.machine.changes.empty());
    }
}

}   // namespace
