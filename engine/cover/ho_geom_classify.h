// The floor (normal) cover build: short ray probes decide for each edge of
// a record whether a body fits in front of it and whether the cover is low
// or high, the corner rules pick one neighbour per end and move the edge's
// usable range, and side probes say what lies beyond each end.
//
// Frames are the cover frames of ho_edge.h (x along the edge, y up over
// it, z out of the cover); the start side is distance 0 (end 1), the end
// side distance = length (end 0). Low is hoEDGE_LOW. Body sizes and
// margins are a default hoEDGE_QUERY's: "cdtRadius" 0.3 (low) and
// "cdtRadiusHigh" 0.4 (high) as its corner radii, "egdeOffsetLeft" and
// "egdeOffsetRight" as the margins at open ends.
//
// Every probe is one segment test of the engine service table that
// ignores the record's own object.
//
// Side flags (hoEDGE::endFlags) beyond those of ho_edge.h: hoEND_HIGH_FREE
// (nothing high beside the end), hoEND_FREE (nothing at all beside it),
// hoEND_LOW_FREE (nothing low straight beside it).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class hoEDGE;

inline constexpr uint16_t hoEND_HIGH_FREE = 0x01;
inline constexpr uint16_t hoEND_FREE = 0x40;
inline constexpr uint16_t hoEND_LOW_FREE = 0x80;

// The shortest edge that stays valid between two open ends.
inline constexpr float hoMIN_OPEN_EDGE = 0.7f;

// In front of the edge: room for a body (unless !backing), a floor within
// 2.2 below one unit out (only when floorTest), head room (unless
// !backing); then valid, and with automaticHeight low unless the cover
// reaches 1.2 above the standing point.
void hoValidateEdge(hoEDGE& edge, bool automaticHeight, bool backing, bool floorTest);
// The margins, the corners of the end side then the start side; an edge
// shorter than 0.7 linked on neither side loses validity.
void hoInitUsableRange(hoEDGE& edge);
// hoInitUsableRange of every edge whose flags include the mask, in order,
// each edge's frame computed once.
void hoInitUsableRanges(const dsVECTOR<hoEDGE*>& edges, uint16_t mask);
// The neighbour of the side (end side when endSide) with the smallest turn
// (candidates whose up axis is more than 30 degrees off skipped): open
// (0x20) beyond 225 degrees or without one, an outer corner (0x10) beyond
// 260, else the range moved by the corner offset and linked (0x02) beyond
// 80.
void hoChooseCorner(hoEDGE& edge, bool endSide);
// A linked side whose valid neighbour does not link back makes the edge
// invalid; a valid edge's linked or outer side towards an invalid
// neighbour loses both flags.
void hoCheckLinks(hoEDGE& edge);
// What lies beyond the end (end side when endSide): the free flags, and
// the open and outer-corner flags cleared where something is there.
void hoProbeSide(hoEDGE& edge, bool endSide);
