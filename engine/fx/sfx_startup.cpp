#include "engine/fx/sfx_startup.h"

#include "engine/fx/ee_bone_registry.h"

bool gsInitEndEffectTypes() { return eeLoadBoneRegistry(); }
