// The math library's start-up call.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Detects the processor's vector instruction level and creates the math
// library's shared Lagrange spline and gradient-noise table.
bool m3dInitMath();
