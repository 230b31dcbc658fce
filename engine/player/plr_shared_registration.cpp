#include "engine/player/plr_shared_registration.h"

#include "engine/os/os_stand_in.h"
#include "engine/player/inst_constructor.h"
#include "engine/player/plr_ui_observer.h"

TVX_STAND_IN("plrRegisterFireableProps", "registers the player's fireable and input properties");
bool plrRegisterFireableProps() { return true; }

TVX_STAND_IN("plrRegisterControls", "registers the player controls and the cover use actions");
bool plrRegisterControls() { return true; }

TVX_STAND_IN("plrRegisterFlyCamera", "registers the fly camera for debugging");
bool plrRegisterFlyCamera() { return true; }

TVX_STAND_IN("plrRegisterCursor", "registers the player cursor");
bool plrRegisterCursor() { return true; }

TVX_STAND_IN("plrRegisterDbgLastCreatedEnt",
             "registers the debug script function \"dbgLastCreatedEnt\" with its debug actor");
bool plrRegisterDbgLastCreatedEnt() { return true; }

TVX_STAND_IN("plrRegisterTimeEffect", "registers the time effect \"time_effect\" with its actor");
bool plrRegisterTimeEffect() { return true; }

// The user-interface observer class and its primary observer.
bool plrRegisterUiObservers() { return plrRegisterUiObserverClass(); }

bool plrRegisterInstConstructor() { return instRegisterConstructor(); }
