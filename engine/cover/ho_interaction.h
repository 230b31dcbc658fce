// The cover movement handle a character's mover holds while it moves along
// a cover (hoINTERACTION): whether it is valid, its two queries (one for a
// player's body with its state-machine property, one for others), and what
// the body's cover states ask of it: a refresh, the cover's frame (point,
// direction out of the cover, axis along the edge), its side (2 right,
// anything else left), the high-cover bit of its edge, the inner-corner
// flag, the side test of a vector, its placement, continue and stop. The
// cover system's movement objects derive from it; the base answers as no
// cover does. hoBODY_INTERACTION_SLOTS are the body's two shared handles.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class gsOBJ_PATH;
class propFSM;

TVX_STAND_IN("hoINTERACTION", "the cover movement object: the base answers no cover; the floor cover's own "
                              "movement object is the cover system's");
class hoINTERACTION {
public:
    virtual ~hoINTERACTION() = default;
    virtual bool IsValid() const { return false; }
    // The query of a player's body: its property and the question.
    virtual int32_t Query(propFSM*, int32_t) const { return 0; }
    // The query of another body.
    virtual int32_t Query(int32_t) const { return 0; }

    // Brings the side, height and corner up to date; minizoom: the
    // character aims in minizoom.
    virtual void Refresh(bool /*minizoom*/) {}
    // The cover's point, its direction and its axis; false when it cannot
    // answer (the outputs are then unchanged).
    virtual bool QueryFrame(m3dV& /*point*/, m3dV& /*direction*/, m3dV& /*axis*/) const { return false; }
    // 2: right; anything else: left.
    virtual int32_t GetSide() const { return 0; }
    virtual bool IsHigh() const { return false; }
    virtual bool IsInnerCorner() const { return false; }
    // False when the edge on the side of the vector is closed.
    virtual bool TestSide(const m3dV& /*direction*/) const { return false; }
    // The placement the character takes at the cover; false when it cannot.
    virtual bool QueryPlacement(gsOBJ_PATH& /*placement*/) const { return false; }
    virtual bool CanContinue() const { return false; }
    virtual void Stop() {}
};

// The message a cover state asks the state above it whether to aim: the
// answer 1 aim, 2 cancel, 4 throw a grenade (0: nothing).
struct hoAIM_REQUEST_MSG {
    int32_t result = 0;
};

// The body's shared cover handles: the one a state hands the next (taken
// by the next, which empties the slot) and the second one a remote request
// leaves.
struct hoBODY_INTERACTION_SLOTS {
    std::shared_ptr<hoINTERACTION> Take() { return std::move(shared); }
    const std::shared_ptr<hoINTERACTION>& Copy() const { return shared; }

    std::shared_ptr<hoINTERACTION> shared;
    std::shared_ptr<hoINTERACTION> second;
};
