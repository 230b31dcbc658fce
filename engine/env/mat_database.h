// matDATABASE: the material ids found at a collision hit, for footsteps,
// marks and other effects that depend on what a surface is made of.
//
// The ids come from two places: the first material domain (mat_domain.h)
// that contains the hit point and has a material, then, unless that domain
// is marked "noMix", the hit surface's own material id. The surface id is
// told by the material database of the shared world, which installs its
// lookup with matSetSurfaceLookup; without one every surface answers -1
// (no material).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

struct cdtRESULT;

// The material id of the surface a hit names; -1 for none.
using matSURFACE_LOOKUP = int32_t (*)(const cdtRESULT& hit);

// The installed lookup; null removes it.
void matSetSurfaceLookup(matSURFACE_LOOKUP lookup);

class matDATABASE {
public:
    // When the hit holds a hit on a face of an object whose entity (when it
    // has one) is not dead: empties out, then appends the domain's id (see
    // the top) and the surface's own id when it is not -1, so out ends with
    // zero, one or two ids, the domain's first. Otherwise out is left as it
    // was.
    static void GetMaterialsAtHit(const cdtRESULT& hit, dsVECTOR<int32_t>& out);
};
