#include "engine/user/gs_user_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsInitUserScriptManager", "creates the user manager's script object \"sslUserMng\"");
bool gsInitUserScriptManager() { return true; }

TVX_STAND_IN("gsInitUserConfig", "loads the user configuration and creates the user configuration manager");
bool gsInitUserConfig(const char*) { return true; }

TVX_STAND_IN("gsInitOptions", "creates the options system \"sslOptionsSys\"");
bool gsInitOptions() { return true; }

TVX_STAND_IN("gsInitPresence", "creates the rich-presence object \"sslUserPresence\"");
bool gsInitPresence() { return true; }

TVX_STAND_IN(
    "gsInitScoreboards",
    "registers the script types \"refUSER_SCOREBOARD\" and \"refTROPHY_SYS\" and creates the statistics object");
bool gsInitScoreboards() { return true; }

TVX_STAND_IN("gsInitSavesManager", "creates the user saves manager");
bool gsInitSavesManager() { return true; }

TVX_STAND_IN("gsInitNotifications", "creates the notification system");
bool gsInitNotifications() { return true; }
