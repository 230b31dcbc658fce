// The parts of the physics kit wrapper that the world's life cycle makes
// and deletes in its order, as shells that the ragdoll and query-batch
// work fills: the ragdoll template library's loaded names and the three
// query batches. The shape builder is phys_shape_builder.h, the static
// collision phys_static_collision.h.
#pragma once

#include <string>
#include <vector>

#include "engine/os/os_stand_in.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"

TVX_STAND_IN("physBATCH_RAY", "the query batches (rays, linear casts, boxes): made and deleted, no queries");
struct physBATCH_RAY {};
struct physBATCH_CAST {};
struct physBATCH_BOX {};
