#include "game/env/dro_env_registration.h"

bool droRegisterGrass() { return true; }
