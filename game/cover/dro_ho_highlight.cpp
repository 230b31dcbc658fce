/*
 * Turns a place on an edge into a polyline along the connected edges and draws it as a strip that
 * moves with its object. droHighlightWalk gathers the corner and end points, SetPoints resamples
 * them into the streamer's list, and Attach remembers the object's matrix so that Update can carry
 * the points along by the change since the last call.
 */
#include "game/cover/dro_ho_highlight.h"

#include "engine/actor/brand.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_rec.h"

namespace {

// The sharpest joints a strip bends round, forward and backward (degrees).
constexpr float kForwardJoint = 80.0f;
constexpr float kBackwardJoint = 75.0f;
// A walk follows at most this many edges each way (edge chains may loop).
constexpr int32_t kMostEdges = 64;

m3dV PointOf(const hoEDGE& edge, float distance)
{
    m3dV at;
    edge.PointAt(at, distance);
    return at;
}

m3dV AxisX(const hoEDGE& edge, float distance)
{
    m3dMATR frame;
    edge.FrameAt(frame, distance, nullptr);
    return hoMatrixRow(frame, 0);
}

// The first neighbour at the end when the end is connected or turns an
// outer corner.
const hoEDGE* Continuation(const hoEDGE& edge, int32_t end)
{
    if (!(edge.endFlags[end] & (hoEND_CONNECTED | hoEND_OUTER)) || edge.neighbours[end].IsEmpty())
        return nullptr;
    return edge.neighbours[end][0];
}

bool IsMarked(const hoEDGE& edge) { return edge.Owner() && (edge.Owner()->flags & hoREC_MARKED); }

// Follows the edges from the offset until the length is used up, adding one point per edge
// visited. Forward from offset 1 on an edge of length 3 with 5 to go, it adds the point at 3 and
// continues with 3 left at the next edge's start.
void Walk(const hoEDGE* edge, float offset, bool forward, float length, dsVECTOR<m3dV>& points)
{
    for (int32_t step = 0; edge && step < kMostEdges; ++step) {
        if (forward) {
            const float room = edge->length - offset;
            if (length <= room) {
                points.Push(PointOf(*edge, offset + length));
                return;
            }
            // The edge's end is added before the joint is judged, so a walk that cannot go on
            // stops exactly at the corner, shorter than asked.
            points.Push(PointOf(*edge, edge->length));
            const hoEDGE* next = Continuation(*edge, edge->EndAt(true));
            // The mark is looked up on the edge being left, not on the one being entered.
            if (!next ||
                (!IsMarked(*edge) && m3dV::AngleDeg(AxisX(*edge, edge->length), AxisX(*next, 0.0f)) > kForwardJoint))
                return;
            length -= room;
            offset = 0.0f;
            edge = next;
        } else {
            if (offset >= length) {
                points.Push(PointOf(*edge, offset - length));
                return;
            }
            points.Push(PointOf(*edge, 0.0f));
            const hoEDGE* next = Continuation(*edge, edge->EndAt(false));
            if (!next || (!IsMarked(*edge) && m3dV::AngleDeg(AxisX(*edge, 0.0f), AxisX(*next, 0.0f)) > kBackwardJoint))
                return;
            length -= offset;
            // Walking backward enters the next edge at its far end.
            offset = next->length;
            edge = next;
        }
    }
}

}   // namespace

void droHighlightWalk(const hoEDGE_REF& place, float length, dsVECTOR<m3dV>& polyline)
{
    polyline.Clear();
    const hoEDGE* edge = place.GetEdge();
    if (!edge)
        return;
    const float half = length * 0.5f;
    dsVECTOR<m3dV> backward;
    // Collected from the place outward, then reversed, so that the polyline runs one way from end
    // to end. The place itself gets no point: length 4 at distance 5 of a long edge gives the
    // points at 3 and 7.
    Walk(edge, place.GetDistance(), false, half, backward);
    for (int32_t i = backward.Count() - 1; i >= 0; --i)
        polyline.Push(backward[i]);
    Walk(edge, place.GetDistance(), true, half, polyline);
}

sfx_streamer_highlight::sfx_streamer_highlight(sfxDESC* desc, dsSTRID name) : sfx_static_streamer(desc, name) {}

sfx_streamer_highlight::~sfx_streamer_highlight() { Attach(nullptr, nullptr); }

void sfx_streamer_highlight::SetPoints(const dsVECTOR<m3dV>* polyline)
{
    dsVECTOR<droSTRIP_POINT> points;
    if (polyline && !polyline->IsEmpty()) {
        points.Push(droSTRIP_POINT{(*polyline)[0], 0.0f});
        for (int32_t i = 1; i < polyline->Count(); ++i) {
            const m3dV a = (*polyline)[i - 1];
            const m3dV b = (*polyline)[i];
            // A length of 3.7 gives n = 3 and points at 1/4, 2/4, 3/4 and the end. A lone short
            // segment is raised to n = 1, which adds a middle point; in a longer polyline it adds
            // only its end.
            int32_t n = int32_t((b - a).Length());
            if (n == 0 && polyline->Count() == 2)
                n = 1;
            for (int32_t k = 1; k <= n + 1; ++k)
                points.Push(droSTRIP_POINT{a + (b - a) * (float(k) / float(n + 1)), 0.0f});
        }
    }
    // The list is built outside and only assigned in here, which keeps the time under the lock
    // short. The shares are still 0 until Commit.
    ChangePoints([&points](dsVECTOR<droSTRIP_POINT>& list) { list.Assign(points); });
    Commit();
}

void sfx_streamer_highlight::Attach(m3dOBJECT* object, entENTITY* owner)
{
    m_object = object;
    // A weak reference gives null both for an owner that is gone and for none at all; this flag
    // lets Update tell the two apart.
    m_hasOwner = owner != nullptr;
    m_owner = dsWEAK_REF<entENTITY>(owner);
    if (object)
        m_matrix = gsEngineIface->GetObjectMatrix(object);
}

void sfx_streamer_highlight::Render(int32_t view)
{
    // The range check keeps the shift within the sixteen bits. The bit is cleared even for a view
    // the mask then refuses.
    if (view >= 0 && view < 16)
        hiddenInViews = uint16_t(hiddenInViews & ~(1u << view));
    if (!IsDrawnInView(view))
        return;
    sfx_static_streamer::Render(view);
}

void sfx_streamer_highlight::Update()
{
    if (!m_object || (m_hasOwner && !m_owner.Get()))
        return;
    const m3dMATR now = gsEngineIface->GetObjectMatrix(m_object);
    m3dMATR back;
    // A matrix that cannot be inverted leaves the points and the remembered matrix untouched.
    if (!m_matrix.Invert(back))
        return;
    m3dMATR carry;
    // Back into the object's old space first, then out through the new matrix: with the object
    // moved from x = 10 to 12, a point at 11 goes to 1 and then to 13.
    m3dMATR::Mul(back, now, carry);
    ChangePoints([&carry](dsVECTOR<droSTRIP_POINT>& points) {
        for (droSTRIP_POINT& point : points)
            carry.TransformPoint(point.position);
    });
    // Without this the next call would apply the same move again.
    m_matrix = now;
}

sfxEFFECT* droHIGHLIGHT_STRIP_DESC::CreateEffect(dsSTRID name) { return new sfx_streamer_highlight(this, name); }

dsCLASS_MASK& droHIGHLIGHT_STRIP_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

bool droRegisterHighlightStrip()
{
    return sfxRegisterKind<droHIGHLIGHT_STRIP_DESC>("sfx_streamer_highlight", "sfx_static_streamer",
                                                    &sfxSTATIC_STREAMER_DESC::ClassMask());
}
