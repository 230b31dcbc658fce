/*
 * Converts, inverts and combines rigid transforms that rotate first and translate second. Rotation
 * work goes to m3dQUAT and m3dMATR, while the position is worked out here to match. Conjugate
 * builds on GetInverse and IsIdentity.
 */
#include "engine/m3d/m3d_transform.h"

void m3dTRANSFORM::Invert()
{
    rotation.Invert();
    m3dV p;
    // Undoing y = R x + p gives x = R' y - R' p, so the position is turned by the already inverted
    // rotation.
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
    rotation.ApplyToMatrix(M, mode);
    M.TranslateV(position, mode);
}

void m3dTRANSFORM::PlaceMatrix(m3dMATR& M) const
{
    M.TranslateV(position, 2);
    rotation.ApplyToMatrix(M, 1);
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
    // Expands this(a(inverse(x))) at x = 0. With this at (1, 0, 0) unrotated and a a half turn
    // about y, moved is (1, 0, 0), turned is 0 and the sum is (2, 0, 0).
    r.position = moved + turned + position;
    m3dQUAT::Mul(q, inv.rotation, r.rotation);
    out = r;   // a may be out
}

bool m3dTRANSFORM::IsIdentity(float eps) const
{
    return rotation.IsIdentity(eps) && m3dAbs(position.x) < eps && m3dAbs(position.y) < eps && m3dAbs(position.z) < eps;
}
