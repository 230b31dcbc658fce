#include "engine/env/grass/grs_rect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

float Cross(const m3dV2& o, const m3dV2& a, const m3dV2& b)
{
    return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u);
}

bool Before(const m3dV2& a, const m3dV2& b) { return a.u < b.u || (a.u == b.u && a.v < b.v); }

// Sorts p by u, then v: a plain insertion sort for the few points of most
// batches, the library's sort above that. Equal points are equal in both
// coordinates, so either order gives the same sequence.
void SortPoints(m3dV2* p, size_t n)
{
    if (n > 32) {
        std::sort(p, p + n, Before);
        return;
    }
    for (size_t i = 1; i < n; ++i) {
        const m3dV2 x = p[i];
        size_t j = i;
        for (; j > 0 && Before(x, p[j - 1]); --j)
            p[j] = p[j - 1];
        p[j] = x;
    }
}

// The convex hull of the n points of p, counter-clockwise, without
// collinear points (monotone chain), into h (room for 2n + 1); p is sorted
// and its duplicates dropped. The number of hull points.
size_t Hull(m3dV2* p, size_t n, m3dV2* h)
{
    SortPoints(p, n);
    n = size_t(std::unique(p, p + n, [](const m3dV2& a, const m3dV2& b) { return a.u == b.u && a.v == b.v; }) - p);
    if (n < 3) {
        std::copy(p, p + n, h);
        return n;
    }
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0.0f)
            --k;
        h[k++] = p[i];
    }
    for (size_t i = n - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f)
            --k;
        h[k++] = p[i - 1];
    }
    return k - 1;
}

// The least and greatest s = (u - au) du + (v - av) dv and
// t = -(u - au) dv + (v - av) du over the n points (a multiple of four),
// taken into the running extents (which start at 0). Only a strictly
// smaller (greater) value replaces an extent, so the result does not hang
// on the order the points are taken in: equal floats of different bits are
// only 0 and -0, and an extent at 0 keeps the 0 it starts from.
void Extents(const float* qu, const float* qv, size_t n, float au, float av, float du, float dv, float& sMin,
             float& sMax, float& tMin, float& tMax)
{
#if defined(__SSE__)
    const __m128 vau = _mm_set1_ps(au), vav = _mm_set1_ps(av), vdu = _mm_set1_ps(du), vdv = _mm_set1_ps(dv);
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 lo = _mm_set1_ps(sMin), hi = _mm_set1_ps(sMax), lo2 = _mm_set1_ps(tMin), hi2 = _mm_set1_ps(tMax);
    for (size_t k = 0; k < n; k += 4) {
        const __m128 x = _mm_sub_ps(_mm_loadu_ps(qu + k), vau);
        const __m128 y = _mm_sub_ps(_mm_loadu_ps(qv + k), vav);
        const __m128 s = _mm_add_ps(_mm_mul_ps(x, vdu), _mm_mul_ps(y, vdv));
        const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_xor_ps(x, sign), vdv), _mm_mul_ps(y, vdu));
        // min(s, lo) is s where s < lo, else lo: the strict rule.
        lo = _mm_min_ps(s, lo);
        hi = _mm_max_ps(s, hi);
        lo2 = _mm_min_ps(t, lo2);
        hi2 = _mm_max_ps(t, hi2);
    }
    float l[4], h[4], l2[4], h2[4];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(h, hi);
    _mm_storeu_ps(l2, lo2);
    _mm_storeu_ps(h2, hi2);
    for (int32_t i = 0; i < 4; ++i) {
        sMin = std::min(sMin, l[i]);
        sMax = std::max(sMax, h[i]);
        tMin = std::min(tMin, l2[i]);
        tMax = std::max(tMax, h2[i]);
    }
#else
    for (size_t k = 0; k < n; ++k) {
        const float s = (qu[k] - au) * du + (qv[k] - av) * dv;
        const float t = -(qu[k] - au) * dv + (qv[k] - av) * du;
        sMin = std::min(sMin, s);
        sMax = std::max(sMax, s);
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
#endif
}

}   // namespace

grsRECT grsMinAreaRect(const m3dV* points, int32_t count)
{
    grsRECT best;
    if (!points || count <= 0)
        return best;
    // Scratch kept between calls: generation asks for many small hulls.
    static thread_local std::vector<m3dV2> p, h;
    static thread_local std::vector<float> hu, hv;
    const size_t n = size_t(count);
    if (p.size() < n) {
        p.resize(n);
        h.resize(2 * n + 1);
    }
    for (size_t i = 0; i < n; ++i)
        p[i] = m3dV2::FromXZ(points[i]);
    const size_t m = Hull(p.data(), n, h.data());
    best.origin = h[0];
    if (m == 1)
        return best;
    // The hull's coordinates apart, for the extents' inner loop, padded to
    // whole groups of four with the first point again (a repeated point
    // changes no extent).
    const size_t padded = (m + 3) & ~size_t(3);
    if (hu.size() < padded) {
        hu.resize(padded);
        hv.resize(padded);
    }
    for (size_t k = 0; k < padded; ++k) {
        hu[k] = h[k < m ? k : 0].u;
        hv[k] = h[k < m ? k : 0].v;
    }
    const float* qu = hu.data();
    const float* qv = hv.data();
    float bestArea = -1.0f;
    for (size_t e = 0; e < m; ++e) {
        const float au = qu[e], av = qv[e];
        const size_t next = e + 1 == m ? 0 : e + 1;
        float du = qu[next] - au, dv = qv[next] - av;
        const float len = std::sqrt(du * du + dv * dv);
        if (!(len > 0.0f))
            continue;
        du /= len;
        dv /= len;
        // Extents along the edge (s) and across it (t), from corner a.
        float sMin = 0.0f, sMax = 0.0f, tMin = 0.0f, tMax = 0.0f;
        Extents(qu, qv, padded, au, av, du, dv, sMin, sMax, tMin, tMax);
        const float area = (sMax - sMin) * (tMax - tMin);
        if (bestArea >= 0.0f && !(area < bestArea))
            continue;
        bestArea = area;
        best.origin = {au + du * sMin - dv * tMin, av + dv * sMin + du * tMin};
        best.edgeA = {du * (sMax - sMin), dv * (sMax - sMin)};
        best.edgeB = {-dv * (tMax - tMin), du * (tMax - tMin)};
    }
    return best;
}
