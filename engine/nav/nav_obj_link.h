// The object link navOBJ_LINK: a motion source (nav_motion_source.h) that
// moves and turns a body toward a target placement, as a place holder
// snaps a character to a smart object's use point. It is made from a place
// description (navPLACE_DESC): the target placement, the snap flags (0x1
// turn the body, 0x2 move it), the linear speed limits with the distance
// under which the speed falls proportionally, the angular ones with their
// angle, and the mover, the small interface the body implements (its
// placement, read and written; may be null when the body applies the
// motion itself).
//
// ComputeMotion gives the frame's motion from the body's frame in the
// state: the position goes toward the target at clamp(velLinearMax x
// min(d / distProportionalTarget, 1), velLinearMin, velLinearMax) (the
// shared approach step, navApproachStep; in 2D mode along the ground, the
// height kept), and the forward turns toward the target's about the up
// axis likewise with the angular limits. Step applies it to a placement,
// Update to the mover's. The link is valid with a target, and has reached
// its target within 1e-3 and half a degree of the last placement it
// stepped (the mover's when it has one). Nothing moves before Start.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_motion_source.h"

class navLINK_MOVER {
public:
    virtual ~navLINK_MOVER() = default;
    // Rows: 1 up, 2 forward, 3 position.
    virtual m3dMATR GetPlacement() const = 0;
    virtual void SetPlacement(const m3dMATR& placement) = 0;
};

enum : uint8_t { navSNAP_ORIENT = 0x1, navSNAP_POSITION = 0x2 };

struct navPLACE_DESC {
    navPLACE_DESC() { target.SetIdentity(); }

    m3dMATR target;
    bool hasTarget = false;
    uint8_t snapFlags = 0;
    float velLinearMin = 1.0f;
    float velLinearMax = 30.0f;
    float distProportionalTarget = 1.0f;
    float velAngularMin = 1.0f;
    float velAngularMax = 320.0f;
    float angleProportionalTarget = 180.0f;
    navLINK_MOVER* mover = nullptr;
};

class navOBJ_LINK : public navMOTION_SOURCE {
public:
    explicit navOBJ_LINK(const navPLACE_DESC& desc);

    void ComputeMotion(navMOTION_STATE& state, navMOTION& out) override;
    bool GoalMatrix(m3dMATR& out) override;
    bool IsValid() override { return m_desc.hasTarget; }
    bool HasArrived() const override { return HasReached(); }

    void SetMode2D(bool on) { m_mode2D = on; }
    // The weight a holder that mixes the link's motion with its own gives
    // the link (1 by default: the link's motion whole; the holders here
    // take it whole); kept within [0, 1], NaN as 1.
    void SetBlend(float blend) { m_blend = std::isnan(blend) ? 1.0f : std::clamp(blend, 0.0f, 1.0f); }
    float GetBlend() const { return m_blend; }
    void Start() { m_started = true; }
    bool IsStarted() const { return m_started; }
    bool IsValid() const { return m_desc.hasTarget; }
    const m3dMATR& GetTargetFrame() const { return m_desc.target; }
    bool HasReached() const;
    // One frame applied to the placement; false when nothing moved (not
    // started, invalid, or no time).
    bool Step(m3dMATR& placement, float dt);
    // One frame applied to the mover's placement.
    void Update(float dt);

private:
    // The distance and the angle (degrees) still to go from the placement,
    // as the flags ask.
    void Remaining(const m3dMATR& placement, float& distance, float& angle) const;

    navPLACE_DESC m_desc;
    m3dMATR m_last;
    bool m_hasLast = false;
    bool m_mode2D = false;
    bool m_started = false;
    float m_blend = 1.0f;
};
