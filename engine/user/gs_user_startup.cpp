#include "engine/user/gs_user_startup.h"

bool gsInitUserScriptManager() { return true; }

bool gsInitUserConfig(const char*) { return true; }

bool gsInitOptions() { return true; }

bool gsInitPresence() { return true; }

bool gsInitScoreboards() { return true; }

bool gsInitSavesManager() { return true; }

bool gsInitNotifications() { return true; }
