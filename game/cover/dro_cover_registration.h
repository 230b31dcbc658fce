// Registrations of the game's cover code, each false on failure.
//
// The player's cover classes are a stand-in that answers success and
// registers nothing yet.
//
// Main thread only.
#pragma once

// The game's variants of the player's cover classes: "plr_ctrl_ho_dro",
// "ho_enter_wln", "ho_enter_floor_dro" and "ho_leave_wln" (the engine
// registers "plr_ctrl_ho", plrRegisterControls).
bool droRegisterPlayerHideoutCtrl();
// Wall cover's seven body part kinds (droRegisterWlnBodyKinds,
// dro_wln_body_parts.h), then the wall-hideout movement code
// (hoRegisterWlnMovement) and the quick-time events (qteRegister).
bool droRegisterWallHideoutSpheres();
// The weightless body state types in the human body state registry
// (bfsmRegisterWlnStates; the diagnostic output gets "cover: 7 weightless
// state types registered"), then the cover ("hideout") system and its
// script functions (droStartHideoutSys, game/cover/dro_hideout_sys.h).
bool droRegisterCoverSystem();
