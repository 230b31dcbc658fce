/*
 * Passes while the reload counter of the context's weapon is even, reading the weapon's state anew
 * at each evaluation.
 */
#include "engine/smart/use_cond_reload_count.h"

#include "engine/actor/brand.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_wpn_state.h"
#include "engine/smart/ctrl_weapon.h"

bool useCOND_RELOAD_COUNT::Evaluate(ctrlCONTEXT& context)
{
    auto* weapon = static_cast<propFSM*>(context.Lookup(gCtrlKeyWpnProp));
    useWPN_STATE state;
    // Zero is even, so a weapon not yet reloaded passes; the first reload turns the answer to
    // false, the second back to true.
    return weapon && useGetWeaponState(weapon, state) && state.reloads % 2 == 0;
}

bool useRegisterReloadCountCondition()
{
    BRAND_FACTORY* conditions = ctrlGetConditionBrand();
    if (!conditions)
        return false;
    if (!conditions->FindDesc(useCOND_RELOAD_COUNT_CLASS))
        RegisterClass<useCOND_RELOAD_COUNT>(useCOND_RELOAD_COUNT_CLASS, "base", conditions);
    return true;
}
