// Registrations of the game's cover code, each false on failure.
//
// Main thread only.
#pragma once

#include <span>

// One class of the player's cover registration: its name, the parent it
// is registered under and its registry ("controllers", "actions" or
// "conditions").
struct droHO_CLASS_ROW {
    const char* name;
    const char* parent;
    const char* registry;
};
// The twelve rows in registration order: "plr_ctrl_ho_dro" on
// "plr_ctrl_ho" first, "smt_fatality_victim_selector" on "base" last.
std::span<const droHO_CLASS_ROW> droPlayerHideoutClassRows();
// Registers the player's cover classes (dro_plr_ctrl_ho.h,
// dro_plr_ho_cmds.h, dro_wln_ho_jump.h, dro_fatality_selector.h) in the
// table's order, each on its parent (the engine's plrRegisterControls
// registers "plr_ctrl_ho" and the floor cover commands first); once: a
// second call registers nothing and answers false, as does a missing
// parent. Without the controller registries there is nothing to register:
// true. The diagnostic output gets "cover: 12 player cover classes
// registered" once they are.
bool droRegisterPlayerHideoutCtrl();
// Wall cover's seven body part kinds (droRegisterWlnBodyKinds,
// dro_wln_body_parts.h; the debug line "cover: N wall body part kinds
// registered" counts those the tables hold), then the quick-time events
// (qteRegisterStateTypes). The wall movement needs no registration of its own: its
// states are bfsmRegisterWlnStates's and each jump's flight starts its
// transfer motion (hoWLN_MOVEMENT, dro_ho_wln_movement.h).
bool droRegisterWallHideoutSpheres();
// The weightless body state types in the human body state registry
// (bfsmRegisterWlnStates; the diagnostic output gets "cover: 7 weightless
// state types registered"), then the cover ("hideout") system and its
// script functions (droStartHideoutSys, game/cover/dro_hideout_sys.h).
bool droRegisterCoverSystem();
