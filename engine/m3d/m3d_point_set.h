// Point-set helpers: points spread on a circle, the nearest point of a set,
// and the side of a plane on which a set of points lies.
#pragma once

#include "engine/m3d/m3d_vector.h"

// Writes count points on the circle of the given radius around the axis
// through centre: the first at centre + radius × a unit perpendicular of the
// axis, the others rotated about the axis by 360 ÷ count degrees each.
// A count of 0 or less writes nothing.
void m3dPointsOnCircle(const m3dV& centre, const m3dV& axis, float radius, int count, m3dV* out);

// Index of the point nearest p (the first of equal distances wins); -1 for a
// count of 0 or less.
int m3dNearestPoint(int count, const m3dV* points, const m3dV& p);

// Side of the plane (through planePoint with normal) of all the points, by
// the sign of normal · (point - planePoint), 0 counting as positive:
// -1 all positive, 1 all negative, 0 both sides. No points count as -1.
int m3dPlaneSide(const m3dV& planePoint, const m3dV& normal, int count, const m3dV* points);
