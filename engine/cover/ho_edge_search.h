// The floor cover search: the best floor edge near a place and facing
// (hoFindFloorEdge with its collector and scorer), a cover point at the far
// end of a chain of linked edges (hoPointOnEdge), the landing edge of a
// jump from an open end (hoFindJumpTarget) and the links of the level's
// open ends made at level start (hoLinkOpenEnds).
//
// Frames are the cover frames of ho_edge.h (x along, y up over the edge, z
// out of the cover, at the foot of the cover). The floor score of an edge
// (hoEDGE_SCORER_FLOOR), with C the point of its usable part nearest to
// the query's position P and E the query's wanted position:
// - the edge valid with usable start <= usable end; P not behind the
//   cover line (within 90 degrees of z at the middle); y within 30 degrees
//   of the query's up;
// - h = (C - P) . y within [-2, 0.5] (the searcher at most 0.5 below the
//   edge line, at most 2 above it), the horizontal distance r at most 1
//   and at most the search distance;
// - the facing at least 110 degrees from z (135 with hoQF_WIDE_ENTRY), at
//   most the query's maximum angle from -z, and C - E within 80 degrees of
//   -z about the up axis (signed);
// - score r / search distance + angle(C - E, facing) / 300 (lower wins;
//   the first of equal scores stays); the distance along the edge of the
//   point nearest to E.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"

class hoGEOM_REC;

class hoEDGE_SCORER_FLOOR : public hoEDGE_SCORER {
public:
    void Score(hoSCORE_RESULT& out, hoEDGE* edge, const hoEDGE_QUERY& query, const m3dV& point) override;
};

// The floor collector: the records of the object the query names; else of
// what a ray from the wanted position along the direction for the search
// distance hits; when the ray meets nothing (or there is no collision), the
// records near the position (hoEDGE_COLLECTOR::Search).
class hoEDGE_COLLECTOR_FLOOR : public hoEDGE_COLLECTOR {
public:
    uint8_t Kind() const override { return 1; }
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
};

// A segment test of the engine service table ignoring the query's object
// (or the object of its current edge); false without collision.
bool hoRayTest(const hoEDGE_QUERY& query, const m3dV& from, const m3dV& to, m3dV* hitPoint = nullptr,
               m3dOBJECT** hitObject = nullptr);

// The best floor edge for the query, scored from its position; an empty
// reference when none fits.
hoEDGE_REF hoFindFloorEdge(const hoEDGE_QUERY& query);

// A cover point at the chosen end (the end side when fromEnd) of the edge,
// or of linked neighbours further along: from the position, the walk
// takes the first neighbour of each linked side while the distance so far
// plus the neighbour's length stays within lengthLimit and it turns within
// angleLimit degrees of the first edge (about its up axis), never coming
// back to an edge passed. The point's distance: the usable end (fromEnd) or
// start with atUsableRange, else the edge's length or 0.
hoEDGE_REF hoPointOnEdge(hoEDGE* edge, float position, bool fromEnd, bool atUsableRange, float lengthLimit,
                         float angleLimit);

// The landing edge of a jump from the side (endSide: the end side) of the
// edge: five segments marching out 2.3 to 6.3 along the side's outward
// direction (full), else one of 3.3, from 0.6 up and 0.6 out of the side;
// a segment that hits something ends the search; from each segment's end a
// floor search facing back at the cover finds a candidate, taken at the
// near end of its chain (hoPointOnEdge, 1.5 and 20 degrees) when it lies
// at least 1 beyond the side. Null when the edge is missing, invalid,
// linked on that side, or (full) on a live instance. landing, when given,
// gets the landing's distance on the answered edge.
hoEDGE* hoFindJumpTarget(hoEDGE* edge, bool endSide, bool full, float* landing = nullptr);

// True unless the gap from the first edge's end to the second's start
// turns more than 40 degrees from either edge's direction.
bool hoCheckJumpAlignment(const hoEDGE& from, const hoEDGE& to);

// The jump links of the open ends (hoEDGE::jumpLinks) of the static
// records: each open (0x20) unlinked side of a valid edge searched with
// hoFindJumpTarget (full), other sides cleared; then each one-sided link
// made mutual when the pair lines up (hoCheckJumpAlignment), else dropped.
void hoLinkOpenEnds(const dsVECTOR<hoGEOM_REC*>& records);
