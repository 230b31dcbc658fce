#include "engine/nav/nav_node_search.h"

#include <algorithm>

#include "engine/nav/nav_manager.h"

void navSortSearchEntries(dsVECTOR<navSEARCH_ENTRY>& entries) { navSortByCost(entries); }

void navFillCandidates(navMANAGER& manager, navCANDIDATE_SET& set, navNODE_VISITOR& visitor, float maxCost,
                       uint32_t exclusion)
{
    set.buffer.Clear();
    set.buffer.Reserve(set.candidates.Count());
    const uint32_t excluded = exclusion | navSEARCH_ALWAYS_EXCLUDED;
    for (int32_t i = 0; i < set.candidates.Count(); ++i) {
        const navSEARCH_CANDIDATE& candidate = set.candidates[i];
        if (candidate.flags & navCANDIDATE_EXCLUDED)
            continue;
        const navNODE* node = manager.GetWaypointAt(candidate.node);
        if (!node || (node->flags & excluded))
            continue;
        if ((node->flags & navNODE_OBJECT_BOUND) && !node->IsActive())
            continue;
        if (visitor.Reject(*node, i))
            continue;
        m3dV centre;
        node->GetCenter(centre);
        const float cost = visitor.Cost(*node, centre, candidate.node);
        if (cost <= maxCost)
            set.buffer.Push(navSEARCH_ENTRY{cost, i});
    }
    navSortSearchEntries(set.buffer);
}

int32_t navSearchNodes(navMANAGER& manager, navCANDIDATE_SET& set, navNODE_VISITOR& visitor, float maxCost,
                       int32_t maxCount, dsVECTOR<navNODE_COST>& out, uint32_t exclusion)
{
    navFillCandidates(manager, set, visitor, maxCost, exclusion);
    const int32_t limit = std::min(maxCount, set.buffer.Count());
    int32_t added = 0;
    for (int32_t i = 0; i < limit; ++i) {
        const navSEARCH_ENTRY& entry = set.buffer[i];
        if (entry.cost > maxCost)
            break;
        const int16_t id = set.candidates[entry.candidate].node;
        out.Push(navNODE_COST{manager.GetWaypointAt(id) ? id : int16_t(-1), entry.cost});
        ++added;
    }
    return added;
}

float navPOINT_DISTANCE_CURVE::operator()(const m3dV& at) const
{
    const float squared = (at - point).LengthSq();
    return curve ? curve->Evaluate(squared) : squared;
}

float navDIRECTION_CURVE::operator()(const m3dV& at) const
{
    m3dV way = at - origin;
    const float angle = way.Normalize() ? m3dV::AngleUnitDeg(direction, way) : 0.0f;
    return curve ? curve->Evaluate(angle) : angle;
}

void navSquaredDistanceCurve(const m3dSPL_LINEAR1D& source, m3dSPL_LINEAR1D& out)
{
    const int32_t n = source.GetKeyCount();
    out.SetKeyCount(n);
    for (int32_t i = 0; i < n; ++i) {
        const float x = source.GetKeyTime(i);
        float y = 0.0f;
        source.GetKeyValue(i, &y);
        out.SetKey(i, x * x, y);
    }
}

bool navANY_FILTER::Accept(const navNODE& node) const
{
    for (const navNODE_FILTER* filter : filters)
        if (filter && filter->Accept(node))
            return true;
    return false;
}

bool navFLAG_FILTER::Accept(const navNODE& node) const { return (node.flags & m_mask) || (m_kind && m_kind(node)); }

bool navGRAPH_FLAG_FILTER::Accept(const navNODE& node) const
{
    const int32_t id = m_manager.GetNodeId(&node);
    if (id < 0)
        return false;
    bool held = false;
    for (int32_t i = 0; i < m_manager.SystemCount() && !held; ++i)
        held = m_manager.GetSystemAt(i)->Graph().FindById(id) >= 0;
    return held && navFLAG_FILTER::Accept(node);
}
