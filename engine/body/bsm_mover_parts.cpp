/*
 * Computes how far a body moves and turns in one frame, from its move block and the animation it
 * is playing. A part's ComputeMotion fills a bfsmMOTION: the physical kinds first update a
 * velocity, then let RootMotion add root translation, turning, up alignment and the overridable
 * Integrate step, while the flying kinds steer straight at the goal and then bank. Animation data
 * reaches the parts through a bfsmMOVER_SOURCE, implemented here over the body's first animation
 * set. The move block is both input and output, so the order of reads and writes within a frame
 * matters. At the end, each kind is registered under the name that selects it.
 */
#include "engine/body/bsm_mover_parts.h"

#include <cmath>
#include <vector>

#include "engine/anim/anm_main_layer.h"
#include "engine/anim/anm_root_motion.h"
#include "engine/anim/anm_seq_cursor.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_anim_sample.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"

namespace {

constexpr float kMoverEps = 1e-6f;

// A null property set or a negative slot reads as false, so callers need no test of their own;
// SeqFloat gives 0 in the same cases.
bool SeqFlag(const animSEQ_PROPS* props, int32_t slot) { return props && slot >= 0 && props->values.GetBool(slot); }

float SeqFloat(const animSEQ_PROPS* props, int32_t slot)
{
    return props && slot >= 0 ? props->values.GetFloat(slot) : 0.0f;
}

// The MOTION value: its position among the values (1 UNDEFINED ... 5
// MOVE_2_AIM), 0 when unset or unknown.
int32_t SeqMotion(const animSEQ_PROPS* props)
{
    if (!props)
        return 0;
    // Entry 0 of schema.motion is the slot to read, and entries 1 to 5 are the byte values it is
    // compared with.
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    const uint8_t value = props->values.GetByte(schema.motion[0]);
    for (int32_t i = 1; i < 6; ++i)
        if (schema.motion[i] == value)
            return i;
    return 0;
}
// These are positions returned by SeqMotion, not the stored byte values, so they have to follow
// the order of schema.motion.
constexpr int32_t kMotionStart = 2;
constexpr int32_t kMotionLoop = 3;
constexpr int32_t kMotionStop = 4;

// Both sides are squared, which spares a square root: a vector counts as tiny when its length is
// below kMoverEps.
bool IsTiny(const m3dV& v) { return v.LengthSq() < kMoverEps * kMoverEps; }

m3dQUAT TurnAbout(float degrees, m3dV axis)
{
    // An axis without a direction leaves the identity, so callers can pass a degenerate axis and
    // get no turn.
    m3dQUAT q{1.0f, 0.0f, 0.0f, 0.0f};
    if (axis.Normalize())
        q.SetAxisAngleDeg(degrees, axis);
    return q;
}

// The signed angle times gain, never beyond the angle, limited to max.
float ProportionalStep(float angle, float gain, float max)
{
    // For an angle of 40 and a gain of 0.08 the step is 3.2 degrees; with max 1.8 it becomes 1.8.
    // A gain above 1, as a long frame can give, ends on the angle instead of swinging past it.
    float step = angle * gain;
    if (std::fabs(step) > std::fabs(angle))
        step = angle;
    return m3dClamp(-std::fabs(max), std::fabs(max), step);
}

}   // namespace

bfsmMOVER_TUNING& bfsmMoverTuning()
{
    // One instance serves all movers and is handed out by mutable reference, so a change shows in
    // the next motion any of them computes.
    static bfsmMOVER_TUNING tuning;
    return tuning;
}

float bfsmLoopSpeed(const bfsmLOOP_MIX* mixes, int32_t count)
{
    // The sum is not divided by the total weight. Two loops of speed 2 and 4 at weight 0.5 and
    // factor 1 give 3; a loop of speed 4 fading in at weight 0.25 over a start sequence gives 1,
    // as sequences that are not loops add nothing.
    const int32_t speed = animTPL_FLAGS::Get().linearSpeed;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        if (SeqMotion(mixes[i].props) == kMotionLoop)
            sum += SeqFloat(mixes[i].props, speed) * mixes[i].weight * mixes[i].factor;
    return sum;
}

// --- the base --------------------------------------------------------------------------

void bfsmCS_PART::ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation)
{
    // Turns forward towards targetForward about the up axis and multiplies that turn into the
    // rotation passed in. The speed comes from the sequence's turn speed times the play rate, in
    // degrees per second.
    bfsmMOVE_BLOCK& B = body.move;
    const bfsmMOVER_TUNING& tuning = bfsmMoverTuning();
    const float dt = B.frameTime;
    float speed = SeqFloat(m_owner->GetSequenceProps(), animTPL_FLAGS::Get().turnSpeed) * m_owner->GetPlayRate();
    // A sequence without a turn speed, or one played at rate 0, would otherwise leave the body
    // unable to turn.
    if (speed < kMoverEps)
        speed = 90.0f;
    speed *= B.turnScale;
    // The turn from the reference direction to forward, spread over this frame, replaces the speed
    // found above, turnScale included. Without frame time there is nothing to divide by and the
    // earlier speed stands.
    if (B.flags2 & bfsmMOVE2_TURN_FROM_REFERENCE) {
        const float angle = m3dV::AngleDeg(B.referenceDirection, B.forward);
        if (angle > kMoverEps && dt > kMoverEps)
            speed = angle / dt;
    }
    // A target within 5 degrees of the up axis, either way, has hardly any heading, so the
    // rotation gathered so far is reset to the identity.
    const float fromUp = m3dV::AngleDeg(B.targetForward, B.up);
    if (fromUp < 5.0f || fromUp > 175.0f)
        rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    const float angle = m3dV::SignedAngleAroundAxisDeg(B.forward, B.targetForward, B.up);
    float step;
    if (tuning.smoothTurning || (B.flags2 & bfsmMOVE2_SMOOTH_TURN)) {
        // The gain grows with the turn speed and stops at 20 per second. At 90 degrees per second
        // it is 1.8, so with dt 0.02 the step is 3.6 percent of the remaining angle, which eases
        // the turn out near its end.
        const float gain = m3dClamp(0.0f, 20.0f, speed / 1000.0f * 20.0f);
        step = ProportionalStep(angle, gain * dt, tuning.maxTurnStep);
    } else {
        // The constant-speed turn: 90 degrees per second at dt 0.02 allows 1.8 degrees a frame,
        // and a smaller remaining angle is closed at once.
        step = m3dClamp(-speed * dt, speed * dt, angle);
    }
    if (!IsTiny(B.up))
        rotation.MulInPlace(TurnAbout(step, B.up));
}

void bfsmCS_PART::Integrate(bfsmBODY_DATA& body, const m3dV& position, m3dV& out)
{
    // Here position is the translation gathered so far this frame, not a place in the world;
    // RootMotion passes motion.translation.
    const bfsmMOVE_BLOCK& B = body.move;
    out = position + m_owner->GetMoveVelocity(body) * (B.frameTime * B.movementScale * B.integrationScale);
}

bool bfsmCS_PART::CheckPivot(bfsmBODY_DATA& body, bool& pivotWanted, m3dV& pivot)
{
    // The result and pivotWanted answer different questions. False means a pivot was called for
    // but could not be found, and RootMotion then holds back the turn; true with pivotWanted false
    // is the ordinary case of no pivot.
    pivotWanted = false;
    const bfsmMOVE_BLOCK& B = body.move;
    if ((B.motionFlags & bfsmMOVE_PIVOT) && !(B.flags2 & bfsmMOVE2_FREE_ROTATION) &&
        SeqMotion(m_owner->GetSequenceProps()) == kMotionLoop) {
        if (!m_owner->GetPivotPoint(pivot))
            return false;
        pivotWanted = true;
    }
    return true;
}

void bfsmCS_PART::RootMotion(bfsmBODY_DATA& body, bfsmMOTION& motion)
{
    // The shared core of the animated motion. Translation starts as the scaled root movement, then
    // come the turn, the up alignment, the Integrate step and last the pivot correction, which
    // needs the finished rotation.
    bfsmMOVE_BLOCK& B = body.move;
    if (B.motionFlags & bfsmMOVE_ROOT_OFF)
        return;
    motion.translation = m_owner->GetRootTranslation() * B.rootScale;
    const animSEQ_PROPS* props = m_owner->GetSequenceProps();
    if (!props)
        return;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    // The sequence's root velocity is published for two readers: keptVelocity when the sequence
    // asks to keep its speed, rootVelocity when the body's flag asks for it. The one not asked for
    // is zeroed, so no value from an earlier sequence lingers.
    const bool keep = SeqFlag(props, schema.keepLinSpeed);
    const bool asVelocity = (B.flags2 & bfsmMOVE2_ROOT_AS_VELOCITY) != 0;
    m3dV velocity{0.0f, 0.0f, 0.0f};
    if (keep || asVelocity)
        velocity = m_owner->ToWorld(m_owner->GetSequenceRootVelocity() * B.rootScale);
    B.keptVelocity = keep ? velocity : m3dV{0.0f, 0.0f, 0.0f};
    B.rootVelocity = asVelocity ? velocity : m3dV{0.0f, 0.0f, 0.0f};

    bool pivotWanted = false;
    m3dV pivot{0.0f, 0.0f, 0.0f};
    const bool pivotOk = CheckPivot(body, pivotWanted, pivot);
    const float mark = m_owner->GetSecondMarkTime();
    // A start sequence holds the turn back until its second mark has passed: with the mark at 0.4
    // and the time at 0.3 the body does not turn yet. A mark of 0 means there is nothing to wait
    // for. The free-rotation flag below overrides all of these conditions.
    bool rotate = pivotOk && !SeqFlag(props, schema.rotROnly) &&
                  (SeqMotion(props) != kMotionStart || !(mark > kMoverEps) || !(mark > m_owner->GetTime()));
    if (rotate || (B.flags2 & bfsmMOVE2_FREE_ROTATION)) {
        m3dQUAT turn{1.0f, 0.0f, 0.0f, 0.0f};
        ComputeRotation(body, turn);
        motion.rotation.MulInPlace(turn);
    }

    if (!(B.motionFlags & bfsmMOVE_UP_ALIGN_OFF) &&
        (!SeqFlag(props, schema.upRotROnly) || (SeqFlag(props, schema.upRotByAf) && m_owner->AllowsUpAlignment()))) {
        const float angle = m3dV::AngleDeg(B.up, B.targetUp);
        if (angle > kMoverEps) {
            m3dV axis = m3dV::Cross(B.up, B.targetUp);
            // When up and its target are opposite, their cross product vanishes although the angle
            // is 180 degrees, so the move direction serves as the axis.
            if (IsTiny(axis))
                axis = B.move;
            // The rate grows with the error: 90 degrees off gives 90 / 180 x 720 + 10 = 370
            // degrees per second, or 7.4 degrees at dt 0.02. The constant 10 lets the last small
            // angle close in finite time.
            const float max = (std::fabs(angle) / 180.0f * 720.0f + 10.0f) * B.frameTime;
            motion.rotation.MulInPlace(TurnAbout(m3dMin(angle, max), axis));
        }
    }

    if (SeqFlag(props, schema.posROnly))
        return;
    m3dV moved;
    // Integrate is virtual, so the floor-walking kind replaces the step at this point. A separate
    // output keeps the input intact while it is being computed.
    Integrate(body, motion.translation, moved);
    motion.translation = moved;
    if (pivotWanted) {
        // Turning about the pivot equals turning about the body's origin and then shifting by what
        // the pivot offset lost. With an offset of (1, 0, 0) turned into (0, 0, 1) the shift is
        // (1, 0, -1), which puts the pivot back where it was.
        const m3dV offset = pivot - B.position;
        m3dV turned;
        motion.rotation.Rotate(offset, turned);
        motion.translation += offset - turned;
    }
}

// --- the physical kinds ----------------------------------------------------------------

void bfsmCS_PHYS::ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion)
{
    bfsmMOVE_BLOCK& B = body.move;
    // On the first frame after a resume the velocity left in the move block is taken over. This
    // has to come before RootMotion, which overwrites both keptVelocity and rootVelocity.
    if (resume) {
        B.speedAccumulator += B.keptVelocity;
        if (!(B.flags2 & bfsmMOVE2_ROOT_AS_VELOCITY))
            B.speedAccumulator += B.rootVelocity;
    }
    UpdateVelocity(body);
    RootMotion(body, motion);
    motion.translation += velocity * B.frameTime;
    // Replaces what RootMotion stored, so that a physical part resuming later starts from the
    // velocity actually used here.
    B.keptVelocity = velocity;
    // Cleared last because UpdateVelocity skips its stuck test while resume is set.
    resume = false;
}

void bfsmCS_PHYS::Reset()
{
    // Starting from the present position keeps the next stuck test from measuring a distance
    // covered before the reset.
    previousPosition = GetOwner().GetPosition();
    velocity = integrated = {0.0f, 0.0f, 0.0f};
}

void bfsmCS_PHYS::UpdateVelocity(bfsmBODY_DATA& body)
{
    const bfsmMOVE_BLOCK& B = body.move;
    const float dt = B.frameTime;
    // The speed accumulator is a change of velocity and goes in whole; accelerations are scaled by
    // the frame time.
    integrated += B.speedAccumulator + B.accelAccumulator * dt;
    const bool frozen = (B.motionFlags & bfsmMOVE_FROZEN) != 0;
    if (frozen || (B.flags2 & bfsmMOVE2_VELOCITY_FROZEN))
        integrated = {0.0f, 0.0f, 0.0f};
    else if (!(B.motionFlags & bfsmMOVE_DRIVE_OFF))
        integrated += B.driveAcceleration * dt;
    const bool driven = !IsTiny(B.driveAcceleration);
    // Damping acts while there is no drive acceleration. With damping 2 and dt 0.02 the velocity
    // loses 4 percent a frame.
    if (!driven)
        integrated -= integrated * (B.damping * dt);
    // No maximum (0, as the record starts) limits nothing: a body nothing
    // gave a maximum would otherwise never move by its own velocity.
    const bool limited = B.maxSpeed > 0.0f;
    if (limited)
        integrated.ClampLength(B.maxSpeed);
    // The carried velocity, such as a jump's, stays outside the integrated one: it is not damped,
    // and freezing does not remove it. The sum is limited again because two parts within the
    // maximum can exceed it together.
    velocity = integrated + B.carriedVelocity;
    if (limited)
        velocity.ClampLength(B.maxSpeed);

    // The stuck test: pushing on while the body moves much less than its
    // velocity says. A paused frame (no time) tells nothing.
    stuck = false;
    if (driven && !frozen && !resume && dt >= kMoverEps && (B.motionFlags & bfsmMOVE_STUCK_TEST)) {
        const float speed = (B.position - previousPosition).Length() / dt;
        const float length = velocity.Length();
        // With a velocity of 5 and a body that moved 0.02 in 0.02 s, the real speed is 1, and 5 >
        // 1 + 1 marks it stuck. The integrated velocity is cut to length 3, so pushing against an
        // obstacle does not build up speed; the velocity of this frame is left as it is.
        if (length > 3.0f && integrated.Length() > 3.0f && length > speed + 1.0f) {
            integrated.NormalizeOrUp();
            integrated *= 3.0f;
            stuck = true;
        }
    }
    previousPosition = B.position;
}

void bfsmCS_MOVE_2_GOAL::ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion)
{
    bfsmCS_PHYS::ComputeMotion(body, motion);
    bfsmMOVE_BLOCK& B = body.move;
    // The goal bits describe this frame alone, so they are cleared even when the part returns
    // early for want of a goal.
    B.flags2 &= ~uint32_t(bfsmMOVE2_GOAL_BITS);
    if (!(B.motionFlags & bfsmMOVE_GOAL) || (B.motionFlags & bfsmMOVE_PIVOT))
        return;
    m3dV D = B.up;
    D.Normalize();
    const m3dV S = B.goalPosition - B.position;
    // Removes the part of the way that lies along up, leaving the distance across the floor; a
    // goal straight overhead has a distance of 0.
    const m3dV L = S - D * m3dV::Dot(S, D);
    const float u = L.Length();
    const bool stop = SeqMotion(GetOwner().GetSequenceProps()) == kMotionStop;
    if (!stop && u < B.goalTolerance)
        B.flags2 |= bfsmMOVE2_GOAL_NEAR;
    // Seen is the normal state and is withdrawn just for a stop sequence that is still outside the
    // tolerance. Within 0.05 of the goal the exact bit is set as well, and the translation becomes
    // the remaining way itself.
    B.flags2 |= bfsmMOVE2_GOAL_SEEN;
    if (u < 0.05f)
        B.flags2 |= bfsmMOVE2_GOAL_EXACT | bfsmMOVE2_GOAL_SEEN;
    else if (stop && u > B.goalTolerance)
        B.flags2 &= ~uint32_t(bfsmMOVE2_GOAL_SEEN);
    if (B.flags2 & bfsmMOVE2_GOAL_EXACT) {
        motion.translation = L;
    } else if (u < kMoverEps) {
        motion.translation = {0.0f, 0.0f, 0.0f};
    } else {
        // Keeps the length of the animated step but points it at the goal, and shortens it to the
        // remaining distance: a step of 0.3 with 0.2 to go becomes 0.2.
        motion.translation = L * (m3dMin(u, motion.translation.Length()) / u);
    }
    motion.translation += velocity * B.frameTime;
}

void bfsmCS_FLOOR_MOVE_PLAYER::Integrate(bfsmBODY_DATA& body, const m3dV& position, m3dV& out)
{
    const bfsmMOVE_BLOCK& B = body.move;
    // A walk goes along the floor: the goal's height above or below the
    // character (an AI's move points lie above the floor) is not walked,
    // else a character without a collision part would rise into the air.
    // The projection divides by up's squared length rather than using a
    // normalised up, whose estimated length would leave a sliver of the
    // height to walk; less than a millimetre along the floor is nothing.
    const m3dV& up = B.up;
    m3dV toGoal = B.goalPosition - B.position;
    const float upSq = up.LengthSq();
    if (upSq > 1e-12f)
        toGoal -= up * (m3dV::Dot(toGoal, up) / upSq);
    // A step never passes the goal: a walk whose last step would go beyond
    // it ends on it, rather than stepping across it and back every frame
    // (its floor state waits for it to arrive to end the walk).
    constexpr float kFloorWalkMinSq = 1e-6f;
    // Measured before Normalize turns toGoal into a unit vector, as the step limit below needs the
    // real distance.
    const float remaining = toGoal.Length();
    if (SeqMotion(GetOwner().GetSequenceProps()) == kMotionLoop && toGoal.LengthSq() > kFloorWalkMinSq &&
        toGoal.Normalize()) {
        const float speed = GetOwner().GetLoopSpeed();
        // A loop speed of 2 at dt 0.02 with scales of 1 gives a step of 0.04; with 0.03 remaining
        // the walk ends on the goal. Sequences that are not loops fall through to the base step.
        const float step = speed * B.frameTime * GetOwner().GetMeanScale() * B.movementScale;
        out = position + toGoal * (step > remaining ? remaining : step);
        return;
    }
    bfsmCS_PART::Integrate(body, position, out);
}

// --- flight ----------------------------------------------------------------------------

m3dV bfsmBankedUp(const m3dV& targetUp, const m3dV& movement, float frameTime, float limit, float bankFactor)
{
    // A zero result means that targetUp has no direction; callers test for it with IsTiny. Without
    // frame time or sideways movement the normalised up comes back unbanked.
    m3dV up = targetUp;
    if (!up.Normalize())
        return {0.0f, 0.0f, 0.0f};
    if (frameTime < kMoverEps)
        return up;
    // Lean grows with speed. A movement of 0.2 in 0.02 s is a speed of 10, and a bankFactor of 3
    // makes that 30 degrees; a limit of 20 would hold it at 20. The cap of 89 keeps the up axis
    // from tipping flat, and a negative limit counts as 0.
    const float lean = m3dClamp(0.0f, m3dMin(m3dMax(limit, 0.0f), 89.0f), movement.Length() / frameTime * bankFactor);
    const m3dV axis = m3dV::Cross(up, movement);
    if (lean < kMoverEps || IsTiny(axis))
        return up;
    m3dV out;
    TurnAbout(lean, axis).Rotate(up, out);
    return out;
}

m3dQUAT bfsmCS_FLY::BankTurn(const bfsmMOVE_BLOCK& B, const m3dV& banked)
{
    const float dt = B.frameTime;
    if (IsTiny(banked))
        return {1.0f, 0.0f, 0.0f, 0.0f};
    const float angle = m3dV::SignedAngleAroundAxisDeg(B.up, banked, B.forward);
    // Closes 4 x dt of the roll angle, 8 percent at dt 0.02, but no more than bankSpeed allows.
    return TurnAbout(ProportionalStep(angle, 4.0f * dt, B.bankSpeed * dt), B.forward);
}

void bfsmCS_FLY::ComputeMotion(bfsmBODY_DATA& body, bfsmMOTION& motion)
{
    bfsmMOVE_BLOCK& B = body.move;
    const float dt = B.frameTime;
    const animSEQ_PROPS* props = GetOwner().GetSequenceProps();
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    m3dV S = B.goalPosition - B.position;
    const float distance = S.Length();
    if (!SeqFlag(props, schema.posROnly) && S.Normalize()) {
        if (B.approachRate > kMoverEps) {
            // The proportional approach slows down by itself near the goal. At distance 10, rate 2
            // and dt 0.02 the step is 0.4; the second bound keeps a long frame from passing the
            // goal.
            const float step = m3dMin(m3dMin(distance * B.approachRate * dt, distance), bfsmMoverTuning().maxFlyStep);
            motion.translation = S * step;
        } else {
            // The speed accumulator acts as the flight velocity that lasts from frame to frame. It
            // is pulled towards configuredSpeed along the line to the goal, and the move uses its
            // value from before this frame's acceleration.
            m3dV accel = (S * B.configuredSpeed - B.speedAccumulator) * 10.0f;
            accel.ClampLength(B.limit);
            motion.translation = B.speedAccumulator * dt;
            B.speedAccumulator += accel * dt;
        }
    }
    // Stored before ComputeRotation, which banks by it, and before the root translation is added,
    // so movement from the animation does not tilt the body.
    m_flight = motion.translation;
    if (!SeqFlag(props, schema.rotROnly))
        ComputeRotation(body, motion.rotation);
    motion.translation += GetOwner().GetRootTranslation() * B.rootScale;
}

void bfsmCS_FLY::ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation)
{
    const bfsmMOVE_BLOCK& B = body.move;
    const float dt = B.frameTime;
    float speed = SeqFloat(GetOwner().GetSequenceProps(), animTPL_FLAGS::Get().turnSpeed) * GetOwner().GetPlayRate();
    if (speed < kMoverEps)
        speed = bfsmMoverTuning().flyTurnSpeed;
    const float angle = m3dV::SignedAngleAroundAxisDeg(B.forward, B.targetForward, B.up);
    rotation.MulInPlace(TurnAbout(ProportionalStep(angle, 4.0f * dt, speed * dt), B.up));
    // A hovering body has no direction to lean into, so it keeps its roll.
    if (IsTiny(m_flight))
        return;
    rotation.MulInPlace(BankTurn(B, bfsmBankedUp(B.targetUp, m_flight, dt, B.limit, B.bankFactor)));
}

void bfsmCS_FLY_MINI::ComputeRotation(bfsmBODY_DATA& body, m3dQUAT& rotation)
{
    bfsmMOVE_BLOCK& B = body.move;
    const bfsmMOVER_TUNING& tuning = bfsmMoverTuning();
    const float dt = B.frameTime;
    float speed = SeqFloat(GetOwner().GetSequenceProps(), animTPL_FLAGS::Get().turnSpeed) * GetOwner().GetPlayRate();
    if (speed < kMoverEps)
        speed = tuning.flyTurnSpeed;
    // The inner maximum keeps the upper bound from falling below the lower one when maxFlyAngle is
    // under 30. The resulting angle tilts targetUp about the move axis and gives the direction
    // that forward is pitched to.
    const float d = m3dClamp(30.0f, m3dMax(30.0f, tuning.maxFlyAngle),
                             std::fabs(m3dV::SignedAngleAroundAxisDeg(B.targetUp, B.targetForward, B.move)));
    m3dV T;
    TurnAbout(d, B.move).Rotate(B.targetUp, T);
    const float lean = m3dV::AngleDeg(B.targetForward, B.targetUp);
    m3dQUAT turn{1.0f, 0.0f, 0.0f, 0.0f};
    // Close to the up axis, or beyond maxFlyAngle from it, the yaw is left out and just the pitch
    // is applied.
    if (lean > 10.0f && lean < tuning.maxFlyAngle) {
        const float yaw = m3dV::SignedAngleAroundAxisDeg(B.forward, B.targetForward, B.targetUp);
        turn = TurnAbout(ProportionalStep(yaw, 4.0f * dt, speed * dt), B.targetUp);
    }
    const float pitch = m3dV::SignedAngleAroundAxisDeg(B.forward, T, B.move);
    turn.MulInPlace(TurnAbout(ProportionalStep(pitch, 4.0f * dt, speed * dt), B.move));
    rotation.MulInPlace(turn);
    if (IsTiny(m_flight))
        return;
    const m3dV banked = bfsmBankedUp(B.targetUp, m_flight, dt, B.limit, B.bankFactor);
    // Stored before the flag test, so bankResult stays current even for sequences that forbid the
    // roll.
    B.bankResult = IsTiny(banked) ? B.targetUp : banked;
    if (SeqFlag(GetOwner().GetSequenceProps(), animTPL_FLAGS::Get().upRotROnly))
        return;
    rotation.MulInPlace(BankTurn(B, B.bankResult));
}

// --- the source over the animation part --------------------------------------------------

namespace {

// Visits the sequences mixed on the main layer: each leaf's template
// parameters, its weight and its play rate.
class LOOP_VISITOR final : public animLAYER_VISITOR {
public:
    explicit LOOP_VISITOR(const objBODY_SET& set) : m_set(set) {}
    void AddWeight(float) override {}
    void Visit(const animSEQ_CURSOR& state, float weight) override
    {
        // The play rate becomes the factor in bfsmLoopSpeed, so a loop played at double rate
        // counts with double speed. Cursors not bound to a sequence are left out.
        if (state.IsBound())
            mixes.push_back({m_set.GetTemplateProps(state.handle), weight, state.playRate});
    }
    std::vector<bfsmLOOP_MIX> mixes;

private:
    // Held by reference, so the visitor must not outlive the set; GetLoopSpeed uses it as a local.
    const objBODY_SET& m_set;
};

class ANIM_SOURCE final : public bfsmMOVER_SOURCE {
public:
    explicit ANIM_SOURCE(const bfsmBODY& body) : m_body(body) {}

    m3dV GetRootTranslation() const override
    {
        objINSTANCE* instance = m_body.GetInstance();
        m3dXFORM delta;
        if (!instance || !animGetWorldRootDelta(*instance, delta))
            return {0.0f, 0.0f, 0.0f};
        return delta.pos;
    }
    const animSEQ_PROPS* GetSequenceProps() const override
    {
        const objBODY_SET* set = Set();
        return set ? set->GetTemplateProps(set->GetPartKey(0)) : nullptr;
    }
    m3dV GetSequenceRootVelocity() const override
    {
        m3dV out{0.0f, 0.0f, 0.0f};
        const objBODY_SET* set = Set();
        if (!set || !animGetRootSpeed(*set, out))
            return {0.0f, 0.0f, 0.0f};
        return out;
    }
    m3dV ToWorld(const m3dV& direction) const override { return m_body.DirectionToWorld(direction); }
    float GetPlayRate() const override { return m_body.state.scale[0] * m_body.state.scale[1]; }
    float GetTime() const override
    {
        const objBODY_SET* set = Set();
        return set ? set->GetPartTime(0) : 0.0f;
    }
    float GetSecondMarkTime() const override
    {
        const objBODY_SET* set = Set();
        const m3dANIM_RANGE* range = set ? set->GetSequence(set->GetPartKey(0)) : nullptr;
        // Event index 1 is the second mark. Returning 0 when there are fewer than two lets a start
        // sequence turn from its first frame in RootMotion.
        return range && range->events.Count() >= 2 ? range->GetEventTime(1) : 0.0f;
    }
    bool AllowsUpAlignment() const override
    {
        const animTREE_LAYER* main = MainLayer();
        const animSEQ_CURSOR* current = main ? main->GetCurrentSeqState() : nullptr;
        // Equal pointers mean the layer's current sequence is also its sequence state; RootMotion
        // asks this for sequences flagged upRotByAf.
        return current && current == main->GetSeqState();
    }
    bool GetPivotPoint(m3dV& out) const override
    {
        objINSTANCE* instance = m_body.GetInstance();
        m3dOBJECT* root = instance && instance->root ? m3dOBJECT::FindByName(instance->root, "ROOT") : nullptr;
        if (!root)
            return false;
        // The world matrix is brought up to date first, since row 3 is read from it directly as
        // the pivot's position.
        root->UpdateWorldMatrix();
        const m3dMATR& world = root->GetWorld();
        out = {world.m[3][0], world.m[3][1], world.m[3][2]};
        return true;
    }
    m3dV GetMoveVelocity(const bfsmBODY_DATA& body) const override { return body.move.move; }
    float GetLoopSpeed() const override
    {
        const animTREE_LAYER* main = MainLayer();
        if (!main)
            return 0.0f;
        // Set() can be dereferenced here because MainLayer returns null without a set.
        LOOP_VISITOR visitor(*Set());
        main->Visit(visitor);
        return bfsmLoopSpeed(visitor.mixes.data(), int32_t(visitor.mixes.size()));
    }
    float GetMeanScale() const override
    {
        objINSTANCE* instance = m_body.GetInstance();
        if (!instance)
            return 1.0f;
        const m3dV s = instance->GetScale();
        return (s.x + s.y + s.z) / 3.0f;
    }
    m3dV GetPosition() const override
    {
        objINSTANCE* instance = m_body.GetInstance();
        if (!instance)
            return m_body.state.move.position;
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        return {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    }

private:
    const animTREE_LAYER* MainLayer() const
    {
        const objBODY_SET* set = Set();
        // Part 0 may be of another type; the cast then gives null, and the callers fall back to a
        // speed of 0 or to no up alignment.
        return set ? dynamic_cast<const animTREE_LAYER*>(set->GetPart(0)) : nullptr;
    }
    const objBODY_SET* Set() const { return bfsmFirstAnimSet(m_body); }

    // The source keeps a reference and owns nothing, so the body has to outlive each part made for
    // it.
    const bfsmBODY& m_body;
};

template <class PART>
class MOVER_FACTORY final : public bfsmPART_FACTORY<bfsmPART> {
public:
    std::unique_ptr<bfsmPART> Create(bfsmBODY& body) const override
    {
        // Each part receives its own source, handed over as a unique_ptr.
        return std::make_unique<PART>(bfsmAnimMoverSource(body));
    }
};

}   // namespace

std::unique_ptr<bfsmMOVER_SOURCE> bfsmAnimMoverSource(const bfsmBODY& body)
{
    return std::make_unique<ANIM_SOURCE>(body);
}

void bfsmRegisterMoverKinds()
{
    auto& table = bfsmPartKinds().movement;
    // The strings are the lookup keys for the kinds, so renaming one breaks whatever asks for it
    // by the old name.
    table.RegisterPartFactory<MOVER_FACTORY<bfsmCS_PHYS>>(dsSTRID("cs_phys"));
    table.RegisterPartFactory<MOVER_FACTORY<bfsmCS_NOPHYS>>(dsSTRID("cs_nophys"));
    table.RegisterPartFactory<MOVER_FACTORY<bfsmCS_MOVE_2_GOAL>>(dsSTRID("cs_move_2_goal"));
    table.RegisterPartFactory<MOVER_FACTORY<bfsmCS_FLY>>(dsSTRID("cs_fly"));
    table.RegisterPartFactory<MOVER_FACTORY<bfsmCS_FLY_MINI>>(dsSTRID("cs_fly_mini"));
    table.RegisterPartFactory<MOVER_FACTORY<bfsmCS_FLOOR_MOVE_PLAYER>>(dsSTRID("cs_floor_move_player"));
}
