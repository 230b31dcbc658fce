/*
 * Steers a character's motion of the frame toward a target or along a segment by rewriting the
 * delta in place. One delta passes through the controllers in list order, so a later one works on
 * what the earlier ones left. The target controller remembers the target's last pose, to tell how
 * the target itself moved, and a tracked frame that may differ from the body's; it picks its
 * direct or tracked path anew on each update. The segment controller works from the body's frame,
 * and its Update leaves behind the blocked flags and the zone that AllowedMoves reports later.
 */
#include "engine/body/bsm_motion_ctrl.h"

#include <algorithm>
#include <cmath>

#include "engine/obj/obj_instance.h"

namespace {

m3dV MotionRow(const m3dMATR& m, int r) { return m3dV{m.m[r][0], m.m[r][1], m.m[r][2]}; }

void MotionSetRow(m3dMATR& m, int r, const m3dV& v)
{
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

// The matrix moved by the delta: its position by the translation, its
// axes turned by the rotation.
void MotionAdvance(m3dMATR& m, const navMOTION& delta)
{
    // Position and axes are handled apart: the rotation turns the axes in place and does not swing
    // the position around the origin.
    MotionSetRow(m, 3, MotionRow(m, 3) + delta.position);
    for (int r = 0; r < 3; ++r) {
        m3dV turned;
        delta.rotation.Rotate(MotionRow(m, r), turned);
        MotionSetRow(m, r, turned);
    }
}

// A turn of `from` toward `to` about the unit axis: the angle times
// `fraction`, at most `limit` degrees (the identity when either is zero).
m3dQUAT MotionTurn(const m3dV& from, const m3dV& to, const m3dV& axis, float fraction, float limit)
{
    m3dQUAT turn{1.0f, 0.0f, 0.0f, 0.0f};
    turn.SetArcAroundAxisScaled(from, to, axis, fraction, limit, 0.0f);
    return turn;
}

}   // namespace

void bodyRunMotionControllers(const std::vector<std::shared_ptr<bodyMOTION_CTRL>>& controllers,
                              const bodyMOTION_STATE& state, navMOTION& delta)
{
    // The result of Update is ignored, so a controller that cannot work does not stop the ones
    // after it. Update must not add to or remove from this vector while the loop walks it.
    for (const std::shared_ptr<bodyMOTION_CTRL>& controller : controllers)
        if (controller && !controller->IsDisabled())
            controller->Update(state, delta);
}

// --- bodyMOVE_TO_TARGET -------------------------------------------------------------------------

bodyMOVE_TO_TARGET::bodyMOVE_TO_TARGET(const gsOBJ_PATH& target, uint32_t mode, float turnSpeed, float moveSpeed,
                                       objINSTANCE* character)
    : m_target(target), m_mode(mode), m_turnSpeed(turnSpeed), m_moveSpeed(moveSpeed)
{
    Init(character);
}

bodyMOVE_TO_TARGET::bodyMOVE_TO_TARGET(const bodyMOVE_TO_TARGET_PARAMS& params)
    : turnMin(params.turnMin), turnAngleRange(params.turnAngleRange), moveMin(params.moveMin),
      moveDistRange(params.moveDistRange), m_target(params.target), m_mode(params.mode), m_turnSpeed(params.turnSpeed),
      m_moveSpeed(params.moveSpeed)
{
    Init(params.entity);
}

void bodyMOVE_TO_TARGET::Init(objINSTANCE* character)
{
    m_tracked.SetIdentity();
    if (character)
        character->GetMatrix(m_tracked);
    // The starting pose is the baseline for the target's motion, so the first tracked update
    // counts only what the target did after construction.
    m3dMATR target;
    if (GetTargetMatrix(target))
        m_lastTargetPose = navMotionOfMatrix(target);
}

bool bodyMOVE_TO_TARGET::GetTargetMatrix(m3dMATR& out)
{
    return m_target.GetKind() != gsOBJ_PATH::KIND_NONE && m_target.GetMatrix(out);
}

void bodyMOVE_TO_TARGET::SetTarget(const gsOBJ_PATH& target)
{
    m_target = target;
    // The baseline moves to the new target at once. Otherwise a switch from a target at x = 0 to
    // one at x = 10 would look like a move of 10 and drag the tracked frame along.
    m3dMATR matrix;
    if (GetTargetMatrix(matrix))
        m_lastTargetPose = navMotionOfMatrix(matrix);
}

bool bodyMOVE_TO_TARGET::HasValidTarget()
{
    // Asks only whether the object behind the path is alive; no matrix is read, so GetTargetMatrix
    // can still fail after a true here.
    switch (m_target.GetKind()) {
    case gsOBJ_PATH::KIND_NONE: return false;
    case gsOBJ_PATH::KIND_INSTANCE:
    case gsOBJ_PATH::KIND_INSTANCE_OFFSET: return m_target.IsInstanceAlive();
    case gsOBJ_PATH::KIND_NODE:
    case gsOBJ_PATH::KIND_NODE_OFFSET: return m_target.IsNodeAlive();
    default: return true;
    }
}

void bodyMOVE_TO_TARGET::SetTrackedMatrix(const m3dMATR& matrix)
{
    // A new matrix restarts the approach. This is the one place that lifts a Freeze or clears the
    // arrival, which otherwise stays set once reached.
    m_tracked = matrix;
    m_frozen = false;
    m_arrived = false;
}

void bodyMOVE_TO_TARGET::SetPlane(const m3dV* normal)
{
    m3dMATR target;
    // The target's up axis is sampled once, here, and does not follow a later tilt of the target.
    // With null and no readable target, the Y axis serves.
    m3dV n = normal ? *normal : (GetTargetMatrix(target) ? MotionRow(target, 1) : m3dV{0.0f, 1.0f, 0.0f});
    // A normal of no length leaves the earlier plane setting in force.
    if (!n.Normalize())
        return;
    m_planeNormal = n;
    m_usePlane = true;
}

bool bodyMOVE_TO_TARGET::Update(const bodyMOTION_STATE& state, navMOTION& delta)
{
    // The delta passes through unchanged during the delay. With a delay of 0.05 and dt 0.02, the
    // updates at 0, 0.02 and 0.04 are skipped and the fourth, at 0.06, acts. The target's pose is
    // not sampled meanwhile, so the first tracked update takes in all its motion since the
    // baseline.
    if (m_elapsed < delay) {
        m_elapsed += state.dt;
        return true;
    }
    // Written as a negation so that a NaN dt is turned away along with zero and negative ones.
    if (!(state.dt > 0.0f))
        return true;
    if (state.mode[0] == 3 || (m_mode & DIRECT))
        return UpdateDirect(state, delta);
    UpdateTracked(state, delta);
    return true;
}

bool bodyMOVE_TO_TARGET::UpdateDirect(const bodyMOTION_STATE& state, navMOTION& delta)
{
    m3dMATR target;
    // Nothing has been written to the delta yet, so a failure leaves it as it came.
    if (!GetTargetMatrix(target))
        return false;
    const m3dV position = MotionRow(state.frame, 3);
    const m3dV offset = MotionRow(target, 3) - position;
    const float distance = offset.Length();
    if (distance < arriveDistance)
        m_arrived = true;
    delta.position = navApproachStep(offset, navApproachSpeed(state.speed, distance, state.dt), state.dt,
                                     state.motion.position.Length());
    // Arrival is tested again with the step taken off, so it is reported in the frame that gets
    // there: 0.08 away with a step of 0.04 leaves 0.04, under the default 0.05.
    if (distance - delta.position.Length() < arriveDistance)
        m_arrived = true;
    // The turn toward the goal is added to the body's own rotation, not put in its place; without
    // a usable up axis the body's rotation stands alone.
    delta.rotation = state.motion.rotation;
    m3dV up = MotionRow(state.frame, 1);
    if (!up.Normalize())
        return true;
    const m3dV facing = MotionRow(state.frame, 2);
    // At dt 0.02 the fraction is 0.1 and the limit 5.6 degrees: an angle of 30 turns by 3, while
    // one of 90 would turn by 9 and is held to 5.6.
    const float fraction = 5.0f * state.dt;
    const float limit = 280.0f * state.dt;
    if (distance > 1.0f) {
        delta.rotation.MulInPlace(MotionTurn(facing, offset, up, fraction, limit));
    } else {
        // Near the target the body takes its facing, or its reverse while
        // the reverse lies 80 to 160 degrees off (a side-on approach).
        m3dV reference = MotionRow(target, 2);
        m3dV reversed = reference * -1.0f;
        // The angle test needs unit vectors, so it works on normalized copies.
        m3dV f = facing;
        if (f.Normalize() && reversed.Normalize()) {
            const float off = m3dV::AngleUnitDeg(f, reversed);
            if (off >= 80.0f && off < 160.0f)
                reference = reversed;
        }
        delta.rotation.MulInPlace(MotionTurn(facing, reference, up, fraction, limit));
    }
    return true;
}

void bodyMOVE_TO_TARGET::ShapeStep(const bodyMOTION_STATE& state, const m3dV& offset, m3dV& step)
{
    // A curve that has run out stays active, which keeps it from starting a second time; later
    // steps pass unshaped. The speed and duration tests also guard the divisions below.
    if ((m_curve.active && m_curve.remaining <= 0.0f) || state.speed <= 1e-6f || state.plannedDuration <= 1e-6f)
        return;
    const m3dV current = MotionRow(state.frame, 3) - state.referenceBone;
    if (!m_curve.active) {
        m3dV direction = offset;
        const float distance = offset.Length();
        if (!direction.Normalize())
            return;
        m_curve.active = true;
        m_curve.direction = direction;
        // The factor is the speed needed to cover the distance in the planned time, over the
        // current speed. With 3 units, 2 seconds and speed 1 it is 1.5. It is fixed at the start
        // and not recomputed as the body nears the target.
        m_curve.factor = distance / state.plannedDuration / state.speed;
        m_curve.remaining = state.plannedDuration;
        m_curve.lastOffset = current;
    }
    // Only the part along the starting direction is scaled; sideways motion stays. The change of
    // the body's offset from the reference point since the last call is taken out first. On the
    // first call that change is zero, so a step of 0.02 along the direction with factor 1.5
    // becomes 0.03.
    const float along = m3dV::Dot(step + m_curve.lastOffset - current, m_curve.direction);
    step = step + m_curve.direction * (along * (m_curve.factor - 1.0f));
    m_curve.lastOffset = current;
    m_curve.remaining -= state.dt;
}

void bodyMOVE_TO_TARGET::UpdateTracked(const bodyMOTION_STATE& state, navMOTION& delta)
{
    m3dMATR target;
    if (!GetTargetMatrix(target))
        return;
    // The tracked frame follows the target's own motion since the last
    // update: its move, and its turn about its position.
    const navMOTION pose = navMotionOfMatrix(target);
    navMOTION followed;
    followed.position = pose.position - m_lastTargetPose.position;
    // The new rotation times the inverse of the old one is the turn since the last update.
    m3dQUAT inverse = m_lastTargetPose.rotation;
    inverse.Invert();
    m3dQUAT::Mul(pose.rotation, inverse, followed.rotation);
    m3dV around;
    // The arm from the target's old position to the tracked one is turned here, before the old
    // pose is overwritten below.
    followed.rotation.Rotate(MotionRow(m_tracked, 3) - m_lastTargetPose.position, around);
    m_lastTargetPose = pose;
    for (int r = 0; r < 3; ++r) {
        m3dV turned;
        followed.rotation.Rotate(MotionRow(m_tracked, r), turned);
        MotionSetRow(m_tracked, r, turned);
    }
    MotionSetRow(m_tracked, 3, pose.position + around);

    m3dV offset = pose.position - MotionRow(m_tracked, 3);
    // Dropping the part along the normal keeps that difference out of both the step and the
    // arrival test: with normal (0, 1, 0), an offset of (1, 2, 0) counts as (1, 0, 0).
    if (m_usePlane)
        offset = offset - m_planeNormal * m3dV::Dot(offset, m_planeNormal);
    const float distance = offset.Length();
    // Measured before this frame's step, so a step that closes the gap shows as arrival only at a
    // later update.
    if (distance < 0.001f)
        m_arrived = true;
    // A frozen controller leaves the delta alone but has already followed the target and checked
    // for arrival.
    if (m_frozen)
        return;
    navMOTION result;
    if (m_mode & MOVE) {
        // The body's own speed wins over the configured ones. Otherwise, with MOVE_GROWS, distance
        // 0.5, range 1, moveSpeed 2 and moveMin 0.1 give 1.1 units a second; moveMin keeps the
        // speed from fading to nothing near the target.
        float speed = m_moveSpeed;
        if (state.speed > 1e-6f)
            speed = state.speed;
        else if (m_mode & MOVE_GROWS)
            speed = moveDistRange > 0.0f ? distance / moveDistRange * m_moveSpeed + moveMin : m_moveSpeed + moveMin;
        result.position = navApproachStep(offset, speed, state.dt);
        if (m_mode & CURVE)
            ShapeStep(state, offset, result.position);
    }
    if (m_mode & TURN) {
        m3dV up = MotionRow(m_tracked, 1);
        const m3dV forward = MotionRow(m_tracked, 2);
        const m3dV goal = MotionRow(target, 2);
        if (up.Normalize()) {
            const float angle = std::fabs(m3dV::SignedAngleAroundAxisDeg(forward, goal, up));
            // An angle of 90 with range 180, turnSpeed 120 and turnMin 1 gives 61 degrees a
            // second, or 1.22 for a dt of 0.02.
            const float rate = (m_mode & TURN_GROWS) && turnAngleRange > 0.0f
                                   ? angle / turnAngleRange * m_turnSpeed + turnMin
                                   : m_turnSpeed;
            result.rotation.SetArcAroundAxis(forward, goal, up, rate * state.dt);
        }
    }
    // The target's own move of this frame goes with the character.
    result.position = result.position + followed.position;
    if (state.mode[0] == 5 && state.mode[1] == 5) {
        // The body keeps its own translation; the tracked frame takes what
        // remains of the approach.
        MotionSetRow(m_tracked, 3, MotionRow(m_tracked, 3) + result.position - delta.position);
        if (m_mode & TURN)
            delta.rotation = result.rotation;
    } else {
        delta.position = result.position;
        if (m_mode & TURN)
            delta.rotation = result.rotation;
    }
    MotionAdvance(m_tracked, delta);
    m_elapsed += state.dt;
}

// --- bodyMOVE_ALONG_SEGMENT ---------------------------------------------------------------------

bodyMOVE_ALONG_SEGMENT::bodyMOVE_ALONG_SEGMENT(const gsOBJ_PATH& a, const gsOBJ_PATH& b, float radiusA, float radiusB,
                                               bool projectInput)
    : m_endA(a), m_endB(b), m_radiusASq(radiusA * radiusA), m_radiusBSq(radiusB * radiusB),
      m_projectInput(projectInput ? 1u : 0u)
{
}

bool bodyMOVE_ALONG_SEGMENT::HasValidEnds()
{
    m3dV a, b;
    return m_endA.GetKind() != gsOBJ_PATH::KIND_NONE && m_endB.GetKind() != gsOBJ_PATH::KIND_NONE &&
           m_endA.GetPosition(a) && m_endB.GetPosition(b);
}

bool bodyMOVE_ALONG_SEGMENT::Update(const bodyMOTION_STATE& state, navMOTION& delta)
{
    m3dMATR matrixA;
    m3dV a, b;
    if (!HasValidEnds() || !m_endA.GetMatrix(matrixA) || !m_endB.GetPosition(b))
        return false;
    a = MotionRow(matrixA, 3);
    // Points from A to B. With m_projectInput a step against it runs toward A; without, the whole
    // length of the step goes toward B, whichever way it pointed.
    m3dV dir = b - a;
    // Read before Normalize, as it is the upper bound for t below.
    const float length = dir.Length();
    if (!dir.Normalize())
        return false;
    // Along the segment only.
    delta.position = m_projectInput ? dir * m3dV::Dot(delta.position, dir) : dir * delta.position.Length();
    // Pulled back onto the segment.
    const m3dV next = MotionRow(state.frame, 3) + delta.position;
    const float t = std::clamp(m3dV::Dot(next - a, dir), 0.0f, length);
    const m3dV nearest = a + dir * t;
    m3dV across = nearest - next;
    // Past an end, the nearest point also lies back along the segment. That part is removed, so
    // this pull is sideways only and the end is handled below.
    across = across - dir * m3dV::Dot(across, dir);
    const float away = across.Length();
    if (away > 0.0f)
        delta.position = delta.position + across * (std::min(away, 4.0f * state.dt) / away);
    // Where the body is along the segment, 0 at B and 1 at A, from every
    // axis the segment spans; axes that disagree leave it as it was.
    const m3dV point = MotionRow(state.frame, 3) + delta.position;
    float parameter = 0.0f;
    bool first = true;
    for (int axis = 0; axis < 3; ++axis) {
        // Axes spanning 0.1 or less are skipped, as dividing by them would magnify small errors.
        // For A (0, 0, 0), B (10, 0, 5) and a point (4, 0, 2), x and z both give 0.6.
        const float extent = m3dAxis(a, axis) - m3dAxis(b, axis);
        if (std::fabs(extent) <= 0.1f)
            continue;
        const float p = (m3dAxis(point, axis) - m3dAxis(b, axis)) / extent;
        // Leaves the flags and zone of the last update and skips the turn below; the translation
        // is already in the delta.
        if (!first && std::fabs(p - parameter) >= 0.1f)
            return true;
        parameter = first ? p : parameter;
        first = false;
    }
    // Beyond A the step is replaced by one that lands exactly on A; the branch below does the same
    // for B.
    if (parameter > 1.0f) {
        delta.position = a - MotionRow(state.frame, 3);
        m_canMoveToA = false;
        m_zone = -1;
    } else if (parameter < 0.0f) {
        delta.position = b - MotionRow(state.frame, 3);
        m_canMoveToB = false;
        m_zone = -1;
    } else {
        m_canMoveToA = true;
        m_canMoveToB = true;
        // Squared distances are compared with squared radii. With radii 1 and 2, a point 3 from A
        // and 1.5 from B gives 9 > 1 but 2.25 < 4, so the zone is 0.
        const float toA = m3dV::Dot(point - a, point - a);
        const float toB = m3dV::Dot(point - b, point - b);
        m_zone = toA > m_radiusASq && toB > m_radiusBSq ? 1 : 0;
    }
    // The facing turns to end A's (its reverse when that is against the
    // body's).
    m3dV up = MotionRow(state.frame, 1);
    const m3dV facing = MotionRow(state.frame, 2);
    m3dV goal = MotionRow(matrixA, 2);
    // After the flip the goal is at most 90 degrees away: a forward of A 150 degrees off becomes
    // one 30 degrees off.
    if (m3dV::Dot(goal, facing) < 0.0f)
        goal = goal * -1.0f;
    if (up.Normalize()) {
        m3dQUAT turn{1.0f, 0.0f, 0.0f, 0.0f};
        turn.SetArcAroundAxis(facing, goal, up, 320.0f * state.dt);
        delta.rotation.MulInPlace(turn);
    }
    return true;
}

uint32_t bodyMOVE_ALONG_SEGMENT::AllowedMoves(const m3dV& direction)
{
    // The result has two meanings, chosen by the length of the direction: here a set of bits,
    // where 1 means A is blocked, and below a plain yes or no, where 1 means the way is open.
    if (direction.Length() < 1e-6f) {
        uint32_t bits = 0;
        if (!m_canMoveToA)
            bits |= BLOCKED_A;
        if (!m_canMoveToB)
            bits |= BLOCKED_B;
        if (m_zone == 1)
            bits |= ZONE_MIDDLE;
        else if (m_zone == 0)
            bits |= ZONE_END;
        return bits;
    }
    m3dV a, b;
    if (!m_endA.GetPosition(a) || !m_endB.GetPosition(b))
        return 0;
    m3dV dir = b - a;
    if (!dir.Normalize())
        return 0;
    // A direction square to the segment is not above the threshold and so counts as pointing
    // toward A.
    return m3dV::Dot(direction, dir) > 1e-6f ? (m_canMoveToB ? 1u : 0u) : (m_canMoveToA ? 1u : 0u);
}
