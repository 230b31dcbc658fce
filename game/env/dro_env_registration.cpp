#include "game/env/dro_env_registration.h"

#include "engine/env/grass/grs_level.h"
#include "engine/env/grass/grs_types.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterGrass", "registers \"dro_grass\"");
bool droRegisterGrass()
{
    // The grass types and the texture list are read once, here; each level
    // then generates or reads its grass when it starts.
    grsClearTypeTable();
    grsLoadTextureList();
    grsLoadTypes();
    return grsStartLevelGrass();
}
