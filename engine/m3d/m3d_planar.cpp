/*
 * Brings 2D and 3D vectors to unit length, singly or in bulk, and solves for coordinates along two
 * plane vectors. Vectors too short to scale stay as they are, and a solve without a unique answer
 * yields zeros. Nothing is kept between calls.
 */
#include "engine/m3d/m3d_planar.h"

#include <cstdint>

bool m3dNormalize2(m3dV2& v)
{
    float len = m3dSqrt(v.u * v.u + v.v * v.v);
    if (len < 1e-6f)
        return false;
    float inv = 1.0f / len;
    v.u *= inv;
    v.v *= inv;
    return true;
}

// Asks for the memory 32 bytes ahead with a non-temporal hint: the arrays are
// walked once and need not stay in the cache.
static inline void PrefetchAhead(const m3dV* p)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + 32), 1, 0);
}

void m3dNormalizeArray(m3dV* v, int count)
{
    for (int i = 0; i < count; ++i) {
        PrefetchAhead(v + i);
        m3dV p = v[i];
        float e = p.x * p.x + p.y * p.y + p.z * p.z;
        // The negated test also skips a NaN sum; 1e-12 is the square of the 1e-6 limit in
        // m3dNormalize2.
        if (!(e >= 1e-12f))
            continue;
        float f = m3dRsqrt(e);
        v[i] = {p.x * f, p.y * f, p.z * f};
    }
}

void m3dNormalizeArrayFast(m3dV* v, int count)
{
    for (int i = 0; i < count; ++i) {
        PrefetchAhead(v + i);
        m3dV p = v[i];
        float e = p.x * p.x + p.y * p.y + p.z * p.z;
        if (e == 0.0f)
            continue;
        float f = m3dRsqrtEstimate(e);
        v[i] = {p.x * f, p.y * f, p.z * f};
    }
}

void m3dSolve2x2(const m3dV2& a, const m3dV2& b, const m3dV2& c, float& s, float& t)
{
    if (!m3dSolve2x2(s, t, a.u, b.u, a.v, b.v, c.u, c.v)) {
        s = 0.0f;
        t = 0.0f;
    }
}
