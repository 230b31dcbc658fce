/*
 * Registers the weapon module by running a fixed table of named steps, and takes part of it down
 * again. wpnRegisterWeaponModule prepares the trigger and the use state, then hands kModule to
 * gmRunSteps, whose result is its own.
 */
#include "engine/attack/wpn_module.h"

#include "engine/ai/ai_wpn_usable.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/pjl_base.h"
#include "engine/attack/wpn_item_list.h"
#include "engine/attack/wpn_use_state.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/os/os_log_output.h"

bool gmRunSteps(const gmSTEP* steps, int count)
{
    for (int i = 0; i < count; ++i) {
        // A null function fails the step before the call is tried, so an empty entry stops the run
        // like a step that returned false.
        if (!steps[i].function || !steps[i].function()) {
            osLogOutput("shared gameplay registration: the step %s failed; the later steps do not run",
                        steps[i].name ? steps[i].name : "(unnamed)");
            return false;
        }
    }
    return true;
}

void gmRunShutdownSteps(const gmSHUTDOWN_STEP* steps, int count)
{
    for (int i = 0; i < count; ++i) {
        if (steps[i].function)
            steps[i].function();
        else
            osLogOutput("shared gameplay shut-down: the step %s has nothing to run",
                        steps[i].name ? steps[i].name : "(unnamed)");
    }
}

namespace {

// Makes the logged name from the function's own identifier, so the two cannot drift apart.
#define GM_STEP(function)                                                                                              \
    {                                                                                                                  \
#function, &function                                                                                           \
    }

// wpnRegisterItemList fails when "prop_syncable" is not registered; standing last, it holds up no
// other step but still makes the whole registration false.
const gmSTEP kModule[] = {
    GM_STEP(dspRegisterDispatchers), GM_STEP(pjlRegister),       GM_STEP(atkRegisterAttacks),
    GM_STEP(aiRegisterWpnUsable),    GM_STEP(wpnRegisterWeapon), GM_STEP(wpnRegisterItemList),
};

#undef GM_STEP

}   // namespace

const gmSTEP* wpnGetWeaponModuleSteps(int& count)
{
    // Taken from the array itself, so a step added to the table is counted without another change.
    count = int(sizeof(kModule) / sizeof(kModule[0]));
    return kModule;
}

bool wpnRegisterWeaponModule()
{
    // This and the next call lie outside the steps: no result of theirs is looked at, so they
    // cannot make the registration fail.
    if (ctrlGetTriggerBrand())
        ctrlRegisterWpnCmdTrigger();
    // The usables' weapon conditions read the weapon item's clips.
    wpnInstallUseState();
    int count = 0;
    const gmSTEP* steps = wpnGetWeaponModuleSteps(count);
    return gmRunSteps(steps, count);
}

void wpnUnregisterWeaponModule()
{
    // The reverse of the order in kModule, where the dispatchers are registered before the
    // attacks.
    atkUnregisterAttacks();
    dspUnregisterDispatchers();
}
