#include "engine/smart/so_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("soRegisterUseProcessor",
             "registers the use processor \"use_processor\" and the spectator use actions \"plr_spectator\"");
bool soRegisterUseProcessor() { return true; }
