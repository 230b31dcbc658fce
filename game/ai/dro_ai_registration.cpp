#include "game/ai/dro_ai_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterAiBrains", "registers the AI brain classes and allies (\"CreateAlly\")");
bool droRegisterAiBrains() { return true; }
