// Shared gameplay registration: the start callback of the module
// "SYS::gmSharedInit", which registers the shared gameplay classes of many
// subsystems in a fixed order (damage types, smart objects, physics and
// entity properties, controllers, usable objects, AI units, domains, input
// actions, camera effects, the level timer and others).
//
// So far it makes the state-machine types, the simple and breakable physics
// bodies' health, the AI classes, character collision and the controller
// registries (released by the shut-down's step 24) with their condition and
// trigger kinds; the other subsystems add their registrations in place.
//
// Main thread only.
#pragma once

// The module's start callback; false as soon as one registration fails.
bool gmSharedInit(const char* displayName, const char* parentDisplayName);
// The weapon list's registration (its library sits above this one): the
// program installs it before the module starts; gmSharedInit runs it after
// the weapon item's. Null: nothing to run.
using gmREGISTRATION = bool (*)();
void gmSetWeaponListRegistration(gmREGISTRATION registration);
// Takes down what the registrations started (the AI spawn domains' system,
// the damage registry);
// the module's release calls it, after the modules under it were released.
void gmSharedShutdown();
