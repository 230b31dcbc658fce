// The wall movement of one move between wall hideouts (hoWLN_MOVEMENT): it
// holds the move's transfer motion (dro_ho_wln_transfer.h) from the
// character's placement where the move starts to the placement it takes at
// the goal, and drops it when the move ends.
//
// Each frame of the move, Step asks the motion for the frame's motion with
// the placement as the body's frame and no motion of the body's own, then
// moves the placement by the answer's position and turns its three axes by
// the answer's rotation (in the world, as the object links turn theirs).
// A motion whose owner plays no layer answers the identity, which leaves
// the placement as it is.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_shared_ptr.h"
#include "game/cover/dro_ho_wln_transfer.h"

class hoWLN_MOVEMENT {
public:
    // A new transfer motion for owner (which outlives the move) from start
    // to goal; the running one is dropped first.
    void Start(const hoTRANSFER_OWNER* owner, const m3dMATR& start, const m3dMATR& goal);
    void Stop() { m_motion.Reset(); }
    bool IsMoving() const { return m_motion.Get() != nullptr; }
    // One frame of the move; false (the placement unchanged) when none runs.
    bool Step(m3dMATR& placement, float dt);
    // The running motion; null between moves.
    const hoWLN_TRANSFER_MOTION* Motion() const { return m_motion.Get(); }

private:
    dsSHARED_PTR<hoWLN_TRANSFER_MOTION> m_motion;
};
