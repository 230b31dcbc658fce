#include "engine/mpgame/mpg_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsInitTeams", "creates the relations between teams");
bool gsInitTeams() { return true; }
