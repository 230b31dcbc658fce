#include "engine/m3d/m3d_startup.h"

bool m3dInitMath() { return true; }
