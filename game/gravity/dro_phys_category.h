// The game's physical categories: the category record with the gravity
// pump, gravity-link manipulator, push and floating parameters every
// physics object of the game points to, and their registration.
//
// droRegisterPhysicsCategories (dro_gravity_registration.h) registers the
// classes "dro_base" and "default" under the registry's root "base" and
// adds the class file "dro_phys_cat.cls" to the registry's list files;
// every class of that file becomes a category, made by the factory of the
// class it derives from, started as a copy of its parent's record and then
// read from its own section (ParseParams).
//
// Records are counted (interlocked; the last release deletes). Main thread
// only otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/props/prop_phys_category.h"

// The class file of the game's categories.
inline constexpr const char* droPHYS_CATEGORY_FILE = "dro_phys_cat.cls";

// One automatic choice of the gravity link: its action and the gravity
// bounds within which it applies.
struct droGRAVLINK_AUTOSELECT {
    dsSTRID action;
    float lowGravityBound = 0.0f;
    float highGravityBound = 2000000.0f;
};

class droPHYS_CATEGORY : public propPHYS_CATEGORY {
public:
    // ParseParams.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // In order: "override_by" (a named category's base values but its sound
    // velocity and layer mark, unknown names ignored), the base keys, the
    // game keys, "gravlinkAutoSelect", the clamps of the ray hardness and
    // the priority to [0, 1], the relax-time range bound by half of each
    // relax time, and the push spin axis normalised (zero when too short).
    void ParseParams(const psSECTION& section);
    // The class "override_by" names, which is parsed before this one.
    void ListSources(const psSECTION& section, dsVECTOR<dsSTRING>& names) const override;
    // Bodies of this category the running area pump took: none.
    void ResetPumpCounter() { pumpCounter = 0; }

    float pumpMaxHeight = 3.0f;
    float pumpMaxHeightRandRange = 1.0f;
    float pumpTime = 2.0f;
    float pumpStartDelayTime = 0.0f;
    float pumpEndDelayTime = 0.0f;
    int32_t pumpMaxObjects = 32;
    float pumpRelaxTimeLograv = 30.0f;
    float pumpRelaxTimeHigrav = 5.0f;
    float pumpRelaxTimeRandRange = 2.0f;
    bool isManipulable = true;
    bool isPumpableLow = true;
    bool isPumpableHi = true;
    bool isNonManipulableInZerogArea = false;
    bool isDropable = false;
    bool isPumpInstant = false;
    bool isPumpByDirectHit = false;
    float manipulatorMinDist = 4.0f;
    float manipulatorMinDistAI = -1.0f;
    float manipulatorMaxDist = 25.0f;
    float manipulatorDefaultDist = 10.0f;
    float manipulatorDefaultDistAI = -1.0f;
    float manipulatorGrabMaxDist = 40.0f;
    float manipulatorRayHardness = 1.0f;
    float manipulatorFloatAngSpeedMin = 1.0f;
    float manipulatorFloatAngSpeedMax = 1.5f;
    float manipulatorFloatLinSpeedMin = 1.0f;
    float manipulatorFloatLinSpeedMax = 1.5f;
    m3dV manipulatorObjOffset{0.0f, 0.0f, 0.0f};
    float manipulatorPriority = 0.0f;
    float angMotorVelMax = 20.0f;
    float pushSpeed = 1.0f;
    float pushAngSpeedMin = 1.0f;
    float pushAngSpeedMax = 2.0f;
    m3dV pushSpinAxis{0.0f, 0.0f, 0.0f};
    // Bodies taken by the running area pump; not a key.
    int32_t pumpCounter = 0;
    float floatMinVel = 0.02f;
    float floatMaxVel = 0.05f;
    float angleAimAssist = 10.0f;
    float angleAimAssistMinizoom = 10.0f;
    float accelHiGravFactor = 1.0f;
    float linDumpZeroG = 0.2f;
    float angDumpZeroG = 0.2f;
    // At most one entry per action ("gvl_autoselect_lowg", "gvl_autoselect_hig").
    std::vector<droGRAVLINK_AUTOSELECT> gravlinkAutoSelect;

private:
    void CopyOverride(const propPHYS_CATEGORY& from);
    void ReadGameKeys(const psSECTION& section);
    void ReadAutoSelect(const psSECTION& section);
};

// The registered category of that name (case-insensitive), parsed; null when
// it is not registered or is not a game category.
droPHYS_CATEGORY* droFindPhysCategory(const char* name);
