/*
 * Fills a candidate set's buffer with priced nodes in ascending cost and copies the front of it
 * out. navSearchNodes picks one of two routes: a full pass that prices the usable candidates and
 * then sorts, or a walk of a k-d tree that keeps just the best maxCount entries in order as it
 * goes. Both leave a sorted buffer, so the copying loop does not depend on the route. The tree
 * lives in the set and outlasts a search, and ReadyIndex decides whether it still matches. The
 * curve costs and node filters at the end do not touch that state.
 */
#include "engine/nav/nav_node_search.h"

#include <algorithm>
#include <cmath>

#include "engine/nav/nav_manager.h"

namespace {

// A range of up to 8 points stays a leaf; 9 points split into 4 and 5, so neither half is ever
// empty.
constexpr int32_t kIndexLeafSize = 8;
// Above this many wanted the full pass serves (the index keeps the best in
// an ordered list).
constexpr int32_t kIndexMaxCount = 64;

float IndexAxis(const m3dV& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Returns the slot of the new node. The slot is taken before the children are built, so the root
// is node 0, where the search starts. The node is filled in a local and stored last, because the
// recursive calls push to the same vector and may move its storage.
int32_t BuildIndexNode(navCANDIDATE_INDEX& index, int32_t first, int32_t end)
{
    const int32_t at = index.nodes.Count();
    index.nodes.PushDefault();
    navCANDIDATE_INDEX::NODE node;
    node.first = first;
    node.end = end;
    if (end - first > kIndexLeafSize) {
        m3dV lo = index.points[first].at, hi = lo;
        for (int32_t i = first + 1; i < end; ++i) {
            const m3dV& p = index.points[i].at;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const m3dV size = hi - lo;
        // The widest axis is split, ties going to x, then y: a size of (4, 9, 9) gives axis 1.
        const int32_t axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        const int32_t mid = first + (end - first) / 2;
        navCANDIDATE_INDEX::POINT* points = index.points.Data();
        // Only a partition is needed, not a full sort: nothing left of mid is above the split
        // value and nothing from mid on is below it. Points equal to the split can land on both
        // sides, which the search has to allow for. Splitting by count ends the recursion even
        // when all points coincide.
        std::nth_element(points + first, points + mid, points + end,
                         [axis](const navCANDIDATE_INDEX::POINT& a, const navCANDIDATE_INDEX::POINT& b) {
                             return IndexAxis(a.at, axis) < IndexAxis(b.at, axis);
                         });
        node.axis = axis;
        node.split = IndexAxis(points[mid].at, axis);
        node.left = BuildIndexNode(index, first, mid);
        node.right = BuildIndexNode(index, mid, end);
    }
    index.nodes[at] = node;
    return at;
}

// True when the set's index may answer: the candidates (by the set's change
// count) and the places are those of the previous search (then the index is made if it is not yet),
// else the state is remembered for the next search and the full pass runs.
bool ReadyIndex(navMANAGER& manager, navCANDIDATE_SET& set)
{
    navCANDIDATE_INDEX& index = set.index;
    // With nothing changing between them, the first search records this state and takes the full
    // pass, the second builds the tree and uses it, and the third finds it built. A mismatch in
    // any of the three values starts that over.
    if (index.manager == &manager && index.stamp == navPlacementStamp() && index.changes == set.Changes()) {
        if (index.built)
            return true;
    } else {
        index.manager = &manager;
        index.stamp = navPlacementStamp();
        index.changes = set.Changes();
        index.built = false;
        return false;
    }
    // Unchanged over two searches: worth an index.
    index.points.Clear();
    index.nodes.Clear();
    index.loose.Clear();
    for (int32_t i = 0; i < set.Candidates().Count(); ++i) {
        const navNODE* node = manager.GetWaypointAt(set.Candidates()[i].node);
        if (!node)
            continue;
        const navSHAPE* shape = node->GetShape();
        // Only tracked shapes of the two fixed kinds, neither object-bound nor compound, go into
        // the tree, because their centres are cached here. The others go to the loose list and
        // have their centre read at each search.
        if (!shape->IsTracked() || shape->IsObjectBound() || shape->IsCompound() ||
            (shape->GetKind() != navSHAPE_KIND_FIXED && shape->GetKind() != navSHAPE_KIND_FIXED_VALUE)) {
            index.loose.Push(i);
            continue;
        }
        navCANDIDATE_INDEX::POINT point;
        node->GetCenter(point.at);
        point.candidate = i;
        index.points.Push(point);
    }
    if (!index.points.IsEmpty())
        BuildIndexNode(index, 0, index.points.Count());
    index.built = true;
    return true;
}

// The k cheapest of the search by (cost, candidate), ascending, in the
// set's buffer.
class INDEX_SEARCH {
public:
    INDEX_SEARCH(navMANAGER& manager, navCANDIDATE_SET& set, navNODE_VISITOR& visitor, const m3dV& point, float maxCost,
                 int32_t maxCount, uint32_t excluded)
        : m_manager(manager), m_set(set), m_visitor(visitor), m_point(point), m_maxCost(maxCost), m_maxCount(maxCount),
          m_excluded(excluded)
    {
    }

    // The loose candidates go first: whatever they put in the buffer can already tighten Bound
    // before the tree is walked.
    void Run()
    {
        m_set.buffer.Clear();
        for (const int32_t candidate : m_set.index.loose) {
            const navNODE* node = Usable(candidate);
            if (!node)
                continue;
            m3dV centre;
            node->GetCenter(centre);
            Offer(m_visitor.Cost(*node, centre, m_set.Candidates()[candidate].node), candidate);
        }
        if (!m_set.index.nodes.IsEmpty())
            Visit(0);
    }

private:
    // The cost a newcomer may not exceed. With maxCount 2 and maxCost 100, a buffer holding 9
    // gives 100, and one holding 9 and 25 gives 25. Last needs a non-empty buffer, which holds
    // because navSearchNodes requires maxCount above 0.
    float Bound() const { return m_set.buffer.Count() < m_maxCount ? m_maxCost : m_set.buffer.Last().cost; }

    // Applies the same tests as navFillCandidates; the two must stay in step, or the result would
    // depend on which route ran. Flags and activity are read now rather than stored in the index,
    // so changing them on a node needs no rebuild.
    const navNODE* Usable(int32_t candidate)
    {
        const navSEARCH_CANDIDATE& c = m_set.Candidates()[candidate];
        if (c.flags & navCANDIDATE_EXCLUDED)
            return nullptr;
        const navNODE* node = m_manager.GetWaypointAt(c.node);
        if (!node || (node->flags & m_excluded))
            return nullptr;
        if ((node->flags & navNODE_OBJECT_BOUND) && !node->IsActive())
            return nullptr;
        if (m_visitor.Reject(*node, candidate))
            return nullptr;
        return node;
    }

    void Offer(float cost, int32_t candidate)
    {
        // Written as a negation so that a NaN cost is dropped too.
        if (!(cost <= m_maxCost))
            return;
        dsVECTOR<navSEARCH_ENTRY>& best = m_set.buffer;
        const auto before = [](float cost, int32_t candidate, const navSEARCH_ENTRY& e) {
            return cost < e.cost || (cost == e.cost && candidate < e.candidate);
        };
        // A full list gives up its last entry only to one that comes before it by cost, then
        // candidate index, so the buffer never exceeds maxCount.
        if (best.Count() == m_maxCount) {
            if (!before(cost, candidate, best.Last()))
                return;
            best.Pop();
        }
        int32_t at = best.Count();
        best.Push(navSEARCH_ENTRY{cost, candidate});
        // Shifts larger entries up to open the place. With maxCount 3 and costs 4, 9, 16, offering
        // 5 drops 16, moves 9 up and leaves 4, 5, 9.
        while (at > 0 && before(cost, candidate, best[at - 1])) {
            best[at] = best[at - 1];
            --at;
        }
        best[at] = navSEARCH_ENTRY{cost, candidate};
    }

    void Visit(int32_t at)
    {
        const navCANDIDATE_INDEX::NODE& node = m_set.index.nodes[at];
        if (node.axis < 0) {
            for (int32_t i = node.first; i < node.end; ++i) {
                const navCANDIDATE_INDEX::POINT& p = m_set.index.points[i];
                const float d = (p.at - m_point).LengthSq();
                // A point exactly at the bound still goes on, since a lower candidate index can
                // win the tie. This test comes before Usable to spare the node lookup and the
                // visitor call.
                if (d > Bound())
                    continue;
                if (const navNODE* found = Usable(p.candidate))
                    Offer(m_visitor.Cost(*found, p.at, m_set.Candidates()[p.candidate].node), p.candidate);
            }
            return;
        }
        const float diff = IndexAxis(m_point, node.axis) - node.split;
        const int32_t nearer = diff < 0.0f ? node.left : node.right;
        const int32_t farther = diff < 0.0f ? node.right : node.left;
        Visit(nearer);
        // The squared distance to the splitting plane is the least any point beyond it can cost.
        // With diff -3 the far side costs at least 9: it is skipped at a bound of 4 but visited at
        // 9, where a tie may win. Bound is read after the nearer side, which may have lowered it.
        if (diff * diff <= Bound())
            Visit(farther);
    }

    navMANAGER& m_manager;
    navCANDIDATE_SET& m_set;
    navNODE_VISITOR& m_visitor;
    const m3dV m_point;
    const float m_maxCost;
    const int32_t m_maxCount;
    const uint32_t m_excluded;
};

}   // namespace

void navSortSearchEntries(dsVECTOR<navSEARCH_ENTRY>& entries)
{
    if (entries.Count() <= navSEARCH_INSERTION_LIMIT) {
        navSortByCost(entries);
        return;
    }
    // Equal costs in candidate order, as the insertion sort leaves entries
    // pushed in that order and as the index hands them out.
    navSEARCH_ENTRY* first = entries.Data();
    navSEARCH_ENTRY* last = first + entries.Count();
    const auto before = [](const navSEARCH_ENTRY& a, const navSEARCH_ENTRY& b) {
        return a.cost < b.cost || (a.cost == b.cost && a.candidate < b.candidate);
    };
    // A heap sort does not keep equal elements in their order, so the comparison itself includes
    // the candidate index.
    std::make_heap(first, last, before);
    std::sort_heap(first, last, before);
    // A NaN cost defeats the ordering and shows up here as a failed comparison. Entries from
    // navFillCandidates hold none, as its cost test drops them.
    for (int32_t i = 1; i < entries.Count(); ++i)
        if (!(entries[i - 1].cost <= entries[i].cost)) {
            navSortByCost(entries);
            return;
        }
}

void navCANDIDATE_SET::UseWaypoints(navMANAGER& manager)
{
    navSEARCH_WAYPOINT_ITERATOR it(manager);
    int32_t k = 0;
    // Compares the list with the table in step, without changing anything. Both must run out
    // together: a longer table breaks the loop early, and a longer list leaves k short of the
    // count.
    for (it.Begin(); !it.IsEnd(); it.Advance(), ++k)
        if (k >= m_candidates.Count() || m_candidates[k].node != it.Index() || m_candidates[k].flags != 0)
            break;
    if (it.IsEnd() && k == m_candidates.Count())
        return;
    m_candidates.Clear();
    for (it.Begin(); !it.IsEnd(); it.Advance())
        m_candidates.Push(navSEARCH_CANDIDATE{0, int16_t(it.Index())});
    ++m_changes;
}

void navFillCandidates(navMANAGER& manager, navCANDIDATE_SET& set, navNODE_VISITOR& visitor, float maxCost,
                       uint32_t exclusion)
{
    set.buffer.Clear();
    set.buffer.Reserve(set.Candidates().Count());
    // The caller can add exclusions but cannot lift the fixed ones.
    const uint32_t excluded = exclusion | navSEARCH_ALWAYS_EXCLUDED;
    for (int32_t i = 0; i < set.Candidates().Count(); ++i) {
        const navSEARCH_CANDIDATE& candidate = set.Candidates()[i];
        if (candidate.flags & navCANDIDATE_EXCLUDED)
            continue;
        const navNODE* node = manager.GetWaypointAt(candidate.node);
        if (!node || (node->flags & excluded))
            continue;
        if ((node->flags & navNODE_OBJECT_BOUND) && !node->IsActive())
            continue;
        // Reject receives the index into the candidates, while Cost below receives the waypoint
        // id.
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
    const m3dV* point = visitor.DistancePoint();
    // A NaN in the point or in maxCost would make the tree's pruning comparisons meaningless, so
    // such searches take the full pass. ReadyIndex stands last because it changes the remembered
    // state; a search ruled out earlier leaves that state alone.
    const bool indexed = point && std::isfinite(point->x) && std::isfinite(point->y) && std::isfinite(point->z) &&
                         !std::isnan(maxCost) && maxCount > 0 && maxCount <= kIndexMaxCount && ReadyIndex(manager, set);
    if (indexed)
        INDEX_SEARCH(manager, set, visitor, *point, maxCost, maxCount, exclusion | navSEARCH_ALWAYS_EXCLUDED).Run();
    else
        navFillCandidates(manager, set, visitor, maxCost, exclusion);
    // A zero or negative maxCount makes the loop run no times, and 0 is returned.
    const int32_t limit = std::min(maxCount, set.buffer.Count());
    int32_t added = 0;
    for (int32_t i = 0; i < limit; ++i) {
        const navSEARCH_ENTRY& entry = set.buffer[i];
        if (entry.cost > maxCost)
            break;
        const int16_t id = set.Candidates()[entry.candidate].node;
        out.Push(navNODE_COST{manager.GetWaypointAt(id) ? id : int16_t(-1), entry.cost});
        ++added;
    }
    return added;
}

float navPOINT_DISTANCE_CURVE::operator()(const m3dV& at) const
{
    const float squared = (at - point).LengthSq();
    // Without a curve the cost is the squared distance, not the distance.
    return curve ? curve->Evaluate(squared) : squared;
}

float navDIRECTION_CURVE::operator()(const m3dV& at) const
{
    m3dV way = at - origin;
    // Normalize changes way in place and must run before the angle is taken. At the origin the
    // curve is still evaluated, at angle 0.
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
        // Values carry over and only the positions change: key times 0, 2, 5 become 0, 4, 25.
        // Squaring keeps the keys ascending only for times of zero or more.
        out.SetKey(i, x * x, y);
    }
}

bool navANY_FILTER::Accept(const navNODE& node) const
{
    // Null entries are skipped, and the first filter that accepts ends the loop.
    for (const navNODE_FILTER* filter : filters)
        if (filter && filter->Accept(node))
            return true;
    return false;
}

// The kind test runs only when no mask bit matches; a zero mask without a kind test accepts
// nothing.
bool navFLAG_FILTER::Accept(const navNODE& node) const { return (node.flags & m_mask) || (m_kind && m_kind(node)); }

bool navGRAPH_FLAG_FILTER::Accept(const navNODE& node) const
{
    const int32_t id = m_manager.GetNodeId(&node);
    if (id < 0)
        return false;
    bool held = false;
    // Stops at the first system holding the id; one is enough.
    for (int32_t i = 0; i < m_manager.SystemCount() && !held; ++i)
        held = m_manager.GetSystemAt(i)->Graph().FindById(id) >= 0;
    return held && navFLAG_FILTER::Accept(node);
}
