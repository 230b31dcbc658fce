#include "game/coop/dro_coop_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("coopDamageDeathRegistration", "registers the player damage and death classes");
bool coopDamageDeathRegistration() { return true; }
