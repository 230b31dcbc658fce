/*
 * Runs the start-up registrations of the cover code in three separate steps: the player's control
 * classes, the wall body part kinds with the quick-time events, and the weightless states with the
 * hideout system. The class step is driven by a table whose row numbers are repeated in the calls,
 * and it stops at the first failure. Each step writes a count to the debug output.
 */
#include "game/cover/dro_cover_registration.h"

#include <cstdio>
#include <iterator>

#include "engine/actor/brand.h"
#include "engine/ai/ai_wall_jump.h"
#include "engine/body/bsm_state_registry.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/use_sensors.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_stand_in.h"
#include "game/coop/dro_coop_registration.h"
#include "game/coop/dro_qte.h"
#include "game/cover/dro_fatality_selector.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/cover/dro_plr_ho_cmds.h"
#include "game/cover/dro_wln_body_parts.h"
#include "game/cover/dro_wln_ho_jump.h"
#include "game/cover/dro_wln_states.h"

namespace {

// The position of a row matters: the calls below pick rows by number, so moving one would register
// a class under another's name. The registry text is not read in this file; the calls pass the
// registry themselves.
constexpr droHO_CLASS_ROW kHoClassRows[] = {
    {"plr_ctrl_ho_dro", "plr_ctrl_ho", "controllers"},
    {"ho_enter_wln", "ho_enter", "actions"},
    {"ho_enter_floor_dro", "ho_enter_floor", "actions"},
    {"ho_leave_wln", "ho_leave", "actions"},
    {"wln_ho_flip", "use_action_pre_cmd", "actions"},
    {"wln_ho_jump", "use_action_pre_cmd", "actions"},
    {"ho_change_wln_along_wall", "use_action_base", "actions"},
    {"wln_ho_flip_better", "use_action_pre_cmd", "actions"},
    {"ho_right_high_grappler_slide", "use_action_base", "actions"},
    {"wln_ho_debug", "base", "actions"},
    {"wln_ho_jump_ssl", "base", "actions"},
    {"smt_fatality_victim_selector", "base", "conditions"},
};

// Registers the row's class; false when its parent is missing or the
// name is taken.
template <class DESC>
bool RegisterRow(int index, BRAND* brand)
{
    const droHO_CLASS_ROW& row = kHoClassRows[index];
    if (!brand || !brand->FindDesc(row.parent) || brand->FindDesc(row.name))
        return false;
    RegisterClass<DESC>(row.name, row.parent, brand);
    // Looks the name up again, so success means the registry really holds the class.
    return brand->FindDesc(row.name) != nullptr;
}

}   // namespace

std::span<const droHO_CLASS_ROW> droPlayerHideoutClassRows() { return kHoClassRows; }

bool droRegisterPlayerHideoutCtrl()
{
    BRAND* controllers = ctrlGetControllerBrand();
    BRAND* actions = ctrlGetTriggerBrand();
    BRAND* conditions = ctrlGetConditionBrand();
    // A program without the controller registries has none of these
    // classes to register.
    if (!controllers || !actions || !conditions)
        return true;
    // Row 0 is registered first, so its presence marks an earlier call, including one that failed
    // part way.
    if (controllers->FindDesc(kHoClassRows[0].name))
        return false;
    (void)useSensorKey();
    // The && chain ends at the first row that fails; rows before it stay registered.
    const bool registered =
        droRegisterPlrCtrlHoDro() && RegisterRow<droHO_ENTER_WLN>(1, actions) &&
        RegisterRow<droHO_ENTER_FLOOR_DRO>(2, actions) && RegisterRow<droHO_LEAVE_WLN>(3, actions) &&
        RegisterRow<droWLN_HO_FLIP>(4, actions) && RegisterRow<droWLN_HO_JUMP>(5, actions) &&
        RegisterRow<droHO_CHANGE_WLN_ALONG_WALL>(6, actions) && RegisterRow<droWLN_HO_FLIP_BETTER>(7, actions) &&
        RegisterRow<droHO_RIGHT_HIGH_GRAPPLER_SLIDE>(8, actions) && RegisterRow<droWLN_HO_DEBUG>(9, actions) &&
        RegisterRow<droWLN_HO_JUMP_SSL>(10, actions) && RegisterRow<droSMT_FATALITY_VICTIM_SELECTOR>(11, conditions);
    if (registered) {
        char line[64];
        std::snprintf(line, sizeof line, "cover: %d player cover classes registered\n", int(std::size(kHoClassRows)));
        osDebugPrint(line);
    }
    return registered;
}

bool droRegisterWallHideoutSpheres()
{
    const int32_t held = droRegisterWlnBodyKinds();
    char line[64];
    std::snprintf(line, sizeof line, "cover: %d wall body part kinds registered\n", int(held));
    osDebugPrint(line);
    const bool kinds = held == int32_t(droWlnBodyKindRows().size());
    // The quick-time events come first in the expression, so they are registered even when some
    // body part kinds are not held.
    return qteRegisterStateTypes() && kinds;
}

bool droRegisterCoverSystem()
{
    // The count goes to the debug line alone and does not affect the answer.
    const int32_t states = bfsmRegisterWlnStates(bfsmHumanStateRegistry());
    char line[64];
    std::snprintf(line, sizeof line, "cover: %d weightless state types registered\n", int(states));
    osDebugPrint(line);
    // Both senders are in place before the hideout system starts, and that start alone decides the
    // result.
    aiSetWallJumpSender(&droAiWallJump);
    aiSetWallEnterSender(&droAiWallEnter);
    return droStartHideoutSys();
}
