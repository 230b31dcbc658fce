// The point hash: a 32-bit value of a point's position to a tenth of a
// unit, the same on every machine, for choices that must agree across a
// network without being sent (which parts an instance shows).
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

// Each coordinate to a tenth (whole tenths outside the 32-bit range, NaN
// included, count as -2^31), scaled by 0.001; the signed fractional parts
// fx, fy, fz scaled to integers l = fy x 462480480, o = fz x 768004672 and
// r = fx x 605608960 (each its low 32 bits); r ^ (((l >> 4) ^ o) >> 3) ^
// (((o << 8) ^ l) << 8), times k.
uint32_t m3dPointHash(const m3dV& point, uint32_t k);
// a + ((hash & 0x7FFF) x (b - a)) / 0x7FFF in unsigned 32-bit arithmetic.
int32_t m3dPointHashRange(const m3dV& point, int32_t a, int32_t b, uint32_t k);
// a + (b - a) x m3dPointHash(point, k) x 2^-32: a value in [a, b) that
// depends only on the point's tenths and the seed.
float m3dPointHashFloat(const m3dV& point, uint32_t k, float a, float b);
