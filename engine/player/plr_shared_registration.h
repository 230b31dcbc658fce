// Shared player registrations that the shared-world layer enters, in its
// order: the fireable and input properties, the player controls and the
// cover use actions, the fly camera for debugging, the player cursor, the
// user-interface observers "ui_observer" and the instance constructor (the
// time effect "time_effect" is plr_time_effect.h's; the debug script
// function "dbgLastCreatedEnt" comes with the level-object restorer,
// engine/world/ws_level_objects.h).
//
// The least the shell needs: each function below that is a stand-in
// answers success and registers nothing yet; the owning subsystem builds it
// in place.
//
// Main thread only.
#pragma once

// The player's health "plr_fireable" (refused on a second run), the input
// property "plr_input", then the player controllers and the player weapon
// (plrRegisterControllers).
bool plrRegisterFireableProps();
// The player controls and the cover use actions.
bool plrRegisterControls();
// The fly camera for debugging.
bool plrRegisterFlyCamera();
// The player cursor "plr_cursor" under "prop_ent" (plrRegisterCursorClass,
// plr_cursor.h).
bool plrRegisterCursor();
// The user-interface observer class "ui_observer" and its primary observer
// (plrRegisterUiObserverClass, plr_ui_observer.h).
bool plrRegisterUiObservers();
// Loads "inst_constructor.ps", registers "inst_constructor" under
// "prop_ent" and creates the script object "inst_constr_mgr"
// (instRegisterConstructor, inst_constructor.h).
bool plrRegisterInstConstructor();
