// The game-side user services' start-up calls: the script objects of the
// user manager, options, presence and scoreboards, the user configuration,
// the saves manager and the notification system.
//
// The script user manager and the saves manager are made in full; the
// users' configurations start over the built-in defaults; the others
// answer success and do nothing else yet (docs/stand-ins.md): the owning
// subsystem builds each in place.
//
// Main thread only.
#pragma once

// Creates the script user manager with its object "sslUserMng"
// (gs_user_mng.h); true.
bool gsInitUserScriptManager();
// Loads the user configuration from `fileName` (beside the executable;
// null when the application names none) and creates the user configuration
// manager; so far the users' configurations start anew over the built-in
// user defaults (cfg_user_vars.h), and the result says whether those
// parsed.
bool gsInitUserConfig(const char* fileName);
// Creates the options system "sslOptionsSys".
bool gsInitOptions();
// Creates the rich-presence object "sslUserPresence".
bool gsInitPresence();
// Registers the script types "refUSER_SCOREBOARD" and "refTROPHY_SYS" and
// creates the statistics object.
bool gsInitScoreboards();
// Creates the user saves manager (gs_user_saves_mng.h); true.
bool gsInitSavesManager();
// Creates the notification system.
bool gsInitNotifications();
