#include "game/player/dro_player_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterPlayerGameInfo", "registers \"plr_game_info\"");
bool droRegisterPlayerGameInfo() { return true; }

TVX_STAND_IN("droRegisterNavAidManager", "registers the navigation-aid manager \"dro_navaid_mng\"");
bool droRegisterNavAidManager() { return true; }
