// Aim point tracking: the battle aim (aiAIM_BATTLE), the unit's aim record
// it reads (aiAIM_STATE, in the unit's state) and the random deviation
// (aiAIM_DEVIATION) that it and the contour shooting use.
//
// Each frame the battle aim first refreshes the unit's aim record from its
// enemy (aiRefreshAimState), then chooses the raw point by the aiming mode,
// smooths it (`tracked` moves to within 1 of the new point, then blends by
// the frame time; a first sample or dt >= 1 takes the point itself), then
// disturbs the look and aim points in a fixed order: the distance curve,
// the fixed offset, the hit sway, the drift, the height offset, the aim
// height and the random deviation; the unit keeps both (SetAimPoints).
//
// The deviation draws a quadrant by the squared magnitudes' shares (m0 the
// first quadrant [0, 90), m1 the fourth, m2 the third, m3 the second) and
// an angle within it; all four magnitudes near zero disable it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;

class aiAIM_DEVIATION {
public:
    enum : uint32_t { ENABLED = 0x1, FIXED_MAGNITUDE = 0x2, FAR = 0x100 };

    // Disabled (every number 0) when the squares sum below 1e-6.
    void Configure(float m0, float m1, float m2, float m3);
    void Disable() { *this = aiAIM_DEVIATION(); }
    bool IsEnabled() const { return (flags & ENABLED) != 0; }
    // The cosine and sine of the angle drawn and the magnitude (the
    // quadrant's, or uniform below it without FIXED_MAGNITUDE).
    void RandomDir(float& c, float& s, float& magnitude) const;
    // The direction turned by up to the magnitude in degrees.
    m3dV DeviateDirection(const m3dV& dir, const m3dV& up) const;
    // The vector moved sideways by the magnitude in its own units.
    m3dV DeviateVector(const m3dV& up, const m3dV& v) const;

    uint32_t flags = 0;
    float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
    float cone = 1.0f;
};

// The unit's aim record.
struct aiAIM_STATE {
    enum : uint32_t {
        AHEAD = 0x1,
        FIXED_POINT = 0x2,
        HOLD = 0x4,
        LOOKED_AHEAD = 0x8,
        TRACKING = 0x10,
        CROUCHED = 0x20,
        FIXED_OFFSET = 0x40,
    };
    int32_t mode = 0;   // 0 enemy, 1 tracked target, 2 remembered, 3 eye, 4 hideout
    uint32_t flags = 0;
    m3dV remembered = {0.0f, 0.0f, 0.0f};
    m3dV trackedTarget = {0.0f, 0.0f, 0.0f};
    m3dV enemyNear = {0.0f, 0.0f, 0.0f};   // used while aimDist < 3
    m3dV enemyFar = {0.0f, 0.0f, 0.0f};
    m3dV eye = {0.0f, 0.0f, 0.0f};
    m3dV eyeOffset = {0.0f, 0.0f, 0.0f};
    m3dV hideout = {0.0f, 0.0f, 0.0f};
    bool hasHideout = false;
    float aimDist = 0.0f;
    // The hit sway: a count-down over its duration.
    struct SWAY {
        float timer = 0.0f, duration = 1.0f, frequency = 0.0f;
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        bool sign = false;
        m3dV hitDir = {0.0f, 0.0f, 0.0f};
    } sway;
    struct DRIFT {
        float timer = 0.0f, amplitude = 0.0f, period = 1.0f;
        float radius1 = 0.0f, radius2 = 0.0f;
        bool reverseUp = false, reverseSide = false;
    } drift;
    float heightOffset = 0.0f;
    m3dV fixedOffset = {0.0f, 0.0f, 0.0f};
    float aimHeight = 0.0f;   // the brain's aim height, added last
    aiCURVE distanceCurve;    // height by distance to the look point; none when empty
    // The contour-shooting distances of the quarters 12-3, 3-6, 6-9, 9-12.
    float contour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class aiAIM_BATTLE : public aiAIM {
public:
    using aiAIM::aiAIM;
    int32_t GetKind() const override;
    // The point, the offsets, SetAimPoints.
    void Update(float dt) override;
    // The base's explicit target first; else by the mode (see the top).
    bool ComputePoint(m3dV& out) const override;
    // Both points disturbed in their order (dt the frame time).
    void OnAimPoint(m3dV& look, m3dV& aim, float dt);
    // The next sample is taken without smoothing.
    void ResetSmoothing()
    {
        m_tracked = {0.0f, 0.0f, 0.0f};
        m_firstSample = true;
    }
    // The smoothing of a new point (world space).
    m3dV Smooth(const m3dV& point, float dt) const;

    const m3dV& GetTracked() const { return m_tracked; }
    aiAIM_DEVIATION& GetDeviation() { return m_deviation; }
    const m3dV& GetThirdPoint() const { return m_third; }

private:
    aiAIM_DEVIATION m_deviation;
    mutable m3dV m_tracked = {0.0f, 0.0f, 0.0f};
    mutable bool m_firstSample = true;
    mutable float m_dt = 0.0f;
    m3dV m_third = {0.0f, 0.0f, 0.0f};
};

// Fills the unit's aim record from what its enemy tracker keeps of the
// enemy (aiENEMY_GEOMETRY): while the tracker holds a live enemy that the
// unit knows (aiENEMY_KNOWN, valid aim points, not aiENEMY_IDLE), HOLD
// is set and `aimDist` is the enemy's distance; in sight the mode is 0 with
// the enemy points (near: the body point without the hideout shift, far:
// the shifted one) and the far point becomes the remembered one; out of
// sight the mode is 2, the point last seen (the shifted enemy point when
// the hold is taken out of sight). Otherwise HOLD is cleared and
// the unit looks ahead. True when HOLD was just taken (a new sample should
// not be smoothed from an old one).
bool aiRefreshAimState(aiUNIT& unit);

// The offset by which the unit's shots pass beside its target: a deviation
// of the unit's four contour distances (fixed magnitudes) applied to the
// vector from the unit to its target point; zero without an enemy.
m3dV aiContourShootingOffset(const aiUNIT& unit);
