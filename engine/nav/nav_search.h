// The cheapest-path search that every navigation graph shares: Dijkstra's
// over a graph type that keeps its own per-node state (cost, predecessor,
// closed mark), with an open set that holds only the frontier.
//
// The open set (navOPEN_SET) is a 4-ary min-heap of the frontier keyed by
// (cost, order of first insertion), with one heap position per node so that
// a cheaper cost for an open node moves its entry in place and keeps its
// order. Of two open nodes with equal cost the one that entered the open
// set first is expanded first, whatever their costs were before. A cost of
// navUNREACHABLE or more is never selected.
//
// The open set's storage is kept between searches (a query owns one; the
// shared one of navGetOpenSet serves callers without a query, main thread
// only), so searches after the first over a graph no larger allocate
// nothing. navSearch (nav_query.h) runs the search over a nav-system graph,
// the transition graph (nav_transition.h) over nav systems.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class navGOAL;

// A cost that means unreachable.
inline constexpr float navUNREACHABLE = 2000000.0f;

class navOPEN_SET {
public:
    // Empties the set for a search over nodes 0 .. nodeCount-1 (room is
    // kept; it grows only for a larger graph).
    void Reset(int32_t nodeCount);
    // Opens the node at the cost, or lowers the cost of an open node
    // (keeping its order); a node outside the range is ignored.
    void Insert(int32_t node, float cost);
    bool IsEmpty() const { return m_heap.IsEmpty(); }
    int32_t Count() const { return m_heap.Count(); }
    // The cheapest entry (the first inserted among equal costs); the set
    // must not be empty.
    int32_t TopNode() const { return m_heap[0].node; }
    float TopCost() const { return m_heap[0].cost; }
    // Removes the cheapest entry.
    void Pop();
    // Empties the set; the room stays.
    void Clear();

private:
    // rank: the cost's bits mapped so that unsigned order is the order of
    // the costs (-0.0 taken as 0.0), above the order of insertion; one
    // comparison orders two entries.
    struct ENTRY {
        uint64_t rank;
        float cost;
        int32_t node;
    };
    static uint64_t Rank(float cost, uint32_t order);
    static bool Before(const ENTRY& a, const ENTRY& b) { return a.rank < b.rank; }
    void Place(int32_t at, const ENTRY& entry)
    {
        m_heap[at] = entry;
        m_position[entry.node] = at;
    }
    void SiftUp(int32_t at);
    void SiftDown(int32_t at);

    dsVECTOR<ENTRY> m_heap;
    dsVECTOR<int32_t> m_position;   // per node: heap index, or -1
    uint32_t m_nextOrder = 0;
};

// The shared open set of searches without a query of their own.
navOPEN_SET& navGetOpenSet();

// What a search over a nav-system graph reuses from one search to the next:
// the open set and the centres of the graph's nodes, taken once when the
// search starts (an edge's cost is the distance between its two centres).
struct navSEARCH_SCRATCH {
    navOPEN_SET open;
    dsVECTOR<m3dV> centres;
    dsVECTOR<uint8_t> placed;   // per entry: 1 when its node exists
    // The centres of nodes on tracked shapes are kept for the next search
    // while the manager and navPlacementStamp are unchanged, for the entry
    // that still holds the same node id.
    const void* keptManager = nullptr;
    uint64_t keptStamp = 0;
    dsVECTOR<uint16_t> keptIds;
    dsVECTOR<uint8_t> kept;   // per entry: 1 when its centre is kept
};

// The search from start once the graph is prepared: every node's cost set to
// navUNREACHABLE and its predecessor to -1, then expansion in cost order;
// the goal's policy accepts and prices the edges and decides, after a node's
// edges are relaxed, whether it ends the search. The node that ended it, or
// -1. GRAPH offers NodeCount, SetCost, GetCost, SetPrev, IsClosed, Close,
// Neighbour(node, key) and EdgeCost(key); ITER SetCurrent, IsEnd, Advance
// and Key.
template <class GRAPH, class ITER, class GOAL>
int32_t navRunSearch(GRAPH& graph, ITER& it, int32_t start, const GOAL& goal, navOPEN_SET& open)
{
    for (int32_t n = 0; n < graph.NodeCount(); ++n) {
        graph.SetCost(n, navUNREACHABLE);
        graph.SetPrev(n, -1);
    }
    if (start < 0 || start >= graph.NodeCount())
        return -1;
    open.Reset(graph.NodeCount());
    graph.SetCost(start, 0.0f);
    open.Insert(start, 0.0f);
    int32_t result = -1;
    while (!open.IsEmpty() && open.TopCost() < navUNREACHABLE) {
        const int32_t cur = open.TopNode();
        const float curCost = open.TopCost();
        graph.Close(cur);
        open.Pop();
        for (it.SetCurrent(cur); !it.IsEnd(); it.Advance()) {
            const uint32_t key = it.Key();
            const int32_t next = graph.Neighbour(cur, key);
            if (graph.IsClosed(next) || !goal.AcceptEdge(cur, next))
                continue;
            const float newCost = goal.EdgeCost(cur, next, graph.EdgeCost(key)) + curCost;
            if (graph.GetCost(next) > newCost) {
                graph.SetCost(next, newCost);
                graph.SetPrev(next, cur);
                open.Insert(next, newCost);
            }
        }
        if (goal.IsGoal(cur, curCost)) {
            result = cur;
            break;
        }
    }
    open.Clear();
    return result;
}

template <class GRAPH, class ITER, class GOAL>
int32_t navRunSearch(GRAPH& graph, ITER& it, int32_t start, const GOAL& goal)
{
    return navRunSearch(graph, it, start, goal, navGetOpenSet());
}
