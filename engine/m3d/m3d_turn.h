// Directions turned toward others by a limited angle, and points and values
// interpolated by a parameter. Angles are degrees.
#pragma once

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

// out = from turned toward to by at most maxAngle, its length moved from
// |from| toward |to| in proportion to the turn. Opposite directions turn
// about an axis perpendicular to from (in the vertical plane through it, or
// about y when from is mostly horizontal). True when to is reached.
bool cgmTurnTowards(const m3dV& from, const m3dV& to, float maxAngle, m3dV& out);
// The same about the vertical axis only, by the signed horizontal angle.
bool cgmTurnTowardsAboutY(const m3dV& from, const m3dV& to, float maxAngle, m3dV& out);
// out = from turned toward to by the angle that t takes when mapped from
// [a, b] onto [0, the angle between them], clamped; from's length is kept.
void cgmTurnTowardsByParam(const m3dV& from, const m3dV& to, float a, float b, float t, m3dV& out);
// out = (v x axis) scaled by the fourth float of axisScale (x, y, z, scale).
void cgmCrossScaled(const m3dV& v, const float axisScale[4], m3dV& out);
// The matrix whose first three columns (rows) are axis, cgmCrossScaled and
// v; the rest identity.
void cgmBasisColumns(const m3dV& v, const float axisScale[4], m3dMATR& out);
void cgmBasisRows(const m3dV& v, const float axisScale[4], m3dMATR& out);
// The point at t on the line through p (at tp) and q (at tq), not clamped;
// for |tq - tp| < 1e-6 the point of the smaller parameter (p when equal).
void cgmLerpByParam(const m3dV& p, const m3dV& q, float tp, float tq, float t, m3dV& out);
// The same with t clamped to [tp, tq].
void cgmLerpClampedByParam(const m3dV& p, const m3dV& q, float tp, float tq, float t, m3dV& out);
// The bilinear function with w00 at (x0, y0), w01 at (x0, y1), w10 at
// (x1, y0) and w11 at (x1, y1) at the point; corner0 = (x0, y0), corner1 =
// (x1, y1). A span below 1e-6 gives the mean of its two values. Not clamped.
float cgmBilinear(const m3dV2& corner0, const m3dV2& corner1, const m3dV2& point, float w00, float w01, float w10,
                  float w11);
