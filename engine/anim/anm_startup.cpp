#include "engine/anim/anm_startup.h"

#include <mutex>

#include "engine/anim/anm_pose_layer.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("propRegisterAnimManager", "registers the animation-manager property");
bool propRegisterAnimManager() { return true; }

void animInit()
{
    static std::once_flag once;
    std::call_once(once, animRegisterPoseLayerHandlers);
}
