// Closed-form solvers and one-dimensional searches on floats: 2x2 linear
// systems, quadratics, the triangle wave, and root and minimum bracketing
// over a function passed with its context. No state.
#pragma once

// Solves a·x + b·y = e, c·x + d·y = f. False, with x and y untouched, when
// |a·d - b·c| < 1e-6.
bool m3dSolve2x2(float& x, float& y, float a, float b, float c, float d, float e, float f);

// The real roots of a·x² + b·x + c. Answers 0 (none), 1 (a single or double
// root, written to both outputs) or 2 (r1 = (-b - √D)/2a, r2 = (√D - b)/2a).
// A discriminant within 1e-5 of zero counts as zero; |a| < 1e-6 makes the
// equation linear.
int m3dSolveQuadratic(float& r1, float& r2, float a, float b, float c);

// A triangle wave of period p > 0: 0 at t = 0, 1 at p/4, -1 at 3p/4, 0 at p;
// beyond [0, p] the end pieces continue linearly. A period below 4e-6
// (a quarter below 1e-6) gives 0 everywhere.
float m3dTriangleWave(float p, float t);

// The function the searches examine: called with its context and one value.
using m3dSCALAR_FN = float (*)(void* context, float x);

// Narrows [a, b] around a sign change of f by halving until it is no wider
// than tolerance; low and high receive the final bracket (both the root
// when f is exactly 0 at a probe). False when f(a) and f(b) have the same
// sign (zero counts as positive), after two calls of f.
bool m3dBisect(m3dSCALAR_FN f, void* context, float a, float b, float tolerance, float& low, float& high);

// Narrows [a, b] around the minimum of a unimodal f by golden-section
// search until it is no wider than tolerance; low and high receive the
// final bracket.
void m3dGoldenMin(m3dSCALAR_FN f, void* context, float a, float b, float tolerance, float& low, float& high);
