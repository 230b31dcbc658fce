// Distances between points and segments, in 3D and in the ground plane.
//
// A segment is given by its end points a and b (parameter 0 at a, 1 at b).
// The tests take a distance limit and answer whether the segment comes that
// close, writing their outputs (each optional) only when it does.
#pragma once

#include "engine/m3d/m3d_vector.h"

// Closest point of segment a-b to p. True when its distance is below limit
// (strict); then dist, closest and the clamped parameter t are written.
// A segment shorter than 1e-6 acts as the point a (distance measured to b).
inline bool m3dSegClosestPoint(const m3dV& p, const m3dV& a, const m3dV& b, float limit, float* dist, m3dV* closest,
                               float* t)
{
    m3dV ab = b - a;
    float g = ab.LengthSq();
    float param = 0.0f;
    m3dV q = a;
    float d;
    if (g < 1e-12f) {
        d = (p - b).Length();
    } else {
        param = m3dV::Dot(p - a, ab) / g;
        if (param < 0.0f)
            param = 0.0f;
        else if (param > 1.0f)
            param = 1.0f;
        q = a + ab * param;
        d = (q - p).Length();
    }
    if (!(d < limit))
        return false;
    if (dist)
        *dist = d;
    if (closest)
        *closest = q;
    if (t)
        *t = param;
    return true;
}

// Distance from p to the segment a-b (the world range when farther).
inline float m3dSegDistance(const m3dV& p, const m3dV& a, const m3dV& b, m3dV* closest = nullptr)
{
    float d = m3dWORLD_RANGE;
    m3dSegClosestPoint(p, a, b, m3dWORLD_RANGE, &d, closest, nullptr);
    return d;
}

// Nearest point of segment a-b to p in x and z only: a when the segment is
// shorter than a squared length of 1e-5 or p projects before a, b when it
// projects beyond b, else the foot of the perpendicular with a's height.
// False (nothing written) when its squared distance is above limitSq (equal
// counts as within); else true with distSq and closest (optional) written.
inline bool m3dSegDistanceSqXZ(const m3dV& p, const m3dV& a, const m3dV& b, float limitSq, float* distSq, m3dV* closest)
{
    float e = b.z - a.z, f = b.x - a.x;
    float g = e * e + f * f;
    m3dV q;
    float t = 0.0f;
    if (g >= 1e-5f)
        t = ((p.z - a.z) * e + (p.x - a.x) * f) / g;
    if (g < 1e-5f || t < 0.0f)
        q = a;
    else if (t > 1.0f)
        q = b;
    else
        q = {a.x + t * f, a.y, a.z + t * e};
    float dx = q.x - p.x, dz = q.z - p.z;
    float h = dx * dx + dz * dz;
    if (limitSq < h)
        return false;
    if (distSq)
        *distSq = h;
    if (closest)
        *closest = q;
    return true;
}

// Distance from p to the infinite line through a and b; the distance to a
// when a and b are closer than 1e-6.
float m3dLineDistance(const m3dV& p, const m3dV& a, const m3dV& b);
// As m3dLineDistance, with the closest point of the line (not clamped to the
// segment; a for a line shorter than 1e-6) written to closest when asked.
float m3dLineClosestPoint(const m3dV& p, const m3dV& a, const m3dV& b, m3dV* closest);

// Closest points of segments a-b and c-d. True when they come closer than
// limit (strict); then dist and the points on each segment are written
// (each optional). Parallel segments take c's projection on a-b.
bool m3dSegSegClosest(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, float limit, float* dist, m3dV* pOnAB,
                      m3dV* pOnCD);
// Distance between the infinite lines ab and cd.
float m3dLineLineDistance(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d);

// Where the lines ab and cd meet: solved in the best-conditioned coordinate
// plane, accepted when both lines reach the point within 1e-4 on every axis.
// False for parallel lines, a line shorter than 1e-6, or skew lines.
bool m3dLineIntersect3D(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV& out);
// As m3dLineIntersect3D, and the point must lie on segment cd (a and b act
// as a line).
bool m3dSegIntersect3D(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV& out);
// Where lines ab and cd meet when they lie in one plane (|det(a - c, b - a,
// d - c)| < eps), found from their x and y coordinates. False when they are
// not coplanar or their x,y projections are parallel.
bool m3dLineIntersect3DCoplanar(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV& out, float eps);
// p moved vertically onto the plane through planePoint with the given
// normal. False when the plane is nearly vertical (|normal.y| < 1e-4).
bool m3dProjectOnPlaneY(const m3dV& p, const m3dV& planePoint, const m3dV& normal, m3dV* out);

// m3dSegDistanceSqXZ with the limit squared; dist is the distance.
bool m3dSegDistanceXZ(const m3dV& p, const m3dV& a, const m3dV& b, float limit, float* dist, m3dV* closest);
// m3dLineIntersect2D and m3dSegIntersect2D on the x and z of the points;
// out = (x, 0, z).
bool m3dLineIntersectXZ(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV* out);
bool m3dSegIntersectXZ(const m3dV& a, const m3dV& b, const m3dV& c, const m3dV& d, m3dV* out);

// Where the 2D lines ab and cd cross; false when they are parallel (the
// cross product of their directions within 1e-6 of 0).
bool m3dLineIntersect2D(const m3dV2& a, const m3dV2& b, const m3dV2& c, const m3dV2& d, m3dV2& out);
// As m3dLineIntersect2D; false when the crossing is off segment cd (out not
// written), else out is written and the answer is whether it lies within
// the rectangle of a and b widened by 1e-4.
bool m3dSegIntersect2D(const m3dV2& a, const m3dV2& b, const m3dV2& c, const m3dV2& d, m3dV2& out);
// Squared distance from p to segment a-b, with the closest point and its
// clamped parameter (each optional). A segment shorter than 1e-6 acts as a.
float m3dSegClosestPoint2DSq(const m3dV2& p, const m3dV2& a, const m3dV2& b, m3dV2* closest, float* t);
float m3dSegClosestPoint2D(const m3dV2& p, const m3dV2& a, const m3dV2& b, m3dV2* closest, float* t);
// Distance from p to the 2D line through a and b (to a for a line shorter
// than 1e-6).
float m3dLineDistance2D(const m3dV2& p, const m3dV2& a, const m3dV2& b);
// The same with a sign: ((p - a) x (b - a)) / |b - a|, positive on one side
// and negative on the other; the distance to a for a line shorter than 1e-6.
float m3dLineSignedDistance2D(const m3dV2& p, const m3dV2& a, const m3dV2& b);
