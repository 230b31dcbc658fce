// The parts of the physics kit wrapper that the world's life cycle makes
// and deletes in its order, as shells that the static collision, shape
// builder, ragdoll and query-batch work fills: the static collision with
// its three group shapes (none built yet), the shape builder's flags, the
// ragdoll template library's loaded names and the three query batches.
#pragma once

#include <string>
#include <vector>

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("physSTATIC_COLLISION", "the level's static collision: no group shapes are built");
class physSTATIC_COLLISION {
public:
    enum { GROUP_COUNT = 3 };
    // The kit shapes of the three groups; null while not built.
    void* GetGroupShape(int group) const { return (group >= 0 && group < GROUP_COUNT) ? m_groups[group] : nullptr; }

private:
    void* m_groups[GROUP_COUNT] = {};
};

// The shape builder's flags.
enum : unsigned {
    physSHAPE_BUILDER_RELEASING = 0x01,   // the templates release their physics shapes
    physSHAPE_BUILDER_WORLD = 0x02,       // the world exists: shapes may be built
};

TVX_STAND_IN("physSHAPE_BUILDER", "the builder of kit shapes from engine geometry: its flags only");
struct physSHAPE_BUILDER {
    unsigned flags = 0;
};

TVX_STAND_IN("physRAGDOLL_LIBRARY", "the ragdoll template library: the names it was asked to load, no ragdolls");
struct physRAGDOLL_LIBRARY {
    std::vector<std::string> loaded;
};

TVX_STAND_IN("physBATCH_RAY", "the query batches (rays, linear casts, boxes): made and deleted, no queries");
struct physBATCH_RAY {};
struct physBATCH_CAST {};
struct physBATCH_BOX {};
