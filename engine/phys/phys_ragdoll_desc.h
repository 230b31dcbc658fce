// A ragdoll description: what a ragdoll keeps of the description it was
// made from, the speed limits of its bones and the bones its velocity
// chains start at.
#pragma once

#include <cstdint>
#include <vector>

struct physRAGDOLL_DESC {
    // Per bone, in bone order; a bone beyond either list is not limited.
    std::vector<float> maxLinearSpeed;
    std::vector<float> maxAngularSpeed;
    // The bones whose chains (the bone, its parent, ... the root) pass
    // their excess speed up towards the root.
    std::vector<int32_t> chainStarts;
};
