#include "engine/physactor/cdt_char_support.h"

#include <cmath>

namespace {

constexpr float kLeastDt = 1e-6f;
constexpr float kLeastTurn = 1e-6f;

cdtSTANDING_NOTICE gStandingNotice = nullptr;

}   // namespace

void cdtSetStandingNotice(cdtSTANDING_NOTICE notice) { gStandingNotice = notice; }

cdtSUPPORT_TRACKER::cdtSUPPORT_TRACKER() { m_lastMatrix.SetIdentity(); }

cdtSUPPORT_TRACKER::~cdtSUPPORT_TRACKER() { Detach(); }

void cdtSUPPORT_TRACKER::Attach(objINSTANCE* instance, const m3dV& attachPoint, bool counted)
{
    if (!instance) {
        Detach();
        return;
    }
    if (m_empty || m_target.GetInstance() != instance) {
        Detach();
        if (!m_target.SetObject(instance))
            return;
        m_empty = false;
    }
    Recount(counted);
    if (!m_target.GetMatrix(m_lastMatrix)) {
        Detach();
        return;
    }
    m_attach = attachPoint;
}

void cdtSUPPORT_TRACKER::Recount(bool counted)
{
    // The count follows the support's motion: a support that starts moving
    // under the character counts it from now, one that comes to rest no
    // longer does.
    if (m_empty || counted == m_counted)
        return;
    m_counted = counted;
    if (gStandingNotice && m_target.IsInstanceAlive())
        gStandingNotice(m_target.GetInstance(), counted ? 1 : -1);
}

void cdtSUPPORT_TRACKER::Detach()
{
    if (m_counted && gStandingNotice && m_target.IsInstanceAlive())
        gStandingNotice(m_target.GetInstance(), -1);
    m_counted = false;
    m_target.Reset();
    m_empty = true;
    m_lastDt = 0.0f;
    m_velocity = m3dVZero;
    m_rotation.SetIdentity();
}

bool cdtSUPPORT_TRACKER::IsValid() const { return !m_empty && m_target.IsInstanceAlive(); }

m3dV cdtSUPPORT_TRACKER::Motion(float dt, const m3dV& up)
{
    m3dMATR now;
    if (!IsValid() || !m_target.GetMatrix(now)) {
        Detach();
        return m3dVZero;
    }
    m3dMATR inverse;
    if (!m_lastMatrix.Invert(inverse)) {
        m_lastMatrix = now;
        return m3dVZero;
    }
    m3dV moved = m_attach;
    inverse.TransformPoint(moved);   // into the support's space at the attachment
    now.TransformPoint(moved);       // and out at its placement now
    const m3dV displacement = moved - m_attach;
    m3dQUAT before;
    m3dQUAT after;
    before.SetFromMatrix(m_lastMatrix);
    after.SetFromMatrix(now);
    m3dQUAT turn;
    m3dQUAT::RelativeTo(after, before, turn);   // the turn from the old placement to the new
    // Its part about up: the twist of the turn's axis along up.
    const float along = turn.x * up.x + turn.y * up.y + turn.z * up.z;
    m_rotation = m3dQUAT{turn.w, up.x * along, up.y * along, up.z * along};
    if (m_rotation.Length() < kLeastTurn)
        m_rotation.SetIdentity();   // a half turn about an axis across up: no turn about up
    else
        m_rotation.Normalize();
    m_attach = moved;
    m_lastMatrix = now;
    m_lastDt = dt;
    if (std::fabs(dt) >= kLeastDt)
        m_velocity = displacement * (1.0f / dt);
    return displacement;
}
