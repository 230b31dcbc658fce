// Node sight and cover-angle tests: whether the way between a node and a
// point is free of collision geometry (a sphere sweep for a body, a ray for
// sight) over the collision world's front (cdtWORLD, engine/col/cdt_world.h),
// and whether a threat direction falls inside a cover node's protected
// angle window. Free functions over navNODE; the callers keep their
// addresses (the link test of nav_link.h is navSweepClearHalf's form).
//
// Every sweep and ray test answers true when nothing blocks; coincident
// points (squared distance below 1e-5) are clear without a query. A test
// copies the filter it is given, so the caller's filter is never changed.
// Filter choice of the "Between" forms: when either node is compound, a
// filter that refuses the bound entities' instances of both nodes (a node
// gives its entity only when its shape is attached and has one); otherwise
// a copy of the caller's filter (none: a filter of every instance and
// collision type, query flags CDTQ_FIRST_HIT).
//
// Angles are in degrees. The cover angle limits come from the AI
// (navAI_HOST::GetCoverAngleLimits), read afresh at every navAngleInWindow.
//
// Main thread only (the collision world's queries).
#pragma once

#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_node.h"

class cdtFILTER;
class navUNIT;
class objINSTANCE;

// The sphere swept from the point to the node's raised point
// GetRaisedPoint(radius - 0.5) (local (0, radius + 0.25, 0) plus offset).
bool navSweepClear(const navNODE& node, const m3dV& point, const cdtFILTER* filter, float radius);
bool navSweepClearBetween(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const cdtFILTER* filterSource,
                          float radius);
// False without a sweep when neither node is compound, neither has flag
// 0x80000000 and the point lies 2.0 or more off nodeB's up plane.
bool navSweepClearPlanar(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const cdtFILTER* filterSource,
                         float radius);
// The stored forms: radius 0.5.
bool navSweepClearHalf(const navNODE& node, const m3dV& point, const navNODE* other, const cdtFILTER* filterSource);
bool navSweepClearPlanarHalf(const navNODE& node, const m3dV& point, const navNODE* other);
// The segment from the point to GetRaisedPoint(0) (local (0, 0.75, 0) plus
// offset); only the instance stage bit comes from the node.
bool navRayClear(const navNODE& node, const m3dV& point, const cdtFILTER* filter);
bool navRayClearBetween(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const cdtFILTER* filterSource);
// navRayClearBetween with the unit's sight filter (navUNIT::GetSightFilter,
// its own body left out); a null unit, or one without a sight filter, tests
// every instance.
bool navRayClearForUnit(const navNODE* nodeA, const navNODE& nodeB, const m3dV& point, const navUNIT* unit);

// Whether the waypoint can be seen from the point by a body of the radius:
// a sphere of that radius swept from the point to the waypoint's centre
// (a ray for a radius of 0 or less) meets nothing but the instance given
// (the asking unit's own) and the waypoint's bound entity. A null waypoint
// is not seen. navPointVisible is the same between two points.
bool navWaypointVisible(const navNODE* waypoint, const m3dV& point, objINSTANCE* instance, float radius);
bool navPointVisible(const m3dV& from, const m3dV& to, objINSTANCE* instance, float radius);

// The vector from the node's centre to the point along the y axis of the
// shape's matrix is below 2.0 in magnitude.
bool navPlaneTest(const navNODE& node, const m3dV& point);

// The signed angle from the node's direction to the direction about the
// node's up axis (the shape's y axis); 0 when an axis or either direction
// is near zero.
float navHorizontalAngle(const navNODE& node, const m3dV& direction);
// As navHorizontalAngle about up x the node's direction.
float navVerticalAngle(const navNODE& node, const m3dV& direction);
// With A, B the cover limits: no side bit |angle| < B; 0x10000 -A < angle
// < B; only 0x20000 -B < angle < A.
bool navAngleInWindow(const navNODE& node, float angle);
bool navCoverCombined(const navNODE& node, const m3dV& direction);
bool navCoverCombinedSided(const navNODE& node, const m3dV& direction);
bool navCoverWithVertical(const navNODE& node, const m3dV& direction);
bool navCoverWithVerticalUp(const navNODE& node, const m3dV& direction);
bool navSideAllows(const navNODE& node, float angle);

// A cover test over a direction.
using navCOVER_TEST = bool (*)(const navNODE& node, const m3dV& direction);
// The test with the point minus the node's centre, on the node or, for a
// compound node, on each usable member until one passes.
bool navAnyMemberPassesFrom(const navNODE& node, const m3dV& point, navCOVER_TEST test);
