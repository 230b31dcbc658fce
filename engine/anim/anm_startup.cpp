/*
 * Registers the runtime layers' message handlers and builds the template schema inside one
 * std::call_once, so later calls register nothing again.
 */
#include "engine/anim/anm_startup.h"

#include <mutex>

#include "engine/anim/anm_aux_layer.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/anim/anm_pose_layer.h"
#include "engine/anim/anm_tpl_flags.h"

void animInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        animRegisterPoseLayerHandlers();
        animRegisterTreeLayerHandlers();
        animRegisterAuxLayerHandlers();
        animTPL_FLAGS::Get();
    });
}
