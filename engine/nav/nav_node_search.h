// Nearest-first search over a set of candidate waypoints of the navigation
// manager: the usable candidates priced by a visitor, sorted by cost, and
// the cheapest handed out up to a count and a cost.
//
// The visitor prices a node (and may reject it); the cost functors below
// price by squared distance from a point, by a curve of that squared
// distance, or by a curve of the angle between a direction and the way to
// the node. The node filters accept a node by its flags or its kind, any of
// several filters, or (the graph form) only when a nav system holds it.
//
// A search whose cost is the squared distance from a point (the visitor over
// navPOINT_DISTANCE) goes through the set's index instead when the set and
// the nodes' places are as they were at the set's previous search: a k-d
// tree over the centres of the candidates on fixed shapes (object-bound
// ones, which move with their objects, are priced one by one), visited
// nearest first and cut off at the current k-th cost, so only a few
// candidates are looked at. It hands out what the full pass does; equal
// costs come in candidate order. The index is made again after the
// candidates changed (the set counts its changes) or navPlacementStamp
// did; the candidates' flags are read at each search.
//
// Sorting is an insertion sort up to navSEARCH_INSERTION_LIMIT entries and
// a heap sort above, checked by one pass (an insertion sort repairs what is
// still out of order); the buffer's equal costs come in candidate order,
// those of other entries in no particular order. The buffer of
// a candidate set is kept between searches, so a search allocates nothing
// once it has grown. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"

class navMANAGER;
struct navNODE;

// The candidate flag: the candidate takes no part in searches.
inline constexpr uint8_t navCANDIDATE_EXCLUDED = 0x4;
// The flags a search excludes besides the caller's (deleted, blocked,
// temporarily blocked), and the caller's default.
inline constexpr uint32_t navSEARCH_ALWAYS_EXCLUDED = 0x5001;
inline constexpr uint32_t navSEARCH_DEFAULT_EXCLUSION = 6;
// Up to this many entries an insertion sort orders the buffer.
inline constexpr int32_t navSEARCH_INSERTION_LIMIT = 100;

struct navSEARCH_CANDIDATE {
    uint8_t flags = 0;
    int16_t node = -1;   // waypoint id of the manager
};

// {cost, candidate index}: one priced candidate of the buffer.
struct navSEARCH_ENTRY {
    float cost = 0.0f;
    int32_t candidate = -1;
};

// A found node: its waypoint id (-1 when the candidate's id is outside the
// table) and its cost.
struct navNODE_COST {
    int16_t node = -1;
    float cost = 0.0f;
};

// The point-search index of a candidate set (see above).
struct navCANDIDATE_INDEX {
    struct POINT {
        m3dV at;
        int32_t candidate;
    };
    // An inner node splits [first, end) of the points at `split` on `axis`
    // (the left half at or below it); a leaf has axis -1.
    struct NODE {
        float split = 0.0f;
        int32_t axis = -1;
        int32_t first = 0, end = 0;
        int32_t left = -1, right = -1;
    };
    const navMANAGER* manager = nullptr;
    uint64_t stamp = 0;
    uint64_t changes = ~uint64_t(0);   // the set's change count at the last search
    bool built = false;
    dsVECTOR<POINT> points;
    dsVECTOR<NODE> nodes;
    dsVECTOR<int32_t> loose;   // candidates priced one by one
};

// The candidates of a search, the buffer it prices them into and its index.
// Every change of the candidates goes through the set, which counts it, so
// a search knows without comparing them whether they are as they were.
class navCANDIDATE_SET {
public:
    const dsVECTOR<navSEARCH_CANDIDATE>& Candidates() const { return m_candidates; }
    void Clear()
    {
        m_candidates.Clear();
        ++m_changes;
    }
    void Add(int16_t node, uint8_t flags = 0)
    {
        m_candidates.Push(navSEARCH_CANDIDATE{flags, node});
        ++m_changes;
    }
    void Assign(const dsVECTOR<navSEARCH_CANDIDATE>& candidates)
    {
        m_candidates = candidates;
        ++m_changes;
    }
    // Candidate i to change (counted as a change); i must be in range.
    navSEARCH_CANDIDATE& Edit(int32_t i)
    {
        ++m_changes;
        return m_candidates[i];
    }
    // The candidates become every waypoint a search may find (ids 2 on,
    // not deleted) in id order, flags clear; a change only when that list
    // differs from the present one, so that a set kept for repeated
    // searches over the whole table keeps its index.
    void UseWaypoints(navMANAGER& manager);
    uint64_t Changes() const { return m_changes; }

    dsVECTOR<navSEARCH_ENTRY> buffer;
    navCANDIDATE_INDEX index;

private:
    dsVECTOR<navSEARCH_CANDIDATE> m_candidates;
    uint64_t m_changes = 0;
};

class navNODE_VISITOR {
public:
    virtual ~navNODE_VISITOR() = default;
    // True rejects the node.
    virtual bool Reject(const navNODE& node, int32_t candidate)
    {
        (void)node;
        (void)candidate;
        return false;
    }
    virtual float Cost(const navNODE& node, const m3dV& centre, int32_t nodeId) = 0;
    // The point when the cost is the squared distance from it and nothing
    // rejects: the search may then use the set's index.
    virtual const m3dV* DistancePoint() const { return nullptr; }
};

// Prices the usable candidates into the set's buffer and sorts it: a
// candidate goes when it is excluded, its id is not a waypoint of the
// manager, its node has a bit of (exclusion | 0x5001), it is an inactive
// object-bound node, the visitor rejects it, or its cost is above maxCost.
void navFillCandidates(navMANAGER& manager, navCANDIDATE_SET& set, navNODE_VISITOR& visitor, float maxCost,
                       uint32_t exclusion = navSEARCH_DEFAULT_EXCLUSION);
// Fill, then appends the cheapest entries to `out` in ascending cost: at
// most maxCount, ending at the first whose cost is above maxCost. The
// number appended.
int32_t navSearchNodes(navMANAGER& manager, navCANDIDATE_SET& set, navNODE_VISITOR& visitor, float maxCost,
                       int32_t maxCount, dsVECTOR<navNODE_COST>& out, uint32_t exclusion = navSEARCH_DEFAULT_EXCLUSION);
// The buffer's order: ascending cost, equal costs in candidate order (when
// pushed in candidate order, as the fill does, for the insertion sort).
void navSortSearchEntries(dsVECTOR<navSEARCH_ENTRY>& entries);

// The one cost sort of the node searches, for any entry with a float
// `cost`: insertion sort up to navSEARCH_INSERTION_LIMIT entries, heap sort
// above (repaired by an insertion sort when a cost is not a number).
template <class ENTRY>
void navSortByCost(dsVECTOR<ENTRY>& entries)
{
    const auto insertion = [&entries] {
        for (int32_t i = 1; i < entries.Count(); ++i) {
            const ENTRY entry = entries[i];
            int32_t j = i - 1;
            while (j >= 0 && entries[j].cost > entry.cost) {
                entries[j + 1] = entries[j];
                --j;
            }
            entries[j + 1] = entry;
        }
    };
    if (entries.Count() <= navSEARCH_INSERTION_LIMIT) {
        insertion();
        return;
    }
    const auto byCost = [](const ENTRY& a, const ENTRY& b) { return a.cost < b.cost; };
    ENTRY* first = entries.Data();
    ENTRY* last = first + entries.Count();
    std::make_heap(first, last, byCost);
    std::sort_heap(first, last, byCost);
    for (int32_t i = 1; i < entries.Count(); ++i)
        if (!(entries[i - 1].cost <= entries[i].cost)) {
            insertion();
            return;
        }
}

// The squared distance from a point.
struct navPOINT_DISTANCE {
    m3dV point;
    float operator()(const m3dV& at) const { return (at - point).LengthSq(); }
};

// The visitor of the node search over one cost functor.
template <class COST>
class navCOST_VISITOR final : public navNODE_VISITOR {
public:
    explicit navCOST_VISITOR(const COST& cost) : m_cost(cost) {}
    float Cost(const navNODE& node, const m3dV& centre, int32_t nodeId) override
    {
        (void)node;
        (void)nodeId;
        return m_cost(centre);
    }
    const m3dV* DistancePoint() const override
    {
        if constexpr (std::is_same_v<COST, navPOINT_DISTANCE>)
            return &m_cost.point;
        else
            return nullptr;
    }

private:
    const COST& m_cost;
};

// A curve's value at the squared distance from a point (a curve made by
// navSquaredDistanceCurve reads as one of distances).
struct navPOINT_DISTANCE_CURVE {
    m3dV point;
    const m3dSPL_LINEAR1D* curve = nullptr;
    float operator()(const m3dV& at) const;
};

// A curve's value at the angle in degrees between a unit direction and the
// way from an origin to the point (0 when the point is the origin).
struct navDIRECTION_CURVE {
    m3dV origin;
    m3dV direction;
    const m3dSPL_LINEAR1D* curve = nullptr;
    float operator()(const m3dV& at) const;
};

// The curve with each key's x squared: indexed by squared distances it
// answers what the source answers at the distance.
void navSquaredDistanceCurve(const m3dSPL_LINEAR1D& source, m3dSPL_LINEAR1D& out);

// Node filters: true accepts the node.
class navNODE_FILTER {
public:
    virtual ~navNODE_FILTER() = default;
    virtual bool Accept(const navNODE& node) const = 0;
};

// Accepts when any of its filters does (none: nothing). Filters not owned.
class navANY_FILTER final : public navNODE_FILTER {
public:
    dsVECTOR<const navNODE_FILTER*> filters;
    bool Accept(const navNODE& node) const override;
};

// Accepts a node whose flags share a bit with the mask, or that the kind
// test (when given) accepts.
class navFLAG_FILTER : public navNODE_FILTER {
public:
    using KIND_TEST = bool (*)(const navNODE& node);
    navFLAG_FILTER(uint32_t mask, KIND_TEST kind = nullptr) : m_mask(mask), m_kind(kind) {}
    bool Accept(const navNODE& node) const override;

private:
    uint32_t m_mask;
    KIND_TEST m_kind;
};

// navFLAG_FILTER for a node some nav system of the manager holds.
class navGRAPH_FLAG_FILTER final : public navFLAG_FILTER {
public:
    navGRAPH_FLAG_FILTER(navMANAGER& manager, uint32_t mask, KIND_TEST kind = nullptr)
        : navFLAG_FILTER(mask, kind), m_manager(manager)
    {
    }
    bool Accept(const navNODE& node) const override;

private:
    navMANAGER& m_manager;
};
