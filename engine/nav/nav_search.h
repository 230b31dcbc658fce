// The cheapest-path search that every navigation graph shares: Dijkstra's
// over a graph type that keeps its own per-node state (cost, predecessor,
// closed mark), with an open set that holds only the frontier.
//
// The open set (navOPEN_SET) holds the frontier ordered by (cost, order of
// first insertion): a cheaper cost for an open node keeps its order, so of
// two open nodes with equal cost the one that entered the open set first is
// expanded first, whatever their costs were before. A cost of
// navUNREACHABLE or more is never selected.
//
// While no entry goes below the last one taken (a search over edges of no
// negative cost, new nodes after the node being expanded) the set is a
// radix queue over the entries' ranks: an entry sits in the bucket of the
// highest bit in which its rank differs from the last rank taken, and the
// lowest non-empty bucket is split only when its cheapest entry is wanted.
// An entry below the last one taken moves every entry into a 4-ary min-heap
// for the rest of the search. Either way the same entry is taken.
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
    // Opens the node at the cost, or changes the cost of an open node
    // (keeping its order); a node outside the range is ignored.
    void Insert(int32_t node, float cost);
    bool IsEmpty() const { return m_count == 0; }
    int32_t Count() const { return m_count; }
    // The cheapest entry (the first inserted among equal costs); the set
    // must not be empty. Finding it may reorder the set's storage.
    int32_t TopNode() { return Top().node; }
    float TopCost() { return Top().cost; }
    // Removes the cheapest entry.
    void Pop();
    // Empties the set; the room stays.
    void Clear();

private:
    // rank: the cost's bits mapped so that unsigned order is the order of
    // the costs (-0.0 taken as 0.0), above the order of insertion; one
    // comparison orders two entries, and no two entries share a rank.
    struct ENTRY {
        uint64_t rank;
        float cost;
        int32_t node;
    };
    static constexpr int32_t kBuckets = 32;
    static constexpr int32_t kBucketShift = 24;
    static uint64_t Rank(float cost, uint32_t order);
    static uint32_t Key(const ENTRY& e) { return uint32_t(e.rank >> 32); }
    static bool Before(const ENTRY& a, const ENTRY& b) { return a.rank < b.rank; }
    const ENTRY& Top();
    // The radix queue: an entry into its bucket; an open node's entry out.
    void File(const ENTRY& entry);
    ENTRY Unfile(int32_t node);
    // Fills bucket 0 from the lowest filled bucket.
    void Split();
    // Moves every entry into the heap, for the rest of the search.
    void ToHeap();
    void Place(int32_t at, const ENTRY& entry)
    {
        m_heap[at] = entry;
        m_position[entry.node] = at;
    }
    void HeapPush(const ENTRY& entry);
    void SiftUp(int32_t at);
    void SiftDown(int32_t at);

    // The radix queue over the costs' keys. Bucket 0 (m_first, from
    // m_head on) holds the entries whose cost is the base's, in order of
    // entry; bucket b (1 .. 32, m_buckets[b-1]) those whose key first
    // differs from the base's in bit b-1. The base: the cost of the last entry taken, or
    // the least cost once bucket 0 is refilled. No entry is below it.
    dsVECTOR<ENTRY> m_first;
    int32_t m_head = 0;
    dsVECTOR<ENTRY> m_buckets[kBuckets];
    uint32_t m_filled = 0;   // bit b-1: bucket b holds entries
    uint32_t m_base = 0;
    bool m_inHeap = false;
    dsVECTOR<ENTRY> m_heap;
    // Per node: bucket << kBucketShift | index in it (or, in the heap, the
    // heap index); -1 when not open.
    dsVECTOR<int32_t> m_position;
    int32_t m_count = 0;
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

    // A compact copy of the edges between real nodes, node by node in the
    // graph's order (node i's from edgeStart[i] to edgeStart[i + 1]), each
    // with its cost when both its nodes' centres are kept (else a cost
    // below 0: priced at each search). Good while the graph's revision,
    // its real count and the kept centres are those it was taken under.
    struct EDGE {
        int16_t target;
        uint16_t word;
        float cost;
    };
    dsVECTOR<int32_t> edgeStart;
    dsVECTOR<EDGE> edges;
    uint64_t edgeRevision = 0;
    int32_t edgeReal = -1;   // -1: no copy
};

// The search from start once the graph is prepared: every node's cost set to
// navUNREACHABLE and its predecessor to -1, then expansion in cost order;
// the goal's policy accepts and prices the edges and decides, after a node's
// edges are relaxed, whether it ends the search. The node that ended it, or
// -1. GRAPH offers NodeCount, SetCost, GetCost, SetPrev, IsClosed, Close,
// Neighbour(node, key) and EdgeCost(key); ITER SetCurrent, IsEnd, Advance
// and Key, and may offer Cost(graph), the current edge's cost in place of
// the graph's EdgeCost.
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
            float edgeCost;
            if constexpr (requires { it.Cost(graph); })
                edgeCost = it.Cost(graph);   // the iterator knows its edges' costs
            else
                edgeCost = graph.EdgeCost(key);
            const float newCost = goal.EdgeCost(cur, next, edgeCost) + curCost;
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
