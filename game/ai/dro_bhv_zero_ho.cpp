/*
 * Starts a cover behaviour on a hideout other than the one the unit holds, by choosing a pair of
 * current and target nodes first. Navigation nodes and level waypoints are two separate numberings
 * joined by name, so ids are translated on the way into the waypoint graph and back out of it.
 * ApplyParams gathers the sources of a target, lets droZeroHoStartPair decide, and then runs the
 * engine's cover start on the target.
 */
#include "game/ai/dro_bhv_zero_ho.h"

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_behav_params.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "game/ai/dro_ho_user.h"

namespace {

bhvBASE* MakeZeroHo(aiUNIT* unit) { return bhvMake<droBHV_ZERO_HO>(unit); }

// The level's hideout waypoint of a node, by the node's name; -1 for none.
int32_t ZeroHoWaypointOf(const droHO_ZERO_GRAPH& graph, int32_t id)
{
    const navNODE* node = navGetNodeById(id);
    return node ? graph.Find(node->GetName().CStr()) : -1;
}

}   // namespace

droHO_PAIR_NODES droNavPairNodes()
{
    droHO_PAIR_NODES nodes;
    nodes.exists = [](int32_t id) { return navGetNodeById(id) != nullptr; };
    nodes.reachable = [](int32_t id) {
        const navNODE* node = navGetNodeById(id);
        return node && node->IsUsable(navDEFAULT_NODE_MASK);
    };
    nodes.linked = [](int32_t from, int32_t to) {
        const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
        if (!graph)
            return true;   // without the level's waypoints every node may link
        const droHO_WAYPOINT* source = graph->At(ZeroHoWaypointOf(*graph, from));
        const int32_t target = ZeroHoWaypointOf(*graph, to);
        // A node whose name matches no waypoint counts as unlinked. Links are read in the
        // direction from source to target only.
        if (!source || target < 0)
            return false;
        for (int32_t link : source->links)
            if (link == target)
                return true;
        return false;
    };
    return nodes;
}

bool droHoPairFromRequest(int32_t source, int32_t target, const droHO_PAIR_NODES& nodes, droHO_PAIR& out)
{
    // Each function is tested before its call because calling an empty std::function throws; a
    // missing one therefore refuses the pair.
    if (target < 0 || !nodes.exists || !nodes.exists(target) || !nodes.reachable || !nodes.reachable(target))
        return false;
    if (source < 0 || !nodes.exists(source) || !nodes.linked || !nodes.linked(source, target))
        return false;
    out.current = source;
    out.target = target;
    return true;
}

bool droZeroHoStartPair(int32_t current, const std::function<int32_t(int32_t)>& hideoutFrom,
                        const bhvHO_REQUEST* request, const droHO_PAIR_NODES& nodes, droHO_PAIR& out)
{
    // Stored before a target is known; a request that succeeds overwrites it. With current 7 and
    // an answer of 12 the pair is 7 and 12. If the answer is -1 and the request goes from 4 to a
    // linked 9, the pair is 4 and 9.
    out.current = current;
    if (current >= 0 && hideoutFrom) {
        const int32_t answer = hideoutFrom(current);
        if (answer >= 0) {
            out.target = answer;
            return true;
        }
    }
    return request && droHoPairFromRequest(request->previousId, request->hideoutId, nodes, out);
}

void droBHV_ZERO_HO::ApplyParams(const bhvPARAMS& params)
{
    const auto* cover = dynamic_cast<const bhvHO_PARAMS*>(&params);
    aiUNIT* unit = GetOwner();
    if (!cover || !unit) {
        bhvHO::ApplyParams(params);
        return;
    }
    // The engine's agent answers the current hideout itself; the game's its
    // best neighbour over the level's waypoints (a node id again).
    auto* user = dynamic_cast<droHO_USER*>(unit->hoAgent.get());
    const droHO_ZERO_GRAPH* graph = droHO_USER::GetZeroGraph();
    auto hideoutFrom = [user, graph](int32_t id) -> int32_t {
        if (!user || !graph)
            return id;
        const int32_t from = ZeroHoWaypointOf(*graph, id);
        if (from < 0)
            return id;
        // HideoutFrom works in waypoint indices, so its answer goes back through the waypoint's
        // name to a node id. A result of -1 sends droZeroHoStartPair on to the pending request.
        const droHO_WAYPOINT* best = graph->At(user->HideoutFrom(from));
        navMANAGER* manager = navGetManager();
        return best && manager ? manager->FindWaypoint(best->name.c_str()) : -1;
    };
    const auto* request =
        GetStack() ? dynamic_cast<const bhvHO_REQUEST*>(GetStack()->FindPendingRequest(bhvREQUEST_HIDEOUT)) : nullptr;
    m_pair = droHO_PAIR();
    if (!droZeroHoStartPair(cover->hideoutId, hideoutFrom, request, droNavPairNodes(), m_pair)) {
        // Without a target only the bhvSIMPLE start runs, so the cover's own start is never given
        // a hideout before the failure.
        bhvSIMPLE::ApplyParams(params);
        kind = droBHV_ZERO_HO_KIND;
        Fail();
        return;
    }
    // The parameters are const, so the target goes into a copy, while m_pair.current still names
    // the hideout the flight starts from.
    bhvHO_PARAMS onTarget = *cover;
    onTarget.hideoutId = static_cast<int16_t>(m_pair.target);
    bhvHO::ApplyParams(onTarget);
    // Written after the base start so that no kind set there stays in place.
    kind = droBHV_ZERO_HO_KIND;
}

bool droBHV_ZERO_HO::ShotGate()
{
    const aiUNIT* unit = GetOwner();
    if (unit && (unit->GetState().motionFlags & aiMOTION_ZERO_G_POSE))
        return false;
    return bhvHO::ShotGate();
}

bool droRegisterZeroHoBehaviour() { return bhvRegisterBuiltIn(droBHV_ZERO_HO_KIND, "droBHV_ZERO_HO", &MakeZeroHo); }
