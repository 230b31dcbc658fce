// The per-user trophy storage: one object, created by the user layer's
// start-up (sysInitUserTrophies) and reached through sysGetUserTrophies.
//
// The least the shell's start-up needs: the class, its Init and its global;
// the start-up call creates none yet, so the global stays null. The owning
// subsystem builds the storage in place.
//
// Main thread only.
#pragma once

class sysUSER_TROPHIES {
public:
    sysUSER_TROPHIES() = default;
    sysUSER_TROPHIES(const sysUSER_TROPHIES&) = delete;
    sysUSER_TROPHIES& operator=(const sysUSER_TROPHIES&) = delete;
    virtual ~sysUSER_TROPHIES() = default;

    // Initialises the storage once the user manager exists; true.
    virtual bool Init();
};

// The storage; null when there is none.
sysUSER_TROPHIES* sysGetUserTrophies();
void sysSetUserTrophies(sysUSER_TROPHIES* trophies);
