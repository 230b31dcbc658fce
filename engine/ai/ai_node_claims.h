// Navigation nodes held by AI units: the occupancy test, occupying and
// releasing, under the unit's claim id.
//
// A unit holds nodes under its navigation agent's owner id, which the unit
// sets to its actor handle when it initialises (unique while it lives; -1
// before, which claims nothing). The searches of the unit's agent pass the
// same id, so a node a unit holds stays open to it and closed to others.
// Only nodes whose shape keeps an owner (object-bound nodes with a
// direction: hideouts) can be held; a compound node is held through its
// usable members.
//
// Main thread only.
#pragma once

#include <cstdint>

class aiUNIT;
struct navNODE;

// The id the unit holds nodes under; -1 without an agent.
int32_t aiNodeClaimId(const aiUNIT& unit);

// Whether the id may occupy the node under the request flags: the node is
// reachable, free of (flags | 0x5001), its object (an object-bound node's)
// whole and enabled, and free or held by the id; a compound node when one
// of its usable members is.
bool aiMayOccupyNode(const navNODE& node, int32_t id, uint32_t flags);
// Whether the id holds the node (a compound node: one of its members).
bool aiNodeHeldBy(const navNODE& node, int32_t id);
// The node of the global id held for the id where free (a compound node's
// usable members); whether this call took it (false when the id held it
// already, another holds it, or the node keeps no owner).
bool aiOccupyNode(int32_t node, int32_t id);
// The node of the global id let go where the id holds it.
void aiReleaseNode(int32_t node, int32_t id);
