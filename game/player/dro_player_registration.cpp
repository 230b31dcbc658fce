#include "game/player/dro_player_registration.h"

#include "engine/actor/prop_game_info.h"
#include "engine/os/os_stand_in.h"

bool droRegisterPlayerGameInfo() { return propRegisterGameInfo(); }

TVX_STAND_IN("droRegisterNavAidManager", "registers the navigation-aid manager \"dro_navaid_mng\"");
bool droRegisterNavAidManager() { return true; }
