// The mover parts over a source that answers set values and one body
// record: root motion, turning, the velocity and its stuck test, the goal
// bits, loop-speed integration, flight and the motion block's start.
#include "engine/anim/anm_mng_kinds.h"
#include "engine/body/bsm_mover_parts.h"

#include <gtest/gtest.h>

#include <cmath>

#include <map>

#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace mover_parts_test {

// One tolerance serves for lengths, speeds and angles in degrees alike.
constexpr float kTol = 1e-3f;

// Directions pass through unchanged, the play rate and scale are 1 and the position is the origin,
// so expected results can be worked out from the body record and the public fields alone.
class FAKE_SOURCE final : public bfsmMOVER_SOURCE {
public:
    m3dV GetRootTranslation() const override { return root; }
    const animSEQ_PROPS* GetSequenceProps() const override { return hasProps ? &props : nullptr; }
    m3dV GetSequenceRootVelocity() const override { return rootVelocity; }
    m3dV ToWorld(const m3dV& d) const override { return d; }
    float GetPlayRate() const override { return 1.0f; }
    float GetTime() const override { return 0.0f; }
    float GetSecondMarkTime() const override { return 0.0f; }
    bool AllowsUpAlignment() const override { return false; }
    bool GetPivotPoint(m3dV& out) const override
    {
        // The point is written in both cases; only the return value tells whether there is a pivot
        // to use.
        out = pivot;
        return hasPivot;
    }
    // The move velocity is the record's move vector as it stands, so a test sets it through
    // m_body.
    m3dV GetMoveVelocity(const bfsmBODY_DATA& body) const override { return body.move.move; }
    float GetLoopSpeed() const override { return loopSpeed; }
    float GetMeanScale() const override { return 1.0f; }
    m3dV GetPosition() const override { return {0.0f, 0.0f, 0.0f}; }

    m3dV root{0.0f, 0.0f, 0.0f};
    m3dV rootVelocity{0.0f, 0.0f, 0.0f};
    animSEQ_PROPS props;
    bool hasProps = true;
    bool hasPivot = false;
    m3dV pivot{0.0f, 0.0f, 0.0f};
    float loopSpeed = 0.0f;
};

const animTPL_FLAGS& Schema() { return animTPL_FLAGS::Get(); }

void SetMotion(animSEQ_PROPS& props, int32_t value)
{
    // Entry 0 of the motion table names the enum and entry `value` the choice stored in it. The
    // choice is cut to a byte, so it must fit in one.
    props.SetEnum(Schema().motion[0], uint8_t(Schema().motion[value]));
}
// Positions in the schema's motion table, not the stored values themselves. Position 0 is taken by
// the enum.
constexpr int32_t kLoop = 3;
constexpr int32_t kStop = 4;

class MoverParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a frame of 0.1 s a speed moves a tenth of its value: 1 a second gives 0.1.
        m_body.move.frameTime = 0.1f;
        // Init leaves this scale at 0, unlike the root, turn and integration scales, so it is
        // given a value here.
        m_body.move.movementScale = 1.0f;
        m_body.move.maxSpeed = 10.0f;
    }
    // The parts read the source at each call, so a test may change its properties after building a
    // part on it.
    FAKE_SOURCE m_source;
    bfsmBODY_DATA m_body;
};

float YawDeg(const m3dQUAT& q)
{
    m3dV f;
    q.Rotate({0.0f, 0.0f, 1.0f}, f);
    // The angle of the turned forward axis from +z toward +x: +z gives 0 and +x gives 90.
    return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
}

TEST_F(MoverParts, MotionBlockStartsWithUnitScalesAndWorldDirections)
{
    bfsmMOVE_BLOCK B;
    // Wrong values are put in first, so the checks show that Init writes these fields and does not
    // rely on a fresh block.
    B.rootScale = B.maxSpeed = 7.0f;
    B.flags2 = 0xFFFFFFFF;
    B.Init();
    EXPECT_EQ(B.rootScale, 1.0f);
    EXPECT_EQ(B.turnScale, 1.0f);
    EXPECT_EQ(B.integrationScale, 1.0f);
    EXPECT_EQ(B.maxSpeed, 0.0f);
    EXPECT_EQ(B.flags2, 0u);
    EXPECT_EQ(B.targetUp.LengthSq(), 0.0f);
    EXPECT_EQ(B.goalPosition.LengthSq(), 0.0f);
    EXPECT_EQ(B.up.y, 1.0f);
    EXPECT_EQ(B.referenceDirection.y, 1.0f);
    EXPECT_EQ(B.bankResult.y, 1.0f);
    EXPECT_EQ(B.forward.z, 1.0f);
    EXPECT_EQ(B.movementScale, 0.0f);
}

TEST_F(MoverParts, PosROnlyGivesTheRootTranslationAlone)
{
    m_source.root = {0.0f, 0.0f, 0.5f};
    m_body.move.move = {1.0f, 0.0f, 0.0f};
    // Everything that could add to the root translation is present: a move velocity, the pivot
    // flag with a pivot 3 away, and a target to turn toward. The root-only property has to
    // override all of it.
    m_body.move.motionFlags = bfsmMOVE_PIVOT;
    SetMotion(m_source.props, kLoop);
    m_source.hasPivot = true;
    m_source.pivot = {3.0f, 0.0f, 0.0f};
    m_body.move.targetForward = {1.0f, 0.0f, 0.0f};
    bfsmCS_NOPHYS part(m_source);
    bfsmMOTION motion;
    m_source.props.SetBool(Schema().posROnly, true);
    part.ComputeMotion(m_body, motion);
    EXPECT_NEAR((motion.translation - m_source.root).Length(), 0.0f, kTol);
    // Without it the move velocity is integrated and the pivot correction applied.
    m_source.props.SetBool(Schema().posROnly, false);
    bfsmMOTION moved;
    part.ComputeMotion(m_body, moved);
    // This only asks that something is added. The velocity alone would give 1 x 0.1 = 0.1, and the
    // pivot's share is not measured apart from it.
    EXPECT_GT((moved.translation - m_source.root).Length(), 0.05f);
}

TEST_F(MoverParts, TurnSpeedZeroTurnsAtNinetyDegreesASecondTimesTheScale)
{
    m_body.move.targetForward = {1.0f, 0.0f, 0.0f};
    bfsmCS_NOPHYS part(m_source);
    for (const float scale : {1.0f, 2.0f}) {
        m_body.move.turnScale = scale;
        // The real part comes first, so this is no rotation. It is made anew for each scale
        // because ComputeRotation turns the quaternion it is given.
        m3dQUAT q{1.0f, 0.0f, 0.0f, 0.0f};
        part.ComputeRotation(m_body, q);
        // The target is 90 degrees away, so the rate limits the turn: 90 x 0.1 = 9 degrees, or 18
        // at scale 2.
        EXPECT_NEAR(YawDeg(q), 9.0f * scale, kTol) << scale;
    }
    // A speed other than zero replaces the 90: 300 x 0.1 = 30 degrees in the frame.
    m_source.props.SetFloat(Schema().turnSpeed, 300.0f);
    m_body.move.turnScale = 1.0f;
    m3dQUAT q{1.0f, 0.0f, 0.0f, 0.0f};
    part.ComputeRotation(m_body, q);
    EXPECT_NEAR(YawDeg(q), 30.0f, kTol);
}

TEST_F(MoverParts, TargetNearTheUpAxisResetsTheRotationFirst)
{
    bfsmCS_NOPHYS part(m_source);
    const float r = 3.0f * 3.14159265f / 180.0f;
    // The target lies 3 degrees from straight up, where its direction along the ground is hardly
    // defined. Without the reset the 30 degree tilt below would leave the up axis at a y of about
    // 0.866.
    m_body.move.targetForward = {0.0f, std::cos(r), std::sin(r)};
    m3dQUAT q;
    q.SetRotationXDeg(30.0f);
    part.ComputeRotation(m_body, q);
    m3dV up;
    q.Rotate({0.0f, 1.0f, 0.0f}, up);
    EXPECT_NEAR(up.y, 1.0f, kTol);
    // 10 degrees away it is kept.
    const float s = 10.0f * 3.14159265f / 180.0f;
    // The limit for the reset lies between the two tested angles, 3 and 10 degrees. The tilt
    // survives here, so y stays under 0.9.
    m_body.move.targetForward = {0.0f, std::cos(s), std::sin(s)};
    q.SetRotationXDeg(30.0f);
    part.ComputeRotation(m_body, q);
    q.Rotate({0.0f, 1.0f, 0.0f}, up);
    EXPECT_LT(up.y, 0.9f);
}

TEST_F(MoverParts, StuckTestScalesTheIntegratedVelocity)
{
    struct CASE {
        float carried;
        float dt;
        bool stuck;
    };
    // Integrated 4 plus carried: velocity 5 against a movement of 0.2 in
    // 0.1 s is stuck; 2.9 is not; a paused frame tells nothing.
    for (const CASE c : {CASE{1.0f, 0.1f, true}, CASE{-1.1f, 0.1f, false}, CASE{1.0f, 0.0f, false}}) {
        // A new part starts with its previous position at the origin, so each case sees a movement
        // of 0.2. Over 0.1 s that is a speed of 2: 5 is 2.5 times as much and stuck, 2.9 is 1.45
        // times and free.
        bfsmCS_PHYS part(m_source);
        m_body.move.frameTime = c.dt;
        // The drive is switched off, so the acceleration below adds nothing and a free frame
        // leaves the integrated velocity at exactly 4.
        m_body.move.motionFlags = bfsmMOVE_STUCK_TEST | bfsmMOVE_DRIVE_OFF;
        m_body.move.driveAcceleration = {1.0f, 0.0f, 0.0f};
        m_body.move.carriedVelocity = {c.carried, 0.0f, 0.0f};
        m_body.move.position = {0.2f, 0.0f, 0.0f};
        part.integrated = {4.0f, 0.0f, 0.0f};
        part.UpdateVelocity(m_body);
        EXPECT_EQ(part.IsStuck(), c.stuck) << c.carried << " " << c.dt;
        // A stuck frame keeps three quarters of the integrated velocity, 4 to 3. The carried
        // velocity counts in the test for being stuck but is not part of this value.
        EXPECT_NEAR(part.integrated.Length(), c.stuck ? 3.0f : 4.0f, kTol);
        // The position is remembered on a paused frame as well, ready for the next frame's
        // comparison.
        EXPECT_NEAR(part.previousPosition.x, 0.2f, kTol);
    }
}

TEST_F(MoverParts, DampingAndMaxSpeed)
{
    bfsmCS_PHYS part(m_source);
    m_body.move.damping = 2.0f;
    m_body.move.maxSpeed = 5.0f;
    part.integrated = {4.0f, 0.0f, 0.0f};
    // The accumulator is a speed and is added whole, not multiplied by the frame time: 4 + 6 = 10
    // before damping.
    m_body.move.speedAccumulator = {6.0f, 0.0f, 0.0f};
    part.UpdateVelocity(m_body);
    EXPECT_NEAR(part.integrated.x, 5.0f, kTol);   // 10 damped by 0.2 to 8, clamped at 5
    m_body.move.speedAccumulator = {0.0f, 0.0f, 0.0f};
    m_body.move.motionFlags = bfsmMOVE_FROZEN;
    part.UpdateVelocity(m_body);
    // Frozen gives no velocity at all, although the integrated part stood at 5 after the previous
    // call.
    EXPECT_EQ(part.GetVelocity().LengthSq(), 0.0f);

    // No maximum limits nothing.
    m_body.move.motionFlags = 0;
    m_body.move.damping = 0.0f;
    // Zero means no limit; taken as a clamp it would stop the body.
    m_body.move.maxSpeed = 0.0f;
    m_body.move.speedAccumulator = {30.0f, 0.0f, 0.0f};
    m_body.move.carriedVelocity = {0.0f, 2.0f, 0.0f};
    part.UpdateVelocity(m_body);
    // Exactly 30 also shows that the frozen frame left nothing behind: the old 5 would have made
    // it 35. The carried velocity joins only in the total, here as y.
    EXPECT_NEAR(part.GetVelocity().x, 30.0f, kTol);
    EXPECT_NEAR(part.GetVelocity().y, 2.0f, kTol);
}

TEST_F(MoverParts, GoalModeSetsTheGoalBits)
{
    bfsmCS_MOVE_2_GOAL part(m_source);
    m_body.move.motionFlags = bfsmMOVE_GOAL;
    m_body.move.goalTolerance = 0.5f;
    // Along the ground the goal is 0.04 away, close enough for every goal bit, and the step goes
    // right onto it without climbing the 3 units.
    m_body.move.goalPosition = {0.04f, 3.0f, 0.0f};   // the height does not count
    bfsmMOTION motion;
    part.ComputeMotion(m_body, motion);
    EXPECT_EQ(m_body.move.flags2 & bfsmMOVE2_GOAL_BITS, uint32_t(bfsmMOVE2_GOAL_BITS));
    EXPECT_NEAR(motion.translation.x, 0.04f, kTol);
    EXPECT_NEAR(motion.translation.y, 0.0f, kTol);

    // Stopping 1.0 away, beyond the tolerance: no bits.
    SetMotion(m_source.props, kStop);
    m_body.move.goalPosition = {1.0f, 0.0f, 0.0f};
    // The record still holds the bits from the call above, so this also checks that a call clears
    // those that no longer apply.
    part.ComputeMotion(m_body, motion);
    EXPECT_EQ(m_body.move.flags2 & bfsmMOVE2_GOAL_BITS, 0u);
}

TEST_F(MoverParts, FloorMovePlayerMovesAtTheMixedLoopSpeed)
{
    animSEQ_PROPS a, b;
    SetMotion(a, kLoop);
    SetMotion(b, kLoop);
    a.SetFloat(Schema().linearSpeed, 2.0f);
    b.SetFloat(Schema().linearSpeed, 4.0f);
    // The mix gives 0.5 x 2 + 0.5 x 4 = 3. The source's own properties have no motion set until
    // after this call, which is why the third entry counts for nothing.
    const bfsmLOOP_MIX mixes[] = {{&a, 0.5f, 1.0f}, {&b, 0.5f, 1.0f}, {&m_source.props, 1.0f, 1.0f}};
    m_source.loopSpeed = bfsmLoopSpeed(mixes, 3);   // the third is not looping
    EXPECT_NEAR(m_source.loopSpeed, 3.0f, kTol);

    SetMotion(m_source.props, kLoop);
    m_body.move.goalPosition = {0.0f, 0.0f, 10.0f};
    bfsmCS_FLOOR_MOVE_PLAYER part(m_source);
    m3dV out;
    part.Integrate(m_body, {0.0f, 0.0f, 0.0f}, out);
    // The loop speed sets the step, 3 x 0.1 = 0.3, and not the move vector.
    EXPECT_NEAR(out.z, 0.3f, kTol);
    // A goal above the floor is walked to along the floor at the same speed.
    m_body.move.goalPosition = {0.0f, 4.0f, 3.0f};
    part.Integrate(m_body, {0.0f, 0.0f, 0.0f}, out);
    EXPECT_NEAR(out.y, 0.0f, kTol);
    EXPECT_NEAR(out.z, 0.3f, kTol);
    // Right under or over the character: nothing to walk, velocity integration.
    m_body.move.goalPosition = {0.0f, 4.0f, 0.0f};
    m_body.move.move = {0.0f, 0.0f, 0.0f};
    part.Integrate(m_body, {0.0f, 0.0f, 0.0f}, out);
    EXPECT_NEAR(out.Length(), 0.0f, kTol);
    // Not looping: velocity integration of the move vector.
    SetMotion(m_source.props, kStop);
    m_body.move.move = {1.0f, 0.0f, 0.0f};
    part.Integrate(m_body, {0.0f, 0.0f, 0.0f}, out);
    // The fallback moves by 1 x 0.1 along the move vector; the loop speed of 3 is still set but
    // has no effect.
    EXPECT_NEAR(out.x, 0.1f, kTol);
    EXPECT_NEAR(out.z, 0.0f, kTol);
}

TEST_F(MoverParts, FlightApproachesTheGoal)
{
    bfsmCS_FLY part(m_source);
    m_body.move.goalPosition = {0.0f, 0.0f, 10.0f};
    // A rate above zero closes that share of the distance per second: 10 x 2 x 0.1 = 2 in this
    // frame.
    m_body.move.approachRate = 2.0f;
    bfsmMOTION motion;
    part.ComputeMotion(m_body, motion);
    EXPECT_NEAR(motion.translation.z, 2.0f, kTol);
    // The spring: this frame moves by the accumulator, then it gains.
    m_body.move.approachRate = 0.0f;
    m_body.move.configuredSpeed = 4.0f;
    m_body.move.limit = 100.0f;
    bfsmMOTION spring;
    part.ComputeMotion(m_body, spring);
    EXPECT_NEAR(spring.translation.z, 0.0f, kTol);
    EXPECT_NEAR(m_body.move.speedAccumulator.z, 4.0f, kTol);
}

TEST(MoverBank, BankedUpLeansIntoTheMovementUpToTheLimit)
{
    const m3dV up{0.0f, 1.0f, 0.0f};
    // The lean in degrees is the speed across the up axis times the factor, held to the limit: 0.1
    // in 0.1 s is 1 a second, times 20 gives 20, or 10 under the lower limit. A zero target up
    // yields a zero vector, not a default axis.
    const struct {
        m3dV targetUp, movement;
        float frameTime, limit, factor, wantX, wantY;
    } cases[] = {
        {up, {0.1f, 0.0f, 0.0f}, 0.1f, 30.0f, 20.0f, std::sin(20.0f * 0.0174533f), std::cos(20.0f * 0.0174533f)},
        {up, {0.1f, 0.0f, 0.0f}, 0.1f, 10.0f, 20.0f, std::sin(10.0f * 0.0174533f), std::cos(10.0f * 0.0174533f)},
        {up, {0.0f, 0.5f, 0.0f}, 0.1f, 30.0f, 20.0f, 0.0f, 1.0f},   // along the up: no lean
        {up, {0.1f, 0.0f, 0.0f}, 0.0f, 30.0f, 20.0f, 0.0f, 1.0f},   // a paused frame
        {{0.0f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}, 0.1f, 30.0f, 20.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const m3dV banked = bfsmBankedUp(c.targetUp, c.movement, c.frameTime, c.limit, c.factor);
        EXPECT_NEAR(banked.x, c.wantX, kTol) << c.limit << " " << c.frameTime;
        EXPECT_NEAR(banked.y, c.wantY, kTol) << c.limit << " " << c.frameTime;
    }
}

// The up axis after a frame's rotation.
m3dV TurnedUp(const m3dQUAT& q)
{
    m3dV out;
    q.Rotate({0.0f, 1.0f, 0.0f}, out);
    return out;
}

TEST_F(MoverParts, FlightBanksTheUpAxisIntoSidewaysMovement)
{
    // Flying +x at 10 a second, facing +z: the banked up leans 20 degrees
    // toward +x; the bank turns by 4 x 0.1 of it (8), at most bank speed x 0.1.
    m_body.move.goalPosition = {10.0f, 0.0f, 0.0f};
    // The flight covers 10 x 1 x 0.1 = 1 in the frame, a speed of 10; times the bank factor of 2
    // that is a lean of 20 degrees, under the limit of 30.
    m_body.move.approachRate = 1.0f;
    m_body.move.bankFactor = 2.0f;
    m_body.move.limit = 30.0f;
    m_body.move.targetUp = {0.0f, 1.0f, 0.0f};
    // The target is the present facing, so there is no turn about the up axis and any change of
    // that axis comes from the bank.
    m_body.move.targetForward = m_body.move.forward;
    for (const float bankSpeed : {50.0f, 1000.0f}) {
        m_body.move.bankSpeed = bankSpeed;
        bfsmCS_FLY part(m_source);
        bfsmMOTION motion;
        part.ComputeMotion(m_body, motion);
        // A bank speed of 50 allows 5 degrees in 0.1 s and cuts the wanted 8; 1000 allows 100 and
        // leaves the 8 alone.
        const float want = bankSpeed < 100.0f ? 5.0f : 8.0f;
        EXPECT_NEAR(TurnedUp(motion.rotation).x, std::sin(want * 0.0174533f), kTol) << bankSpeed;
    }
    // No flight translation (at the goal): no bank.
    m_body.move.goalPosition = m_body.move.position;
    bfsmCS_FLY part(m_source);
    bfsmMOTION still;
    part.ComputeMotion(m_body, still);
    EXPECT_NEAR(TurnedUp(still.rotation).x, 0.0f, kTol);
}

TEST_F(MoverParts, MiniFlightKeepsTheBankResultAndHonoursUpRotROnly)
{
    m_body.move.goalPosition = {10.0f, 0.0f, 0.0f};
    m_body.move.approachRate = 1.0f;
    m_body.move.bankFactor = 2.0f;
    m_body.move.limit = 30.0f;
    m_body.move.bankSpeed = 1000.0f;
    m_body.move.targetUp = {0.0f, 1.0f, 0.0f};
    m_body.move.targetForward = m_body.move.forward;
    m_body.move.move = {1.0f, 0.0f, 0.0f};
    bfsmCS_FLY_MINI part(m_source);
    bfsmMOTION motion;
    part.ComputeMotion(m_body, motion);
    // The bank result holds the full 20 degree lean, while the rotation makes only part of it in
    // one frame. The move vector does not enter: its extra speed of 1 would have made the lean 22
    // degrees.
    EXPECT_NEAR(m_body.move.bankResult.x, std::sin(20.0f * 0.0174533f), kTol);
    EXPECT_GT(TurnedUp(motion.rotation).x, 0.05f);
    // UP_ROT_RONLY: the bank result is still kept, the up axis does not bank.
    m_source.props.SetBool(Schema().upRotROnly, true);
    // Emptied first, so the check below can pass only if this call writes the bank result again.
    m_body.move.bankResult = {0.0f, 0.0f, 0.0f};
    bfsmMOTION kept;
    part.ComputeMotion(m_body, kept);
    // The sine of 20 degrees is 0.342, so 0.3 demands nearly the whole lean.
    EXPECT_GT(m_body.move.bankResult.x, 0.3f);
    EXPECT_NEAR(TurnedUp(kept.rotation).x, 0.0f, kTol);
    // A zero target up gives no banked up: the bank result is the target up.
    m_source.props.SetBool(Schema().upRotROnly, false);
    m_body.move.targetUp = {0.0f, 0.0f, 0.0f};
    part.ComputeMotion(m_body, kept);
    EXPECT_NEAR(m_body.move.bankResult.Length(), 0.0f, kTol);
}

// A part's set whose sequences carry template parameters.
class PROPS_SET final : public animPART_HOST_SET {
public:
    using animPART_HOST_SET::animPART_HOST_SET;
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override
    {
        // A sequence without an entry answers null; looking it up with find does not create one.
        const auto found = props.find(key.index);
        return found == props.end() ? nullptr : &found->second;
    }
    // Map entries keep their address when others are added, so the pointers handed out stay valid
    // and the test can compare them.
    std::map<int32_t, animSEQ_PROPS> props;
};

// The default source over a body whose animation part plays the skeleton
// fixture's "a" and "b" (whose root node is "ROOT") on one main layer.
TEST(MoverSource, TheMainLayerAnswersMarksLoopsUpAlignmentAndThePivot)
{
    // The kinds must be registered before the body is built, because the description below names
    // its part by kind.
    bfsmRegisterPartKinds();
    anim_test::SKELETON_FIXTURE skeleton({{"ROOT", -1}, {"hips", 0}, {"spine", 1}});
    auto* set = new PROPS_SET(skeleton.instance);
    anmAttachBodySet(skeleton.instance, set);
    {
        // One layer only, so index 0 in the play commands means this one.
        const std::string text = "LayerList = [ { Name = base; Type = MainMultiStitch } ]";
        psPARSER parser;
        psSECTION file;
        parser.Parse(text.data(), text.data() + text.size(), file);
        animLAYER_DESC_LIST layers;
        layers.Push(animReadLayerDesc(file.GetArray("LayerList").GetSection(0)));
        set->InitFromLayers(layers);
    }
    const objBODY_KEY a = set->FindKeyByName("a");
    const objBODY_KEY b = set->FindKeyByName("b");
    // A length of one second turns event frames into times directly: with 30 frames, frame 15 is
    // 0.5 s.
    for (const objBODY_KEY& key : {a, b})
        set->GetRange(key)->duration = 1.0f;
    for (const auto& [key, speed] : {std::pair{a, 2.0f}, std::pair{b, 4.0f}}) {
        animSEQ_PROPS& props = set->props[key.index];
        props.registry = &animTPL_FLAGS::Get();
        props.SetFloat(Schema().linearSpeed, speed);
    }
    // Only "a" is marked as a loop. "b" has the higher speed of 4 but no loop motion, so counting
    // it by mistake would raise the mixed speed.
    SetMotion(set->props[a.index], kLoop);

    propBODY_FSM_DESC desc;
    desc.parts.Set(dsSTRID("anim"), dsSTRID("main_anim"), dsSTRID("anim_simple"));
    bfsmBODY body(desc, nullptr);
    body.SetInstance(skeleton.instance);
    auto* part = dynamic_cast<bfsmANIM_SIMPLE*>(body.GetPart(bfsmPART_ANIM, 0));
    // The cast gives null for another kind of part, and the assertion ends the test before the
    // pointer is used.
    ASSERT_NE(part, nullptr);
    part->Attach(set);
    // Made before anything plays and kept to the end: the source looks at the layer at each call,
    // so the same object must give new answers as sequences start.
    const std::unique_ptr<bfsmMOVER_SOURCE> source = bfsmAnimMoverSource(body);

    // Nothing plays: no sequence, no loop speed, no up alignment.
    EXPECT_EQ(source->GetSequenceProps(), nullptr);
    EXPECT_EQ(source->GetLoopSpeed(), 0.0f);
    EXPECT_FALSE(source->AllowsUpAlignment());
    EXPECT_EQ(source->GetSecondMarkTime(), 0.0f);

    set->Apply(animCMD_PLAY(0, a, animPLAYBACK_CYCLE, 0.0f));
    uint32_t out = 0;
    // The answers are checked after an update, once the layer has worked on the play command.
    set->Update(0.1f, 1.0f, 0, out);
    // Compares addresses: the source must hand on the set's own record for "a", not a copy.
    EXPECT_EQ(source->GetSequenceProps(), &set->props[a.index]);
    EXPECT_NEAR(source->GetLoopSpeed(), 2.0f, kTol);
    EXPECT_TRUE(source->AllowsUpAlignment());
    // One event: no second mark; two: the second's time (frame 15 of 0-30 in 1 s).
    set->GetRange(a)->SetEvent(0, 5, "first");
    EXPECT_EQ(source->GetSecondMarkTime(), 0.0f);
    set->GetRange(a)->SetEvent(1, 15, "second");
    EXPECT_NEAR(source->GetSecondMarkTime(), 0.5f, kTol);
    // "b" is no loop: it adds nothing.
    set->Apply(animCMD_PLAY(0, b, animPLAYBACK_CYCLE, 0.0f));
    set->Update(0.1f, 1.0f, 0, out);
    // A mix of 2 and 4 could not fall below 2, so a lower value shows that "b" adds nothing. What
    // may remain of "a" during a change is left open.
    EXPECT_LT(source->GetLoopSpeed(), 2.0f - kTol);

    // The pivot is the node "ROOT" in the world.
    m3dMATR placed;
    placed.SetIdentity();
    placed.SetTranslation(5.0f, 0.0f, 2.0f);
    skeleton.instance->SetMatrix(placed);
    // Brings the nodes up to date with the new placement before the pivot is read; the point must
    // then include the instance's z of 2.
    skeleton.instance->Update(0xFFFFFFFFu);
    m3dV pivot;
    ASSERT_TRUE(source->GetPivotPoint(pivot));
    EXPECT_NEAR(pivot.z, 2.0f, kTol);
    // Takes the set off the instance while the skeleton, the body and the source still exist.
    anmAttachBodySet(skeleton.instance, nullptr);
}

TEST_F(MoverParts, TheSixKindsAreRegistered)
{
    // Makes this test independent of the others: the source test registers the kinds too, but it
    // need not have run before.
    bfsmRegisterPartKinds();
    for (const char* name : {"cs_phys", "cs_nophys", "cs_move_2_goal", "cs_fly", "cs_fly_mini", "cs_floor_move_player"})
        EXPECT_NE(bfsmPartKinds().movement.Find(dsSTRID(name)), nullptr) << name;
}

}   // namespace mover_parts_test
