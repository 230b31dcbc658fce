// Where the preload block handlers hand blocks to the physics layer, which
// the level code does not link: the physics layer installs its operations
// at start-up. An operation left unset means the physics layer does not
// take that kind: its blocks are accepted unread (a "Ragdolls" block is
// still stored in the file cache).
//
// Main thread only.
#pragma once

class fioFILE;
class objTEMPLATE;

struct gsPRELOAD_PHYSICS_HOOKS {
    // Registers a ragdoll name ("Ragdolls" blocks) with the ragdoll registry.
    void (*registerRagdoll)(const char* name) = nullptr;
    // Reads a physics asset block ("Hkx"): the physics layer skips it while
    // its asset loading is switched off, and prepares its system first.
    void (*loadAsset)(const char* name, fioFILE& stream) = nullptr;
    // Reads a level's collision-data block ("SceneCDT") while the physics
    // system exists.
    void (*readCollisionData)(fioFILE& stream) = nullptr;
    // Told of every template still in the scene after a purge.
    void (*onTemplateKept)(objTEMPLATE* tpl) = nullptr;
};

// Replaces the installed operations (a default-made table removes them).
void gsSetPreloadPhysicsHooks(const gsPRELOAD_PHYSICS_HOOKS& hooks);
const gsPRELOAD_PHYSICS_HOOKS& gsGetPreloadPhysicsHooks();
