// The cover movement handle a character's mover holds while it moves along
// a cover (hoINTERACTION): whether it is valid, its two queries (one for a
// player's body with its state-machine property, one for others), and what
// the body's cover states ask of it: a refresh, the cover's frame (point,
// direction out of the cover, axis along the edge), its side (2 right,
// anything else left), the high-cover bit of its edge, the inner-corner
// flag, the side test of a vector, its placement, continue and stop. The
// holder states (engine/body/bsm_holders.h) ask more of the one they hold:
// the hold itself (Hold: the body's placement for the frame), whether it
// changed since last asked, whether it wants the character's placement,
// sameness, shake, start, special update, remote run, lock, arrival, and
// the entity it belongs to (what names it to other machines), the object
// carrying it, the filter of the held character's body sphere. What every interaction point answers besides: its
// matrix, its place as a placement reference, whether it is finished, whether it is a point on a cover edge, the entity
// owning the point, whether the point is low, and occupying it.
//
// The base answers as no cover does and holds nothing; interaction points
// derive from it: the cover system's hideout points (hoPOINT_INTERACTION,
// ho_point_interaction.h), the body's holders and flights, the player's
// jump links. hoBODY_INTERACTION_SLOTS are the body's two shared handles.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class entENTITY;
class gsOBJ_PATH;
class objINSTANCE;
class propFSM;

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

    // The hold of a frame: moves the held character's placement (rows
    // side, up, forward, position) by dt; false when it leaves it as it is.
    virtual bool Hold(m3dMATR& /*placement*/, float /*dt*/) { return false; }
    // Whether it changed since the last call (the call clears the mark).
    virtual bool TakeChanged() { return false; }
    // It wants the character's world placement each frame (SetPlacement).
    virtual bool WantsPlacement() const { return false; }
    virtual void SetPlacement(const m3dMATR& /*placement*/) {}
    virtual bool IsSameAs(const hoINTERACTION& other) const { return this == &other; }
    virtual void Shake() {}
    virtual void Start() {}
    virtual void SetSpecialUpdate(bool /*on*/) {}
    // It runs for a character another machine owns.
    virtual void SetRemote(bool /*on*/) {}
    virtual void SetLockable(bool /*on*/) {}
    // It has brought the character to its target (true: nothing to reach).
    virtual bool HasReached() const { return true; }
    // The entity whose interaction it is; null: it cannot be named to
    // other machines.
    virtual const entENTITY* GetEntity() const { return nullptr; }
    // The object that carries the cover (a character taking it wakes its
    // physics bodies); null: none known.
    virtual objINSTANCE* GetCoverObject() const { return nullptr; }
    // Enters the character as occupant of the cover (hoOCCUPANCY_LIST);
    // nothing for what is not a cover place.
    virtual void Occupy(entENTITY* /*character*/, float /*time*/) {}
    // The filter of the held character's body sphere: its body's own
    // (`sphere`) unless the cover refines it (a cover point lets the
    // capsule lean against its edge, ho_collision_refine.h).
    virtual cdtFILTER* RefineSphereFilter(cdtFILTER* sphere) { return sphere; }

    // The point's matrix (a flight: its target end's); false when none.
    virtual bool GetMatrix(m3dMATR& /*out*/) const { return false; }
    // The point as a placement reference; false when none.
    virtual bool GetPlaceRef(gsOBJ_PATH& /*out*/) const { return false; }
    virtual bool IsFinished() const { return false; }
    // A point on an edge of a hideout geometry (not a path or link).
    virtual bool IsEdgePoint() const { return false; }
    // The entity owning the point (the cover's owner); null when none.
    virtual entENTITY* GetOwner() const { return nullptr; }
    virtual bool IsLowPoint() const { return false; }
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

// The answer of a body's cover query "bfsm__get_ho_info": its current cover
// interaction (null when it holds none that is valid) and its two stored
// handles (hoBODY_INTERACTION_SLOTS: shared, second), any of them null.
struct hoBODY_COVER_INFO {
    bool IsValid() const { return current != nullptr; }

    std::shared_ptr<hoINTERACTION> current;
    std::shared_ptr<hoINTERACTION> stored[2];
};

// The data of the body event "action__attach_itrc": an existing interaction
// for the body's place holder to hold; request: it is shaken; keep: a missing
// one keeps the requested one. Kept here so that the player's cover moves,
// below the body, can send it.
struct bfsmATTACH_ITRC_RECORD {
    std::shared_ptr<hoINTERACTION> interaction;
    bool request = false;
    bool keep = false;
    bool isSync = false;
};
