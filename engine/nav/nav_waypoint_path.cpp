/*
 * Cleans the edge lists of a graph and finds the way from one waypoint to the nearest of several.
 * A search turns waypoint ids into node indices, sorts the destinations by index, and hands their
 * ids to the graph's link search. The sorted order is then used to check the node the search ended
 * on, so the preparation must come before that check.
 */
#include "engine/nav/nav_waypoint_path.h"

#include <algorithm>

#include "engine/nav/nav_node.h"

void navRefreshLinks(navGRAPH& graph)
{
    const int32_t listed = graph.RealCount();
    const int32_t size = graph.NodeCount();
    for (int32_t i = 0; i < listed; ++i) {
        dsVECTOR<navEDGE>& edges = graph.EntryAt(i)->edges;
        // Targets out of the node array and the link to itself go; the list
        // stays sorted, so the others keep their order.
        for (int32_t k = edges.Count() - 1; k >= 0; --k)
            if (edges[k].target < 0 || edges[k].target >= size || edges[k].target == i)
                edges.Erase(k, 1);
        for (navEDGE& e : edges) {
            if (e.target >= listed)
                continue;
            // An edge with data gets no edge back and so falls into the branch that clears the
            // bit. One pass over the nodes is enough: the pruning of a later node cannot remove
            // its edge to this one, since that target is in range and is not the node itself.
            const navEDGE* back = e.data ? nullptr : graph.FindEdge(e.target, i);
            if (back && (back->word & navEDGE_OPEN))
                e.word |= navEDGE_TWO_WAY;
            else
                e.word &= uint16_t(~navEDGE_TWO_WAY);
        }
    }
}

void navCollectDestinations(const navGRAPH& graph, navQUERY& query)
{
    dsVECTOR<navQUERY_TARGET>& entries = query.EditTargets();
    entries.Clear();
    entries.Reserve(query.targetIds.Count());
    for (uint16_t id : query.targetIds) {
        const int32_t local = graph.FindById(id);
        if (local < 0 || local >= graph.NodeCount() || !navGetNodeById(id))
            continue;
        navQUERY_TARGET entry;
        entry.local = int16_t(local);
        entry.id = int16_t(id);
        entries.Push(entry);
    }
}

bool navPrepareWaypointQuery(navQUERY& query, const navGRAPH& graph)
{
    query.searchOption1 = query.searchOption4 = query.searchOption40 = 0;
    query.addPenalty = query.useTargetValues = query.unitIndependent = 0;
    // A negative start id skips the lookup and fails just below.
    query.startLocal = int16_t(query.startNodeId < 0 ? -1 : graph.FindById(query.startNodeId));
    if (query.startLocal < 0)
        return false;
    navCollectDestinations(graph, query);
    dsVECTOR<navQUERY_TARGET>& entries = query.EditTargets();
    if (entries.IsEmpty())
        return false;
    // navFindWaypointPath searches these entries by halving, which needs them ascending by node
    // index. Entries with the same index keep the order of the ids.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const navQUERY_TARGET& a, const navQUERY_TARGET& b) { return a.local < b.local; });
    return true;
}

bool navFindWaypointPath(navGRAPH& graph, int32_t startId, const dsVECTOR<uint16_t>& destinationIds, navPATH& out)
{
    // The query keeps the start id in 16 signed bits; 40,000 would turn into -25,536.
    if (startId < 0 || startId > 0x7FFF)
        return false;
    navQUERY query;
    query.startNodeId = int16_t(startId);
    query.targetIds = destinationIds;
    if (!navPrepareWaypointQuery(query, graph))
        return false;
    const dsVECTOR<navQUERY_TARGET>& entries = query.GetTargets();
    // Rebuilt from the entries that were kept, so dropped destinations do not reach the search.
    // The cast restores ids above 32,767 that the entry holds as negative numbers.
    dsVECTOR<uint16_t> ids;
    ids.Reserve(entries.Count());
    for (const navQUERY_TARGET& e : entries)
        ids.Push(uint16_t(e.id));
    out.Clear();
    if (!graph.FindPathByLinks(query.startLocal, -1, &ids, out))
        return false;
    // The reached node must be one of the entries (another node may carry a
    // destination's id).
    const int32_t local = out.Count() > 0 ? out.At(out.Count() - 1).edgeTo : -1;
    const auto at = std::lower_bound(entries.begin(), entries.end(), local,
                                     [](const navQUERY_TARGET& e, int32_t l) { return e.local < l; });
    // The halving search yields the first entry not below the index, so equality must be tested
    // too. With entries 3, 7 and 9, index 7 is found, while 8 lands on 9 and is rejected.
    if (at == entries.end() || at->local != local) {
        out.Clear();
        return false;
    }
    return true;
}
