/*
 * Turns the given boxes into records in one shared scratch list, then tests the graph's real nodes
 * or edges against them and sets or clears flag bits. The node passes refill the caller's point
 * list, while the edge passes only read it. Edge results also rest on node flags: marking takes in
 * every edge with a flagged end, and unmarking leaves such edges alone, so the node pass has to be
 * finished first. As the scratch list is shared, one pass must end before another begins.
 */
#include "engine/nav/nav_blocking.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/m3d/m3d_sphere.h"
#include "engine/nav/nav_shape.h"

namespace {

// Widens only the pre-test radius, not the box: a node 0.1 outside a face still fails the exact
// test. Sizes of 3, 4 and 12 have length 13, so the radius is 13.2.
constexpr float kNodeMargin = 0.2f;
constexpr float kEdgeGrowth = 0.2f;
// With the floor below, a grown box of length 2 gets a radius of 5 x 5 = 25, and one of length 8
// gets 40.
constexpr float kEdgeRadiusScale = 5.0f;
constexpr float kEdgeRadiusFloor = 5.0f;

struct TEST_RECORD {
    m3dOBOX box;
    objINSTANCE* owner;
    m3dSPHERE bound;
    m3dV centre;
    float radiusSq;
};

float SizeLength(const m3dOBOX& box)
{
    return std::sqrt(box.size[0] * box.size[0] + box.size[1] * box.size[1] + box.size[2] * box.size[2]);
}

// The records of one call (main thread only; emptied at each call's end).
dsVECTOR<TEST_RECORD>& Scratch()
{
    // Allocated once and not deleted, so no destructor runs for it at exit.
    static dsVECTOR<TEST_RECORD>* records = new dsVECTOR<TEST_RECORD>();
    return *records;
}

// The result refers to the scratch list, so a second call overwrites the records of the first.
const dsVECTOR<TEST_RECORD>& Records(const dsVECTOR<navBLOCK_BOX>& boxes, bool forEdges)
{
    dsVECTOR<TEST_RECORD>* records = &Scratch();
    records->Clear();
    for (const navBLOCK_BOX& in : boxes) {
        TEST_RECORD r;
        r.box = in.box;
        r.owner = in.owner;
        float radius = 0.0f;
        if (forEdges) {
            // The box must grow before anything else is read from it: the radius, the centre and
            // the bounding sphere all describe the grown box.
            r.box.Inflate(kEdgeGrowth);
            const float grown = SizeLength(r.box);
            radius = kEdgeRadiusScale * (grown > kEdgeRadiusFloor ? grown : kEdgeRadiusFloor);
        } else {
            radius = SizeLength(r.box) + kNodeMargin;
        }
        r.box.GetCenter(r.centre);
        r.box.GetBoundingSphere(r.bound);
        r.radiusSq = radius * radius;
        records->Push(r);
    }
    return *records;
}

bool Inside(const m3dV& p, const TEST_RECORD& r)
{
    // The squared distance is compared first, so the exact box test runs just for points near
    // enough to matter.
    return (p - r.centre).LengthSq() <= r.radiusSq && r.box.Contains(p);
}

objINSTANCE* BoundInstance(const navNODE& node)
{
    const navSHAPE* shape = node.GetShape();
    const entENTITY* entity = shape->IsAttached() ? shape->GetEntity() : nullptr;
    return entity ? entity->GetInstance() : nullptr;
}

void FillPoints(const navGRAPH& graph, dsVECTOR<navBLOCK_POINT>& points)
{
    points.Clear();
    for (int32_t i = 0; i < graph.NodeCount(); ++i) {
        navBLOCK_POINT p;
        p.node = graph.NodeAt(i);
        if (p.node)
            p.node->GetRaisedPoint(0.0f, p.point);
        // A missing node still gets an entry, which keeps a point's place equal to its graph
        // index; the edge passes look up both ends that way.
        points.Push(p);
    }
}

// Whether the segment p -> q crosses one of the records (see the header).
bool Crosses(const m3dV& p, const m3dV& q, const dsVECTOR<TEST_RECORD>& records)
{
    m3dV dir = q - p;
    const float length = dir.Length();
    // A segment with almost no length has no usable direction, so an arbitrary unit axis stands
    // in. The negated comparison also sends a NaN length here.
    if (!(length > 1e-6f) || !dir.Normalize())
        dir = m3dV{0.0f, 1.0f, 0.0f};
    for (const TEST_RECORD& r : records) {
        // An edge is skipped when both ends lie beyond the radius: at radius 25, ends 30 from the
        // centre are not tested further, while one end at 20 is enough to go on.
        if ((p - r.centre).LengthSq() > r.radiusSq && (q - r.centre).LengthSq() > r.radiusSq)
            continue;
        m3dV d = dir;
        if (r.bound.RayCast(p, d, length, nullptr, nullptr, nullptr) == 0)
            continue;
        if (r.box.IntersectRay(p, d, length, nullptr, nullptr, nullptr) != 0)
            return true;
    }
    return false;
}

bool HasFlag(const dsVECTOR<navBLOCK_POINT>& points, int32_t i, uint32_t flag)
{
    return i >= 0 && i < points.Count() && points[i].node && (points[i].node->flags & flag);
}

}   // namespace

bool navMarkNodes(navGRAPH& graph, uint32_t nodeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                  dsVECTOR<navBLOCK_POINT>& points)
{
    FillPoints(graph, points);
    const dsVECTOR<TEST_RECORD>& records = Records(boxes, false);
    bool changed = false;
    // The point list also holds entries past the real ones, so both bounds are needed.
    for (int32_t i = 0; i < graph.RealCount() && i < points.Count(); ++i) {
        navNODE* node = points[i].node;
        if (!node || (node->flags & nodeFlag))
            continue;
        objINSTANCE* carrier = BoundInstance(*node);
        for (const TEST_RECORD& r : records) {
            // A null carrier never matches, so a box without an owner exempts no node.
            if (carrier && carrier == r.owner)
                continue;
            if (Inside(points[i].point, r)) {
                node->flags |= nodeFlag;
                changed = true;
                break;
            }
        }
    }
    Scratch().Clear();
    return changed;
}

// There is no owner exemption here, unlike in navMarkNodes. The flag is not a count: a node inside
// two marked boxes loses it when either one is unmarked.
bool navUnmarkNodes(navGRAPH& graph, uint32_t nodeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                    dsVECTOR<navBLOCK_POINT>& points)
{
    FillPoints(graph, points);
    const dsVECTOR<TEST_RECORD>& records = Records(boxes, false);
    bool changed = false;
    for (int32_t i = 0; i < graph.RealCount() && i < points.Count(); ++i) {
        navNODE* node = points[i].node;
        if (!node || !(node->flags & nodeFlag))
            continue;
        for (const TEST_RECORD& r : records)
            if (Inside(points[i].point, r)) {
                node->flags &= ~nodeFlag;
                changed = true;
                break;
            }
    }
    Scratch().Clear();
    return changed;
}

void navMarkEdges(navGRAPH& graph, uint32_t nodeFlag, uint16_t edgeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                  const dsVECTOR<navBLOCK_POINT>& points)
{
    const dsVECTOR<TEST_RECORD>& records = Records(boxes, true);
    navEDGE_ITERATOR it(&graph, edgeFlag);
    for (int32_t i = 0; i < graph.RealCount() && i < points.Count(); ++i) {
        if (!points[i].node)
            continue;
        for (it.SetCurrent(i); !it.IsEnd(); it.Advance()) {
            const int32_t j = navKeyTo(it.Key());
            if (!graph.IsReal(j) || j >= points.Count() || !points[j].node)
                continue;
            // The flags are checked before the costlier segment test. Edges of flagged nodes are
            // therefore marked even when no box is given.
            if (HasFlag(points, i, nodeFlag) || HasFlag(points, j, nodeFlag) ||
                Crosses(points[i].point, points[j].point, records)) {
                // Both directions are written in one visit, so the pair agrees whichever end the
                // loop reaches first.
                graph.SetEdgeBits(i, j, edgeFlag);
                graph.SetEdgeBits(j, i, edgeFlag);
            }
        }
    }
    Scratch().Clear();
}

void navUnmarkEdges(navGRAPH& graph, uint32_t nodeFlag, uint16_t edgeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                    const dsVECTOR<navBLOCK_POINT>& points)
{
    const dsVECTOR<TEST_RECORD>& records = Records(boxes, true);
    navEDGE_ITERATOR it(&graph, 0, false);
    for (int32_t i = 0; i < graph.RealCount() && i < points.Count(); ++i) {
        // A node still flagged, for instance by another box, keeps its edges marked; the same
        // check is made for the far end below.
        if (!points[i].node || HasFlag(points, i, nodeFlag))
            continue;
        for (it.SetCurrent(i); !it.IsEnd(); it.Advance()) {
            const int32_t j = navKeyTo(it.Key());
            if (!graph.IsReal(j) || j >= points.Count() || !points[j].node || HasFlag(points, j, nodeFlag))
                continue;
            if (Crosses(points[i].point, points[j].point, records)) {
                graph.ClearEdgeBits(i, j, edgeFlag);
                graph.ClearEdgeBits(j, i, edgeFlag);
            }
        }
    }
    Scratch().Clear();
}
