/*
 * Finds node paths through up to two navigation groups and thins out paths that run along walls.
 * droFindPath3D picks the closest pair of start and target candidates, then joins an inner path of
 * the start group to one of the target group, asking a droPATH3D_NAV for every node fact.
 * StraightenPath3D takes a list of node ids, finds the wall hideout at each node and passes the
 * resulting points to droStraightenPoints. That function removes points in three passes, whose
 * order matters because each works on what the previous one left. The surviving ids form the
 * result.
 */
#include "game/cover/dro_ho_path3d.h"

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_shape.h"
#include "game/cover/dro_hideout_sys.h"

namespace {

class MANAGER_PATH_NAV final : public droPATH3D_NAV {
public:
    // out is left untouched when the node does not exist.
    bool NodeCenter(int32_t id, m3dV& out) const override
    {
        const navNODE* node = Node(id);
        if (node)
            node->GetCenter(out);
        return node != nullptr;
    }
    bool IsSearchableGroup(int32_t id) const override { return Graph(id) != nullptr; }
    int32_t ChildCount(int32_t group) const override
    {
        const navNODE* node = Node(group);
        // A missing, shapeless or simple node counts as having no children, so the candidate loops
        // of droFindPath3D run zero times for it.
        return node && node->GetShape() && node->IsCompound() ? node->GetShape()->MemberCount() : 0;
    }
    int32_t ChildId(int32_t group, int32_t i) const override
    {
        const navNODE* node = Node(group);
        return node && node->GetShape() ? node->GetShape()->MemberId(i) : -1;
    }
    // The group's own graph searched by fewest links from the node to the
    // first of the targets reached; the path's node ids appended.
    bool PathInGroup(int32_t group, int32_t from, const dsVECTOR<int16_t>& targets, dsVECTOR<int16_t>& out) override
    {
        navGRAPH* graph = Graph(group);
        // The inner search works on graph indices, so the id is looked up first. A negative id or
        // a node outside this group gives -1 and ends the search.
        const int32_t start = graph && from >= 0 ? graph->FindById(from) : -1;
        if (start < 0)
            return false;
        dsVECTOR<uint16_t> goals;
        // Goals are unsigned, so a negative id would turn into a large valid-looking one: -1 would
        // become 65535.
        for (int16_t id : targets)
            if (id >= 0)
                goals.Push(uint16_t(id));
        navPATH path;
        if (goals.IsEmpty() || !graph->FindPathByLinks(start, -1, &goals, path))
            return false;
        // Ids are added only after a successful search, behind whatever out already holds.
        // droFindPath3D relies on this to join its two parts.
        for (int32_t i = 0; i < path.Count(); ++i)
            out.Push(path.At(i).nodeId);
        return true;
    }

private:
    // The inner graph of a group node (a compound node with members and a
    // graph of its own); null for any other node.
    static navGRAPH* Graph(int32_t id)
    {
        const navNODE* node = Node(id);
        const auto* shape = node ? dynamic_cast<const navSHAPE_COMPOUND*>(node->GetShape()) : nullptr;
        return shape && shape->IsCompound() ? shape->GetGraph() : nullptr;
    }

    static const navNODE* Node(int32_t id)
    {
        navMANAGER* manager = navGetManager();
        return manager && id >= 0 ? manager->GetNodeById(id) : nullptr;
    }
};

// A single path point of the node: the manager's virtual nodes 0 and 1
// are stored as -1.
void AppendSingle(dsVECTOR<int16_t>& out, int32_t id) { out.Push(id == 0 || id == 1 ? int16_t(-1) : int16_t(id)); }

// A candidate's reference point: the point for -1, else the node's centre.
bool ReferencePoint(const droPATH3D_NAV& nav, int32_t id, const m3dV& point, m3dV& out)
{
    if (id < 0) {
        out = point;
        return true;
    }
    return nav.NodeCenter(id, out);
}

// Points without an edge all give null and so compare as being on the same record.
hoGEOM_REC* RecordOf(const droPATH3D_POINT& p) { return p.edge ? p.edge->Owner() : nullptr; }
m3dV Position(const droPATH3D_POINT& p) { return hoMatrixRow(p.frame, 3); }

// Only the lists of a are searched, so the answer depends on the argument order.
bool AreNeighbours(const hoEDGE& a, const hoEDGE* b)
{
    for (const dsVECTOR<hoEDGE*>& list : a.neighbours)
        for (const hoEDGE* n : list)
            if (n == b)
                return true;
    return false;
}

// Whether the way from `from` to `to` lies within H of the frame's z or y.
bool CutsCorner(const m3dMATR& frame, const m3dV& from, const m3dV& to, float distance)
{
    // The distance is the length between the two points that share a record, not the length of
    // this way. A gap of 2 allows up to 120 degrees and a gap of 5 only up to 90.
    const m3dV E = to - from;
    const float H = distance < 3.0f ? 120.0f : 90.0f;
    return m3dV::AngleDeg(hoMatrixRow(frame, 2), E) < H || m3dV::AngleDeg(hoMatrixRow(frame, 1), E) < H;
}

// One corner pass; whether it removed a point.
bool CornerPass(std::vector<droPATH3D_POINT>& points, float limit)
{
    bool removed = false;
    // Starting at 1 and stopping before the last index keeps both ends of the path. Writing m + 1
    // < size also avoids unsigned underflow on an empty vector.
    for (size_t m = 1; m + 1 < points.size();) {
        const droPATH3D_POINT& a = points[m - 1];
        const droPATH3D_POINT& p = points[m];
        const droPATH3D_POINT& b = points[m + 1];
        bool drop = false;
        if (RecordOf(a) == RecordOf(p) && RecordOf(b) != RecordOf(p)) {
            const float C = (Position(a) - Position(p)).Length();
            drop = C <= limit && CutsCorner(a.frame, Position(a), Position(b), C);
        }
        // The mirrored case measures from the side of b, so it uses that frame and looks back
        // toward a.
        if (!drop && RecordOf(p) == RecordOf(b) && RecordOf(a) != RecordOf(p)) {
            const float C = (Position(p) - Position(b)).Length();
            drop = C <= limit && CutsCorner(b.frame, Position(p), Position(a), C);
        }
        if (drop) {
            // Erasing invalidates the references a, p and b, which are not used after this. The
            // index stays, so the point that moves into this place is tested against the same
            // predecessor.
            points.erase(points.begin() + std::ptrdiff_t(m));
            removed = true;
        } else {
            ++m;
        }
    }
    return removed;
}

}   // namespace

droPATH3D_NAV& droManagerPath3DNav()
{
    static MANAGER_PATH_NAV nav;
    return nav;
}

int32_t droFindNodeInList(const dsVECTOR<int16_t>& list, int16_t id)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i] == id)
            return i;
    return -1;
}

bool droFindPath3D(droPATH3D_NAV& nav, int16_t S, int16_t N, const m3dV& P, int16_t G, const dsVECTOR<int16_t>& L,
                   dsVECTOR<int16_t>& O)
{
    // Clearing comes before the targets are read, so O must not be the same vector as L.
    O.Clear();
    if (N >= 0 && droFindNodeInList(L, N) >= 0) {
        O.Push(N);
        return true;
    }
    const bool startGroup = S >= 0 && S != N;
    const bool targetGroup = G >= 0;
    if (!targetGroup && L.IsEmpty())
        return false;
    m3dV scratch;
    const int32_t startNode = startGroup ? S : N;
    // L[0] is valid here because an empty L without a target group has already returned.
    const int32_t targetNode = targetGroup ? G : L[0];
    // This fails only when both nodes are missing. If just one is, the pair search below decides
    // by skipping candidates without a centre.
    if (!nav.NodeCenter(startNode, scratch) && !nav.NodeCenter(targetNode, scratch))
        return false;
    if ((startGroup && !nav.IsSearchableGroup(S)) || (targetGroup && !nav.IsSearchableGroup(G)))
        return false;

    if (startGroup && S == G) {
        if (L.IsEmpty()) {
            O.Push(N);
            return true;
        }
        // A failed inner search may have left something in O, so it is cleared to keep the rule
        // that false means empty.
        if (!nav.PathInGroup(S, N, L, O)) {
            O.Clear();
            return false;
        }
        return !O.IsEmpty();
    }

    // The closest pair of a start and a target candidate.
    float best = hoSCORE_START;
    int32_t bestStart = -1;
    int32_t bestTarget = -1;
    bool found = false;
    const int32_t starts = startGroup ? nav.ChildCount(S) : 1;
    const int32_t ends = targetGroup ? nav.ChildCount(G) : L.Count();
    for (int32_t i = 0; i < starts; ++i) {
        // Without a start group N is the only candidate, and when it is negative the start point P
        // stands in for its centre.
        const int32_t c = startGroup ? nav.ChildId(S, i) : N;
        m3dV from;
        if (!ReferencePoint(nav, c, P, from))
            continue;
        for (int32_t j = 0; j < ends; ++j) {
            const int32_t b = targetGroup ? nav.ChildId(G, j) : L[j];
            m3dV to;
            if (b < 0 || !nav.NodeCenter(b, to))
                continue;
            // Squared lengths avoid the root and keep the same order. The start value of 2,000,000
            // therefore limits a pair to a distance of about 1414.
            const float d = (to - from).LengthSq();
            if (d < best) {
                best = d;
                bestStart = c;
                bestTarget = b;
                found = true;
            }
        }
    }
    if (!found)
        return false;

    // When both are -1 the path starts at a free point, neither branch runs, and O receives only
    // the target part.
    if (bestStart != N) {
        // The way inside the start group to the chosen child.
        dsVECTOR<int16_t> child;
        child.Push(int16_t(bestStart));
        if (!startGroup || !nav.PathInGroup(S, N, child, O)) {
            O.Clear();
            return false;
        }
    } else if (N >= 0) {
        AppendSingle(O, N);
    }
    // With N = 7, L = {22} and the closest pair 8 and 21, O already holds the way from 7 to 8, and
    // the way from 21 to 22 is appended here. With L empty, reaching any child of the target group
    // is enough, so the chosen child ends the path.
    if (!L.IsEmpty() && droFindNodeInList(L, int16_t(bestTarget)) < 0) {
        if (!targetGroup || !nav.PathInGroup(G, bestTarget, L, O)) {
            O.Clear();
            return false;
        }
    } else {
        AppendSingle(O, bestTarget);
    }
    return !O.IsEmpty();
}

void droStraightenPoints(std::vector<droPATH3D_POINT>& points, float limit)
{
    // The two sides of one wall: the later point goes, but the last stays.
    for (size_t i = 1; i < points.size();) {
        // The edge check matters because an edge without a twin would otherwise match a point
        // without an edge. After an erase that is not at the end, i stays and the next point meets
        // the same predecessor.
        if (points[i - 1].edge && points[i].edge == points[i - 1].edge->twin) {
            const bool last = i + 1 == points.size();
            // The final point is the destination, so when it is the twin its predecessor is
            // removed instead.
            points.erase(points.begin() + std::ptrdiff_t(last ? i - 1 : i));
            if (last)
                break;
        } else {
            ++i;
        }
    }
    // Points along one record.
    for (size_t m = 1; points.size() >= 3 && m + 1 < points.size();) {
        const droPATH3D_POINT& a = points[m - 1];
        const droPATH3D_POINT& p = points[m];
        const droPATH3D_POINT& b = points[m + 1];
        const hoGEOM_REC* record = RecordOf(p);
        if (record != RecordOf(b)) {
            ++m;
            continue;
        }
        // A long stretch along one wall keeps its middle point: with a limit of 3, a gap of 5
        // between a and p leaves p in place.
        if (RecordOf(a) == record && (Position(a) - Position(p)).Length() > limit) {
            ++m;
            continue;
        }
        const bool coplanar = m3dV::AngleDeg(hoMatrixRow(p.frame, 2), hoMatrixRow(b.frame, 2)) < 5.0f;
        // Comparing the edges first skips the neighbour search for equal ones. Past that p.edge is
        // dereferenced, which is why the points need an edge.
        if (coplanar && (p.edge == b.edge || AreNeighbours(*p.edge, b.edge)))
            points.erase(points.begin() + std::ptrdiff_t(m));
        else
            ++m;
    }
    // Removing a point creates new neighbours that may now cut a corner, so passes repeat. The
    // loop ends because every pass that returns true has shortened the list.
    while (CornerPass(points, limit)) {
    }
}

// --- the hideout system's paths ------------------------------------------------------------

bool dro_hideout_sys::FindPath3D(int16_t startGroup, int16_t start, const m3dV& startPoint, int16_t targetGroup,
                                 const dsVECTOR<int16_t>& targets, dsVECTOR<int16_t>& out)
{
    return droFindPath3D(droManagerPath3DNav(), startGroup, start, startPoint, targetGroup, targets, out);
}

bool dro_hideout_sys::StraightenPath3D(const dsVECTOR<int16_t>& path, dsVECTOR<int16_t>& out, float limit)
{
    // path is read after this, so out must be a different vector.
    out.Clear();
    navMANAGER* manager = navGetManager();
    if (path.IsEmpty() || !manager)
        return false;
    std::vector<droPATH3D_POINT> points;
    for (const int16_t id : path) {
        // One negative or unknown id fails the whole call, including the -1 that AppendSingle
        // stores for ids 0 and 1.
        const navNODE* node = id >= 0 ? manager->GetNodeById(id) : nullptr;
        if (!node)
            return false;
        m3dMATR nodeFrame;
        node->GetCenterMatrix(nodeFrame);
        m3dV centre;
        node->GetCenter(centre);
        m3dV up = hoMatrixRow(nodeFrame, 1);
        // The sign of the flag word picks the side: a node whose word is not negative has its up
        // axis reversed before the frame is built.
        if (int32_t(node->flags) >= 0)
            up = up * -1.0f;
        m3dMATR place;
        place.SetLookDir(centre, node->GetDirection(), up);
        hoEDGE_QUERY query;
        query.flags |= hoQF_ZERO_GRAVITY;
        query.SetFrame(place, place, droQUERY_REVERSED);
        // The caller owns the returned hideout. The edge, distance and frame are copied into the
        // point before it is deleted below.
        hoEDGE_HIDEOUT* hideout = FindByQuery(query);
        if (!hideout)
            return false;
        droPATH3D_POINT point;
        point.nodeId = id;
        point.edge = hideout->position.GetEdge();
        point.offset = hideout->position.GetDistance();
        hideout->Frame(point.frame);
        delete hideout;
        // Testing after the delete means this early return frees the hideout too.
        if (!point.edge)
            return false;
        points.push_back(point);
    }
    droStraightenPoints(points, limit);
    // Ids are written only once every node has produced a point, so a failure leaves out empty.
    for (const droPATH3D_POINT& point : points)
        out.Push(point.nodeId);
    return true;
}
