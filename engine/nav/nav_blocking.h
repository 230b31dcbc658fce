// Blocking volumes over a graph's nodes and edges: an obstacle or a scripts'
// domain is given as oriented boxes, and four operations mark or unmark the
// nodes standing inside them (a node flag the caller chooses: 0x2 for
// obstacles) and the edges crossing them (an edge state bit: 0x4 for
// obstacles). Queries then avoid them through their masks.
//
// Each box is tested through a record built per call: for nodes the box with
// a pre-test sphere of radius |sizes| + 0.2 about its centre; for edges the
// box grown by 0.2 on every side with a pre-test radius of 5 x max(|grown
// sizes|, 5), considered only when one end of the edge lies within it, the
// segment then tested against the box's bounding sphere and the box.
//
// The node operations fill a point list (per entry: the node, or null, and
// its raised point at height 0, the origin for a missing node) that the edge
// operations read; pass the same list to both, node operation first. A node
// bound to the box's owner instance is never marked by that box. Only real
// entries are marked: the virtual nodes' links last one query.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/nav/nav_graph.h"

class objINSTANCE;

struct navBLOCK_BOX {
    m3dOBOX box;
    objINSTANCE* owner = nullptr;   // the instance the box belongs to, or null
};

struct navBLOCK_POINT {
    navNODE* node = nullptr;
    m3dV point = {0.0f, 0.0f, 0.0f};
};

// Sets nodeFlag on the nodes inside a box; whether any node changed.
bool navMarkNodes(navGRAPH& graph, uint32_t nodeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                  dsVECTOR<navBLOCK_POINT>& points);
// Sets edgeFlag, both ways, on the edges that touch a node with nodeFlag or
// cross a box.
void navMarkEdges(navGRAPH& graph, uint32_t nodeFlag, uint16_t edgeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                  const dsVECTOR<navBLOCK_POINT>& points);
// Clears nodeFlag on the nodes inside a box; whether any node changed.
bool navUnmarkNodes(navGRAPH& graph, uint32_t nodeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                    dsVECTOR<navBLOCK_POINT>& points);
// Clears edgeFlag, both ways, on the edges between nodes without nodeFlag
// that cross a box.
void navUnmarkEdges(navGRAPH& graph, uint32_t nodeFlag, uint16_t edgeFlag, const dsVECTOR<navBLOCK_BOX>& boxes,
                    const dsVECTOR<navBLOCK_POINT>& points);
