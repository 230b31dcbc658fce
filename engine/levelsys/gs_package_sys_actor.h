// The package system's actor: the registered class "gs_package_sys"
// (parent "iactor"; "gs_package" its script class, with the method
// "IsBusy() : bool") whose one object owns the package system
// (engine/level/gs_package_sys.h) and hands it the update (message 1000,
// gsPACKAGE_SYS::Update) and the level start (message 1012,
// gsPACKAGE_SYS::OnLevelStarted).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"

class gsPACKAGE_SYS;

class gsPACKAGE_SYS_ACTOR final : public iaIACTOR {
public:
    // Deletes the package system it owns.
    ~gsPACKAGE_SYS_ACTOR() override;

    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // Takes the system over (the actor deletes it).
    void Adopt(gsPACKAGE_SYS* system) { m_system = system; }
    gsPACKAGE_SYS* GetSystem() const { return m_system; }

private:
    gsPACKAGE_SYS* m_system = nullptr;
};

// Registers the class (once) and starts the actor over the system, which
// it then owns; false (the system deleted) when either fails.
bool gsStartPackageSysActor(gsPACKAGE_SYS& system);
// Makes the package system when the platform has a content-package service
// (none on this platform: nothing is made) and starts its actor; false
// when either cannot be made.
bool gsInitPackages();
// The running actor; null before its start and once it is gone.
gsPACKAGE_SYS_ACTOR* gsGetPackageSysActor();
