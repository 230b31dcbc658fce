// "ai_squad": the entity class of level squads, which tie an AI group to
// fronts. Its description adds one byte and seven words after the entity's
// fields; the squad's first own flag word starts at 1 (onCreatePending).
//
// A squad has no body. Between Init (with a 3D instance) and Term it is in
// the AI system's squad list, found by name (aiSYSTEM::FindSquad, the group
// script's "GetSquadActor"). Its script class, written by level designers,
// implements "GetGroup" (the group it leads); the native one answers null.
//
// Fronts here are node sets of the group's navigation system (built from
// the waypoint names when missing). The distance queries answer 2,000,000
// and IsMemberInFront false when the group, its members or the front are
// missing; the front errors are "Can't find squad nav system", "Can't get
// front at first frame - front not ready" and "Can't find front".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"

class aiGROUP;
class aiUNIT;
class navNODE_SET;

class aiSQUAD_DESC : public entity {
public:
    // The mask of "ai_squad".
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();
    // The entity's natives, then the squad's (once per description).
    bool RegisterScriptMethods() override;

    uint8_t byteField = 0;
    int32_t words[7] = {0, 0, 0, 0, 0, 0, 0};

private:
    uint8_t m_squadBound = 0;
};

inline constexpr uint32_t aiSQUAD_ON_CREATE_PENDING = 0x1;

class aiSQUAD : public entENTITY {
public:
    // The entity's Init; with a 3D instance the squad joins the AI system's
    // squads, and only then the answer is true.
    bool Init(intptr_t data) override;
    // Out of the AI system's squads, then the entity's Term.
    void Term() override;
    // The entity's handling; the first start that is not refused then calls
    // the script's "OnCreate" (onCreatePending cleared first).
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // The native group of what the script's "GetGroup" answers; null.
    virtual aiGROUP* GetSquadGroup() const;
    // The front of the name in the group's navigation system; null with
    // the reason in error.
    navNODE_SET* GetFront(const aiGROUP& group, const char* frontName, dsSTRING& error) const;
    // The distance from member memberIdx to the nearest waypoint of the
    // front (the square root of at most 2,000,000: about 1414.2 for a front
    // without waypoints).
    float GetDistMemberToFront(int32_t memberIdx, const char* frontName) const;
    // The distance from the member to its reserved waypoint when that lies
    // in the front.
    float GetDistMemberToFrontTarget(int32_t memberIdx, const char* frontName) const;
    // The member stands inside the domain of the front's name.
    bool IsMemberInFront(int32_t memberIdx, const char* frontName) const;

    uint32_t squadFlags = aiSQUAD_ON_CREATE_PENDING;

private:
    // The group and its member; false (with neither) when one is missing.
    bool Member(int32_t memberIdx, aiGROUP*& group, aiUNIT*& member) const;
};
