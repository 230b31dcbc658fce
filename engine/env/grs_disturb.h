// Grass disturbances: places where something stirs the grass (a pulling
// gravity pump), handed to the interactive grass, which lifts the blades
// in a sphere around each (game/env's "dro_grass").
//
// grsAddDisturber hands one disturbance {position, radius} to the sink the
// interactive grass installs while it is the grass singleton; without a
// sink nothing happens. A non-finite position or radius, or a radius not
// above 0, is handed to nobody.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_vector.h"

using grsDISTURBER_SINK = void (*)(void* context, const m3dV& position, float radius);

void grsAddDisturber(const m3dV& position, float radius);
// Installs the sink (null removes it); the context is handed back to it.
void grsSetDisturberSink(grsDISTURBER_SINK sink, void* context);
