// Rigid transforms: a position and a unit rotation, applied as
// rotate-then-translate (x -> rotation · x + position). The compact
// placement of animation, physics and attachment code where a full matrix
// is not needed; plain copyable value, seven floats.
#pragma once

#include "engine/m3d/m3d_quat.h"

struct m3dTRANSFORM {
    m3dV position;
    m3dQUAT rotation;

    void SetIdentity()
    {
        position = {0.0f, 0.0f, 0.0f};
        rotation.SetIdentity();
    }
    void Set(const m3dV& p, const m3dQUAT& r)
    {
        position = p;
        rotation = r;
    }
    void SetRotation(const m3dQUAT& r) { rotation = r; }

    // The inverse in place: rotation normalised and conjugated, position
    // -(new rotation · position).
    void Invert();
    void GetInverse(m3dTRANSFORM& out) const
    {
        out = *this;
        out.Invert();
    }

    // Rotation from the matrix with its axis scales divided out; position
    // from its position row.
    void SetFromMatrix(const m3dMATR& M);
    // The matrix of the rotation with the position row set to the position.
    void ToMatrix(m3dMATR& out) const;
    // Replaces the rotation of M (scale dropped, position kept) by this
    // rotation combined in with the mode (0 this rotation, 1 this · M's,
    // 2 M's · this), then translates M by the position with the same mode.
    void ApplyToMatrix(m3dMATR& M, int mode) const;
    // Adds the position to M's along the world axes, then turns M's
    // rotation by this rotation in mode 1.
    void PlaceMatrix(m3dMATR& M) const;

    void TransformPoint(m3dV& p) const { TransformPoint(p, p); }
    // out = rotation · in + position; out may be in.
    void TransformPoint(const m3dV& in, m3dV& out) const;

    // rotation = b.rotation · inverse(a.rotation); position = b.position -
    // a.position (the difference is not rotated).
    void SetRelative(const m3dTRANSFORM& a, const m3dTRANSFORM& b);
    // out = this ∘ a ∘ inverse(this): a given in this transform's frame,
    // brought back to the outer frame. An identity (within 1e-6) copies a.
    void Conjugate(const m3dTRANSFORM& a, m3dTRANSFORM& out) const;
    void ConjugateInPlace(m3dTRANSFORM& a) const { Conjugate(a, a); }

    // Every position component and every rotation component differs by
    // less than eps (strict).
    static bool IsNear(const m3dTRANSFORM& a, const m3dTRANSFORM& b, float eps)
    {
        return m3dV::IsNear(a.position, b.position, eps) && m3dQUAT::IsNear(a.rotation, b.rotation, eps);
    }
    // The rotation is the identity (its vector part, or else 1 - w, below
    // eps) and every position component is within eps of 0 (strict).
    bool IsIdentity(float eps) const;
};

static_assert(sizeof(m3dTRANSFORM) == 28 && std::is_trivially_copyable_v<m3dTRANSFORM>);
