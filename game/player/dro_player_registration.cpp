#include "game/player/dro_player_registration.h"

bool droRegisterPlayerGameInfo() { return true; }

bool droRegisterNavAidManager() { return true; }
