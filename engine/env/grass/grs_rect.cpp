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

}   // namespace

grsRECT grsMinAreaRect(const m3dV* points, int32_t count)
{
    grsRECT best;
    if (!points || count <= 0)
        return best;
    // Scratch kept between calls: generation asks for many small hulls.
    static thread_local std::vector<m3dV2> p, h;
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
    // The hull's edges four at a time, one lane an edge: each lane takes
    // the extents along its edge (s) and across it (t), from the edge's
    // first corner, over every hull point. An extent starts at 0 and only
    // a strictly smaller (greater) value replaces it, so it does not hang
    // on the order the points come in (equal floats of different bits are
    // only 0 and -0, and an extent at 0 keeps the 0 it starts from).
    constexpr size_t kLanes = 4;
    float bestArea = -1.0f;
    for (size_t first = 0; first < m; first += kLanes) {
        float au[kLanes], av[kLanes], du[kLanes], dv[kLanes];
        bool edge[kLanes];
        for (size_t l = 0; l < kLanes; ++l) {
            const size_t e = first + l < m ? first + l : first;
            const size_t next = e + 1 == m ? 0 : e + 1;
            au[l] = h[e].u;
            av[l] = h[e].v;
            du[l] = h[next].u - au[l];
            dv[l] = h[next].v - av[l];
            const float len = std::sqrt(du[l] * du[l] + dv[l] * dv[l]);
            edge[l] = first + l < m && len > 0.0f;
            du[l] = edge[l] ? du[l] / len : 1.0f;
            dv[l] = edge[l] ? dv[l] / len : 0.0f;
        }
        float sMin[kLanes] = {}, sMax[kLanes] = {}, tMin[kLanes] = {}, tMax[kLanes] = {};
#if defined(__SSE__)
        const __m128 vau = _mm_loadu_ps(au), vav = _mm_loadu_ps(av), vdu = _mm_loadu_ps(du), vdv = _mm_loadu_ps(dv);
        const __m128 sign = _mm_set1_ps(-0.0f);
        __m128 lo = _mm_setzero_ps(), hi = lo, lo2 = lo, hi2 = lo;
        for (size_t k = 0; k < m; ++k) {
            const __m128 x = _mm_sub_ps(_mm_set1_ps(h[k].u), vau);
            const __m128 y = _mm_sub_ps(_mm_set1_ps(h[k].v), vav);
            const __m128 s = _mm_add_ps(_mm_mul_ps(x, vdu), _mm_mul_ps(y, vdv));
            const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_xor_ps(x, sign), vdv), _mm_mul_ps(y, vdu));
            // min(s, lo) is s where s < lo, else lo: the strict rule.
            lo = _mm_min_ps(s, lo);
            hi = _mm_max_ps(s, hi);
            lo2 = _mm_min_ps(t, lo2);
            hi2 = _mm_max_ps(t, hi2);
        }
        _mm_storeu_ps(sMin, lo);
        _mm_storeu_ps(sMax, hi);
        _mm_storeu_ps(tMin, lo2);
        _mm_storeu_ps(tMax, hi2);
#else
        for (size_t k = 0; k < m; ++k)
            for (size_t l = 0; l < kLanes; ++l) {
                const float x = h[k].u - au[l], y = h[k].v - av[l];
                const float s = x * du[l] + y * dv[l];
                const float t = -x * dv[l] + y * du[l];
                sMin[l] = s < sMin[l] ? s : sMin[l];
                sMax[l] = s > sMax[l] ? s : sMax[l];
                tMin[l] = t < tMin[l] ? t : tMin[l];
                tMax[l] = t > tMax[l] ? t : tMax[l];
            }
#endif
        // The edges in order: the first of equal areas wins.
        for (size_t l = 0; l < kLanes; ++l) {
            if (!edge[l])
                continue;
            const float area = (sMax[l] - sMin[l]) * (tMax[l] - tMin[l]);
            if (bestArea >= 0.0f && !(area < bestArea))
                continue;
            bestArea = area;
            best.origin = {au[l] + du[l] * sMin[l] - dv[l] * tMin[l], av[l] + dv[l] * sMin[l] + du[l] * tMin[l]};
            best.edgeA = {du[l] * (sMax[l] - sMin[l]), dv[l] * (sMax[l] - sMin[l])};
            best.edgeB = {-dv[l] * (tMax[l] - tMin[l]), du[l] * (tMax[l] - tMin[l])};
        }
    }
    return best;
}
