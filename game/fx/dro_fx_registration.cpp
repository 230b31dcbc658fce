#include "game/fx/dro_fx_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterSfxFlush", "registers \"sfx_flush\", \"sfx_streamer\", \"sfx_flush_streamer\"");
bool droRegisterSfxFlush() { return true; }

TVX_STAND_IN("droRegisterJet", "registers \"butcher_jet_base\"");
bool droRegisterJet() { return true; }

TVX_STAND_IN("droRegisterLavaGun", "registers the lava gun attack, property and effect");
bool droRegisterLavaGun() { return true; }

TVX_STAND_IN("droRegisterRbProps",
             "registers \"main_rb_barrel\" (\"main_rb_hkx\" is the shared gameplay registration's)");
bool droRegisterRbProps() { return true; }

TVX_STAND_IN("droRegisterRbPropsSd", "registers \"main_rb_sd\" (\"main_rb\" is the shared gameplay registration's)");
bool droRegisterRbPropsSd() { return true; }

TVX_STAND_IN("droRegisterGibs", "registers the gibs class");
bool droRegisterGibs() { return true; }

TVX_STAND_IN("droRegisterSpawner", "registers the item spawner \"dro_spawner\"");
bool droRegisterSpawner() { return true; }

TVX_STAND_IN("droRegisterProjectiles", "registers the tracer and swarm-rocket projectiles");
bool droRegisterProjectiles() { return true; }
