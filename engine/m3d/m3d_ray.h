// Rays, segments, planes, triangles, convex polygons, capsules and ground
// outlines against each other.
//
// A ray is origin o and direction d, the points o + t d with t >= 0; d need
// not be unit length and t counts in lengths of d. A plane is a point and a
// unit normal; its front is where n . (X - P) > 0. A polygon's plane passes
// through its first point. Every test answers whether it hit and writes
// only the outputs it is given (null pointers are skipped).
#pragma once

#include "engine/m3d/m3d_poly.h"

// The polygon's plane (no containment), normal from GetNormal when null:
// false unless the ray travels against the normal (n . d <= -1e-6) from an
// origin on the front or on the plane; else t >= 0 and the hit.
bool m3dRayPolyPlaneFront(const m3dV& o, const m3dV& d, const m3dPOLY& poly, m3dV* hit, const m3dV* normal, float* t);
// The same for a plane given by point and normal.
bool m3dRayPlaneFront(const m3dV& o, const m3dV& d, const m3dV& planePoint, const m3dV& normal, m3dV* hit, float* t);
// Either side: false when |n . d| < 1e-6 or the plane lies behind the origin.
bool m3dRayPlane(const m3dV& o, const m3dV& d, const m3dV& planePoint, const m3dV& normal, m3dV* hit, float* t);

// The triangle t0, t1, t2 seen from its front (counter-clockwise about
// (t1 - t0) x (t2 - t0)); back faces and rays along the plane miss. The
// sign of t is not checked: a triangle behind the origin gives a negative t.
// Both forms are inline: they sit in the inner loops of picking and hulls.
bool m3dRayTriangleFront(const m3dV& o, const m3dV& d, const m3dV& t0, const m3dV& t1, const m3dV& t2, float* t);
// Both faces; side 0 for the front, 1 for the back.
bool m3dRayTriangle(const m3dV& o, const m3dV& d, const m3dV& t0, const m3dV& t1, const m3dV& t2, float* t, int* side);

// The ground outline (x, z) extruded from y0 to y1: the nearest cap or wall
// the ray enters through. The outline is wound as a polygon facing up
// ((0,0), (0,1), (1,1), (1,0) for the unit square) so that its walls face
// outward. Caps are tried when |d.y| >= 1e-6, walls when the
// ray's horizontal part is at least 1e-6 long (seen from outside only).
// t is written in any case (1e20 for a miss).
bool m3dRayPrism(const m3dV& o, const m3dV& d, const m3dPOLY2& outline, float y0, float y1, float* t);

// The line where two planes meet: its unit direction n1 x n2 and its point
// closest to the origin. False when |n1 x n2| < 1e-4.
bool m3dPlanePlane(const m3dV& p1, const m3dV& n1, const m3dV& p2, const m3dV& n2, m3dV* point, m3dV* dir);
// Segment a-b crossing the plane: false when it runs along the plane
// (parallel within 1e-6) or ends short of it; a segment shorter than 1e-6
// hits (at a) when a lies within 1e-4 of the plane.
bool m3dSegPlane(const m3dV& a, const m3dV& b, const m3dV& planePoint, const m3dV& normal, m3dV* hit);
// m3dSegPlane on the polygon's plane with the given normal, the crossing
// inside the polygon (tolerance 1e-6). A segment shorter than 1e-6 hits
// when a lies within 1e-4 of the plane (normal from the polygon) and inside.
bool m3dSegPolygon(const m3dV& a, const m3dV& b, const m3dPOLY& poly, const m3dV& normal, m3dV* hit);
// Whether the 2D segment a-b crosses an edge of the outline.
bool m3dSegCrossesPoly2(const m3dPOLY2& outline, const m3dV2& a, const m3dV2& b);
// 0 and the point itself inside the outline (tolerance 1e-6); else the
// distance to the nearest edge and its closest point. An outline without
// points gives m3dWORLD_RANGE, closest untouched.
float m3dPoly2Distance(const m3dV2& point, const m3dPOLY2& outline, m3dV2* closest);
float m3dTri2Distance(const m3dV2& point, const m3dTRI2& tri, m3dV2* closest);

// The squared distance from point to the triangle p0, p1, p2 and its
// closest point. False for a degenerate triangle, for a point more than
// 1e-6 behind it when oneSided (front as for m3dRayTriangleFront), or when
// the squared distance exceeds maxSq (distSq is written then too).
bool m3dPointTriangleDistSq(const m3dV& point, const m3dV& p0, const m3dV& p1, const m3dV& p2, bool oneSided,
                            float maxSq, float* distSq, m3dV* closest);
// The same with the distance and its maximum.
bool m3dPointTriangleDist(const m3dV& point, const m3dV& p0, const m3dV& p1, const m3dV& p2, bool oneSided, float max,
                          float* dist, m3dV* closest);
// The distance from point to the convex polygon with the unit normal, when
// it is at most max. A one-sided test rejects points more than 1e-6 behind.
bool m3dPointPolygonDist(const m3dV& point, const m3dPOLY& poly, const m3dV& normal, bool twoSided, m3dV* closest,
                         float* dist, float max);

// The capsule a-b of radius r against the plane: false when both ends lie
// farther than r in front or both more than 1e-4 behind. A crossing gives
// both points at the crossing and distance 0; else the end nearer the
// front, its foot on the plane and its signed distance.
bool m3dCapsulePlane(const m3dV& a, const m3dV& b, const m3dV& planePoint, const m3dV& normal, m3dV* segPoint,
                     m3dV* planePointOut, float* dist, float r);

// The request of m3dCapsulePolygon: the polygon, its unit normal, the radius
// and where to write the closest points, their distance and the nearest
// edge (-1 for the face or an end point).
struct m3dCAPSULE_POLY_REQUEST {
    const m3dPOLY* poly;
    m3dV normal;
    m3dV* segPoint;
    m3dV* polyPoint;
    float* dist;
    int* edge;
    float radius;
};

// The capsule a-b against the polygon: false when both ends lie farther
// than the radius in front or both more than 0.05 behind; a crossing (edge
// -1, distance 0); else the nearest of the edges and the two end points
// within the radius.
bool m3dCapsulePolygon(const m3dV& a, const m3dV& b, m3dCAPSULE_POLY_REQUEST request);

// The ray against the triangle with the division left to the end: det > 0
// for the front face, det < 0 for the back one with the bounds mirrored.
inline bool m3dRayTriangleTest(const m3dV& o, const m3dV& d, const m3dV& t0, const m3dV& t1, const m3dV& t2,
                               bool backToo, float* t, int* side)
{
    const m3dV e1 = t1 - t0, e2 = t2 - t0;
    const m3dV p = m3dV::Cross(d, e2);
    const float det = m3dV::Dot(e1, p);
    const m3dV s = o - t0;
    m3dV q;
    if (det > 1e-6f) {
        const float u = m3dV::Dot(s, p);
        if (u < 0.0f || u > det)
            return false;
        q = m3dV::Cross(s, e1);
        const float v = m3dV::Dot(d, q);
        if (v < 0.0f || u + v > det)
            return false;
    } else if (backToo && det < -1e-6f) {
        const float u = m3dV::Dot(s, p);
        if (u > 0.0f || u < det)
            return false;
        q = m3dV::Cross(s, e1);
        const float v = m3dV::Dot(d, q);
        if (v > 0.0f || u + v < det)
            return false;
    } else {
        return false;
    }
    if (t)
        *t = m3dV::Dot(e2, q) / det;
    if (side)
        *side = det > 0.0f ? 0 : 1;
    return true;
}

inline bool m3dRayTriangleFront(const m3dV& o, const m3dV& d, const m3dV& t0, const m3dV& t1, const m3dV& t2, float* t)
{
    return m3dRayTriangleTest(o, d, t0, t1, t2, false, t, nullptr);
}

inline bool m3dRayTriangle(const m3dV& o, const m3dV& d, const m3dV& t0, const m3dV& t1, const m3dV& t2, float* t,
                           int* side)
{
    return m3dRayTriangleTest(o, d, t0, t1, t2, true, t, side);
}
