// The transfer motion of a wall jump or flip over an owner that answers set
// values: the identity without a layer, the approach's speed limit, the
// follow step onto the goal, the scheduled roll, the composition of
// motions and the kept object.
#include "game/cover/dro_ho_wln_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"

namespace wln_transfer_test {

// One absolute tolerance serves lengths, quaternion components and degrees alike, leaving room for
// float rounding but not for a wrong step.
constexpr float kTol = 1e-3f;

// The motion keeps a pointer to its owner and asks it again on later frames, so the tests change
// these public fields between two ComputeMotion calls to move the layer's time. The owner must
// outlive the motion, which is why it is declared first in each test.
class OWNER final : public hoTRANSFER_OWNER {
public:
    OWNER() { world.SetIdentity(); }
    bool GetWorldMatrix(m3dMATR& out) const override
    {
        out = world;
        return true;
    }
    // The layer is written even when the answer is false, so a motion that ignored the return
    // value would act on the stale flags.
    bool GetLayer(hoTRANSFER_LAYER& out) const override
    {
        out = layer;
        return hasLayer;
    }
    // Handing back the goal unchanged lets the attached test expect the goal's own position.
    bool AttachedFrame(const m3dMATR& goal, m3dMATR& out) const override
    {
        out = goal;
        return canAttach;
    }

    m3dMATR world;
    hoTRANSFER_LAYER layer;
    bool hasLayer = true;
    bool canAttach = false;
};

// The path holds nothing but a matrix. A default gsOBJ_PATH, with no matrix set, is what makes a
// motion invalid.
gsOBJ_PATH At(const m3dMATR& matrix)
{
    gsOBJ_PATH path;
    path.SetMatrix(matrix);
    return path;
}

gsOBJ_PATH AtPoint(float x, float y, float z)
{
    m3dMATR M;
    M.SetIdentity();
    M.m[3][0] = x;
    M.m[3][1] = y;
    M.m[3][2] = z;
    return At(M);
}

// The quaternions q and -q are the same rotation, so b is compared with both signs.
bool NearMotion(const navMOTION& a, const navMOTION& b)
{
    return (a.position - b.position).Length() < kTol &&
           (m3dQUAT::IsNear(a.rotation, b.rotation, kTol) ||
            m3dQUAT::IsNear(a.rotation, {-b.rotation.w, -b.rotation.x, -b.rotation.y, -b.rotation.z}, kTol));
}

// The caller owns the returned motion. The last argument is an empty pointer, so the motion begins
// without a kept object.
std::unique_ptr<hoWLN_TRANSFER_MOTION> Motion(const OWNER& owner, const gsOBJ_PATH& goal,
                                              const gsOBJ_PATH& start = gsOBJ_PATH())
{
    return std::unique_ptr<hoWLN_TRANSFER_MOTION>(
        hoWLN_TRANSFER_MOTION::Create(&owner, goal, start, dsSHARED_PTR<navMOTION_SOURCE>()));
}

TEST(WlnTransfer, ComposingWithTheIdentityGivesTheMotion)
{
    navMOTION a;
    a.position = {1.0f, 2.0f, 3.0f};
    a.rotation.SetAxisAngleDeg(30.0f, {0.0f, 1.0f, 0.0f});
    const navMOTION identity;
    EXPECT_TRUE(NearMotion(hoComposeMotion(a, identity), a));
    EXPECT_TRUE(NearMotion(hoComposeMotion(identity, a), a));
    // b's position is turned by a's rotation.
    navMOTION b;
    b.position = {0.0f, 0.0f, 1.0f};
    m3dQUAT quarter;
    quarter.SetAxisAngleDeg(90.0f, {0.0f, 1.0f, 0.0f});
    a.rotation = quarter;
    // The order matters: a at (1, 2, 3) moves b's (0, 0, 1) through its quarter turn first.
    // Composed the other way round, b's identity rotation would leave a plain sum, (1, 2, 4).
    const navMOTION c = hoComposeMotion(a, b);
    m3dV expected;
    quarter.Rotate(b.position, expected);
    EXPECT_NEAR((c.position - (a.position + expected)).Length(), 0.0f, kTol);
}

TEST(WlnTransfer, WithoutALayerEveryFrameIsTheIdentity)
{
    OWNER owner;
    owner.hasLayer = false;
    // The approach flag stays set while the layer is absent, so the identity must come from
    // GetLayer's answer and not from empty flags.
    owner.layer.flags = hoTRANSFER_APPROACH;
    auto motion = Motion(owner, AtPoint(10.0f, 0.0f, 0.0f));
    navMOTION_STATE state;
    state.dt = 0.1f;
    state.motion.position = {1.0f, 0.0f, 0.0f};
    for (int frame = 0; frame < 5; ++frame) {
        navMOTION out;
        // The output starts with a wrong value, so a motion that returned without writing it would
        // be caught.
        out.position = {9.0f, 9.0f, 9.0f};
        motion->ComputeMotion(state, out);
        EXPECT_TRUE(NearMotion(out, navMOTION())) << frame;
    }
    // A layer with neither flag is the identity too.
    owner.hasLayer = true;
    owner.layer.flags = 0;
    navMOTION out;
    motion->ComputeMotion(state, out);
    EXPECT_TRUE(NearMotion(out, navMOTION()));
}

TEST(WlnTransfer, AnApproachWithoutSpeedClosesAtMostThreeASecondAndNeverOvershoots)
{
    OWNER owner;
    // The values after the flags are the layer's time, its blend point and its end; time 0 lies
    // well before the blend point at 100.
    owner.layer = {hoTRANSFER_APPROACH, 0.0f, 100.0f, 200.0f};
    auto motion = Motion(owner, AtPoint(1.0f, 0.0f, 0.0f));
    navMOTION_STATE state;
    state.dt = 0.1f;
    float x = 0.0f;
    for (int frame = 0; frame < 10; ++frame) {
        // ComputeMotion returns a step and leaves moving the body to the caller, so x is summed
        // here and fed back as the frame. At the full limit of 3 x 0.1 = 0.3 the sum goes 0.3,
        // 0.6, 0.9, 1.0 and then stays.
        state.frame.m[3][0] = x;
        navMOTION out;
        motion->ComputeMotion(state, out);
        EXPECT_LE(out.position.Length(), 0.3f + kTol) << frame;
        x += out.position.x;
        EXPECT_LE(x, 1.0f + 1e-5f) << frame;
    }
    EXPECT_NEAR(x, 1.0f, kTol);
    // A set speed is taken, still not past the goal.
    state.frame.m[3][0] = 0.0f;
    // At 50 a second a frame could cover 5, five times the distance, so a result of 1 shows the
    // step being cut at the goal.
    state.speed = 50.0f;
    navMOTION out;
    motion->ComputeMotion(state, out);
    EXPECT_NEAR(out.position.x, 1.0f, kTol);
    // Past the blend point the speed becomes 6.86 and the body turns to the
    // goal's forward at its turn rate.
    owner.layer.time = 150.0f;
    // The state is output as well as input: the 50 set above is overwritten by the motion.
    motion->ComputeMotion(state, out);
    EXPECT_NEAR(state.speed, 6.86f, kTol);
    EXPECT_GE(state.turnRate, state.defaultTurnRate);
}

TEST(WlnTransfer, AFollowStepPastTheLayersEndPutsTheBodyOnTheGoalFrame)
{
    OWNER owner;
    // Time 2 is past the end at 1, so no time is left to spread the way over and the whole of it
    // is taken in one step.
    owner.layer = {hoTRANSFER_FOLLOW, 2.0f, 0.5f, 1.0f};
    m3dMATR goal;
    goal.SetRotationYDeg(90.0f);
    goal.m[3][0] = 3.0f;
    goal.m[3][1] = 1.0f;
    auto motion = Motion(owner, At(goal));
    navMOTION_STATE state;
    state.dt = 0.1f;
    navMOTION out;
    motion->ComputeMotion(state, out);
    // From the identity frame the step is the goal frame itself.
    EXPECT_TRUE(NearMotion(out, navMotionOfMatrix(goal)));
    // Before the end only a share of the way is covered.
    owner.layer.time = 0.0f;
    motion->ComputeMotion(state, out);
    // The first step was never written back to the state's frame, so the full 3 still lies ahead.
    EXPECT_NEAR(out.position.x, 0.3f, kTol);   // 3 x 0.1 / 1.0
}

TEST(WlnTransfer, AnUpsideDownArrivalRollsAtThreeHundredDegreesASecondUntilUsedUp)
{
    OWNER owner;
    // With neither flag set the layer adds no motion of its own, so the output rotation measured
    // below is the roll alone.
    owner.layer = {0u, 0.0f, 1.0f, 2.0f};
    // The goal is the instance turned upside down about its forward.
    m3dMATR goal;
    goal.SetRotationZDeg(180.0f);
    auto motion = Motion(owner, At(goal));
    const float roll = motion->GetRemainingRoll();
    EXPECT_GT(roll, 0.0f);
    navMOTION_STATE state;
    state.dt = 0.05f;   // 15 degrees a frame
    float rolled = 0.0f;
    int frames = 0;
    // The frame limit ends the loop if the roll never runs out; 100 frames would be 1500 degrees.
    while (motion->GetRemainingRoll() > 0.0f && frames < 100) {
        navMOTION out;
        motion->ComputeMotion(state, out);
        float degrees;
        m3dV axis;
        out.rotation.GetAxisAngleDeg(degrees, axis);
        EXPECT_LE(degrees, 15.0f + kTol);
        rolled += degrees;
        ++frames;
    }
    EXPECT_NEAR(rolled, roll, 0.01f);
    // The last frame may take a smaller rest, hence the rounding up. A roll of 180 gives 12
    // frames, and the small subtraction keeps a float slightly above 12 from counting as 13.
    EXPECT_EQ(frames, int(std::ceil(roll / 15.0f - 1e-4f)));
    // Arriving the right way up schedules none.
    m3dMATR level;
    level.SetIdentity();
    EXPECT_EQ(Motion(owner, At(level))->GetRemainingRoll(), 0.0f);
}

TEST(WlnTransfer, ValidityTheGoalMatrixTheAttachedModeAndTheKeptObject)
{
    OWNER owner;
    owner.layer = {hoTRANSFER_FOLLOW, 0.0f, 0.5f, 1.0f};
    auto motion = Motion(owner, AtPoint(2.0f, 0.0f, 0.0f), AtPoint(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(motion->IsValid());
    EXPECT_NEAR(motion->GetStartPosition().x, 1.0f, kTol);
    EXPECT_NEAR(motion->GetStartFrame().position.x, 1.0f, kTol);
    m3dMATR goal;
    EXPECT_TRUE(motion->GoalMatrix(goal));
    EXPECT_NEAR(goal.m[3][0], 2.0f, kTol);
    EXPECT_FALSE(Motion(owner, gsOBJ_PATH())->IsValid());

    navMOTION_STATE state;
    state.dt = 0.1f;
    state.mode[0] = state.mode[1] = navMOTION_MODE_ATTACHED;
    // Permission to attach is asked for during ComputeMotion, so setting it after the motion was
    // created still works.
    owner.canAttach = true;
    navMOTION out;
    motion->ComputeMotion(state, out);
    EXPECT_TRUE(state.attached);
    // The attached mode writes the state's frame directly, moving it from the origin to the goal
    // at x = 2.
    EXPECT_NEAR(state.frame.m[3][0], 2.0f, kTol);

    dsSHARED_PTR<navMOTION_SOURCE> kept(
        hoWLN_TRANSFER_MOTION::Create(&owner, AtPoint(5.0f, 0.0f, 0.0f), gsOBJ_PATH(), {}));
    dsSHARED_PTR<navMOTION_SOURCE> got;
    EXPECT_FALSE(motion->KeptObject(got));
    motion->SetKeptObject(kept);
    EXPECT_TRUE(motion->KeptObject(got));
    EXPECT_EQ(got.Get(), kept.Get());
    // The three references are kept, got and the one the motion holds.
    EXPECT_EQ(dsSHARED_COUNT_TABLE::Count(kept.Slot()), 3);
}

TEST(WlnTransfer, TheTemplatesInteractionTypeSelectsApproachOrFollow)
{
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    animSEQ_PROPS props;
    EXPECT_EQ(hoTransferFlagsOf(nullptr), 0u);
    EXPECT_EQ(hoTransferFlagsOf(&props), 0u);
    // The first entry of itrcType is the property's key and the later entries are its values, so
    // the second SetEnum below replaces this value.
    props.SetEnum(schema.itrcType[0], uint8_t(schema.itrcType[3]));
    EXPECT_EQ(hoTransferFlagsOf(&props), uint32_t(hoTRANSFER_APPROACH));
    props.SetEnum(schema.itrcType[0], uint8_t(schema.itrcType[8]));
    EXPECT_EQ(hoTransferFlagsOf(&props), uint32_t(hoTRANSFER_FOLLOW));
}

}   // namespace wln_transfer_test
