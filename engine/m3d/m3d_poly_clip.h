// Clipping of small convex polygons and segments, and point tests against
// them, in 2D and 3D.
//
// The polygons are the counted lists of engine/m3d/m3d_poly.h (m3dPOLY2 for
// (x, y) pairs, m3dPOLY for (x, y, z) points, at most m3dPOLY_MAX_POINTS);
// the plane and depth clips also take the frustum code's m3dVERTEX_LIST.
// Callers keep them on the stack; nothing here allocates.
//
// Clips and segment clips answer 1 when nothing remains (fully outside, or
// fewer than three points left), -1 when nothing was cut (the output is a
// copy of the input) and 0 when the output holds the cut polygon. A polygon
// whose count lies outside 0..capacity, or a clip that would need more
// points than the output holds, answers 1 with an empty output: nothing is
// written past a buffer. Point tests answer true inside, false outside.
//
// The signed area s(a, p, c) = (p - a) x (c - a) is twice the area of the
// triangle (a, p, c), positive counter-clockwise; tolerances on it are in
// squared units.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_frustum.h"
#include "engine/m3d/m3d_poly.h"

// Both coordinate differences strictly below tol.
bool cgmPointsEqual2D(const m3dV2& a, const m3dV2& b, float tol);

// -1 when s(a, p, c) > tol (p left of a -> c), 1 when s < -tol, else 0.
// The XY form reads (x, y), XZ (x, z), YZ (y, z) of 3D points.
int cgmSideOfLine(const m3dV2& a, const m3dV2& p, const m3dV2& c, float tol);
int cgmSideOfLineXY(const m3dV& a, const m3dV& p, const m3dV& c, float tol);
int cgmSideOfLineXZ(const m3dV& a, const m3dV& p, const m3dV& c, float tol);
int cgmSideOfLineYZ(const m3dV& a, const m3dV& p, const m3dV& c, float tol);

// Barycentric (u, v) of p in the triangle; inside when u >= -tol, v >= -tol
// and u + v <= 1 + tol. Either winding; a triangle without area holds only
// its first corner.
bool cgmPointInTriangle2D(const m3dV2 triangle[3], const m3dV2& p, float tol);

// Inside every edge (the closing one included) within tol, either winding.
// The winding is the sign of the first turn (p0, p1, p2), or of the
// outline's area when those three are collinear; an outline without area
// contains nothing.
bool cgmPointInConvexPoly2D(const m3dPOLY2& poly, const m3dV2& p, float tol);
// The same on two coordinates of a 3D polygon.
bool cgmPointInConvexPolyXZ(const m3dPOLY& poly, const m3dV& p, float tol);
bool cgmPointInConvexPolyXY(const m3dPOLY& poly, const m3dV& p, float tol);
bool cgmPointInConvexPolyYZ(const m3dPOLY& poly, const m3dV& p, float tol);
// The plane form chosen by the normal's largest coordinate (the polygon's
// own normal when null).
bool cgmPointInPoly3D(const m3dPOLY& poly, const m3dV& p, const m3dV* normal, float tol);

// Bits 1 = x < xMin, 8 = y < yMin, 4 = x > xMax, 2 = y > yMax.
int cgmOutcode2D(const m3dV2& p, float xMin, float yMin, float xMax, float yMax);

void cgmMakeTrianglePoly2D(m3dPOLY2& out, const m3dV2 triangle[3]);

// In place: drops every point within 0.01 in each coordinate of the next one
// (the last compares with the first). True when more than two remain.
bool cgmRemoveDuplicates2D(m3dPOLY2& poly);
bool cgmRemoveDuplicates3D(m3dPOLY& poly);

// Keeps the part left of the line a -> b (1e-6 on the signed area).
int cgmClipPolyByLine2D(const m3dPOLY2& poly, const m3dV2& a, const m3dV2& b, m3dPOLY2& out);
// Keeps the part inside a counter-clockwise convex clip polygon.
int cgmClipPolyByConvex2D(const m3dPOLY2& poly, const m3dPOLY2& clip, m3dPOLY2& out);
// Keeps the part inside the rectangle whose opposite corners are rect's
// points 0 and 2, in either order.
int cgmClipPolyByRect2D(const m3dPOLY2& poly, const m3dPOLY2& rect, m3dPOLY2& out);
// The same into a buffer of capacity points (at least m3dPOLY_MAX_POINTS;
// up to twice that is used), for callers that reduce a longer outline
// themselves; count receives the points written.
int cgmClipPolyByRect2DInto(const m3dPOLY2& poly, const m3dPOLY2& rect, m3dV2* out, int capacity, int& count);
int cgmClipTriangleByRect2D(const m3dV2 triangle[3], const m3dPOLY2& rect, m3dPOLY2& out);

// Keeps dot(p - origin, normal) >= 0 (origin null: the plane through 0);
// an intersection within 1e-4 of an edge's end is left out as a duplicate.
int cgmClipPolyByPlane3D(const m3dPOLY& poly, const m3dV* origin, const m3dV& normal, m3dPOLY& out);
int cgmClipPolyByPlane3D(const m3dVERTEX_LIST& poly, const m3dV* origin, const m3dV& normal, m3dVERTEX_LIST& out);
// Keeps z >= z (near) or z <= z (far); points equal to the last one kept
// within 1e-6 are not repeated.
int cgmClipPolyByZNear(const m3dPOLY& poly, m3dPOLY& out, float z);
int cgmClipPolyByZNear(const m3dVERTEX_LIST& poly, m3dVERTEX_LIST& out, float z);
int cgmClipPolyByZFar(const m3dPOLY& poly, m3dPOLY& out, float z);

// Cohen-Sutherland against the rectangle of rect's points 0 and 2.
int cgmClipSegmentByRect2D(const m3dV2& a, const m3dV2& b, const m3dPOLY2& rect, m3dV2& outA, m3dV2& outB);
// The same on (x, y); a moved end's z (a depth) is interpolated in 1 / z.
int cgmClipSegmentByRectDepth(const m3dV& a, const m3dV& b, const m3dPOLY2& rect, m3dV& outA, m3dV& outB);
// Orders the ends by z, moves the lower one up to zMin; a segment whose upper
// end lies above zMax is rejected (1), never cut.
int cgmClipSegmentByZ(m3dV& a, m3dV& b, float zMin, float zMax);
