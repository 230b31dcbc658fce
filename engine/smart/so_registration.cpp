#include "engine/smart/so_registration.h"

#include <new>

#include "engine/actor/ia_manager.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_action_axis.h"
#include "engine/fsm/use_action_place_checker.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/smart/ctrl_weapon.h"
#include "engine/smart/so_minigame.h"
#include "engine/smart/so_reach_natives.h"
#include "engine/smart/so_smart_prop.h"
#include "engine/smart/use_action_smt.h"
#include "engine/smart/use_action_smt_area.h"
#include "engine/smart/use_action_smt_fatality.h"
#include "engine/smart/use_cond_victim_flags.h"
#include "engine/smart/use_usable_prop.h"
#include "engine/smart/use_usable_smt.h"

namespace {
// The usable system this registration started.
useUSABLE_SYSTEM* gStartedSystem = nullptr;
}   // namespace

bool soRegisterUseProcessor()
{
    useRegisterProcessor();
    propRegisterUsable();
    propRegisterUsableSmt();
    propRegisterSmt();
    // The AI's melee finds a smart object's minigame through its script object.
    smtSetMinigameResolver(&smtMinigameHostOf);
    if (ctrlGetTriggerBrand()) {
        useRegisterActionBase();
        useRegisterPlaceCheckerAction();
        useRegisterSmtAction();
        useRegisterSmtAreaAction();
        useRegisterSmtFatalityAction();
        useRegisterAxisActions();
    }
    // A weapon's usable follows the weapon's holder with "ctrl_weapon".
    if (ctrlGetControllerBrand())
        soRegisterWeaponController();
    // The usables' controllers time their conditions with "timing".
    ctrlRegisterTimingCondition();
    if (ctrlGetConditionBrand())
        useRegisterVictimFlagsCondition();
    if (!smtBindReachFunctions())
        return false;
    if (!useUSABLE_SYSTEM::Get()) {
        auto* system = new (std::nothrow) useUSABLE_SYSTEM();
        if (!system)
            return false;
        if (!iaMANAGER::Get().StartObject(system, 0)) {
            delete system;
            return false;
        }
        gStartedSystem = system;
    }
    return true;
}

void soReleaseUseProcessor()
{
    if (!gStartedSystem)
        return;
    if (useUSABLE_SYSTEM::Get() == gStartedSystem)
        iaMANAGER::Get().RemoveObject(gStartedSystem, nullptr);
    gStartedSystem = nullptr;
}
