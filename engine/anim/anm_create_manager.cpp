#include "engine/anim/anm_create_manager.h"

#include <cstring>

#include "engine/anim/anm_body_set.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("animCreateManager", "the animation manager of a configuration: the default kind only; the property, "
                                  "simple-property, transition-controller, cinematic and bank managers make none");

objBODY_SET* animCreateManager(objINSTANCE* instance, const animMNG_CONFIG& config,
                               const animTRANSITION_SET* transitions)
{
    const char* type = config.type.CStr();
    if (type[0] != '\0' && std::strcmp(type, "ANIM_MNG") != 0)
        return nullptr;
    return new objBODY_SET(instance, transitions);
}
