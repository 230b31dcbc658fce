// The parts of the physics kit wrapper that the world's life cycle makes
// and deletes in its order: the three query batches
// (phys_query_batches.h), the shape builder (phys_shape_builder.h) and the
// static collision (phys_static_collision.h).
#pragma once

#include "engine/physkit/phys_query_batches.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"
