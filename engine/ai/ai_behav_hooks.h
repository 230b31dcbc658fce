// What the unit asks of the behaviour families (engine/aibhv) besides
// making their behaviours through the factory table (ai_behav_desc.h): the
// few answers only one family's code knows. The families' registration sets
// them once at start-up (bhvRegisterFamilies). A hook left null answers as
// a unit without that behaviour would: no smart object is reachable, no
// chase offers waypoints, no walk is saved or loaded, no danger is avoided.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class aiUNIT;
class fioFILE;
class smtOBJ;

struct bhvFAMILY_HOOKS {
    // Whether the unit reaches one of the smart object's entries by the walk
    // the major smart behaviour takes there.
    bool (*canReachSmartObject)(aiUNIT& unit, const smtOBJ& smt) = nullptr;
    // The waypoints the unit's chase behaviour offers its group, in order
    // (out is emptied first).
    void (*chaserOffer)(const aiUNIT& unit, dsVECTOR<int16_t>& out) = nullptr;
    // Writes the checkpoint chunk of the unit's path walk (aiCHUNK_WALK);
    // reads it back up to `end`, the chunk's end, and walks on (false when
    // it pushes nothing).
    void (*savePathWalk)(const aiUNIT& unit, fioFILE& file) = nullptr;
    bool (*loadPathWalk)(aiUNIT& unit, fioFILE& file, int32_t end) = nullptr;
    // The avoidance commands past their guard (aiUNIT::AvoidGrenade,
    // AvoidBonfire): whether an avoidance of the unit's danger was taken up.
    bool (*avoidGrenade)(aiUNIT& unit, const char* reactions, float delayToStart) = nullptr;
    bool (*avoidBonfire)(aiUNIT& unit, const char* reactions, float delayToStart) = nullptr;
};

// Replaces the hooks (all of them: a null member clears its hook).
void bhvSetFamilyHooks(const bhvFAMILY_HOOKS& hooks);
const bhvFAMILY_HOOKS& bhvGetFamilyHooks();
