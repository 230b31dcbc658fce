// The unit's questions about distances and its path, asked by scripts
// before they send it somewhere.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_unit.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_system.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"

namespace {

// Farther than anything a query measures.
constexpr float kCommandQueryFar = 2000000.0f;
// A waypoint this far or farther is never the closest.
constexpr float kQueryClosestLimit = 888888.0f;
// How far ahead of an object a unit stands to reach it, how near that
// point counts as there (a waypoint's reach without its own), and the
// sphere swept at waist height to find what stands in the way.
constexpr float kQueryReachAhead = 0.75f;
constexpr float kQueryReach = navDEFAULT_REACH;
constexpr float kQuerySweepRadius = 0.3f;
constexpr float kQuerySweepHeight = 1.0f;

// The live waypoint of the name; null for none.
const navNODE* QueryWaypoint(const char* name)
{
    navMANAGER* nav = navGetManager();
    const int32_t id =
        nav && name && *name && std::strcmp(name, navWP_SOURCE) != 0 && std::strcmp(name, navWP_DEST) != 0
            ? nav->FindWaypoint(name)
            : -1;
    const navNODE* node = id >= 0 ? nav->GetWaypointAt(id) : nullptr;
    return node && !(node->flags & navNODE_DELETED) ? node : nullptr;
}

bool QueryInNavSystem(const aiUNIT& unit) { return unit.navAgent && unit.navAgent->System(); }

float QueryDistanceTo(const aiUNIT& unit, const navNODE& node)
{
    m3dV centre;
    node.GetCenter(centre);
    return aiDistanceTo(unit, centre);
}

// The path the unit's path behaviour walks, with the waypoint it walks to;
// null without one.
const navPATH* QueryPath(const aiUNIT& unit, int32_t& current)
{
    const base_stack* stack = unit.GetSubsystems().best.Get();
    const bhvBASE* walk = stack ? stack->FindByKind(bhvPATH_KIND) : nullptr;
    return walk ? walk->WalkPath(current) : nullptr;
}

}   // namespace

bool aiUNIT::IsObjectReachable(const char* objName)
{
    if (IsBlocked("IsObjectReachable()", 0) || !objName || !*objName)
        return false;
    m3dMATR frame;
    gsOBJ_PATH path;
    if (!path.SetByPath(objName) || !path.GetMatrix(frame)) {
        const navNODE* node = QueryWaypoint(objName);
        if (!node)
            return false;
        // The waypoint object's frame: its position is on the floor the
        // unit stands on (the centre is half a metre above it).
        node->GetShape()->GetMatrix(frame);
    }
    const m3dV forward{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    const m3dV point = m3dV{frame.m[3][0], frame.m[3][1], frame.m[3][2]} + forward * kQueryReachAhead;
    if (aiDistanceSqTo(*this, point) < kQueryReach * kQueryReach)
        return true;
    // The unit's movement filter (what its body collides with; its own
    // instance left out), so that the level's own objects stand in the way.
    const m3dV lift = m_state.up * kQuerySweepHeight;
    aiBODY_FILTER filter('A', GetInstance());
    cdtSWEEP_RESULT result;
    return !cdtWORLD::CastSphere(GetPosition() + lift, point + lift, kQuerySweepRadius, &filter, &result);
}

float aiUNIT::GetDistToObj(iaIACTOR* object) const
{
    auto* entity = dynamic_cast<entENTITY*>(object);
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance)
        return kCommandQueryFar;
    const m3dBOX box = instance->GetBox();
    return aiDistanceTo(*this, (box.min + box.max) * 0.5f);
}

float aiUNIT::GetDistToWP(const char* nameWP)
{
    if (IsBlocked("GetDistToWP()", 0) || !QueryInNavSystem(*this))
        return kCommandQueryFar;
    const navNODE* node = QueryWaypoint(nameWP);
    return node ? QueryDistanceTo(*this, *node) : kCommandQueryFar;
}

dsSTRING aiUNIT::GetClosestPoint(const char* namesWPList, const char* separator)
{
    if (IsBlocked("GetClosestPoint()", 0) || !namesWPList || !separator || std::strlen(separator) != 1 ||
        !QueryInNavSystem(*this))
        return dsSTRING();
    const std::string list(namesWPList);
    float best = kQueryClosestLimit;
    std::string found;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(separator[0], start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        start = end + 1;
        const navNODE* node = item.empty() ? nullptr : QueryWaypoint(item.c_str());
        if (!node)
            continue;
        const float distance = QueryDistanceTo(*this, *node);
        if (distance < best) {
            best = distance;
            found = item;
        }
    }
    return dsSTRING(found.c_str());
}

float aiUNIT::GetPathRemain() const
{
    int32_t current = -1;
    const navPATH* path = QueryPath(*this, current);
    if (!path)
        return -1.0f;
    // From the unit to the waypoint it walks to, then along the rest.
    const int32_t index = current < 0 ? 0 : current;
    if (index >= path->Count())
        return 0.0f;
    navNODE next;
    path->GetPoint(index, next);
    return QueryDistanceTo(*this, next) + path->Length(index, nullptr);
}

float aiUNIT::GetDistPlayerToPathEnd() const
{
    int32_t current = -1;
    const navPATH* path = QueryPath(*this, current);
    const gsPLAYER* player = gsGetPlayerList().GetPlayer(0);
    auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
    m3dV end;
    if (!path || !entity || path->IsEmpty())
        return -1.0f;
    navNODE last;
    path->GetPoint(path->Count() - 1, last);
    last.GetCenter(end);
    m3dV position, direction;
    entity->GetPosDir(position, direction);
    return (end - position).Length();
}

void aiUNIT::CancelMovement()
{
    if (base_stack* stack = m_subsystems.best.Get())
        stack->CancelMovement();
}

bool aiUNIT::HasHOInNavSys()
{
    navSYSTEM* system = navAgent ? navAgent->System() : nullptr;
    if (!system || !hoAgent)
        return false;
    const navGRAPH& graph = system->Graph();
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = graph.NodeAt(i);
        if (!node || (node->flags & navNODE_DELETED))
            continue;
        // The search marks the node it resolves: a copy answers.
        navNODE probe(*node);
        if (std::unique_ptr<hoEDGE_HIDEOUT>(hoAgent->ResolveNodeHideout(&probe, 0, 0.0f, false, false)))
            return true;
    }
    return false;
}

void aiUNIT::ForgetStuck()
{
    m_state.stateWord &= ~aiSTATE_STUCK;
    if (m_body)
        m_body->ResetBlocked();
}

bool aiUNIT::SetForceSpeed(const char* speedName)
{
    return navAgent && speedName && *speedName && navAgent->SetCurrentMode(speedName);
}

void aiUNIT::EndForceSpeed()
{
    if (navAgent)
        navAgent->ResetCurrentMode();
}
