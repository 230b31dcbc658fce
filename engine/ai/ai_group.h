// aiGROUP: AI units acting together under one script object of a group
// class (grp_base and the classes derived from it, loaded by the group
// manager, ai_grp_manager.h).
//
// The group keeps its members (index 0 the leader; weak, so a dead unit
// leaves a null entry until it is removed), the same members sorted by their
// enemy distance each frame, a shared target (a record of the AI system's
// target registry, counted), a navigation system (set by the first member),
// the fronts it excludes, the navigation systems ChangeNSToTarget skips, its
// curves and its waypoint set. Every change of membership, leadership and
// navigation system and every frame becomes a call by name on its script
// object ("OnAddMember", "OnLeadGroup", "OnFrame", ...); a function the
// class lacks is no error, and a missing answer of "IsAcceptMember",
// "RebuildWPSet" or "PrepareAIWPSet" reads false.
//
// The waypoint set: {waypoint id, cost} entries the group script builds
// with the getters (GetWPSetFrom...) and narrows with the filters
// (FilterWPSetBy...). A filter keeps the entries that pass, in order; when
// none passes the set stays and the filter answers false (but
// FilterWPSetByAngleVsTarget, which empties it). A front is a node set of
// the group's navigation system; "NONE" is the built-in front without
// waypoints, "NAVSYS" the whole system. BuildPathToWPSet gives a member the
// cheapest path into the set and reserves its end in the manager's table,
// which every group shares, so two units never head for one waypoint.
//
// Distances that cannot be measured read 2,000,000. Operations given an
// object that is not an AI unit answer false, null or 0 and change nothing.
//
// Main thread only; nothing here is re-entrant.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/ssl/ssl_obj_ref.h"

class aiGRP_MANAGER;
class aiTARGET;
class aiUNIT;
class iaIACTOR;
struct navNODE;
class navNODE_SET;
class navPATH;
class navSYSTEM;
class dsDATA;

// What cannot be measured.
inline constexpr float aiGROUP_FAR = 2000000.0f;
// A new sorted entry's key.
inline constexpr float aiGROUP_SORT_KEY = 2000000.0f;

// One waypoint of a set: the navigation manager's waypoint id and its cost.
struct aiWP_ENTRY {
    int16_t wp = -1;
    float cost = 0.0f;
};

// Whether two curve texts agree within the precision at every key position
// of either (each evaluated there); false when either has no point.
bool aiCompareCurves(const char* curve1, const char* curve2, float precision);

// The unit of an object, or null when it is not an AI unit.
aiUNIT* aiAsUnit(iaIACTOR* object);
// The index of the unit's navigation system; -1 without one.
int32_t aiUnitNavSys(const aiUNIT& unit);

class aiGROUP {
public:
    // Creates the script object "aiGRP_" + name of the class with this
    // group as its native owner; with one, flag 4 set, the association
    // curve "0;0|6;100" and "OnInit".
    aiGROUP(aiGRP_MANAGER& manager, dsSTRID type, const dsSTRING& name, const sslCLASS_REF& cls);
    // Releases the target and runs DestroyGroup(true).
    virtual ~aiGROUP();
    aiGROUP(const aiGROUP&) = delete;
    aiGROUP& operator=(const aiGROUP&) = delete;

    // The script object exists and is not dead.
    bool IsValid() const { return !m_script.IsNull() && !m_script.IsDead(); }
    const sslOBJ_REF& GetScriptObject() const { return m_script; }
    const dsSTRING& GetObjectName() const { return m_objectName; }
    // Refreshes and sorts the sorted members by enemy distance, then "OnFrame".
    void OnFrame(float dt);
    // The suspended flag of the script object while valid.
    void SetScriptFlag(bool on);
    void OnWounded(aiUNIT* unit, float amount);
    void OnRemoveOtherGroupMember(const aiGROUP& other, aiUNIT* unit);
    void OnRemoveOtherGroup(const aiGROUP& other);
    void MakeDummyGroup(bool on);
    bool IsDummyGroup() const { return m_dummy; }
    // A unit with a navigation system; unless the group is empty or a dummy,
    // of the leader's team and on the group's system; then the script's
    // answer.
    bool IsAcceptMember(aiUNIT* unit);
    dsSTRID GetTypeId() const { return m_type; }
    // The index of the group's navigation system in the manager's table; -1.
    int32_t GetNavSysIndex() const { return m_navSys; }
    navSYSTEM* GetNavSys() const;
    // Stores it, empties the front excluders, "OnNavSysChanged"(name or "NONE").
    void SetNavSys(int32_t index);
    // Keeps the group and a member on one system: an only member takes the
    // group along, others leave.
    void OnMemberNavSysChanged(aiUNIT* unit);
    aiUNIT* GetMemberAt(int32_t index) const;

    // --- script functions of grp_base (the group manager binds them) ---
    const dsSTRING& GetName() const { return m_name; }
    const char* GetType() const;
    bool AddMember(iaIACTOR* object);
    void RemoveMember(iaIACTOR* object);
    bool LeadGroup(iaIACTOR* object);
    bool HaveMembers() const { return !m_members.IsEmpty(); }
    int32_t GetMembersCount() const { return m_members.Count(); }
    int32_t GetCountInMelee() const;
    aiUNIT* GetMember(int32_t index) const;
    aiUNIT* GetMemberSorted(int32_t index) const;
    aiUNIT* GetLeader() const { return GetMember(0); }
    bool IsContain(const iaIACTOR* object) const { return IndexOf(object) >= 0; }
    bool IsGroupLeader(const iaIACTOR* object) const { return object && IndexOf(object) == 0; }
    // Removes every member, last first ("OnRemoveMember" each; no leader
    // change, release or notice); then terminates unless a dummy survives a
    // call without force.
    void DestroyGroup(bool force);
    // "PLAYER", "ENEMY" (the leader's enemy), "NONE" (true, no target) or a
    // scene instance's name; the old target is dropped first.
    bool SetTarget(const char* name);
    // The object's record as the target (the old one dropped first).
    bool SetTargetObject(iaIACTOR* object);
    iaIACTOR* GetTarget() const;
    bool IsTargetValid() const;
    bool IsTargetInHO() const;
    float GetTimeTargetInHO() const;
    // With a valid target and a system: among the systems not ignored whose
    // bounds hold the target, the one whose associated waypoint (the least
    // association-curve value) lies nearest, the first on ties; a switch to
    // it is true, keeping the current one false. numAssoc must be above 0.
    bool ChangeNSToTarget(int32_t numAssoc);
    bool AddNSToIgnoreList(const char* nsName);
    bool RemoveNSFromIgnoreList(const char* nsName);
    void ClearNSIgnoreList() { m_nsIgnore.Clear(); }
    const dsVECTOR<int16_t>& GetNSIgnoreList() const { return m_nsIgnore; }
    dsSTRING GetNavSysName() const;
    // Whether the unit's navigation system (when given, with one, and 3D)
    // or else the group's is three-dimensional: a system of a domain's
    // volume (navSYSTEM::isDomainSystem).
    bool Is3DNavSys(const aiUNIT* unit = nullptr) const;
    void StoreTargetPosForDeltaCalc();
    float GetTargetMovementDeltaDist() const;
    float GetDistToTargetDirect(iaIACTOR* object) const;
    // Path lengths through the group's system (2,000,000 without one or
    // without a path; 0 without a valid target, or for the first without a
    // stored position).
    float GetTargetMovementDeltaDistViaNavSys() const;
    float GetDistToTargetViaNavSys(iaIACTOR* object) const;
    void SetDistFnCurve(const char* curve) { m3dSplineFromText(curve ? curve : "", m_distCurve); }
    void SetAngleFnCurve(const char* curve) { m3dSplineFromText(curve ? curve : "", m_angleCurve); }
    bool IsEqualCurves(const char* curve1, const char* curve2, float precision = 10.0f) const
    {
        return aiCompareCurves(curve1, curve2, precision);
    }
    const m3dSPL_LINEAR1D& GetDistCurve() const { return m_distCurve; }

    // --- waypoint sets ---
    // Path into the set for the unit (its error text is one of the texts
    // the .cpp lists; "unknown error" only when none applies). The set is
    // put back as it was before "PrepareAIWPSet", less the waypoint
    // reserved.
    bool BuildPathToWPSet(aiUNIT* unit, bool flag, float value, float costScale, navPATH& path, int32_t& outWP,
                          dsSTRING& error);
    void ReleaseReservedWP(aiUNIT* unit);
    // Releases the unit's reservation, takes wp out of the set, reserves it.
    void ReserveWP(aiUNIT* unit, int32_t wp);
    bool IsWPReserved(int32_t wp) const;
    // The manager's release of a waypoint: back into the set when the reuse
    // copy holds it.
    void OnWPReleased(int32_t wp);
    bool IsValidFront(const char* front) const;
    bool IsNeedFrontUpdate(const char* front) const;
    void ClearWPSet();
    bool HaveWPSet() const { return !m_set.IsEmpty(); }
    int32_t GetWPSetCount() const { return m_set.Count(); }
    const dsVECTOR<aiWP_ENTRY>& GetWPSet() const { return m_set; }
    void EnableReuseWPSet() { m_reuse = true; }
    void DisableReuseWPSet() { m_reuse = false; }
    bool EnsureHaveWPSet();
    bool IsTargetWPInWPSet(aiUNIT* unit) const;
    bool AddFrontToExcluders(const char* front);
    bool RemoveFrontFromExcluders(const char* front);
    void ClearExcluders() { m_excluders.Clear(); }
    bool GetWPSetFromNavSys();
    // The front's admissible waypoints whose enabled bit is on, after the
    // leader switched the bits (aiUNIT::EnableWaypointsForGravity).
    bool GetWPSetFromFront(const char* front);
    // The admissible waypoints of the system by ascending distance-curve
    // value at their squared distance to the target, at most count, none
    // above 99.
    bool GetWPSetFromTargetDistFn(int32_t count);
    // The waypoints the system associates with the target point (the
    // target's position, moved along its facing by targetAssocShift), each
    // waypoint moved along the leader's facing by wpAssocShift; their
    // values the costs. Needs a valid target and a system.
    bool GetWPSetFromTargetAssocDistFn(int32_t count, bool assocHOShift, float wpAssocShift = 0.0f,
                                       float targetAssocShift = 0.0f, bool isAssocShoot = false);
    bool FilterWPSetByFront(const char* front);
    // The entries among those associated as above, their values added.
    bool FilterWPSetByTargetAssocDistFn(int32_t count, bool assocHOShift, float wpAssocShift = 0.0f,
                                        float targetAssocShift = 0.0f, bool isAssocShoot = false);
    bool FilterWPSetByTargetDistFn(int32_t count = -1);
    bool FilterWPSetByTargetAngleFn();
    bool FilterWPSetByMaxDistToTarget(float maxDist);
    bool FilterWPSetByAngleVsTarget(aiUNIT* unit, float maxAbsAngle);
    bool FilterWPSetByDistFromBrain(aiUNIT* unit, float radiusExclude);
    bool FilterWPSetByDistFromUsedWPs(aiUNIT* self, float radiusExclude);
    // Only for a system that is not 3D.
    bool FilterWPSetByMinHeight(float heightDelta);
    // Entries whose peer penalty (aiGRP_MANAGER::GetPeerPenalty at their
    // centre with the distance curve, the unit's own reservation left out)
    // stays below 99, the penalty added to their cost; the unit must be an
    // AI unit. Only while the group's system has a penalty; else HaveWPSet.
    bool FilterWPSetByPeerPenalty(aiUNIT* unit);
    // Waypoints farther than minDist from self whose direction from self
    // makes more than angleDisabledWP degrees with the direction to
    // avoidFrom, in either sense.
    bool FilterWPSetByAvoidDirectionFrom(aiUNIT* self, iaIACTOR* avoidFrom, float minDist, float angleDisabledWP);
    // Against the unit's recorded enemy position (unit state): nearer than
    // 2,000,000 squared, cut to countPoints by cost (true, unchanged,
    // without an enemy); nearer than the unit less distDelta; as near as
    // the unit within distDelta.
    bool FilterWPSetByDistToEnemy(aiUNIT* unit, int32_t countPoints);
    bool FilterWPSetByDistToEnemyLessDist(aiUNIT* unit, float distDelta);
    bool FilterWPSetByDistToEnemySameDist(aiUNIT* unit, float distDelta);
    // As GetWPSetFromTargetDistFn, of the hideout waypoints that can still
    // be reached only.
    bool GetWPSetHOFromTargetDistFn(int32_t count);
    // The admissible waypoints the unit's chase behaviour offers, in order.
    bool GetWPSetFromChaser(aiUNIT* unit);
    // checkCanAcquireHO: hideouts anyone may still take (mask 6 refused);
    // else hideouts that can be reached and are usable.
    bool FilterWPSetByHO(bool checkCanAcquireHO = true);
    // For a unit that uses hideouts: with minDistToEnemy and an enemy,
    // hideouts the unit may take at least that far from the enemy's
    // recorded position; then those its goal keeps against its enemies.
    bool FilterWPSetByHOvsEnemy(aiUNIT* unit, float minDistToEnemy);
    // The waypoints the leader's goal keeps against the target's hideout
    // direction.
    bool FilterWPSetByHOvsTargetHODir();
    // Waypoints on the front side of the plane of the hideout the target
    // holds (unchanged, true, when it holds none with a plane).
    bool FilterWPSetByTargetHOPlane();
    // Hands the group to the AI's hideout smoke-out service.
    void SmokeOutEnemyFromHO();
    // The live units of the AI system whose enemy is the group's target,
    // noticed by the unit's enemy tracker as possible enemies.
    void AddPossibleEnemiesFromTarget(aiUNIT* unit);
    // Those units, for a unit that holds nothing (held-state bits 1 and 2
    // clear) while the target is valid; nothing otherwise.
    void CollectPossibleEnemiesFromTarget(const aiUNIT* unit, dsVECTOR<aiUNIT*>& out) const;
    // The hideout node the target holds in the group's system (a unit's
    // claimed under its navigation agent's claim id, another object's under
    // its object id); null when none.
    const navNODE* TargetHideoutNode() const;

    // The front of the name: "NONE" the built-in one, else a node set of
    // the group's system (built from the waypoint names when missing); null
    // for an empty name or without a system.
    navNODE_SET* FindFront(const char* front) const;

private:
    int32_t IndexOf(const iaIACTOR* object) const;
    // The script's function by name with the arguments; the bool it answers
    // (false when missing or not a bool) when asked.
    bool Call(const char* function, dsDATA* arguments, int count, bool* answer = nullptr);
    void CallWithUnit(const char* function, aiUNIT* unit);
    void DropTarget();
    m3dV TargetPosition() const;
    // A waypoint of the group's system that the getters may take.
    // `exclusion`: ExclusionMask(), worked out once by the caller's loop.
    bool IsAdmissible(int32_t wp, uint32_t extraMask, uint32_t exclusion) const;
    bool IsExcluded(int32_t wp) const;
    // The target-distance set of the admissible waypoints (reachable
    // hideouts only when asked).
    bool SetFromTargetDistFn(int32_t count, bool hideoutsOnly);
    uint32_t ExclusionMask() const;
    // The association's target point and waypoint shift.
    void AssocPoints(bool assocHOShift, float wpAssocShift, float targetAssocShift, m3dV& point, m3dV& wpShift) const;
    // At most count waypoints of the group's system associated with the
    // point, by ascending value, into out.
    void AssociateWithPoint(const m3dV& point, const m3dV& wpShift, int32_t count, bool shoot,
                            dsVECTOR<aiWP_ENTRY>& out) const;
    // The set becomes the scratch entries when any passed.
    bool TakeScratch();
    bool Rebuild(dsSTRING& error);
    void RemoveReserved();
    void RestoreBackup();
    bool BuildPath(aiUNIT* unit, float costScale, navPATH& path, dsSTRING& error);
    // The cost of the way through the group's nav system; a unit walking it
    // owns the query (its own body left out of the sight tests).
    float PathLength(const m3dV& from, const m3dV& to, const aiUNIT* walker = nullptr) const;

    struct SORTED {
        dsWEAK_REF<aiUNIT> unit;
        float key = aiGROUP_SORT_KEY;
    };

    aiGRP_MANAGER& m_manager;
    dsSTRING m_name;
    dsSTRID m_type;
    dsVECTOR<dsWEAK_REF<aiUNIT>> m_members;
    dsVECTOR<SORTED> m_sorted;
    bool m_dummy = false;
    aiTARGET* m_target = nullptr;   // counted in the target registry
    dsWEAK_REF<iaIACTOR> m_targetObject;
    bool m_targetStored = false;
    m3dMATR m_storedTarget;
    int32_t m_navSys = -1;
    dsVECTOR<dsSTRING> m_excluders;
    dsVECTOR<int16_t> m_nsIgnore;
    m3dSPL_LINEAR1D m_distCurve;
    m3dSPL_LINEAR1D m_angleCurve;
    m3dSPL_LINEAR1D m_assocCurve;
    dsVECTOR<aiWP_ENTRY> m_set;
    dsVECTOR<aiWP_ENTRY> m_reuseCopy;
    dsVECTOR<aiWP_ENTRY> m_backup;
    bool m_reuse = false;
    bool m_backupValid = false;
    sslOBJ_REF m_script;
    dsSTRING m_objectName;
};
