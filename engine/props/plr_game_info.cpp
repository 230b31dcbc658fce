/*
 * The registration call answers true without entering anything in a registry.
 */
#include "engine/props/plr_game_info.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("droRegisterPlayerGameInfo", "registers \"plr_game_info\"");
bool droRegisterPlayerGameInfo() { return true; }
