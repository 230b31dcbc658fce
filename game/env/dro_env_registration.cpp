#include "game/env/dro_env_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterGrass", "registers \"dro_grass\"");
bool droRegisterGrass() { return true; }
