#include "engine/m3d/m3d_transform.h"

namespace {

bool RotationIsIdentity(const m3dQUAT& q, float eps)
{
    if (m3dAbs(q.x) < eps && m3dAbs(q.y) < eps && m3dAbs(q.z) < eps)
        return true;
    return m3dAbs(1.0f - q.w) < eps;
}

// M's rotation replaced by r combined with M's own (mode 0 r, 2 M's · r,
// others r · M's), its scale dropped and its position kept.
void ReplaceRotation(const m3dQUAT& r, m3dMATR& M, int mode)
{
    m3dQUAT q = r;
    if (mode != 0) {
        m3dQUAT own;
        own.SetFromMatrix(M);
        if (mode == 2)
            m3dQUAT::Mul(own, r, q);
        else
            m3dQUAT::Mul(r, own, q);
    }
    m3dV pos = {M.m[3][0], M.m[3][1], M.m[3][2]};
    q.ToMatrix(M);
    M.TranslateV(pos, 0);
}

}   // namespace

void m3dTRANSFORM::Invert()
{
    rotation.Invert();
    m3dV p;
    rotation.Rotate(position, p);
    position = {-p.x, -p.y, -p.z};
}

void m3dTRANSFORM::SetFromMatrix(const m3dMATR& M)
{
    rotation.SetFromMatrix(M);
    position = {M.m[3][0], M.m[3][1], M.m[3][2]};
}

void m3dTRANSFORM::ToMatrix(m3dMATR& out) const
{
    rotation.ToMatrix(out);
    out.TranslateV(position, 2);
}

void m3dTRANSFORM::ApplyToMatrix(m3dMATR& M, int mode) const
{
    ReplaceRotation(rotation, M, mode);
    M.TranslateV(position, mode);
}

void m3dTRANSFORM::PlaceMatrix(m3dMATR& M) const
{
    M.TranslateV(position, 2);
    ReplaceRotation(rotation, M, 1);
}

void m3dTRANSFORM::TransformPoint(const m3dV& in, m3dV& out) const
{
    m3dV r;
    rotation.Rotate(in, r);
    out = r + position;
}

void m3dTRANSFORM::SetRelative(const m3dTRANSFORM& a, const m3dTRANSFORM& b)
{
    m3dQUAT inv = a.rotation;
    inv.Invert();
    m3dQUAT::Mul(b.rotation, inv, rotation);
    position = b.position - a.position;
}

void m3dTRANSFORM::Conjugate(const m3dTRANSFORM& a, m3dTRANSFORM& out) const
{
    if (IsIdentity(1e-6f)) {
        out = a;
        return;
    }
    m3dTRANSFORM inv;
    GetInverse(inv);
    m3dQUAT q;
    m3dQUAT::Mul(rotation, a.rotation, q);
    m3dV moved, turned;
    q.Rotate(inv.position, moved);
    rotation.Rotate(a.position, turned);
    m3dTRANSFORM r;
    r.position = moved + turned + position;
    m3dQUAT::Mul(q, inv.rotation, r.rotation);
    out = r;   // a may be out
}

bool m3dTRANSFORM::IsIdentity(float eps) const
{
    return RotationIsIdentity(rotation, eps) && m3dAbs(position.x) < eps && m3dAbs(position.y) < eps &&
           m3dAbs(position.z) < eps;
}
