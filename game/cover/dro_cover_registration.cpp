#include "game/cover/dro_cover_registration.h"

bool droRegisterPlayerHideoutCtrl() { return true; }

bool droRegisterWallHideoutSpheres() { return true; }

bool droRegisterCoverSystem() { return true; }
