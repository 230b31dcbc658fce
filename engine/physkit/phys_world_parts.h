// The parts of the physics kit wrapper that the world's life cycle makes
// and deletes in its order, as shells that the static collision, ragdoll
// and query-batch work fills: the static collision with its three group
// shapes (none built yet), the ragdoll template library's loaded names and
// the three query batches. The shape builder is phys_shape_builder.h.
#pragma once

#include <string>
#include <vector>

#include "engine/os/os_stand_in.h"
#include "engine/physkit/phys_shape_builder.h"

TVX_STAND_IN("physSTATIC_COLLISION", "the level's static collision: no group shapes are built");
class physSTATIC_COLLISION {
public:
    enum { GROUP_COUNT = 3 };
    // The kit shapes of the three groups; null while not built.
    void* GetGroupShape(int group) const { return (group >= 0 && group < GROUP_COUNT) ? m_groups[group] : nullptr; }

private:
    void* m_groups[GROUP_COUNT] = {};
};

TVX_STAND_IN("physRAGDOLL_LIBRARY", "the ragdoll template library: the names it was asked to load, no ragdolls");
struct physRAGDOLL_LIBRARY {
    std::vector<std::string> loaded;
};

TVX_STAND_IN("physBATCH_RAY", "the query batches (rays, linear casts, boxes): made and deleted, no queries");
struct physBATCH_RAY {};
struct physBATCH_CAST {};
struct physBATCH_BOX {};
