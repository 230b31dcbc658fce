/*
 * Registers the usable classes from one table and starts the usable list they work with.
 * usableRegister walks the rows, finds the registry of each, runs the row's function and reports
 * newly added classes to the recorder, if one is set; the usable list is started last.
 * usableRelease undoes only that last step, guided by the remembered pointer. The smart objects'
 * own hooks, the minigame resolver and the reach function, are installed by a separate call.
 */
#include "engine/smart/so_registration.h"

#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_base.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_action_axis.h"
#include "engine/fsm/use_action_place_checker.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/mpactor/prop_ent_ref_mng.h"
#include "engine/mpactor/prop_ownership_mng.h"
#include "engine/smart/ctrl_fsm.h"
#include "engine/smart/ctrl_weapon.h"
#include "engine/smart/so_minigame.h"
#include "engine/smart/so_reach_natives.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/smart/use_action_smt.h"
#include "engine/smart/use_action_smt_area.h"
#include "engine/smart/use_action_smt_fatality.h"
#include "engine/smart/use_cond_acquire.h"
#include "engine/smart/use_cond_clear_sphere.h"
#include "engine/smart/use_cond_reload_count.h"
#include "engine/smart/use_cond_victim_flags.h"
#include "engine/smart/use_trig_wpn_flags.h"
#include "engine/smart/use_usable_prop.h"
#include "engine/smart/use_usable_smt.h"

namespace {

// Order matters where a parent is itself a row: "usable" stands before "usable_smt",
// "prop_ownership_mng" before "prop_smt", and "use_action_smt" before its area and fatality
// variants. Parents that have no row here, such as "prop_ent" or "ctrl_base", must be provided
// elsewhere.
const usableREGISTRATION kRows[] = {
    {usableREG_PROPERTIES, "prop_ent", "usable", &propRegisterUsable},
    {usableREG_PROPERTIES, "prop_entcontainer", "use_processor", &useRegisterProcessor},
    {usableREG_PROPERTIES, "usable", "usable_smt", &propRegisterUsableSmt},
    {usableREG_PROPERTIES, "prop_syncable", "prop_ownership_mng", &propRegisterOwnershipMng},
    {usableREG_PROPERTIES, "prop_ownership_mng", "prop_smt", &propRegisterSmt},
    {usableREG_PROPERTIES, "prop_syncable", "prop_ent_ref_mng", &propRegisterEntRefMng},
    {usableREG_CONTROLLERS, "ctrl_base", "ctrl_fsm", &soRegisterFsmController},
    {usableREG_CONTROLLERS, "ctrl_plain", "ctrl_weapon", &soRegisterWeaponController},
    {usableREG_TRIGGERS, "base", "use_action_base", &useRegisterActionBase},
    {usableREG_TRIGGERS, "use_action_base", "use_action_place_checker", &useRegisterPlaceCheckerAction},
    {usableREG_TRIGGERS, "use_action_base", "use_action_smt", &useRegisterSmtAction},
    {usableREG_TRIGGERS, "use_action_smt", "use_action_smt_area", &useRegisterSmtAreaAction},
    {usableREG_TRIGGERS, "use_action_smt", "use_action_smt_fatality", &useRegisterSmtFatalityAction},
    {usableREG_TRIGGERS, "use_action_base", "use_action_axis", &useRegisterAxisAction},
    {usableREG_TRIGGERS, "use_action_base", "use_action_axis_twist", &useRegisterAxisTwistAction},
    {usableREG_TRIGGERS, "base", "wpn_set_flags", &useRegisterWpnFlagsTrigger},
    {usableREG_CONDITIONS, "base", "wpn_even_reload_count", &useRegisterReloadCountCondition},
    {usableREG_CONDITIONS, "base", "input_check_dir_inst", &ctrlRegisterDirectionCondition},
    {usableREG_CONDITIONS, "base", "smt_check_clear_sphere", &useRegisterClearSphereCondition},
    {usableREG_CONDITIONS, "base", "smt_fatality_victim_flags", &useRegisterVictimFlagsCondition},
    {usableREG_CONDITIONS, "base", "smt_check_acquire", &useRegisterAcquireCondition},
    {usableREG_CONDITIONS, "and", "timing", &ctrlRegisterTimingCondition},
};

// Set the recorder before usableRegister runs, since rows registered earlier are not reported
// afterwards.
usableREGISTRATION_RECORDER gRecorder = nullptr;
// The usable list this registration started.
useUSABLE_SYSTEM* gStartedSystem = nullptr;

BRAND* RegistryOf(usableREGISTRY registry)
{
    switch (registry) {
    case usableREG_PROPERTIES: return propGetBrand();
    case usableREG_CONTROLLERS: return ctrlGetControllerBrand();
    case usableREG_TRIGGERS: return ctrlGetTriggerBrand();
    case usableREG_CONDITIONS: return ctrlGetConditionBrand();
    }
    return nullptr;
}

bool StartUsableSystem()
{
    // A list that already runs is left alone and not remembered, so usableRelease will not remove
    // it.
    if (useUSABLE_SYSTEM::Get())
        return true;
    auto* system = new (std::nothrow) useUSABLE_SYSTEM();
    if (!system)
        return false;
    // Until StartObject succeeds the new list still belongs to this function, which deletes it on
    // failure. After success the actor manager destroys it, and gStartedSystem is only a note of
    // which one was started here.
    if (!iaMANAGER::Get().StartObject(system, 0)) {
        delete system;
        return false;
    }
    gStartedSystem = system;
    return true;
}

}   // namespace

const usableREGISTRATION* usableGetRegistrations(int& count)
{
    count = int(sizeof(kRows) / sizeof(kRows[0]));
    return kRows;
}

void usableSetRegistrationRecorder(usableREGISTRATION_RECORDER recorder) { gRecorder = recorder; }

bool usableRegister()
{
    for (const usableREGISTRATION& row : kRows) {
        BRAND* registry = RegistryOf(row.registry);
        if (!registry)
            continue;
        // The state is taken before the function runs, because a row's function may also succeed
        // for a class that is already there. On a first run "usable" is absent before and present
        // after, so it is reported; on a second run it is present before and is not.
        const bool wasThere = registry->FindDesc(row.className) != nullptr;
        // A failure stops at once: earlier rows stay registered, later ones are not tried and the
        // usable list is not started.
        if (!row.function())
            return false;
        if (!wasThere && gRecorder && registry->FindDesc(row.className))
            gRecorder(row);
    }
    return StartUsableSystem();
}

void usableRelease()
{
    if (!gStartedSystem)
        return;
    // The remembered pointer is compared before it is used, so if another list has taken its
    // place, or none runs any more, nothing is removed and the pointer is merely forgotten.
    if (useUSABLE_SYSTEM::Get() == gStartedSystem)
        iaMANAGER::Get().RemoveObject(gStartedSystem, nullptr);
    gStartedSystem = nullptr;
}

bool soRegisterUseProcessor()
{
    // The resolver goes in first and stays installed even when binding the reach function fails
    // and false is returned.
    smtSetMinigameResolver(&smtMinigameHostOf);
    return smtBindReachFunctions();
}
