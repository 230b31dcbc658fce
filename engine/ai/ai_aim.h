// Aim point tracking: the battle aim (aiAIM_BATTLE), the unit's aim record
// it reads (aiAIM_STATE, in the unit's state) and the random deviation
// (aiAIM_DEVIATION) that it and the contour shooting use.
//
// Each frame the battle aim first refreshes the unit's aim record from its
// enemy (aiRefreshAimState), then chooses the raw point by the aiming mode,
// smooths it (`tracked` moves to within 1 of the new point, then blends by
// the frame time; a first sample or dt >= 1 takes the point itself), then
// disturbs the look and aim points in a fixed order: the flight-time lead,
// the distance curve, the fixed offset, the hit sway, the drift, the aim
// walk, the height offset, the aim height and the random deviation; the
// unit keeps both (SetAimPoints).
//
// The lead: a unit whose current strike fires projectiles of a known speed
// v aims where its enemy tracker predicts the target will be when the shot
// arrives (aiENEMY_TRK::LeadPoint), the prediction's part across the up
// axis added to both points; only for a look point at least 5 away, and
// not beyond 65 when the flight would take more than 1.2 seconds.
//
// The aim walk (aiAIM_STATE::WALK) moves the aim onto the target from a
// start offset instead of taking it at once: state 0 walks the point toward
// the target at the speed curve's rate (with a wave along the up axis),
// states 1 and 2 hold it there circling on a Lissajous figure, state 3
// blends from that figure to the remembered point and then keeps that
// offset until the final timer runs out.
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
        WALK_READY = 0x80,   // the walk may hold on the target (states 1 and 2)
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
    // The aim walk: set up by whoever starts it (enabled, the curves, the
    // times); the aim runs it until it is finished.
    struct WALK {
        enum : int32_t { APPROACH = 0, HOLD = 1, WAIT = 2, END = 3 };
        bool enabled = false;
        bool repeat = false;     // hold on the target after arriving
        bool restart = false;    // start again from aim + startOffset
        bool finished = false;   // the final timer ran out
        int32_t state = APPROACH;
        m3dV startOffset = {0.0f, 0.0f, 0.0f};
        m3dV walked = {0.0f, 0.0f, 0.0f};
        float elapsed = 0.0f;
        aiCURVE speed;   // units per second by the elapsed time
        float wavePeriod = 0.0f;
        aiCURVE wave;   // the wave's height by the elapsed time
        // The Lissajous figure: phases wrapped at 2 pi, 2 pi and 4 pi; the
        // third turns the figure by half its value taken in degrees.
        float phase[3] = {0.0f, 0.0f, 0.0f};
        float amplitude = 0.0f;
        m3dV lissajous = {0.0f, 0.0f, 0.0f};     // the figure's last offset
        float threshold = 0.0f;                  // the hold ends beyond this aim distance
        m3dV finalOffset = {0.0f, 0.0f, 0.0f};   // remembered point - aim point at the end
        float blendTime = 0.0f;                  // the first timer's full length
        float blendTimer = 0.0f;
        float finalTimer = 0.0f;
    } walk;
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
    // The offsets the last lead added to the look and the aim point.
    const m3dV& GetLeadLook() const { return m_leadLook; }
    const m3dV& GetLeadAim() const { return m_leadAim; }

private:
    // The flight-time lead's offset (zero when it does not apply).
    m3dV Lead(const m3dV& look) const;
    // One frame of the aim walk on both points.
    void Walk(m3dV& look, m3dV& aim, float dt);

    aiAIM_DEVIATION m_deviation;
    mutable m3dV m_tracked = {0.0f, 0.0f, 0.0f};
    mutable bool m_firstSample = true;
    mutable float m_dt = 0.0f;
    m3dV m_third = {0.0f, 0.0f, 0.0f};
    m3dV m_leadLook = {0.0f, 0.0f, 0.0f};
    m3dV m_leadAim = {0.0f, 0.0f, 0.0f};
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
