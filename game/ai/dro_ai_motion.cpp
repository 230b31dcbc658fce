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
        m_view.SetLookAtView(m_eye, aim, forward * -1.0f);
        return;
    }
    m_view = orientation;
    m_view.m[3][0] = m_eye.x;
    m_view.m[3][1] = m_eye.y;
    m_view.m[3][2] = m_eye.z;
}
