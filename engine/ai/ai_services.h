// What the AI asks of the libraries above it: the weapon list, the weapon
// item and the health property build on the AI's registration, so they
// hand it their answers when they register (aiSetObjectServices) instead
// of the AI linking them. A service not filled answers its neutral value.
//
// Main thread only.
#pragma once

#include "engine/ai/ai_wpn_user_base.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"

class aiUNIT;
class iaIACTOR;
struct aiCLIP_STATE;

struct aiOBJECT_SERVICES {
    // Readies the weapons of an AI owner once (the weapon list's set-up for
    // an AI owner): the unit's weapon user gets a slot for each strike of
    // each weapon it holds. Whether the unit has a weapon list.
    bool (*prepareWeapons)(aiUNIT& unit) = nullptr;
    // The type name of the object's current weapon; the null id without one.
    dsSTRID (*currentWeaponType)(const iaIACTOR& object) = nullptr;
    // The object's health property reports it dead; false without one.
    bool (*isDead)(const iaIACTOR& object) = nullptr;
    // The integer hit points of the object's health property into `points`;
    // false without one.
    bool (*hitPoints)(const iaIACTOR& object, int32_t& points) = nullptr;
    // The weapon's AI usage and its current clip (ai_strike.h); false when
    // the object is no weapon.
    bool (*clipState)(const iaIACTOR& weapon, aiCLIP_STATE& out) = nullptr;
    // Sends the weapon item its "reload" command for the clip.
    void (*reloadClip)(iaIACTOR& weapon, int clip) = nullptr;
    // The unit's weapon user (its weapon handler); null keeps the null one.
    dsSHARED_PTR<wpnUSER_BASE> (*makeWeaponUser)(aiUNIT& unit) = nullptr;
    // The object's health property dies with the death kind ("RAGDOLL",
    // ...); nothing without one.
    void (*dieByKind)(iaIACTOR& object, const char* kind) = nullptr;
    // The object throws away every weapon of its weapon list; nothing
    // without one.
    void (*throwWeapons)(iaIACTOR& object) = nullptr;
};

// Each service given replaces the one held; null ones leave it.
void aiSetObjectServices(const aiOBJECT_SERVICES& services);
const aiOBJECT_SERVICES& aiGetObjectServices();
// Forgets every service (tests).
void aiResetObjectServices();
