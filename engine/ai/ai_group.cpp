// The group record: membership, leadership, the target, navigation systems
// and curves. The waypoint sets are in ai_group_wpset.cpp.
#include "engine/ai/ai_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_grp_manager.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/nav/nav_candidates.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_stand_in.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Null without an AI system or navigation manager, and for a negative index, so the -1 that stands
// for "no system" can be passed straight in.
navSYSTEM* GrpSystemAt(int32_t index)
{
    aiSYSTEM* system = aiGetSystem();
    navMANAGER* nav = system ? system->GetNavManager() : nullptr;
    return nav && index >= 0 ? nav->GetSystemAt(index) : nullptr;
}

int32_t GrpSystemIndex(const char* name)
{
    aiSYSTEM* system = aiGetSystem();
    navMANAGER* nav = system ? system->GetNavManager() : nullptr;
    return nav && name && *name ? nav->FindSystem(name) : -1;
}

// A null unit becomes a null object reference, so the script function still receives its argument.
dsDATA GrpUnitData(const aiUNIT* unit)
{
    dsDATA data;
    dsDataFromObjectRef(data, unit ? unit->GetSslObj() : sslOBJ_REF());
    return data;
}

}   // namespace

// Returns -1 for a unit without a goal subsystem, which IsAcceptMember takes as a refusal.
int32_t aiUnitNavSys(const aiUNIT& unit)
{
    const auto& goal = unit.GetSubsystems().goal;
    return goal ? goal->NavSys() : -1;
}

aiUNIT* aiAsUnit(iaIACTOR* object) { return object ? dynamic_cast<aiUNIT*>(object) : nullptr; }

// A text that does not parse or gives no keys matches nothing, not even the same text; null is
// read as an empty text.
bool aiCompareCurves(const char* curve1, const char* curve2, float precision)
{
    m3dSPL_LINEAR1D a, b;
    if (!m3dSplineFromText(curve1 ? curve1 : "", a) || !m3dSplineFromText(curve2 ? curve2 : "", b) ||
        a.GetKeyCount() == 0 || b.GetKeyCount() == 0)
        return false;
    return navCurvesStayClose(a, b, precision);
}

// --- creation ------------------------------------------------------------------------

aiGROUP::aiGROUP(aiGRP_MANAGER& manager, dsSTRID type, const dsSTRING& name, const sslCLASS_REF& cls)
    : m_manager(manager), m_name(name), m_type(type), m_objectName(dsStrFormat("aiGRP_%s", name.CStr()))
{
    sslSystem* scripts = sslGetSystem();
    // The group passes itself as the object's native owner, so the script object is tied to this
    // address and is removed in DestroyGroup.
    if (scripts && !cls.IsNull())
        m_script = scripts->CreateObject(cls, m_objectName.CStr(), this);
    if (m_script.IsNull())
        return;
    m_script.SetAcceptsDelayed(true);
    m3dSplineFromText("0;0|6;100", m_assocCurve);
    m3dSplineFromText("0;0|6;100", m_distCurve);
    // Runs after the curves are set, so the script's OnInit already finds them filled. A group
    // without a script object returned earlier, with neither curves nor OnInit.
    Call("OnInit", nullptr, 0);
}

// Gives the target record back and then ends the group by force, so a dummy group's script object
// is removed as well.
aiGROUP::~aiGROUP()
{
    DropTarget();
    DestroyGroup(true);
}

bool aiGROUP::Call(const char* function, dsDATA* arguments, int count, bool* answer)
{
    // Cleared before any return, so a caller reads false when the script is missing, dead or fails
    // to run the function.
    if (answer)
        *answer = false;
    if (m_script.IsNull() || m_script.IsDead())
        return false;
    dsDATA result;
    const bool ran = m_script.CallFuncByName(dsSTRID(function), arguments, count, &result).IsOk();
    if (ran && answer) {
        // The answer is true only when the result can be read as a bool and that bool is true.
        bool value = false;
        *answer = result.GetBool(value, dsCONV_TYPED_READ) && value;
    }
    return ran;
}

void aiGROUP::CallWithUnit(const char* function, aiUNIT* unit)
{
    dsDATA argument = GrpUnitData(unit);
    Call(function, &argument, 1);
}

const char* aiGROUP::GetType() const { return m_type.GetStr(); }

// --- frame and events ----------------------------------------------------------------

void aiGROUP::OnFrame(float dt)
{
    // Dead or vanished units keep their last key, and a unit not yet updated keeps the initial
    // aiGROUP_SORT_KEY.
    for (SORTED& entry : m_sorted)
        if (const aiUNIT* unit = entry.unit.Get(); unit && !unit->IsDead())
            entry.key = unit->GetState().enemy.distance;
    // A stable sort keeps units at equal distance in their order from frame to frame, so
    // GetMemberSorted does not flicker between them. It runs before the script's OnFrame, which
    // thus sees the new order; m_members is left alone because its first slot marks the leader.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const SORTED& a, const SORTED& b) { return a.key < b.key; });
    dsDATA argument;
    argument.AssignFloat(dt);
    Call("OnFrame", &argument, 1);
}

void aiGROUP::SetScriptFlag(bool on)
{
    if (IsValid())
        m_script.SetHoldDelayed(on);
}

void aiGROUP::OnWounded(aiUNIT* unit, float amount)
{
    dsDATA arguments[2] = {GrpUnitData(unit), dsDATA()};
    arguments[1].AssignFloat(amount);
    Call("OnWounded", arguments, 2);
}

void aiGROUP::OnRemoveOtherGroupMember(const aiGROUP& other, aiUNIT* unit)
{
    // The script is given the other group's type, not its name.
    dsDATA arguments[2] = {dsDATA(), GrpUnitData(unit)};
    arguments[0].AssignString(dsSTRING(other.GetType()));
    Call("OnRemoveOtherGroupMember", arguments, 2);
}

void aiGROUP::OnRemoveOtherGroup(const aiGROUP& other)
{
    dsDATA argument;
    argument.AssignString(dsSTRING(other.GetType()));
    Call("OnRemoveOtherGroup", &argument, 1);
}

// The flag relaxes two rules: IsAcceptMember no longer compares team and navigation system with
// the group's, and DestroyGroup without force leaves the script object alive.
void aiGROUP::MakeDummyGroup(bool on)
{
    m_dummy = on;
    dsDATA argument;
    argument.AssignBool(on);
    Call("MakeDummyGroup", &argument, 1);
}

// --- membership ----------------------------------------------------------------------

int32_t aiGROUP::IndexOf(const iaIACTOR* object) const
{
    // A member that was destroyed reads as null, so a null argument would otherwise match its
    // slot.
    if (!object)
        return -1;
    for (int32_t i = 0; i < m_members.Count(); ++i)
        if (m_members[i].Get() == object)
            return i;
    return -1;
}

// Does no range check; the caller must know that the index is valid. GetMember is the checked
// form.
aiUNIT* aiGROUP::GetMemberAt(int32_t index) const { return m_members[index].Get(); }

aiUNIT* aiGROUP::GetMember(int32_t index) const
{
    return index >= 0 && index < m_members.Count() ? m_members[index].Get() : nullptr;
}

// Index 0 is the unit that was nearest to its enemy at the last OnFrame; a unit added since then
// stands at the end.
aiUNIT* aiGROUP::GetMemberSorted(int32_t index) const
{
    return index >= 0 && index < m_sorted.Count() ? m_sorted[index].unit.Get() : nullptr;
}

int32_t aiGROUP::GetCountInMelee() const
{
    int32_t count = 0;
    for (const auto& member : m_members)
        if (const aiUNIT* unit = member.Get(); unit && (unit->GetState().switchFlags & aiSWITCH_MELEE))
            ++count;
    return count;
}

// An empty group takes a unit of any team, later ones must share the leader's team and the group's
// navigation system. The script decides last, and because Call presets the answer to false, a
// group whose script cannot answer accepts nobody.
bool aiGROUP::IsAcceptMember(aiUNIT* unit)
{
    if (!unit || aiUnitNavSys(*unit) < 0)
        return false;
    if (HaveMembers() && !m_dummy) {
        const aiUNIT* leader = GetLeader();
        if (!leader || aiGetObjectTeam(unit) != aiGetObjectTeam(leader) || aiUnitNavSys(*unit) != m_navSys)
            return false;
    }
    dsDATA argument = GrpUnitData(unit);
    bool accepted = false;
    Call("IsAcceptMember", &argument, 1, &accepted);
    return accepted;
}

bool aiGROUP::AddMember(iaIACTOR* object)
{
    aiUNIT* unit = aiAsUnit(object);
    if (!unit)
        return false;
    // Already being a member counts as success, without a second entry or another OnAddMember.
    if (IsContain(unit))
        return true;
    if (!IsAcceptMember(unit))
        return false;
    // The first member brings its navigation system to the group. This happens before the unit is
    // stored, so the script gets OnNavSysChanged before OnAddMember.
    if (!HaveMembers())
        SetNavSys(aiUnitNavSys(*unit));
    m_members.Push(dsWEAK_REF<aiUNIT>(unit));
    unit->GetState().group = this;
    // The sort key is a placeholder until the next OnFrame fills in the enemy distance.
    m_sorted.Push(SORTED{dsWEAK_REF<aiUNIT>(unit), aiGROUP_SORT_KEY});
    CallWithUnit("OnAddMember", unit);
    return true;
}

void aiGROUP::RemoveMember(iaIACTOR* object)
{
    aiUNIT* unit = aiAsUnit(object);
    const int32_t i = IndexOf(unit);
    if (i < 0)
        return;
    // The last member fills the gap, so the order is not kept: removing B from A, B, C, D leaves
    // A, D, C.
    const int32_t last = m_members.Count() - 1;
    if (i != last)
        m_members[i] = m_members[last];
    // The back pointer is cleared only while it still names this group; the unit may have been
    // given to another group in the meantime.
    if (unit->GetState().group == this)
        unit->GetState().group = nullptr;
    m_members.Erase(last, 1);
    for (int32_t k = 0; k < m_sorted.Count(); ++k)
        if (m_sorted[k].unit.Get() == unit) {
            m_sorted.Erase(k, 1);
            break;
        }
    // By now the unit is out of both lists, so the script and the manager see the group without
    // it.
    CallWithUnit("OnRemoveMember", unit);
    m_manager.ReleaseReservedWP(unit);
    m_manager.NotifyMemberRemoved(*this, unit);
    // Slot 0 is the leader's. When the leader leaves, the former last member has moved there, so
    // after A leaves A, B, C the new leader is C and is announced here.
    if (i == 0 && HaveMembers())
        CallWithUnit("OnLeadGroup", GetMemberAt(0));
}

// Leading means standing in slot 0, so the unit changes places with the present leader: A, B, C
// with C leading becomes C, B, A. For the unit that already leads it returns true without calling
// the script.
bool aiGROUP::LeadGroup(iaIACTOR* object)
{
    aiUNIT* unit = aiAsUnit(object);
    const int32_t i = IndexOf(unit);
    if (i < 0)
        return false;
    if (i > 0) {
        m_members[i] = m_members[0];
        m_members[0] = dsWEAK_REF<aiUNIT>(unit);
        CallWithUnit("OnLeadGroup", unit);
    }
    return true;
}

// Empties the group from the back, so the leader goes last and no OnLeadGroup is sent in between.
// Unlike RemoveMember, it calls only the script's OnRemoveMember and not the manager.
void aiGROUP::DestroyGroup(bool force)
{
    while (!m_members.IsEmpty()) {
        aiUNIT* unit = m_members.Last().Get();
        if (unit && unit->GetState().group == this)
            unit->GetState().group = nullptr;
        m_members.Erase(m_members.Count() - 1, 1);
        for (int32_t k = 0; k < m_sorted.Count(); ++k)
            if (m_sorted[k].unit.Get() == unit) {
                m_sorted.Erase(k, 1);
                break;
            }
        CallWithUnit("OnRemoveMember", unit);
    }
    m_sorted.Clear();
    // A dummy group survives without its members unless forced; its script object stays and OnTerm
    // is not called.
    if (!force && m_dummy)
        return;
    if (IsValid()) {
        // OnTerm needs a live object, so it comes before the removal.
        Call("OnTerm", nullptr, 0);
        if (sslSystem* scripts = sslGetSystem())
            scripts->RemoveObject(m_script);
    }
}

// --- navigation systems --------------------------------------------------------------

navSYSTEM* aiGROUP::GetNavSys() const { return GrpSystemAt(m_navSys); }

void aiGROUP::SetNavSys(int32_t index)
{
    // An index that leads to no system is stored as -1, and the script then gets the name "NONE".
    // The excluders are cleared in either case, even when the index does not change.
    m_navSys = GrpSystemAt(index) ? index : -1;
    m_excluders.Clear();
    const navSYSTEM* system = GetNavSys();
    dsDATA argument;
    argument.AssignString(system ? system->name : dsSTRING("NONE"));
    Call("OnNavSysChanged", &argument, 1);
}

void aiGROUP::OnMemberNavSysChanged(aiUNIT* unit)
{
    if (!IsContain(unit))
        return;
    const int32_t own = aiUnitNavSys(*unit);
    if (own == m_navSys)
        return;
    // A lone member takes the group along to its new system; with others present it leaves
    // instead. In a group on system 2, a member that moves to 3 is removed if there are three
    // members, but switches the group to 3 if it is alone. A unit left without a system is removed
    // even when alone.
    if (own >= 0 && m_members.Count() <= 1)
        SetNavSys(own);
    else
        RemoveMember(unit);
}

dsSTRING aiGROUP::GetNavSysName() const
{
    const navSYSTEM* system = GetNavSys();
    return system ? system->name : dsSTRING();
}

bool aiGROUP::Is3DNavSys(const aiUNIT* unit) const
{
    // The unit's own system is asked first, then the group's; one domain system among the two is
    // enough.
    if (const navSYSTEM* own = unit ? GrpSystemAt(aiUnitNavSys(*unit)) : nullptr; own && own->isDomainSystem)
        return true;
    const navSYSTEM* system = GetNavSys();
    return system && system->isDomainSystem;
}

bool aiGROUP::AddNSToIgnoreList(const char* nsName)
{
    const int32_t index = GrpSystemIndex(nsName);
    if (index < 0)
        return false;
    // Each index is stored once, and adding a listed system again still returns true.
    // ChangeNSToTarget skips the systems in this list.
    if (m_nsIgnore.FindFrom(int16_t(index)) < 0)
        m_nsIgnore.Push(int16_t(index));
    return true;
}

bool aiGROUP::RemoveNSFromIgnoreList(const char* nsName)
{
    const int32_t index = GrpSystemIndex(nsName);
    const int32_t at = index < 0 ? -1 : m_nsIgnore.FindFrom(int16_t(index));
    if (at < 0)
        return false;
    m_nsIgnore.Erase(at, 1);
    return true;
}

// --- target --------------------------------------------------------------------------

void aiGROUP::DropTarget()
{
    aiSYSTEM* system = aiGetSystem();
    // The record came from Acquire and goes back once; without an AI system there is nobody to
    // return it to and only the pointers are cleared. The stored position goes too, so the
    // movement distances are 0 until a new one is stored.
    if (m_target && system)
        system->GetTargets().ReleaseRecord(m_target);
    m_target = nullptr;
    m_targetObject = dsWEAK_REF<iaIACTOR>();
    m_targetStored = false;
    m_storedTarget = m3dMATR();
}

// The three reserved words are tested before the scene's instance names. "PLAYER" and "ENEMY" are
// resolved once, here: the target does not follow when the leader later picks another enemy. The
// old target is dropped even when the name turns out to be null or unknown.
bool aiGROUP::SetTarget(const char* name)
{
    DropTarget();
    if (!name)
        return false;
    iaIACTOR* object = nullptr;
    if (!std::strcmp(name, "NONE")) {
        // "NONE" is the one case that succeeds without leaving a target.
        return true;
    } else if (!std::strcmp(name, "PLAYER")) {
        const gsPLAYER* first = gsGetPlayerList().GetPlayer(0);
        object = first ? first->entity : nullptr;
    } else if (!std::strcmp(name, "ENEMY")) {
        const aiUNIT* leader = GetLeader();
        object = leader ? leader->GetEnemy() : nullptr;
    } else {
        const objSCENE* scene = objGetScene();
        const objINSTANCE* instance = scene ? scene->FindInstance(name) : nullptr;
        object = instance ? instance->GetEntity() : nullptr;
    }
    return SetTargetObject(object);
}

bool aiGROUP::SetTargetObject(iaIACTOR* object)
{
    // The old record is released before a new one is acquired; coming from SetTarget there is
    // nothing left to release and the call has no effect.
    DropTarget();
    aiSYSTEM* system = aiGetSystem();
    if (!object || !system)
        return false;
    m_target = system->GetTargets().Acquire(object);
    if (m_target)
        m_targetObject = dsWEAK_REF<iaIACTOR>(object);
    return IsTargetValid();
}

// The record alone is not enough: the target object may have been destroyed while the record is
// held, so the weak reference is tested as well.
bool aiGROUP::IsTargetValid() const { return m_target && m_targetObject.Get() && m_target->IsValid(); }

iaIACTOR* aiGROUP::GetTarget() const { return IsTargetValid() ? m_target->GetObject() : nullptr; }

bool aiGROUP::IsTargetInHO() const { return IsTargetValid() && m_target->IsInCover(); }

float aiGROUP::GetTimeTargetInHO() const { return IsTargetValid() ? m_target->GetTimeInCover() : 0.0f; }

// Requires a target record, since m_target is dereferenced untested; the callers check
// IsTargetValid first. The position is the matrix's fourth row.
m3dV aiGROUP::TargetPosition() const
{
    const m3dMATR m = m_target->GetMatrix();
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void aiGROUP::StoreTargetPosForDeltaCalc()
{
    if (!IsTargetValid())
        return;
    m_storedTarget = m_target->GetMatrix();
    m_targetStored = true;
}

float aiGROUP::GetTargetMovementDeltaDist() const
{
    // 0 means no target or no stored position as well as a target that has not moved.
    if (!IsTargetValid() || !m_targetStored)
        return 0.0f;
    const m3dV stored = {m_storedTarget.m[3][0], m_storedTarget.m[3][1], m_storedTarget.m[3][2]};
    return (TargetPosition() - stored).Length();
}

float aiGROUP::GetDistToTargetDirect(iaIACTOR* object) const
{
    const aiUNIT* unit = aiAsUnit(object);
    if (!unit || !IsTargetValid())
        return 0.0f;
    return (TargetPosition() - unit->GetPosition()).Length();
}

// The result is the cost the query gives the path. aiGROUP_FAR stands for both no navigation
// system and no path, so an unreachable point compares as very distant.
float aiGROUP::PathLength(const m3dV& from, const m3dV& to, const aiUNIT* walker) const
{
    navSYSTEM* system = GetNavSys();
    if (!system)
        return aiGROUP_FAR;
    navQUERY query(aiQueryOwner(walker));
    m3dMATR start;
    start.m[3][0] = from.x;
    start.m[3][1] = from.y;
    start.m[3][2] = from.z;
    // The query keeps addresses, so `start` and `to` have to live until FindPath is done.
    query.startMatrixSource = &start;
    query.targetPosition = &to;
    navPATH path;
    return query.FindPath(*system, path) ? query.GetPathCost() : aiGROUP_FAR;
}

float aiGROUP::GetTargetMovementDeltaDistViaNavSys() const
{
    // Without a target or stored position the answer is 0, but without a navigation system it is
    // aiGROUP_FAR, so the two cases stay apart.
    if (!IsTargetValid() || !m_targetStored)
        return 0.0f;
    if (!GetNavSys())
        return aiGROUP_FAR;
    const m3dV stored = {m_storedTarget.m[3][0], m_storedTarget.m[3][1], m_storedTarget.m[3][2]};
    return PathLength(stored, TargetPosition());
}

float aiGROUP::GetDistToTargetViaNavSys(iaIACTOR* object) const
{
    const aiUNIT* unit = aiAsUnit(object);
    if (!unit || !IsTargetValid())
        return 0.0f;
    return PathLength(unit->GetPosition(), TargetPosition(), unit);
}

// Looks for the navigation system that contains the target and whose associated waypoint is
// nearest to it, then moves the group there. False means that nothing changed, also when the group
// is already on the best system.
bool aiGROUP::ChangeNSToTarget(int32_t numAssoc)
{
    aiSYSTEM* ai = aiGetSystem();
    navMANAGER* nav = ai ? ai->GetNavManager() : nullptr;
    if (!IsTargetValid() || !GetNavSys() || !nav || numAssoc <= 0)
        return false;
    const m3dV target = TargetPosition();
    int32_t best = -1;
    float bestDistance = aiGROUP_FAR;
    for (int32_t i = 0; i < nav->SystemCount() && i < navMAX_SYSTEMS; ++i) {
        const navSYSTEM* system = nav->GetSystemAt(i);
        if (!system || m_nsIgnore.FindFrom(int16_t(i)) >= 0 || !system->ContainsPoint(target))
            continue;
        // The associated waypoint: the least association-curve value at
        // the squared distance (the nearer on ties).
        float value = aiGROUP_FAR, distance = aiGROUP_FAR;
        for (int32_t local = 0; local < system->NodeCount(); ++local) {
            const navNODE* node = system->Graph().IsRemoved(local) ? nullptr : system->NodeAt(local);
            if (!node || (node->flags & 0x5007))
                continue;
            m3dV centre;
            node->GetCenter(centre);
            const float d2 = (centre - target).LengthSq();
            // The curve is read at the squared distance, while the distance kept for comparing
            // systems is the plain one: 9 goes into the curve, 3 is kept.
            const float v = m_assocCurve.Evaluate(d2);
            if (v < value || (v == value && std::sqrt(d2) < distance)) {
                value = v;
                distance = std::sqrt(d2);
            }
        }
        // Systems compete by distance, not by curve value, and at equal distance the lower index
        // stays. A system without a usable node keeps aiGROUP_FAR, which is not below the starting
        // value, so it is not chosen.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best < 0 || best == m_navSys)
        return false;
    // Only the group's index changes here, not the members' own; the call also clears the
    // excluders and tells the script.
    SetNavSys(best);
    return true;
}

// --- the target's attackers --------------------------------------------------------------

TVX_STAND_IN("aiGROUP::SmokeOutEnemyFromHO",
             "the AI system's hideout smoke-out service, which drives the group's target out of its hideout with "
             "the group's members");
void aiGROUP::SmokeOutEnemyFromHO() {}

void aiGROUP::CollectPossibleEnemiesFromTarget(const aiUNIT* unit, dsVECTOR<aiUNIT*>& out) const
{
    // Cleared before the checks, so a caller's list never keeps old units when nothing is
    // collected.
    out.Clear();
    // A unit that is dead or removed takes no new enemies.
    constexpr uint32_t kGrpHeldBits = aiFLAG_DEAD | aiFLAG_DEAD_ALT | aiFLAG_REMOVED;
    // The target check also protects the comparison below: with no target GetTarget is null and
    // would equal the enemy of every unit that has none.
    if (!unit || (unit->GetState().conditionFlags & kGrpHeldBits) || !IsTargetValid())
        return;
    const iaIACTOR* target = GetTarget();
    const aiUNIT_LIST& units = m_manager.GetUnitList();
    for (int32_t i = 0; i < units.Count(); ++i) {
        aiUNIT* other = units.At(i);
        if (other && other != unit && !(other->GetState().conditionFlags & aiFLAG_DEAD) && other->GetEnemy() == target)
            out.Push(other);
    }
}

void aiGROUP::AddPossibleEnemiesFromTarget(aiUNIT* unit)
{
    dsVECTOR<aiUNIT*> units;
    // A null, dead or removed unit gives an empty list, and the tracker is fetched only for a list
    // with entries, so a null unit is not dereferenced.
    CollectPossibleEnemiesFromTarget(unit, units);
    // The unit's enemy tracker notices each of them: the objects it keeps
    // beside its enemy for the selector.
    aiENEMY_TRK* tracker = units.IsEmpty() ? nullptr : unit->GetSubsystems().enemy.Get();
    if (!tracker)
        return;
    for (aiUNIT* other : units)
        tracker->Notice(other);
}
