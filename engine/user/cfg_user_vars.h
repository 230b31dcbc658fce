// The users' configurations as the configuration variables of scripts
// reach them: a user index to its configuration, with the shared default one.
//
// Index -1 is the global configuration (apConfigGetGlobal). The user list
// is the user manager's (gs_user_mng.h); before it exists it holds one
// user, the login of the operating system, signed in as user 0. Every
// configuration reads its defaults from the built-in user defaults
// ("user_default", ap_config_builtin.h), whose "Controls" section holds
// the user input sections. User 0 has a configuration of its own; every
// other index, inside the list or not, reaches the shared default user
// configuration, since no other user has one stored.
//
// The least the engine control and the input need: both configurations
// live in memory (nothing loads or saves them yet); the user configuration
// manager completes this in place.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_data.h"

class apCONFIG;

// The users of the user list.
int cfgGetUserCount();
// False for an index outside 0 .. count - 1.
bool cfgIsUserSignedIn(int userID);
// The configuration of the user (see above); null for -1 without a global
// configuration.
apCONFIG* cfgGetUserConfig(int userID);
// The shared default user configuration.
apCONFIG* cfgGetDefaultUserConfig();
// The value of the dotted key in the user's configuration; a
// parameter-script boolean comes back as a bool; empty when absent.
dsDATA cfgGetVar(int userID, const char* key);
// Stores the value under the key (creating it) in the user's configuration;
// on success fires "gsCfgVarChanged" with "userID", "section" (the key's
// text before its first '.', empty without one), "fullName" and "value".
// False when nothing was stored.
bool cfgSetVar(int userID, const char* key, const dsDATA& value);
// Forgets what was stored in user 0's and the shared default configuration.
void cfgResetUserConfigs();
