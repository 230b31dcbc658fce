// The weightless jumps on a body: the push-off by distance and direction,
// the flight to the target, the interruption at "phaseEnd", chaining over
// the targets or stopping at each, the transit and failing points, the
// network side, and the shooting jump's distance rule; the weightless
// states' frames without a fall; the line a landing logs.
#include "game/cover/dro_wln_jump.h"

#include <gtest/gtest.h>

#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_camera_link.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/cover/ho_edge.h"
#include "engine/fsm/fsm_event_map.h"
#include "engine/fsm/fsm_sync.h"
#include "game/cover/dro_wln_states_ho.h"
#include "game/cover/dro_wln_states_wln.h"
#include "game/cover/dro_wln_sync.h"
#include "tests/cover/wln_state_support.h"

namespace {

using wln_test::Point;
using JUMP_RIG = wln_test::RIG<bfsmWLN_JUMP_STATE>;
using SHOOT_RIG = wln_test::RIG<bfsmWLN_JUMP_SHOOT_STATE>;

// The event most of these tests send to the running state, with a m3dHANDLE_LIST as its payload.
const dsSTRID kJump("wln_ho__jump");

// Targets go in with the order given, which is the order they are flown in. The source may be an
// empty pointer, as the entry jump's test passes it, and isFromBody is left at the list's default
// unless a test sets it.
m3dHANDLE_LIST Request(const dsSHARED_PTR<hoMOVER>& source, std::initializer_list<dsSHARED_PTR<hoMOVER>> targets)
{
    m3dHANDLE_LIST request;
    request.source = source;
    for (const dsSHARED_PTR<hoMOVER>& target : targets)
        request.targets.Push(target);
    return request;
}

// The same distance of 10 gives the long push-off without the grappler flag and the plain one with
// it, so the flag rules the long kind out. 5 gives the plain kind and 1 the short one, so the two
// limits lie between 1 and 5 and between 5 and 10.
TEST(WlnJump, ThePushOffByDistanceAndTheGrapplerFlag)
{
    // The source faces +z: the character at it faces -z.
    struct CASE {
        float distance;
        uint32_t bodyFlags;
        const char* kind;
    };
    const CASE cases[] = {
        {10.0f, 0, "jump_start_long"},
        {10.0f, bfsmHO_GRAPPLER, "jump_start"},
        {5.0f, 0, "jump_start"},
        {1.0f, 0, "jump_start_short"},
    };
    for (const CASE& c : cases) {
        // Only the long front push-off has an animation here, so the other cases run with a kind
        // whose animation is absent.
        JUMP_RIG rig("wln_jump", "animation { jump_start_long { front = [\"JSL\"] } }\n", {"JSL"});
        ASSERT_TRUE(rig.state);
        rig.state->Enter();
        // Set before the event, because the kind is already chosen when HandleEvent returns.
        rig.Block().flags = c.bodyFlags;
        m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -c.distance})});
        rig.state->HandleEvent(kJump, &request);
        EXPECT_EQ(rig.state->Jump().startKind, dsSTRID(c.kind)) << c.distance;
        EXPECT_EQ(rig.state->Jump().direction, dsSTRID("front"));
        EXPECT_EQ(rig.state->Jump().phase, bfsmJUMP_START);
        // A kind is named even when the description has no animation for it; then start stays
        // invalid. Of the four cases only the first finds JSL.
        EXPECT_EQ(rig.state->Jump().start.IsValid(), std::string(c.kind) == "jump_start_long");
        // The scale's maximum is the length of this jump, for example 5 for a target at z -5.
        EXPECT_NEAR(rig.state->Jump().scale.maximum, c.distance, 1e-4f);
    }
}

// A direction is one name for a whole range of angles, so neither target here lies exactly on an
// axis.
TEST(WlnJump, TheDirectionUpForATargetAboveAndBackBehind)
{
    JUMP_RIG rig("wln_jump", "");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    // 20 degrees off the up axis.
    const float s = std::sin(20.0f * m3dDEG_TO_RAD) * 5.0f;
    // With 5 as the length, the target is about 4.70 up and 1.71 along -z, the way the character
    // faces. The share ahead is too small to make it "front".
    const float h = std::cos(20.0f * m3dDEG_TO_RAD) * 5.0f;
    m3dHANDLE_LIST up = Request(Point({0, 0, 0}), {Point({0, h, -s})});
    rig.state->HandleEvent(kJump, &up);
    EXPECT_EQ(rig.state->Jump().direction, dsSTRID("up"));

    // Behind the character (it faces -z), slightly down.
    JUMP_RIG back("wln_jump", "");
    back.state->Enter();
    // 6 along +z outweighs the 0.5 to the side and the 0.5 down, so neither small offset changes
    // the direction.
    m3dHANDLE_LIST behind = Request(Point({0, 0, 0}), {Point({0.5f, -0.5f, 6.0f})});
    back.state->HandleEvent(kJump, &behind);
    EXPECT_EQ(back.state->Jump().direction, dsSTRID("back"));
}

// An empty list is not ignored: the event itself puts the jump in its failed phase, and after the
// next frame the machine has been sent hideout__leave once, so the character is not left waiting
// on a jump that cannot start.
TEST(WlnJump, WithoutTargetsTheJumpFailsAndLeavesTheHideout)
{
    JUMP_RIG rig("wln_jump", "");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    m3dHANDLE_LIST empty;
    rig.state->HandleEvent(kJump, &empty);
    EXPECT_EQ(rig.state->Jump().phase, bfsmJUMP_FAILED);
    rig.Frame();
    EXPECT_EQ(rig.machine.Count("hideout__leave"), 1);
}

TEST(WlnJump, InterruptedInFlightTheListStartsWithThePointFlownTo)
{
    // phaseEnd makes this state give the jump up when it reaches the flight, so that another state
    // can carry it on.
    JUMP_RIG rig("wln_jump", "phaseEnd = \"fly\"\n");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    const dsSHARED_PTR<hoMOVER> first = Point({0, 0, -6});
    const dsSHARED_PTR<hoMOVER> second = Point({0, 0, -12});
    m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {first, second});
    rig.state->HandleEvent(kJump, &request);
    ASSERT_TRUE(rig.Frame());   // the start: no push-off to wait for
    EXPECT_EQ(rig.state->Jump().phase, bfsmJUMP_FLY);
    EXPECT_EQ(rig.machine.Count("wln_ho__jump_interrupt"), 0);
    // The first step in flight hands the jump back (the machine then
    // leaves the state on the interrupt).
    rig.state->Poll();
    EXPECT_TRUE(rig.state->IsFinished());
    // Exit is called by hand since the rig's machine does not change states by itself. The
    // interrupt and the block's contents are checked only after it.
    rig.state->Exit();
    EXPECT_EQ(rig.machine.Count("wln_ho__jump_interrupt"), 1);
    // Once a jump starts, its first target is no longer among the pending ones. It has to be put
    // back at the front, or the next state would skip the point being flown to and go straight for
    // the second.
    ASSERT_EQ(rig.Block().targets.Count(), 2);
    EXPECT_EQ(rig.Block().targets[0], first);
    EXPECT_EQ(rig.Block().targets[1], second);
    // The phase is handed over with the targets, so the block says that the jump was in flight and
    // not at its push-off.
    EXPECT_EQ(rig.Block().requestedPhase, bfsmJUMP_FLY);
}

// bsmJumpFrame reads the jump from the body data alone, without the state. It returns false while
// there is no jump, so its outputs may be used only after a true result.
TEST(WlnJump, TheBodysLatestJumpIsTheFrameOfThePointItFliesTo)
{
    JUMP_RIG rig("wln_jump", "");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    m3dV position, forward, up;
    EXPECT_FALSE(bsmJumpFrame(rig.data, position, forward, up)) << "no jump yet";
    m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({2, 0, -6}, {1, 0, 0})});
    rig.state->HandleEvent(kJump, &request);
    rig.Frame();
    ASSERT_EQ(rig.state->Jump().phase, bfsmJUMP_FLY);
    ASSERT_TRUE(bsmJumpFrame(rig.data, position, forward, up));
    EXPECT_NEAR(position.x, 2.0f, 1e-5f);
    EXPECT_NEAR(position.z, -6.0f, 1e-5f);
    // The forward axis is the point's own facing, (1, 0, 0), not the direction of flight, which
    // would be about (0.32, 0, -0.95).
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
}

// Runs the jump until it holds a hideout or fails; the stops it played.
int32_t RunJump(JUMP_RIG& rig, int32_t frames = 400)
{
    int32_t stops = 0;
    // The loop does not break off at the end of the jump: it takes all 400 steps of 0.05, 20 in
    // all, and the jump has to be over within them. Callers then check the final state.
    for (int32_t i = 0; i < frames; ++i) {
        rig.state->Poll();
        // Looked at between Poll and Update, since a stop may begin and be over within one step.
        // This counts steps and not changes of phase, so it equals the number of stops only while
        // each stop is seen by a single Poll.
        if (rig.state->Jump().phase == bfsmJUMP_STOP && rig.state->Jump().stopKind.IsValid() &&
            !rig.state->Jump().stopKind.IsEmpty())
            ++stops;
        rig.state->Update(0.05f);
        rig.state->ApplyFrame();
        // Leaving and entering the same object stands in for the machine's change to the next jump
        // state.
        if (rig.state->IsFinished()) {
            rig.state->Exit();
            rig.state->Enter();
        }
    }
    return stops;
}

// By default the two points on the way are passed and only the last gives a stop. Either key of
// the description or the flag on the body is enough by itself to make it three.
TEST(WlnJump, ThreeTargetsChainWithoutAStopUnlessTheStateStaysOnEach)
{
    struct CASE {
        const char* keys;
        uint32_t bodyFlags;
        int32_t stops;
    };
    const CASE cases[] = {
        {"", 0, 1},
        {"isStayOnEachHo = true\n", 0, 3},
        {"offFastJump = true\n", 0, 3},
        {"", bfsmHO_STOP_EACH, 3},
    };
    for (const CASE& c : cases) {
        JUMP_RIG rig("wln_jump", c.keys);
        ASSERT_TRUE(rig.state);
        rig.state->Enter();
        rig.Block().flags = c.bodyFlags;
        const dsSHARED_PTR<hoMOVER> last = Point({0, 0, -9});
        m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -3}), Point({0, 0, -6}), last});
        rig.state->HandleEvent(kJump, &request);
        const int32_t stops = RunJump(rig);
        // isStayOnEachHo hands each next jump to the state that follows the
        // hold; the rig's re-entry plays that state.
        EXPECT_EQ(stops, c.stops) << c.keys << c.bodyFlags;
        EXPECT_EQ(rig.Block().held, last);
        // Whatever the number of stops, the character ends exactly on the last point, 9 from where
        // it began.
        EXPECT_NEAR(rig.data.move.position.z, -9.0f, 1e-4f);
    }
}

TEST(WlnJump, ATransitPointIsFlownThroughAndALastPointWithNothingAfterFails)
{
    // offFastJump asks for a stop at each target, as the chaining test shows. The single stop
    // counted below is therefore due to the transit flag and not to chaining.
    JUMP_RIG rig("wln_jump", "offFastJump = true\n");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    const dsSHARED_PTR<hoMOVER> end = Point({0, 0, -8});
    m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -4}, {0, 0, 1}, bfsmPOINT_TRANSIT), end});
    rig.state->HandleEvent(kJump, &request);
    EXPECT_EQ(RunJump(rig), 1);   // no stop at the transit point
    EXPECT_EQ(rig.Block().held, end);
    // The hideout is entered once, for the end point; the transit point is never taken as one.
    EXPECT_EQ(rig.machine.Count("hideout__enter"), 1);

    JUMP_RIG fail("wln_jump", "");
    fail.state->Enter();
    // The same distance as the transit point above, but flagged as a last point and with no target
    // behind it. The jump ends without a stop and the character leaves the hideout instead of
    // entering it.
    m3dHANDLE_LIST last = Request(Point({0, 0, 0}), {Point({0, 0, -4}, {0, 0, 1}, bfsmPOINT_LAST)});
    fail.state->HandleEvent(kJump, &last);
    EXPECT_EQ(RunJump(fail), 0);
    EXPECT_EQ(fail.machine.Count("hideout__leave"), 1);
    EXPECT_EQ(fail.machine.Count("hideout__enter"), 0);
}

// One record is made by the first rig and then applied by two others: one whose state is running
// and one whose state was never entered.
TEST(WlnJump, TheRequestGoesToTheOtherMachinesOnlyWithAuthority)
{
    JUMP_RIG rig("wln_jump", "");
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    // With this set, a request that comes in as an event is also raised as a change record. The
    // rig keeps it in machine.changes in place of sending it.
    rig.machine.ownsSync = true;
    // The flag belongs to the body and not to the request, so the record has to carry it
    // separately as isGrappler for the peer to choose the same push-off.
    rig.Block().flags = bfsmHO_GRAPPLER;
    m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -4}), Point({0, 0, -8})});
    request.isFromBody = true;
    rig.state->HandleEvent(kJump, &request);
    ASSERT_EQ(rig.machine.changes.size(), 1u);
    const auto* sent = dynamic_cast<const bfsmWLN_JUMP_SYNC*>(rig.machine.changes[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->targets.Count(), 2);
    EXPECT_TRUE(sent->isFromBody);
    EXPECT_TRUE(sent->isGrappler);
    EXPECT_EQ(sent->source, request.source);

    // A peer starts the same jump from the record without sending it back.
    JUMP_RIG peer("wln_jump", "");
    peer.state->Enter();
    // The peer has authority too, so the empty list of changes below shows that applying a record
    // raises none by itself. Otherwise two machines could send the same jump back and forth.
    peer.machine.ownsSync = true;
    peer.state->HandleEvent(fsmGetChangeApplyEventId(), rig.machine.changes[0].get());
    EXPECT_EQ(peer.state->Jump().phase, bfsmJUMP_START);
    // Of the two targets sent, the first is now the jump's target and one is left pending.
    EXPECT_EQ(peer.state->Jump().pending.Count(), 1);
    EXPECT_TRUE(peer.Block().flags & bfsmHO_GRAPPLER);
    EXPECT_TRUE(peer.machine.changes.empty());

    // Not running: the targets go after the first on the block's list.
    JUMP_RIG idle("wln_jump", "");
    // Enter is not called on this rig, so there is no running jump to take the record and its
    // targets go to the block.
    const dsSHARED_PTR<hoMOVER> first = Point({0, 0, -1});
    const dsSHARED_PTR<hoMOVER> after = Point({0, 0, -2});
    idle.Block().targets.Push(first);
    idle.Block().targets.Push(after);
    idle.state->HandleEvent(fsmGetChangeApplyOfflineEventId(), rig.machine.changes[0].get());
    // The list is now first, the two sent targets, then after: the new ones are put in at index 1
    // and nothing already there is lost.
    ASSERT_EQ(idle.Block().targets.Count(), 4);
    EXPECT_EQ(idle.Block().targets[0], first);
    EXPECT_EQ(idle.Block().targets[1], sent->targets[0]);
    EXPECT_EQ(idle.Block().targets[3], after);
}

// The trigger is held from the start in both cases, so the distance alone decides whether a shot
// begins. A shot once begun lasts through the flight, even with the trigger let go and the target
// near.
TEST(WlnJump, TheShootingJumpStartsNoShotNearTheTargetAndKeepsShootingOnceItShot)
{
    struct CASE {
        float distance;
        bool shoots;
    };
    for (const CASE c : {CASE{2.0f, false}, CASE{12.0f, true}}) {
        SHOOT_RIG rig("wln_jump_shoot", "");
        ASSERT_TRUE(rig.state);
        rig.state->Enter();
        rig.machine.shootState = 1;
        m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -c.distance})});
        rig.state->HandleEvent(kJump, &request);
        bool shot = false;
        // Ends when the hideout is held, or after 80 frames so that a jump that never lands fails
        // the checks below instead of hanging the test.
        for (int32_t i = 0; i < 80 && !rig.Block().held; ++i) {
            rig.Frame();
            // Only frames in flight count; the push-off and the landing are passed over.
            if (rig.state->Jump().phase != bfsmJUMP_FLY)
                continue;
            shot = shot || rig.state->IsShooting();
            // shot stays true once set, so from the first shot on each frame in flight has to
            // report shooting with the trigger released.
            if (shot) {
                // Nearing the target with the trigger let go: still shooting.
                rig.machine.shootState = 0;
                EXPECT_TRUE(rig.state->IsShooting());
            }
        }
        EXPECT_EQ(shot, c.shoots) << c.distance;
        EXPECT_NE(rig.Block().held, dsSHARED_PTR<hoMOVER>());
        // The flag outlives the flight and tells whether this jump had a shot, while the turn
        // towards the aim is back at zero after the landing.
        EXPECT_EQ((rig.Block().flags & bfsmHO_SHOT_LAST_JUMP) != 0, c.shoots);
        EXPECT_FLOAT_EQ(rig.Block().flightTurn, 0.0f);
    }
}

// The arguments are the angle, whether the turn is to the right, the animation's length and the
// present time in it. The animation is a closed circle, so a target time may be moved by a whole
// length. For 18 degrees to the right, 18 / 360 of 2.0 is 0.1, which gives 1.9. From 0.05 that is
// 1.85 forward, but -0.1 is only 0.15 back, so -0.1 is returned.
TEST(WlnJump, TheFullTurnTargetTakesTheShorterWay)
{
    // Straight ahead, turning right: the end of the animation.
    EXPECT_FLOAT_EQ(bfsmWlnTurnTarget(0.0f, true, 2.0f, 1.5f), 2.0f);
    // Behind: its middle from either side.
    EXPECT_FLOAT_EQ(bfsmWlnTurnTarget(180.0f, false, 2.0f, 0.9f), 1.0f);
    // From just past the start to the end side: lowered by a length.
    EXPECT_FLOAT_EQ(bfsmWlnTurnTarget(18.0f, true, 2.0f, 0.05f), 1.9f - 2.0f);
    // The share runs between 0 and 1 and does not simply grow with the angle: half at 40 degrees,
    // full at 90 and nothing at 145.
    EXPECT_FLOAT_EQ(bfsmWlnTurnShare(40.0f), 0.5f);
    EXPECT_FLOAT_EQ(bfsmWlnTurnShare(90.0f), 1.0f);
    EXPECT_FLOAT_EQ(bfsmWlnTurnShare(145.0f), 0.0f);
}

}   // namespace

namespace {

// The same flight of 6 is made twice. It is too short for the default limit, but lasts longer than
// 0.3, so only the key changes the kind of stop.
TEST(WlnJump, TheStopAnimationIsTheLongOneOnlyAfterTimeFlyLong)
{
    struct CASE {
        const char* keys;
        const char* kind;
    };
    for (const CASE c : {CASE{"", "jump_stop_change"}, CASE{"timeFlyLong = 0.3\n", "jump_stop_change_long"}}) {
        JUMP_RIG rig("wln_jump", c.keys);
        ASSERT_TRUE(rig.state);
        rig.state->Enter();
        m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -6})});
        rig.state->HandleEvent(kJump, &request);
        dsSTRID stop;
        // Stops at the first valid kind, or after 60 steps of 0.05 if none comes; stop then stays
        // invalid and the comparison fails.
        for (int32_t i = 0; i < 60 && !stop.IsValid(); ++i) {
            rig.state->Poll();
            // Copied right after Poll, as Update or the re-entry below may already move the jump
            // on.
            if (rig.state->Jump().stopKind.IsValid())
                stop = rig.state->Jump().stopKind;
            rig.state->Update(0.05f);
            rig.state->ApplyFrame();
            if (rig.state->IsFinished()) {
                rig.state->Exit();
                rig.state->Enter();
            }
        }
        EXPECT_EQ(stop, dsSTRID(c.kind)) << c.keys;
    }
}

TEST(WlnJump, AnEntryJumpLetsTheHideoutGoAndAReplacedListRetargetsTheFlight)
{
    JUMP_RIG rig("wln_jump", "", {"ZG_START_ENTRY"});
    ASSERT_TRUE(rig.state);
    rig.state->Enter();
    // The body holds a hideout before the jump, so that the check after the event can see it
    // released.
    rig.Block().held = Point({0, 0, 1});
    const dsSHARED_PTR<hoMOVER> first = Point({0, 0, -5});
    m3dHANDLE_LIST request = Request(dsSHARED_PTR<hoMOVER>(), {first, Point({0, 0, -9})});
    rig.state->HandleEvent(dsSTRID("wln_ho__jump_enter_wln"), &request);
    EXPECT_FALSE(rig.Block().held);
    // The description is empty, so this push-off is found in the animation set by its name and not
    // through the state's keys.
    EXPECT_EQ(rig.state->Jump().start, rig.set.Find("ZG_START_ENTRY"));
    EXPECT_EQ(rig.state->Jump().target, first);

    // The query: the target, then the pending ones.
    bfsmJUMP_TARGETS_QUERY query;
    EXPECT_TRUE(rig.state->Ask(query));
    ASSERT_EQ(query.targets.Count(), 2);
    EXPECT_EQ(query.targets[0], first);

    const dsSHARED_PTR<hoMOVER> other = Point({3, 0, -5});
    m3dHANDLE_LIST replace = Request(dsSHARED_PTR<hoMOVER>(), {other});
    // Replacing swaps the target in use as well as the pending ones: the old second point at z -9
    // is dropped too.
    rig.state->HandleEvent(dsSTRID("wln_ho__jump_replace_list"), &replace);
    EXPECT_EQ(rig.state->Jump().target, other);
    EXPECT_TRUE(rig.state->Jump().pending.IsEmpty());
    // The block's current interaction has to follow the change. Otherwise the jump would name one
    // point while the flight went on to another.
    const dsSHARED_PTR<hoMOVER>* flying = bfsmInteractionPoint(rig.Block().current.get());
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(*flying, other);
    // The clear event comes without a payload, so its handler must not rely on one. The list is
    // already empty here and has to stay so.
    rig.state->HandleEvent(dsSTRID("hideout__jump_clear_list"), nullptr);
    EXPECT_TRUE(rig.state->Jump().pending.IsEmpty());
}

}   // namespace

namespace {

// Both flight animations are in the description and the set for both runs, so only the local
// player mark can decide which one is asked for.
TEST(WlnJump, ALocalPlayerShootsInFlightThroughTheFullTurnOthersByTheAimingFlight)
{
    for (const bool local : {true, false}) {
        SHOOT_RIG rig("wln_jump_shoot",
                      "animation {\n jump_fly_360 { COMMON = [\"FLY_360\"] }\n"
                      " jump_fly { aiming = [\"FLY_AIM\"] }\n}\n",
                      {"FLY_360", "FLY_AIM"});
        ASSERT_TRUE(rig.state);
        rig.state->SetLocalPlayer(local);
        rig.state->Enter();
        m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -12})});
        rig.state->HandleEvent(kJump, &request);
        ASSERT_TRUE(rig.Frame());   // the start; then the flight state
        ASSERT_EQ(rig.state->Jump().phase, bfsmJUMP_FLY);
        // The trigger and the aim are set only once the flight is on, so the change to shooting
        // happens within it.
        rig.machine.shootState = 1;
        rig.machine.aimKind = 2;
        rig.machine.aimPoint = m3dV{10.0f, 0.0f, 0.0f};   // to the side
        // Requests from the push-off are dropped, so that the front one below comes from the next
        // frame.
        rig.data.requests.clear();
        rig.Frame();
        ASSERT_FALSE(rig.data.requests.empty());
        const bfsmANIM_REQUEST& first = rig.data.requests.front();
        EXPECT_EQ(first.refs[0], rig.set.Find(local ? "FLY_360" : "FLY_AIM")) << local;
        EXPECT_EQ(first.mode, local ? 3 : 0);
        EXPECT_TRUE(rig.state->IsShooting());
        // Only the full turn turns the flight towards the aim.
        EXPECT_EQ(rig.Block().flightTurn != 0.0f, local);
    }
}

}   // namespace

namespace {

TEST(WlnJump, TheBodysBlockGoesWithItsStatesEvenInFlight)
{
    // A weak pointer watches the block without owning it, so the check at the end is not disturbed
    // by the test itself.
    std::weak_ptr<bfsmBODY_HO_DATA> block;
    {
        JUMP_RIG rig("wln_jump", "");
        ASSERT_TRUE(rig.state);
        rig.state->Enter();
        m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {Point({0, 0, -12})});
        rig.state->HandleEvent(kJump, &request);
        rig.Frame();
        ASSERT_EQ(rig.state->Jump().phase, bfsmJUMP_FLY);
        // The check means something only while the block holds a flight. If that flight owned the
        // block in turn, the two would keep each other alive after the rig is gone.
        ASSERT_NE(bfsmInteractionPoint(rig.Block().current.get()), nullptr);   // the flight
        block = rig.block;
    }
    // The flight held by the block does not keep the block alive.
    EXPECT_TRUE(block.expired());
}

}   // namespace

namespace {

TEST(WlnJump, AJumpThatWouldLandUpsideDownRollsInFlightAndLandsOnTheGoalFrame)
{
    JUMP_RIG rig("wln_jump", "");
    ASSERT_TRUE(rig.state);
    // Facing the target 8 ahead head down: the landing's frame is upright.
    rig.data.move.up = m3dV{0.0f, -1.0f, 0.0f};
    rig.data.move.forward = m3dV{0.0f, 0.0f, -1.0f};
    rig.state->Enter();
    const dsSHARED_PTR<hoMOVER> target = Point({0, 0, -8});
    m3dHANDLE_LIST request = Request(Point({0, 0, 0}), {target});
    rig.state->HandleEvent(kJump, &request);
    // The start: the flight begins and takes its first step, a roll of 15
    // of the 45 degrees scheduled.
    ASSERT_TRUE(rig.Frame(0.05f));
    const auto* flight = dynamic_cast<const bfsmWLN_FLIGHT*>(rig.Block().current.get());
    ASSERT_NE(flight, nullptr);
    ASSERT_TRUE(flight->Movement().IsMoving());
    // 15 degrees in a step of 0.05 leaves 30 of the 45.
    EXPECT_NEAR(flight->Movement().Motion()->GetRemainingRoll(), 30.0f, 1e-3f);
    EXPECT_NEAR(m3dV::AngleDeg(rig.data.move.up, {0.0f, -1.0f, 0.0f}), 15.0f, 0.05f);
    // At the pace of the first step, 0.2 would be enough for 60 degrees, but only 30 are left. The
    // roll has to stop at 45 and not run past it.
    rig.Frame(0.2f);
    EXPECT_NEAR(m3dV::AngleDeg(rig.data.move.up, {0.0f, -1.0f, 0.0f}), 45.0f, 0.05f);
    RunJump(rig);
    EXPECT_EQ(rig.Block().held, target);
    EXPECT_NEAR(rig.data.move.position.z, -8.0f, 1e-4f);
    // The flight's roll covers 45 of the 180 degrees; by the time the hideout is held, the other
    // 135 have been made up as well.
    EXPECT_NEAR(m3dV::AngleDeg(rig.data.move.up, {0.0f, 1.0f, 0.0f}), 0.0f, 0.05f);
    EXPECT_NEAR(m3dV::AngleDeg(rig.data.move.forward, {0.0f, 0.0f, -1.0f}), 0.0f, 0.05f);
}

// Each frame of a weightless state marks the body weightless for that frame
// (the body clears the mark before its states run): its mover adds no fall
// under the world's gravity. The floating state leaves the velocity free, so
// a push or a set speed still moves the character; the states that place it
// themselves (on a wall, in flight) freeze it too.
template <class STATE>
bool MarksItsFrameWeightless(const char* type, bool frozen)
{
    wln_test::RIG<STATE> rig(type, "");
    // Returns false instead of asserting, since the fatal assertions of gtest work only in
    // functions that return void. The caller's EXPECT_TRUE reports it.
    if (!rig.state)
        return false;
    rig.state->Enter();
    for (int32_t frame = 0; frame < 3; ++frame) {
        // Both marks are cleared before each frame, as the body would do. A state that set them
        // only on Enter would fail here.
        rig.data.move.flags2 &= ~uint32_t(bfsmMOVE2_WEIGHTLESS | bfsmMOVE2_VELOCITY_FROZEN);
        rig.Frame();
        // The frozen mark has to match in both directions: a floating state that froze the
        // velocity fails just as a wall or flight state that did not.
        if (!(rig.data.move.flags2 & bfsmMOVE2_WEIGHTLESS) ||
            ((rig.data.move.flags2 & bfsmMOVE2_VELOCITY_FROZEN) != 0) != frozen)
            return false;
    }
    return true;
}

TEST(WlnJump, AWeightlessStateKeepsItsCharacterFromFallingEachFrame)
{
    // The floating state is the only one of the four expected to leave the velocity free.
    EXPECT_TRUE(MarksItsFrameWeightless<bfsmWLN_STATE>("wln", false));
    EXPECT_TRUE(MarksItsFrameWeightless<bfsmWLN_HO_STATE>("wln_ho", true));
    EXPECT_TRUE(MarksItsFrameWeightless<bfsmWLN_JUMP_STATE>("wln_jump", true));
    EXPECT_TRUE(MarksItsFrameWeightless<bfsmWLN_JUMP_SHOOT_STATE>("wln_jump_shoot", true));
}

TEST(WlnJump, ALandingsLineGivesItsPlaceItsFacingAndHowFarItIsFromTheGoal)
{
    m3dMATR goal;
    const m3dV up{0.0f, 1.0f, 0.0f}, facing{1.0f, 0.0f, 0.0f};
    goal.SetAxes(m3dV{1.9f, 42.25f, 0.0f}, nullptr, &up, &facing);
    m3dMATR shifted = goal;
    // Element [3][1] is the height in the translation row, so the body is 0.5 above the goal with
    // its axes unchanged: 42.25 becomes 42.75 in the line.
    shifted.m[3][1] += 0.5f;
    m3dMATR turned;
    const m3dV sideways{0.0f, 0.0f, 1.0f};
    // The same place with the facing turned from x to z, so the distance stays 0.000 and only the
    // angle, 90.0, shows the difference.
    turned.SetAxes(m3dV{1.9f, 42.25f, 0.0f}, nullptr, &up, &sideways);
    struct CASE {
        const m3dMATR* body;
        const char* line;
    };
    const CASE cases[] = {
        {&goal, "ai: unit lands on walls/b at (1.90, 42.25, 0.00) facing (1.00, 0.00, 0.00), 0.000 from its goal "
                "placement and 0.0 degrees off its orientation\n"},
        {&shifted, "ai: unit lands on walls/b at (1.90, 42.75, 0.00) facing (1.00, 0.00, 0.00), 0.500 from its goal "
                   "placement and 0.0 degrees off its orientation\n"},
        {&turned, "ai: unit lands on walls/b at (1.90, 42.25, 0.00) facing (0.00, 0.00, 1.00), 0.000 from its goal "
                  "placement and 90.0 degrees off its orientation\n"},
    };
    // The whole text is compared, with its number of decimals and the newline at its end, so a
    // change to the format has to be made here too.
    for (const CASE& c : cases)
        EXPECT_EQ(bfsmWlnLandingLine("unit", "walls/b", *c.body, goal), c.line);
    // With no point or no edge the name is an empty string, so a caller can ask for it without
    // checking first.
    EXPECT_EQ(bfsmWlnHideoutName(nullptr), "");
    EXPECT_EQ(bfsmWlnHideoutName(Point({0, 0, 0}).Get()), "");   // no edge of a record
}

}   // namespace
