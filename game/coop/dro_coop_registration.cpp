/*
 * Hands the registration to plrRegisterFireableDro and returns its result unchanged.
 */
#include "game/coop/dro_coop_registration.h"

#include "game/coop/plr_fireable_dro.h"

bool coopDamageDeathRegistration() { return plrRegisterFireableDro(); }
