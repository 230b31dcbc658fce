// The physics bodies of scene instances as the libraries below the physics
// layer reach them (the actors move, detach and clear them).
//
// The physics layer installs its body sets here (objSetPhysBodies) when its
// table of body sets first exists, so that a library that only asks after
// bodies links no physics. Without it no instance has bodies.
#pragma once

#include <cstdint>

class objINSTANCE;
struct m3dMATR;

class physINSTANCE_BODIES {
public:
    virtual ~physINSTANCE_BODIES() = default;
    // Whether the instance has a body.
    virtual bool HasBody(const objINSTANCE* instance) = 0;
    // Moves the instance's bodies, and the instance, to the matrix; false
    // for an instance without bodies.
    virtual bool Teleport(objINSTANCE* instance, const m3dMATR& matrix) = 0;
    // Deletes the instance's body set, when it has one.
    virtual void DetachBodies(objINSTANCE* instance) = 0;
    // Removes the instance's movable bodies: those neither fixed nor
    // keyframed whose first node has none of `keepNodeFlags` and whose
    // inverse mass is at least `minInverseMass`. False, nothing done, for an
    // instance without a body set; `kept` tells whether a body stayed.
    virtual bool RemoveMovableBodies(objINSTANCE* instance, uint32_t keepNodeFlags, float minInverseMass,
                                     bool& kept) = 0;
};

// The bodies the physics layer installs; null before.
void objSetPhysBodies(physINSTANCE_BODIES* bodies);
physINSTANCE_BODIES* objGetPhysBodies();
