// The player camera's up frame under changing gravity: the turn to a new up
// (SetUpVector), the placement (SetPosDir), the per-frame target
// (UpdateUpFrame) and the gravity handler.
#include <cmath>

#include "engine/player/plr_camera.h"
#include "engine/player/plr_names.h"

namespace {

// Compared with a squared length: it stands for a vector 1e-6 long.
constexpr float kMinUpLengthSq = 1e-12f;

// The rows of a matrix are its axes: UpdateUpFrame takes row 1 as up and row 2 as forward.
m3dV CameraUpMatrixRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The rotation of the frame with y = up and z as near forward as up allows
// (x = up x forward). A forward along up takes the x axis, then z, as the
// side.
m3dQUAT FrameOf(const m3dV& forward, const m3dV& up)
{
    m3dV side = m3dV::Cross(up, forward);
    if (!side.Normalize()) {
        for (const m3dV& axis : {m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 1.0f}}) {
            // Taking out the part along up makes the side perpendicular to it, which needs a unit
            // up. With up and forward both (0, 1, 0) the x axis passes unchanged and z becomes (0,
            // 0, 1). With up along x nothing is left of the x axis, so the z axis is tried.
            side = axis - up * m3dV::Dot(axis, up);
            if (side.Normalize())
                break;
        }
    }
    const m3dV z = m3dV::Cross(side, up);
    m3dMATR frame;
    frame.SetAxes({0.0f, 0.0f, 0.0f}, &side, &up, &z);
    m3dQUAT q;
    q.SetFromRotation(frame);
    q.Normalize();
    return q;
}

}   // namespace

void plrCAMERA_BASE::SetUpVector(const m3dV& up, float speed)
{
    // The key is the exact bits of the up as given, before it is normalized, and of the frame the
    // turn starts from. While neither changes, repeated calls such as those of
    // plrCAMERA::UpdateUpFrame reuse the stored target; once the frame moves, the turn is worked
    // out anew.
    if (m_upMemo.valid && camSameBits(m_upMemo.up, up) && camSameBits(m_upMemo.upFrame, m_rig.upFrame)) {
        // The turn of the last call, from the same frame to the same up.
        m_rig.targetUpFrame = m_upMemo.target;
        m_upTransition->SetSpeed(speed, camMAX_SPEED);
        // Another transition may have been put in the rig since, as UpdateUpFrame does with
        // m_upPrototype.
        if (m_rig.GetUpTransition() != m_upTransition.Get())
            m_rig.SetUpTransition(m_upTransition);
        if (speed < 0.0f)
            m_rig.upFrame = m_rig.targetUpFrame;
        return;
    }
    m3dV to = up;
    // An up without a direction leaves before the memo is written, so the memo and the current
    // target stay valid.
    if (!to.Normalize())
        return;
    m_upMemo.up = up;
    // Taken before a cut below can move the frame, because the memo must hold the frame the turn
    // started from.
    m_upMemo.upFrame = m_rig.upFrame;
    m3dV from;
    m_rig.upFrame.Rotate({0.0f, 1.0f, 0.0f}, from);
    m3dQUAT arc;
    m3dV axis = m3dV::Cross(from, to);
    // The axis serves as a test alone: it cannot be normalized when the two ups lie on one line,
    // where the arc between them has no axis of its own.
    if (axis.Normalize()) {
        arc.SetArc(from, to);
    } else {
        // Parallel or opposite: about the side axis, by 0 or 180 degrees.
        m3dV side;
        m_rig.upFrame.Rotate({1.0f, 0.0f, 0.0f}, side);
        arc.SetAxisAngleDeg(m3dV::Dot(from, to) < 0.0f ? 180.0f : 0.0f, side);
    }
    // The arc is a turn in world space, so it stands left of the frame: the frame's y axis goes to
    // from, and the arc takes that to the new up.
    m3dQUAT::Mul(arc, m_rig.upFrame, m_rig.targetUpFrame);
    m_rig.targetUpFrame.Normalize();
    m_upMemo.target = m_rig.targetUpFrame;
    m_upMemo.valid = true;
    m_upTransition->SetSpeed(speed, camMAX_SPEED);
    m_rig.SetUpTransition(m_upTransition);
    if (speed < 0.0f)
        m_rig.upFrame = m_rig.targetUpFrame;
}

void plrCAMERA_BASE::SetPosDir(const m3dV& position, const m3dV& forward, const m3dV& up)
{
    m3dV unitUp = up.LengthSq() >= kMinUpLengthSq ? up : m3dV{0.0f, 1.0f, 0.0f};
    unitUp.NormalizeOrUp();
    m3dV unitForward = forward;
    unitForward.NormalizeOrUp();
    m_rig.upFrame = m_rig.targetUpFrame = FrameOf(unitForward, unitUp);
    m_rig.focus = position;
    // The new frame itself faces along forward, as far as up allows, so zero angles look that way;
    // old angles would be added on top of it.
    pitch = yaw = roll = targetPitch = targetYaw = targetRoll = 0.0f;
    m_rig.flags |= camRIG_RESET;
}

void plrCAMERA_BASE::UpdateUpFrame()
{
    if (!(m_state.flags & wsCAM_STATE_ZERO_G_JUMP) && m_state.kind == wsCAM_KIND_INTEREST) {
        m3dV up = CameraUpMatrixRow(m_state.interestTransform, 1);
        m3dV forward = CameraUpMatrixRow(m_state.interestTransform, 2);
        // Replaces the interest's forward by the frame's present one, so the camera takes over the
        // interest's up without turning to its heading.
        if (m_mode.flags & wsCAM_MODE_FOLLOW_UP_ONLY)
            m_rig.upFrame.Rotate({0.0f, 0.0f, 1.0f}, forward);
        up.NormalizeOrUp();
        m_rig.targetUpFrame = FrameOf(forward, up);
        m_rig.SetUpTransition(m_upPrototype);
        if (m_mode.speedFollowView < 0.0f)
            m_rig.upFrame = m_rig.targetUpFrame;
        else
            m_upPrototype->SetSpeed(m_mode.speedFollowView, camMAX_SPEED);
    }
    // Comes last to overrule the target chosen above: with target and current frame equal, no turn
    // is left to run.
    if (m_mode.flags & wsCAM_MODE_STOP_WORLD_ROT)
        m_rig.targetUpFrame = m_rig.upFrame;
}

m3dV plrCAMERA_BASE::GetTargetUp() const
{
    m3dV up;
    m_rig.targetUpFrame.Rotate({0.0f, 1.0f, 0.0f}, up);
    return up;
}

// --- plr_camera ----------------------------------------------------------------------

void plrCAMERA::OnGravityChange(const void* record)
{
    if (!record)
        return;
    const m3dV& gravity = *static_cast<const m3dV*>(record);
    // Up is against gravity: (0, -9.8, 0) gives (0, 1, 0). A zero gravity names no direction, so
    // the last up is kept.
    m3dV up = {-gravity.x, -gravity.y, -gravity.z};
    if (!up.Normalize())
        return;
    SetUpVector(up, GRAVITY_UP_SPEED);
    SetStoredUp(up);
    SetAimPauseTimer(GRAVITY_AIM_PAUSE);
}

void plrCAMERA::SetPosDir(const m3dV& position, const m3dV& forward, const m3dV& up)
{
    plrCAMERA_BASE::SetPosDir(position, forward, up);
    // Without this the next update of a free camera would turn the frame back to the up stored
    // before the placement.
    SetStoredUp(GetTargetUp());
}

void plrCAMERA::UpdateUpFrame()
{
    plrCAMERA_BASE::UpdateUpFrame();
    const wsCAM_STATE_INFO& state = GetStateInfo();
    // In these cases the stored up must not steer the frame: the base call has already set the
    // target, or the frame is to be left as it is.
    if (HasStateFlag(plrGetNames().zeroGravity) || (state.flags & wsCAM_STATE_ZERO_G_JUMP) ||
        state.kind != wsCAM_KIND_FREE || (GetMode().flags & wsCAM_MODE_STOP_WORLD_ROT))
        return;
    SetUpVector(GetStoredUp(), GRAVITY_UP_SPEED);
}
