// The mover and fly states and the mover's integration of the motion
// requests they leave: the drive along the wanted orientation, the crouch
// easing, the jump, the stop on leaving, the flight parameters and the
// goal bits.
#include "engine/body/bsm_mover_fly.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "tests/body/bsm_layer_test_support.h"

namespace {

using MOVER_RIG = bsm_test::STATE_RIG<bfsmMOVER_STATE, bfsmMOVER_STATE_DESC>;
using FLY_RIG = bsm_test::STATE_RIG<bfsmFLY_STATE, bfsmFLY_STATE_DESC>;

class BsmMoverFly : public ::testing::Test {
protected:
    // Runs after each test in this fixture, also one that stopped on a failed assertion, so the
    // event maps one test caused to be built do not stay for the next.
    void TearDown() override { fsmReleaseEventMaps(); }
};

// The centre turned `degrees` about the up axis.
m3dMATR Yawed(float degrees)
{
    // Rows are the turned axes: row 2, the forward one, becomes (sin, 0, cos). At 90 degrees that
    // is (1, 0, 0), so a forward drive comes out along +x. Row 1, the up axis, stays as it was.
    m3dMATR matrix;
    matrix.SetIdentity();
    const float r = degrees * 3.14159265f / 180.0f;
    matrix.m[0][0] = std::cos(r);
    matrix.m[0][2] = -std::sin(r);
    matrix.m[2][0] = std::sin(r);
    matrix.m[2][2] = std::cos(r);
    return matrix;
}

TEST_F(BsmMoverFly, TheDriveFollowsTheWantedOrientationInTheCharactersFrame)
{
    struct CASE {
        m3dV wanted;
        float yaw;
        m3dV speed;
    } const cases[] = {
        {{0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 3.0f}},
        {{0.0f, 0.0f, 5.0f}, 90.0f, {3.0f, 0.0f, 0.0f}},   // normalised, then turned with the character
        {{1.0f, 0.0f, 0.0f}, 0.0f, {3.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}},   // zero: the character stands still
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.yaw);
        // A fresh rig for each case, so no speed from the case before is in the accumulator. In
        // the second case (0, 0, 5) becomes (0, 0, 1), is multiplied by 3 and turned by 90 degrees
        // to (3, 0, 0).
        MOVER_RIG rig("speedMove = 3", {});
        rig.data.states.centre = Yawed(c.yaw);
        rig.data.states.wantedOrientation = c.wanted;
        rig.state.Update(0.1f);
        EXPECT_NEAR(rig.data.move.speedAccumulator.x, c.speed.x, 1e-5f);
        EXPECT_NEAR(rig.data.move.speedAccumulator.y, c.speed.y, 1e-5f);
        EXPECT_NEAR(rig.data.move.speedAccumulator.z, c.speed.z, 1e-5f);
        // The active bit is expected for the zero orientation too: standing still is a request of
        // speed zero, not a missing request.
        EXPECT_TRUE(rig.data.move.flags2 & bfsmMOVE2_MOVER_ACTIVE);
    }
}

TEST_F(BsmMoverFly, TheCrouchOffsetClosesAtRateFiveWithoutOvershoot)
{
    for (const float target : {1.0f, -1.0f}) {
        SCOPED_TRACE(target);
        MOVER_RIG rig("offsetCrouch = " + std::to_string(target), {});
        // If each step closes 5 x 0.001 of the gap, 0.995^200 = 0.367 of it is left after 200
        // steps. The offset is then 0.633 of the target, against 0.632 for the exact exponential,
        // well inside the tolerance.
        for (int i = 0; i < 200; ++i)
            rig.state.Update(0.001f);
        // 1 - e^-1 of the gap in 0.2 s.
        EXPECT_NEAR(rig.data.crouchOffset / target, 1.0f - std::exp(-1.0f), 0.01f);
        // Unlimited, a step of 5 x 10 would cover fifty times the remaining gap, so the share
        // closed in one frame must stop at the whole.
        rig.state.Update(10.0f);
        EXPECT_EQ(rig.data.crouchOffset, target) << "a long frame lands on it, never beyond";
        rig.state.Update(0.1f);
        EXPECT_EQ(rig.data.crouchOffset, target);
    }
}

TEST_F(BsmMoverFly, LeavingStopsAtOnceAndAJumpAsksTheMover)
{
    MOVER_RIG rig("speedMove = 3; speedJump = 4", {});
    // Puts a drive into the body record first, so that leaving has a flag and a speed to clear.
    rig.state.Update(0.1f);
    rig.state.HandleEvent(bsmGetMoveFloorJumpEventId(), nullptr);
    EXPECT_TRUE(rig.data.move.jumpRequest);
    EXPECT_NEAR(rig.data.move.carriedVelocity.y, 4.0f, 1e-6f);
    rig.state.Exit();
    EXPECT_FALSE(rig.data.move.flags2 & bfsmMOVE2_MOVER_ACTIVE);
    EXPECT_EQ(rig.data.move.speedAccumulator.LengthSq(), 0.0f);
    EXPECT_EQ(rig.data.move.carriedVelocity.LengthSq(), 0.0f);
    // Without an up axis there is no jump.
    MOVER_RIG flat("speedJump = 4", {});
    // Row 1 of the centre is the up axis along which the jump speed is laid; with its y cleared
    // there is no direction to jump in.
    flat.data.states.centre.m[1][1] = 0.0f;
    flat.state.HandleEvent(bsmGetMoveFloorJumpEventId(), nullptr);
    EXPECT_FALSE(flat.data.move.jumpRequest);
}

TEST_F(BsmMoverFly, FlyWritesTheFlightParametersEveryFrame)
{
    FLY_RIG rig("speedMax = 1; accelMax = 2; angleRotMax = 3; angleRotSpeed = 4; coefPropMove = 5", {});
    for (int frame = 0; frame < 2; ++frame) {
        // Puts the motion block back to its start before each frame. The second pass therefore
        // fails if the state writes its parameters only once, and five different values show up a
        // swapped pair.
        rig.data.move.Init();
        rig.state.Update(0.1f);
        EXPECT_EQ(rig.data.move.configuredSpeed, 1.0f);
        EXPECT_EQ(rig.data.move.limit, 2.0f);
        EXPECT_EQ(rig.data.move.bankFactor, 3.0f);
        EXPECT_EQ(rig.data.move.bankSpeed, 4.0f);
        EXPECT_EQ(rig.data.move.approachRate, 5.0f);
    }
}

// --- the mover's integration ---

TEST_F(BsmMoverFly, TheMoverDrivesAndJumpsBackToItsHeight)
{
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    bfsmBODY_DATA body;
    MOVER_RIG rig("speedMove = 2; speedJump = 5", {});
    // From here the state writes into the same record the mover integrates, not into the rig's own
    // data.
    rig.state.SetBodyData(&body);
    // The state must update before the mover integrates, since the mover takes the requests away:
    // 2 a second for 0.5 s gives 1.0 along +z.
    rig.state.Update(0.5f);
    mover.IntegrateRequests(body, 0.5f);
    EXPECT_NEAR(body.move.position.z, 1.0f, 1e-5f);
    EXPECT_FALSE(body.move.flags2 & bfsmMOVE2_MOVER_ACTIVE) << "the frame's requests are taken";
    // A jump rises, falls and ends at the height it left from.
    rig.state.HandleEvent(bsmGetMoveFloorJumpEventId(), nullptr);
    float highest = 0.0f;
    // The jump begins only when the mover takes the request, so the first pass cannot depend on
    // IsJumping. The flight lasts about 2 x 5 / 9.81 = 1.02 s, some 102 frames; the limit of 200
    // ends the loop if it never lands.
    for (int i = 0; i < 200 && (i == 0 || mover.IsJumping()); ++i) {
        rig.state.Update(0.01f);
        mover.IntegrateRequests(body, 0.01f);
        highest = std::max(highest, body.move.position.y);
        EXPECT_GE(body.move.position.y, -1e-5f);   // the up axis is unit length to the estimate's precision
    }
    EXPECT_FALSE(mover.IsJumping());
    // The peak is v^2 / 2g = 25 / 19.62 = 1.274; steps of 0.01 s can miss it by about 0.025.
    EXPECT_NEAR(highest, 5.0f * 5.0f / (2.0f * 9.81f), 0.05f);
    EXPECT_NEAR(body.move.position.y, 0.0f, 1e-5f);
    EXPECT_FALSE(body.move.jumpRequest);
    // Without the mover state nothing moves.
    rig.state.Exit();
    const float z = body.move.position.z;
    mover.IntegrateRequests(body, 0.5f);
    EXPECT_EQ(body.move.position.z, z);
}

TEST_F(BsmMoverFly, TheGoalBitsWhileMovingAndTheTurnToTheAim)
{
    // The distance is measured without the height, so 5 up and 0.03 along counts as 0.03. That is
    // exact but not near, because its stop distance is 0; 1.5 is near for a stop distance of 2,
    // and 2.5 is not.
    struct CASE {
        m3dV target;
        float stopDistance;
        bool moving;
        uint32_t bits;
    } const cases[] = {
        {{0.0f, 5.0f, 0.03f}, 0.0f, true, bfsmMOVE2_GOAL_EXACT},   // across the up axis
        {{0.0f, 0.0f, 1.5f}, 2.0f, true, bfsmMOVE2_GOAL_NEAR},
        {{0.0f, 0.0f, 2.5f}, 2.0f, true, 0},
        {{0.0f, 0.0f, 0.01f}, 2.0f, false, 0},
    };
    for (const CASE& c : cases) {
        bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
        bfsmBODY_DATA body;
        body.states.moveTarget = c.target;
        // The height is dropped before normalising: (3, 4, 0) becomes (3, 0, 0) and then (1, 0,
        // 0), not (0.6, 0.8, 0).
        body.states.aimDirection = m3dV{3.0f, 4.0f, 0.0f};
        body.move.stopDistance = c.stopDistance;
        if (c.moving)
            body.move.flags2 |= bfsmMOVE2_MOVING;
        mover.IntegrateRequests(body, 0.1f);
        EXPECT_EQ(body.move.flags2 & (bfsmMOVE2_GOAL_NEAR | bfsmMOVE2_GOAL_EXACT), c.bits) << c.target.z;
        // The stop distance and the moving bit hold for one frame and are cleared even when no
        // goal bit is set, so they have to be written again before the next integration.
        EXPECT_EQ(body.move.stopDistance, 0.0f);
        EXPECT_FALSE(body.move.flags2 & bfsmMOVE2_MOVING);
        EXPECT_NEAR(body.move.targetForward.x, 1.0f, 1e-6f);
        EXPECT_NEAR(body.move.goalPosition.z, c.target.z, 1e-6f);
        EXPECT_EQ(body.move.frameTime, 0.1f);
    }
}

}   // namespace
