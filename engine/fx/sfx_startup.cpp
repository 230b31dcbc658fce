/*
 * Forwards start-up and shut-down calls to the bone registry, the texture alias loader and the
 * particle system, keeping no state of its own.
 */
#include "engine/fx/sfx_startup.h"

#include "engine/fx/ee_bone_registry.h"
#include "engine/fx/part_aliases.h"
#include "engine/fx/part_system.h"
#include "engine/os/os_stand_in.h"

bool gsInitEndEffectTypes() { return eeLoadBoneRegistry(); }

void sfxLoadPartAliases() { partLoadTextureAliases(); }

TVX_STAND_IN("sfxPartSetup", "the particle set-up after the effect registry");
void sfxPartSetup() {}

void sfxCreatePartSystem() { partCreateSystem(); }
void sfxDeletePartSystem() { partDeleteSystem(); }
