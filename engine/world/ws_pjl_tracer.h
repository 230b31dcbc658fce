// The tracer "ws_pjl_tracer" (an entity class under "pjl_base"): a
// projectile whose model carries a streak, the object "Tracer". Flight,
// hits and termination are the projectile's; the tracer changes what is
// drawn, each of its operations after the projectile's own.
//
// Class keys after the projectile's: "length" (0): the flown distance at
// which the streak is full length; "timeHideOnTerm" (0): the seconds over
// which it shrinks away once the projectile has ended; "plrShiftScale" (1):
// the share of the way to the weapon's visual muzzle by which it is drawn
// shifted.
//
// The streak's scale is (sqrt a, sqrt a, a): a = flown / "length" held to
// [0.01, 1] in flight; once ended, from the relative length it had down to
// 0.01 over "timeHideOnTerm", then hidden (node hide flag 0x8) at a = 1
// (at once without a positive "timeHideOnTerm").
//
// A projectile launched with flag 0x40000 by a shooter with a weapon
// entity is drawn shifted towards the muzzle the player sees: 0.2 below
// the view position along the view's up axis while the shooter's use
// processor reports "scoped_zoom", else the weapon's focus of the launch's
// attack; it is turned to fly from there to the weapon's target point,
// and the shift fades once it has flown the distance to that point.
//
// Main thread only.
#pragma once

#include "engine/attack/pjl_base.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

class wsPJL_TRACER_DESC : public pjlBASE_DESC {
public:
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;

    float length = 0.0f;
    float timeHideOnTerm = 0.0f;
    float plrShiftScale = 1.0f;

protected:
    bool ParseFields(const psSECTION& section, const char* context) override;
};

class wsPJL_TRACER : public pjlBASE {
public:
    // The least relative length of the streak.
    static constexpr float MIN_STREAK = 0.01f;
    // The scoped muzzle's drop below the view position.
    static constexpr float SCOPED_DROP = 0.2f;

    // The shift, then the projectile's Init, then the streak node.
    bool Init(intptr_t data) override;
    // The projectile's update, the streak's length, the shift.
    void Update() override;
    // The projectile's end, then the streak's length at that moment.
    void End() override;

    // The streak's factor a for this frame (see the top).
    float StreakFactor() const;
    m3dOBJECT* GetStreak() const { return m_streak; }
    const m3dV& GetShift() const { return m_shift; }
    float GetAimDistance() const { return m_aimDistance; }
    float GetShrinkStart() const { return m_shrinkStart; }
    const wsPJL_TRACER_DESC* TracerDesc() const;

private:
    void ComputeShift(const pjlLAUNCH& launch);
    void SizeStreak();
    void ApplyShift();

    m3dOBJECT* m_streak = nullptr;
    float m_baseLength = 1.0f;
    float m_shrinkStart = 1.0f;
    m3dV m_shift{0.0f, 0.0f, 0.0f};
    float m_aimDistance = 0.0f;
};

// Registers "ws_pjl_tracer" under "pjl_base" (once); true, nothing done,
// before the projectile class exists.
bool wsRegisterPjlTracer();
