#include "engine/fx/sfx_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsInitEndEffectTypes", "reads \"bones_ee_types.ps\"");
bool gsInitEndEffectTypes() { return true; }
