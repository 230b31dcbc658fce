/*
 * Applies scale first, then rotation, then position, and keeps that order when converting to a
 * matrix.
 */
#include "engine/m3d/m3d_scaled_transform.h"

void m3dSCALED_TRANSFORM::SetIdentity()
{
    position = {0.0f, 0.0f, 0.0f};
    rotation.SetIdentity();
    scale = {1.0f, 1.0f, 1.0f};
}

void m3dSCALED_TRANSFORM::SetFromMatrix(const m3dMATR& M)
{
    rotation.SetFromMatrix(M);
    M.GetScale(scale.x, scale.y, scale.z);
    position = {M.m[3][0], M.m[3][1], M.m[3][2]};
}

void m3dSCALED_TRANSFORM::ToMatrix(m3dMATR& M) const
{
    rotation.ToMatrix(M);
    M.Scale(scale.x, scale.y, scale.z, 1);
    M.TranslateV(position, 2);
}

void m3dSCALED_TRANSFORM::Invert()
{
    // Each scale must be non-zero. The position step uses the already inverted scale and rotation:
    // scale 2, no rotation and position (4, 0, 0) give scale 0.5 and position (-2, 0, 0).
    scale = {1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z};
    rotation.Invert();
    m3dV p = {position.x * scale.x, position.y * scale.y, position.z * scale.z};
    rotation.Rotate(p, p);
    position = -p;
}

void m3dSCALED_TRANSFORM::TransformPoint(const m3dV& in, m3dV& out) const
{
    // Working on a scaled copy lets in and out be the same vector, as the one-argument form passes
    // them.
    m3dV s = {in.x * scale.x, in.y * scale.y, in.z * scale.z};
    rotation.Rotate(s, s);
    out = s + position;
}

bool m3dSCALED_TRANSFORM::IsNear(const m3dSCALED_TRANSFORM& a, const m3dSCALED_TRANSFORM& b, float eps)
{
    return m3dV::IsNear(a.position, b.position, eps) && m3dV::IsNear(a.scale, b.scale, eps) &&
           m3dQUAT::IsNear(a.rotation, b.rotation, eps);
}
