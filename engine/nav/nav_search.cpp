#include <cstring>

#include "engine/ds/ds_hash_map.h"
#include "engine/nav/nav_query.h"

namespace {

// The candidate sort by local index: an exchange sort, which the short
// lists of a query need no more than.
void SortByLocal(dsVECTOR<navQUERY_TARGET>& targets)
{
    for (int32_t i = 0; i < targets.Count(); ++i)
        for (int32_t j = i + 1; j < targets.Count(); ++j)
            if (targets[j].local < targets[i].local) {
                const navQUERY_TARGET t = targets[i];
                targets[i] = targets[j];
                targets[j] = t;
            }
}

}   // namespace

// --- policies ------------------------------------------------------------------------

navUNIT_COST::navUNIT_COST(const navUNIT* unit, const navGRAPH* graph)
    : m_graph(graph), m_config(unit ? unit->GetNavConfig() : nullptr)
{
}

const navEDGE* navUNIT_COST::Lookup(int32_t from, int32_t to) const
{
    if (!m_graph)
        return nullptr;
    const navEDGE* edge = nullptr;
    if (m_graph->IsVirtual(from)) {
        m_cachedFrom = m_cachedTo = m_cachedPos = -1;
        edge = m_graph->FindEdge(from, to);
    } else if (from == m_cachedFrom && to == m_cachedTo) {
        edge = &m_graph->EntryAt(from)->edges[m_cachedPos];
    } else {
        const navGRAPH_ENTRY* entry = m_graph->EntryAt(from);
        int32_t at = -1;
        if (entry && from == m_cachedFrom)
            for (int32_t k = m_cachedPos + 1; k < entry->edges.Count() && at < 0; ++k)
                if (entry->edges[k].target == to)
                    at = k;
        if (at < 0 && entry)
            for (int32_t k = 0; k < entry->edges.Count() && at < 0; ++k)
                if (entry->edges[k].target == to)
                    at = k;
        m_cachedFrom = int16_t(at >= 0 ? from : -1);
        m_cachedTo = int16_t(at >= 0 ? to : -1);
        m_cachedPos = int16_t(at);
        edge = at >= 0 ? &entry->edges[at] : nullptr;
    }
    return edge && (edge->word & navEDGE_OPEN) ? edge : nullptr;
}

bool navUNIT_COST::AcceptEdge(int32_t from, int32_t to) const
{
    if (!m_config || (m_config->allowSmartLinks && m_config->allowFlag1Links))
        return true;
    const navEDGE* edge = Lookup(from, to);
    if (!edge || !edge->data)
        return true;
    if (!m_config->allowSmartLinks && !edge->data->smtObjName.IsEmpty())
        return false;
    return m_config->allowFlag1Links || !(edge->data->flags & navEDGE_LINK_GROUP);
}

float navUNIT_COST::EdgeCost(int32_t from, int32_t to, float cost) const
{
    if (!m_config)
        return cost;
    const navEDGE* edge = Lookup(from, to);
    if (!edge)
        return cost;
    float sum = cost + m_config->weights[navEdgeUses(edge->word)];
    if (edge->data) {
        sum *= edge->data->lenMul;
        if (edge->data->flags & navEDGE_CONTACT)
            sum *= 0.9f;
    }
    return sum;
}

navGOAL_MASKED::navGOAL_MASKED(uint16_t edgeMask, uint32_t nodeMask, int32_t groupId, navCOST* cost)
    : m_edgeMask(edgeMask), m_nodeMask(nodeMask), m_groupId(groupId), m_cost(cost ? cost : new navCOST())
{
}

navGOAL_CANDIDATES::navGOAL_CANDIDATES(uint16_t edgeMask, uint32_t nodeMask, int32_t groupId, navCOST* cost,
                                       dsVECTOR<navQUERY_TARGET>* targets)
    : navGOAL_MASKED(edgeMask, nodeMask, groupId, cost), m_targets(targets)
{
    if (m_targets)
        SortByLocal(*m_targets);
}

const navQUERY_TARGET* navGOAL_CANDIDATES::Find(int32_t local) const
{
    if (!m_targets)
        return nullptr;
    int32_t lo = 0, hi = m_targets->Count();
    while (lo != hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t key = (*m_targets)[mid].local;
        if (key < local)
            lo = mid + 1;
        else if (key == local)
            return &(*m_targets)[mid];
        else
            hi = mid;
    }
    return nullptr;
}

bool navGOAL_CANDIDATES::IsGoal(int32_t node, float cost) const
{
    (void)cost;
    return Find(node) != nullptr;
}

float navGOAL_CANDIDATES::EdgeCost(int32_t from, int32_t to, float cost) const
{
    const float c = navGOAL_MASKED::EdgeCost(from, to, cost);
    const navQUERY_TARGET* target = Find(to);
    if (!target)
        return c;
    float penalty = target->extraCost;
    if (penalty < 40.0f)
        penalty *= 0.01f;
    else if (penalty < 80.0f)
        penalty *= 0.5f;
    float value = 0.0f;
    static_assert(sizeof(value) == sizeof(target->value));
    std::memcpy(&value, &target->value, sizeof(value));
    return c + penalty + value;
}

// --- the search ----------------------------------------------------------------------

navOPEN_SET& navGetOpenSet()
{
    static navOPEN_SET* set = new navOPEN_SET();
    return *set;
}

int32_t navSearch(navGRAPH& graph, int32_t start, const navGOAL& goal)
{
    graph.Prepare(goal.GetNodeMask(), goal.GetGroupId());
    navEDGE_ITERATOR it(&graph, goal.GetEdgeMask());
    return navRunSearch(graph, it, start, goal);
}
