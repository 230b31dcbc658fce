#include "engine/player/plr_shared_registration.h"

#include "engine/os/os_stand_in.h"
#include "engine/player/inst_constructor.h"
#include "engine/player/plr_controllers.h"
#include "engine/player/plr_cover_checks.h"
#include "engine/player/plr_cover_entry.h"
#include "engine/player/plr_cover_leave.h"
#include "engine/player/plr_cover_moves.h"
#include "engine/player/plr_cursor.h"
#include "engine/player/plr_fireable.h"
#include "engine/player/plr_fly_camera.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_input_conditions.h"
#include "engine/player/plr_move_goals.h"
#include "engine/player/plr_ui_observer.h"

// Refused (false) on a second run: the first registration stays.
bool plrRegisterFireableProps() { return plrRegisterFireable() && plrRegisterInput() && plrRegisterControllers(); }

bool plrRegisterControls()
{
    // The leave and roll actions derive from the directional cover action.
    return plrRegisterCoverEntry() && plrRegisterCoverMoves() && plrRegisterInputConditions() &&
           plrRegisterCoverChecks() && plrRegisterMoveGoals() && plrRegisterCoverLeave();
}

bool plrRegisterFlyCamera() { return plrRegisterFlyCameraClasses(); }

bool plrRegisterCursor() { return plrRegisterCursorClass(); }

// The user-interface observer class and its primary observer.
bool plrRegisterUiObservers() { return plrRegisterUiObserverClass(); }

bool plrRegisterInstConstructor() { return instRegisterConstructor(); }
