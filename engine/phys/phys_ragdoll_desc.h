// A ragdoll description: what a ragdoll keeps of the description it was
// made from, the speed limits of its bones and the bones its velocity
// chains start at. The physics system's ragdoll registry
// (phys_ragdoll_registry.h) makes and holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"

// The kit's ragdoll template (engine/physkit/phys_ragdoll.h).
struct physRAGDOLL_TEMPLATE;

struct physRAGDOLL_DESC {
    // The name it was first requested by.
    dsSTRING name;
    // The template it was loaded as; the template library holds it.
    const physRAGDOLL_TEMPLATE* kit = nullptr;
    // Its place in the registry.
    int32_t index = -1;
    // Per bone, in bone order; a bone beyond either list is not limited.
    std::vector<float> maxLinearSpeed;
    std::vector<float> maxAngularSpeed;
    // The bones whose chains (the bone, its parent, ... the root) pass
    // their excess speed up towards the root.
    std::vector<int32_t> chainStarts;
};
