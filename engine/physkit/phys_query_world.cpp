/*
 * Answers the scene's ray, sphere sweep, closest point and overlap queries by passing them to the
 * level's static collision. Each method loads the atomic pointer once into a local, so the null
 * test and the call use the same value even if it is swapped meanwhile. Without a collision each
 * returns false and leaves the caller's record untouched.
 */
#include "engine/physkit/phys_query_world.h"

#include "engine/col/cdt_result.h"
#include "engine/physkit/phys_static_collision.h"

bool physQUERY_WORLD::RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result)
{
    const physSTATIC_COLLISION* collision = m_static.load();
    return collision && collision->RayCast(from, dir, length, filter, &result);
}

bool physQUERY_WORLD::SweepSphere(const m3dV& from, float radius, const m3dV& to, cdtFILTER* filter,
                                  cdtSWEEP_RESULT& result)
{
    const physSTATIC_COLLISION* collision = m_static.load();
    return collision && collision->SphereCast(from, radius, to, filter, &result);
}

bool physQUERY_WORLD::ClosestPoint(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT& result)
{
    const physSTATIC_COLLISION* collision = m_static.load();
    return collision && collision->SphereTest(centre, radius, filter, &result);
}

bool physQUERY_WORLD::SphereOverlap(const m3dV& centre, float radius, cdtFILTER* filter)
{
    const physSTATIC_COLLISION* collision = m_static.load();
    return collision && collision->SphereTest(centre, radius, filter, nullptr);
}
