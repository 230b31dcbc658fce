// Splinter groups: floor cover split over separate objects ("isSplinter"),
// whose edges are linked across the objects as though they were one.
//
// At level start every splinter record whose object's name holds a '|'
// after at least one character joins the group named by the text before
// the first '|' ("crate|1" and "crate|2" form "crate"; "|a" and "a" join
// none). Linking a group: each edge keeps only the first neighbour of each
// side from its own object, then takes as candidates the edges of the
// group whose end lies within 0.1 of its start (preceding) or whose start
// lies within 0.1 of its end (following), with up axes less than 30
// degrees apart and x axes less than 120 degrees apart, ordered by the
// turn; then each side of an enabled record's edge is classified by its
// first candidate on an enabled record: a turn over -80 degrees links it
// (side flags exactly 0x02, the usable range moved by the corner offset),
// a sharper one leaves it open with a corner (0x71), no candidate open
// (0x61). Frames are the cover frames of ho_edge.h: the start side is
// distance 0, the end side distance = length.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class hoGEOM_REC;

// The ends of splinter edges within this distance meet.
inline constexpr float hoSPLINTER_LINK_DISTANCE = 0.1f;

// The group name of an object name (the text before the first '|', at
// least one character); false when it names no group.
bool hoSplinterGroupName(const char* objectName, dsSTRING& group);
// Links the splinter records (kind 1, flag 0x04) among the group's.
void hoLinkSplinterGroup(const dsVECTOR<hoGEOM_REC*>& group);
// Groups the splinter records by their objects' names and links each
// group.
void hoLinkSplinterGroupsByName(const dsVECTOR<hoGEOM_REC*>& records);

// Classifies each side of the group's enabled splinter edges again by the
// candidates its list holds, the one chosen last first (a splinter
// switched on or off changes which sides link); the candidates stay.
void hoReclassifySplinterGroup(const dsVECTOR<hoGEOM_REC*>& group);
