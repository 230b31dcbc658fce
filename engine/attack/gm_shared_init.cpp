#include "engine/attack/gm_shared_init.h"

#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/attack/ai_fireable.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/gs_highlight.h"
#include "engine/attack/gs_shared_natives.h"
#include "engine/attack/pjl_base.h"
#include "engine/attack/prop_damager.h"
#include "engine/attack/prop_fireable.h"
#include "engine/attack/prop_rb_hkx.h"
#include "engine/attack/wpn_item_list.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dmg_type.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/use_action.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/physactor/cdt_char_register.h"
#include "engine/props/prop_turret_aim.h"

namespace {

gmREGISTRATION gWeaponListRegistration = nullptr;

}   // namespace

void gmSetWeaponListRegistration(gmREGISTRATION registration) { gWeaponListRegistration = registration; }

namespace {

// Steps that report nothing.
bool RegisterDamageScriptTypes()
{
    atkRegisterDamageScriptTypes();
    return true;
}
bool RegisterFsmTypes()
{
    fsmRegisterFsmTypes();
    GetConductorRegistry();
    return true;
}
bool RegisterDamager()
{
    atkRegisterDamagerProperty();
    return true;
}
bool RegisterWeaponLists() { return !gWeaponListRegistration || gWeaponListRegistration(); }
bool RegisterCharCollision()
{
    cdtRegisterCharCollision();
    return true;
}

#define GM_STEP(function)                                                                                              \
    {                                                                                                                  \
#function, &function                                                                                           \
    }

// The weapon module: it makes sure of the weapon-command trigger "wpn_cmd"
// (where the controller registries exist), then the attack dispatchers
// with the end-effect queue, the projectiles "pjl_base", the attack
// classes, the AI weapon-usage descriptors, the weapon item "weapon" and
// the item drops "item_list"; the first that fails stops the rest.
bool RegisterWeaponModule()
{
    if (ctrlGetTriggerBrand())
        ctrlRegisterWpnCmdTrigger();
    static const gmSTEP kModule[] = {
        GM_STEP(dspRegisterDispatchers), GM_STEP(pjlRegister),       GM_STEP(atkRegisterAttacks),
        GM_STEP(aiRegisterWpnUsable),    GM_STEP(wpnRegisterWeapon), GM_STEP(wpnRegisterItemList),
    };
    return gmRunSteps(kModule, int(sizeof(kModule) / sizeof(kModule[0])));
}

// In this order; the first that fails stops the rest.
const gmSTEP kSteps[] = {
    // The damage types (the registry, "dmg_types") and the actors' link to
    // health; their script types "dmgDAMAGE", "strid_flags",
    // "dmgSIMPLE_DAMAGE".
    GM_STEP(dmgRegister),
    GM_STEP(RegisterDamageScriptTypes),
    // The common state factory and the event parameter records' script
    // types; then the conductor registry "fsm_conductor".
    GM_STEP(RegisterFsmTypes),
    // The simple rigid-body health "main_rb" (with the fireable "main"),
    // the breakable physics object "main_rb_hkx".
    GM_STEP(atkRegisterRbProperty),
    GM_STEP(atkRegisterRbHkxProperty),
    // The controller bases: their registries "ctrl_triggers",
    // "ctrl_conditions" and "controllers"; then the condition and trigger
    // kinds with the place checker; "use_action_base" with them: the
    // shared-world list registers classes under it before the usable
    // objects' registration runs.
    GM_STEP(ctrlRegisterDescriptions),
    GM_STEP(ctrlRegisterOperators),
    GM_STEP(useRegisterActionBase),
    // The damaging volume "prop_damager".
    GM_STEP(RegisterDamager),
    // The weapon lists with their controller and its operators.
    GM_STEP(RegisterWeaponLists),
    GM_STEP(RegisterWeaponModule),
    // The mounted turret's aiming property "turret_aim", which the body
    // state "turret_ctrl" follows.
    GM_STEP(propRegisterTurretAim),
    // The AI classes ("A8", "CACHE8", "ai_brain", "ai_squad") with the AI
    // spawn domains; the units hear from character collision when a player
    // pushes them; their health "ai_fireable".
    GM_STEP(aiRegisterClasses),
    GM_STEP(atkRegisterAiFireable),
    // Character collision: the refine filters, the constraint script
    // functions and the dynamic-constraint list with its hook.
    GM_STEP(RegisterCharCollision),
    // The global "IsHost" and "GetLocalClientId", then the object highlight
    // registry, last.
    GM_STEP(gsBindSharedScriptFunctions),
    GM_STEP(gsStartHighlightRegistry),
};

#undef GM_STEP

}   // namespace

const gmSTEP* gmGetSharedInitSteps(int& count)
{
    count = int(sizeof(kSteps) / sizeof(kSteps[0]));
    return kSteps;
}

bool gmRunSteps(const gmSTEP* steps, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!steps[i].function || !steps[i].function()) {
            osLogOutput("shared gameplay registration: the step %s failed; the later steps do not run",
                        steps[i].name ? steps[i].name : "(unnamed)");
            return false;
        }
    }
    return true;
}

TVX_STAND_IN("gmSharedInit",
             "the shared game registrations run by the module \"SYS::gmSharedInit\": only the "
             "damage types, the state-machine types, the simple rigid-body health, the breakable physics object, "
             "the controller registries with their kinds, the damaging volume, the weapon lists, the weapon module "
             "(dispatchers, projectiles, attack classes, AI weapon usage, the weapon item, the item drops), the "
             "turret's aim, the AI classes, the character collision, the global \"IsHost\" and "
             "\"GetLocalClientId\" and the highlight registry are made so far");
bool gmSharedInit(const char*, const char*)
{
    int count = 0;
    const gmSTEP* steps = gmGetSharedInitSteps(count);
    return gmRunSteps(steps, count);
}

void gmSharedShutdown()
{
    gsStopHighlightRegistry();
    aiShutdownClasses();
    atkUnregisterAttacks();
    dspUnregisterDispatchers();
    dmgUnregister();
}
