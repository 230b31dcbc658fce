// Vertex groups by a sweep along x: the positions are sorted by x, and each
// vertex is compared only with the following ones whose x lies within the
// tolerance; near pairs are joined in a disjoint-set forest.
#include "engine/col/cgm_search_vlist.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Root of a vertex in the forest, halving the path on the way.
int32_t SearchVlistFind(std::vector<int32_t>& parent, int32_t v)
{
    while (parent[size_t(v)] != v) {
        parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
        v = parent[size_t(v)];
    }
    return v;
}

bool SearchVlistNear(const m3dV& a, const m3dV& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

}   // namespace

void cgmSEARCH_VLIST::Build(const m3dV* positions, int32_t count, float tolerance)
{
    m_group.Clear();
    m_groupSize.Clear();
    m_largest = 0;
    if (!positions || count < 1)
        return;
    if (!(tolerance > 0.0f))
        tolerance = 0.0f;

    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        order[size_t(i)] = i;
    // Positions that are not numbers sort last and join nothing (every
    // comparison with them fails).
    std::stable_sort(order.begin(), order.end(), [positions](int32_t a, int32_t b) {
        const float xa = positions[a].x, xb = positions[b].x;
        if (std::isnan(xa) || std::isnan(xb))
            return !std::isnan(xa) && std::isnan(xb);
        return xa < xb;
    });

    std::vector<int32_t> parent(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        parent[size_t(i)] = i;
    for (size_t i = 0; i < order.size(); ++i) {
        const m3dV& a = positions[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const m3dV& b = positions[order[j]];
            if (!(b.x - a.x <= tolerance))
                break;
            if (!SearchVlistNear(a, b, tolerance))
                continue;
            const int32_t ra = SearchVlistFind(parent, order[i]), rb = SearchVlistFind(parent, order[j]);
            if (ra != rb)
                parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
        }
    }

    // Number the groups in the order of their first vertex: a root is the
    // smallest index of its group, so it is met before any other member.
    m_group.Resize(count);
    for (int32_t v = 0; v < count; ++v) {
        const int32_t root = SearchVlistFind(parent, v);
        if (root == v) {
            m_group[v] = m_groupSize.Count();
            m_groupSize.Push(0);
        } else {
            m_group[v] = m_group[root];
        }
        const int32_t size = ++m_groupSize[m_group[v]];
        m_largest = std::max(m_largest, size);
    }
}

int32_t cgmSEARCH_VLIST::GetGroup(int32_t vertex) const
{
    return vertex >= 0 && vertex < m_group.Count() ? m_group[vertex] : -1;
}

int32_t cgmSEARCH_VLIST::GetGroupSize(int32_t group) const
{
    return group >= 0 && group < m_groupSize.Count() ? m_groupSize[group] : 0;
}
