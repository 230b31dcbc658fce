// The users' configurations as the configuration variables of scripts
// reach them: a user index to its configuration, with the fallback one.
//
// Index -1 is the global configuration (apConfigGetGlobal). The user list
// holds one user on this platform, the login of the operating system,
// signed in as user 0. An index outside the user list reaches the fallback
// configuration.
//
// The least the engine control needs: user 0's configuration and the
// fallback one live in memory (nothing loads or saves them yet); the user
// configuration manager completes this in place.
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
// The value of the dotted key in the user's configuration; a
// parameter-script boolean comes back as a bool; empty when absent.
dsDATA cfgGetVar(int userID, const char* key);
// Stores the value under the key (creating it) in the user's configuration;
// on success fires "gsCfgVarChanged" with "userID", "section" (the key's
// text before its first '.', empty without one), "fullName" and "value".
// False when nothing was stored.
bool cfgSetVar(int userID, const char* key, const dsDATA& value);
// Forgets what was stored in user 0's and the fallback configuration.
void cfgResetUserConfigs();
