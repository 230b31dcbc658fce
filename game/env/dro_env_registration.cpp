#include "game/env/dro_env_registration.h"

#include "engine/os/os_stand_in.h"
#include "game/env/grs_types.h"

TVX_STAND_IN("droRegisterGrass", "registers \"dro_grass\"");
bool droRegisterGrass()
{
    // The grass entities' descriptions fill the type table from empty.
    grsClearTypeTable();
    return true;
}
