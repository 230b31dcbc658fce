/*
 * Builds, grows, moves and tests freely turned boxes, each held as one corner, three axes and a
 * size along each axis. Sizes count from the corner, not the centre, so resizing about the centre
 * has to move the corner too. Point, ray and sphere tests take the query into the box's frame
 * through OBOX_FRAME, let m3dBOX answer there and bring the point found back to world space. Box
 * against box is a separating-axis test, after a plain bounds check when one box is axis-aligned.
 * The maths expects unit axes at right angles, and the setters that take axes store them as given.
 */
#include "engine/m3d/m3d_obox.h"

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_segment.h"

// Indices into the GetCorners order, one row per face: low w, high u, high w, low u, low v, high
// v. The face tables in GetFaceCenter and GetFace use the same order, so all of them must change
// together. With right-handed axes each row winds counter-clockwise seen from outside; row 2 goes
// along u and then v, and u x v = w points out.
static const int kOBoxFaceCorners[6][4] = {{3, 2, 1, 0}, {1, 2, 6, 5}, {4, 5, 6, 7},
                                           {0, 4, 7, 3}, {0, 1, 5, 4}, {2, 3, 7, 6}};

namespace {

// The box's frame as GetFrames builds it (x = axis0, z = axis0 x axis1,
// y = z x axis0), applied with dot products instead of matrices.
struct OBOX_FRAME {
    m3dV x, y, z, origin;

    // axis[2] takes no part, as z comes from the first two axes. The frame therefore matches the
    // box when its axes are unit, perpendicular and right-handed.
    explicit OBOX_FRAME(const m3dOBOX& b)
        : x(b.axis[0]), y(m3dV::Cross(m3dV::Cross(b.axis[0], b.axis[1]), b.axis[0])),
          z(m3dV::Cross(b.axis[0], b.axis[1])), origin(b.corner)
    {
    }
    // Dot products with unit perpendicular axes undo the rotation, so lengths and distances are
    // the same in both frames. PointToWorld is the inverse of PointToLocal.
    m3dV DirToLocal(const m3dV& v) const { return {m3dV::Dot(v, x), m3dV::Dot(v, y), m3dV::Dot(v, z)}; }
    m3dV PointToLocal(const m3dV& p) const { return DirToLocal(p - origin); }
    m3dV PointToWorld(const m3dV& p) const { return origin + x * p.x + y * p.y + z * p.z; }
};

// The frame's origin is the box's corner, so the local box runs from 0 to the sizes and is not
// centred.
m3dBOX LocalBox(const m3dOBOX& b) { return {{0.0f, 0.0f, 0.0f}, {b.size[0], b.size[1], b.size[2]}}; }

}   // namespace

void m3dOBOX::Set(const m3dV& c, const m3dV& a0, const m3dV& a1, const m3dV& a2, const m3dV& sizes)
{
    corner = c;
    axis[0] = a0;
    axis[1] = a1;
    axis[2] = a2;
    size[0] = sizes.x;
    size[1] = sizes.y;
    size[2] = sizes.z;
}

// Leaves an empty box with the corner at the unset mark, which AddPoints recognises and replaces
// with its first point. The axes have to be set this way before points are gathered.
void m3dOBOX::SetAxes(const m3dV& a0, const m3dV& a1, const m3dV* a2)
{
    const m3dV third = a2 ? *a2 : m3dV::Cross(a0, a1);
    axis[0] = a0;
    axis[1] = a1;
    axis[2] = third;
    corner = m3dOBOX_UNSET;
    size[0] = size[1] = size[2] = 0.0f;
}

void m3dOBOX::SetFromMatrix(const m3dMATR& M, float s0, float s1, float s2)
{
    const float s[3] = {s0, s1, s2};
    corner = {M.m[3][0], M.m[3][1], M.m[3][2]};
    for (int i = 0; i < 3; ++i) {
        m3dV row = {M.m[i][0], M.m[i][1], M.m[i][2]};
        // The length is read before Normalize removes it: a row of length 2 with s = 3 gives a
        // size of 6.
        size[i] = row.Length() * s[i];
        row.Normalize();
        axis[i] = row;
    }
    // Row 3 of the matrix is the box's centre, so the corner is half of each size back from it.
    for (int i = 0; i < 3; ++i)
        corner -= axis[i] * (size[i] * 0.5f);
}

void m3dOBOX::Transform(const m3dMATR& M, m3dOBOX& out) const
{
    // The result is built in a local, so out may be this same box.
    m3dOBOX t;
    M.TransformPointTo(corner, t.corner);
    for (int i = 0; i < 3; ++i) {
        m3dV v;
        // The whole edge is transformed, not just the axis, so that scaling shows up in its
        // length. An edge that cannot be normalized, as with a size of 0, keeps its old axis
        // instead of a null one.
        M.RotateVectorTo(axis[i] * size[i], v);
        t.size[i] = v.Length();
        t.axis[i] = v.Normalize() ? v : axis[i];
    }
    out = t;
}

void m3dOBOX::SetSizes(float s0, float s1, float s2)
{
    const float s[3] = {s0, s1, s2};
    for (int i = 0; i < 3; ++i) {
        // Resizes about the centre: going from 2 to 6 moves the corner back by 2, and the middle
        // stays where it was. The old size is needed here, so it is overwritten only afterwards.
        corner -= axis[i] * ((s[i] - size[i]) * 0.5f);
        size[i] = s[i];
    }
}

void m3dOBOX::Inflate(float d) { InflateV({d, d, d}); }

void m3dOBOX::InflateV(const m3dV& v)
{
    // Each side moves out by v, so the size grows by twice that: size 4 with v = 1 becomes 6, with
    // the corner 1 further back.
    corner -= axis[0] * v.x + axis[1] * v.y + axis[2] * v.z;
    size[0] += 2.0f * v.x;
    size[1] += 2.0f * v.y;
    size[2] += 2.0f * v.z;
}

void m3dOBOX::AddPoints(const m3dV* points, int n)
{
    int first = 0;
    // Both the zero sizes and the unset corner are required, so a real box shrunk to a point keeps
    // its place and is grown from there.
    if (n > 0 && m3dAbs(size[0]) < 1e-6f && m3dAbs(size[1]) < 1e-6f && m3dAbs(size[2]) < 1e-6f &&
        m3dV::IsNear(corner, m3dOBOX_UNSET, 1e-6f)) {
        corner = points[0];
        first = 1;
    }
    for (int k = first; k < n; ++k) {
        // Every projection from the corner as it was before this point.
        const m3dV d = points[k] - corner;
        for (int i = 0; i < 3; ++i) {
            const float h = m3dV::Dot(axis[i], d);
            if (h < 0.0f) {
                // The far side has to stay put, so the size grows by what the corner moves: h = -2
                // on a size of 3 gives 5. On the other side h = 7 only raises the size to 7.
                corner += axis[i] * h;
                size[i] -= h;
            } else if (h > size[i]) {
                size[i] = h;
            }
        }
    }
}

void m3dOBOX::AddOBox(const m3dOBOX& other)
{
    // A box is convex, so holding its eight corners holds all of it. They are copied first, so
    // growing this box cannot disturb them.
    m3dV c[8];
    other.GetCorners(c);
    AddPoints(c, 8);
}

void m3dOBOX::GetCenter(m3dV& out) const
{
    out = corner + axis[0] * (size[0] * 0.5f) + axis[1] * (size[1] * 0.5f) + axis[2] * (size[2] * 0.5f);
}

void m3dOBOX::GetFaceCenter(int f, m3dV& out) const
{
    // The axis of each face and its direction.
    static const int kAxis[6] = {2, 0, 2, 0, 1, 1};
    static const float kSign[6] = {-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    GetCenter(out);
    // A face number out of range leaves the box's centre in out, whereas GetFace falls back to
    // face 0.
    if (f < 0 || f > 5)
        return;
    out += axis[kAxis[f]] * (kSign[f] * size[kAxis[f]] * 0.5f);
}

void m3dOBOX::GetCorners(m3dV out[8]) const
{
    // Corners 0 to 3 go round the low w side and 4 to 7 repeat them one w edge further, so corner
    // 6 is corner + u + v + w. kOBoxFaceCorners depends on this order.
    const m3dV u = axis[0] * size[0], v = axis[1] * size[1], w = axis[2] * size[2];
    out[0] = corner;
    out[1] = corner + u;
    out[2] = out[1] + v;
    out[3] = corner + v;
    for (int k = 0; k < 4; ++k)
        out[k + 4] = out[k] + w;
}

void m3dOBOX::GetFace(int f, m3dPOLY* poly, m3dV* normal) const
{
    if (f < 0 || f > 5)
        f = 0;
    if (normal) {
        static const int kAxis[6] = {2, 0, 2, 0, 1, 1};
        // Faces 1, 2 and 5 lie at the far end of their axis, so the axis itself points out; the
        // other three need it negated.
        const bool outward = f == 1 || f == 2 || f == 5;
        *normal = outward ? axis[kAxis[f]] : -axis[kAxis[f]];
    }
    if (poly) {
        m3dV c[8];
        GetCorners(c);
        poly->count = 4;
        for (int k = 0; k < 4; ++k)
            poly->points[k] = c[kOBoxFaceCorners[f][k]];
    }
}

void m3dOBOX::GetFaces(m3dPOLY poly[6]) const
{
    for (int f = 0; f < 6; ++f)
        GetFace(f, &poly[f], nullptr);
}

void m3dOBOX::GetLocalBox(m3dBOX& out) const { out = LocalBox(*this); }

void m3dOBOX::GetAABB(m3dBOX& out) const
{
    m3dV c[8];
    GetCorners(c);
    out.FromPoints(c, 8);
}

void m3dOBOX::GetBoundingSphere(m3dSPHERE& out) const
{
    GetCenter(out.centre);
    // With perpendicular axes all eight corners are equally far from the centre, so one is enough:
    // sizes 2, 3 and 6 have a diagonal of 7 and a radius of 3.5.
    out.radius = (out.centre - corner).Length();
}

bool m3dOBOX::InsideSphere(const m3dSPHERE& sphere) const
{
    // The small margin lets corners lying on the sphere pass in spite of rounding.
    const float r = sphere.radius + 1e-4f;
    m3dV c[8];
    GetCorners(c);
    for (const m3dV& p : c)
        if ((p - sphere.centre).LengthSq() > r * r)
            return false;
    return true;
}

// Gives -1 with all corners in front, 1 with all behind and 0 when the plane cuts the box. A
// corner on the plane counts as front, so a box touching it from behind gives 0. Only signs
// matter, so the normal need not be unit length.
int m3dOBOX::ClassifyPlane(const m3dV& planePoint, const m3dV& normal) const
{
    m3dV c[8];
    GetCorners(c);
    int front = 0;
    for (const m3dV& p : c)
        front += m3dV::Dot(normal, p - planePoint) >= 0.0f;
    return front == 8 ? -1 : (front == 0 ? 1 : 0);
}

void m3dOBOX::GetFrames(m3dMATR& toLocal, m3dMATR* toWorld, m3dBOX* localBox) const
{
    // This is the same construction as OBOX_FRAME, and the two must stay alike for matrix users
    // and the tests here to agree.
    const m3dV x = axis[0];
    const m3dV z = m3dV::Cross(axis[0], axis[1]);
    const m3dV y = m3dV::Cross(z, axis[0]);
    toLocal.SetViewAxes(corner, &x, &y, &z);
    if (toWorld)
        toWorld->SetAxes(corner, &x, &y, &z);
    if (localBox)
        GetLocalBox(*localBox);
}

bool m3dOBOX::Contains(const m3dV& p) const { return LocalBox(*this).Contains(OBOX_FRAME(*this).PointToLocal(p)); }

// The ray test in the box's frame against the local box grown by r.
static int RayInFrame(const m3dOBOX& box, const m3dV& origin, const m3dV& dir, float maxDist, float r, m3dV* hit,
                      float* dist, int* face)
{
    const OBOX_FRAME frame(box);
    m3dBOX local = LocalBox(box);
    if (r != 0.0f)
        local.Inflate(r);
    m3dV at;
    const int result = local.IntersectRay(frame.PointToLocal(origin), frame.DirToLocal(dir), maxDist, &at, dist, face);
    // The local hit point is used only for result 1; result 2 reports the ray's own origin. The
    // distance needs no conversion because the frame keeps lengths.
    if (hit && result == 1)
        *hit = frame.PointToWorld(at);
    else if (hit && result == 2)
        *hit = origin;
    return result;
}

int m3dOBOX::IntersectRay(const m3dV& origin, const m3dV& dir, float maxDist, m3dV* hit, float* dist, int* face) const
{
    return RayInFrame(*this, origin, dir, maxDist, 0.0f, hit, dist, face);
}

int m3dOBOX::IntersectRayInflated(const m3dV& origin, m3dV& dir, float maxDist, float r, m3dV* hit, float* dist,
                                  int* face) const
{
    // The caller's vector is normalized in place. Results 1 and 2 both come back as 1, so a caller
    // who needs to tell them apart has to use IntersectRay.
    dir.Normalize();
    return RayInFrame(*this, origin, dir, maxDist, r, hit, dist, face) != 0 ? 1 : 0;
}

int m3dOBOX::SphereTest(const m3dV& p, float r, m3dV* closest, float* dist, int* side) const
{
    const OBOX_FRAME frame(*this);
    m3dV at;
    const int result = LocalBox(*this).SphereTest(frame.PointToLocal(p), r, &at, dist, side);
    // On a miss closest is left untouched, so the caller must check the result before reading it.
    if (closest && result != 0)
        *closest = frame.PointToWorld(at);
    return result;
}

int m3dOBOX::SphereTestSq(const m3dV& p, float rSq, m3dV* closest, float* distSq, int* side) const
{
    const OBOX_FRAME frame(*this);
    m3dV at;
    const int result = LocalBox(*this).SphereTestSq(frame.PointToLocal(p), rSq, &at, distSq, side);
    if (closest && result != 0)
        *closest = frame.PointToWorld(at);
    return result;
}

bool m3dOBOX::Intersects(const m3dOBOX& other) const
{
    const m3dOBOX& b = other;
    // Tries 15 candidate axes: three from each box and nine edge cross products. One axis with a
    // gap proves the boxes apart. The tests use a strict comparison, so touching boxes count as
    // intersecting.
    const float ha[3] = {size[0] * 0.5f, size[1] * 0.5f, size[2] * 0.5f};
    const float hb[3] = {b.size[0] * 0.5f, b.size[1] * 0.5f, b.size[2] * 0.5f};
    m3dV ca, cb;
    GetCenter(ca);
    b.GetCenter(cb);
    const m3dV t = cb - ca;

    float r[3][3], ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = m3dV::Dot(axis[i], b.axis[j]);
            ar[i][j] = m3dAbs(r[i][j]);
        }

    // The offset in this box's frame.
    const float ta[3] = {m3dV::Dot(t, axis[0]), m3dV::Dot(t, axis[1]), m3dV::Dot(t, axis[2])};
    // The half extents of both boxes are projected on this axis: for two aligned unit cubes the
    // radii add up to 0.5 + 0.5, so an offset of 1.2 separates them.
    for (int i = 0; i < 3; ++i)
        if (m3dAbs(ta[i]) > ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2])
            return false;
    for (int j = 0; j < 3; ++j) {
        float tb = m3dV::Dot(t, b.axis[j]);
        if (m3dAbs(tb) > hb[j] + ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j])
            return false;
    }

    // With a parallel pair the cross-product axes degenerate; the face
    // axes above already decide such boxes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (ar[i][j] > 0.999999f)
                return true;

    // Axis A_i x B_j: with i1, i2 the other two of this box's axes and j1,
    // j2 the other two of b's (cyclic order), the projection of T is
    // ta[i2] r[i1][j] - ta[i1] r[i2][j], and the radii
    // ha[i1] |r[i2][j]| + ha[i2] |r[i1][j]| and hb[j1] |r[i][j2]| + hb[j2] |r[i][j1]|.
    for (int i = 0; i < 3; ++i) {
        // The cross product is not normalized, which is harmless because the distance and both
        // radii carry the same factor. For i = 1 the other two axes are 2 and 0.
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float dist = m3dAbs(ta[i2] * r[i1][j] - ta[i1] * r[i2][j]);
            float ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
            float rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
            if (dist > ra + rb)
                return false;
        }
    }
    return true;
}

bool m3dOBOX::IntersectsBox(const m3dBOX& aabb) const
{
    // The bounds check settles distant pairs without the full axis test.
    m3dBOX bounds;
    GetAABB(bounds);
    if (!bounds.Intersects(aabb))
        return false;
    m3dOBOX other;
    aabb.ToOBox(other);
    return Intersects(other);
}

bool m3dOBOX::IntersectsCapsule(const m3dV& start, m3dV& dir, float length, float radius) const
{
    // Normalized in the caller's variable, and before end is computed, because length is measured
    // along a unit direction.
    dir.Normalize();
    const m3dV end = start + dir * length;
    const m3dV mid = start + dir * (length * 0.5f);
    m3dV centre;
    GetCenter(centre);
    // Quick reject: the capsule's sphere around its middle against the
    // box's diagonal.
    const float reach = m3dSqrt(length * length * 0.25f + radius * radius) +
                        m3dSqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]);
    if ((centre - mid).Length() > reach)
        return false;

    // In the box's frame the capsule meets the box when its axis segment
    // enters the box, or comes within the radius of an edge (the nearest
    // box point on an edge or corner) or an end does (nearest on a face).
    const OBOX_FRAME frame(*this);
    const m3dBOX local = LocalBox(*this);
    const m3dV a = frame.PointToLocal(start), b = frame.PointToLocal(end);
    m3dV ca, cb;
    if (local.ClipSegment(a, b, ca, cb))
        return true;
    const float rSq = radius * radius;
    // The comparison is strict, so an end exactly one radius from the box does not count here.
    if (local.DistanceSq(a) < rSq || local.DistanceSq(b) < rSq)
        return true;
    for (int e = 0; e < 12; ++e) {
        m3dV p, q;
        local.GetEdge(e, p, q);
        if (m3dSegSegClosest(a, b, p, q, radius, nullptr, nullptr, nullptr))
            return true;
    }
    return false;
}

void m3dBOX::FromOBox(const m3dOBOX& obox) { obox.GetAABB(*this); }

void m3dBOX::ToOBox(m3dOBOX& out) const { out.Set(min, m3dAXIS_X, m3dAXIS_Y, m3dAXIS_Z, max - min); }

void m3dBOX::ToOBoxTransformed(const m3dMATR& M, m3dOBOX& out) const
{
    M.TransformPointTo(min, out.corner);
    const m3dV extent = max - min;
    const float e[3] = {extent.x, extent.y, extent.z};
    for (int i = 0; i < 3; ++i) {
        m3dV row = {M.m[i][0], M.m[i][1], M.m[i][2]};
        const float len = row.Length();
        // A null row stays null with size 0, which avoids dividing by zero. Otherwise scale moves
        // into the size: extent 2 under a row of length 3 gives 6.
        out.axis[i] = len > 0.0f ? row * (1.0f / len) : row;
        out.size[i] = e[i] * len;
    }
}

void m3dBOX::ToOBoxChecked(const m3dMATR& M, m3dOBOX& out) const
{
    // Has to run first: it supplies the axes tested below and the corner, which the fallback
    // keeps.
    ToOBoxTransformed(M, out);
    float longest = 0.0f;
    bool skewed = false;
    for (int i = 0; i < 3; ++i) {
        const float len = m3dV{M.m[i][0], M.m[i][1], M.m[i][2]}.Length();
        longest = m3dMax(longest, len);
        // Negated so that a NaN length also counts as skewed.
        skewed = skewed || !(len >= 1e-6f);
    }
    // Compares the pairs 0-1, 1-2 and 2-0. A dot product of 0.02 between unit axes is a little
    // over one degree away from a right angle.
    for (int i = 0; i < 3 && !skewed; ++i)
        skewed = m3dAbs(m3dV::Dot(out.axis[i], out.axis[(i + 1) % 3])) >= 0.02f;
    if (!skewed)
        return;
    const m3dV extent = max - min;
    out.axis[0] = m3dAXIS_X;
    out.axis[1] = m3dAXIS_Y;
    out.axis[2] = m3dAXIS_Z;
    // The fallback gives up the rotation and scales each extent by the longest row: rows of length
    // 1, 2 and 3 make all three sizes 3 times the extent.
    out.size[0] = extent.x * longest;
    out.size[1] = extent.y * longest;
    out.size[2] = extent.z * longest;
}

bool m3dBOX::IntersectsOBox(const m3dOBOX& obox) const
{
    m3dBOX bounds;
    bounds.FromOBox(obox);
    if (!Intersects(bounds))
        return false;
    m3dOBOX self;
    ToOBox(self);
    return self.Intersects(obox);
}
