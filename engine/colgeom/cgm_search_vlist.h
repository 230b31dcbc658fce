// Geometry search over a vertex array: groups the vertices whose positions
// coincide within a tolerance. The geometry passes use it to find the
// vertices that may be shared (welding) without comparing every pair.
//
// Two vertices are near when their positions differ by at most the
// tolerance on every axis; a group is every vertex reachable through a
// chain of near pairs. Groups are numbered 0, 1, ... in the order of their
// first vertex, so the numbering follows the array and not the search.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class cgmSEARCH_VLIST {
public:
    // Builds the groups of count positions (the array need not outlive the
    // call). A negative tolerance counts as 0; a null array or a count
    // below 1 gives no vertices and no groups.
    void Build(const m3dV* positions, int32_t count, float tolerance);

    int32_t GetVertexCount() const { return m_group.Count(); }
    int32_t GetGroupCount() const { return m_groupSize.Count(); }
    // Group of a vertex, -1 for an index out of range.
    int32_t GetGroup(int32_t vertex) const;
    // Members of a group, 0 for a group out of range.
    int32_t GetGroupSize(int32_t group) const;
    // Members of the largest group (0 without vertices).
    int32_t GetLargestGroupSize() const { return m_largest; }

private:
    dsVECTOR<int32_t> m_group;       // per vertex
    dsVECTOR<int32_t> m_groupSize;   // per group
    int32_t m_largest = 0;
};
