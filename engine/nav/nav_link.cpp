/*
 * Joins a node of a navigation graph to nodes near it, and turns a finished search's predecessor
 * chain into path points. navLinkNode is the centre: it refills graph.candidates by a region
 * query, tries an untested join to a very near linked node, and failing that tests every node of a
 * small graph or the nearest few of a larger one. The virtual start and end nodes are moved and
 * detached before they are linked, so edges of an earlier query do not remain. After the search
 * navBuildPath walks back from the end, and navFinishPath may then replace the last point. The
 * candidate list and the scratch node are shared, so each use overwrites the one before.
 */
#include "engine/nav/nav_link.h"

#include <cstring>
#include <utility>

#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_sight.h"
#include "engine/nav/nav_system.h"

namespace {

// The margin keeps a node at exactly the round distance inside: at 10 its squared distance is 100,
// and the squared limit lies just above that.
constexpr float kLinkLimit = 10.000001f;
constexpr float kDomainLinkLimit = 30.000002f;
// Compared with the candidates' squared distances, not with plain ones.
constexpr float kNearJoinSq = 1.0f;
constexpr int32_t kNearestCandidates = 15;
constexpr int32_t kNearestLinks = 4;
constexpr int32_t kLinkToAllBelow = 10;

// The scratch node of path building, made once (main thread only).
navNODE& ScratchNode()
{
    static navNODE* node = new navNODE();
    return *node;
}

m3dV PlaceOf(const navNODE& node)
{
    m3dV c;
    node.GetCenter(c);
    return c;
}

// A node without edges is not worth joining to, as a search could go nowhere from it. A real node
// answers from its own edge list, a virtual one has its neighbours gathered.
bool HasEdges(const navGRAPH& graph, int32_t i)
{
    if (graph.IsReal(i))
        return !graph.EntryAt(i)->edges.IsEmpty();
    dsVECTOR<int16_t> out;
    return graph.IsVirtual(i) && graph.NeighbourList(i, out) > 0;
}

// Edges are directed, so joining two nodes takes one edge each way.
void LinkBoth(navGRAPH& graph, int32_t a, int32_t b)
{
    graph.AddEdge(a, b, 0);
    graph.AddEdge(b, a, 0);
}

// The test wrapper: usable under the rule, then the caller's test with the
// node's offset cleared and flag 0x800 set when the mask lacks 0x2.
bool Accepts(const navGRAPH& graph, navNODE& node, const m3dV& point, uint32_t nodeMask, int32_t groupId,
             navLINK_TEST test, void* context)
{
    if (!graph.IsNodeUsable(node, nodeMask, groupId))
        return false;
    if (!test)
        return true;
    // The node is altered just for the length of the test. Flag and offset are both left cleared
    // afterwards, whatever they held on entry.
    node.offset = {0.0f, 0.0f, 0.0f};
    if (!(nodeMask & navNODE_BLOCKED_A))
        node.flags |= navNODE_NO_SECOND_STAGE;
    else
        node.flags &= ~navNODE_NO_SECOND_STAGE;
    const bool ok = test(node, point, context);
    node.flags &= ~navNODE_NO_SECOND_STAGE;
    node.offset = {0.0f, 0.0f, 0.0f};
    return ok;
}

}   // namespace

void aiGraphRegionQuery(navGRAPH& graph, const m3dV& point, float limitSq, uint32_t nodeMask, int32_t groupId)
{
    graph.candidates.Clear();
    // The loop stops at the real nodes, so the virtual start and end never become candidates.
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = graph.IsRemoved(i) ? nullptr : graph.NodeAt(i);
        if (!node || !graph.IsNodeUsable(*node, nodeMask, groupId))
            continue;
        const float d = node->DistanceSqTo(point);
        if (d > limitSq)
            continue;
        navGRAPH_CANDIDATE c;
        c.distance = d;
        c.local = int16_t(i);
        int32_t at = graph.candidates.Count();
        // Passes over farther entries only, so equal distances keep index order: with 1, 4, 9 in
        // the list, a new 4 goes in at place 2, behind the earlier 4.
        while (at > 0 && graph.candidates[at - 1].distance > d)
            --at;
        graph.candidates.Insert(at, c);
    }
}

void aiFindNearestNodes(const navGRAPH& graph, const m3dV& position, const m3dSPL_LINEAR1D& curve, float radius,
                        int32_t maxCount, dsVECTOR<navNEAREST>& out)
{
    out.Clear();
    for (int32_t i = 0; i < graph.RealCount(); ++i) {
        const navNODE* node = graph.IsRemoved(i) ? nullptr : graph.NodeAt(i);
        if (!node || !node->IsUsable(navDEFAULT_NODE_MASK))
            continue;
        const float score = curve.Evaluate(node->DistanceTo(position));
        // Written as a negated comparison so that a score that is not a number is refused too.
        if (!(score <= radius))
            continue;
        int32_t at = out.Count();
        while (at > 0 && out[at - 1].score > score)
            --at;
        // Worse than a full list already holds; with a maxCount of 0 this refuses every node.
        if (at >= maxCount)
            continue;
        navNEAREST r;
        r.local = int16_t(i);
        r.score = score;
        // The list may be one too long for a moment: with maxCount 3 and scores 10, 20, 30, a new
        // 15 goes in at place 1 and the 30 is cut off.
        out.Insert(at, r);
        if (out.Count() > maxCount)
            out.Truncate(maxCount);
    }
}

dsSTRING aiGetLinkGroupName(const navNODE& node)
{
    const dsSTRING name = node.GetName();
    const char* text = name.CStr();
    // A bar settles the result, so "a|b|c" gives "a|b", and a name whose only bar comes first
    // gives the empty string without a look at the mark.
    const char* bar = std::strrchr(text, '|');
    if (bar)
        return dsSTRING(text, int32_t(bar - text));
    const char* hsm = nullptr;
    // strstr finds the first match, so the search restarts one character further until the last
    // one is known. "gate_HSM_1" gives "gate".
    for (const char* p = std::strstr(text, "_HSM_"); p; p = std::strstr(p + 1, "_HSM_"))
        hsm = p;
    if (hsm && hsm > text)
        return dsSTRING(text, int32_t(hsm - text));
    return dsSTRING();
}

float aiNodeProximityPenalty(const navNODE& node, const dsVECTOR<m3dV>& points)
{
    float sum = 0.0f;
    for (const m3dV& p : points) {
        // The small addend keeps the division below finite when the node lies on the point. At
        // distance 2 a point adds about 10 + 250 = 260, at distance 10 just 2.
        const float d = node.DistanceTo(p) + 0.000001f;
        sum += 20.0f / d;
        if (d < 7.0f)
            sum += (7.0f - d) * 50.0f;
    }
    return sum;
}

namespace {

bool JoinToNearNode(navGRAPH& graph, int32_t index, float radiusSq, uint32_t nodeMask, uint16_t edgeMask,
                    int32_t groupId)
{
    for (const navGRAPH_CANDIDATE& c : graph.candidates) {
        // Candidates are sorted nearest first, so the first one too far away ends the search.
        if (c.distance > radiusSq || c.distance > kNearJoinSq)
            return false;
        const navNODE* node = graph.NodeAt(c.local);
        if (!node || !graph.IsNodeUsable(*node, nodeMask, groupId) || c.local == index || !HasEdges(graph, c.local))
            continue;
        // The neighbours are gathered before any link is made, because linking adds to the edge
        // list the iterator walks. Left out are the node itself, nodes placed or marked as end,
        // and open edges that carry data.
        dsVECTOR<int16_t> neighbours;
        navEDGE_ITERATOR it(&graph, edgeMask);
        for (it.SetCurrent(c.local); !it.IsEnd(); it.Advance()) {
            const navEDGE* e = it.Edge();
            const int32_t n = navKeyTo(it.Key());
            if (n != index && !graph.IsEndPlacedOrMarked(n) && !((e->word & navEDGE_OPEN) && e->data))
                neighbours.Push(int16_t(n));
        }
        LinkBoth(graph, c.local, index);
        // A node placed or marked as end is joined alone; its neighbours are not taken over.
        if (graph.IsEndPlacedOrMarked(c.local))
            return true;
        for (int16_t n : neighbours)
            LinkBoth(graph, n, index);
        return true;
    }
    return false;
}

bool LinkToNearest(navGRAPH& graph, int32_t index, const m3dV& point, float radiusSq, float nearSq, uint32_t nodeMask,
                   int32_t groupId, navLINK_TEST test, void* context)
{
    int32_t links = 0;
    // Skipped and refused candidates count towards the 15 as well, so fewer than four links may
    // result even when farther nodes would pass.
    for (int32_t k = 0; k < graph.candidates.Count() && k < kNearestCandidates && links < kNearestLinks; ++k) {
        const navGRAPH_CANDIDATE c = graph.candidates[k];
        if (c.distance > radiusSq)
            break;
        if (graph.IsEndPlacedOrMarked(c.local) || c.local == index || !HasEdges(graph, c.local))
            continue;
        navNODE* node = graph.NodeAt(c.local);
        if (node && Accepts(graph, *node, point, nodeMask, groupId, test, context)) {
            LinkBoth(graph, c.local, index);
            ++links;
            // nearSq is a quarter of the squared limit, thus half the distance: with a limit of
            // 10, a link beyond 5 is the last one made. A refusal beyond 5 also ends the loop once
            // there is a link.
            if (c.distance > nearSq || (graph.searchFlags & navSEARCH_FIRST_LINK_ONLY))
                break;
        } else if (links > 0 && c.distance > nearSq) {
            break;
        }
    }
    return links > 0;
}

bool LinkToAll(navGRAPH& graph, int32_t index, const m3dV& point, uint32_t nodeMask, int32_t groupId, navLINK_TEST test,
               void* context)
{
    bool linked = false;
    // Runs over the graph itself rather than the candidates, so the link distance does not apply
    // here.
    for (int32_t i = 0; i < graph.NodeCount(); ++i) {
        if (i == index || graph.IsRemoved(i) || graph.IsEndPlacedOrMarked(i) || !HasEdges(graph, i))
            continue;
        navNODE* node = graph.NodeAt(i);
        if (node && Accepts(graph, *node, point, nodeMask, groupId, test, context)) {
            LinkBoth(graph, i, index);
            linked = true;
            if (graph.searchFlags & navSEARCH_FIRST_LINK_ONLY)
                break;
        } else {
            // A refused node loses edges it may still have to this one, so linking a real node
            // again drops joins that no longer pass.
            graph.RemoveEdge(i, index);
            graph.RemoveEdge(index, i);
        }
    }
    return linked;
}

}   // namespace

bool navLinkNode(navGRAPH& graph, int32_t index, int32_t groupId, uint32_t nodeMask, uint16_t edgeMask,
                 navLINK_TEST test, void* context, float radius)
{
    const navNODE* self = graph.NodeAt(index);
    if (graph.RealCount() <= 0 || !self)
        return false;
    float limit = graph.owner && graph.owner->isDomainSystem ? kDomainLinkLimit : kLinkLimit;
    // The radius can only widen the limit: with a base of 10, a radius of 4 still searches 10 and
    // a radius of 20 searches 20.
    if (radius > limit)
        limit = radius;
    const float limitSq = limit * limit, nearSq = limitSq * 0.25f;
    const m3dV point = PlaceOf(*self);
    aiGraphRegionQuery(graph, point, limitSq, nodeMask, groupId);
    // Has to follow the region query, whose candidates it reads. When it finds nothing to join,
    // the tested ways below take over.
    if (!(graph.searchFlags & navSEARCH_UNIT_LINKED) &&
        JoinToNearNode(graph, index, limitSq, nodeMask, edgeMask, groupId))
        return true;
    if (graph.RealCount() < kLinkToAllBelow)
        return LinkToAll(graph, index, point, nodeMask, groupId, test, context);
    return LinkToNearest(graph, index, point, limitSq, nearSq, nodeMask, groupId, test, context);
}

bool navSightLinkTest(const navNODE& node, const m3dV& point, void* context)
{
    return navSweepClearHalf(node, point, nullptr, static_cast<const cdtFILTER*>(context));
}

bool navLinkStartAt(navGRAPH& graph, const m3dV& position, int32_t groupId, uint32_t nodeMask, uint16_t edgeMask,
                    float radius, const cdtFILTER* filter)
{
    const int32_t start = graph.StartIndex();
    navNODE* node = graph.NodeAt(start);
    if (start < 0 || !node)
        return false;
    node->SetMatrixAtCenter(position);
    // Edges from the previous position must go before new ones are made, or the search could leave
    // by them.
    graph.DetachNode(start);
    // The context is a plain void pointer, so const is cast away here and restored in
    // navSightLinkTest.
    return navLinkNode(graph, start, groupId, nodeMask, edgeMask, navSightLinkTest, const_cast<cdtFILTER*>(filter),
                       radius);
}

void navPlaceEnd(navGRAPH& graph, const m3dV* position, int32_t targetLocal)
{
    const int32_t end = graph.EndIndex();
    navNODE* node = graph.NodeAt(end);
    if (end < 0 || !node)
        return;
    graph.DetachNode(end);
    // A position takes precedence over the target and leaves the end-placed flag as it stands.
    if (position) {
        node->SetMatrixAtCenter(*position);
        return;
    }
    const navNODE* target = graph.IsReal(targetLocal) ? graph.NodeAt(targetLocal) : nullptr;
    if (!target)
        return;
    node->SetMatrixAtCenter(PlaceOf(*target));
    // The end takes over the target's state: flagged when the target is placed or marked as end,
    // otherwise cleared.
    graph.ClearEndPlaced(end);
    if (graph.IsEndPlacedOrMarked(targetLocal))
        graph.EntryAt(end)->flags |= navENTRY_END_PLACED;
}

bool navLinkEnd(navGRAPH& graph, int32_t targetLocal, bool hasCandidates, int32_t groupId, uint16_t edgeMask,
                float radius, const cdtFILTER* filter)
{
    const int32_t end = graph.EndIndex();
    if (end < 0)
        return false;
    navGRAPH_ENTRY* entry = graph.EntryAt(end);
    if (targetLocal >= 0) {
        if (!graph.IsReal(targetLocal))
            return false;
        // A given target is joined without a sight test or a distance limit.
        LinkBoth(graph, targetLocal, end);
        entry->flags &= ~navENTRY_END_PLACED;
        if (graph.IsEndPlacedOrMarked(targetLocal))
            entry->flags |= navENTRY_END_PLACED;
        return true;
    }
    // With candidates no edge is made here; the end is only flagged as placed, and that counts as
    // success.
    if (hasCandidates) {
        entry->flags |= navENTRY_END_PLACED;
        return true;
    }
    entry->flags &= ~navENTRY_END_PLACED;
    return navLinkNode(graph, end, groupId, navDEFAULT_NODE_MASK, edgeMask, navSightLinkTest,
                       const_cast<cdtFILTER*>(filter), radius);
}

bool navBuildPath(navGRAPH& graph, int32_t endIndex, uint16_t edgeMask, uint32_t nodeMask, int32_t groupId,
                  const navUNIT_CONFIG* config, navPATH& path)
{
    // The 0x8000 test refuses a negative 16-bit index widened without its sign, such as -1
    // arriving as 65535. GetPrev comes last so that it is asked about a valid index; a negative
    // answer means the end has no predecessor.
    if (endIndex < 0 || (endIndex & 0x8000) || endIndex >= graph.NodeCount() || graph.GetPrev(endIndex) < 0) {
        path.Clear();
        return false;
    }
    // Predecessors only point at nodes the search closed before, so a chain
    // is at most the entry count long; the guard ends a looping one.
    int32_t length = 0;
    // The start has no predecessor and so is not counted: with 9 reached from 5, 5 from 2 and 2
    // from the start, the length is 3.
    for (int32_t cur = endIndex; graph.GetPrev(cur) >= 0 && length < graph.NodeCount(); cur = graph.GetPrev(cur))
        ++length;
    // The points are written from the end back, over the room of the
    // path's earlier points.
    path.Resize(length);
    const int16_t systemId = graph.owner ? graph.owner->id : int16_t(-1);
    int32_t cur = endIndex, prev = graph.GetPrev(cur);
    for (int32_t at = length - 1; at >= 0; --at) {
        // A missing node is replaced by the scratch node, and a virtual edge end is written as -1,
        // so a point names real local indices only.
        const navNODE* node = graph.NodeAt(cur);
        const navGRAPH_ENTRY* entry = std::as_const(graph).EntryAt(cur);
        path.SetFromNode(at, node ? *node : ScratchNode(), int16_t(entry->nodeId), 0, systemId,
                         int16_t(graph.IsVirtual(prev) ? -1 : prev), int16_t(graph.IsVirtual(cur) ? -1 : cur));
        navPATH_POINT& point = path.At(at);
        point.edgeMask = edgeMask;
        point.nodeMask = nodeMask;
        const navEDGE_DATA* data = graph.EdgeData(prev, cur);
        const bool special =
            data && (!data->smtObjName.IsEmpty() || (config && config->allowFlag1Links && (data->flags & 0x1)) ||
                     (config && config->allowFlag2Links && (data->flags & 0x2)));
        // A point reached over such an edge needs a reach above zero; one already set is kept.
        if (special && point.node.distReach <= 0.0f)
            point.node.distReach = 0.1f;
        cur = prev;
        prev = graph.GetPrev(prev);
    }
    // One point the group may not use discards the whole path; it is not shortened to the usable
    // part.
    if ((graph.searchFlags & navSEARCH_CHECK_OWNER) && path.HasPointUnusableBy(groupId)) {
        path.Clear();
        return false;
    }
    return !path.IsEmpty();
}

void navFinishPath(const navGRAPH& graph, int32_t targetLocal, navPATH& path)
{
    if (targetLocal < 0 || path.IsEmpty())
        return;
    const navNODE* target = graph.NodeAt(targetLocal);
    if (!target)
        return;
    navNODE& last = ScratchNode();
    path.GetPoint(path.Count() - 1, last);
    m3dV c;
    last.GetCenter(c);
    if (target->DistanceTo(c) >= 0.000001f)
        return;
    // The last point is removed (its use released) and a point for the
    // target made in its place, keeping its nav system and edge ends.
    const int32_t at = path.Count() - 1;
    navPATH_POINT& point = path.At(at);
    const navEDGE_DATA* data = point.EdgeDataOf();
    // Copied before the release, which may end what the pointer refers to. Afterwards the pointer
    // is only tested for null.
    navEDGE_DATA copy;
    if (data)
        copy = *data;
    point.Release();
    path.SetFromNode(at, *target, int16_t(graph.IdAt(targetLocal)), 0, point.nsId, point.edgeFrom, point.edgeTo);
    if (data)
        point.SetEdgeData(&copy);
}

bool navIsNodeReachable(navSYSTEM& system, int32_t fromId, int32_t toId)
{
    const int32_t target = system.Graph().FindById(toId);
    if (target < 0 || system.Graph().FindById(fromId) < 0)
        return false;
    // Each call runs a full search and drops the path, so the cost is that of a real query.
    navQUERY query;
    query.startNodeId = int16_t(fromId);
    query.targetNodeId = int16_t(target);
    navPATH path;
    return query.FindPath(system, path);
}

bool navIsNodeReachable(const navNODE& node)
{
    if (!node.IsCompound())
        return node.PassesMemberTest();
    return node.AnyMemberPasses([](const navNODE& member) { return member.PassesMemberTest(); });
}
