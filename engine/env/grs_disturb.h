// Grass disturbances: places where something stirred the grass (a pulling
// gravity pump), kept for the grass system, which bends the blades around
// them.
//
// grsDisturb registers one disturbance {position, radius}. The list keeps
// the last grsMAX_DISTURBANCES (an older one is dropped for a new one) until
// the grass system takes them (grsClearDisturbances). A non-finite position
// or radius, or a radius not above 0, registers nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

struct grsDISTURBANCE {
    m3dV position = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
};

inline constexpr int32_t grsMAX_DISTURBANCES = 32;

void grsDisturb(const m3dV& position, float radius);
// The disturbances kept, oldest first.
int32_t grsGetDisturbanceCount();
// Disturbance `index` (0 .. count-1) of the kept ones, oldest first; an
// empty record outside that range.
grsDISTURBANCE grsGetDisturbance(int32_t index);
void grsClearDisturbances();
