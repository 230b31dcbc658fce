// Tests of points against polygons lying in the ground plane.
//
// A polygon is count points of three floats, closed (the last point joins
// the first); the tests use only x and z (y is the height). The point-inside
// test is the geometry search's own; the distance tests of gameplay code
// build on it.
#pragma once

#include "engine/m3d/m3d_vector.h"

// True when p lies on the same side of every edge of the convex polygon in
// x and z, either winding: the 2D cross products of the edges with p are all
// at least -tolerance or all at most tolerance. A polygon of fewer than three
// points encloses nothing: false.
bool cgmIsInConvexPolygonXZ(int count, const m3dV* points, const m3dV& p, float tolerance);

// True when a vertex lies within distance of p in x and z, or when p's
// perpendicular foot on an edge (the closing edge included) falls strictly
// inside the edge within distance.
bool m3dIsNearPolygonXZ(int count, const m3dV* points, const m3dV& p, float distance);

// True when p is inside the polygon (tolerance 1e-6) or near it
// (m3dIsNearPolygonXZ); points beyond the polygon's bounding circle in x and
// z plus distance are rejected early.
bool m3dIsWithinPolygonXZ(int count, const m3dV* points, const m3dV& p, float distance);

// Nearest point of the polygon's edges to p in x and z: the closing edge
// first, then the edges from the first point on; of equally near edges the
// later wins. The nearest point has the height of its edge's first end.
// Writes closest and its squared distance (each optional) and answers true;
// false, nothing written, for a polygon without points.
bool m3dClosestOnPolygonXZ(const m3dV& p, int count, const m3dV* points, m3dV* closest, float* distSq);

// A point inside the polygon (tolerance 1e-6) is its own closest point at
// distance 0; otherwise m3dClosestOnPolygonXZ and the square root of its
// squared distance. False, nothing written, for a polygon without points.
bool m3dDistanceToPolygonXZ(const m3dV& p, int count, const m3dV* points, m3dV* closest, float* dist);
