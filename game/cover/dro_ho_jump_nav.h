// The jump-target search of a wall jump over the level's navigation sets:
// where no designer link applies, the navigation set of the object the
// character holds names the nodes a jump from there may land at.
//
// The set: the name of what the current hideout lies on (its record's
// owner entity, else the record's object) followed by "_NS". In it, the
// first group node (one with child nodes) whose hideout object is that
// object; then every node linked to it, in order, is scored from the
// current placement (position Oc, axes Xc, Yc, Zc) toward the wanted
// forward axis Zw, with the jump cone c of the query (the current frame is
// the query's current placement: x = up x forward):
// - it must be reachable, and its signed flag word negative for an exit
//   jump (type 15), not negative otherwise;
// - its target point G is its centre with size e = 1, or, with a hideout
//   object, the centre of that object's world box raised by Yc x 0.3 e with
//   e = 0.7 x half the box's diagonal, skipped when Oc lies inside the box
//   grown by 1;
// - v = G - Oc, d = |v|: skipped closer than 1, and when its elevation
//   from Zc toward Yc lies strictly between 20 and 90 degrees with its turn
//   about Yc within 70 (steeply above and ahead);
// - u = angle(v, Zw) must not pass the node's half size (e / d radians in
//   degrees, halved) plus the cone (doubled when its hideout object's owner
//   has a smart-object property);
// - cost: the distance weight times d for a group node, else also 0.2 x the
//   angle between v and the node's hideout direction, skipped past 65;
//   the least u + cost from 2,000,000 wins (of equals the first).
//
// The navigation the search reads goes through droJUMP_NAV: the level's
// navigation manager in the game (a hideout node is an object-bound node,
// its hideout object the object its placement follows, its hideout
// direction its plane direction), a fake in tests.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge_query.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

// No node.
inline constexpr int32_t droNO_JUMP_NODE = -1;

// The navigation a jump-target search reads; nodes by their ids.
class droJUMP_NAV {
public:
    virtual ~droJUMP_NAV() = default;
    // The navigation set of that name; -1 when there is none.
    virtual int32_t FindSet(const char* name) = 0;
    // The set's nodes in its order.
    virtual void Nodes(int32_t set, dsVECTOR<int32_t>& out) = 0;
    // The nodes linked to the node in the set, in order.
    virtual void LinkedNodes(int32_t set, int32_t node, dsVECTOR<int32_t>& out) = 0;
    // A group node: one with child nodes.
    virtual bool IsGroup(int32_t node) = 0;
    virtual bool IsReachable(int32_t node) = 0;
    virtual int32_t SignedFlags(int32_t node) = 0;
    virtual m3dV Centre(int32_t node) = 0;
    // The second axis of the node's frame.
    virtual m3dV Up(int32_t node) = 0;
    // The direction to the node's hideout plane (normalised for a hideout
    // node).
    virtual m3dV HideoutDirection(int32_t node) = 0;
    // The hideout object of a hideout node; null for any other node.
    virtual m3dOBJECT* HideoutObject(int32_t node) = 0;
};

// The navigation the searches read; droSetJumpNav replaces it (tests), null
// restores the level's navigation manager.
droJUMP_NAV& droJumpNav();
void droSetJumpNav(droJUMP_NAV* nav);

// The best node for the query (see the top); droNO_JUMP_NODE when none.
// `hasSet` (when given) tells whether the current hideout's object names a
// navigation set at all.
int32_t droFindJumpNode(const hoEDGE_QUERY& query, float distanceWeight, bool* hasSet = nullptr);

// The jump-target strategy: the wall records of the best node's hideout
// object scored by the standard wall scorer; empty when the node has no
// hideout object. A current hideout whose object names no navigation set
// (a level without them) lands as the edge chain leads (droFindJumpTarget).
hoEDGE_REF droSearchJumpTarget(const hoEDGE_QUERY& query, float distanceWeight);
// The exit toward the best node: the wall search (hoFindEdge) re-aimed at
// the node's centre, facing its hideout direction, up its frame's second
// axis, query type 10; without a navigation set as droSearchJumpTarget.
hoEDGE_REF droSearchExitNode(const hoEDGE_QUERY& query, float distanceWeight);
