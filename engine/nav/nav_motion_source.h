// The motion sources of a body: objects a body asks, once a frame, for the
// frame's motion (a position change and a rotation) while they carry it:
// the navigation links and the wall cover's transfer motion of a jump or
// flip (hoWLN_TRANSFER_MOTION, game/cover/dro_ho_wln_transfer.h).
//
// navMOTION_STATE is what the body gives its source each frame: the frame
// time, the motion its own mover computed (root motion), its frame (rows
// side, up, forward, position, as m3dMATR), the approach speed and turn
// rates, its two mode bytes (both navMOTION_MODE_ATTACHED: the body is
// fixed to the source's goal) and its reference bone; a source writes the
// speed, the turn rate and the frame it wants back into it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

// One frame's motion; the identity is zero position and rotation {1, 0, 0, 0}.
struct navMOTION {
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The approach step every motion source and body motion controller takes:
// the translation along `offset` (what remains to the target) of `speed`
// units a second for dt, at least minStep long and never past the target
// (zero for an offset of no length). The one function of the object
// links (navOBJ_LINK), the wall cover's transfer motion and the body's
// move-to-target controller (bodyMOVE_TO_TARGET, engine/body/bsm_motion_ctrl.h).
m3dV navApproachStep(const m3dV& offset, float speed, float dt, float minStep = 0.0f);
// The speed of an approach over `distance`: the body's own when it has one
// (above 1e-6), else min(distance / dt, 3) units a second.
float navApproachSpeed(float bodySpeed, float distance, float dt);

// a followed by b in a's frame: position a.position + a.rotation applied to
// b.position, rotation a.rotation x b.rotation. With the identity on either
// side it is the other motion.
navMOTION hoComposeMotion(const navMOTION& a, const navMOTION& b);
// The motion of a placement: its position row and its rotation (scale
// dropped).
navMOTION navMotionOfMatrix(const m3dMATR& matrix);

inline constexpr uint8_t navMOTION_MODE_ATTACHED = 4;

struct navMOTION_STATE {
    navMOTION_STATE() { frame.SetIdentity(); }

    float dt = 0.0f;
    navMOTION motion;                       // the body's own motion of the frame
    m3dMATR frame;                          // the body's frame in the world
    float speed = 0.0f;                     // approach speed; 1e-6 or below: none set
    float turnRate = 0.0f;                  // degrees a second of the turning step
    float defaultTurnRate = 90.0f;          // the body's own turn rate
    uint8_t mode[2] = {0, 0};               // both navMOTION_MODE_ATTACHED: attached
    bool attached = false;                  // set by a source that fixed the body
    bool hasReferenceBone = false;          // the body carries a reference bone
    m3dV referenceBone{0.0f, 0.0f, 0.0f};   // its position in the world

    bool IsAttachedMode() const { return mode[0] == navMOTION_MODE_ATTACHED && mode[1] == navMOTION_MODE_ATTACHED; }
};

// The flag bits of a source.
enum : uint8_t {
    navMOTION_SOURCE_HOLD = 0x04,      // the body holds still (bit 2)
    navMOTION_SOURCE_ARRIVED = 0x08,   // the source has arrived (bit 3)
    navMOTION_SOURCE_BLOCKED = 0x20,   // the source is blocked (bit 5)
};

class navMOTION_SOURCE {
public:
    navMOTION_SOURCE() = default;
    navMOTION_SOURCE(const navMOTION_SOURCE&) = delete;
    navMOTION_SOURCE& operator=(const navMOTION_SOURCE&) = delete;

    // --- the virtual operations, in their slot order -----------------------
    virtual ~navMOTION_SOURCE() = default;
    // The frame's motion: the body's own here.
    virtual void ComputeMotion(navMOTION_STATE& state, navMOTION& out) { out = state.motion; }
    // The placement the source carries the body to; false: none.
    virtual bool GoalMatrix(m3dMATR& out)
    {
        (void)out;
        return false;
    }
    virtual bool HasArrived() const { return (m_flags & navMOTION_SOURCE_ARRIVED) != 0; }
    virtual bool IsValid() { return true; }
    virtual void ClearArrived() { m_flags &= uint8_t(~navMOTION_SOURCE_ARRIVED); }
    // A new use of the object the source keeps alive; false: none.
    virtual bool KeptObject(dsSHARED_PTR<navMOTION_SOURCE>& out) const
    {
        out.Reset();
        return false;
    }
    virtual void SetKeptObject(const dsSHARED_PTR<navMOTION_SOURCE>& kept) { (void)kept; }
    // The tick hook; nothing here.
    virtual void Tick(float dt) { (void)dt; }
    // The hook of a placement change (the body, the old and new placements
    // and whether it was forced); nothing here.
    virtual void OnPlacementChanged(void* body, const m3dMATR& from, const m3dMATR& to, bool forced)
    {
        (void)body;
        (void)from;
        (void)to;
        (void)forced;
    }
    virtual bool IsBlocked() const { return (m_flags & navMOTION_SOURCE_BLOCKED) != 0; }
    virtual bool AllowsShooting() const { return true; }
    virtual dsSTRID GetName() const { return dsSTRID(); }

    bool HoldsStill() const { return (m_flags & navMOTION_SOURCE_HOLD) != 0; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }

protected:
    // The turning step after an approach: the state's rotation turned so
    // that the frame's forward goes toward `forward` about the frame's up,
    // by at most the state's turn rate x dt.
    static void TurnStep(const navMOTION_STATE& state, const m3dV& forward, navMOTION& out);

    navMOTION m_motion;
    uint8_t m_flags = 0;
};
