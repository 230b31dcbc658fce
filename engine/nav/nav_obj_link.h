// The object link navOBJ_LINK: moves and turns a body toward a target
// placement, as a place holder snaps a character to a smart object's use
// point. It is made from a place description (navPLACE_DESC): the target
// placement, the snap flags (0x1 turn the body, 0x2 move it), the linear
// speed limits with the distance under which the speed falls
// proportionally, the angular ones with their angle, and the mover, the
// small interface the body implements (its placement, read and written).
//
// Each Update moves the position toward the target at
// clamp(velLinearMax x min(d / distProportionalTarget, 1), velLinearMin,
// velLinearMax) (not past it; in 2D mode along the ground, the height
// kept), and turns the forward toward the target's about the up axis
// likewise with the angular limits. The link is valid with a target and a
// mover, and has reached its target within 1e-3 and half a degree.
// Nothing moves before Start.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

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

class navOBJ_LINK {
public:
    explicit navOBJ_LINK(const navPLACE_DESC& desc) : m_desc(desc) {}

    void SetMode2D(bool on) { m_mode2D = on; }
    void Start() { m_started = true; }
    bool IsStarted() const { return m_started; }
    bool IsValid() const { return m_desc.hasTarget && m_desc.mover; }
    const m3dMATR& GetTargetFrame() const { return m_desc.target; }
    bool HasReached() const;
    void Update(float dt);

private:
    // The distance and the angle (degrees) still to go, as the flags ask.
    void Remaining(float& distance, float& angle) const;

    navPLACE_DESC m_desc;
    bool m_mode2D = false;
    bool m_started = false;
};
