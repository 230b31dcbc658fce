// The shared gameplay registration: the start callback of the module
// "SYS::gmSharedInit" (engine/app/ws_registration.cpp), which brings up the
// gameplay code between the engine and the game in one fixed order of 56
// steps: the damage types, the state machines and their description cache,
// smart objects, physics and entity properties, health, the controllers and
// usable objects, domains, the weapon module, turrets, grass, effects, input
// actions, the level timer, the AI, the cover system, character collision,
// the two global script functions "IsHost" and "GetLocalClientId", and last
// the object highlight registry.
//
// Each step is the registration of the module that owns it, in that
// module's folder (a stand-in there, marked TVX_STAND_IN, where the module
// is not built yet). A step that fails is logged by name and stops the rest
// (what ran stays registered); gsSharedInit then answers false. Owners the
// start-up list brought up before (the physics property "phys" with its
// container, which the rigid body of start-up step 88 derives from, and the
// domain kinds of gsDomainRegisterAll) find their classes there and keep
// them. The cinematic actor is the game's: the game installs its
// registration (gsSetCinematicActorRegistration) before the modules start.
//
// Main thread, during start-up and shut-down.
#pragma once

#include "engine/attack/wpn_module.h"

// The steps in their order (the 56th is the answer true); `count` receives
// their number.
const gmSTEP* gsGetSharedInitSteps(int& count);
// Runs them; false as soon as one fails.
bool gsSharedInit();
// The registration of the cinematic actor "vavozu_actor" that step 34 runs;
// null (the engine alone): nothing to register.
void gsSetCinematicActorRegistration(bool (*registration)());

// What the shut-down takes down, in this order: the highlight registry, the
// AI classes, the weapon module (attacks, the end-effect queue,
// dispatchers), the damage registry, the animation preloading marks, the
// state-machine library's descriptions and factory entries (the stand-in
// modules made nothing; the level timer goes with the level control's
// shut-down).
const gmSHUTDOWN_STEP* gsGetSharedShutdownSteps(int& count);
// Runs every one of them; the module's release calls it after the modules
// under it were released.
void gsSharedShutdown();
