#include "engine/anim/anm_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("propRegisterAnimManager", "registers the animation-manager property");
bool propRegisterAnimManager() { return true; }
