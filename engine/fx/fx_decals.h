// Decals: marks laid on surfaces (blood, scorch marks), each a named decal
// description at a point, facing along the surface's normal.
//
// The decal system is not built yet: a placement draws nothing and goes to
// the observer a test or tool installed (none by default). Main thread.
#pragma once

#include "engine/m3d/m3d_vector.h"

using fxDECAL_OBSERVER = void (*)(const char* name, const m3dV& position, const m3dV& normal);

// Installs the observer (null: none); answers the one it replaces.
fxDECAL_OBSERVER fxSetDecalObserver(fxDECAL_OBSERVER observer);
// Lays the decal `name` at `position` facing along the unit `normal`.
void fxPlaceDecal(const char* name, const m3dV& position, const m3dV& normal);
