// Shared gameplay registration: the start callback of the module
// "SYS::gmSharedInit", which registers the shared gameplay classes of many
// subsystems in a fixed order (damage types, smart objects, physics and
// entity properties, controllers, usable objects, AI units, domains, input
// actions, camera effects, the level timer and others).
//
// The steps run in a fixed order from a table of named registrations
// (gmGetSharedInitSteps); the first that fails is logged by name and stops
// the rest (what ran stays registered). So far: the damage types, the
// state-machine types, the simple and breakable physics bodies' health, the
// controller registries with their condition and trigger kinds, the
// damaging volume, the weapon lists, the weapon module (dispatchers,
// projectiles, attacks, the AI weapon-usage descriptors, the weapon item,
// the item drops), the turret's aim, the AI classes, character collision,
// the global "IsHost" and "GetLocalClientId", and last the object highlight
// registry; the other subsystems add their registrations in place.
//
// Main thread only.
#pragma once

// One named registration step; true when it succeeded.
struct gmSTEP {
    const char* name;
    bool (*function)();
};
// The table gmSharedInit runs.
const gmSTEP* gmGetSharedInitSteps(int& count);
// Runs the steps in order; false (the failing step logged by name) at the
// first that fails or has no function.
bool gmRunSteps(const gmSTEP* steps, int count);

// The module's start callback; false as soon as one registration fails.
bool gmSharedInit(const char* displayName, const char* parentDisplayName);
// The weapon list's registration (its library sits above this one): the
// program installs it before the module starts; gmSharedInit runs it just
// before the weapon module. Null: nothing to run.
using gmREGISTRATION = bool (*)();
void gmSetWeaponListRegistration(gmREGISTRATION registration);
// Takes down what the registrations started, in this order: the highlight
// registry, the AI classes, the attacks, the dispatchers with the
// end-effect queue, the damage registry;
// the module's release calls it, after the modules under it were released.
void gmSharedShutdown();
