#include "game/ai/dro_ai_registration.h"

bool droRegisterAiBrains() { return true; }
