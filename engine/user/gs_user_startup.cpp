#include "engine/user/gs_user_startup.h"

#include "engine/os/os_stand_in.h"
#include "engine/ps/ap_config.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/gs_user_saves_mng.h"

bool gsInitUserScriptManager() { return sslUserMng::Create(); }

TVX_STAND_IN("gsInitUserConfig", "loads the user configuration \"user.cfg\" and creates the user configuration "
                                 "manager; so far the configurations start anew over the built-in user defaults");
bool gsInitUserConfig(const char*)
{
    cfgResetUserConfigs();
    return !cfgGetDefaultUserConfig()->GetSection().IsNull();
}

TVX_STAND_IN("gsInitOptions", "creates the options system \"sslOptionsSys\"");
bool gsInitOptions() { return true; }

TVX_STAND_IN("gsInitPresence", "creates the rich-presence object \"sslUserPresence\"");
bool gsInitPresence() { return true; }

TVX_STAND_IN(
    "gsInitScoreboards",
    "registers the script types \"refUSER_SCOREBOARD\" and \"refTROPHY_SYS\" and creates the statistics object");
bool gsInitScoreboards() { return true; }

bool gsInitSavesManager() { return sslUserSavesMng::Create(); }

TVX_STAND_IN("gsInitNotifications", "creates the notification system");
bool gsInitNotifications() { return true; }
