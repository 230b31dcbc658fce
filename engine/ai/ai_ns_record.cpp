/*
 * Keeps, per navigation system, a list of points of interest, each a waypoint id with a kind that
 * also serves as its rank. Points come from the caller, from a search around a position or from
 * random seeding, and SelectBest returns the ids of the highest rank. Positions are looked up
 * again from the nodes when needed, because gathering and seeding store just the kind and id. The
 * table creates a system's record on first request.
 */
#include "engine/ai/ai_ns_record.h"

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_system.h"

namespace {

struct FOUND {
    float distanceSq;
    uint16_t id;
};

}   // namespace

// The returned list is shared and refilled by the next call, so a caller that keeps it must copy
// it.
const dsVECTOR<uint16_t>& navCollectWaypoints(const navGRAPH& graph, const m3dV& position)
{
    static dsVECTOR<uint16_t> ids;
    ids.Clear();
    dsVECTOR<FOUND> found;
    // Comparing squared distances avoids a square root per node.
    const float limitSq = aiNS_GATHER_RADIUS * aiNS_GATHER_RADIUS;
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = graph.IsRemoved(i) ? nullptr : graph.NodeAt(i);
        if (!node || !node->IsUsable(navDEFAULT_NODE_MASK))
            continue;
        const float d = node->DistanceSqTo(position);
        if (d <= limitSq)
            found.Push(FOUND{d, graph.EntryAt(i)->nodeId});
    }
    // The nearest comes first, and a stable sort keeps nodes at equal distance in graph order, so
    // the result is repeatable.
    std::stable_sort(found.begin(), found.end(),
                     [](const FOUND& a, const FOUND& b) { return a.distanceSq < b.distanceSq; });
    for (const FOUND& f : found)
        ids.Push(f.id);
    return ids;
}

// --- the record ---------------------------------------------------------------------------

void aiNS_RECORD::Init(int16_t navSystem)
{
    const navSYSTEM* system = navGetSystemById(navSystem);
    // An unknown system still gets a record under its id, so later lookups find it instead of
    // adding another.
    m_name = system ? system->name : dsSTRING("NULL");
    m_navSystem = navSystem;
    m_points.Destroy();
    countdown = aiNS_COUNTDOWN;
    firstPosition = {aiNS_UNSET, aiNS_UNSET, aiNS_UNSET};
    secondPosition = firstPosition;
    refresh = 1;
}

// The reference points into the list, so use it before points are added or removed again.
aiNS_POINT& aiNS_RECORD::AddPoint(const aiNS_POINT& point)
{
    m_points.Push(point);
    return m_points[m_points.Count() - 1];
}

// Moves the kept points down over the removed ones in a single pass, preserving their order, then
// cuts off the tail.
void aiNS_RECORD::RemoveKind(int32_t kind)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_points.Count(); ++i)
        if (m_points[i].kind != kind)
            m_points[kept++] = m_points[i];
    m_points.Truncate(kept);
}

void aiNS_RECORD::RemoveIds(const dsVECTOR<uint16_t>& ids)
{
    for (uint16_t id : ids) {
        int32_t kept = 0;
        for (int32_t i = 0; i < m_points.Count(); ++i)
            if (m_points[i].waypointId != id)
                m_points[kept++] = m_points[i];
        m_points.Truncate(kept);
    }
}

void aiNS_RECORD::Refresh(aiNS_POINT& point) const
{
    // If the node no longer exists, the point keeps its last position.
    if (const navNODE* node = navGetNodeById(point.waypointId))
        node->GetCenter(point.position);
}

void aiNS_RECORD::RemoveNear(const m3dV& position)
{
    for (int32_t i = m_points.Count() - 1; i >= 0; --i) {
        // The position may be old or not yet filled in, so it is updated before measuring.
        Refresh(m_points[i]);
        const float dx = m_points[i].position.x - position.x;
        const float dz = m_points[i].position.z - position.z;
        // Height is left out: a point directly above or below the position counts as near.
        if (std::sqrt(dx * dx + dz * dz) < aiNS_NEAR_DISTANCE)
            m_points.Erase(i);
    }
}

void aiNS_RECORD::RefreshKind(int32_t kind)
{
    if (!navGetSystemById(m_navSystem))
        return;
    for (aiNS_POINT& point : m_points)
        if (point.kind == kind)
            Refresh(point);
}

bool aiNS_RECORD::HasPositivePoint() const
{
    for (const aiNS_POINT& point : m_points)
        if (point.kind > 0)
            return true;
    return false;
}

bool aiNS_RECORD::HasGathered(uint16_t id) const
{
    for (const aiNS_POINT& point : m_points)
        if (point.kind == aiNS_KIND_GATHERED && point.waypointId == id)
            return true;
    return false;
}

void aiNS_RECORD::GatherAround(const m3dV& position)
{
    const navSYSTEM* system = navGetSystemById(m_navSystem);
    if (!system)
        return;
    // Takes a copy, so another search cannot change the ids during the loops below.
    const dsVECTOR<uint16_t> ids = navCollectWaypoints(system->Graph(), position);
    bool known = true;
    for (uint16_t id : ids)
        if (!HasGathered(id)) {
            known = false;
            break;
        }
    // The old points stay when they cover all the ids found. With 5, 7 and 9 gathered, finding 5
    // and 7 changes nothing, while finding 5 and 11 replaces all three with 5 and 11. Finding
    // nothing also keeps the old points.
    if (known)
        return;
    RemoveKind(aiNS_KIND_GATHERED);
    for (uint16_t id : ids) {
        aiNS_POINT point;
        point.kind = aiNS_KIND_GATHERED;
        point.waypointId = id;
        AddPoint(point);
    }
}

void aiNS_RECORD::SeedRandom()
{
    if (!m_points.IsEmpty())
        return;
    const navSYSTEM* system = navGetSystemById(m_navSystem);
    if (!system)
        return;
    const navGRAPH& graph = system->Graph();
    const int32_t count = graph.RealCount();
    // At least two nodes are needed for the random range below to be above zero.
    if (count < 2)
        return;
    m3dRAND& random = m3dGlobalRand();
    for (int32_t i = 0; i < std::min(count, aiNS_SEED_COUNT); ++i) {
        const int32_t r = random.NextIndex(count - 1);
        const navGRAPH_ENTRY* entry = graph.EntryAt(r);
        // A draw that hits a removed node is not repeated, so fewer points than aiNS_SEED_COUNT
        // may be added. Draws are independent, so one waypoint can appear twice.
        if (!entry || graph.IsRemoved(r))
            continue;
        aiNS_POINT point;
        point.kind = aiNS_KIND_RANDOM;
        point.waypointId = entry->nodeId;
        AddPoint(point);
    }
}

bool aiNS_RECORD::SelectBest(dsVECTOR<uint16_t>& ids, m3dV& position)
{
    if (m_points.IsEmpty())
        return false;
    int32_t best = 0;
    for (const aiNS_POINT& point : m_points)
        best = std::max(best, point.kind);
    // Kinds 2, 6 and 8 share their rank with the kind just below. With kinds 1, 5 and 6 present,
    // the best drops from 6 to 5 and the points of kinds 5 and 6 are both chosen.
    if (best == 2 || best == 6 || best == 8)
        --best;
    for (aiNS_POINT& point : m_points)
        if (point.kind >= best) {
            // Ids are appended to what the caller's list already holds, and the position ends up
            // as that of the last point chosen.
            ids.Push(point.waypointId);
            Refresh(point);
            position = point.position;
        }
    return true;
}

// --- the table ----------------------------------------------------------------------------

aiNS_RECORD* aiNS_RECORD_TABLE::Find(int16_t navSystem)
{
    for (aiNS_RECORD& record : m_records)
        if (record.GetNavSystem() == navSystem)
            return &record;
    return nullptr;
}

aiNS_RECORD& aiNS_RECORD_TABLE::Get(int16_t navSystem)
{
    // Looking first keeps to one record per system and leaves an existing record's points and
    // countdown alone.
    if (aiNS_RECORD* record = Find(navSystem))
        return *record;
    aiNS_RECORD& record = m_records.PushDefault();
    record.Init(navSystem);
    return record;
}

aiNS_RECORD_TABLE& aiGetNsRecords()
{
    // Built on the first call and shared by all callers from then on.
    static aiNS_RECORD_TABLE table;
    return table;
}
