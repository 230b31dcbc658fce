#include "engine/user/sys_user_startup.h"

#include "engine/os/os_stand_in.h"
#include "engine/user/sys_user.h"

TVX_STAND_IN("sysInitUserTrophies", "creates the per-user trophy storage (sysUSER_TROPHIES)");
bool sysInitUserTrophies() { return true; }

TVX_STAND_IN("sysInitEvents", "creates the user layer's events object (sysEVENTS)");
bool sysInitEvents() { return true; }

TVX_STAND_IN("sysInitGameInfo", "creates and initialises the game information (game_info::SYSTEM)");
bool sysInitGameInfo() { return true; }

TVX_STAND_IN("sysInitUserManager", "creates and initialises the system user manager (sysUSER_MNG_PC), which "
                                   "reports the platform's users; so far it registers the type \"refSYS_USER\" alone");
bool sysInitUserManager()
{
    sysGetRefUserType();
    return true;
}

TVX_STAND_IN("sysInitUI", "creates the user layer's interface object (sysUI)");
bool sysInitUI() { return true; }

TVX_STAND_IN("sysAddStatisticsCallback", "adds the user statistics' callback to the user layer's callback list");
bool sysAddStatisticsCallback() { return true; }

TVX_STAND_IN("shootStatRegister", "registers the shooting statistics \"shooting_precision_stat\"");
bool shootStatRegister() { return true; }
