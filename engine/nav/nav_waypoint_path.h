// The link refresh of a nav-system graph and the search for a path from one
// waypoint to the nearest of several, both on the graph's listed nodes (its
// real entries; the virtual start and end follow them).
//
// navRefreshLinks tidies a graph after its links changed: a link of a node
// to itself goes, a link whose target lies beyond the node array (graphs
// come from level data) goes, and bit 0x2 of every other link mirrors bit
// 0x1 of the link back, cleared on a link with edge data; links into the
// virtual nodes keep their bit 0x2.
//
// navFindWaypointPath drives a navigation query step by step: the start
// node of the start waypoint id (navGRAPH::FindById: the first entry not
// removed, flag 0x4), the destination entries of the destination ids (ids
// that name no node, or a waypoint the manager does not know, are left
// out; an id given twice gives two entries), then the search by links from
// the start to the nearest destination and the path of its points. Every
// failure answers false; a failure before the search leaves the path as it
// was, a failed search empties it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/nav/nav_graph.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_query.h"

void navRefreshLinks(navGRAPH& graph);

// Fills the query's destination entries from its target ids: {extra cost
// 0, node index, id} in id order, sorted by node index afterwards.
void navCollectDestinations(const navGRAPH& graph, navQUERY& query);

// The start node (startLocal) of the query's startNodeId, its destination
// entries and its switches off; false when the start names no node or no
// destination remains.
bool navPrepareWaypointQuery(navQUERY& query, const navGRAPH& graph);

bool navFindWaypointPath(navGRAPH& graph, int32_t startId, const dsVECTOR<uint16_t>& destinationIds, navPATH& out);
