// Planar vector helpers: 2D normalisation, bulk normalisation of 3D vector
// arrays (mesh normals when tangent spaces are built) and the 2x2 solve that
// geometry code uses for a point's coordinates along two triangle edges.
// No state.
#pragma once

#include "engine/m3d/m3d_solve.h"
#include "engine/m3d/m3d_vector.h"

// Scales v to length 1 and answers true; false with v unchanged when its
// length is below 1e-6.
bool m3dNormalize2(m3dV2& v);

// Scales each of the count vectors to unit length (estimate plus one Newton
// step, about 22 bits). A vector with squared length below 1e-12 is left
// unchanged. A count of 0 or less does nothing.
void m3dNormalizeArray(m3dV* v, int count);

// As m3dNormalizeArray with the raw estimate (about 12 bits) and no length
// threshold; only an exactly zero vector is skipped (it stays zero).
void m3dNormalizeArrayFast(m3dV* v, int count);

// The s and t with s·a + t·b = c (m3dSolve2x2 of the two coordinate rows).
// When a and b are parallel (|determinant| < 1e-6) s and t are 0.
void m3dSolve2x2(const m3dV2& a, const m3dV2& b, const m3dV2& c, float& s, float& t);
