#include "engine/env/grass/grs_rect.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float Cross(const m3dV2& o, const m3dV2& a, const m3dV2& b)
{
    return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u);
}

// The convex hull of p, counter-clockwise, without collinear points
// (monotone chain), into h; p is sorted and its duplicates dropped.
void Hull(std::vector<m3dV2>& p, std::vector<m3dV2>& h)
{
    std::sort(p.begin(), p.end(),
              [](const m3dV2& a, const m3dV2& b) { return a.u < b.u || (a.u == b.u && a.v < b.v); });
    p.erase(std::unique(p.begin(), p.end(), [](const m3dV2& a, const m3dV2& b) { return a.u == b.u && a.v == b.v; }),
            p.end());
    if (p.size() < 3) {
        h.assign(p.begin(), p.end());
        return;
    }
    h.resize(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0.0f)
            --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f)
            --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
}

}   // namespace

grsRECT grsMinAreaRect(const m3dV* points, int32_t count)
{
    grsRECT best;
    if (!points || count <= 0)
        return best;
    // Scratch kept between calls: generation asks for many small hulls.
    static thread_local std::vector<m3dV2> p, h;
    p.clear();
    p.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        p.push_back(m3dV2::FromXZ(points[i]));
    Hull(p, h);
    best.origin = h[0];
    if (h.size() == 1)
        return best;
    float bestArea = -1.0f;
    for (size_t e = 0; e < h.size(); ++e) {
        const m3dV2& a = h[e];
        const m3dV2& b = h[(e + 1) % h.size()];
        float du = b.u - a.u, dv = b.v - a.v;
        const float len = std::sqrt(du * du + dv * dv);
        if (!(len > 0.0f))
            continue;
        du /= len;
        dv /= len;
        // Extents along the edge (s) and across it (t), from corner a.
        float sMin = 0.0f, sMax = 0.0f, tMin = 0.0f, tMax = 0.0f;
        for (const m3dV2& q : h) {
            const float s = (q.u - a.u) * du + (q.v - a.v) * dv;
            const float t = -(q.u - a.u) * dv + (q.v - a.v) * du;
            sMin = std::min(sMin, s);
            sMax = std::max(sMax, s);
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        }
        const float area = (sMax - sMin) * (tMax - tMin);
        if (bestArea >= 0.0f && !(area < bestArea))
            continue;
        bestArea = area;
        best.origin = {a.u + du * sMin - dv * tMin, a.v + dv * sMin + du * tMin};
        best.edgeA = {du * (sMax - sMin), dv * (sMax - sMin)};
        best.edgeB = {-dv * (tMax - tMin), du * (tMax - tMin)};
    }
    return best;
}
