/*
 * Both cones measure distance before angle, so a far target is refused without the angle being
 * computed.
 */
#include "engine/m3d/geo_capsule.h"

#include "engine/m3d/m3d_segment.h"

bool geoCAPSULE::Contains(const m3dV& p) const { return m3dSegDistance(p, start, end) < radius; }

bool geoInViewCone(const m3dV& target, const m3dV& apex, const m3dV& direction, float maxDistance, float maxAngle)
{
    m3dV d = target - apex;
    if (d.Length() > maxDistance)
        return false;
    return !(m3dAbs(m3dV::AngleDeg(d, direction)) > maxAngle);
}

bool geoInViewConeNear(const m3dV& target, const m3dV& apex, const m3dV& direction, float maxDistance,
                       float nearDistance, float innerAngle, float outerAngle)
{
    m3dV d = target - apex;
    float dist = d.Length();
    if (dist > maxDistance)
        return false;
    float a = m3dAbs(m3dV::AngleDeg(d, direction));
    if (a > outerAngle)
        return false;
    // With inner 30, outer 60 and near 5, a target at 45 degrees counts at distance 4 but not at
    // 5, while at 20 degrees it needs only maxDistance.
    if (a < innerAngle)
        return true;
    return dist < nearDistance;
}
