// The nav-system transition graph: which nav systems a unit can pass
// through to reach another, and at which waypoint pairs it crosses.
//
// Its entries are nav systems (by id in the navigation manager's table); a
// link from entry A to entry B lists waypoint pairs (a waypoint of A, a
// waypoint of B) in two parallel vectors. Links are one-way, and a link
// whose pair lists are empty counts for nothing. FindPath runs the shared
// search (nav_search.h) with every crossing costing 1.0, so the chain found
// has the fewest changes of nav system. The navigation manager owns one and
// empties it on Reset.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class navSYSTEM;

struct navTRANSITION_LINK {
    dsVECTOR<uint16_t> fromWaypoints;
    dsVECTOR<uint16_t> toWaypoints;
    int16_t target = -1;

    bool HasPairs() const { return !fromWaypoints.IsEmpty() && !toWaypoints.IsEmpty(); }
};

struct navTRANSITION_ENTRY {
    uint8_t flags = 0;   // 0x1 visited
    int16_t id = -1;
    int32_t prev = -1;
    float cost = -1.0f;
    dsVECTOR<navTRANSITION_LINK> links;
};

class navTRANSITION_GRAPH {
public:
    int32_t Count() const { return m_entries.Count(); }
    int32_t NodeCount() const { return m_entries.Count(); }

    // -1 for null or a system without entry.
    int32_t FindEntry(const navSYSTEM* system) const;
    int32_t FindEntryById(int32_t id) const;
    bool HasEntry(const navSYSTEM* system) const { return FindEntry(system) >= 0; }
    int32_t EntryId(int32_t entry) const { return Valid(entry) ? m_entries[entry].id : -1; }
    // The system's entry, appended when missing; -1 for null.
    int32_t AddEntry(const navSYSTEM* system);
    navTRANSITION_LINK* FindLink(int32_t entry, int32_t target);
    const navTRANSITION_LINK* FindLink(int32_t entry, int32_t target) const;
    navTRANSITION_LINK* FindOrAddLink(int32_t entry, int32_t target);
    // Appends the pair (a, b) to the link from A to B (a pair given twice is
    // stored twice); null when either system is null.
    navTRANSITION_LINK* AddTransition(const navSYSTEM* a, const navSYSTEM* b, uint16_t waypointA, uint16_t waypointB);
    bool HasTransition(const navSYSTEM* a, const navSYSTEM* b) const;
    // The nav-system ids from A to B, both included; false when either has
    // no entry or B cannot be reached.
    bool FindPath(const navSYSTEM* a, const navSYSTEM* b, dsVECTOR<int16_t>& out);
    // The waypoints of A of the pairs from A to B whose two waypoints exist
    // and are usable under the node mask.
    void UsableCrossings(int32_t idA, int32_t idB, uint32_t nodeMask, dsVECTOR<uint16_t>& out) const;
    // The waypoint of B paired with the first a of the link; -1 when none.
    int32_t PairedWaypoint(int32_t idA, int32_t idB, uint16_t waypointA) const;
    bool IsCrossingTarget(int32_t idA, int32_t idB, uint16_t waypointB) const;
    // Whether a pair of the link from A to B starts at the waypoint of A.
    bool IsCrossingSource(int32_t idA, int32_t idB, uint16_t waypointA) const;
    void Clear() { m_entries.Destroy(); }

    // --- the search's view ---
    void ClearVisited();
    bool IsClosed(int32_t entry) const { return Valid(entry) && (m_entries[entry].flags & 0x1); }
    void Close(int32_t entry);
    int32_t Neighbour(int32_t entry, uint32_t key) const
    {
        (void)entry;
        return int16_t(key >> 16);
    }
    float EdgeCost(uint32_t key) const
    {
        (void)key;
        return 1.0f;
    }
    void SetCost(int32_t entry, float cost);
    float GetCost(int32_t entry) const { return Valid(entry) ? m_entries[entry].cost : -1.0f; }
    void SetPrev(int32_t entry, int32_t prev);
    int32_t GetPrev(int32_t entry) const { return Valid(entry) ? m_entries[entry].prev : -1; }
    const navTRANSITION_ENTRY* EntryAt(int32_t entry) const { return Valid(entry) ? &m_entries[entry] : nullptr; }

private:
    bool Valid(int32_t entry) const { return entry >= 0 && entry < m_entries.Count(); }
    const navTRANSITION_LINK* LinkBetween(int32_t idA, int32_t idB) const;

    dsVECTOR<navTRANSITION_ENTRY> m_entries;
};

// The links of one entry that have pairs, for the search.
class navTRANSITION_EDGE_ITERATOR {
public:
    explicit navTRANSITION_EDGE_ITERATOR(const navTRANSITION_GRAPH* graph) : m_graph(graph) {}
    void SetCurrent(int32_t entry);
    void Advance();
    bool IsEnd() const;
    // (target << 16) | current.
    uint32_t Key() const;

private:
    void Settle();

    const navTRANSITION_GRAPH* m_graph;
    const navTRANSITION_ENTRY* m_entry = nullptr;
    int32_t m_current = -1;
    int32_t m_index = 0;
};
