/*
 * Builds static collision from a scene's static objects in three dependent steps, each reading the
 * result before it, then sends every ray test there.
 */
#include "engine/physkit/phys_scene_ray_world.h"

#include "engine/obj/obj_scene.h"

physSCENE_RAY_WORLD::physSCENE_RAY_WORLD(const objSCENE& scene)
{
    m_world.AddLevelObjects(scene.staticObjects);
    m_level = std::make_unique<cdtLEVEL_DATA>(m_world);
    m_built = m_collision.Build(m_level.get(), m_builder);
}

bool physSCENE_RAY_WORLD::RayTest(const m3dV& from, const m3dV& dir, float length, cdtFILTER* filter, cdtRESULT& result)
{
    return m_collision.RayCast(from, dir, length, filter, &result);
}
