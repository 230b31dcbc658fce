#include "engine/m3d/m3d_box.h"

#include <utility>

void m3dBOX::Reset()
{
    min = {m3dWORLD_RANGE, m3dWORLD_RANGE, m3dWORLD_RANGE};
    max = {-m3dWORLD_RANGE, -m3dWORLD_RANGE, -m3dWORLD_RANGE};
}

void m3dBOX::AddPoint(const m3dV& p)
{
    if (!(p.x > min.x))
        min.x = p.x;
    if (!(p.y > min.y))
        min.y = p.y;
    if (!(p.z > min.z))
        min.z = p.z;
    if (!(max.x > p.x))
        max.x = p.x;
    if (!(max.y > p.y))
        max.y = p.y;
    if (!(max.z > p.z))
        max.z = p.z;
}

void m3dBOX::AddPoints(const m3dV* points, int count)
{
    for (int i = 0; i < count; ++i)
        AddPoint(points[i]);
}

void m3dBOX::FromTwoPoints(const m3dV& a, const m3dV& b)
{
    min = a;
    max = a;
    AddPoint(b);
}

void m3dBOX::SetXZFromPoints(const m3dV* points, int count, float minSize)
{
    if (count <= 0)
        return;
    min.x = max.x = points[0].x;
    min.z = max.z = points[0].z;
    for (int i = 1; i < count; ++i) {
        const m3dV& p = points[i];
        if (!(p.x > min.x))
            min.x = p.x;
        if (!(p.z > min.z))
            min.z = p.z;
        if (!(max.x > p.x))
            max.x = p.x;
        if (!(max.z > p.z))
            max.z = p.z;
    }
    if (minSize > m3dAbs(max.x - min.x))
        max.x = min.x + minSize;
    if (minSize > m3dAbs(max.z - min.z))
        max.z = min.z + minSize;
}

void m3dBOX::FromTransformedBox(const m3dMATR& M, m3dBOX& out) const
{
    m3dV c[8];
    GetCorners(c);
    M.TransformPoint(c[0]);
    m3dBOX r = {c[0], c[0]};
    for (int i = 1; i < 8; ++i) {
        M.TransformPoint(c[i]);
        r.AddPoint(c[i]);
    }
    out = r;
}

void m3dBOX::Inflate(float d)
{
    min -= m3dV{d, d, d};
    max += m3dV{d, d, d};
}

void m3dBOX::GetCorners(m3dV out[8]) const
{
    out[0] = {min.x, min.y, min.z};
    out[1] = {max.x, min.y, min.z};
    out[2] = {max.x, max.y, min.z};
    out[3] = {min.x, max.y, min.z};
    for (int i = 0; i < 4; ++i)
        out[i + 4] = {out[i].x, out[i].y, max.z};
}

bool m3dBOX::Contains(const m3dV& p) const
{
    const float e = 1e-4f;
    return min.x - e < p.x && p.x < max.x + e && min.y - e < p.y && p.y < max.y + e && min.z - e < p.z &&
           p.z < max.z + e;
}

bool m3dBOX::Intersects(const m3dBOX& b) const
{
    return !(b.min.x > max.x || min.x > b.max.x || b.min.y > max.y || min.y > b.max.y || b.min.z > max.z ||
             min.z > b.max.z);
}

int m3dBOX::Clip(const m3dBOX& b, m3dBOX* out) const
{
    if (!Intersects(b))
        return 1;
    bool inside = min.x <= b.min.x && min.y <= b.min.y && min.z <= b.min.z && b.max.x <= max.x && b.max.y <= max.y &&
                  b.max.z <= max.z;
    if (out) {
        m3dBOX r = b;
        if (min.x > r.min.x)
            r.min.x = min.x;
        if (min.y > r.min.y)
            r.min.y = min.y;
        if (min.z > r.min.z)
            r.min.z = min.z;
        if (max.x < r.max.x)
            r.max.x = max.x;
        if (max.y < r.max.y)
            r.max.y = max.y;
        if (max.z < r.max.z)
            r.max.z = max.z;
        *out = r;
    }
    return inside ? -1 : 0;
}

int m3dBOX::OutCode(const m3dV& p) const
{
    int code = 0;
    if (p.x < min.x)
        code |= 1;
    if (p.y < min.y)
        code |= 2;
    if (p.z < min.z)
        code |= 4;
    if (p.x > max.x)
        code |= 8;
    if (p.y > max.y)
        code |= 16;
    if (p.z > max.z)
        code |= 32;
    return code;
}

// Moves p along the line towards q onto the plane of the lowest bit of code.
static void MoveToPlane(const m3dBOX& box, int code, m3dV& p, const m3dV& q)
{
    float* pc = &p.x;
    const float* qc = &q.x;
    int bit = 0;
    while (!(code & (1 << bit)))
        ++bit;
    int axis = bit % 3;
    float plane = bit < 3 ? (&box.min.x)[axis] : (&box.max.x)[axis];
    // The plane separates p and q on this axis, so the difference is not 0.
    float t = (plane - pc[axis]) / (qc[axis] - pc[axis]);
    for (int a = 0; a < 3; ++a)
        if (a != axis)
            pc[a] += t * (qc[a] - pc[a]);
    pc[axis] = plane;
}

bool m3dBOX::ClipSegment(const m3dV& a, const m3dV& b, m3dV& outA, m3dV& outB) const
{
    m3dBOX box = *this;
    if (box.min.x > box.max.x)
        std::swap(box.min.x, box.max.x);
    if (box.min.y > box.max.y)
        std::swap(box.min.y, box.max.y);
    if (box.min.z > box.max.z)
        std::swap(box.min.z, box.max.z);
    m3dV pa = a, pb = b;
    int ca = box.OutCode(pa), cb = box.OutCode(pb);
    // Each move clears one plane bit for good; the bound only guards
    // against rounding that would keep a code alive.
    for (int round = 0; round < 16; ++round) {
        if (ca == 0 && cb == 0) {
            outA = pa;
            outB = pb;
            return true;
        }
        if (ca & cb)
            return false;
        if (ca) {
            MoveToPlane(box, ca, pa, pb);
            ca = box.OutCode(pa);
            if (ca & cb)
                return false;
        }
        if (cb) {
            MoveToPlane(box, cb, pb, pa);
            cb = box.OutCode(pb);
        }
    }
    return false;
}
