#include "game/cover/dro_cover_registration.h"

#include "engine/os/os_stand_in.h"
#include "game/cover/dro_hideout_sys.h"

TVX_STAND_IN("droRegisterPlayerHideoutCtrl",
             "registers the game's variants of the player's cover classes (the engine registers "
             "\"plr_ctrl_ho\"): \"plr_ctrl_ho_dro\", \"ho_enter_wln\", \"ho_enter_floor_dro\", \"ho_leave_wln\"");
bool droRegisterPlayerHideoutCtrl() { return true; }

TVX_STAND_IN("droRegisterWallHideoutSpheres", "registers the collision spheres and camera states of wall cover");
bool droRegisterWallHideoutSpheres() { return true; }

bool droRegisterCoverSystem() { return droStartHideoutSys(); }
