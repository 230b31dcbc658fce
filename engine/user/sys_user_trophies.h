// The per-user trophy storage of the platform: one object for the process,
// created by the user layer's start-up (sysInitUserTrophies), initialised
// by the shell once the user manager exists (Init), and reached through
// sysGetUserTrophies. The trophy systems (stat_trophy_sys.h) report every
// unlock to it.
//
// This platform has no store to send unlocks to: ReportUnlocked hands each
// id to the store layer's local list of the run (platform/plt_store.h),
// and nothing leaves the machine.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"

class sysUSER;

class sysUSER_TROPHIES {
public:
    sysUSER_TROPHIES() = default;
    sysUSER_TROPHIES(const sysUSER_TROPHIES&) = delete;
    sysUSER_TROPHIES& operator=(const sysUSER_TROPHIES&) = delete;
    virtual ~sysUSER_TROPHIES() = default;

    // Initialises the storage once the user manager exists; true (this
    // platform has nothing to prepare).
    virtual bool Init();
    // The user's trophy unlocked (`user` may be null: a trophy system
    // without a signed-in user); true when the id was new to the list.
    virtual bool ReportUnlocked(const sysUSER* user, dsSTRID id);

    // Creates the storage when there is none; true.
    static bool CreateSingleton();
    // Destroys it and clears the global.
    static void DestroySingleton();
};

// The storage; null when there is none.
sysUSER_TROPHIES* sysGetUserTrophies();
void sysSetUserTrophies(sysUSER_TROPHIES* trophies);
