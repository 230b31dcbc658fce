// The system user layer's start-up calls: the per-user trophy storage,
// the user events, the game information, the user manager, the user
// interface object and the user statistics' callback.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet (the user manager's registers the
// user value type); the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// Creates the per-user trophy storage (sysUSER_TROPHIES).
bool sysInitUserTrophies();
// Creates the user layer's events object (sysEVENTS).
bool sysInitEvents();
// Creates and initialises the game information (game_info::SYSTEM).
bool sysInitGameInfo();
// Creates and initialises the system user manager (sysUSER_MNG_PC); so far
// it registers the value type "refSYS_USER" (sys_user.h) alone.
bool sysInitUserManager();
// Creates the user layer's interface object (sysUI).
bool sysInitUI();
// Adds the user statistics' callback to the user layer's callback list.
bool sysAddStatisticsCallback();

// The shooting statistics "shooting_precision_stat". A stand-in: true, nothing
// registered yet.
bool shootStatRegister();
