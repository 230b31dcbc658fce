#include "engine/m3d/m3d_startup.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("m3dInitMath",
             "detects the vector instruction level; creates the shared Lagrange spline and gradient-noise table");
bool m3dInitMath() { return true; }
