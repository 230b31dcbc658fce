// cdtSUPPORT_TRACKER: follows the object a character stands on and turns
// its motion into a displacement for the character.
//
// After each move the character part attaches its tracker to the instance
// its floor probe touched, at the touched point (a floor that is no
// instance detaches it). Before the next move the owner asks the part to
// ride (cdtCHAR::Ride): the attach point is carried along by the
// instance's motion since the attachment, and the difference is the
// character's displacement, and the support's turn about the character's up
// axis since then is the character's turn.
//
// A tracker attached with `counted` tells the support's owner that one more
// character stands on it, and one less when it leaves it
// (cdtSetStandingNotice; the state-machine side installs the notice). After
// every move the character attaches again (a move that probed its floor) or
// recounts (Recount), saying whether the support moves now: a support that
// starts moving under a character is told then, and one that comes to rest
// is told that the character is off.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class objINSTANCE;

// Told with +1 when a counted tracker attaches to the instance and -1 when
// it leaves it (null: nobody is told).
using cdtSTANDING_NOTICE = void (*)(objINSTANCE* support, int32_t change);
void cdtSetStandingNotice(cdtSTANDING_NOTICE notice);

class cdtSUPPORT_TRACKER {
public:
    cdtSUPPORT_TRACKER();
    ~cdtSUPPORT_TRACKER();
    cdtSUPPORT_TRACKER(const cdtSUPPORT_TRACKER&) = delete;
    cdtSUPPORT_TRACKER& operator=(const cdtSUPPORT_TRACKER&) = delete;

    // Follows the instance from the world point `attachPoint`; its matrix
    // now is the start of the next motion. A null instance detaches. The
    // target is counted (the standing notice) while `counted`: +1 when it
    // becomes counted, -1 when it stops being counted or is left.
    void Attach(objINSTANCE* instance, const m3dV& attachPoint, bool counted);
    void Detach();
    // Counts the followed target on (+1) or off (-1) when `counted` differs
    // from what it was told; nothing when empty.
    void Recount(bool counted);
    bool IsEmpty() const { return m_empty; }
    // Whether a target is followed and still alive.
    bool IsValid() const;
    // The attach point's displacement since the attachment or the last
    // call, over dt seconds (velocity = displacement / dt when |dt| is at
    // least 1e-6); zero when empty, and a dead target empties the tracker.
    // The turn is the support's turn about `up` (unit length) alone: a
    // support that tilts or rolls carries the character along but does not
    // tilt it.
    m3dV Motion(float dt, const m3dV& up);
    const m3dV& GetVelocity() const { return m_velocity; }
    // The support's turn about up over the last Motion (identity when empty).
    const m3dQUAT& GetRotation() const { return m_rotation; }
    objINSTANCE* GetInstance() const { return m_empty ? nullptr : m_target.GetInstance(); }

private:
    gsOBJ_PATH m_target;
    m3dMATR m_lastMatrix;
    m3dV m_attach{0.0f, 0.0f, 0.0f};
    m3dV m_velocity{0.0f, 0.0f, 0.0f};
    m3dQUAT m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float m_lastDt = 0.0f;
    bool m_empty = true;
    bool m_counted = false;   // the target was told a character stands on it
};
