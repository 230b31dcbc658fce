// The cheapest-path search that every navigation graph shares: Dijkstra's
// over a graph type that keeps its own per-node state (cost, predecessor,
// closed mark), with an open set that holds only the frontier and is scanned
// linearly for the cheapest entry (ties: the first met in bucket order). A
// cost of navUNREACHABLE or more is never selected.
//
// The open set is one map for every search (main thread only): clearing it
// keeps its pool and bucket room, so searches after the first allocate
// nothing. navSearch (nav_query.h) runs it over a nav-system graph, the
// transition graph (nav_transition.h) over nav systems.
#pragma once

#include <cstdint>

#include "engine/ds/ds_hash_map.h"

class navGOAL;

// A cost that means unreachable.
inline constexpr float navUNREACHABLE = 2000000.0f;

using navOPEN_SET = dsHASH_MAP<int32_t, float>;
navOPEN_SET& navGetOpenSet();

// The search from start once the graph is prepared: every node's cost set to
// navUNREACHABLE and its predecessor to -1, then expansion in cost order;
// the goal's policy accepts and prices the edges and decides, after a node's
// edges are relaxed, whether it ends the search. The node that ended it, or
// -1. GRAPH offers NodeCount, SetCost, GetCost, SetPrev, IsClosed, Close,
// Neighbour(node, key) and EdgeCost(key); ITER SetCurrent, IsEnd, Advance
// and Key.
template <class GRAPH, class ITER, class GOAL>
int32_t navRunSearch(GRAPH& graph, ITER& it, int32_t start, const GOAL& goal)
{
    for (int32_t n = 0; n < graph.NodeCount(); ++n) {
        graph.SetCost(n, navUNREACHABLE);
        graph.SetPrev(n, -1);
    }
    if (start < 0 || start >= graph.NodeCount())
        return -1;
    navOPEN_SET& open = navGetOpenSet();
    open.Clear();
    graph.SetCost(start, 0.0f);
    open.Insert(start, 0.0f);
    int32_t result = -1;
    for (;;) {
        navOPEN_SET::ITERATOR best;
        float bestCost = navUNREACHABLE;
        for (navOPEN_SET::ITERATOR e = open.begin(); e != open.end(); ++e)
            if (e.Value() < bestCost) {
                bestCost = e.Value();
                best = e;
            }
        if (!best.IsValid())
            break;
        const int32_t cur = best.Key();
        graph.Close(cur);
        open.Erase(best);
        for (it.SetCurrent(cur); !it.IsEnd(); it.Advance()) {
            const uint32_t key = it.Key();
            const int32_t next = graph.Neighbour(cur, key);
            if (graph.IsClosed(next) || !goal.AcceptEdge(cur, next))
                continue;
            const float newCost = goal.EdgeCost(cur, next, graph.EdgeCost(key)) + bestCost;
            if (graph.GetCost(next) > newCost) {
                graph.SetCost(next, newCost);
                graph.SetPrev(next, cur);
                open.Insert(next, newCost);
            }
        }
        if (goal.IsGoal(cur, bestCost)) {
            result = cur;
            break;
        }
    }
    open.Clear();
    return result;
}
