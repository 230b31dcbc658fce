/*
 * Runs one navigation query in a nav system: it settles the start, the goal and the masks, joins
 * free ends to the graph, searches, and reads the path out of the graph. The steps share the
 * graph's virtual nodes, its search flags and m_goal, so their order is fixed: linking and
 * searching use what Prepare left, and the virtual nodes are reset only after the path is built. A
 * failed link or search is tried again only if the owner's masks have changed.
 */
#include "engine/nav/nav_query.h"

#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_system.h"

// Each goal deletes the cost policy it is given, so the two cannot share one. Both policies stay
// neutral until BuildGoalPolicy binds them.
navQUERY::navQUERY(const navUNIT* owner)
    : m_owner(owner), m_rangeGoal(navDEFAULT_EDGE_MASK, navDEFAULT_NODE_MASK, -1, new navUNIT_COST(nullptr, nullptr),
                                  -1, 0.0f, navUNREACHABLE),
      m_candidateGoal(navDEFAULT_EDGE_MASK, navDEFAULT_NODE_MASK, -1, new navUNIT_COST(nullptr, nullptr), nullptr)
{
    startMatrix.SetIdentity();
    if (owner) {
        groupId = owner->GetGroupId();
        if (const navUNIT_CONFIG* config = owner->GetNavConfig())
            linkRadius = config->linkRadius;
    }
}

bool navQUERY::Fail(const char* reason)
{
    m_error = reason;
    return false;
}

// After a true answer the masks agree with the configuration, so the next call answers false until
// one side changes; this bounds the retries. The goal holds copies of the masks, hence SetMasks
// once a preparation has chosen a goal.
bool navQUERY::RefreshMasks()
{
    const navUNIT_CONFIG* config = m_owner ? m_owner->GetNavConfig() : nullptr;
    if (!config || config->edgeMask == edgeMask || config->nodeMask == nodeMask)
        return false;
    edgeMask = config->edgeMask;
    nodeMask = config->nodeMask;
    if (m_goal)
        m_goal->SetMasks(edgeMask, nodeMask);
    return true;
}

bool navQUERY::Prepare(navSYSTEM& system)
{
    navGRAPH& graph = system.Graph();
    const navNODE* startNode = startNodeId >= 0 ? navGetNodeById(startNodeId) : nullptr;
    if (startNode)
        startNode->GetCenterMatrix(startMatrix);
    else if (startMatrixSource)
        startMatrix = *startMatrixSource;
    else if (m_owner)
        m_owner->GetWorldMatrix(startMatrix);
    startMatrixSource = nullptr;

    const int32_t local = startNode ? graph.FindById(startNodeId) : -1;
    // A start node that is outside this graph or not usable falls back to the virtual start. Its
    // centre is already in startMatrix, so LinkStart joins the search from the same place.
    if (local >= 0 && startNode->IsUsable(navDEFAULT_NODE_MASK)) {
        startLocal = int16_t(local);
    } else {
        startNodeId = -1;
        startLocal = int16_t(graph.StartIndex());
    }

    m_targets.Clear();
    // Each candidate's penalty (the penalty map's value, or the default,
    // and the nearness of the AI's penalty points) when the query asks for
    // it and the nav system has a penalty.
    const bool penalise = addPenalty && system.HasPenalty();
    navPENALTY_MAP* penalties = penalise ? navGetPenaltyMap() : nullptr;
    const navAI_HOST* host = penalise ? navGetAiHost() : nullptr;
    const dsVECTOR<m3dV>* points = host ? host->GetPenaltyPoints() : nullptr;
    for (int32_t k = 0; k < targetIds.Count(); ++k) {
        // The lists of costs and values are indexed by k, not by the entries pushed: with ids 7,
        // 8, 9 and 8 missing from the graph, node 9 still takes targetCosts[2].
        const int32_t id = targetIds[k];
        const int32_t at = graph.FindById(id);
        navNODE* node = at >= 0 ? navGetNodeById(id) : nullptr;
        if (!node)
            continue;
        navQUERY_TARGET target;
        target.local = int16_t(at);
        target.id = int16_t(id);
        if (penalise) {
            target.extraCost = penalties ? penalties->GetNodePenalty(node) : navDEFAULT_PENALTY;
            if (points)
                target.extraCost += aiNodeProximityPenalty(*node, *points);
        }
        if (k < targetCosts.Count())
            target.extraCost += targetCosts[k];
        // The bits of a float, which navGOAL_CANDIDATES::EdgeCost adds on arrival; 0 adds nothing.
        target.value = useTargetValues && k < targetValues.Count() ? targetValues[k] : 0;
        m_targets.Push(target);
    }
    if (!targetPosition && targetNodeId < 0 && m_targets.IsEmpty())
        return Fail(targetIds.IsEmpty() ? "the query has no target" : "no candidate is in the nav system");
    if (targetNodeId >= 0 && !graph.IsReal(targetNodeId))
        return Fail("the target node is not in the nav system");

    graph.SetSearchFlags(searchOption4, searchOption1, searchOption40);
    navPlaceEnd(graph, targetPosition, targetNodeId);
    BuildGoalPolicy(graph, m_owner != nullptr);
    return true;
}

void navQUERY::BuildGoalPolicy(navGRAPH& graph, bool unitAware)
{
    if (targetPosition || targetNodeId >= 0) {
        m_rangeGoal.SetRange(graph.EndIndex(), minCost, maxCost);
        m_goal = &m_rangeGoal;
    } else {
        m_candidateGoal.SetTargets(&m_targets);
        m_goal = &m_candidateGoal;
    }
    // The cast holds only because the constructor gives both goals a navUNIT_COST.
    static_cast<navUNIT_COST*>(m_goal->GetCost())->Bind(unitAware ? m_owner : nullptr, &graph);
    m_goal->SetMasks(edgeMask, nodeMask);
    m_goal->SetGroupId(groupId);
}

bool navQUERY::LinkStart(navSYSTEM& system)
{
    navGRAPH& graph = system.Graph();
    const cdtFILTER* filter = m_owner ? m_owner->GetSightFilter() : nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool linked = true;
        if (startNodeId < 0) {
            if (!unitIndependent)
                graph.searchFlags |= navSEARCH_UNIT_LINKED;
            const m3dV at = {startMatrix.m[3][0], startMatrix.m[3][1], startMatrix.m[3][2]};
            linked = navLinkStartAt(graph, at, groupId, nodeMask, edgeMask, linkRadius, filter);
        }
        linked = linked && navLinkEnd(graph, targetNodeId, !m_targets.IsEmpty(), groupId, edgeMask, linkRadius, filter);
        // Cleared whether or not the link succeeded, so neither the search nor a second attempt
        // without it sees the flag.
        graph.searchFlags &= ~navSEARCH_UNIT_LINKED;
        if (linked)
            return true;
        if (attempt == 0 && !RefreshMasks())
            break;
    }
    return Fail("the start or the goal could not be joined to the nav system");
}

int32_t navQUERY::MapResult(const navGRAPH& graph, int32_t node) const
{
    if (node < 0)
        return -1;
    if (!m_targets.IsEmpty()) {
        const auto* candidates = static_cast<const navGOAL_CANDIDATES*>(m_goal);
        return candidates->Find(node) ? node : -1;
    }
    // A range goal also stops at a node dearer than maxCost: with a limit of 50, a node reached at
    // 51 ends the search without being the end, and counts as no path.
    return node == graph.EndIndex() ? node : -1;
}

bool navQUERY::FindPathNoNotify(navSYSTEM& system, navPATH& path)
{
    // The path keeps its points until it is rebuilt, so that a new path of
    // no more points reuses their room; every failure empties it.
    // One shared text, so that a run allocates no string.
    static const dsSTRING* unknown = new dsSTRING("unknown error");
    m_error = *unknown;
    navGRAPH& graph = system.Graph();
    bool built = false;
    if (graph.RealCount() <= 0) {
        Fail("the nav system has no nodes");
    } else if (Prepare(system)) {
        if (LinkStart(system)) {
            int32_t result = MapResult(graph, navSearch(graph, startLocal, *m_goal, m_scratch));
            // The second search closes the nodes again under the new masks, but keeps the links
            // already made for the start and the end.
            if (result < 0 && RefreshMasks())
                result = MapResult(graph, navSearch(graph, startLocal, *m_goal, m_scratch));
            const navUNIT_CONFIG* config = m_owner ? m_owner->GetNavConfig() : nullptr;
            built = result >= 0 && navBuildPath(graph, result, edgeMask, nodeMask, groupId, config, path);
            m_pathCost = built ? graph.GetCost(result) : navUNREACHABLE;
            if (built)
                navFinishPath(graph, targetNodeId, path);
            else
                Fail("no path to the goal");
        }
        // Also needed when LinkStart failed, because Prepare has placed the end by then. A failed
        // Prepare returns before placing it.
        graph.ResetVirtual();
    }
    if (!built)
        path.Clear();
    return built;
}

bool navQUERY::FindPath(navSYSTEM& system, navPATH& path)
{
    navUNIT* owner = const_cast<navUNIT*>(m_owner);
    if (owner) {
        owner->OnSearchStart(&system);
        owner->OnSearchSuspend(&system);
    }
    const bool found = FindPathNoNotify(system, path);
    // Reached on failure too, so each start and suspend call gets its resume and end.
    if (owner) {
        owner->OnSearchResume(&system);
        owner->OnSearchEnd(&system);
    }
    return found;
}
