#include "engine/mpgame/mpg_startup.h"

#include "engine/mpgame/mpg_teams.h"
#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsInitTeams", "makes the team table (gsTEAMS): no default teams and relations are read from data "
                            "yet, and no team-relations actor is made");
bool gsInitTeams()
{
    gsTEAMS::Get();
    return true;
}
