#include "engine/player/plr_camera_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("plrRegisterCamera", "registers the player camera");
bool plrRegisterCamera() { return true; }
