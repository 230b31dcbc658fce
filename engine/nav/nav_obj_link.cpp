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
    const float fraction = proportional > 0.0f ? std::min(remaining / proportional, 1.0f) : 1.0f;
    return std::clamp(high * fraction, std::min(low, high), high);
}

}   // namespace

void navOBJ_LINK::Remaining(float& distance, float& angle) const
{
    distance = 0.0f;
    angle = 0.0f;
    if (!IsValid())
        return;
    const m3dMATR current = m_desc.mover->GetPlacement();
    if (m_desc.snapFlags & navSNAP_POSITION) {
        m3dV offset = LinkRow(m_desc.target, 3) - LinkRow(current, 3);
        if (m_mode2D)
            offset.y = 0.0f;
        distance = offset.Length();
    }
    if (m_desc.snapFlags & navSNAP_ORIENT)
        angle = std::fabs(
            m3dV::SignedAngleAroundAxisDeg(LinkRow(current, 2), LinkRow(m_desc.target, 2), LinkRow(current, 1)));
}

bool navOBJ_LINK::HasReached() const
{
    float distance = 0.0f, angle = 0.0f;
    Remaining(distance, angle);
    return IsValid() && distance <= kLinkReachDistance && angle <= kLinkReachAngle;
}

void navOBJ_LINK::Update(float dt)
{
    if (!m_started || !IsValid() || dt <= 0.0f)
        return;
    m3dMATR placement = m_desc.mover->GetPlacement();
    if (m_desc.snapFlags & navSNAP_POSITION) {
        const m3dV position = LinkRow(placement, 3);
        m3dV offset = LinkRow(m_desc.target, 3) - position;
        if (m_mode2D)
            offset.y = 0.0f;
        const float distance = offset.Length();
        if (distance > 0.0f) {
            const float speed =
                LinkSpeed(distance, m_desc.distProportionalTarget, m_desc.velLinearMin, m_desc.velLinearMax);
            const float step = std::min(speed * dt, distance);
            LinkSetRow(placement, 3, position + offset * (step / distance));
        }
    }
    if (m_desc.snapFlags & navSNAP_ORIENT) {
        m3dV up = LinkRow(placement, 1);
        const m3dV forward = LinkRow(placement, 2);
        const float angle = m3dV::SignedAngleAroundAxisDeg(forward, LinkRow(m_desc.target, 2), up);
        if (std::fabs(angle) > 0.0f && up.Normalize()) {
            const float rate =
                LinkSpeed(std::fabs(angle), m_desc.angleProportionalTarget, m_desc.velAngularMin, m_desc.velAngularMax);
            const float turn = std::min(rate * dt, std::fabs(angle));
            m3dQUAT rotation;
            rotation.SetAxisAngleDeg(angle < 0.0f ? -turn : turn, up);
            m3dV turned;
            rotation.Rotate(forward, turned);
            LinkSetRow(placement, 2, turned);
            LinkSetRow(placement, 0, m3dV::Cross(up, turned));
        }
    }
    m_desc.mover->SetPlacement(placement);
}
