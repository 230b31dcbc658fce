/*
 * Registration step for grass that does no work and reports success.
 */
#include "engine/env/env_grass.h"

bool droRegisterGrass() { return true; }
