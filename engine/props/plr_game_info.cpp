#include "engine/props/plr_game_info.h"

bool droRegisterPlayerGameInfo() { return true; }
