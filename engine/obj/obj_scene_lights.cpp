#include "engine/obj/obj_scene_lights.h"

#include "engine/obj/obj_scene.h"

const char* objLightFalloffName(int32_t) { return "linear"; }

int32_t objLightFalloffFromName(const char*, int32_t fallback) { return fallback; }

bool objWriteLights(objSCENE&) { return true; }

bool objReadLights(objSCENE& scene)
{
    scene.lights.Clear();
    return true;
}
