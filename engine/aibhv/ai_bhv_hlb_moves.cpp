// The scripted fight's moves: waypoint choice through the coordinator, the
// paths to waypoints, enemies, players and side steps, and the melee start.
#include <cmath>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_group.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_hlb.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/aibhv/ai_wp_coordinator.h"
#include "engine/col/cdt_world.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_query.h"

namespace {

// A dead unit fights no more: every move gives up.
bool HlbFightRefused(const aiUNIT* unit) { return !unit || unit->IsDead(); }

// Null when the AI system, its navigation manager or the unit's system index is missing; callers
// test for it before they query.
navSYSTEM* HlbUnitSystem(const aiUNIT& unit)
{
    aiSYSTEM* system = aiGetSystem();
    navMANAGER* manager = system ? system->GetNavManager() : nullptr;
    const int32_t index = aiUnitNavSys(unit);
    return manager && index >= 0 ? manager->GetSystemAt(index) : nullptr;
}

void HlbAppendPoint(navPATH& path, const char* name, const m3dV& at)
{
    navNODE node{dsSTRING(name)};
    node.SetMatrixAtCenter(at);
    path.AppendFromNode(node, -1, 0, -1, -1, -1);
}

// A path through the system from `from` to the point or, with a waypoint
// given, to that waypoint.
bool HlbQuery(const aiUNIT& unit, navSYSTEM& system, const m3dV& from, const m3dV* to, int32_t waypoint, navPATH& out)
{
    // The query keeps pointers to the start matrix and the target position, so both must live
    // until FindPath returns. Only the matrix's translation row is filled in here.
    navQUERY query(aiQueryOwner(&unit));
    m3dMATR start;
    start.m[3][0] = from.x;
    start.m[3][1] = from.y;
    start.m[3][2] = from.z;
    query.startMatrixSource = &start;
    // A waypoint takes precedence over the point, which may then be null, as in MoveThroughEnemy.
    if (waypoint >= 0)
        query.targetIds.Push(uint16_t(waypoint));
    else
        query.targetPosition = to;
    // Cleared first so that a failed query leaves no points of an earlier path. A query that
    // succeeds with an empty path counts as failed, which lets callers read the last point
    // unchecked.
    out.Clear();
    return query.FindPath(system, out) && !out.IsEmpty();
}

}   // namespace

bool bhvHLB::Push(int32_t pushKind, const char* name, float time, const char* speed, bool linked)
{
    bhvSTACK* stack = GetStack();
    if (!stack)
        return false;
    // The walk carries the chosen path and its move, the wait its time:
    // bare parameters would give the path behaviour no path (it fails at
    // once) and the wait no time.
    bhvPATH_PARAMS walk;
    // All three parameter objects live until the end of the call, since params may point at any of
    // them when the stack reads it.
    bhvWAIT_PARAMS wait;
    bhvPARAMS plain;
    bhvPARAMS* params = &plain;
    if (pushKind == bhvPATH_KIND) {
        walk.path = m_path;
        walk.type = speed && *speed ? dsSTRID(speed) : dsSTRID("NONE");
        params = &walk;
    } else if (pushKind == bhvSNS_KIND) {
        wait.order.time = time;
        params = &wait;
    }
    params->kind = pushKind;
    params->background = 1;
    // MoveToPoint is the caller that asks for this link; a failed walk then arrives in
    // OnLinkedFailed, which drops the choice.
    if (linked)
        params->AddLinkedId(id);
    // Stored before the push so that the pushed behaviour can already read it while starting; a
    // refused push therefore leaves its values here too. The name is kept as a bare pointer, so
    // callers must pass literals or other lasting text.
    m_lastPush = bhvHLB_PUSH{pushKind,      name ? name : "", dsSTRING(speed ? speed : ""), time, m_reticleEnable,
                             m_reticleTime, m_reticleDistance};
    return stack->PushByParams(*params, false, name);
}

void bhvHLB::TakePath(navPATH& path, int16_t waypoint, bool dynamicTarget)
{
    // The swap leaves the previous path in the caller's local, which discards it. m_moving has to
    // drop with it, or MoveToPoint would refuse the new path.
    std::swap(m_path, path);
    m_selectedWaypoint = waypoint;
    m_dynamicTarget = dynamicTarget;
    m_moving = false;
    // No waypoint of the navigation carries a hideout of its own, so no
    // path passes one.
    m_pathHasHideout = false;
}

bool bhvHLB::SelectWP(bool wantUseHO, float maxDist, float ratio)
{
    m_useHideout = false;
    aiUNIT* unit = GetOwner();
    const aiWP_GROUP group = unit ? aiWP_COORDINATOR::GroupOf(*unit) : aiWP_GROUP();
    // A missing unit gives an empty group as well, so past this test the unit pointer is valid.
    if (!group) {
        Fail();
        return false;
    }
    if (group.IsBusy())
        return false;
    ReleaseReservation();
    navPATH path;
    int16_t waypoint = -1;
    dsSTRING name;
    // The selection fills locals, so when it finds nothing the previous path and waypoint stay as
    // they were.
    if (!group.Select(*unit, wantUseHO, maxDist, ratio, path, waypoint, name))
        return false;
    TakePath(path, waypoint, false);
    m_useHideout = wantUseHO;
    unit->GetState().timeStuckWait = 0.0f;
    return true;
}

bool bhvHLB::MoveToPoint(const char* speed)
{
    // Either a waypoint or a dynamic target counts as a choice; a side step has waypoint -1 and
    // passes through the second.
    if ((m_selectedWaypoint < 0 && !m_dynamicTarget) || m_path.IsEmpty() || m_moving)
        return false;
    // A path into a hideout would switch to the hideout walk here; no
    // waypoint carries one (TakePath).
    if (!Push(bhvPATH_KIND, nullptr, 0.0f, speed && *speed ? speed : "AUTO", true))
        return false;
    // Set only after the stack accepted the walk, so a refused one can be tried again. TakePath
    // and ClearChoice reset it.
    m_moving = true;
    return true;
}

bool bhvHLB::PathTo(const m3dV& target, bool useNS, float keepAside, const char* fromName, const char* toName,
                    navPATH& out) const
{
    const aiUNIT* unit = GetOwner();
    out.Clear();
    if (!unit)
        return false;
    // The straight path is just the two named points, with no test of what lies between them.
    if (!useNS) {
        HlbAppendPoint(out, fromName, unit->GetPosition());
        HlbAppendPoint(out, toName, target);
    } else {
        navSYSTEM* system = HlbUnitSystem(*unit);
        if (!system || !HlbQuery(*unit, *system, unit->GetPosition(), &target, -1, out))
            return false;
    }
    // Both branches leave at least one point, so the index cannot be negative.
    out.SetValueAt(out.Count() - 1, keepAside);
    return true;
}

bool bhvHLB::MoveToEnemy(const char* speed, bool useNS, float keepAside)
{
    aiUNIT* unit = GetOwner();
    if (HlbFightRefused(unit))
        return false;
    const aiWP_GROUP group = aiWP_COORDINATOR::GroupOf(*unit);
    if (!group) {
        Fail();
        return false;
    }
    ReleaseReservation();
    // The group's choice for this unit goes before the new path is known; a failure below does not
    // bring it back.
    group.ClearChoice(*unit);
    iaIACTOR* enemy = unit->GetEnemy();
    // Only the navigation query insists on a current enemy; the straight path is content with the
    // position held in the unit's state.
    if (useNS && !enemy)
        return false;
    navPATH path;
    if (!PathTo(unit->GetState().enemy.origin, useNS, keepAside, "path_to_enemy_from", "path_to_enemy_to", path))
        return false;
    const int32_t end = path.LastNodeId();
    // An end waypoint the enemy itself holds is accepted but not claimed; one held by anybody else
    // ends the attempt.
    if (group.IsTaken(end)) {
        if (!enemy || aiWP_COORDINATOR::WaypointOf(enemy) != end)
            return false;
    } else {
        group.Claim(*unit, end);
    }
    TakePath(path, int16_t(end), true);
    m_useHideout = false;
    return MoveToPoint(speed);
}

bool bhvHLB::MoveToPlayer(const char* speed, bool useNS, float keepAside)
{
    aiUNIT* unit = GetOwner();
    aiSYSTEM* system = aiGetSystem();
    if (!unit || !system || system->GetPlayerEntries().IsEmpty() || !system->GetPlayerEntries()[0])
        return false;
    const aiWP_GROUP group = aiWP_COORDINATOR::GroupOf(*unit);
    if (!group) {
        Fail();
        return false;
    }
    ReleaseReservation();
    group.ClearChoice(*unit);
    const m3dV target = system->GetPlayerEntries()[0]->GetPosition();
    navPATH path;
    if (!PathTo(target, useNS, keepAside, "path_to_player_from", "path_to_player_to", path))
        return false;
    const int32_t end = path.LastNodeId();
    // Unlike in MoveToEnemy, there is no exception for a waypoint held by the target.
    if (group.IsTaken(end))
        return false;
    group.Claim(*unit, end);
    TakePath(path, int16_t(end), true);
    // Must follow TakePath, which resets the flag. A pending force-move mark is used up here and
    // shields this walk: CancelPath and ForceNewPhase do nothing until the next decision step
    // clears the flag.
    m_pathHasHideout = m_pathHasHideout || m_forceMoveMark;
    m_forceMoveMark = false;
    m_useHideout = false;
    return MoveToPoint(speed);
}

bool bhvHLB::MoveThroughEnemy(const char* speed)
{
    aiUNIT* unit = GetOwner();
    // The refusal test comes before GetEnemy because it also catches a null unit.
    if (m_selectedWaypoint < 0 || m_path.IsEmpty() || m_moving || HlbFightRefused(unit) || !unit->GetEnemy())
        return false;
    const aiWP_GROUP group = aiWP_COORDINATOR::GroupOf(*unit);
    navPATH path;
    if (!group || !PathTo(unit->GetState().enemy.origin, true, -1.0f, "path_to_enemy_from", "path_to_enemy_to", path))
        return false;
    const int32_t end = path.LastNodeId();
    // When the group already holds the enemy's end waypoint, the path stops there; otherwise a
    // second query leads on to the chosen waypoint, which must be read before TakePath replaces
    // it.
    if (!group.IsTaken(end)) {
        navSYSTEM* system = HlbUnitSystem(*unit);
        m3dV from{0.0f, 0.0f, 0.0f};
        path.GetCenterAt(path.Count() - 1, from);
        navPATH rest;
        if (!system || !HlbQuery(*unit, *system, from, nullptr, m_selectedWaypoint, rest))
            return false;
        // Dropping the shared point avoids a doubled one: 5 points joined by a rest of 4 make 8. A
        // rest of a single point is kept whole.
        if (rest.Count() >= 2)
            rest.RemoveFirst();   // it starts where the first part ends
        path.AppendAll(rest);
    }
    TakePath(path, int16_t(path.LastNodeId()), false);
    return MoveToPoint(speed);
}

bool bhvHLB::EvadeBlocked(const m3dV& from, const m3dV& to) const
{
    const aiUNIT* unit = GetOwner();
    // The type mask is passed as two 32-bit halves. The unit's own instance is left out so that
    // the ray, which starts at the unit, does not hit it.
    aiGENERAL_FILTER filter(CDTQ_KEEP_BACK_FACES | CDTQ_FIRST_HIT, 0xFFFFFFFFu, uint32_t(cdtTYPE_MASK_ALL),
                            uint32_t(cdtTYPE_MASK_ALL >> 32), unit ? unit->GetInstance() : nullptr);
    return !cdtWORLD::IsSegmentClear(from, to, &filter);
}

bool bhvHLB::StartEvade(float dist, const char* speed)
{
    aiUNIT* unit = GetOwner();
    if (HlbFightRefused(unit))
        return false;
    const aiSTATE& state = unit->GetState();
    // Turned so that it points to the same side as the enemy's aim offset; the first try then goes
    // the opposite way. A dot product of exactly 0 turns it too.
    m3dV side = state.side;
    if (m3dV::Dot(side, state.enemy.aimOffset) <= 0.0f)
        side = side * -1.0f;
    const m3dV position = unit->GetPosition();
    m3dV goal = position - side * dist;
    // The ray reaches one side vector past the goal to leave room there. With side (1,0,0), a
    // positive dot product and dist 3, the goal is x - 3 and the ray ends at x - 4; if that is
    // blocked, x + 3 and x + 4 are tried.
    if (EvadeBlocked(position, goal - side)) {
        goal = position + side * dist;
        if (EvadeBlocked(position, goal + side))
            return false;
    }
    navPATH path;
    HlbAppendPoint(path, "evade_start", position);
    HlbAppendPoint(path, "evade_end", goal);
    // Reached only with a free side, so a blocked evade leaves the old path in place. The dynamic
    // mark lets MoveToPoint accept waypoint -1.
    TakePath(path, -1, true);
    m_useHideout = false;
    return MoveToPoint(speed);
}

bool bhvHLB::StartMelee()
{
    aiUNIT* unit = GetOwner();
    if (HlbFightRefused(unit) || !unit->GetEnemy())
        return false;
    m3dV point = unit->GetState().enemy.origin;
    if (const aiUNIT* target = aiAsUnit(unit->GetEnemy())) {
        m3dV motion = target->GetState().velocity;
        // The length test skips an enemy that is practically standing still. The direction is
        // normalised, so the point moves ahead by 0.25 length units at any speed.
        if (motion.LengthSq() > 1e-6f && motion.Normalize())
            point = point + motion * 0.25f;
    }
    navSYSTEM* system = HlbUnitSystem(*unit);
    navPATH reach;
    // The path only proves that the point can be reached and is then dropped; the melee push
    // carries no path, and the chosen waypoint stays untouched.
    if (!system || !HlbQuery(*unit, *system, unit->GetPosition(), &point, -1, reach))
        return false;
    return Push(bhvMELEE_KIND, nullptr, 0.0f, nullptr, false);
}

dsSTRING bhvHLB::GetSelectedWPName() const { return aiWP_COORDINATOR::WaypointName(m_selectedWaypoint); }
