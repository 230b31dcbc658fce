// The game application: the last layer of the application object.
//
// droAPPLICATION adds the game's physics system (it replaces the shared-world
// physics system that wsAPPLICATION creates) and the game's initialisation.
// RunGame (the entry point's) builds one and runs it.
//
// Main thread only.
#pragma once

#include "app/ws_application.h"

class droAPPLICATION : public wsAPPLICATION {
public:
    explicit droAPPLICATION(const wsAPP_IDENTITY& identity) : wsAPPLICATION(identity) {}

    // wsAPPLICATION's singletons, then the physics system it made is deleted
    // and the game's physics system (droPHYS_SYSTEM) takes its place; a
    // failed allocation leaves no physics system.
    void CreateSingletons(const dsSTRING& commandLine) override;
    // The game's initialisation: its module registrations. True.
    bool GameInit() override;
};
