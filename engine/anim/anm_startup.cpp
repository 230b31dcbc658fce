#include "engine/anim/anm_startup.h"

#include <mutex>

#include "engine/anim/anm_pose_layer.h"

void animInit()
{
    static std::once_flag once;
    std::call_once(once, animRegisterPoseLayerHandlers);
}
