// The math library's start-up and shut-down.
//
// m3dInit runs once during engine start-up, before any game code evaluates
// noise: it resets the process-wide 3x3 identity, runs the math module's
// start step and makes the shared Lagrange spline and the global gradient
// noise (m3d_noise.h), stopping at the first step that fails. m3dTerm runs
// at the end of the shut-down, before the release pass: it destroys both and
// clears their pointers, then runs the module's stop step. Main thread only.
#pragma once

// True when every step succeeds. A second call remakes the noise.
bool m3dInit();
void m3dTerm();

// The start-up table's name for m3dInit.
inline bool m3dInitMath() { return m3dInit(); }
