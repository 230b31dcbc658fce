/*
 * Start-up steps for the team table and the item tracker's script type, both of which can be
 * repeated within one run.
 */
#include "engine/mpgame/mpg_startup.h"

#include "engine/mpgame/gs_item_tracker.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/os/os_stand_in.h"
#include "engine/ssl/ssl_system.h"

TVX_STAND_IN("gsInitTeams", "makes the team table (gsTEAMS) without its team-relations actor: a level start "
                            "neither clears it nor applies the level's \"TeamsInfo\"");
bool gsInitTeams()
{
    gsTEAMS::Get();
    return true;
}

bool itemTrackerRegister()
{
    sslSystem* system = sslGetSystem();
    // Types are compared by address: the name counts as registered only when it leads to this very
    // object.
    const dsDATA_TYPE* type = &gsGetItemTrackerType();
    // A second start-up in the same run finds the type registered.
    return !system || system->FindType(dsSTRID("ref_ItemTracker")) == type ||
           system->RegisterType(dsSTRID("ref_ItemTracker"), type);
}
