// Values and vectors moved toward targets at a bounded rate: the building
// block of smoothed movement. The step of each helper is rate x time.
#pragma once

#include "engine/m3d/m3d_vector.h"

// b when the step exceeds |a - b|, else a moved one step toward b.
float m3dApproach(float a, float b, float rate, float time);
// Each component as m3dApproach.
void m3dApproachV(const m3dV& v, const m3dV& target, float rate, float time, m3dV& out);
// out = v shortened by the step (the zero vector when the step exceeds |v|);
// false, out zero, when v cannot be normalised.
bool m3dShortenV(const m3dV& v, m3dV& out, float rate, float time);
// The (x, z) part shortened as m3dShortenV, y copied; false, x and z zero,
// when the horizontal part cannot be normalised.
bool m3dShortenHorizontal(const m3dV& v, m3dV& out, float rate, float time);
// (clamp(|a - centre|, 0, range) / range) ^ power; 0 for range < 1e-6.
float m3dFalloffPow(float a, float range, float power, float centre);
// Toward b by up x time when rising, down x time when falling, not past b.
float m3dApproachUpDown(float a, float b, float up, float down, float time);
