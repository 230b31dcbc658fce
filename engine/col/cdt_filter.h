// cdtFILTER: what a collision query may hit.
//
// A filter carries the filter flags (copied from the global filter flags
// in force when it was built; bit 0x1 marks a filter that also tests
// static geometry parts), the query flags (which parts of the world a query
// visits: cdtQUERY_NO_INSTANCES leaves out instances, cdtQUERY_NO_STATIC the
// static geometry), the group mask tested against an instance's collision
// groups, two type masks and one instance to ignore. The query calls
// AcceptInstance for every instance it meets and AcceptNode for every node
// of an accepted instance; derived filters narrow both.
//
// The least the callers need: the record and the accept operations on the
// fields that exist today (the ignored instance, hidden instances). The
// collision subsystem adds the group and type tests in place.
//
// A filter is used by one query at a time.
#pragma once

#include <cstdint>

class m3dOBJECT;
class objINSTANCE;

// Query flag bits.
enum : uint32_t {
    cdtQUERY_DYNAMIC = 0x1,         // moving instances are candidates
    cdtQUERY_DYNAMIC2 = 0x2,        // moving parts of instances are candidates
    cdtQUERY_NO_INSTANCES = 0x10,   // instances are not tested
    cdtQUERY_NO_STATIC = 0x80,      // the static geometry is not tested
};

class cdtFILTER {
public:
    cdtFILTER() = default;
    cdtFILTER(uint32_t queryFlags, uint32_t groupMask, uint32_t typeMask, uint32_t typeMask2,
              objINSTANCE* ignored = nullptr)
        : queryFlags(queryFlags), groupMask(groupMask), typeMask(typeMask), typeMask2(typeMask2), ignored(ignored)
    {
    }
    virtual ~cdtFILTER() = default;

    void AddFlags(uint32_t bits) { queryFlags |= bits; }
    void ClearFlags(uint32_t bits) { queryFlags &= ~bits; }

    // False for the ignored instance and for null; true otherwise.
    virtual bool AcceptInstance(objINSTANCE* instance) { return instance != nullptr && instance != ignored; }
    // The node test of an accepted instance's node: true for a node.
    virtual bool AcceptNode(m3dOBJECT* node) { return node != nullptr; }

    uint32_t filterFlags = 0;
    uint32_t queryFlags = 0;
    uint32_t groupMask = 0xFFFFFFFFu;
    uint32_t typeMask = 0;
    uint32_t typeMask2 = 0;
    objINSTANCE* ignored = nullptr;
    int32_t limitParts = 9;
    int32_t limitFaces = 500;
};
