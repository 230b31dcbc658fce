// aiGRP_MANAGER: the AI system's groups (ai_group.h): the seven group
// classes by type, the groups in creation order, and the waypoints units
// have reserved as their destinations.
//
// Group types and their classes, each read from "CLASS.ssl" (a parameter
// script whose first value is a section with "parentClass", the name of an
// already registered group class, and "#ssl", the class's script):
//   BASE grp_base, SQUAD grp_squad, ATTACK grp_attack, DEFEND grp_defend,
//   FOLLOW grp_follow, MELEE grp_melee, CHASE grp_chase.
// The root class (no parent) receives the group's native script functions
// (ai_group_script.cpp); derived classes inherit them. A type whose file
// does not load stays unbound: creating a group of it fails.
//
// Creation names a group "Auto_TYPE_N" when no name is given; N is one
// serial over every creation attempt that reaches the making of a group,
// refused ones included. A unit belongs to at most one group: creating or
// joining first takes it out of its group. Failures answer false with the
// reason in the caller's text; nothing is logged.
//
// The reservation table holds one waypoint per unit, weakly: the entry of a
// unit that is gone is passed over and dropped by the next release.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ai/ai_group_registries.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class aiGROUP;
class aiUNIT;
class psSECTION;

// A peer's reservation of the very waypoint asked about.
inline constexpr float aiPEER_PENALTY = 30.0f;

class aiGRP_MANAGER {
public:
    // Registers the seven classes (RegisterGroupClasses).
    aiGRP_MANAGER();
    // Destroys every group.
    virtual ~aiGRP_MANAGER();
    aiGRP_MANAGER(const aiGRP_MANAGER&) = delete;
    aiGRP_MANAGER& operator=(const aiGRP_MANAGER&) = delete;

    // Each type of the table by RegisterGroupClass; failures are ignored.
    void RegisterGroupClasses();
    // Reads "CLASS.ssl" through the parameter-script loader.
    bool RegisterGroupClass(const char* className, dsSTRID type);
    // The class from a record already read (its first value the section).
    bool RegisterGroupClassFrom(const psSECTION& record, const char* className, dsSTRID type, const char* fileName);
    // The class of the type; null when none is bound.
    sslCLASS_REF FindClass(dsSTRID type) const;

    // "ATTACK_NO_ENEMY" and "DEFEND_NO_ENEMY": memberless dummy groups;
    // true only when both are made.
    bool CreateNoEnemyGroups();
    bool CreateNoEnemyGroup(dsSTRID type);
    // Deletes every group and clears the reservations.
    void DestroyAllGroups();
    // "OnFrame" for every group; then groups whose script object is gone
    // are removed, the others told ("OnRemoveOtherGroup").
    void UpdateGroups(float dt);
    void SetGroupsSuspended(bool suspended);
    void OnUnitWounded(aiUNIT* unit, float amount);

    // Joins (with join set) or creates a group of the type for the unit.
    bool CreateGroup(aiUNIT* unit, dsSTRID type, const dsSTRING& name, bool join, dsSTRING& error);
    bool JoinGroup(aiUNIT* unit, const dsSTRING& name, dsSTRID type, dsSTRING& error);
    bool JoinExistingGroup(aiUNIT* unit, const dsSTRING& name, dsSTRID type, const sslCLASS_REF& cls, dsSTRING& error);
    void LeaveGroup(aiUNIT* unit);
    bool HasGroup(const aiUNIT* unit) const { return GetUnitGroup(unit) != nullptr; }
    bool IsUnitGroupLeader(const aiUNIT* unit) const;
    aiGROUP* GetUnitGroup(const aiUNIT* unit) const;
    // Case-sensitive; null when none.
    aiGROUP* FindGroupByName(const char* name) const;
    // Every other group hears "OnRemoveOtherGroupMember".
    void NotifyMemberRemoved(const aiGROUP& group, aiUNIT* unit);

    // --- reservations ---
    // The unit's entry goes and every group may take the waypoint back.
    void ReleaseReservedWP(aiUNIT* unit);
    // -1 when the unit holds none.
    int32_t GetReservedWP(const aiUNIT* unit) const;
    // Inserts or overwrites the unit's entry.
    void SetReservedWP(aiUNIT* unit, int32_t wp);
    bool IsWPReserved(int32_t wp) const;
    // Waypoints reserved by units other than `except` (null: all).
    void CollectReserved(const aiUNIT* except, dsVECTOR<int16_t>& out) const;
    // 0 for a negative id; else over the other units' reservations: 30 for
    // the same waypoint, else the curve at the squared distance between the
    // position and the reserved waypoint.
    float GetPeerPenalty(int32_t wp, const m3dV& position, const m3dSPL_LINEAR1D& curve, const aiUNIT* unit) const;

    // --- lookups ---
    // "[no group]" without one.
    dsSTRING GetGroupName(const aiUNIT* unit) const;
    int32_t FindGroupIndexOfUnit(const aiUNIT* unit) const;
    int32_t GetGroupCount() const { return m_groups.Count(); }
    aiGROUP* GetGroupAt(int32_t i) const { return i >= 0 && i < m_groups.Count() ? m_groups[i] : nullptr; }
    int32_t GetGroupMembersCount(const aiUNIT* unit) const;
    // "[N/A]" without one.
    const char* GetGroupType(const aiUNIT* unit) const;
    int32_t GetAutoNameSerial() const { return m_autoNameSerial; }

    // --- the registries beside the groups (ai_group_registries.h) ---
    aiUNIT_LIST& GetUnitList() { return m_unitList; }
    const aiUNIT_LIST& GetUnitList() const { return m_unitList; }
    // Counted up by aiSYSTEM::ActivateUnit.
    aiTEAM_COUNTERS& GetTeamActive() { return m_teamActive; }
    const aiTEAM_COUNTERS& GetTeamActive() const { return m_teamActive; }

private:
    struct CLASS_ENTRY {
        sslCLASS_REF cls;
        dsSTRING name;
        dsSTRID type;
    };
    struct RESERVATION {
        dsWEAK_REF<aiUNIT> unit;
        int16_t wp = -1;
    };
    const CLASS_ENTRY* FindEntry(dsSTRID type) const;
    int32_t FindReservation(const aiUNIT* unit) const;
    void RemoveGroupAt(int32_t i);

    dsVECTOR<aiGROUP*> m_groups;   // owned
    int32_t m_autoNameSerial = 0;
    dsVECTOR<RESERVATION> m_reserved;
    dsVECTOR<CLASS_ENTRY> m_classes;
    aiUNIT_LIST m_unitList;
    aiTEAM_COUNTERS m_teamActive;
};

// Registers the group's native script functions on a root group class;
// false when one does not register.
bool aiRegisterGroupFunctions(const sslCLASS_REF& cls);
// The unit's group functions ("JoinGroup", "LeaveGroup", "HaveGroup",
// "GetGroup") on the AI unit class.
bool aiRegisterUnitGroupFunctions(const sslCLASS_REF& cls);
// Starts the group behaviour (kind 24, "HLB") the text "grp(TYPE:GROUP)"
// describes on the unit's behaviour stack; false when the stack refuses it
// (JoinGroup then takes the unit out of the group again).
bool aiStartGroupBehaviour(aiUNIT& unit, const char* description);
