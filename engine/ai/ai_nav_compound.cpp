// The navigation agent's path builders: compound paths through the tokens of
// a destination, transition paths from one nav system into another, and the
// node a destination means.
#include <cstdio>

#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_system.h"
#include "engine/nav/nav_destination.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"
#include "engine/nav/nav_transition.h"
#include "engine/nav/nav_wall_link.h"

namespace {

// The node mask of the plain usability tests.
constexpr uint32_t kCompoundPlainMask = 6;
// Candidates farther than this (squared) from the unit are never resolved.
constexpr float kCompoundResolveLimitSq = 2000000.0f;
// A point outside every nav system.
constexpr int16_t kCompoundNoSystem = -1;

// The live system of the name; null for none or the deleted name.
navSYSTEM* CompoundFindSystem(const dsSTRING& name)
{
    navMANAGER* nav = navGetManager();
    if (!nav || name.IsEmpty() || name == navDELETED_NAME)
        return nullptr;
    return nav->GetSystemAt(nav->FindSystem(name.CStr()));
}

const char* CompoundName(const navSYSTEM* system) { return system ? system->name.CStr() : ""; }

// Stores the reason and gives false in one expression, so that a failing step can end in a single
// return.
bool CompoundFail(dsSTRING& error, const dsSTRING& text)
{
    error = text;
    return false;
}

bool CompoundContains(const dsVECTOR<uint16_t>& ids, int32_t id)
{
    for (const uint16_t candidate : ids)
        if (candidate == id)
            return true;
    return false;
}

// Whether the token may name a nav system: nav systems on, the system known.
bool CompoundSystemOf(const dsSTRING& name, bool nsOn, navSYSTEM*& out, dsSTRING& error)
{
    if (!nsOn)
        return CompoundFail(error, "nav system change in compound path are disabled since NS not supported");
    out = CompoundFindSystem(name);
    if (!out)
        return CompoundFail(error, dsStrFormat("Nav System '%s' not found!", name.CStr()));
    return true;
}

}   // namespace

// Runs one search through the shared m_query, from a node or, when startId is negative, from a
// matrix. Every call sets the fields again so that nothing from an earlier search remains. A
// search that succeeds with an empty leg counts as a failure, so callers may read the leg's last
// point after a true result.
bool aiNAV_AGENT::FindLeg(navSYSTEM& system, int32_t startId, const m3dMATR& start, const dsVECTOR<uint16_t>& targets,
                          bool addPenalty, bool searchOption1, navPATH& leg)
{
    // Every field as a new query has it, but the targets.
    navQUERY& query = m_query;
    query.startNodeId = int16_t(startId >= 0 ? startId : -1);
    // The query keeps a pointer to the caller's matrix, which must stay alive until FindPath below
    // returns.
    query.startMatrixSource = startId >= 0 ? nullptr : &start;
    query.targetPosition = nullptr;
    query.targetNodeId = -1;
    query.targetIds = targets;
    query.targetValues.Clear();
    query.targetCosts.Clear();
    query.minCost = 0.0f;
    query.maxCost = navUNREACHABLE;
    query.addPenalty = addPenalty ? 1 : 0;
    query.useTargetValues = 0;
    query.searchOption1 = searchOption1 ? 1 : 0;
    query.searchOption40 = 1;
    query.searchOption4 = 0;
    query.unitIndependent = 1;
    query.linkRadius = -1.0f;
    // The unit's own masks limit the search, even when BuildTransitionPath picked its crossings
    // under the plain mask.
    query.edgeMask = edgeMask;
    query.nodeMask = nodeMask;
    query.groupId = -1;
    return query.FindPath(system, leg) && !leg.IsEmpty();
}

// Takes the tokens in order and carries the current system, the last node id and the start matrix
// from leg to leg. With a waypoint, a system and another waypoint, the first leg searches the
// current system, the second crosses into the named one, and the third searches there from the
// node the crossing ended on. On failure the path may still hold earlier legs, so it is of use
// only after a true result.
bool aiNAV_AGENT::BuildCompoundPath(const char* destination, navPATH& path, bool hideoutLast, dsSTRING& error)
{
    error = "unknown error";
    path.Clear();
    const bool nsOn = UsesNavSystems();
    navSYSTEM* system = System();
    if (nsOn && !system)
        return CompoundFail(error, "no nav system");
    if (!navParseDestination(destination, m_tokens, error))
        return false;
    if (m_tokens.IsEmpty())
        return CompoundFail(error, "destination is empty");

    m3dMATR start;
    UnitMatrix(start);
    int32_t lastId = -1;
    // The AI manager's waypoint filter may choose where the unit starts
    // (the game's forced start waypoint); else the path starts where it
    // stands.
    if (nsOn && unit)
        if (aiSYSTEM* ai = aiGetSystem())
            if (const std::unique_ptr<aiNAV_WP_FILTER> filter = ai->MakeNavWaypointFilter(*unit);
                filter && !filter->UsesEngineDefault()) {
                // FindNearestNode gives an index into the graph, which IdAt turns into the
                // waypoint id the filter works with; -1 tells the filter that there is none. The
                // id it returns makes the first leg start from a node instead of from the unit's
                // matrix.
                const int16_t nearest = FindNearestNode();
                lastId = filter->ChooseStart(nearest >= 0 ? system->Graph().IdAt(nearest) : -1);
                if (lastId < 0)
                    return CompoundFail(error, "no start waypoint");
            }
    bool firstLeg = true;
    navPATH leg;
    dsSTRING name;
    for (int32_t i = 0; i < m_tokens.Count(); ++i) {
        const dsSTRING& token = m_tokens[i];
        // The hideout rule applies to the last token only; the ones before it are places to pass
        // through.
        const bool hideout = hideoutLast && i + 1 == m_tokens.Count();
        leg.Clear();
        if (navIsSystemToken(token, &name)) {
            navSYSTEM* target = nullptr;
            if (!CompoundSystemOf(name, nsOn, target, error))
                return false;
            // A change into the system the path is in does nothing.
            if (target == system)
                continue;
            dsSTRING inner;
            if (!BuildTransitionPath(lastId, &start, system, target, leg, inner))
                return CompoundFail(error, dsStrFormat("can't build path between '%s' and '%s' navsystems: %s",
                                                       CompoundName(system), CompoundName(target), inner.CStr()));
            // From here on the tokens are collected and searched in the system just entered.
            system = target;
        } else {
            m_candidates.Clear();
            if (!navCollectDestinationToken(token, system, nsOn, m_candidates, error) ||
                !navFilterDestinationNodes(*this, m_candidates, hideout, token, error))
                return false;
            if (nsOn) {
                // Standing on any one of the candidates satisfies the token. The path is still
                // empty when the id came from the waypoint filter, and then there is no point to
                // mark.
                if (lastId >= 0 && CompoundContains(m_candidates, lastId)) {
                    // Already there: no leg.
                    if (!path.IsEmpty() && path.LastNodeId() == lastId)
                        path.At(path.Count() - 1).pointFlags |= navPOINT_PASSED;
                    continue;
                }
                // The search gets all the candidates at once, and the one it ends on becomes the
                // point marked as passed.
                if (!FindLeg(*system, lastId, start, m_candidates, true, true, leg))
                    return CompoundFail(error, dsStrFormat("can't build path to '%s'!", token.CStr()));
                leg.At(leg.Count() - 1).pointFlags |= navPOINT_PASSED;
            } else {
                // Without nav systems nothing is searched: the first candidate is taken and the
                // leg is just the present position and that node.
                const navNODE* goal = m_candidates.IsEmpty() ? nullptr : navGetNodeById(m_candidates[0]);
                if (!goal)
                    return false;
                // The position gets a node of its own, named by the token's index, so token 2
                // gives ai_pos_2. It has the id -1 because it is no waypoint; 32 bytes hold the
                // prefix with any 32-bit number.
                char here[32];
                std::snprintf(here, sizeof here, "ai_pos_%d", int(i));
                navNODE from{dsSTRING(here)};
                from.SetCenterMatrix(start);
                leg.AppendFromNode(from, -1, navPOINT_PASSED, kCompoundNoSystem, -1, -1);
                leg.AppendFromNode(*goal, int16_t(m_candidates[0]), navPOINT_PASSED, kCompoundNoSystem, -1, -1);
            }
        }
        // A later leg's first point repeats where the path ends: a named
        // position always, a search's start only when the search kept it.
        if (!firstLeg && !leg.IsEmpty() && (!nsOn || leg.NodeIdAt(0) == path.LastNodeId()))
            leg.RemoveFirst();
        firstLeg = false;
        // Taking off the repeated point can empty the leg. The path's end, the last id and the
        // start matrix then stay as they were.
        if (leg.IsEmpty())
            continue;
        path.AppendAll(leg);
        lastId = path.LastNodeId();
        // The next leg continues from the centre of the path's last point. The branch without nav
        // systems always reads this matrix, FindLeg only when there is no last id.
        path.At(path.Count() - 1).node.GetCenterMatrix(start);
    }
    // This runs once the whole path stands, because each request to the link filter carries the
    // path and an index into it.
    if (nsOn)
        SpliceLinkSubPaths(path);
    return true;
}

// Rebuilds the path so that each wall link is followed by the points the unit's filter supplies
// for it. The path stays untouched when there is no unit, no AI system, no wall link or no filter.
void aiNAV_AGENT::SpliceLinkSubPaths(navPATH& path)
{
    aiSYSTEM* ai = aiGetSystem();
    if (!unit || !ai)
        return;
    bool anyLink = false;
    // A first pass looks for a wall link and stops at the first, so a path without one never has a
    // filter made for it.
    for (int32_t i = 0; i < path.Count() && !anyLink; ++i)
        anyLink = navIsWallLink(navGetNodeById(path.NodeIdAt(i)));
    if (!anyLink)
        return;
    const std::unique_ptr<aiSMART_LINK_FILTER> filter = ai->MakeSmartLinkFilter(*unit);
    if (!filter)
        return;
    // The result grows in a separate path: the filter reads the original by index, and inserting
    // in place would shift the points still to be visited.
    navPATH spliced;
    navPATH sub;
    for (int32_t i = 0; i < path.Count(); ++i) {
        spliced.Append(path.At(i));
        const int32_t id = path.NodeIdAt(i);
        if (!navIsWallLink(navGetNodeById(id)))
            continue;
        sub.Clear();
        // A link for which the filter builds nothing keeps just its own point, already appended
        // above.
        if (!filter->BuildSubPath(aiSMART_LINK_REQUEST{id, &path, i}, sub))
            continue;
        // The wall's steps lie in the link's nav system, on no edge of it.
        for (int32_t k = 0; k < sub.Count(); ++k) {
            sub.At(k).nsId = path.At(i).nsId;
            sub.At(k).edgeFrom = -1;
            sub.At(k).edgeTo = -1;
        }
        // The sub path goes directly after its link: with the link at index 2 of a 5-point path, 3
        // points land at 3 to 5 and the result has 8.
        spliced.AppendAll(sub);
    }
    path.Clear();
    path.AppendAll(spliced);
}

// Only the last token supplies candidates; an earlier one matters when it names a system, since
// that moves the place where the last is looked up. The answer is the candidate nearest to the
// unit in a straight line, not by path cost. On null, nodeId is -1 and the caller's system is
// unchanged.
navNODE* aiNAV_AGENT::ResolveDestination(const char* destination, int32_t& nodeId, navSYSTEM*& system, bool hideout,
                                         dsSTRING& error)
{
    nodeId = -1;
    error = "unknown error";
    const bool nsOn = UsesNavSystems();
    navSYSTEM* sys = System();
    if (nsOn && !sys) {
        error = "no nav system";
        return nullptr;
    }
    if (!navParseDestination(destination, m_tokens, error))
        return nullptr;
    if (m_tokens.IsEmpty()) {
        error = "destination is empty";
        return nullptr;
    }
    m_candidates.Clear();
    dsSTRING name;
    for (int32_t i = 0; i < m_tokens.Count(); ++i) {
        const bool last = i + 1 == m_tokens.Count();
        if (navIsSystemToken(m_tokens[i], &name)) {
            navSYSTEM* target = nullptr;
            if (!CompoundSystemOf(name, nsOn, target, error))
                return nullptr;
            if (last && target == sys) {
                error = dsStrFormat("already in Nav System '%s'!", name.CStr());
                return nullptr;
            }
            sys = target;
            if (last) {
                // A destination that ends in a system's name means one of that system's transition
                // nodes, so all of them become candidates.
                const navGRAPH& graph = sys->Graph();
                for (int32_t k = 0; k < graph.RealCount(); ++k) {
                    const int32_t id = graph.EntryAt(k)->nodeId;
                    const navNODE* node = navGetNodeById(id);
                    if (node && (node->flags & navNODE_TRANSITION))
                        m_candidates.Push(uint16_t(id));
                }
            }
        } else if (last && !navCollectDestinationToken(m_tokens[i], sys, nsOn, m_candidates, error)) {
            return nullptr;
        }
    }
    if (!navFilterDestinationNodes(*this, m_candidates, hideout, m_tokens.Last(), error))
        return nullptr;
    const m3dV at = UnitPosition();
    // Starting at the limit makes the one comparison below do both jobs, finding the nearest and
    // refusing the too distant: a node about 1414 units away or more is never taken.
    float best = kCompoundResolveLimitSq;
    navNODE* answer = nullptr;
    for (const uint16_t id : m_candidates) {
        navNODE* node = navGetNodeById(id);
        // A missing node gets the best distance so far, which fails the strict comparison below.
        // On a tie the earlier candidate stays.
        const float distanceSq = node ? node->DistanceSqTo(at) : best;
        if (distanceSq < best) {
            best = distanceSq;
            answer = node;
            nodeId = id;
        }
    }
    if (answer)
        system = sys;
    return answer;
}

// Asks the transition graph for a chain of systems, then for each neighbouring pair walks to a
// crossing in the first and steps to its paired waypoint in the second. A chain of 3, 5, 9 takes
// two rounds, 3 to 5 and 5 to 9, and the path ends on a node of 9. Every failure leaves the path
// empty, so no partial route gets out.
bool aiNAV_AGENT::BuildTransitionPath(int32_t startNodeId, const m3dMATR* startMatrix, navSYSTEM* fromSystem,
                                      navSYSTEM* toSystem, navPATH& path, dsSTRING& error)
{
    path.Clear();
    error = "unknown error";
    if (!UsesNavSystems())
        return CompoundFail(error, "nav systems are NS not supported");
    if (!toSystem)
        return CompoundFail(error, "destination nav system not found");
    navSYSTEM* from = fromSystem ? fromSystem : System();
    navMANAGER* nav = navGetManager();

    // The start: the node's centre (the node itself only when usable), else
    // the matrix given, else the unit's.
    m3dMATR start;
    int32_t startId = -1;
    const navNODE* startNode = startNodeId >= 0 ? navGetNodeById(startNodeId) : nullptr;
    if (startNode) {
        startNode->GetCenterMatrix(start);
        if (startNode->IsUsable(kCompoundPlainMask))
            startId = startNodeId;
    } else if (startMatrix) {
        start = *startMatrix;
    } else {
        UnitMatrix(start);
    }

    dsVECTOR<int16_t> chain;
    if (!nav || !nav->GetTransitions().FindPath(from, toSystem, chain))
        return CompoundFail(error,
                            dsStrFormat("no valid path from '%s' to '%s'", CompoundName(from), CompoundName(toSystem)));
    // The loop works on pairs, so a chain of fewer than two systems would skip it and report
    // success with an empty path.
    if (chain.Count() < 2)
        return CompoundFail(
            error, dsStrFormat("path from '%s' to '%s' is corrupted", CompoundName(from), CompoundName(toSystem)));
    const navTRANSITION_GRAPH& transitions = nav->GetTransitions();
    navPATH leg;
    for (int32_t k = 0; k + 1 < chain.Count(); ++k) {
        navSYSTEM* a = nav->GetSystemAt(chain[k]);
        navSYSTEM* b = nav->GetSystemAt(chain[k + 1]);
        if (!a || !b) {
            path.Clear();
            return CompoundFail(
                error, dsStrFormat("path from '%s' to '%s' is corrupted", CompoundName(from), CompoundName(toSystem)));
        }
        // The crossings usable under the plain mask, else under the unit's.
        uint32_t mask = kCompoundPlainMask;
        transitions.UsableCrossings(a->id, b->id, mask, m_crossings);
        if (m_crossings.IsEmpty() && nodeMask != kCompoundPlainMask) {
            // The mask that found the crossings is kept, because the far waypoint is tested with
            // the same one; the plain mask there could refuse a crossing accepted under the
            // unit's.
            mask = nodeMask;
            transitions.UsableCrossings(a->id, b->id, mask, m_crossings);
        }
        if (m_crossings.IsEmpty()) {
            path.Clear();
            return CompoundFail(error, dsStrFormat("transition links from '%s' to '%s' disabled or not found",
                                                   CompoundName(a), CompoundName(b)));
        }
        leg.Clear();
        // A start that is itself a crossing needs no search, so the leg begins as that node alone.
        // In a later round this happens when the node just arrived on also leads onward.
        if (startId >= 0 && CompoundContains(m_crossings, startId)) {
            leg.AppendFromNode(*navGetNodeById(startId), int16_t(startId), 0, a->id, -1, -1);
        } else if (!FindLeg(*a, startId, start, m_crossings, false, !a->isDomainSystem, leg)) {
            path.Clear();
            return CompoundFail(error,
                                dsStrFormat("can't build path from '%s' to '%s'", CompoundName(a), CompoundName(b)));
        }
        // The crossing taken: the pair that starts where the leg ends.
        const int32_t endId =
            leg.LastNodeId() >= 0 ? transitions.PairedWaypoint(a->id, b->id, uint16_t(leg.LastNodeId())) : -1;
        const navNODE* end = endId >= 0 ? navGetNodeById(endId) : nullptr;
        if (!end || !end->IsUsable(mask)) {
            path.Clear();
            return CompoundFail(error, dsStrFormat("can't get transition link from '%s' to '%s': disabled or not found",
                                                   CompoundName(a), CompoundName(b)));
        }
        // The far waypoint belongs to the system being entered, so its point carries that system's
        // id, and no edge, since the step runs between two graphs.
        const int32_t at = leg.AppendFromNode(*end, int16_t(endId), 0, b->id, -1, -1);
        navEDGE_DATA data;
        data.objIndex = b->id;
        navPATH_POINT& crossing = leg.At(at);
        crossing.SetEdgeData(&data);
        crossing.edgeMask = edgeMask;
        crossing.nodeMask = nodeMask;
        // The one-node leg repeats where the path ends (a search leaves its
        // start out).
        if (k > 0 && leg.NodeIdAt(0) == path.LastNodeId())
            leg.RemoveFirst();
        // The leg holds at least the far waypoint even after its first point is taken off, so
        // reading the path's last point below is valid.
        path.AppendAll(leg);
        // The next round starts on the far waypoint, which lies in the system that round searches
        // first.
        startId = path.LastNodeId();
        path.At(path.Count() - 1).node.GetCenterMatrix(start);
    }
    return true;
}
