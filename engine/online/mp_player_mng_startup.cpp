#include "engine/online/mp_player_mng_startup.h"

bool mpInitPlayerManager() { return true; }

bool mpRegisterScriptFunctions() { return true; }
