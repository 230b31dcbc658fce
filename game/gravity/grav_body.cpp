#include "game/gravity/grav_body.h"

#include <cmath>

gravBODY::~gravBODY() { dsWEAK_TARGET::Destroy(); }

void gravBODY::SetGravity(const m3dV& gravity)
{
    m_magnitude = gravity.Length();
    if (m_magnitude < gravZERO_EPSILON)
        return;
    m_direction = gravity;
    m_direction.NormalizeOrUp();
}

m3dV gravBODY::GetGravityVector() const
{
    if (m_magnitude < 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {m_direction.x * m_magnitude, m_direction.y * m_magnitude, m_direction.z * m_magnitude};
}

bool gravBODY::IsWeightless() const { return std::fabs(m_magnitude) < gravZERO_EPSILON; }
