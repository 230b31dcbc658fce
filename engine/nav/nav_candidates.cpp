/*
 * Filters and prices candidate nodes through a visitor, and also answers small queries on
 * reachability, curves and nodes behind a point. Collecting ranks straight into the shared list,
 * while picking ranks into the scratch list and copies accepted entries to the shared one. Both
 * lists are emptied before the sources are read, so the sources must be neither of them, and a
 * visitor or test callback must not start another of these queries.
 */
#include "engine/nav/nav_candidates.h"

#include <cmath>

#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"

namespace {

navCANDIDATE_LIST& CandidatesShared()
{
    static navCANDIDATE_LIST list;
    return list;
}

// Kept apart from the shared list because picking still walks the ranking while it appends
// results.
navCANDIDATE_LIST& CandidatesScratch()
{
    static navCANDIDATE_LIST list;
    return list;
}

void CandidatesRank(navMANAGER& manager, navNODE_VISITOR& cost, float limit, const navCANDIDATE_LIST& sources,
                    navCANDIDATE_LIST& out)
{
    out.Clear();
    out.Reserve(sources.Count());
    for (int32_t i = 0; i < sources.Count(); ++i) {
        const navCANDIDATE_COST& source = sources[i];
        const navNODE* node = manager.GetWaypointAt(source.id);
        if (!node || (node->flags & navNODE_BLOCKED_MASK))
            continue;
        if ((node->flags & navNODE_OBJECT_BOUND) && !node->IsActive())
            continue;
        // The visitor gets the position in the source list here, but the node id in Cost below.
        if (cost.Reject(*node, i))
            continue;
        m3dV centre;
        node->GetCenter(centre);
        const float value = cost.Cost(*node, centre, source.id);
        // The limit applies to the visitor's cost alone. With a limit of 99, a cost of 98 and a
        // source cost of 5 are kept as 103, while a cost of exactly 99 is dropped.
        if (value < limit)
            out.Push(navCANDIDATE_COST{source.id, value + source.cost});
    }
}

}   // namespace

const navCANDIDATE_LIST& navSharedCandidates() { return CandidatesShared(); }

const navCANDIDATE_LIST& navCollectCandidates(navMANAGER& manager, navNODE_VISITOR& cost, float limit,
                                              const navCANDIDATE_LIST& sources, bool sort, int32_t keep)
{
    navCANDIDATE_LIST& result = CandidatesShared();
    CandidatesRank(manager, cost, limit, sources, result);
    if (sort)
        navSortByCost(result);
    // Cutting comes after sorting, so the cheapest remain; unsorted, it keeps the first ones in
    // source order.
    if (keep > 0 && keep < result.Count())
        result.Resize(keep);
    return result;
}

int32_t navPickCandidates(navMANAGER& manager, navNODE_VISITOR& cost, const m3dV& costPoint, int32_t wanted,
                          const m3dV& point, const navCANDIDATE_LIST& sources, navCANDIDATE_TRY tryFn, void* context)
{
    navCANDIDATE_LIST& ranked = CandidatesScratch();
    navCANDIDATE_LIST& result = CandidatesShared();
    result.Clear();
    CandidatesRank(manager, cost, navPICK_COST_LIMIT, sources, ranked);
    navSortByCost(ranked);
    // Wanting 2 allows 6 tries. The product is formed in 64 bits so that a large count cannot
    // overflow.
    const int64_t tries = wanted < 0 ? int64_t(ranked.Count()) : int64_t(wanted) * 3;
    int32_t accepted = 0;
    for (int32_t i = 0; i < ranked.Count() && i < tries; ++i) {
        if (wanted >= 0 && accepted >= wanted)
            break;
        navNODE* node = manager.GetWaypointAt(ranked[i].id);
        // A node refused here has still used up one of the tries, since the limit counts places in
        // the ranking.
        if (!node || !node->IsUsableBy(-1, navDEFAULT_NODE_MASK))
            continue;
        node->offset = point;
        node->flags &= ~navNODE_NO_SECOND_STAGE;
        const bool ok = tryFn && tryFn(*node, costPoint, context);
        // Reset whether or not the test passed, so the point does not leak into later use of the
        // node. The previous offset is not restored.
        node->offset = {0.0f, 0.0f, 0.0f};
        node->flags &= ~navNODE_NO_SECOND_STAGE;
        if (ok) {
            result.Push(ranked[i]);
            ++accepted;
        }
    }
    return accepted;
}

navNODE* navUsableNodeOrNull(navSYSTEM& system, int32_t fromId, int32_t id)
{
    navMANAGER* manager = navGetManager();
    // The sign test is not redundant: -1 has bit 15 set, but -65536 does not.
    if ((id & 0x8000) || id < 0 || !manager)
        return nullptr;
    navNODE* node = manager->GetWaypointAt(id);
    return node && navIsNodeReachable(system, fromId, id) ? node : nullptr;
}

// Walks both key lists like a merge of two sorted lists, so key times must ascend. Keys 0 and 2
// against key 1 are compared at 0, 1 and 2.
bool navCurvesStayClose(const m3dSPL_LINEAR1D& a, const m3dSPL_LINEAR1D& b, float limit)
{
    const int32_t na = a.GetKeyCount();
    const int32_t nb = b.GetKeyCount();
    if (na == 0 || nb == 0)
        return false;
    int32_t ia = 0;
    int32_t ib = 0;
    while (ia < na || ib < nb) {
        // A finished curve reports the end position so that the other's keys are taken next. This
        // needs real key times below navCURVE_END.
        const float xa = ia < na ? a.GetKeyTime(ia) : navCURVE_END;
        const float xb = ib < nb ? b.GetKeyTime(ib) : navCURVE_END;
        const float x = xa <= xb ? xa : xb;
        if (xa <= xb)
            ++ia;
        else
            ++ib;
        // Written as a negation so that a NaN difference counts as too far apart.
        if (!(std::fabs(a.Evaluate(x) - b.Evaluate(x)) <= limit))
            return false;
    }
    return true;
}

bool navFindNodeBehind(navMANAGER& manager, navCANDIDATE_SET& set, const m3dV& origin, float backOff, float radius,
                       const m3dV& from, const m3dV& direction, float threshold, int16_t& out)
{
    out = -1;
    const navPOINT_DISTANCE distance{origin - direction * backOff};
    navCOST_VISITOR<navPOINT_DISTANCE> visitor(distance);
    dsVECTOR<navNODE_COST> found;
    navSearchNodes(manager, set, visitor, radius * radius, navBEHIND_MAX_NODES, found);
    for (const navNODE_COST& entry : found) {
        const navNODE* node = manager.GetWaypointAt(entry.node);
        if (!node)
            continue;
        m3dV centre;
        node->GetCenter(centre);
        m3dV way = centre - from;
        // Needs a unit direction for the product to be a cosine. A threshold of -0.5 accepts nodes
        // more than 120 degrees off the direction, as seen from `from` and not from the origin.
        if (way.Normalize() && m3dV::Dot(way, direction) < threshold) {
            out = entry.node;
            return true;
        }
    }
    return false;
}
