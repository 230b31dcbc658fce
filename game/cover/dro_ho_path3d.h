// Paths in three dimensions for the AI in zero gravity: the search across
// two levels of group nodes (droFindPath3D) and the straightening of a path
// of wall hideouts (droStraightenPoints), which dro_hideout_sys's
// FindPath3D and StraightenPath3D run over the current navigation manager.
//
// FindPath3D (start group S, start node N, start point P, target group G,
// targets L, out O); O is emptied first:
// 1. N in L: O = [N].
// 2. The start is a group when S >= 0 and S != N, the target when G >= 0;
//    without a target group L must not be empty.
// 3. The start node (S or N) or the target node (G or L's first) must
//    exist; a start or target group must be a searchable group.
// 4. The same group at both ends: [N] with L empty, else the group's inner
//    path from N to L.
// 5. The closest pair: over the start candidates c (S's children in order,
//    or N; reference point P for c < 0, else the node's centre, a missing
//    node skipped) and the target candidates b (G's children, or L) with a
//    node, the strictly smallest squared distance from 2,000,000 (so of
//    equal pairs the first).
// 6. The first part: the inner path of S from N to c when c != N; [N] when
//    c = N >= 0. The second part: the inner path of G from b to L when L is
//    not empty and b is not in L; else [b]. Single points of ids 0 and 1
//    (the manager's virtual nodes) are stored as -1.
// 7. O = both parts; true when O is not empty. Any failure is false, O empty.
//
// Straightening (points with their wall hideouts' edges and frames, limit x):
// 1. Twin pass: a point whose edge is the twin of the previous point's goes,
//    except the last point: then the previous one goes.
// 2. Same-record pass over the middle points m (a before, b after) while
//    three or more are left: m stays when its edge and b's are of one record
//    that a's edge is of too and a is more than x from m; else m goes when
//    its edge and b's are of one record, their frames' z axes within 5
//    degrees, and b's edge is m's or one of its neighbours.
// 3. Corner passes until one removes nothing: m goes when a and m share a
//    record b is not on, |a - m| <= x, and the way from a to b lies within H
//    degrees (120 when |a - m| < 3, else 90) of a's z or y axis; then the
//    mirror: m and b share a record a is not on, |m - b| <= x, the way from
//    m to a within H of b's z or y axis.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class hoEDGE;

// What the search asks of the navigation about nodes and group nodes.
class droPATH3D_NAV {
public:
    virtual ~droPATH3D_NAV() = default;
    // The node's centre; false when there is no node of the id.
    virtual bool NodeCenter(int32_t id, m3dV& out) const = 0;
    // A group node with children whose inner graph can be searched.
    virtual bool IsSearchableGroup(int32_t id) const = 0;
    virtual int32_t ChildCount(int32_t group) const = 0;
    virtual int32_t ChildId(int32_t group, int32_t i) const = 0;
    // The group's inner path from the node to one of the targets, appended
    // to out; false when there is none.
    virtual bool PathInGroup(int32_t group, int32_t from, const dsVECTOR<int16_t>& targets, dsVECTOR<int16_t>& out) = 0;
};

// Over the current navigation manager (navGetManager): a group is a node
// of a compound shape with members (its children); it is searchable when
// its shape holds a graph of its own, searched by fewest links.
droPATH3D_NAV& droManagerPath3DNav();

// The position of the id in the list, or -1.
int32_t droFindNodeInList(const dsVECTOR<int16_t>& list, int16_t id);

bool droFindPath3D(droPATH3D_NAV& nav, int16_t startGroup, int16_t start, const m3dV& startPoint, int16_t targetGroup,
                   const dsVECTOR<int16_t>& targets, dsVECTOR<int16_t>& out);

// A point of a path being straightened: the node id, the edge and offset of
// the wall hideout found at the node, and the hideout's frame.
struct droPATH3D_POINT {
    int16_t nodeId = -1;
    hoEDGE* edge = nullptr;
    float offset = 0.0f;
    m3dMATR frame;
};

// The three passes on the points (each with an edge).
void droStraightenPoints(std::vector<droPATH3D_POINT>& points, float limit);
