#include "engine/online/mp_player_mng_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("mpInitPlayerManager", "creates the multiplayer player manager");
bool mpInitPlayerManager() { return true; }

TVX_STAND_IN("mpRegisterScriptFunctions", "registers the multiplayer manager's script functions");
bool mpRegisterScriptFunctions() { return true; }
