#include "engine/mpgame/mpg_startup.h"

#include "engine/mpgame/mpg_teams.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsInitTeams", "makes the team table (gsTEAMS) without its team-relations actor: a level start "
                            "neither clears it nor applies the level's \"TeamsInfo\"");
bool gsInitTeams()
{
    gsTEAMS::Get();
    return true;
}

TVX_STAND_IN("itemTrackerRegister", "registers the item tracker type \"ref_ItemTracker\"");
bool itemTrackerRegister() { return true; }
