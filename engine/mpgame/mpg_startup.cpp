#include "engine/mpgame/mpg_startup.h"

bool gsInitTeams() { return true; }
