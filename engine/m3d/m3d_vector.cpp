#include "engine/m3d/m3d_vector.h"

void m3dRotateAroundAxis(const m3dV& pivot, const m3dV& axis, float degrees, const m3dV& p, m3dV& out)
{
    m3dV d = p - pivot;
    float t = m3dV::Dot(axis, d);
    m3dV w = d - axis * t;
    float s = std::sin(degrees * m3dDEG_TO_RAD);
    float c = std::cos(degrees * m3dDEG_TO_RAD);
    out = pivot + m3dV::Cross(axis, w) * s + w * c + axis * t;
}
