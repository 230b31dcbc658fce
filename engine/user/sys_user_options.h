// The options of the active user: the configuration of the script user
// manager's primary user (gs_user_mng.h), for every subsystem that reads
// the player's settings.
//
// Main thread only.
#pragma once

class apCONFIG;

class sysUSER_OPTIONS {
public:
    // The primary user's configuration (sslUserMng::GetUserConfig); user
    // 0's while no user manager exists.
    static apCONFIG* GetForActiveUser();
};
