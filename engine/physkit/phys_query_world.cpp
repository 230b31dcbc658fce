#include "engine/physkit/phys_query_world.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("physQUERY_WORLD", "the physics-side collision world holds no static level collision: it meets nothing");
bool physQUERY_WORLD::RayTest(const m3dV&, const m3dV&, float, cdtFILTER*, cdtRESULT&) { return false; }

bool physQUERY_WORLD::SweepSphere(const m3dV&, float, const m3dV&, cdtFILTER*, cdtSWEEP_RESULT&) { return false; }

bool physQUERY_WORLD::ClosestPoint(const m3dV&, float, cdtFILTER*, cdtRESULT&) { return false; }

bool physQUERY_WORLD::SphereOverlap(const m3dV&, float, cdtFILTER*) { return false; }
