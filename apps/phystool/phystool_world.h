// The world the break and ragdoll commands run in.
#pragma once

#include <memory>

#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"

// Starts the kit and a world of ±100 m, with a fixed 200 × 1 × 200 box whose
// top is y = 0 in it; answers the ground (null when it could not be made).
std::unique_ptr<physRIGID_OBJECT> phystoolStartWorldOnGround(physSYSTEM_HK& system);
