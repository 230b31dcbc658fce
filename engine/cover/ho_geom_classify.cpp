/*
 * Decides from short segment tests and the angles between neighbouring edges which cover edges can
 * be used and how far along them. hoValidateEdge sets the valid and low flags; the range functions
 * then set the margins, bring the chosen neighbour of each end into slot 0 and write the side
 * flags. hoCheckLinks reads slot 0 and the linked flag of both edges of a pair, so the ranges of
 * both must be done first. hoProbeSide clears open and outer flags that a later corner choice
 * could set again. The probes need the engine table to be present.
 */
#include "engine/cover/ho_geom_classify.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_geom_rec.h"

namespace {

constexpr float kMaxCandidateTilt = 30.0f;
// Degrees of the turn measured in ChooseCorner, where 180 is a straight continuation. The bands
// overlap: above 225 and up to 260 a side is both open and linked, beyond 260 open and outer, and
// at 80 or less neither open nor linked, though its range is still moved.
constexpr float kOpenBeyond = 225.0f;
constexpr float kOuterBeyond = 260.0f;
constexpr float kLinkedBeyond = 80.0f;

struct COVER_FRAME {
    m3dV x, y, z, p;
};

COVER_FRAME ClassifyFrame(const hoEDGE& edge, float distance)
{
    m3dMATR frame;
    edge.FrameAt(frame, distance, nullptr);
    return {hoMatrixRow(frame, 0), hoMatrixRow(frame, 1), hoMatrixRow(frame, 2), hoMatrixRow(frame, 3)};
}

// One segment test ignoring the edge's own object; the hit point when asked.
bool Hits(const hoEDGE& edge, const m3dV& from, const m3dV& to, m3dV* point = nullptr)
{
    gsRAY_RESULT hit;
    if (!gsEngineIface->RayQueryFiltered(from, to, edge.Object(), gsFILTER_SETTINGS{}, nullptr, nullptr, &hit))
        return false;
    if (point)
        *point = hit.point;
    return true;
}

int32_t SideEnd(const hoEDGE& edge, bool endSide) { return edge.EndAt(endSide); }

void SetFlag(uint16_t& flags, uint16_t bit, bool on) { flags = uint16_t(on ? flags | bit : flags & ~bit); }

// The up and out axes of an edge's cover frame, the same at every distance
// along it (the frame only moves along its x axis).
struct COVER_AXES {
    m3dV y, z;
};

COVER_AXES CoverAxes(const hoEDGE& edge)
{
    const COVER_FRAME f = ClassifyFrame(edge, 0.0f);
    return {f.y, f.z};
}

// The axes of a record's edges for the corner choices of a build (an edge
// compares its own frame with those of its neighbours at both ends), each
// computed the first time it is asked; an edge not in the table is
// computed whenever asked.
class AXES_TABLE {
public:
    explicit AXES_TABLE(const dsVECTOR<hoEDGE*>& edges)
    {
        m_rows.reserve(size_t(edges.Count()));
        for (const hoEDGE* edge : edges)
            m_rows.push_back({edge, {}, false});
        // std::less gives a total order even for pointers into unrelated allocations, which a
        // plain < does not promise; the lookup must use the same order.
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const ROW& a, const ROW& b) { return std::less<const hoEDGE*>()(a.edge, b.edge); });
    }
    COVER_AXES operator()(const hoEDGE& edge)
    {
        const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), &edge, [](const ROW& row, const hoEDGE* key) {
            return std::less<const hoEDGE*>()(row.edge, key);
        });
        if (it == m_rows.end() || it->edge != &edge)
            return CoverAxes(edge);
        // Axes once computed stay for the table's life, so no edge frame may change while it is in
        // use. InitUsableRange keeps to this: it writes only flags, ranges and the order of
        // neighbours.
        if (!it->known) {
            it->axes = CoverAxes(edge);
            it->known = true;
        }
        return it->axes;
    }

private:
    struct ROW {
        const hoEDGE* edge;
        COVER_AXES axes;
        bool known;
    };
    std::vector<ROW> m_rows;
};

// AXES is anything that answers an edge's axes when called: the plain function CoverAxes for a
// single edge, or the table for a whole list.
template <class AXES>
void ChooseCorner(hoEDGE& edge, bool endSide, AXES& axesOf)
{
    const int32_t end = SideEnd(edge, endSide);
    uint16_t& flags = edge.endFlags[end];
    dsVECTOR<hoEDGE*>& list = edge.neighbours[end];
    const COVER_AXES mine = axesOf(edge);
    float best = hoSCORE_START;
    int32_t chosen = -1;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const COVER_AXES theirs = axesOf(*list[i]);
        if (m3dV::AngleDeg(theirs.y, mine.y) > kMaxCandidateTilt)
            continue;
        // The same turn has the opposite sign at the two ends, so the end side mirrors it: a
        // signed angle of 30 gives 210 at the start side and 150 at the end side.
        float m = m3dV::SignedAngleAroundAxisDeg(theirs.z, mine.z, mine.y) + 180.0f;
        if (endSide)
            m = 360.0f - m;
        // The strict comparison keeps the earliest of equal turns.
        if (m < best) {
            best = m;
            chosen = i;
        }
    }
    // The usable range stays as the caller left it, which is the default margin when coming from
    // InitUsableRange.
    if (chosen < 0) {
        flags |= hoEND_OPEN;
        return;
    }
    // Slot 0 is where hoCheckLinks and the entry search look for the chosen neighbour.
    hoEDGE* neighbour = list[chosen];
    list[chosen] = list[0];
    list[0] = neighbour;
    SetFlag(flags, hoEND_OPEN, best > kOpenBeyond);
    if (best > kOuterBeyond) {
        flags |= hoEND_OUTER;
        return;
    }
    // From this edge to the neighbour at the end side, from the neighbour
    // to this one at the start side (CornerOffset's end 0 and end 1).
    const float offset = edge.CornerOffset(*neighbour, mine.y, end);
    // Replaces the margin: on an edge of length 2 an offset of -0.4 ends the range at 1.6, and at
    // the start side begins it at 0.4.
    if (endSide)
        edge.usableEnd = edge.length + offset;
    else
        edge.usableStart = -offset;
    SetFlag(flags, hoEND_CONNECTED, best > kLinkedBeyond);
}

template <class AXES>
void InitUsableRange(hoEDGE& edge, AXES& axesOf)
{
    const hoEDGE_QUERY defaults;
    // The margins come first because ChooseCorner overwrites only a side whose chosen turn is at
    // most 260.
    edge.usableStart = defaults.edgeOffsetLeft;
    edge.usableEnd = edge.length - defaults.edgeOffsetRight;
    ChooseCorner(edge, true, axesOf);
    ChooseCorner(edge, false, axesOf);
    if (edge.length < hoMIN_OPEN_EDGE && !(edge.endFlags[0] & hoEND_CONNECTED) && !(edge.endFlags[1] & hoEND_CONNECTED))
        edge.flags &= uint16_t(~hoEDGE_VALID);
}

}   // namespace

// A failed probe returns without touching any flag, so the valid flag must be clear beforehand for
// a refusal to show.
void hoValidateEdge(hoEDGE& edge, bool automaticHeight, bool backing, bool floorTest)
{
    const COVER_FRAME f = ClassifyFrame(edge, edge.length * 0.5f);
    // q1 is one unit up and just off the face, q2 one unit further out. q0, at 1.01 out, is the
    // standing point unless the floor test finds a real one.
    const m3dV q1 = f.p + f.y + f.z * 0.01f;
    const m3dV q2 = q1 + f.z;
    m3dV q0 = f.p + f.z * 1.01f;
    if (backing && Hits(edge, q1, q2))
        return;   // the space in front is blocked
    if (floorTest) {
        m3dV floor;
        if (!Hits(edge, q2, q2 - f.y * 2.2f, &floor))
            return;   // no floor in front
        q0 = floor + f.y * 0.01f;
    }
    if (backing && Hits(edge, q2, q2 + f.y * 0.9f))
        return;   // no head room
    edge.flags |= hoEDGE_VALID;
    if (automaticHeight) {
        // The segment starts 1.01 in front of the edge line and ends 0.49 behind it; a hit clears
        // the low flag, a miss sets it.
        const m3dV from = q0 + f.y * 1.2f;
        SetFlag(edge.flags, hoEDGE_LOW, !Hits(edge, from, from - f.z * 1.5f));
    }
}

void hoChooseCorner(hoEDGE& edge, bool endSide) { ChooseCorner(edge, endSide, CoverAxes); }

void hoInitUsableRange(hoEDGE& edge) { InitUsableRange(edge, CoverAxes); }

void hoInitUsableRanges(const dsVECTOR<hoEDGE*>& edges, uint16_t mask)
{
    // The table takes the whole list, also edges the mask leaves out, since those can still be
    // neighbours of edges that are worked on. A mask of 0 takes every edge.
    AXES_TABLE axes(edges);
    for (hoEDGE* edge : edges)
        if ((edge->flags & mask) == mask)
            InitUsableRange(*edge, axes);
}

// Works on the neighbours' flags as they are now, so an edge made invalid here counts as invalid
// only for edges checked after it.
void hoCheckLinks(hoEDGE& edge)
{
    for (const bool endSide : {false, true}) {
        const int32_t end = SideEnd(edge, endSide);
        if (!(edge.endFlags[end] & hoEND_CONNECTED) || edge.neighbours[end].IsEmpty())
            continue;
        const hoEDGE* neighbour = edge.neighbours[end][0];
        if (!(neighbour->flags & hoEDGE_VALID))
            continue;
        // The neighbour's opposite side must link back to this edge.
        const int32_t back = SideEnd(*neighbour, !endSide);
        if (!(neighbour->endFlags[back] & hoEND_CONNECTED) || neighbour->neighbours[back].IsEmpty() ||
            neighbour->neighbours[back][0] != &edge) {
            edge.flags &= uint16_t(~hoEDGE_VALID);
            return;
        }
    }
    if (!(edge.flags & hoEDGE_VALID))
        return;
    for (int32_t end = 0; end < 2; ++end)
        if ((edge.endFlags[end] & (hoEND_CONNECTED | hoEND_OUTER)) && !edge.neighbours[end].IsEmpty() &&
            !(edge.neighbours[end][0]->flags & hoEDGE_VALID))
            edge.endFlags[end] &= uint16_t(~(hoEND_CONNECTED | hoEND_OUTER));
}

void hoProbeSide(hoEDGE& edge, bool endSide)
{
    // On an edge of length 3 the probes start at 0.5 or 2.5 and their one-unit step ends 0.5
    // beyond the end. An edge of 0.6 is probed from its middle, 0.3, and reaches 0.7 beyond.
    const float distance = edge.length < 1.0f ? edge.length * 0.5f : endSide ? edge.length - 0.5f : 0.5f;
    const COVER_FRAME f = ClassifyFrame(edge, distance);
    const m3dV d = endSide ? f.x : -f.x;
    const m3dV a = f.p + f.z * 0.8f + f.y * 0.6f;   // knee height in front
    const m3dV b = a + f.y * 0.7f;
    // At 1.3 above the foot: straight along the side, then from there back towards the cover, from
    // 0.8 in front of the line to 0.5 behind it.
    const bool high = Hits(edge, b, b + d) || Hits(edge, b + d, b + d - f.z * 1.3f);
    const bool lowStraight = Hits(edge, a, a + d);
    bool lowBehind = false;
    bool lowFar = false;
    // With the straight way blocked, the point one unit on lies past the obstacle, so the two
    // probes from there are left out and count as no hit.
    if (!lowStraight) {
        lowBehind = Hits(edge, a + d, a + d - f.z * 1.3f);
        lowFar = Hits(edge, a + d, a + d + d * 1.3f);
    }
    uint16_t& flags = edge.endFlags[SideEnd(edge, endSide)];
    if (high || lowStraight || lowBehind)
        flags &= uint16_t(~hoEND_OUTER);
    if (lowStraight || lowFar)
        flags &= uint16_t(~hoEND_OPEN);
    if (!high && !lowStraight && !lowBehind) {
        flags |= hoEND_FREE | hoEND_HIGH_FREE;
    } else {
        flags &= uint16_t(~hoEND_FREE);
        SetFlag(flags, hoEND_HIGH_FREE, !high);
    }
    // Only the straight low probe counts here; something low behind the line takes the free flag
    // but leaves this one set.
    SetFlag(flags, hoEND_LOW_FREE, !lowStraight);
}
