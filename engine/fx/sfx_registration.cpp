#include "engine/fx/sfx_registration.h"

bool sfxRegisterEntity() { return true; }

bool sfxRegisterEndEffectBases() { return true; }
