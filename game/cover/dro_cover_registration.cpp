#include "game/cover/dro_cover_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterPlayerHideoutCtrl",
             "registers \"plr_ctrl_ho\" and its \"dro\" variant, with their use actions");
bool droRegisterPlayerHideoutCtrl() { return true; }

TVX_STAND_IN("droRegisterWallHideoutSpheres", "registers the collision spheres and camera states of wall cover");
bool droRegisterWallHideoutSpheres() { return true; }

TVX_STAND_IN("droRegisterCoverSystem", "registers the cover (\"hideout\") system and its script functions");
bool droRegisterCoverSystem() { return true; }
