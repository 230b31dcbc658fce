/*
 * Spreads points evenly on a circle, finds the nearest of a set and tells on which side of a plane
 * a set lies. The three functions share no state, and out must have room for count points.
 */
#include "engine/m3d/m3d_point_set.h"

void m3dPointsOnCircle(const m3dV& centre, const m3dV& axis, float radius, int count, m3dV* out)
{
    if (count <= 0)
        return;
    m3dV perp;
    m3dV::PerpendicularFast(axis, perp);
    perp.NormalizeOrUp();
    out[0] = centre + perp * radius;
    // The rotation needs a unit axis; a zero axis leaves every point on the first.
    m3dV unit = axis;
    if (!unit.Normalize()) {
        for (int i = 1; i < count; ++i)
            out[i] = out[0];
        return;
    }
    float step = 360.0f / static_cast<float>(count);
    // Each point is turned straight from out[0], not from its neighbour, so rounding does not
    // build up; a count of 4 gives 90, 180 and 270 degrees.
    for (int i = 1; i < count; ++i)
        m3dRotateAroundAxis(centre, unit, step * static_cast<float>(i), out[0], out[i]);
}

int m3dNearestPoint(int count, const m3dV* points, const m3dV& p)
{
    int best = -1;
    float bestSq = 0.0f;
    for (int i = 0; i < count; ++i) {
        float d = (points[i] - p).LengthSq();
        // The best < 0 test takes the first point whatever its distance, so the starting bestSq of
        // 0 is never compared.
        if (best < 0 || d < bestSq) {
            best = i;
            bestSq = d;
        }
    }
    return best;
}

int m3dPlaneSide(const m3dV& planePoint, const m3dV& normal, int count, const m3dV* points)
{
    // Four points per round, as the sums vectorise; the tail one by one.
    bool pos = false, neg = false;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        float d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = m3dV::Dot(normal, points[i + k] - planePoint);
        for (int k = 0; k < 4; ++k) {
            if (d[k] < 0.0f)
                neg = true;
            else
                pos = true;
        }
        if (pos && neg)
            return 0;
    }
    for (; i < count; ++i) {
        if (m3dV::Dot(normal, points[i] - planePoint) < 0.0f)
            neg = true;
        else
            pos = true;
    }
    if (pos && neg)
        return 0;
    return neg ? 1 : -1;
}
