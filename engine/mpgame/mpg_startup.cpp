#include "mpgame/mpg_startup.h"

bool gsInitTeams() { return true; }
