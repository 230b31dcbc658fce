// Placements, view and projection matrices, rotations from directions, the
// triangle mapping and the double-precision matrix.
#include "engine/m3d/m3d_matrix.h"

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
