/*
 * Carries a placement toward the target a frame at a time. Update reads the mover's placement,
 * Step has ComputeMotion work out a limited move and turn and applies them, and HasReached
 * measures what is left. Position and heading are independent, each switched by its own snap flag,
 * and a part that is switched off counts as already there.
 */
#include "engine/nav/nav_obj_link.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_quat.h"

namespace {

constexpr float kLinkReachDistance = 1e-3f;
constexpr float kLinkReachAngle = 0.5f;

m3dV LinkRow(const m3dMATR& m, int r) { return m3dV{m.m[r][0], m.m[r][1], m.m[r][2]}; }

void LinkSetRow(m3dMATR& m, int r, const m3dV& v)
{
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

// The proportional speed of a remaining amount, within the limits.
float LinkSpeed(float remaining, float proportional, float low, float high)
{
    // With limits 1 to 30 and a proportional distance of 1, 0.25 remaining gives 7.5, while 0.01
    // gives 0.3, raised to 1 so the approach does not stall. A proportional amount of zero means
    // full speed and avoids the division. The inner min keeps the clamp's bounds in order when low
    // exceeds high.
    const float fraction = proportional > 0.0f ? std::min(remaining / proportional, 1.0f) : 1.0f;
    return std::clamp(high * fraction, std::min(low, high), high);
}

}   // namespace

navOBJ_LINK::navOBJ_LINK(const navPLACE_DESC& desc) : m_desc(desc) { m_last.SetIdentity(); }

bool navOBJ_LINK::GoalMatrix(m3dMATR& out)
{
    if (!m_desc.hasTarget)
        return false;
    out = m_desc.target;
    return true;
}

void navOBJ_LINK::Remaining(const m3dMATR& placement, float& distance, float& angle) const
{
    distance = 0.0f;
    angle = 0.0f;
    if (m_desc.snapFlags & navSNAP_POSITION) {
        m3dV offset = LinkRow(m_desc.target, 3) - LinkRow(placement, 3);
        // In 2D mode a height difference must not keep the link from arriving.
        if (m_mode2D)
            offset.y = 0.0f;
        distance = offset.Length();
    }
    if (m_desc.snapFlags & navSNAP_ORIENT)
        angle = std::fabs(
            m3dV::SignedAngleAroundAxisDeg(LinkRow(placement, 2), LinkRow(m_desc.target, 2), LinkRow(placement, 1)));
}

bool navOBJ_LINK::HasReached() const
{
    if (!IsValid())
        return false;
    // Until Step has run, m_last is just the identity, so without a mover there is nothing to
    // measure from.
    const bool known = m_desc.mover || m_hasLast;
    if (!known)
        return false;
    float distance = 0.0f, angle = 0.0f;
    Remaining(m_desc.mover ? m_desc.mover->GetPlacement() : m_last, distance, angle);
    return distance <= kLinkReachDistance && angle <= kLinkReachAngle;
}

void navOBJ_LINK::ComputeMotion(navMOTION_STATE& state, navMOTION& out)
{
    out = navMOTION();
    // The negated test also refuses a NaN dt; out has already been reset by then.
    if (!m_started || !IsValid() || !(state.dt > 0.0f))
        return;
    const m3dMATR& frame = state.frame;
    if (m_desc.snapFlags & navSNAP_POSITION) {
        m3dV offset = LinkRow(m_desc.target, 3) - LinkRow(frame, 3);
        if (m_mode2D)
            offset.y = 0.0f;
        const float speed =
            LinkSpeed(offset.Length(), m_desc.distProportionalTarget, m_desc.velLinearMin, m_desc.velLinearMax);
        out.position = navApproachStep(offset, speed, state.dt);
    }
    if (m_desc.snapFlags & navSNAP_ORIENT) {
        m3dV up = LinkRow(frame, 1);
        const m3dV forward = LinkRow(frame, 2);
        const float angle = std::fabs(m3dV::SignedAngleAroundAxisDeg(forward, LinkRow(m_desc.target, 2), up));
        const float rate = LinkSpeed(angle, m_desc.angleProportionalTarget, m_desc.velAngularMin, m_desc.velAngularMax);
        // The turn is capped at the angle left, so it cannot overshoot: 0.01 degrees left at rate
        // 1 and dt 0.02 turns 0.01, not 0.02. If up has no length, the rotation stays at its
        // default.
        if (angle > 0.0f && up.Normalize())
            out.rotation.SetArcAroundAxis(forward, LinkRow(m_desc.target, 2), up, std::min(rate * state.dt, angle));
    }
}

bool navOBJ_LINK::Step(m3dMATR& placement, float dt)
{
    if (!m_started || !IsValid() || !(dt > 0.0f))
        return false;
    navMOTION_STATE state;
    state.dt = dt;
    state.frame = placement;
    navMOTION motion;
    ComputeMotion(state, motion);
    LinkSetRow(placement, 3, LinkRow(placement, 3) + motion.position);
    m3dV forward, side;
    // Both rows are rotated from the old placement before either is written. The up row needs no
    // update, as the turn is about that axis.
    motion.rotation.Rotate(LinkRow(placement, 2), forward);
    motion.rotation.Rotate(LinkRow(placement, 0), side);
    LinkSetRow(placement, 2, forward);
    LinkSetRow(placement, 0, side);
    m_last = placement;
    m_hasLast = true;
    return true;
}

void navOBJ_LINK::Update(float dt)
{
    if (!m_desc.mover)
        return;
    m3dMATR placement = m_desc.mover->GetPlacement();
    // The mover is written only when a step was made.
    if (Step(placement, dt))
        m_desc.mover->SetPlacement(placement);
}
