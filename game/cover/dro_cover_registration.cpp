#include "game/cover/dro_cover_registration.h"

#include <cstdio>

#include "engine/body/bsm_state_registry.h"
#include "engine/cover/ho_wln_movement.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_stand_in.h"
#include "game/coop/dro_coop_registration.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_wln_body_parts.h"
#include "game/cover/dro_wln_states.h"

TVX_STAND_IN("droRegisterPlayerHideoutCtrl",
             "registers the game's variants of the player's cover classes (the engine registers "
             "\"plr_ctrl_ho\"): \"plr_ctrl_ho_dro\", \"ho_enter_wln\", \"ho_enter_floor_dro\", \"ho_leave_wln\"");
bool droRegisterPlayerHideoutCtrl() { return true; }

bool droRegisterWallHideoutSpheres()
{
    const bool kinds = droRegisterWlnBodyKinds() == int32_t(droWlnBodyKindRows().size());
    const bool movement = hoRegisterWlnMovement();
    return qteRegister() && movement && kinds;
}

bool droRegisterCoverSystem()
{
    const int32_t states = bfsmRegisterWlnStates(bfsmHumanStateRegistry());
    char line[64];
    std::snprintf(line, sizeof line, "cover: %d weightless state types registered\n", int(states));
    osDebugPrint(line);
    return droStartHideoutSys();
}
