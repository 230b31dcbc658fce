// The parameters a unit's commands and groups place behaviours with: the
// request classes of the behaviour families (engine/aibhv) that the unit
// itself fills (a walk along a path, a hideout to take, a smart object or
// turret to use, the group's battle behaviour), with the move record a walk
// carries and the simple layer's base. Each class reads its own keys from a
// descriptor section (ReadFromDesc); the behaviour of its kind applies it.
// They live with the unit so that it pushes its requests through the stack
// and the factory table (ai_behav_desc.h) without naming a family's class.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_behav.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_path.h"
#include "engine/smart/so_smart_obj.h"

class psSECTION;

// The speed a reset move record holds.
inline constexpr float aiMOVE_DEFAULT_SPEED = 1.0f;

struct aiSPEED_ENTRY;

// The name of a move record that holds no move, interned once.
inline dsSTRID aiMoveInvalidName()
{
    static const dsSTRID invalid("INVALID");
    return invalid;
}

// A move as the unit's navigation agent makes it for the body.
struct aiMOVE_RECORD {
    dsSTRID name = aiMoveInvalidName();
    float speeds[2] = {aiMOVE_DEFAULT_SPEED, aiMOVE_DEFAULT_SPEED};
    float limits[3] = {-1.0f, -1.0f, -1.0f};
    int32_t mode = 1;
    float ranges[2] = {-1.0f, -1.0f};
    bool hasEvents = false;
    dsSTRID moveEvent;
    dsSTRID startEvent;
    dsSTRID endEvent;
    int32_t extra = 0;

    bool IsValid() const { return name != aiMoveInvalidName(); }
    // The transport mode's name and its three events (with hasEvents); a
    // mode that is not valid (aiModeIsValid) changes nothing: false.
    bool TakeMode(const aiSPEED_ENTRY& mode);
    // Same move: the event flag and the three events are equal.
    bool SameMove(const aiMOVE_RECORD& other) const
    {
        return hasEvents == other.hasEvents && moveEvent == other.moveEvent && startEvent == other.startEvent &&
               endEvent == other.endEvent;
    }
};

// The parameters every simple behaviour reads from "sec_simple".
class bhvSIMPLE_PARAMS : public bhvPARAMS {
public:
    // "sec_simple"'s "commonfloat" and "commonint"; a missing key (or
    // section) keeps the value.
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;
    float commonFloat = 0.0f;
    int32_t commonInt = 0;
};

// Which hideouts on a path the unit may use: the filter of its parameters,
// replaced at apply by the unit's path word (0x200: never; else 0x100: the
// penalty filter).
enum bhvPATH_FILTER : int32_t {
    bhvPATH_FILTER_NEVER = 0,     // no hideout on the path is used; each is walked as a waypoint
    bhvPATH_FILTER_PENALTY = 1,   // a hideout of penalty 60 or less is used, above 60 waited for
};

class bhvPATH_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvPATH_PARAMS() { kind = bhvPATH_KIND; }
    // The simple layer's keys; "type" (the path type: the move's name;
    // "NONE" when missing), "isLoop", "isShoot", "isUseNavSys", the
    // descriptor's "useSNSOnBigTurn" and "optimizePath", and "path" (the
    // waypoint names, through the unit's nav system; names the manager
    // does not know are left out).
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;
    // The hideout-path variant: precise arrival off, end in the last node.
    void MakeHideoutVariant()
    {
        preciseArrival = false;
        endInLastNode = 1;
    }

    navPATH path;
    aiMOVE_RECORD move;
    int32_t startIndex = -1;
    dsSTRID type = dsSTRID("NONE");
    bool loop = false;
    bool preciseArrival = true;
    bool shoot = false;
    bool useNavSystems = false;
    bool important = true;
    bool waypointAction = true;
    int32_t filter = bhvPATH_FILTER_NEVER;
    int32_t endInLastNode = 0;
    // The shoot check (bhvPATH::ShootCheck); also on for a unit whose flag
    // word has aiFLAG2_REACT_TO_RETICLE.
    bool shootCheck = false;
    float shootTime = 0.0f;
    float reachDistance = 0.0f;
    float speed = -1.0f;   // above 0: the fraction of the unit's speed
    // The descriptor's values.
    bool useSnsOnBigTurn = false;
    bool optimizePath = true;
};

class bhvHO;
using bhvHO_END_CONDITION = bool (bhvHO::*)();

class bhvHO_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvHO_PARAMS() { kind = bhvHO_KIND; }
    // The simple layer's keys, "enableTurnToEnemy" and "angleTurnToEnemy"
    // (degrees, kept as the cosine: 1.0 without the key), and "hideout"
    // (the node's waypoint name, resolved through the navigation manager).
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;

    int16_t hideoutId = -1;
    int32_t hideoutFlags = 6;
    bool occupy = true;
    bool allowAnother = false;
    float timeToExecute = 0.0f;
    bhvHO_END_CONDITION endCondition = nullptr;   // never
    int32_t words[2] = {0, 0};
    m3dV checkPoint = {0.0f, 0.0f, 0.0f};
    float distanceLimit = 0.0f;
    uint8_t expectedDirection = 0;
    bool enableTurnToEnemy = false;
    float turnThreshold = 1.0f;
};

class bhvSMART_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvSMART_PARAMS() { kind = bhvSMART_KIND; }
    dsSHARED_PTR<smtOBJ> smt;
    smtENTRY_ID entry;
    float duration = 0.0f;   // seconds of use; 0: no limit
};

class bhvIDLE_SMART_PARAMS : public bhvSMART_PARAMS {
public:
    bhvIDLE_SMART_PARAMS() { kind = bhvIDLE_SMART_KIND; }
};

class bhvTURRET_PARAMS : public bhvSMART_PARAMS {
public:
    bhvTURRET_PARAMS() { kind = bhvTURRET_KIND; }
    bool checkAngles = true;
};

class bhvHLB_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvHLB_PARAMS() { kind = bhvHLB_KIND; }
};
