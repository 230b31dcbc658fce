/*
 * Carries a character's body from one placement to another over a wall move by adjusting the
 * motion of each frame. Create stores the placements, reads the first frames and may schedule a
 * roll; ComputeMotion then rereads both placements, so a moving goal is followed, and lets the
 * layer's flags choose between closing in on the goal and following the animation. The chosen step
 * reads the body's frame from the state and fills the output motion. The attachment or bone
 * correction comes next, then a slice of the roll. The remaining roll is carried from call to
 * call, and the approach also writes its speed and turn rate into the state.
 */
#include "game/cover/dro_ho_wln_transfer.h"

#include <cmath>

#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/m3d/m3d_scalar.h"

namespace {

constexpr float kTransferEps = 1e-6f;
constexpr float kRollRate = 300.0f;      // degrees a second of the roll
constexpr float kFaceRate = 300.0f;      // degrees a second of the follow step's turn to the goal
constexpr float kLateSpeed = 6.86f;      // the approach speed past the blend point
constexpr float kLateTurnRate = 84.9f;   // its turn rate once the angle is used up
constexpr float kNearGoal = 4.0f;        // the follow step's reach of the goal's forward
constexpr float kForwardLimit = 45.0f;   // forwards this close may roll about the forward

m3dV TransferRow(const m3dMATR& M, int i) { return {M.m[i][0], M.m[i][1], M.m[i][2]}; }

m3dV TransferUnit(m3dV v)
{
    v.Normalize();
    return v;
}

m3dV TransferAxis(const m3dQUAT& q, const m3dV& basis)
{
    m3dV out;
    q.Rotate(basis, out);
    return out;
}

bool TransferPathValid(gsOBJ_PATH& path)
{
    m3dV position;
    // The kind is tested first, so an empty placement is not asked for a position.
    return path.GetKind() != gsOBJ_PATH::KIND_NONE && path.GetPosition(position);
}

// Turns `from` toward `to` about the axis by the angle times f (at most 180).
m3dQUAT TransferTurnAbout(const m3dV& from, const m3dV& to, const m3dV& axis, float f)
{
    m3dQUAT q{1.0f, 0.0f, 0.0f, 0.0f};
    const m3dV unit = TransferUnit(axis);
    // A normalised axis has squared length 1, so a value under one half means there was no usable
    // axis; q then stays the identity and nothing turns.
    if (unit.LengthSq() > 0.5f)
        q.SetArcAroundAxisScaled(from, to, unit, f, 180.0f, 0.0f);
    return q;
}

}   // namespace

// At most one flag comes back. Zero, also the answer for null properties, makes ComputeMotion take
// neither step, though attachment and a pending roll still apply.
uint32_t hoTransferFlagsOf(const animSEQ_PROPS* props)
{
    if (!props)
        return 0;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    const uint8_t value = props->values.GetByte(schema.itrcType[0]);
    if (value == uint8_t(schema.itrcType[3]))   // FREE_CORRECTOR
        return hoTRANSFER_APPROACH;
    if (value == uint8_t(schema.itrcType[8]))   // ROOTED_ANIM_AF
        return hoTRANSFER_FOLLOW;
    return 0;
}

hoWLN_TRANSFER_MOTION* hoWLN_TRANSFER_MOTION::Create(const hoTRANSFER_OWNER* owner, const gsOBJ_PATH& goal,
                                                     const gsOBJ_PATH& start,
                                                     const dsSHARED_PTR<navMOTION_SOURCE>& kept)
{
    auto* motion = new hoWLN_TRANSFER_MOTION();
    motion->m_owner = owner;
    motion->m_goal = goal;
    motion->m_start = start;
    motion->m_kept = kept;
    // The start position is read once, here, while the frames are refreshed on each ComputeMotion
    // that finds a layer. An empty or unreadable start leaves the origin.
    if (!motion->m_start.GetPosition(motion->m_startPosition))
        motion->m_startPosition = {0.0f, 0.0f, 0.0f};
    // Needs the owner and both placements set above, because it compares the owner's world matrix
    // with the goal.
    motion->ComputeFrames();
    return motion;
}

// A placement that gives no matrix keeps its previous frame, so a goal lost during the move leaves
// the body heading for where it last was.
void hoWLN_TRANSFER_MOTION::RefreshFrames()
{
    m3dMATR matrix;
    if (m_start.GetKind() != gsOBJ_PATH::KIND_NONE && m_start.GetMatrix(matrix))
        m_startFrame = navMotionOfMatrix(matrix);
    if (m_goal.GetMatrix(matrix))
        m_goalFrame = navMotionOfMatrix(matrix);
}

void hoWLN_TRANSFER_MOTION::ComputeFrames()
{
    RefreshFrames();
    m3dMATR M;
    if (!m_owner || !m_owner->GetWorldMatrix(M))
        return;
    const m3dV gx = TransferAxis(m_goalFrame.rotation, {1.0f, 0.0f, 0.0f});
    const m3dV gy = TransferAxis(m_goalFrame.rotation, {0.0f, 1.0f, 0.0f});
    const m3dV gz = TransferAxis(m_goalFrame.rotation, {0.0f, 0.0f, 1.0f});
    const m3dV my = TransferRow(M, 1);
    if (m3dV::AngleDeg(TransferRow(M, 2), gz) < 45.0f &&
        std::fabs(m3dV::SignedAngleAroundAxisDeg(my, gy, gz)) > 140.0f) {
        const float d = m3dV::SignedAngleAroundAxisDeg(my, gy * -1.0f, gx);
        // The limit keeps the roll strictly between 0 and 90 degrees: d = 20 schedules 25, d = -20
        // schedules 65. A zero roll therefore means that none is pending.
        if (std::fabs(d) < 45.0f)
            m_roll = 45.0f - d;
    }
}

bool hoWLN_TRANSFER_MOTION::GoalMatrix(m3dMATR& out)
{
    // The identity stands in for an unreadable goal, so the matrix is filled either way and
    // ComputeMotion can ignore the result.
    if (!m_goal.GetMatrix(out))
        out.SetIdentity();
    return true;
}

bool hoWLN_TRANSFER_MOTION::IsValid()
{
    if (!TransferPathValid(m_goal))
        return false;
    return m_start.GetKind() == gsOBJ_PATH::KIND_NONE || TransferPathValid(m_start);
}

bool hoWLN_TRANSFER_MOTION::KeptObject(dsSHARED_PTR<navMOTION_SOURCE>& out) const
{
    out = m_kept;
    return bool(out);
}

void hoWLN_TRANSFER_MOTION::Tick(float dt)
{
    if (m_kept)
        m_kept->Tick(dt);
}

void hoWLN_TRANSFER_MOTION::Approach(navMOTION_STATE& state, const hoTRANSFER_LAYER& layer, navMOTION& out) const
{
    const m3dV position = TransferRow(state.frame, 3);
    const m3dV toGoal = m_goalFrame.position - position;
    const float f = toGoal.Length();
    // Closer than this the position stays at the zero set by ComputeMotion, which avoids stepping
    // along a direction with almost no length.
    if (f > 0.001f)
        out.position = navApproachStep(toGoal, navApproachSpeed(state.speed, f, state.dt), state.dt);
    if (!(layer.time > layer.blendTime)) {
        out.rotation = state.motion.rotation;
        return;
    }
    // Set after the position step, so this frame still moved at the incoming speed.
    state.speed = kLateSpeed;
    const m3dV goalForward = TransferAxis(m_goalFrame.rotation, {0.0f, 0.0f, 1.0f});
    const float angle = std::fabs(m3dV::SignedAngleAroundAxisDeg(TransferRow(state.frame, 2), goalForward,
                                                                 TransferUnit(TransferRow(state.frame, 1))));
    // The time test keeps the divisor positive. With 20 degrees left and 0.5 to go the rate is 20
    // x 30 / 0.5 = 1200.
    const float r =
        angle > 1.0f && layer.time < layer.endTime ? angle * 30.0f / (layer.endTime - layer.time) : kLateTurnRate;
    // TurnStep is handed the rate only through the state, so it has to be stored before the call.
    state.turnRate = m3dMax(r, state.defaultTurnRate);
    TurnStep(state, goalForward, out);
}

float hoWLN_TRANSFER_MOTION::Follow(navMOTION_STATE& state, const hoTRANSFER_LAYER& layer, navMOTION& out)
{
    const m3dV position = TransferRow(state.frame, 3);
    navMOTION frameMotion = navMotionOfMatrix(state.frame);
    if (layer.time > layer.endTime) {
        // The step that puts the body onto the goal frame.
        navMOTION onto;
        onto.position = m_goalFrame.position - position;
        m3dQUAT::RelativeTo(m_goalFrame.rotation, frameMotion.rotation, onto.rotation);
        out = hoComposeMotion(state.motion, onto);
        return 1.0f;
    }
    // Taking at least dt keeps the share at 1 or below and makes the last frame cover the whole
    // rest. The share is of what remains, so the steps come out even: with dt 0.02 and 0.1 left it
    // is 0.2, then with 0.08 left 0.25 of the remaining 0.8, again 0.2. The epsilon covers a zero
    // dt with no time left.
    const float left = m3dMax(layer.endTime - layer.time, state.dt);
    const float share = left > kTransferEps ? m3dMin(1.0f, state.dt / left) : 1.0f;
    const m3dV toGoal = m_goalFrame.position - position;
    out.position = state.motion.position + toGoal * share;
    const m3dV forward = TransferRow(state.frame, 2);
    const m3dV up = TransferRow(state.frame, 1);
    m3dQUAT face{1.0f, 0.0f, 0.0f, 0.0f};
    if (toGoal.Length() > 0.001f)
        face.SetArcLimited(forward, toGoal, kFaceRate * state.dt);
    m3dQUAT::Mul(state.motion.rotation, face, out.rotation);

    const bool near = !state.hasReferenceBone || (state.referenceBone - m_goalFrame.position).Length() < kNearGoal;
    if (layer.time > layer.blendTime && near) {
        const m3dV goalForward = TransferAxis(m_goalFrame.rotation, {0.0f, 0.0f, 1.0f});
        const m3dV goalUp = TransferAxis(m_goalFrame.rotation, {0.0f, 1.0f, 0.0f});
        const float apart = m3dV::AngleDeg(goalForward, forward);
        const float aboutUp = std::fabs(m3dV::SignedAngleAroundAxisDeg(forward, goalForward, TransferUnit(up)));
        // A fraction of the angle still open, not a fixed rate: at dt 0.02 each frame closes 8
        // percent of it, so the turn slows as it nears the goal.
        const float gain = 4.0f * state.dt;
        if (apart < 10.0f || (apart <= kForwardLimit && aboutUp < 55.0f))
            out.rotation.MulInPlace(TransferTurnAbout(up, goalUp, forward, gain));
        else if (apart < 160.0f)
            out.rotation.MulInPlace(TransferTurnAbout(forward, goalForward, up, gain));
    }
    return share;
}

void hoWLN_TRANSFER_MOTION::ComputeMotion(navMOTION_STATE& state, navMOTION& out)
{
    // Cleared first, so a return without an owner or layer yields the identity motion. Such a
    // frame also leaves the pending roll untouched.
    out = navMOTION();
    hoTRANSFER_LAYER layer;
    if (!m_owner || !m_owner->GetLayer(layer))
        return;
    RefreshFrames();
    // The approach wins when both flags are set.
    const bool follow = !(layer.flags & hoTRANSFER_APPROACH) && (layer.flags & hoTRANSFER_FOLLOW);
    float share = 0.0f;
    if (layer.flags & hoTRANSFER_APPROACH)
        Approach(state, layer, out);
    else if (follow)
        share = Follow(state, layer, out);

    m3dMATR goal;
    GoalMatrix(goal);
    m3dMATR attached;
    if (state.IsAttachedMode() && m_owner->AttachedFrame(goal, attached)) {
        state.frame = attached;
        state.attached = true;
    } else if (follow && state.hasReferenceBone) {
        // Follow moved the frame's origin by share x (goal - origin). Subtracting share x (bone -
        // origin) leaves share x (goal - bone), so it is the reference bone that is led to the
        // goal. This needs the same share that Follow returned.
        out.position -= (state.referenceBone - TransferRow(state.frame, 3)) * share;
    }

    if (m_roll > 0.0f) {
        // A negative dt counts as 0, since it would otherwise make the roll grow. A roll of 65 at
        // dt 0.1 is spent as 30, 30 and 5.
        const float step = m3dMin(m_roll, kRollRate * m3dMax(state.dt, 0.0f));
        m3dV axis = TransferRow(goal, 0);
        if (axis.Normalize()) {
            m3dQUAT roll;
            roll.SetAxisAngleDeg(-step, axis);
            out.rotation.MulInPlace(roll);
        }
        // Used up even when the goal's x axis could not be normalised, so the roll still ends.
        m_roll -= step;
    }
}
