#include "engine/fx/sfx_startup.h"

bool gsInitEndEffectTypes() { return true; }
