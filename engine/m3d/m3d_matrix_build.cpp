// Placements, view and projection matrices, rotations from directions, the
// triangle mapping and the double-precision matrix.
#include "engine/m3d/m3d_matrix.h"

#include <cmath>

#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_quat.h"

static m3dV Row(const m3dMATR& M, int r) { return {M.m[r][0], M.m[r][1], M.m[r][2]}; }

// Rows 0-2 = x, y, z, row 3 = p, column 3 = (0, 0, 0, 1).
static void PutRows(m3dMATR& M, const m3dV& x, const m3dV& y, const m3dV& z, const m3dV& p)
{
    const m3dV rows[4] = {x, y, z, p};
    for (int r = 0; r < 4; ++r) {
        M.m[r][0] = rows[r].x;
        M.m[r][1] = rows[r].y;
        M.m[r][2] = rows[r].z;
        M.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
}

// The axes SetAxes places: a single null axis is the cross product of the
// other two in cyclic order; more than one null leaves the missing ones zero.
static void ResolveAxes(const m3dV* x, const m3dV* y, const m3dV* z, m3dV& ox, m3dV& oy, m3dV& oz)
{
    ox = x ? *x : m3dVZero;
    oy = y ? *y : m3dVZero;
    oz = z ? *z : m3dVZero;
    if (!x && y && z)
        ox = m3dV::Cross(*y, *z);
    else if (!y && x && z)
        oy = m3dV::Cross(*z, *x);
    else if (!z && x && y)
        oz = m3dV::Cross(*x, *y);
}

void m3dMATR::SetAxes(const m3dV& position, const m3dV* x, const m3dV* y, const m3dV* z)
{
    m3dV ax, ay, az;
    ResolveAxes(x, y, z, ax, ay, az);
    PutRows(*this, ax, ay, az, position);
}

// The unit direction and the unit reference axis perpendicular to it: unit
// y, or unit x when the direction lies within 60 degrees of y.
static void DirAndReference(const m3dV& dir, m3dV& d, m3dV& u)
{
    d = dir;
    d.NormalizeOrUp();
    m3dV r = m3dAbs(d.y) > 0.5f ? m3dAXIS_X : m3dAXIS_Y;
    u = r - d * m3dV::Dot(r, d);
    u.NormalizeOrUp();
}

void m3dMATR::SetDirAsX(const m3dV& position, const m3dV& dir)
{
    m3dV d, u;
    DirAndReference(dir, d, u);
    PutRows(*this, d, u, m3dV::Cross(d, u), position);
}

void m3dMATR::SetDirUp(const m3dV& position, const m3dV& dir)
{
    m3dV d, u;
    DirAndReference(dir, d, u);
    PutRows(*this, m3dV::Cross(u, d), u, d, position);
}

void m3dMATR::BuildBasis(const m3dV& position, const m3dV& dir)
{
    m3dV d, u;
    DirAndReference(dir, d, u);
    PutRows(*this, u, d, m3dV::Cross(u, d), position);
}

void m3dMATR::SetHeadingDir(const m3dV& position, const m3dV& dir)
{
    m3dV z = {dir.x, 0.0f, dir.z};
    if (!z.Normalize())
        z = m3dAXIS_X;
    PutRows(*this, m3dV::Cross(m3dAXIS_Y, z), m3dAXIS_Y, z, position);
}

void m3dMATR::RebuildXAxisTo(m3dMATR& out) const
{
    const m3dV y = Row(*this, 1), z = Row(*this, 2), p = Row(*this, 3);
    out.SetAxes(p, nullptr, &y, &z);
}

// The inverse of the orthonormal placement (x, y, z, p): the axes as
// columns, row 3 = -(p . axis).
static void PutView(m3dMATR& M, const m3dV& x, const m3dV& y, const m3dV& z, const m3dV& p)
{
    const m3dV axes[3] = {x, y, z};
    for (int j = 0; j < 3; ++j) {
        M.m[0][j] = axes[j].x;
        M.m[1][j] = axes[j].y;
        M.m[2][j] = axes[j].z;
        M.m[3][j] = -m3dV::Dot(p, axes[j]);
    }
    M.m[0][3] = M.m[1][3] = M.m[2][3] = 0.0f;
    M.m[3][3] = 1.0f;
}

void m3dMATR::SetViewAxes(const m3dV& position, const m3dV* x, const m3dV* y, const m3dV* z)
{
    m3dV ax, ay, az;
    ResolveAxes(x, y, z, ax, ay, az);
    PutView(*this, ax, ay, az, position);
}

// The view builders' pair: the unit direction and the reference axis made
// perpendicular to it, the reference being unit x for a vertical direction.
static void ViewDirAndReference(const m3dV& dir, m3dV& d, m3dV& u)
{
    d = dir;
    d.NormalizeOrUp();
    m3dV r = m3dAbs(d.x) < 1e-6f && m3dAbs(d.z) < 1e-6f ? m3dAXIS_X : m3dAXIS_Y;
    u = r - d * m3dV::Dot(r, d);
    u.NormalizeOrUp();
}

void m3dMATR::SetViewDirZ(const m3dV& position, const m3dV& dir)
{
    m3dV z, y;
    ViewDirAndReference(dir, z, y);
    PutView(*this, m3dV::Cross(y, z), y, z, position);
}

void m3dMATR::SetViewDirY(const m3dV& position, const m3dV& dir)
{
    m3dV y, z;
    ViewDirAndReference(dir, y, z);
    PutView(*this, m3dV::Cross(y, z), y, z, position);
}

void m3dMATR::SetViewDirUp(const m3dV& eye, const m3dV& forward, const m3dV& up)
{
    PutView(*this, m3dV::Cross(up, forward), up, forward, eye);
}

void m3dMATR::SetLookAtView(const m3dV& eye, const m3dV& target, const m3dV& up)
{
    m3dV z = target - eye;
    z.NormalizeOrUp();
    m3dV x = m3dV::Cross(up, z);
    x.NormalizeOrUp();
    PutView(*this, x, m3dV::Cross(z, x), z, eye);
}

void m3dMATR::SetViewFromTriangle(const m3dV& p0, const m3dV& p1, const m3dV& p2)
{
    m3dV x = p1 - p0;
    x.NormalizeOrUp();
    m3dV y;
    m3dTriNormal(p0, p1, p2, y);
    m3dV z = m3dV::Cross(x, y);
    z.NormalizeOrUp();
    PutView(*this, x, y, z, p0);
}

static void SetZero(m3dMATR& M)
{
    for (auto& row : M.m)
        for (float& e : row)
            e = 0.0f;
}

void m3dMATR::SetPerspective(float w, float h, float zNear, float zFar)
{
    SetZero(*this);
    m[0][0] = 2.0f * zNear / w;
    m[1][1] = 2.0f * zNear / h;
    m[2][2] = zFar / (zFar - zNear);
    m[2][3] = 1.0f;
    m[3][2] = zNear * zFar / (zNear - zFar);
}

void m3dMATR::SetPerspectiveFov(float fovRadians, float aspect, float zNear, float zFar)
{
    const float c = 1.0f / std::tan(fovRadians * 0.5f);
    SetZero(*this);
    m[0][0] = c / aspect;
    m[1][1] = c;
    m[2][2] = zFar / (zFar - zNear);
    m[2][3] = 1.0f;
    m[3][2] = -zNear * zFar / (zFar - zNear);
}

void m3dMATR::SetPerspectiveOffCenter(float l, float r, float b, float t, float zNear, float zFar)
{
    SetZero(*this);
    m[0][0] = 2.0f * zNear / (r - l);
    m[1][1] = 2.0f * zNear / (t - b);
    m[2][0] = (l + r) / (l - r);
    m[2][1] = (t + b) / (b - t);
    m[2][2] = zFar / (zFar - zNear);
    m[2][3] = 1.0f;
    m[3][2] = zNear * zFar / (zNear - zFar);
}

void m3dMATR::SetOrtho(float w, float h, float zNear, float zFar)
{
    SetZero(*this);
    m[0][0] = 2.0f / w;
    m[1][1] = 2.0f / h;
    m[2][2] = 1.0f / (zFar - zNear);
    m[3][2] = zNear / (zNear - zFar);
    m[3][3] = 1.0f;
}

void m3dMATR::SetOrthoOffCenter(float l, float r, float b, float t, float zNear, float zFar)
{
    SetZero(*this);
    m[0][0] = 2.0f / (r - l);
    m[1][1] = 2.0f / (t - b);
    m[2][2] = 1.0f / (zFar - zNear);
    m[3][0] = (l + r) / (l - r);
    m[3][1] = (t + b) / (b - t);
    m[3][2] = zNear / (zNear - zFar);
    m[3][3] = 1.0f;
}

void m3dMATR::SetRotationFromTo(const m3dV& from, const m3dV& to)
{
    m3dV a = from, b = to;
    a.NormalizeOrUp();
    b.NormalizeOrUp();
    m3dV axis = m3dV::Cross(a, b);
    if (axis.LengthSq() < 1e-12f) {
        SetIdentity();
        return;
    }
    axis.NormalizeOrUp();
    m3dQUAT q;
    q.SetAxisAngleDeg(std::acos(m3dV::DotClamped(a, b)) * m3dRAD_TO_DEG, axis);
    q.ToMatrix(*this);
}

void m3dMATR::SetRotationAboutNormal(const m3dV& a, const m3dV& b, float degrees)
{
    m3dV axis = m3dV::Cross(a, b);
    if (axis.LengthSq() < 1e-12f) {
        SetIdentity();
        return;
    }
    axis.NormalizeOrUp();
    m3dQUAT q;
    q.SetAxisAngleDeg(degrees, axis);
    q.ToMatrix(*this);
}

// Moves the turn of M about the pivot: position = pivot - pivot R.
static void TurnAbout(m3dMATR& M, const m3dV& pivot)
{
    m3dV turned;
    M.RotateVectorTo(pivot, turned);
    const m3dV p = pivot - turned;
    M.m[3][0] = p.x;
    M.m[3][1] = p.y;
    M.m[3][2] = p.z;
}

void m3dMATR::SetRotationFromToAround(const m3dV& pivot, const m3dV& from, const m3dV& to)
{
    SetRotationFromTo(from, to);
    TurnAbout(*this, pivot);
}

void m3dMATR::SetRotationAround(const m3dV& pivot, const m3dV& axis, float degrees)
{
    m3dQUAT q;
    q.SetAxisAngleDeg(degrees, axis);
    q.ToMatrix(*this);
    TurnAbout(*this, pivot);
}

// A triangle's points in its own plane: x and z of the points seen from
// its view frame.
static void InOwnPlane(const m3dMATR& view, const m3dPOLY& tri, m3dPOLY2& out)
{
    m3dPOLY local;
    local.count = 3;
    for (int i = 0; i < 3; ++i)
        view.TransformPointTo(tri.points[i], local.points[i]);
    local.ToXZ(out);
}

int m3dMATR::SetTriangleMapping(const m3dPOLY& a, const m3dPOLY& b)
{
    m3dV na, nb;
    if (a.count < 3 || b.count < 3 || !a.GetNormalChecked(na) || !b.GetNormalChecked(nb))
        return 0;
    m3dMATR fa, fb;
    fa.SetViewFromTriangle(a.points[0], a.points[1], a.points[2]);
    fb.SetViewFromTriangle(b.points[0], b.points[1], b.points[2]);
    m3dPOLY2 a2, b2;
    InOwnPlane(fa, a, a2);
    InOwnPlane(fb, b, b2);
    m3dMATR3 t;
    if (!t.SetTriangleMapping(a2, b2))
        return 0;

    m3dMATR e;
    SetZero(e);
    e.m[0][0] = t.m[0][0];
    e.m[0][2] = t.m[0][1];
    e.m[2][0] = t.m[1][0];
    e.m[2][2] = t.m[1][1];
    e.m[3][0] = t.m[2][0];
    e.m[3][2] = t.m[2][1];
    // The normal axis scales by the square root of the area ratio.
    e.m[1][1] = m3dSqrt(m3dAbs(t.m[0][0] * t.m[1][1] - t.m[0][1] * t.m[1][0]));
    e.m[3][3] = 1.0f;

    m3dMATR fbInv;
    if (!fb.Invert(fbInv))
        return 0;
    m3dMATR r;
    Mul(fa, e, r);
    Mul(r, fbInv, *this);
    return 1;
}

int m3dMATR::SetTriangleMappingPoints(const m3dV a[3], const m3dV b[3])
{
    m3dPOLY pa, pb;
    pa.count = pb.count = 3;
    for (int i = 0; i < 3; ++i) {
        pa.points[i] = a[i];
        pb.points[i] = b[i];
    }
    return SetTriangleMapping(pa, pb);
}

void m3dMATR_D::SetIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
}

m3dMATR_D& m3dMATR_D::TransposeTo(const m3dMATR_D& src, m3dMATR_D& out)
{
    m3dMATR_D t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = src.m[c][r];
    out = t;
    return out;
}

m3dMATR_D& m3dMATR_D::Mul(const m3dMATR_D& a, const m3dMATR_D& b, m3dMATR_D& out)
{
    m3dMATR_D t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = t;
    return out;
}

int m3dMATR_D::Invert(m3dMATR_D& out) const
{
    // Cofactors from the 2x2 minors of rows 0-1 (s) and rows 2-3 (c).
    const double(*a)[4] = m;
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (!(std::fabs(det) >= 1e-14))
        return 0;
    const double k = 1.0 / det;
    m3dMATR_D t;
    t.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
    t.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
    t.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
    t.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
    t.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
    t.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
    t.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
    t.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
    t.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
    t.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
    t.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
    t.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
    t.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
    t.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
    t.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
    t.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
    out = t;
    return 1;
}
