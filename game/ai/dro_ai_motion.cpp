// The game AI unit's view in zero gravity.
#include "game/ai/dro_ai_motion.h"

void droAI_MOTION::UpdateView(const m3dV& position, const m3dV& up, const m3dV& look, const m3dV& forward,
                              const m3dMATR& orientation)
{
    if (!(flags & droMOTION_FREE_FLIGHT) && !(gravityState & droGS_ZERO_G)) {
        m_eye = position + up * 0.75f;
        m_view.SetLookAtView(m_eye, m_eye + look, up);
        return;
    }
    m_eye = position;
    m3dV aim;
    if (aimSource && aimSource->GetAimPoint(aim)) {
        // An aim along the forward axis leaves the reverse forward no up to
        // build a view on: the unit's up serves then.
        const m3dV look = aim - m_eye;
        const m3dV reverse = forward * -1.0f;
        const m3dV across = m3dV{reverse.y * look.z - reverse.z * look.y, reverse.z * look.x - reverse.x * look.z,
                                 reverse.x * look.y - reverse.y * look.x};
        const bool degenerate = across.LengthSq() <= 1e-12f * look.LengthSq() * reverse.LengthSq();
        m_view.SetLookAtView(m_eye, aim, degenerate ? up : reverse);
        return;
    }
    m_view = orientation;
    m_view.m[3][0] = m_eye.x;
    m_view.m[3][1] = m_eye.y;
    m_view.m[3][2] = m_eye.z;
}
