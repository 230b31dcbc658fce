// The search for the best wall ("wln") edge of a place and facing, its two
// scorers, and the neighbour matching of moves along wall edges.
//
// hoFindEdge collects the wall records near the query's position (or of the
// object it names) and scores every edge: an edge is fit when its up axis
// lies within 45 degrees of the query's up and its inward normal within 45
// degrees of the query's facing; the score is the two angles over 45 plus
// 0.2 per unit of distance from the position to the edge; the strictly
// lowest score wins. The hideout system's scorer (hoScoreEdgeEnabled)
// skips the edges a marker left disabled and allows 60 degrees of facing.
//
// Main thread only.
#pragma once

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"

class hoEDGE_SCORER_WLN : public hoEDGE_SCORER {
public:
    void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point) override;
};

// The hideout system's scorer of its own searches.
class hoEDGE_SCORER_ENABLED : public hoEDGE_SCORER {
public:
    void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point) override;
};

class hoEDGE_COLLECTOR_WLN : public hoEDGE_COLLECTOR {
public:
    uint8_t Kind() const override { return 2; }
    bool MarkQuery() const override { return true; }
};

// The best wall edge for the query; an empty reference when none fits.
hoEDGE_REF hoFindEdge(const hoEDGE_QUERY& query);
// The hideout system's score: an edge of a marker-touched record without
// the marker flag stays invalid; facing up to 60 degrees.
void hoScoreEdgeEnabled(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point);
// The point of the segment nearest to the point.
m3dV hoClosestOnSegment(const m3dV& point, const m3dV& start, const m3dV& end);
// The first valid edge of the list whose FrameAt(0) has its y axis within
// 30 degrees and its z axis within 40 degrees of the frame's; null when none.
hoEDGE* hoFindNeighbourByFrame(const dsVECTOR<hoEDGE*>& edges, const m3dMATR& frame);
