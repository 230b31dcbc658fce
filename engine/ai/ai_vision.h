// The unit's vision (the "vision" subsystem): the sight of its current
// enemy as one visibility from 0 to 100 that rises and falls smoothly.
//
// Each frame the vision decides whether the enemy can be in view at all
// (the view cone and distances of the unit's state), asks the AI query
// service (kind 0) for the line of sight to the enemy's aim points, and
// smooths the answer: it rises at the view-up curve's rate (per second, at
// the enemy's distance) and decays over DecayTime. Kinds: the root (NULL:
// nothing), BATTLE (the default), IDLE (rises 50 a second) and SNIPER (the
// weighted mean of the last five answers; threshold 5).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_queries.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

// The root vision: the NULL kind; it answers nothing and does nothing.
class aiVISION_ROOT : public aiUNIT_SUBSYSTEM {
public:
    using aiUNIT_SUBSYSTEM::aiUNIT_SUBSYSTEM;
    int32_t GetKind() const override;
    virtual void Init() {}
    virtual int32_t Threshold() const { return 50; }
    virtual bool IsSniper() const { return false; }
    virtual bool MayNotice() const { return true; }
    virtual bool CanSee(const m3dV& eye, const m3dV& point) const
    {
        (void)eye;
        (void)point;
        return false;
    }
    virtual m3dV GetEyePosition() const;
    virtual void SetVisibility(float value) { (void)value; }
    virtual bool SetParam(const char* name, float value)
    {
        (void)name;
        (void)value;
        return false;
    }
    virtual void SetViewUpCurve(const char* text) { (void)text; }
    virtual void Describe(dsSTRING& text) const { text += "ZERO\r\n"; }
};

// The filter of the sight tests: refuses the asker's instances and the
// target's.
class aiSIGHT_FILTER : public aiOWNER_FILTER {
public:
    aiSIGHT_FILTER(objINSTANCE* unit, objINSTANCE* target) : aiOWNER_FILTER(unit), m_target(target) {}
    bool AcceptInstance(objINSTANCE* instance) override;

private:
    objINSTANCE* m_target;
};

// The kind-0 query: the line of sight from an eye to up to three points,
// the segment tests ignoring the asker's and the target's instances. Its
// value is the share of clear points (0 to 100).
class aiVISIBILITY_QUERY : public aiQUERY {
public:
    aiVISIBILITY_QUERY(objINSTANCE* unit, objINSTANCE* target, const m3dV& eye, const m3dV* points, int32_t count);
    void Start() override {}
    // All segment tests at once.
    void Step() override;

    float value = 0.0f;
    m3dV visible[3] = {};
    int32_t visibleCount = 0;

private:
    objINSTANCE* m_unit;
    objINSTANCE* m_target;
    m3dV m_eye;
    m3dV m_points[3] = {};
    int32_t m_count;
};

class aiVISION : public aiVISION_ROOT {
public:
    enum : uint32_t { EAGLE_EYE = 0x2, FRESH = 0x4, SHARED = 0x8 };
    explicit aiVISION(aiUNIT* unit);
    int32_t GetKind() const override;
    // The clips from the class, the visibility level 0, the view-up curve
    // "0;10000|888;10000"; the derived kinds then their view cone.
    void Init() override;
    // Eye direction, the short cuts (no enemy, a neutral enemy not given by
    // script, a class without real sight), the real sight, then publishing.
    void Update(float dt) override;
    // The look-again delay counts down.
    virtual void Tick(float dt);
    // Within radSeeStraight of the unit; true for a unit in cover or
    // without its own record; else the cone: side angle and, beyond the
    // straight angle, within radSeeSide.
    bool CanSee(const m3dV& eye, const m3dV& point) const override;
    void SetVisibility(float value) override;
    m3dV GetEyePosition() const override;
    // "angleSeeStraight", "angleSeeSide", "radSeeStraight", "radSeeSide"
    // (each pair kept ordered) and "isEagleEye"; false for other names.
    bool SetParam(const char* name, float value) override;
    void SetViewUpCurve(const char* text) override;
    virtual void SetTargetVisibility(float value) { m_target = value; }
    // Takes a finished kind-0 answer.
    virtual void QueryVisibility();
    virtual void CheckLineOfSight();
    virtual void RequestQuery();
    // The step toward the target with the frame time.
    virtual void Smooth(float dt);
    // The time a fall toward the target takes at the distance.
    virtual float DecayTime(float distance) const = 0;
    virtual bool ShouldWait() const { return m_lookAgain >= 0.000001f && m_current <= 10.0f; }
    virtual bool SeeThroughChance() const;

    float GetCurrent() const { return m_current; }
    float GetTargetVisibility() const { return m_target; }
    const m3dV& GetEyeDirection() const { return m_eyeDir; }
    uint32_t GetFlags() const { return m_flags; }
    // The rate of rise at the distance (per second).
    float RiseRate(float distance) const;

protected:
    // The view cone from a perception set.
    void TakeViewSet(const aiVISION_SET& set);

    uint32_t m_flags = 0;
    m3dV m_eyeDir = {0.0f, 0.0f, 1.0f};
    float m_current = 0.0f;
    float m_target = 0.0f;
    m3dV m_visible[10] = {};
    int32_t m_visibleCount = 0;
    float m_lookAgain = 0.0f;
    aiAIM_POINTS m_record;
    aiCURVE m_viewUp;
};

// The default vision: the class's "perception" view cone.
// CanSee's view cone taken once for many points seen from one eye (the
// enemy selector's candidates): the same answers, the unit's record looked
// up once, and the distance and angle tests made on squares and cosines
// first; a point near one of the limits gets CanSee's own arithmetic.
class aiSIGHT_CONE {
public:
    aiSIGHT_CONE(const aiVISION& vision, const m3dV& eye);
    bool Sees(const m3dV& point) const;

private:
    // (v.Length() > reach), decided on the squared length away from the limit.
    bool Beyond(const m3dV& v) const;
    // CanSee's angle tests for the direction d of the given length.
    bool InAngles(const m3dV& d, float distance) const;

    m3dV m_position;
    m3dV m_eye;
    m3dV m_eyeDir;
    float m_reach = 0.0f;   // radSeeStraight
    float m_sideReach = 0.0f;
    float m_sideAngle = 0.0f;
    float m_straightAngle = 0.0f;
    bool m_everyAngle = false;   // in cover or without its own record
    // The squared reach's safe bounds (used when m_reachFast) and the
    // cosines of the two angles (when m_anglesFast).
    bool m_reachFast = false;
    float m_reachSqBelow = 0.0f, m_reachSqAbove = 0.0f;
    bool m_anglesFast = false;
    float m_eyeLength = 1.0f;
    float m_cosSide = 0.0f, m_cosStraight = 0.0f;
};

class aiVISION_BATTLE : public aiVISION {
public:
    using aiVISION::aiVISION;
    int32_t GetKind() const override;
    void Init() override;
    // 0.125 s at 5 or nearer, 0.5 s at 15 or farther, linear between (the
    // AI system's fixed decay: 2.5 s falling from a player, else 0.5 s).
    float DecayTime(float distance) const override;
    void Describe(dsSTRING& text) const override { text += "BATTLE\r\n"; }
};

// The idle vision: the "idle" view cone; rises 50 a second.
class aiVISION_IDLE : public aiVISION {
public:
    using aiVISION::aiVISION;
    int32_t GetKind() const override;
    void Init() override;
    float DecayTime(float distance) const override;
    bool MayNotice() const override;
    void Describe(dsSTRING& text) const override { text += "IDLE\r\n"; }
};

// The sniper's vision: the weighted mean of its last five answers.
class aiVISION_SNIPER : public aiVISION_BATTLE {
public:
    using aiVISION_BATTLE::aiVISION_BATTLE;
    int32_t Threshold() const override { return 5; }
    bool IsSniper() const override { return true; }
    void SetTargetVisibility(float value) override;
    // 0.01 x the sum of each answer present times its weight (30, 25, 20,
    // 15, 10, newest first).
    void Smooth(float dt) override;
    void Describe(dsSTRING& text) const override { text += "SNIPER\r\n"; }

private:
    float m_history[5] = {};
    int32_t m_historyCount = 0;
};

// The vision of the kind (aiKIND_IDLE, aiKIND_BATTLE or the sniper's);
// the root one for NULL. Init runs.
aiVISION_ROOT* aiMakeVision(aiUNIT* unit, int32_t kind, bool sniper);
// One frame of a vision's smoothing toward the target visibility with the
// enemy at the distance: what aitool prints.
float aiSmoothVisibility(aiVISION& vision, float target, float distance, float dt);
