// The system user layer's start-up and shut-down calls: the per-user
// trophy storage, the events broadcaster, the game information, the user
// manager, the system interface and the user statistics' per-frame callback.
//
// The broadcaster, the user manager and the system interface are made by
// their start-up calls (each does nothing but answer true when its object
// exists) and deleted by the shut-down calls, in the reverse order; the
// others answer success and do nothing else yet (docs/stand-ins.md).
//
// Main thread only.
#pragma once

// Creates the per-user trophy storage (sysUSER_TROPHIES).
bool sysInitUserTrophies();
// Creates the layer's broadcaster (sys_events.h); true.
bool sysInitEvents();
// Creates and initialises the game information (game_info::SYSTEM).
bool sysInitGameInfo();
// Registers the value type "refSYS_USER" (sys_user.h), creates the system
// user manager (sys_user_mng.h) and answers its Init.
bool sysInitUserManager();
// Creates the layer's system interface (sys_ui.h); true.
bool sysInitUI();
// Delete the objects above and clear their pointers; nothing when absent.
// The shut-down calls them in this order.
void sysDestroyUI();
void sysDestroyUserManager();
void sysDestroyEvents();
void sysDestroyUserTrophies();
// Adds the user statistics' per-frame poll to the frame's callbacks
// (gsFRAME_STATE::AddFrameCallback); true. The callback runs the poll the
// statistics set (sysSetStatisticsPoll), nothing before.
bool sysAddStatisticsCallback();
// The statistics' poll (null: none).
void sysSetStatisticsPoll(void (*poll)());
