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
