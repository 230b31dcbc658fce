// Registrations of the game's cover code, each false on failure.
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// The game's variants of the player's cover classes: "plr_ctrl_ho_dro",
// "ho_enter_wln", "ho_enter_floor_dro" and "ho_leave_wln" (the engine
// registers "plr_ctrl_ho", plrRegisterControls).
bool droRegisterPlayerHideoutCtrl();
// The collision spheres and camera states of wall cover.
bool droRegisterWallHideoutSpheres();
// The cover ("hideout") system and its script functions.
bool droRegisterCoverSystem();
