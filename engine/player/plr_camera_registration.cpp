#include "engine/player/plr_camera_registration.h"

bool plrRegisterCamera() { return true; }
