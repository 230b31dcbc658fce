/*
 * Rates edges by how well their frame fits a query's directions and by their distance from a
 * point, and finds the best wall edge with that rating. Both scorer classes share one routine and
 * differ in the facing limit, the up test and the marker check.
 */
#include "game/cover/dro_ho_edge_search.h"

#include "engine/cover/ho_geom_rec.h"

namespace {

constexpr float kMaxAngle = 45.0f;
constexpr float kMaxFacingEnabled = 60.0f;
constexpr float kDistanceWeight = 0.2f;
constexpr float kNeighbourUp = 30.0f;
constexpr float kNeighbourOut = 40.0f;

// The shared score: maxFacing bounds the facing angle (and the up angle
// when checkUp).
void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point, float maxFacing,
           bool checkUp)
{
    out = hoSCORE_RESULT();
    out.edge = edge;
    m3dMATR frame;
    edge->FrameAt(frame, 0.0f, nullptr);
    m3dV start;
    m3dV end;
    edge->Endpoints(start, end);
    const m3dV closest = hoClosestOnSegment(point, start, end);
    const float distance = (point - closest).Length();
    const float up = m3dV::AngleDeg(hoMatrixRow(frame, 1), query.up);
    // Row 2 points out of the wall, so it is negated to compare with a direction facing into it.
    const float face = m3dV::AngleDeg(-hoMatrixRow(frame, 2), query.forward);
    // The comparisons are negated so that a NaN angle rejects the edge. Without checkUp a large up
    // angle still counts in the score: 90 degrees add 2.
    if ((checkUp && !(up <= kMaxAngle)) || !(face <= maxFacing))
        return;
    out.valid = true;
    // Up 9, facing 18 and distance 2 give 27 / 45 + 0.4 = 1.0.
    out.score = (up + face) * (1.0f / kMaxAngle) + kDistanceWeight * distance;
    out.distance = (closest - end).Length();
    out.hasDistance = true;
}

}   // namespace

void hoEDGE_SCORER_WLN::Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point)
{
    ::Score(out, edge, query, point, kMaxAngle, true);
}

void hoScoreEdgeEnabled(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point)
{
    const hoGEOM_REC* record = edge->Owner();
    if (record && (record->flags & hoREC_MARKED) && !(edge->flags & hoEDGE_MARKED)) {
        out = hoSCORE_RESULT();
        out.edge = edge;
        return;
    }
    ::Score(out, edge, query, point, kMaxFacingEnabled, false);
}

void hoEDGE_SCORER_ENABLED::Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point)
{
    hoScoreEdgeEnabled(out, edge, query, point);
}

hoEDGE_REF hoFindEdge(const hoEDGE_QUERY& query)
{
    hoEDGE_REF result;
    hoEDGE_COLLECTOR_WLN collector;
    dsVECTOR<hoGEOM_REC*> candidates;
    const m3dV point = query.position;
    if (!hoCollectCandidates(collector, query, candidates, point))
        return result;
    hoEDGE_SCORER_WLN scorer;
    scorer.candidates.Assign(candidates);
    hoPickBestEdge(scorer, result, query, point);
    return result;
}

m3dV hoClosestOnSegment(const m3dV& point, const m3dV& start, const m3dV& end)
{
    const m3dV along = end - start;
    const float lengthSq = m3dV::Dot(along, along);
    // A segment this short has no usable direction, and the division below would be by almost
    // zero.
    if (lengthSq < 1e-12f)
        return start;
    float t = m3dV::Dot(point - start, along) / lengthSq;
    // From (0,0,0) to (4,0,0), the point (6,1,0) gives t = 24 / 16 = 1.5, cut to 1, the segment's
    // end.
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return start + along * t;
}

hoEDGE* hoFindNeighbourByFrame(const dsVECTOR<hoEDGE*>& edges, const m3dMATR& frame)
{
    // List order decides: the first fit is returned even when a later edge lies closer in angle.
    for (hoEDGE* edge : edges) {
        if (!(edge->flags & hoEDGE_VALID))
            continue;
        m3dMATR other;
        edge->FrameAt(other, 0.0f, nullptr);
        if (m3dV::AngleDeg(hoMatrixRow(other, 1), hoMatrixRow(frame, 1)) <= kNeighbourUp &&
            m3dV::AngleDeg(hoMatrixRow(other, 2), hoMatrixRow(frame, 2)) <= kNeighbourOut)
            return edge;
    }
    return nullptr;
}
