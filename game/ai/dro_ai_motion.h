// droAI_MOTION: the game AI unit's motion state, with its gravity-state
// word, the debug throw's angles, the zero-gravity no-shoot time and the
// unit's view in zero gravity. Created and owned by its unit (droAI_UNIT).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

// The unit flags word's bits (droAI_UNIT::GetUnitFlags); bit 2 is the
// manipulator's readiness, set on "gvl__init".
enum : uint32_t {
    droUNIT_CAN_STRIKE_HIG = 0x1,
    droUNIT_CAN_STRIKE_LOWG = 0x2,
    droUNIT_HAS_GRAVLINK = 0x4,
    droUNIT_ENEMY_UNDER_HIG = 0x10,
    droUNIT_ENEMY_UNDER_LOWG = 0x20,
};

// The gravity-state word's bits.
enum : uint32_t {
    droGS_ZERO_G = 0x1,              // the unit is in zero gravity
    droGS_IN_FLIGHT = 0x2,           // in a zero-gravity path flight
    droGS_PUMPED = 0x4,              // hit by a gravity-link pump
    droGS_PUMP_PENDING = 0x8,        // the pump's completion not yet reported
    droGS_AUTO_SCAN = 0x10,          // the automatic manipulation scan runs
    droGS_KEEP_SMART = 0x20,         // keeps smart objects on normal gravity
    droGS_MANIP_ONLY_RAISE = 0x40,   // manipulation only raises
};
// The motion flags.
enum : uint32_t {
    droMOTION_FREE_FLIGHT = 0x40,   // the unit flies freely (it carries a gravity property)
    droMOTION_TEACH_HO = 0x10000,   // hideout requests in normal gravity teach hideouts
};

// Where the unit aims while it flies; valid when it has a point.
class droAIM_SOURCE {
public:
    virtual ~droAIM_SOURCE() = default;
    virtual bool GetAimPoint(m3dV& out) const = 0;
};

class droAI_MOTION {
public:
    bool IsPumped() const { return (gravityState & droGS_PUMPED) != 0; }
    bool Has(uint32_t bits) const { return (gravityState & bits) != 0; }
    void Set(uint32_t bits, bool on) { gravityState = on ? gravityState | bits : gravityState & ~bits; }

    // The view of the frame. Outside free flight and zero gravity: the eye
    // 0.75 up from the position, looking along `look`. Otherwise the eye is
    // the position; with an aim source that has a point, the view looks at
    // it with the reverse of `forward` as its up (`up` for an aim along the
    // forward axis, where that gives none); without one the view is
    // `orientation` moved to the eye.
    void UpdateView(const m3dV& position, const m3dV& up, const m3dV& look, const m3dV& forward,
                    const m3dMATR& orientation);
    const m3dV& GetEye() const { return m_eye; }
    const m3dMATR& GetView() const { return m_view; }

    uint32_t gravityState = 0;
    // The main flag word (droMOTION_..., and the manipulator's droMF_...).
    uint32_t flags = 0;
    // The movement word's bits the other AI parts set (droMOVE_...).
    uint32_t movementFlags = 0;
    // The word the engine AI reads (droENG_...).
    uint32_t engineFlags = 0;
    // The two strike-timing floats of the current strike.
    float strikeTiming[2] = {0.0f, 0.0f};
    uint8_t aimAtPlayer = 0;
    float throwAngleUp = 0.0f;
    float throwAngleSide = 0.0f;
    uint8_t useMaxAngle = 0;
    float noShootTime0G = 0.0f;
    // The look-at controller the manipulator aims: its point while active,
    // and the state label ("*MANIPULATED*", "*TEACH*"; empty when reset).
    m3dV lookAtPoint = {0.0f, 0.0f, 0.0f};
    bool lookAtActive = false;
    dsSTRING stateLabel;
    const droAIM_SOURCE* aimSource = nullptr;   // not owned

private:
    m3dV m_eye = {0.0f, 0.0f, 0.0f};
    m3dMATR m_view = Identity();
    static m3dMATR Identity()
    {
        m3dMATR m;
        m.SetIdentity();
        return m;
    }
};
