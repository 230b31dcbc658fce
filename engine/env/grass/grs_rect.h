// The minimum-area rectangle around points of the horizontal (x, z) plane,
// which grass areas and batches are framed by.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

// A rectangle by three corners: origin, origin + edgeA, origin + edgeB.
struct grsRECT {
    m3dV2 origin{0.0f, 0.0f};
    m3dV2 edgeA{0.0f, 0.0f};
    m3dV2 edgeB{0.0f, 0.0f};
};

// The rectangle of least area holding the points' (x, z), one side along
// an edge of their convex hull; a single point (or none) gives a rectangle
// without extent at it (at 0). edgeA runs along that hull edge.
grsRECT grsMinAreaRect(const m3dV* points, int32_t count);
