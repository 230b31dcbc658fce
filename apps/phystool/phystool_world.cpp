/*
 * Sets up the shared world: kit first, then the world, then a fixed ground body that the caller
 * owns and must remove from the world.
 */
#include "apps/phystool/phystool_world.h"

#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_shape.h"

std::unique_ptr<physRIGID_OBJECT> phystoolStartWorldOnGround(physSYSTEM_HK& system)
{
    const float bounds[6] = {-100, -100, -100, 100, 100, 100};
    system.InitKit();
    system.CreateWorld(bounds);
    // The body keeps its own reference to the shape.
    std::unique_ptr<physSHAPE> shape(system.CreateBoxShape(m3dV{100.0f, 0.5f, 100.0f}));
    physBODY_DESC desc;
    desc.motionKind = physDESC_MOTION_FIXED;
    // The box's half height is 0.5, so a centre at -0.5 puts its top at 0.
    desc.transform.SetTranslation(0.0f, -0.5f, 0.0f);
    std::unique_ptr<physRIGID_OBJECT> ground(system.CreateRigidBody(&desc, shape.get(), nullptr));
    if (ground)
        system.AddToWorld(ground.get());
    return ground;
}
