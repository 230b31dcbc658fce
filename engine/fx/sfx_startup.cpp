#include "engine/fx/sfx_startup.h"

#include "engine/fx/ee_bone_registry.h"
#include "engine/fx/part_system.h"
#include "engine/os/os_stand_in.h"

bool gsInitEndEffectTypes() { return eeLoadBoneRegistry(); }

TVX_STAND_IN("sfxLoadPartAliases",
             "loads the particle texture aliases \"sfx_part_aliases\", through which descriptions name atlas cells");
void sfxLoadPartAliases() {}

TVX_STAND_IN("sfxPartSetup", "the particle set-up after the effect registry");
void sfxPartSetup() {}

void sfxCreatePartSystem() { partCreateSystem(); }
void sfxDeletePartSystem() { partDeleteSystem(); }
