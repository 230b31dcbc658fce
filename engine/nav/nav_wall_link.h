// Wall links and hideout waypoints.
//
// A wall link is a waypoint standing for a wall: its shape is a compound
// (kind 4) whose member list is not empty, the members being the wall's
// hideout spots. Any other shape, a compound without members included, is
// no wall link. A hideout waypoint is a cover spot (kind 3) or a wall link.
//
// A wall link keeps one cached sub-path (navWALL_SUB_PATH, made on first
// use, dropped with the shape): the steps a unit takes over the wall's
// members from where it enters the wall to where it leaves it. The build
// clears it and chains members from the one nearest the entry to the one
// nearest the exit: each hop goes to the exit member once it is within
// `reach`, else to the member within reach nearest the exit (and nearer it
// than the current one), so no step could be left out; at most `stepLimit`
// steps. A chain that does not reach the exit member is no sub-path. Only
// members that pass the member test and are active are used.
//
// A waypoint's link is renewed (navRenewLink) when a unit takes it as its
// own: a plain (kind 0) or object-bound (kind 2) link becomes a new cover
// link (kind 3) with the same name and placement; any other link stays.
// Either way the node's flag 0x80 follows the link's kind.
//
// The manager's moved hideout waypoints (navMANAGER::AddMovedHideout): ids
// of hideout waypoints whose placement was changed at run time, each once;
// a wall link, or a waypoint whose flag word has its top bit set, goes to
// the front of a non-empty list, any other to the end. Reset and SoftReset
// empty it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"

// The wall-link sub-path's limits.
inline constexpr int32_t navWALL_STEP_LIMIT = 4;
inline constexpr float navWALL_REACH = 10.0f;

struct navWALL_SUB_PATH {
    navPATH path;
    int32_t stepLimit = navWALL_STEP_LIMIT;
    float reach = navWALL_REACH;
};

bool navIsWallLink(const navNODE* node);
bool navIsHideoutWaypoint(const navNODE* node);

// The wall link's cached sub-path; made when `create`; null for a node
// that is no wall link.
navWALL_SUB_PATH* navWallSubPath(navNODE* node, bool create);

// Rebuilds the sub-path of the wall link for a crossing from `entry` to
// `exit`; whether it has a step (an empty sub-path is cleared again).
bool navBuildWallSubPath(const navNODE& wall, const m3dV& entry, const m3dV& exit, navWALL_SUB_PATH& sub);

// Kind 0 or 2 becomes a new kind-3 link of the same name and placement;
// other kinds stay. Flag 0x80 follows the result. Whether it was replaced.
bool navRenewLink(navNODE& node);
