// The physics system's hold as the libraries below the physics layer reach
// it (the entity farm holds the system for its passes between steps).
//
// The physics layer installs its system here (objSetPhysHold, on the main
// thread) while it exists, so that a library that only holds the system
// links no physics.
#pragma once

class physSTEP_HOLD {
public:
    virtual ~physSTEP_HOLD() = default;
    // Holds the system when it is neither stepping (or stepping on threads)
    // nor held already; true when it did.
    virtual bool HoldIfIdle() = 0;
    // Releases a hold HoldIfIdle took.
    virtual void ReleaseHold() = 0;
};

// The hold the physics layer installs while its system exists; null
// without one.
void objSetPhysHold(physSTEP_HOLD* hold);
physSTEP_HOLD* objGetPhysHold();
