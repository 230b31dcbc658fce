// Hold groups: sets of bodies kept weightless and marked as thrown (link
// flag 0x10) until the first of them drifts farther than a radius from
// where it was held, or 5 seconds pass; then every living body gets the
// restore value as its gravity factor back and loses the thrown mark.
//
// The physics system keeps the groups (physSYSTEM::AddHoldGroup) and ticks
// them in every substep of its step. The bodies change through physics
// operations; positions are read by the bodies' read rule.
//
// Main thread only.
#pragma once

#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_vector.h"

class physBODY;

struct physHOLD_GROUP {
    std::vector<dsWEAK_REF<physBODY>> bodies;
    float radiusSq = 0.0f;
    float elapsed = 0.0f;
    float restoreValue = 1.0f;
    m3dV start = m3dV{0.0f, 0.0f, 0.0f};
};

// Submits the operation that makes the hold group once it applies, when
// every body still lives (none at all: nothing). The gravity code's way to
// hold bodies from any thread.
void physSubmitHoldGroup(const std::vector<physBODY*>& bodies, float radius, float restoreValue);
