// The camera rig on its own: the points and the look frame, the reset, the
// collision query with nothing in the way, and what a collision result
// does to the smoothed values.
#include "engine/player/plr_cam_rig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_delay.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/player/plr_camera.h"

namespace plr_cam_rig_test {

void ExpectNear(const m3dV& got, const m3dV& want, float eps = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

m3dV Row(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// A filter that counts its preparations.
class COUNTING_FILTER final : public cdtFILTER {
public:
    void Notify() override { ++notices; }
    int notices = 0;
};

// A rig at focus (1, 2, 3) with the pivot 1 up, the view offset 0.5 along
// the look frame's x and 4 behind, turned by the angles (degrees).
void Place(camRIG& rig, float pitch, float yaw)
{
    rig.focus = {1.0f, 2.0f, 3.0f};
    rig.rotation = camOrientationFromAngles(pitch, yaw, 0.0f);
    rig.SetTargets({0.5f, 0.0f, 0.0f}, 4.0f, {0.0f, 1.0f, 0.0f});
}

TEST(PlrCamRig, ThePointsHangTheViewOffsetOnTheLevelLookFrame)
{
    camRIG rig;
    Place(rig, 0.0f, 90.0f);
    rig.Update(0.1f);   // the members' kinds are instant
    // Forward +x: the look frame's x is up x forward = -z.
    ExpectNear(Row(rig.lookMatrix, 0), {0.0f, 0.0f, -1.0f});
    ExpectNear(Row(rig.lookMatrix, 1), {0.0f, 1.0f, 0.0f});
    ExpectNear(Row(rig.lookMatrix, 2), {1.0f, 0.0f, 0.0f});
    m3dV camera, pivot, offsetPoint;
    rig.GetPoints(&camera, &pivot, &offsetPoint);
    ExpectNear(pivot, {1.0f, 3.0f, 3.0f});
    ExpectNear(offsetPoint, {1.0f, 3.0f, 2.5f});
    ExpectNear(camera, {-3.0f, 3.0f, 2.5f});
    rig.GetPoints(nullptr, nullptr, nullptr);   // every output optional
    rig.PlaceCamera();
    m3dMATR matrix;
    rig.BuildMatrix(matrix);
    ExpectNear(Row(matrix, 3), camera);
    ExpectNear(Row(matrix, 2), {1.0f, 0.0f, 0.0f});
    ExpectNear(rig.GetTargetCameraPosition(), camera);

    // Looking 30 degrees down the offset stays level; the camera backs off
    // along the view.
    Place(rig, 30.0f, 90.0f);
    rig.UpdateLookAxes();
    ExpectNear(Row(rig.lookMatrix, 0), {0.0f, 0.0f, -1.0f});
    rig.GetPoints(&camera, nullptr, &offsetPoint);
    ExpectNear(offsetPoint, {1.0f, 3.0f, 2.5f});
    const float c = std::cos(30.0f * 3.14159265f / 180.0f);
    ExpectNear(camera, {1.0f - 4.0f * c, 3.0f + 2.0f, 2.5f});

    // Straight down the rotation's up stands in for its forward: still a
    // unit frame.
    Place(rig, 90.0f, 90.0f);
    rig.UpdateLookAxes();
    EXPECT_NEAR(Row(rig.lookMatrix, 0).Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(m3dV::Dot(Row(rig.lookMatrix, 0), Row(rig.lookMatrix, 1)), 0.0f, 1e-4f);
    ExpectNear(Row(rig.lookMatrix, 2), {1.0f, 0.0f, 0.0f});
}

TEST(PlrCamRig, MembersMoveByTheirKindsAndAResetTakesEveryTarget)
{
    camRIG rig;
    const camBLEND_PTR linear = camMakeBlend(camBLEND_KIND_LINEAR, 1.0f);
    const camBLEND_PTR turning = camMakeBlend(camBLEND_KIND_PROPORTIONAL, 1.0f);
    rig.SetBlends(linear.Get(), linear.Get(), linear.Get());
    rig.SetFocusBlend(linear.Get());
    rig.SetRotationBlend(turning.Get());
    rig.SetTargets({0.0f, 0.0f, 2.0f}, 4.0f, {0.0f, 3.0f, 0.0f});
    rig.targetFocus = {0.0f, 0.0f, 10.0f};
    rig.targetRotation = camOrientationFromAngles(0.0f, 90.0f, 0.0f);
    rig.Update(0.5f);
    ExpectNear(rig.pivotOffset, {0.0f, 0.5f, 0.0f});
    ExpectNear(rig.viewOffset, {0.0f, 0.0f, 0.5f});
    EXPECT_NEAR(rig.distance, 0.5f, 1e-5f);
    ExpectNear(rig.focus, {0.0f, 0.0f, 0.5f});
    // Without collision the smoothed values are the unscaled ones.
    EXPECT_NEAR(rig.smoothedDistance, 0.5f, 1e-5f);
    EXPECT_NEAR(rig.adjustedDistance, 0.5f, 1e-5f);
    float pitch, yaw, roll;
    plrCamAngles(rig.rotation, pitch, yaw, roll);
    EXPECT_NEAR(yaw, 45.0f, 1e-2f);

    // A member without a kind keeps what its owner wrote.
    rig.SetFocusBlend(nullptr);
    rig.focus = {7.0f, 0.0f, 0.0f};
    rig.Update(0.5f);
    ExpectNear(rig.focus, {7.0f, 0.0f, 0.0f});

    rig.flags |= camRIG_RESET;
    rig.Update(0.0f);
    EXPECT_FALSE(rig.flags & camRIG_RESET);
    ExpectNear(rig.pivotOffset, {0.0f, 3.0f, 0.0f});
    ExpectNear(rig.viewOffset, {0.0f, 0.0f, 2.0f});
    EXPECT_EQ(rig.distance, 4.0f);
    EXPECT_EQ(rig.smoothedDistance, 4.0f);
    plrCamAngles(rig.rotation, pitch, yaw, roll);
    EXPECT_NEAR(yaw, 90.0f, 1e-2f);
}

TEST(PlrCamRig, NothingInTheWayLeavesTheValuesUnscaled)
{
    gsFRAME_STATE::SetFrameCounter(42);
    gsFRAME_STATE::SetFrameTime(0.1f);
    camCOLLISION_INPUT input;
    input.rotation = camOrientationFromAngles(0.0f, 90.0f, 0.0f);
    input.focus = {1.0f, 2.0f, 3.0f};
    input.pivotOffset = {0.0f, 1.0f, 0.0f};
    input.viewOffset = {0.5f, 0.0f, 0.0f};
    input.viewDistance = 4.0f;
    input.smoothedOffset = {0.5f, 0.0f, 0.0f};
    input.smoothedDistance = 2.0f;
    input.lookMatrix.SetIdentity();
    camCOLLISION_RESULT result;
    camComputeCollision(input, result);
    EXPECT_FALSE(result.blocked);
    EXPECT_FALSE(result.hit);
    ExpectNear(result.scaledOffset, {0.5f, 0.0f, 0.0f});
    EXPECT_EQ(result.scaledDistance, 4.0f);
    // The smoothed distance moves by speed 14 over 0.1 s: more than all the
    // way, so it ends on the target.
    EXPECT_NEAR(result.smoothedDistance, 4.0f, 1e-5f);
    EXPECT_EQ(result.frame, 42u);
    EXPECT_EQ(camFreeFraction({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f}, 0.2f, nullptr), 1.0f);
    m3dV hit;
    EXPECT_EQ(camFreeFraction({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0.2f, nullptr, &hit), 1.0f);
    ExpectNear(hit, {1.0f, 1.0f, 1.0f});

    // The rig with collision on and no collision world: the first update
    // computes at once, a request runs at once; the filter is prepared once
    // before each query.
    camRIG rig;
    COUNTING_FILTER filter;
    rig.SetFilter(&filter);
    EXPECT_TRUE(rig.flags & camRIG_COLLISION_ON);
    rig.SetTargets({0.5f, 0.0f, 0.0f}, 4.0f, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(rig.GetCollision().GetState(), -1);
    rig.Update(0.1f);
    EXPECT_NEAR(rig.smoothedDistance, 4.0f, 1e-5f);
    EXPECT_EQ(filter.notices, 1);
    rig.RequestCollision();
    EXPECT_EQ(rig.GetCollision().GetState(), 1);
    EXPECT_EQ(rig.GetCollision().GetResult().scaledDistance, 4.0f);
    EXPECT_EQ(filter.notices, 2);
    // Collision off (flag 1) asks nothing and keeps the unscaled values.
    rig.flags |= camRIG_COLLISION_OFF;
    rig.SetTargets({0.5f, 0.0f, 0.0f}, 6.0f, {0.0f, 1.0f, 0.0f});
    rig.Update(0.1f);
    rig.RequestCollision();
    EXPECT_EQ(rig.smoothedDistance, 6.0f);
    EXPECT_EQ(rig.GetCollision().GetResult().scaledDistance, 4.0f);
    rig.SetFilter(nullptr);
    EXPECT_FALSE(rig.flags & camRIG_COLLISION_ON);
    gsFRAME_STATE::SetFrameTime(0.0f);
}

TEST(PlrCamRig, AQueuedQueryIsCollectedByTheWorldAndARequestMeanwhileIsAnsweredAtOnce)
{
    cdtWORLD* previous = cdtGetWorld();
    cdtDELAY_WORLD world{nullptr};
    cdtSetWorld(&world);
    gsFRAME_STATE::SetFrameTime(0.1f);
    gsFRAME_STATE::SetFrameCounter(7);
    cdtFILTER filter;
    {
        camRIG rig;
        rig.SetFilter(&filter);
        rig.SetTargets({0.0f, 0.0f, 0.0f}, 4.0f, {0.0f, 1.0f, 0.0f});
        rig.Update(0.1f);
        rig.RequestCollision();
        EXPECT_EQ(rig.GetCollision().GetState(), 0);
        EXPECT_FALSE(rig.GetCollision().HasResult());

        // While it is out: the update computes (no result yet), and so does
        // the next request, applied at once.
        rig.SetTargets({0.0f, 0.0f, 0.0f}, 6.0f, {0.0f, 1.0f, 0.0f});
        rig.Update(0.1f);
        EXPECT_NEAR(rig.smoothedDistance, 6.0f, 1e-5f);
        rig.SetTargets({0.0f, 0.0f, 0.0f}, 5.0f, {0.0f, 1.0f, 0.0f});
        rig.distance = 5.0f;
        rig.RequestCollision();
        EXPECT_NEAR(rig.adjustedDistance, 5.0f, 1e-5f);
        EXPECT_EQ(rig.GetCollision().GetState(), 0);

        // The world runs and collects the queued one: its input's result.
        world.RunDeferred();
        world.CollectDeferred();
        EXPECT_EQ(rig.GetCollision().GetState(), 1);
        ASSERT_TRUE(rig.GetCollision().HasResult());
        EXPECT_EQ(rig.GetCollision().GetResult().scaledDistance, 4.0f);
        EXPECT_EQ(rig.GetCollision().GetResult().frame, 7u);
        rig.Update(0.1f);
        EXPECT_EQ(rig.adjustedDistance, 4.0f);

        // A rig that dies with its query queued is skipped by the world.
        rig.RequestCollision();
        EXPECT_EQ(rig.GetCollision().GetState(), 0);
    }
    world.RunDeferred();
    world.CollectDeferred();
    cdtClearFinished();
    cdtSetWorld(previous);
    gsFRAME_STATE::SetFrameTime(0.0f);
}

TEST(PlrCamRig, ABlockedResultSmoothsByTheCollisionKindAndAHitJumps)
{
    camRIG rig;
    const camBLEND_PTR own = camMakeBlend(camBLEND_KIND_LINEAR, 1.0f);
    rig.SetBlends(own.Get(), own.Get(), own.Get());
    camCOLLISION_RESULT result;
    result.scaledOffset = {0.1f, 0.0f, 0.0f};
    result.scaledDistance = 1.0f;
    result.smoothedOffset = {0.3f, 0.0f, 0.0f};
    result.smoothedDistance = 3.0f;
    struct CASE {
        bool blocked, hit;
        float smoothed;   // the distance after
        bool collisionKind;
    };
    const CASE cases[] = {
        {false, false, 3.0f, false},
        {true, false, 3.0f, true},
        {true, true, 1.0f, true},   // still touching: at once to the adjusted value
        {false, true, 3.0f, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        result.blocked = c.blocked;
        result.hit = c.hit;
        rig.ApplyCollision(result);
        EXPECT_EQ(rig.adjustedDistance, 1.0f);
        ExpectNear(rig.adjustedOffset, {0.1f, 0.0f, 0.0f});
        EXPECT_EQ(rig.smoothedDistance, c.smoothed);
        EXPECT_EQ(rig.GetSmoothedDistanceBlend(), c.collisionKind ? camCollisionSmoothing() : own.Get());
        EXPECT_EQ(rig.GetSmoothedOffsetBlend(), c.collisionKind ? camCollisionSmoothing() : own.Get());
    }
    ASSERT_NE(camCollisionSmoothing(), nullptr);
    EXPECT_EQ(camCollisionSmoothing()->GetKind(), camBLEND_KIND_PROPORTIONAL);
    EXPECT_EQ(camCollisionSmoothing()->GetSpeed(), 14.0f);
    EXPECT_FALSE(camCollisionSmoothing()->IsCompensateRoot());
}

}   // namespace plr_cam_rig_test
