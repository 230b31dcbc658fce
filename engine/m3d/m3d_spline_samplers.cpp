#include "engine/m3d/m3d_spline_samplers.h"

#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_rand.h"

#include <cmath>

void m3dSPL::MakeCumulative()
{
    const int n = keyCount;
    if (n <= 0)
        return;
    float total = 0.0f;
    for (int i = 1; i < n; ++i)
        total += GetKeyTime(i);
    // Weights that sum to nothing would divide by zero: the keys spread evenly.
    const bool even = !(total > 0.0f) || !m3dIsFinite(total);
    // Key i's weight is read before its time is overwritten.
    float sum = 0.0f;
    SetKeyTime(0, 0.0f);
    for (int i = 1; i < n - 1; ++i) {
        sum += GetKeyTime(i);
        SetKeyTime(i, even ? float(i) / float(n - 1) : sum / total);
    }
    SetKeyTime(n - 1, 1.0f);
}

int m3dSPL::PickWeighted(int* index) const
{
    const float u = m3dGlobalRand().NextFloat();
    int segment = FindSegment(u);
    if (segment == -1)
        segment = 0;
    else if (segment == -2)
        segment = keyCount - 2;
    if (index)
        *index = segment;
    return segment;
}

void m3dSPL::SetTriangleKey(int i, const m3dV& a, const m3dV& b, const m3dV& c)
{
    const float corners[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    if (valueCount < 9)
        return;
    SetKeyValue(i, corners);
}

namespace {

// The corners of the triangle that key i of a triangle set holds.
void TriangleOfKey(const m3dSPL& spline, int i, m3dV corners[3])
{
    float v[256];   // room for any value count (at most 255 floats)
    spline.GetKeyValue(i, v);
    corners[0] = {v[0], v[1], v[2]};
    corners[1] = {v[3], v[4], v[5]};
    corners[2] = {v[6], v[7], v[8]};
}

}   // namespace

void m3dSPL::BuildAreaWeights()
{
    if (valueCount < 9)
        return;
    for (int i = 0; i + 1 < keyCount; ++i) {
        m3dV t[3];
        TriangleOfKey(*this, i, t);
        SetKeyTime(i + 1, std::sqrt(m3dTriAreaSq(t[0], t[1], t[2])));
    }
    MakeCumulative();
}

void m3dSPL::RandomPointOnTriangles(int& index, m3dV& point) const
{
    index = PickWeighted();
    float u = 0.0f, v = 0.0f;
    m3dGlobalRand().NextTriangleUV(u, v);
    if (valueCount < 9 || keyCount <= 0) {
        point = m3dVZero;
        return;
    }
    m3dV t[3];
    TriangleOfKey(*this, index, t);
    point = t[0] + (t[1] - t[0]) * u + (t[2] - t[0]) * v;
}
