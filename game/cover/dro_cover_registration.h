// Registrations of the game's cover code, each false on failure.
//
// The player's cover classes and wall cover's spheres are stand-ins that
// answer success and register nothing yet.
//
// Main thread only.
#pragma once

// The game's variants of the player's cover classes: "plr_ctrl_ho_dro",
// "ho_enter_wln", "ho_enter_floor_dro" and "ho_leave_wln" (the engine
// registers "plr_ctrl_ho", plrRegisterControls).
bool droRegisterPlayerHideoutCtrl();
// The collision spheres and camera states of wall cover.
bool droRegisterWallHideoutSpheres();
// The weightless body state types in the human body state registry
// (bfsmRegisterWlnStates; the diagnostic output gets "cover: 7 weightless
// state types registered"), then the cover ("hideout") system and its
// script functions (droStartHideoutSys, game/cover/dro_hideout_sys.h).
bool droRegisterCoverSystem();
