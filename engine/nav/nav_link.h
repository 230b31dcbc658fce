// Graph linking and path building: joining a graph's virtual start and end
// nodes (or a real node) to the nodes near it before a search, and turning
// the search's predecessor chain into path points after it.
//
// A node is joined to the usable nodes within the link distance (10.000001,
// 30.000002 in a domain's nav system, or the requested radius when larger),
// nearest first: to a linked node within 1.0 and that node's plain
// neighbours without any test (unless the search flags forbid it), else to
// every tested node of a graph under 10 nodes, else to at most 4 of the 15
// nearest (one with search flag 0x20). The link test decides per candidate;
// without one every usable candidate is joined.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_graph.h"

class cdtFILTER;
class navSYSTEM;
struct navUNIT_CONFIG;

// Refills the graph's candidates with {squared distance, local index} of
// the usable real nodes within the squared limit of the point, nearest
// first.
void aiGraphRegionQuery(navGRAPH& graph, const m3dV& point, float limitSq, uint32_t nodeMask, int32_t groupId);
// One result of the nearest-node search: a local index and its score.
struct navNEAREST {
    int16_t local = -1;
    float score = 0.0f;
};
// Scores every usable (mask 6) real node of the graph by the curve at its
// distance from the position (the curve's keys are distances), and fills
// out with at most maxCount results of a score not above the radius,
// lowest score first.
void aiFindNearestNodes(const navGRAPH& graph, const m3dV& position, const m3dSPL_LINEAR1D& curve, float radius,
                        int32_t maxCount, dsVECTOR<navNEAREST>& out);
// The node's link group name: its waypoint name up to its last "|", else
// up to its last "_HSM_" when that lies after the first character, else
// empty.
dsSTRING aiGetLinkGroupName(const navNODE& node);
// The penalty of a node near penalty points: per point at distance d
// (+ 0.000001), 20 / d, and (7 - d) x 50 more below 7; 0 for no point.
float aiNodeProximityPenalty(const navNODE& node, const dsVECTOR<m3dV>& points);
// Whether a query finds a path from one waypoint to another in the system
// (false when the system lacks either).
bool navIsNodeReachable(navSYSTEM& system, int32_t fromId, int32_t toId);
// Whether a unit may still go to the node: the node, or for a compound node
// one of its active members, free of the blocked flags 0x5007 with an
// object-bound shape not broken and enabled (navNODE::PassesMemberTest).
bool navIsNodeReachable(const navNODE& node);

// May the node be joined to the point?
using navLINK_TEST = bool (*)(const navNODE& node, const m3dV& point, void* context);
// The visibility test of linking: a sphere of radius 0.5 swept clear from
// the point to the node (navSweepClearHalf, nav_sight.h); the context is the
// asking unit's collision filter (a const cdtFILTER*, null for one of
// every instance).
bool navSightLinkTest(const navNODE& node, const m3dV& point, void* context);

// Joins the node at index to its neighbours; true when a link was made.
bool navLinkNode(navGRAPH& graph, int32_t index, int32_t groupId, uint32_t nodeMask, uint16_t edgeMask,
                 navLINK_TEST test, void* context, float radius);
// The start virtual node placed at the position and joined with the
// visibility test under the filter; false for a graph without nodes or when
// nothing could be joined.
bool navLinkStartAt(navGRAPH& graph, const m3dV& position, int32_t groupId, uint32_t nodeMask, uint16_t edgeMask,
                    float radius, const cdtFILTER* filter = nullptr);
// The end virtual node detached and moved to the position (or to the
// target local's centre).
void navPlaceEnd(navGRAPH& graph, const m3dV* position, int32_t targetLocal);
// Joins the end virtual node: both ways to the target local when there is
// one, else (without candidates) to the nodes around its position, with the
// visibility test under the filter.
bool navLinkEnd(navGRAPH& graph, int32_t targetLocal, bool hasCandidates, int32_t groupId, uint16_t edgeMask,
                float radius, const cdtFILTER* filter = nullptr);
// The points from the start to endIndex along the predecessors (the start
// itself excluded: every point has the edge it is reached by); false when
// endIndex has no predecessor, or with search flag 0x1 when a point is one
// the group may not use.
bool navBuildPath(navGRAPH& graph, int32_t endIndex, uint16_t edgeMask, uint32_t nodeMask, int32_t groupId,
                  const navUNIT_CONFIG* config, navPATH& path);
// A last point within 0.000001 of the target local's centre becomes a point
// for the target node itself.
void navFinishPath(const navGRAPH& graph, int32_t targetLocal, navPATH& path);
