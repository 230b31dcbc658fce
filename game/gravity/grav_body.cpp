#include "game/gravity/grav_body.h"

#include <cmath>

#include "engine/ds/ds_ptr_multimap.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/grav_events.h"

gravBODY::~gravBODY() { dsWEAK_TARGET::Destroy(); }

void gravBODY::SetGravity(const m3dV& gravity)
{
    const bool first = m_magnitude == -1.0f;
    // Compared with the vector last given, not direction times magnitude:
    // the unit direction is only as exact as the square-root estimate, and
    // the same gravity given twice must not count as a change.
    const m3dV previous = m_lastGravity;
    m_lastGravity = gravity;
    m_magnitude = gravity.Length();
    if (m_magnitude >= gravZERO_EPSILON) {
        m_direction = gravity;
        m_direction.NormalizeOrUp();
    }
    if (!m_handlers)
        return;
    const bool moved = std::fabs(gravity.x - previous.x) >= gravZERO_EPSILON ||
                       std::fabs(gravity.y - previous.y) >= gravZERO_EPSILON ||
                       std::fabs(gravity.z - previous.z) >= gravZERO_EPSILON;
    if (!first && !moved)
        return;
    gravEVENT_PARAM param;
    param.gravity = gravity;
    param.first = first;
    m_handlers->Notify(gravEventKey(gravClassifyGravity(gravity, droWorldGravityStrength())), &param);
}

m3dV gravBODY::GetGravityVector() const
{
    if (m_magnitude < 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {m_direction.x * m_magnitude, m_direction.y * m_magnitude, m_direction.z * m_magnitude};
}

bool gravBODY::IsWeightless() const { return std::fabs(m_magnitude) < gravZERO_EPSILON; }
