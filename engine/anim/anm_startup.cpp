#include "engine/anim/anm_startup.h"

bool propRegisterAnimManager() { return true; }
