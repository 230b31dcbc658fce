// The weapon module's registration, one step of the shared gameplay
// registration (engine/app/gs_shared_init.h), and the named-step runners
// both use.
//
// The module's steps: the weapon-command trigger "wpn_cmd" made sure of
// (where the controller registries exist), then the attack dispatchers with
// the end-effect queue, the projectiles "pjl_base", the attack classes, the
// AI weapon-usage descriptors, the weapon item "weapon" and the item drops
// "item_list"; the first that fails stops the rest.
//
// Main thread only.
#pragma once

// One named registration step; true when it succeeded.
struct gmSTEP {
    const char* name;
    bool (*function)();
};
// Runs the steps in order; false (the failing step logged by name) at the
// first that fails or has no function. What ran stays registered.
bool gmRunSteps(const gmSTEP* steps, int count);

// One named shut-down step: it cannot fail, so one that finds nothing to
// take down does not keep the later ones from running.
struct gmSHUTDOWN_STEP {
    const char* name;
    void (*function)();
};
// Runs every step in order; one without a function is logged by name and
// passed over.
void gmRunShutdownSteps(const gmSHUTDOWN_STEP* steps, int count);

// The module's steps in their order; `count` receives their number.
const gmSTEP* wpnGetWeaponModuleSteps(int& count);
// Runs them; false at the first that fails.
bool wpnRegisterWeaponModule();
// Takes down what the module started: the attacks, then the dispatchers
// with the end-effect queue.
void wpnUnregisterWeaponModule();
