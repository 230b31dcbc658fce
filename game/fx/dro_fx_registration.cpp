#include "game/fx/dro_fx_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterJet", "registers \"butcher_jet_base\"");
bool droRegisterJet() { return true; }
