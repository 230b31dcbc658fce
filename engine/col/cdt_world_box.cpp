#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("cdtWORLD::CollectInBox", "the box query walks the scene's instances, not the collision data");
int32_t cdtWORLD::CollectInBox(const m3dBOX& box, objINSTANCE** out, int32_t capacity)
{
    const objSCENE* scene = objGetScene();
    if (!scene || !out || capacity <= 0)
        return 0;
    int32_t found = 0;
    for (objINSTANCE* instance = scene->NextInstance(nullptr); instance && found < capacity;
         instance = scene->NextInstance(instance)) {
        if (instance->GetFlags() & (objINST_HIDDEN | objINST_DISABLED))
            continue;
        if (instance->GetBox().Intersects(box))
            out[found++] = instance;
    }
    return found;
}
