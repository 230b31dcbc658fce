// The approach motion controllers: the delay, arrival within the arrive
// distance, the direct approach without a body speed, the tracked approach
// with its turn, the segment's ends and its pull back onto the line, and
// the base chain skipping a disabled controller.
#include "engine/body/bsm_motion_ctrl.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

gsOBJ_PATH MotionTestPoint(const m3dV& point)
{
    gsOBJ_PATH path;
    path.SetPosition(point);
    return path;
}

// Sets the time step alone. Speed, modes, frame and planned duration keep their defaults, and a
// test that depends on one of them sets it itself.
bodyMOTION_STATE MotionTestState(float dt)
{
    bodyMOTION_STATE state;
    state.dt = dt;
    return state;
}

TEST(BodyMoveToTarget, TheDelayLeavesTheFirstUpdatesAlone)
{
    // The last numbers are the turn speed in degrees a second and the move speed in units a
    // second. Without the TURN flag the 90 plays no part here.
    bodyMOVE_TO_TARGET ctrl(MotionTestPoint({10.0f, 0.0f, 0.0f}), bodyMOVE_TO_TARGET::MOVE, 90.0f, 2.0f, nullptr);
    ctrl.delay = 0.5f;
    const bodyMOTION_STATE state = MotionTestState(0.1f);
    navMOTION delta;
    delta.position = m3dV{0.0f, 0.0f, 0.25f};
    // Five steps of 0.1 s use up the 0.5 s delay. The delta is both input and output, so the
    // body's own 0.25 has to come back unchanged each time while Update already returns true.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(ctrl.Update(state, delta));
        EXPECT_FLOAT_EQ(delta.position.x, 0.0f) << i;
        EXPECT_FLOAT_EQ(delta.position.z, 0.25f) << i;
    }
    ctrl.Update(state, delta);
    // 2 a second over 0.1 s gives 0.2.
    EXPECT_NEAR(delta.position.x, 0.2f, 1e-4f) << "the sixth moves at the move speed";
}

TEST(BodyMoveToTarget, DirectlyANearTargetIsReachedAndAFarOneAtThreeASecond)
{
    bodyMOVE_TO_TARGET nearby(MotionTestPoint({0.04f, 0.0f, 0.0f}),
                              bodyMOVE_TO_TARGET::MOVE | bodyMOVE_TO_TARGET::DIRECT, 90.0f, 1.0f, nullptr);
    navMOTION delta;
    ASSERT_TRUE(nearby.Update(MotionTestState(0.1f), delta));
    EXPECT_TRUE(nearby.IsArrived());
    // A direct step could cover 3 * 0.1 = 0.3, but only 0.04 remains; the controller moves exactly
    // that far and so does not overshoot.
    EXPECT_NEAR(delta.position.x, 0.04f, 1e-5f);

    // The body's mode byte 3 asks for the direct approach as well.
    bodyMOVE_TO_TARGET far(MotionTestPoint({10.0f, 0.0f, 0.0f}), bodyMOVE_TO_TARGET::MOVE, 90.0f, 1.0f, nullptr);
    bodyMOTION_STATE state = MotionTestState(0.1f);
    state.mode[0] = 3;
    navMOTION step;
    far.Update(state, step);
    // 3 a second times 0.1 s. The constructor's move speed of 1 would have given 0.1, so the
    // direct approach does not use it.
    EXPECT_NEAR(step.position.Length(), 0.3f, 1e-4f);
    EXPECT_FALSE(far.IsArrived());
    // With a body speed the step is that speed; never shorter than the
    // body's own translation.
    state.speed = 5.0f;
    far.Update(state, step);
    EXPECT_NEAR(step.position.Length(), 0.5f, 1e-4f);
    state.speed = 0.0f;
    // With the speed back at 0 the step would be 0.3 again; the body's own 0.8 is longer and wins.
    // That translation is read from the state, not from the delta passed in.
    state.motion.position = m3dV{0.0f, 0.0f, 0.8f};
    far.Update(state, step);
    EXPECT_NEAR(step.position.Length(), 0.8f, 1e-4f);
}

TEST(BodyMoveToTarget, TrackedItMovesAndTurnsAtItsSpeedsUntilArrived)
{
    m3dMATR target;
    target.SetIdentity();
    target.SetTranslation(1.0f, 0.0f, 0.0f);
    // Facing +x: a quarter turn from the identity's +z.
    const m3dV up{0.0f, 1.0f, 0.0f}, forward{1.0f, 0.0f, 0.0f};
    target.SetAxes(m3dV{1.0f, 0.0f, 0.0f}, nullptr, &up, &forward);
    gsOBJ_PATH path;
    path.SetMatrix(target);
    bodyMOVE_TO_TARGET ctrl(path, bodyMOVE_TO_TARGET::MOVE | bodyMOVE_TO_TARGET::TURN, 45.0f, 0.5f, nullptr);
    // The state is const and its frame never advances, so the progress over the following updates
    // has to come from the matrix the controller tracks itself.
    const bodyMOTION_STATE state = MotionTestState(0.5f);
    navMOTION delta;
    ctrl.Update(state, delta);
    // Half a second at 0.5 a second moves 0.25, and at 45 degrees a second turns 22.5 degrees.
    EXPECT_NEAR(delta.position.x, 0.25f, 1e-4f);
    float degrees = 0.0f;
    m3dV axis;
    delta.rotation.GetAxisAngleDeg(degrees, axis);
    EXPECT_NEAR(degrees, 22.5f, 1e-2f);
    EXPECT_NEAR(ctrl.GetTrackedMatrix().m[3][0], 0.25f, 1e-4f);
    // Both the distance of 1 and the quarter turn need four such steps, one of which is done. The
    // bound of 10 keeps a controller that never arrives from hanging the test.
    for (int i = 0; i < 10 && !ctrl.IsArrived(); ++i)
        ctrl.Update(state, delta);
    EXPECT_TRUE(ctrl.IsArrived());
    // Row 2 is the forward axis, so the tracked frame now faces +x like the target.
    EXPECT_NEAR(ctrl.GetTrackedMatrix().m[2][0], 1.0f, 1e-3f);
    // Frozen, the delta passes through.
    ctrl.Freeze();
    navMOTION own;
    own.position = m3dV{0.0f, 0.0f, 0.3f};
    ctrl.Update(state, own);
    EXPECT_FLOAT_EQ(own.position.z, 0.3f);
    EXPECT_FALSE(bodyMOVE_TO_TARGET(gsOBJ_PATH(), 0, 0.0f, 0.0f, nullptr).HasValidTarget());
}

TEST(BodyMoveToTarget, TheCurveKeepsThePlannedTimeAndModeFiveKeepsTheBodysOwnStep)
{
    // 10 to go at 2 a second in a planned 2.5 s: the curve doubles the step.
    bodyMOVE_TO_TARGET curved(MotionTestPoint({10.0f, 0.0f, 0.0f}),
                              bodyMOVE_TO_TARGET::MOVE | bodyMOVE_TO_TARGET::CURVE, 0.0f, 2.0f, nullptr);
    bodyMOTION_STATE state = MotionTestState(0.5f);
    state.speed = 2.0f;
    state.plannedDuration = 2.5f;
    navMOTION delta;
    curved.Update(state, delta);
    // At 2 a second the 10 units would take 5 s, twice the planned 2.5 s, so the plain step of 2 *
    // 0.5 = 1 is scaled to 2.
    EXPECT_NEAR(delta.position.x, 2.0f, 1e-4f);

    // Both mode bytes 5: the body's own translation stays; the tracked
    // frame takes the approach.
    bodyMOVE_TO_TARGET relative(MotionTestPoint({10.0f, 0.0f, 0.0f}), bodyMOVE_TO_TARGET::MOVE, 0.0f, 2.0f, nullptr);
    bodyMOTION_STATE own = MotionTestState(0.5f);
    own.mode[0] = 5;
    own.mode[1] = 5;
    navMOTION kept;
    kept.position = m3dV{0.0f, 0.0f, 0.3f};
    relative.Update(own, kept);
    EXPECT_FLOAT_EQ(kept.position.z, 0.3f);
    EXPECT_FLOAT_EQ(kept.position.x, 0.0f);
    // The approach of 2 * 0.5 = 1 went into the tracked matrix alone; the delta kept its 0.3 in z
    // and gained nothing in x.
    EXPECT_NEAR(relative.GetTrackedMatrix().m[3][0], 1.0f, 1e-4f);
}

TEST(BodyMoveAlongSegment, TheEndsStopTheBodyAndItIsPulledOntoTheLine)
{
    bodyMOVE_ALONG_SEGMENT segment(MotionTestPoint({0.0f, 0.0f, 0.0f}), MotionTestPoint({10.0f, 0.0f, 0.0f}), 1.0f,
                                   1.0f, true);
    bodyMOTION_STATE state = MotionTestState(0.1f);
    // One unit off the line in z and halfway along it, well clear of both ends.
    state.frame.SetTranslation(5.0f, 0.0f, 1.0f);
    navMOTION delta;
    delta.position = m3dV{0.5f, 0.0f, 0.0f};
    ASSERT_TRUE(segment.Update(state, delta));
    // Motion along the line passes unchanged while the pull is added across it: 4 * 0.1 = 0.4 of
    // the 1 unit in one update.
    EXPECT_NEAR(delta.position.x, 0.5f, 1e-4f);
    EXPECT_NEAR(delta.position.z, -0.4f, 1e-4f) << "4 a second back onto the line";
    // AllowedMoves takes only a direction and answers for the position of the last Update, so
    // Update must run first. A zero direction returns the zone itself.
    EXPECT_EQ(segment.AllowedMoves({0.0f, 0.0f, 0.0f}), uint32_t(bodyMOVE_ALONG_SEGMENT::ZONE_MIDDLE));

    // Past end B (parameter below 0): clamped there, no way on toward B.
    state.frame.SetTranslation(9.8f, 0.0f, 0.0f);
    delta.position = m3dV{1.0f, 0.0f, 0.0f};
    segment.Update(state, delta);
    // 9.8 + 1 would end at 10.8, so only the 0.2 up to the end is left of the step.
    EXPECT_NEAR(delta.position.x, 0.2f, 1e-4f);
    EXPECT_EQ(segment.AllowedMoves({0.0f, 0.0f, 0.0f}), uint32_t(bodyMOVE_ALONG_SEGMENT::BLOCKED_B));
    EXPECT_EQ(segment.AllowedMoves({1.0f, 0.0f, 0.0f}), 0u);
    // Away from B the body may still move, so a blocked end does not trap it.
    EXPECT_EQ(segment.AllowedMoves({-1.0f, 0.0f, 0.0f}), 1u);

    // With both ends in one place there is no direction to move along, and Update reports false.
    bodyMOVE_ALONG_SEGMENT point(MotionTestPoint({1.0f, 0.0f, 0.0f}), MotionTestPoint({1.0f, 0.0f, 0.0f}), 1.0f, 1.0f,
                                 true);
    EXPECT_FALSE(point.Update(state, delta));
}

TEST(BodyMotionCtrl, TheChainSkipsADisabledController)
{
    std::vector<std::shared_ptr<bodyMOTION_CTRL>> chain;
    chain.push_back(std::make_shared<bodyMOVE_TO_TARGET>(MotionTestPoint({10.0f, 0.0f, 0.0f}),
                                                         bodyMOVE_TO_TARGET::MOVE | bodyMOVE_TO_TARGET::DIRECT, 0.0f,
                                                         1.0f, nullptr));
    // The plain base controller comes last and must pass on the 0.3 the first one produced.
    chain.push_back(std::make_shared<bodyMOTION_CTRL>());
    navMOTION delta;
    bodyRunMotionControllers(chain, MotionTestState(0.1f), delta);
    EXPECT_NEAR(delta.position.x, 0.3f, 1e-4f);
    // The flag is added with an or, which keeps the controller's other flags.
    chain[0]->flags |= bodyMOTION_CTRL::DISABLED;
    navMOTION untouched;
    bodyRunMotionControllers(chain, MotionTestState(0.1f), untouched);
    EXPECT_FLOAT_EQ(untouched.position.x, 0.0f);
}

}   // namespace
