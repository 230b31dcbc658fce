/*
 * Keeps one table of state types and fills two factories from it: the "body" one takes the common
 * rows, the "human" one takes these and the rows after them. Which rows a factory gets depends
 * only on their position in the table. The register functions add the kinds, while
 * bfsmEnterStateRegistries only makes the factories known to the library by name. The report at
 * the end reads back from both factories which kinds have run.
 */
#include "engine/body/bsm_state_registry.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

#include "engine/body/bsm_aim_mng.h"
#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_attack_sync.h"
#include "engine/body/bsm_base_state.h"
#include "engine/body/bsm_cyclic.h"
#include "engine/body/bsm_fall_lipsync.h"
#include "engine/body/bsm_floor.h"
#include "engine/body/bsm_floor_ho.h"
#include "engine/body/bsm_goal_ctrl.h"
#include "engine/body/bsm_group_action.h"
#include "engine/body/bsm_hit_states.h"
#include "engine/body/bsm_holders.h"
#include "engine/body/bsm_move_ctrl.h"
#include "engine/body/bsm_mover_fly.h"
#include "engine/body/bsm_ragdoll_states.h"
#include "engine/body/bsm_roll.h"
#include "engine/body/bsm_seq_states.h"
#include "engine/body/bsm_tool_states.h"
#include "engine/body/bsm_turret_ctrl.h"
#include "engine/body/bsm_wpn_mng.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_esender.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_prop_list.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/os/os_crash.h"

namespace {

// The rows in registration order.
constexpr std::array<bfsmSTATE_TYPE_ROW, 45> kRows = {{
    {"base", &bfsmAddBaseKind},
    {"action", &bfsmAddActionKind},
    {"action_cyclic", &bfsmAddActionCyclicKind},
    {"ragdoll_timed", &bfsmAddRagdollTimedKind},
    {"ragdoll", &bfsmAddRagdollKind},
    {"ragdoll_2_anim", &bfsmAddRagdoll2AnimKind},
    {"anim", &bfsmAddAnimKind},
    {"place_hld", &bfsmAddPlaceHldKind},
    {"line_hld", &bfsmAddLineHldKind},
    {"radial_hld", &bfsmAddRadialHldKind},
    {"container", &fsmAddContainerKind},
    {"esender", &fsmAddEsenderKind},
    {"pos_sync", &bfsmAddPosSyncKind},
    {"timer", &fsmAddTimerKind},
    {"fsm_holder", &fsmAddHolderKind},
    {"tran_mng", &bfsmAddTranMngKind},
    {"group_seq_aimed", &bfsmAddGroupSeqAimedKind},
    {"multiseq", &bfsmAddMultiseqKind},
    {"anim_manual", &bfsmAddAnimManualKind},
    {"prop_list", &fsmAddPropListKind},
    {"group_action", &bfsmAddGroupActionKind},
    {"aim_goal_ctrl", &bfsmAddAimGoalCtrlKind},
    {"pos_goal_ctrl", &bfsmAddPosGoalCtrlKind},
    {"pos_aim_ctrl", &bfsmAddPosAimCtrlKind},
    {"pos_dir_aim_ctrl", &bfsmAddPosDirAimCtrlKind},
    {"hit", &bfsmAddHitKind},
    {"floor_death", &bfsmAddFloorDeathKind},
    {"floor_wounding", &bfsmAddFloorWoundingKind},
    {"tool_event_translator", &bfsmAddToolEventTranslatorKind},
    {"move_sync", &bfsmAddMoveSyncKind},
    {"move_ctrl", &bfsmAddMoveCtrlKind},
    {"tool_action", &bfsmAddToolActionKind},
    {"aim_mng", &bfsmAddAimMngKind},
    {"mover", &bfsmAddMoverKind},
    {"floor_ho_translator", &bfsmAddHoTranslatorKind},
    {"wpn_mng", &bfsmAddWpnMngKind},
    {"floor_ho", &bfsmAddFloorHoKind},
    {"roll", &bfsmAddRollKind},
    {"fly", &bfsmAddFlyKind},
    {"lip_sync", &bfsmAddLipSyncKind},
    {"floor_flight", &bfsmAddFloorFlightKind},
    {"attack_sync", &bfsmAddAttackSyncKind},
    {"turret_ctrl", &bfsmAddTurretCtrlKind},
    // "human" only.
    {"floor", &bfsmAddFloorKind},
    {"floor_idle", &bfsmAddFloorIdleKind},
}};
// Checks the number of rows, not their order. With 45 rows the common count is 43, so the
// human-only rows must stay at indices 43 and 44. A new common row goes before them, and both the
// array size and the constant grow by one.
static_assert(kRows.size() == bfsmCOMMON_STATE_TYPE_COUNT + 2);

void AddRow(const bfsmSTATE_TYPE_ROW& row, fsmSTATE_FACTORY& registry) { row.add(registry); }

}   // namespace

// The span views a table with static storage, so it stays valid for the whole run.
std::span<const bfsmSTATE_TYPE_ROW> bfsmStateTypeRows() { return kRows; }

void bfsmRegisterBodyStateTypes(fsmSTATE_FACTORY& registry)
{
    for (int i = 0; i < bfsmCOMMON_STATE_TYPE_COUNT; ++i)
        AddRow(kRows[i], registry);
}

void bfsmRegisterHumanStateTypes(fsmSTATE_FACTORY& registry)
{
    // The common rows go first, which keeps the registration in table order: 0 to 42 here, then 43
    // and 44 below.
    bfsmRegisterBodyStateTypes(registry);
    for (size_t i = bfsmCOMMON_STATE_TYPE_COUNT; i < kRows.size(); ++i)
        AddRow(kRows[i], registry);
}

fsmSTATE_FACTORY& bfsmHumanStateRegistry()
{
    // Built on the first call, so code that runs during static initialisation can use it too. It
    // starts without the kinds of the table until a register function is called on it.
    static fsmSTATE_FACTORY registry("human");
    return registry;
}

fsmSTATE_FACTORY& bfsmBodyStateRegistry()
{
    static fsmSTATE_FACTORY registry("body");
    return registry;
}

void bfsmEnterStateRegistries()
{
    for (fsmSTATE_FACTORY* registry : {&bfsmHumanStateRegistry(), &bfsmBodyStateRegistry()}) {
        // Removed before it is added, so that calling this function again does not enter the same
        // factory twice.
        fsmLibrary().RemoveFactory(registry);
        fsmLibrary().AddFactory(registry->GetName(), registry);
    }
}

std::vector<const char*> bfsmStateTypesRun()
{
    std::vector<dsSTRID> ran = bfsmHumanStateRegistry().RunKindNames();
    // A kind that ran in both factories is now in the list twice. This does no harm, since the
    // list is only searched below.
    for (dsSTRID kind : bfsmBodyStateRegistry().RunKindNames())
        ran.push_back(kind);
    std::vector<const char*> names;
    // Walking the table rather than the list gives table order and names each type once; a kind
    // that has no row is left out. The pointers put in the result are the table's string literals,
    // so they outlive both factories' lists.
    for (const bfsmSTATE_TYPE_ROW& row : kRows)
        if (std::find(ran.begin(), ran.end(), dsSTRID(row.name)) != ran.end())
            names.push_back(row.name);
    return names;
}

void bfsmReportStateTypesRun()
{
    const std::vector<const char*> names = bfsmStateTypesRun();
    std::string line =
        "body: " + std::to_string(names.size()) + " of " + std::to_string(kRows.size()) + " state types ran";
    // The first name follows a colon and the later ones a comma, as in "body: 2 of 45 state types
    // ran: base, anim". When nothing ran, the loop is skipped and the line ends after "ran".
    for (size_t i = 0; i < names.size(); ++i)
        line += (i == 0 ? ": " : ", ") + std::string(names[i]);
    osDebugPrint((line + "\n").c_str());
}
