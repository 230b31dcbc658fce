/*
 * Builds axis-aligned boxes from points, boxes and spheres, and answers containment, distance,
 * overlap and clipping queries on them. The adding methods widen the bounds already present, so a
 * box has to be reset or seeded with a point first. GetCorners sets the corner numbering that the
 * edge and face tables index. Faces are numbered 0 min z, 1 max x, 2 max z, 3 min x, 4 min y and 5
 * max y, and the sphere tests report their side in the same numbers. Segment clipping works from
 * the bit codes of OutCode.
 */
#include "engine/m3d/m3d_box.h"

#include "engine/m3d/m3d_point_set.h"

#include <algorithm>
#include <cfloat>
#include <utility>

// clang-format off
static constexpr int kEdgeCorners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};
// Each row is wound so that the cross product of its first two edges points out of the box: row 1
// goes along +y, then +z, which gives +x.
static constexpr int kFaceCorners[6][4] = {
    {0, 3, 2, 1}, {1, 2, 6, 5}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 5, 4, 0}, {3, 7, 6, 2},
};
// clang-format on

bool m3dBoxEdgeCorners(int e, int& i, int& j)
{
    if (e < 0 || e >= 12)
        return false;
    i = kEdgeCorners[e][0];
    j = kEdgeCorners[e][1];
    return true;
}

void m3dBOX::Reset()
{
    // The bounds start inside out, so the first point added within the world range becomes both
    // min and max.
    min = {m3dWORLD_RANGE, m3dWORLD_RANGE, m3dWORLD_RANGE};
    max = {-m3dWORLD_RANGE, -m3dWORLD_RANGE, -m3dWORLD_RANGE};
}

void m3dBOX::AddPoints(const m3dV* points, int count)
{
    for (int i = 0; i < count; ++i)
        AddPoint(points[i]);
}

void m3dBOX::AddBox(const m3dBOX& b)
{
    // The corners go in as plain points, so b must already hold something: a box fresh from Reset
    // would stretch this one to the whole world range.
    AddPoint(b.min);
    AddPoint(b.max);
}

void m3dBOX::AddSphere(const m3dV& centre, float r) { AddBox({centre - m3dV{r, r, r}, centre + m3dV{r, r, r}}); }

void m3dBOX::AddPointXZ(const m3dV2& p)
{
    // Both ends are tested independently, since the first point after a reset has to set min and
    // max alike.
    if (!(p.u > min.x))
        min.x = p.u;
    if (!(max.x > p.u))
        max.x = p.u;
    if (!(p.v > min.z))
        min.z = p.v;
    if (!(max.z > p.v))
        max.z = p.v;
}

// With no points the old bounds stay. An axis that is too thin grows at its max end only: x from 2
// to 2.5 with minSize 1 becomes 2 to 3, so the points are no longer centred.
void m3dBOX::FromPointsMin(const m3dV* points, int count, float minSize)
{
    if (count <= 0)
        return;
    min = max = points[0];
    AddPoints(points + 1, count - 1);
    if (minSize > m3dAbs(max.x - min.x))
        max.x = min.x + minSize;
    if (minSize > m3dAbs(max.y - min.y))
        max.y = min.y + minSize;
    if (minSize > m3dAbs(max.z - min.z))
        max.z = min.z + minSize;
}

void m3dBOX::SetXZFromPoints2DMin(const m3dV2* points, int count, float minSize)
{
    if (count <= 0)
        return;
    min.x = max.x = points[0].u;
    min.z = max.z = points[0].v;
    SetXZFromPoints2D(points + 1, count - 1);
    if (minSize > m3dAbs(max.x - min.x))
        max.x = min.x + minSize;
    if (minSize > m3dAbs(max.z - min.z))
        max.z = min.z + minSize;
}

// Widens the current x and z instead of replacing them, which is why SetXZFromPoints2DMin seeds
// both from its first point before calling it.
void m3dBOX::SetXZFromPoints2D(const m3dV2* points, int count)
{
    for (int i = 0; i < count; ++i)
        AddPointXZ(points[i]);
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

// This box is the source and out the result. The result encloses the eight moved corners, so
// rotation can enlarge it: a unit cube turned 45 degrees about y becomes about 1.41 wide in x and
// z. Out is written last and may be this box.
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

// A negative d shrinks the box; shrinking by more than half an extent turns that axis inside out.
void m3dBOX::Inflate(float d)
{
    min -= m3dV{d, d, d};
    max += m3dV{d, d, d};
}

void m3dBOX::ScaleAboutCenter(float sx, float sy, float sz)
{
    m3dV c = (min + max) * 0.5f;
    m3dV h = (max - min) * 0.5f;
    h = {h.x * sx, h.y * sy, h.z * sz};
    min = c - h;
    max = c + h;
}

bool m3dBOX::IsValid() const
{
    const float e = 1e-6f;
    return min.IsValid() && max.IsValid() && (max.x + e > min.x || max.y + e > min.y || max.z + e > min.z);
}

void m3dBOX::GetBoundingSphere(m3dSPHERE& out) const
{
    GetCenter(out.centre);
    // Half the diagonal, so the sphere passes through the corners: sides of 2, 4 and 4 give radius
    // 3.
    out.radius = (out.centre - min).Length();
}

void m3dBOX::GetEdge(int e, m3dV& a, m3dV& b) const
{
    int i, j;
    if (!m3dBoxEdgeCorners(e, i, j))
        return;
    m3dV c[8];
    GetCorners(c);
    a = c[i];
    b = c[j];
}

void m3dBOX::GetFace(int f, m3dPOLY* poly, m3dV* normal) const
{
    // A face number out of range falls back to face 0, whereas GetFaceCenter leaves its output
    // untouched.
    if (f < 0 || f > 5)
        f = 0;
    if (normal)
        *normal = m3dBoxFaceNormals[f];
    if (poly) {
        m3dV c[8];
        GetCorners(c);
        poly->count = 4;
        for (int k = 0; k < 4; ++k)
            poly->points[k] = c[kFaceCorners[f][k]];
    }
}

void m3dBOX::GetFaces(m3dPOLY poly[6]) const
{
    for (int f = 0; f < 6; ++f)
        GetFace(f, &poly[f], nullptr);
}

void m3dBOX::GetFacePoint(int f, m3dV& out) const
{
    // Any point of the face will do here: the max corner lies on all three max faces and the min
    // corner on all three min faces.
    switch (f) {
    case 1:
    case 2:
    case 5: out = max; break;
    case 0:
    case 3:
    case 4: out = min; break;
    default: break;
    }
}

void m3dBOX::GetFaceCenter(int f, m3dV& out) const
{
    if (f < 0 || f > 5)
        return;
    m3dV c = (min + max) * 0.5f;
    switch (f) {
    case 0: c.z = min.z; break;
    case 1: c.x = max.x; break;
    case 2: c.z = max.z; break;
    case 3: c.x = min.x; break;
    case 4: c.y = min.y; break;
    default: c.y = max.y; break;
    }
    out = c;
}

// Only the two axes spanning the face are compared. Whether p lies in the face's plane is not
// checked, so the caller has to know that already.
bool m3dBOX::FaceContains(int f, const m3dV& p) const
{
    const float e = 1e-6f;
    auto inside = [e](float v, float lo, float hi) { return lo - e < v && v < hi + e; };
    if (f > 5)
        return false;
    if (f == 1 || f == 3)
        return inside(p.y, min.y, max.y) && inside(p.z, min.z, max.z);
    if (f == 4 || f == 5)
        return inside(p.x, min.x, max.x) && inside(p.z, min.z, max.z);
    return inside(p.x, min.x, max.x) && inside(p.y, min.y, max.y);
}

// Corners 0 to 3 go round the min z face and 4 to 7 repeat them at max z, so i and i + 4 differ in
// z alone. Changing this order breaks both corner tables.
void m3dBOX::GetCorners(m3dV out[8]) const
{
    out[0] = {min.x, min.y, min.z};
    out[1] = {max.x, min.y, min.z};
    out[2] = {max.x, max.y, min.z};
    out[3] = {min.x, max.y, min.z};
    for (int i = 0; i < 4; ++i)
        out[i + 4] = {out[i].x, out[i].y, max.z};
}

bool m3dBOX::ContainsXZ(const m3dV& p) const
{
    const float e = 1e-4f;
    return min.x - e < p.x && p.x < max.x + e && min.z - e < p.z && p.z < max.z + e;
}

bool m3dBOX::Intersects(const m3dBOX& b) const
{
    // Boxes are apart only if some axis shows a gap; boxes that merely touch count as
    // intersecting.
    return !(b.min.x > max.x || min.x > b.max.x || b.min.y > max.y || min.y > b.max.y || b.min.z > max.z ||
             min.z > b.max.z);
}

bool m3dBOX::OverlapsTruncated(const m3dBOX& b) const
{
    // Fractions are dropped before comparing, so small gaps vanish: a box ending at 3.2 overlaps
    // one starting at 3.9, as both become 3.
    auto t = [](float v) { return m3dTruncToInt(v); };
    return !(t(b.min.x) > t(max.x) || t(min.x) > t(b.max.x) || t(b.min.y) > t(max.y) || t(min.y) > t(b.max.y) ||
             t(b.min.z) > t(max.z) || t(min.z) > t(b.max.z));
}

float m3dBOX::DistanceSq(const m3dV& p) const
{
    // An axis on which p lies between the bounds adds nothing. A point 3 beyond max x and 4 above
    // max y gives 9 + 16 = 25.
    auto outside = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    float dx = outside(p.x, min.x, max.x), dy = outside(p.y, min.y, max.y), dz = outside(p.z, min.z, max.z);
    return dx * dx + dy * dy + dz * dz;
}

int m3dBOX::ClassifyPlane(const m3dV& planePoint, const m3dV& normal) const
{
    m3dV c[8];
    GetCorners(c);
    return m3dPlaneSide(planePoint, normal, 8, c);
}

bool m3dBOX::InsideSphere(const m3dSPHERE& sphere) const
{
    float r = sphere.radius + 1e-4f;
    m3dV c[8];
    GetCorners(c);
    // A sphere is convex, so once all eight corners are inside, the whole box is.
    for (const m3dV& p : c)
        if (!((p - sphere.centre).LengthSq() <= r * r))
            return false;
    return true;
}

// The steps both sphere tests share, on squared distances: rSq is the
// squared radius. Answers 0, 1 or 2 as SphereTest; distSq is the squared
// distance of the closest point.
static int SphereTestSquared(const m3dBOX& box, const m3dV& p, float rSq, m3dV& closest, float& distSq, int& side)
{
    if (box.Contains(p)) {
        closest = p;
        distSq = 0.0f;
        side = 0;
        return 2;
    }
    m3dV c;
    if (p.x > box.max.x) {
        c.x = box.max.x;
        side = 1;
    } else if (p.x < box.min.x) {
        c.x = box.min.x;
        side = 3;
    } else {
        c.x = p.x;
        // The side is provisional: x takes precedence over z, and a y outside the box overrides
        // both below. For bounds 0 to 10, p = (12, 5, 11) gives side 1 and a planar square of 4 +
        // 1 = 5.
        side = p.z > box.max.z ? 2 : 0;
    }
    c.z = p.z < box.min.z ? box.min.z : (p.z > box.max.z ? box.max.z : p.z);
    float planarSq = (p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z);
    float dSq;
    if (p.y < box.min.y || p.y > box.max.y) {
        bool below = p.y < box.min.y;
        c.y = below ? box.min.y : box.max.y;
        side = below ? 4 : 5;
        dSq = (c.y - p.y) * (c.y - p.y) + planarSq;
    } else {
        c.y = p.y;
        dSq = planarSq;
    }
    // On a miss closest and distSq stay unset, so callers must return before reading them.
    if (dSq > rSq)
        return 0;
    closest = c;
    distSq = dSq;
    return 1;
}

int m3dBOX::SphereTest(const m3dV& p, float r, m3dV* closest, float* dist, int* side) const
{
    m3dV c;
    float dSq;
    int s;
    int result = SphereTestSquared(*this, p, r * r, c, dSq, s);
    // Squaring loses the sign of r, so a negative radius is refused here for outside points; a
    // centre inside the box still answers 2.
    if (result == 0 || (result == 1 && r < 0.0f))
        return 0;
    if (closest)
        *closest = c;
    if (dist)
        *dist = m3dSqrt(dSq);
    if (side)
        *side = s;
    return result;
}

int m3dBOX::SphereTestSq(const m3dV& p, float rSq, m3dV* closest, float* distSq, int* side) const
{
    m3dV c;
    float dSq;
    int s;
    // A negative rSq needs no extra check, because every squared distance exceeds it.
    int result = SphereTestSquared(*this, p, rSq, c, dSq, s);
    if (result == 0)
        return 0;
    if (closest)
        *closest = c;
    if (distSq)
        *distSq = dSq;
    if (side)
        *side = s;
    return result;
}

int m3dBOX::IntersectRayInflated(const m3dV& origin, const m3dV& dir, float maxDist, float r, m3dV* hit, float* dist,
                                 int* face) const
{
    // A grown copy: growing and shrinking the box itself again could leave
    // its bounds off by rounding.
    m3dBOX grown = *this;
    // The grown box keeps square corners, so near a corner a ray can count although it passes
    // farther than r from the original box.
    grown.Inflate(r);
    return grown.IntersectRay(origin, dir, maxDist, hit, dist, face) != 0 ? 1 : 0;
}

// Answers 1 when the boxes are apart, leaving out untouched, -1 when b lies wholly inside this
// box, and 0 otherwise. Bounds 0 to 10 clipping 5 to 15 on every axis give 5 to 10 and 0.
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

// Bits 0 to 2 mean below min on x, y and z, bits 3 to 5 above max; 0 means inside or on the
// border. A point beyond max x and below min y gets 8 + 2 = 10.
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
    int bit = 0;
    // Code must not be 0, or no bit would end the search. Code 10 stops at bit 1, which selects
    // axis y and the min plane.
    while (!(code & (1 << bit)))
        ++bit;
    const int axis = bit % 3;
    const float plane = m3dAxis(bit < 3 ? box.min : box.max, axis);
    // The plane separates p and q on this axis, so the difference is not 0.
    const float t = (plane - m3dAxis(p, axis)) / (m3dAxis(q, axis) - m3dAxis(p, axis));
    for (int a = 0; a < 3; ++a)
        if (a != axis)
            m3dAxis(p, a) += t * (m3dAxis(q, a) - m3dAxis(p, a));
    // Set exactly instead of interpolated, so that rounding cannot leave p outside the plane and
    // its bit still set.
    m3dAxis(p, axis) = plane;
}

bool m3dBOX::ClipSegment(const m3dV& a, const m3dV& b, m3dV& outA, m3dV& outB) const
{
    // Inverted axes are swapped in a copy, since OutCode on them could flag a point as below min
    // and above max at once.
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
        // A shared bit puts both ends beyond the same plane, so nothing of the segment can be
        // inside.
        if (ca & cb)
            return false;
        if (ca) {
            MoveToPlane(box, ca, pa, pb);
            ca = box.OutCode(pa);
            if (ca & cb)
                return false;
        }
        // The first end may have moved by now, but it is still on the same line. For bounds 0 to
        // 10, a segment from x = -5 to 15 at y = z = 5 has codes 1 and 8; one round moves the ends
        // to 0 and 10, and the next accepts them.
        if (cb) {
            MoveToPlane(box, cb, pb, pa);
            cb = box.OutCode(pb);
        }
    }
    return false;
}
