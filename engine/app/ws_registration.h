// The shared-world layer's registration: what the module "SYS::wsInitSubsys"
// enters when the game initialises (the difficulty system among its steps,
// world/ws_difficulty.h), the "end_effects" class registry, and what the layer releases at shut-down.
//
// The layer also declares the program's three modules (app/gs_modules.h):
// "SYS::gmSharedInit" (the shared gameplay registration), and under it
// "SYS::wsInitSubsys" (wsRegisterSharedWorld) and "SYS::wsNavAidInit" (the
// navigation aids); none has a release callback.
//
// Main thread only.
#pragma once

#include "engine/app/ws_end_effects.h"

// One step of the shared-world registration list.
struct wsREGISTRATION {
    const char* name;
    bool (*function)();
};

// The shared-world registration list in calling order; `count` receives its
// length. The difficulty system (wsCreateDifficultySystem,
// world/ws_difficulty.h) is one of its steps.
const wsREGISTRATION* wsGetSharedWorldRegistrations(int& count);
// Calls the steps of a list in order; false at the first step that answers
// false, whose name it prints on stderr ("registration: NAME failed"); the
// steps after it are not called.
bool wsRunRegistrations(const wsREGISTRATION* list, int count);

// The start callback of "SYS::wsInitSubsys": the registration list, then the
// "end_effects" registry (false when it cannot be made), the end-effect base
// classes (result not looked at), the instance constructor and the gibs;
// when both of those succeed, the body state machine's commands and true.
bool wsRegisterSharedWorld();
// Removes the actors the shared-world registration made (each only when it
// exists) and clears their globals.
void wsReleaseSharedWorld();

// The "end_effects" registry (app/ws_end_effects.h), null before
// wsRegisterSharedWorld and after wsDeleteEndEffectsBrand.
wsEND_EFFECTS_BRAND* wsGetEndEffectsBrand();
// Deletes the "end_effects" registry when it exists.
void wsDeleteEndEffectsBrand();
