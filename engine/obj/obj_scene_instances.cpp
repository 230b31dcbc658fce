#include "engine/obj/obj_scene_instances.h"

#include "engine/obj/obj_scene.h"

bool objWriteInstances(objSCENE&) { return true; }

bool objReadInstances(objSCENE& scene)
{
    scene.instanceRecords.Clear();
    return false;
}
