#include "game/coop/dro_coop_registration.h"

#include "engine/os/os_stand_in.h"
#include "game/coop/plr_fireable_dro.h"

TVX_STAND_IN("droRegisterDebugActor", "registers the game debug actor");
bool droRegisterDebugActor() { return true; }

bool coopDamageDeathRegistration() { return plrRegisterFireableDro(); }
