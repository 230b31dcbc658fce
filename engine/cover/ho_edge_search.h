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

// The collectors of the other search kinds (hoFindEdgeOfKind). Each takes
// the records of the object the query names first, as the floor collector.
// The sweep collector: else what a sphere of the radius, swept from the
// wanted position lifted by half the radius along the direction for the
// search distance, hits (kind 2: 0.25, kind 6: 0.1); the records near the
// position when it meets nothing.
class hoEDGE_COLLECTOR_SWEEP : public hoEDGE_COLLECTOR {
public:
    explicit hoEDGE_COLLECTOR_SWEEP(float radius) : m_radius(radius) {}
    uint8_t Kind() const override { return 1; }
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
    float SweepRadius() const { return m_radius; }

private:
    float m_radius;
};

// The forward-ray collector (kinds 0, 3 and above 7): else what a ray from
// the wanted position along the direction hits, cast without the query's
// current edge (a default query keeping only its static-rays flag); the
// records near the position when the ray meets nothing.
class hoEDGE_COLLECTOR_FORWARD : public hoEDGE_COLLECTOR {
public:
    uint8_t Kind() const override { return 1; }
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
};

// The attached collector (kind 7, a change round a corner of the same
// cover): the record of the query's current edge alone.
class hoEDGE_COLLECTOR_ATTACHED : public hoEDGE_COLLECTOR {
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

// A swept-sphere test of the engine service table, ignoring as hoRayTest.
bool hoSweepTest(const hoEDGE_QUERY& query, const m3dV& from, const m3dV& to, float radius,
                 m3dOBJECT** hitObject = nullptr);

// The search of the query's kind: kinds 1, 4 and 5 hoFindFloorEdge; 2 and
// 6 the sweep collector (0.25, 0.1), 7 the attached one, 0, 3 and above 7
// the forward-ray one, each scored as the floor search.
hoEDGE_REF hoFindEdgeOfKind(const hoEDGE_QUERY& query);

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
