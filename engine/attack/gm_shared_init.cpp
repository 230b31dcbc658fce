#include "engine/attack/gm_shared_init.h"

#include "engine/ai/ai_registration.h"
#include "engine/attack/atk_desc.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/attack/pjl_base.h"
#include "engine/attack/prop_damager.h"
#include "engine/attack/prop_fireable.h"
#include "engine/attack/prop_rb_hkx.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/damage/dmg_type.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/use_action.h"
#include "engine/os/os_stand_in.h"
#include "engine/physactor/cdt_char_register.h"

namespace {

gmREGISTRATION gWeaponListRegistration = nullptr;

}   // namespace

void gmSetWeaponListRegistration(gmREGISTRATION registration) { gWeaponListRegistration = registration; }

TVX_STAND_IN("gmSharedInit",
             "the shared game registrations run by the module \"SYS::gmSharedInit\": only the "
             "damage types, the state-machine types, the simple rigid-body health, the breakable physics object, "
             "the AI classes, the damaging volume, the attack dispatchers and classes, the weapon item, the weapon "
             "lists, the character collision and the "
             "controller registries with their kinds are made so far");
bool gmSharedInit(const char*, const char*)
{
    // The damage types (the registry, "dmg_types") and the actors' link to
    // health.
    if (!dmgRegister())
        return false;
    // Their script types "dmgDAMAGE", "strid_flags", "dmgSIMPLE_DAMAGE".
    atkRegisterDamageScriptTypes();
    // The common state factory and the event parameter records' script
    // types.
    fsmRegisterFsmTypes();
    // The simple rigid-body health "main_rb" (with the fireable "main").
    if (!atkRegisterRbProperty())
        return false;
    // The breakable physics object "main_rb_hkx".
    if (!atkRegisterRbHkxProperty())
        return false;
    // The AI classes ("A8", "CACHE8", "ai_brain", "ai_squad") with the AI
    // spawn domains; the units hear from character collision when a player
    // pushes them.
    if (!aiRegisterClasses())
        return false;
    // The damaging volume "prop_damager".
    atkRegisterDamagerProperty();
    // The attack dispatchers with the end-effect queue, the projectiles
    // "pjl_base", then the attack classes; the weapon item "weapon", then the weapon lists "wpn_list_base",
    // "wpn_list" and "wpn_list_mp" with their messages.
    if (!dspRegisterDispatchers() || !pjlRegister() || !atkRegisterAttacks() || !wpnRegisterWeapon())
        return false;
    if (gWeaponListRegistration && !gWeaponListRegistration())
        return false;
    // Character collision: the refine filters, the constraint script
    // functions and the dynamic-constraint list with its hook.
    cdtRegisterCharCollision();
    // The controller bases: their registries "ctrl_triggers",
    // "ctrl_conditions" and "controllers"; then the condition and trigger
    // kinds with the place checker.
    // "use_action_base" with them: the shared-world list registers classes
    // under it before the usable objects' registration runs.
    return ctrlRegisterDescriptions() && ctrlRegisterOperators() && useRegisterActionBase();
}

void gmSharedShutdown()
{
    atkUnregisterAttacks();
    dspUnregisterDispatchers();
    aiShutdownClasses();
    dmgUnregister();
}
