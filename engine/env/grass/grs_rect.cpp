#include "engine/env/grass/grs_rect.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    // The hull's coordinates apart, for the extents' inner loop.
    if (hu.size() < m) {
        hu.resize(m);
        hv.resize(m);
    }
    for (size_t k = 0; k < m; ++k) {
        hu[k] = h[k].u;
        hv[k] = h[k].v;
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
        for (size_t k = 0; k < m; ++k) {
            const float s = (qu[k] - au) * du + (qv[k] - av) * dv;
            const float t = -(qu[k] - au) * dv + (qv[k] - av) * du;
            sMin = std::min(sMin, s);
            sMax = std::max(sMax, s);
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        }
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
