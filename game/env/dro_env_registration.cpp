/*
 * Passes grass registration on to droRegisterGrassClasses and returns its result.
 */
#include "game/env/dro_env_registration.h"

#include "game/env/dro_grass.h"

bool droRegisterGrass() { return droRegisterGrassClasses(); }
