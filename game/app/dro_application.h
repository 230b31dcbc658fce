// The game application: the last layer of the application object.
//
// droAPPLICATION adds the game's physics system (it replaces the shared-world
// physics system that wsAPPLICATION creates) and the game's initialisation.
// RunGame (the entry point's) builds one and runs it.
//
// Main thread only.
#pragma once

#include "engine/app/ws_application.h"
#include "engine/ds/ds_strid.h"

class droAPPLICATION : public wsAPPLICATION {
public:
    explicit droAPPLICATION(const wsAPP_IDENTITY& identity) : wsAPPLICATION(identity) {}

    // wsAPPLICATION's singletons, then the physics system it made is deleted
    // and the game's physics system (droPHYS_SYSTEM) takes its place; a
    // failed allocation leaves no physics system.
    void CreateSingletons(const dsSTRING& commandLine) override;
    // The game's initialisation: the class-name prefix "dro" interned once,
    // the game's macros "drovanet_macro.ps", the grass class (its result not
    // looked at), the module start pass (wsAPPLICATION::GameInit; a failure
    // does not stop this), then the game's registration list
    // (app/dro_registration.h). False when the macro file does not load or
    // a registration of the list fails.
    bool GameInit() override;
    // The gravity manager and domains (gravity/dro_gravity_mng.h,
    // gravity/dro_gravity_domain.h), then
    // wsAPPLICATION's managers.
    void ReleaseGameManagers() override;
};

// The game's class-name prefix "dro" as a string id; the null id before the
// first GameInit.
dsSTRID droGetClassPrefix();
