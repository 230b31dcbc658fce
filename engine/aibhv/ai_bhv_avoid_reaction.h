// The body reactions of the grenade avoidance (ai_bhv_avoid_grenade.h):
// roll away (0.75 s), roll away and sit ("impact_sit_down_left_start",
// 5.0 s) and fall down ("impact_fall_down_start", 5.0 s).
//
// Start acts once: nothing when the reaction is done or started already;
// otherwise the body acts and the reaction's timer is set. Update counts
// the timer down from the start (stopping at 0); once it is below 1e-6 the
// reaction ends (OnTimer): the body hears "impact_end", the timer is 0 and
// the reaction is done. Stop ends it at once the same way.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class aiUNIT;

// The reactions' times.
inline constexpr float aiREACTION_ROLL_TIME = 0.75f;
inline constexpr float aiREACTION_WAIT_TIME = 5.0f;

class aiAVOID_REACTION {
public:
    // The unit is not owned.
    aiAVOID_REACTION(aiUNIT* unit, const char* name) : m_unit(unit), m_name(name) {}
    virtual ~aiAVOID_REACTION() = default;
    aiAVOID_REACTION(const aiAVOID_REACTION&) = delete;
    aiAVOID_REACTION& operator=(const aiAVOID_REACTION&) = delete;

    virtual void Update(float dt);
    virtual void Start() = 0;
    // Ends the reaction (OnTimer).
    virtual void Stop() { OnTimer(); }
    virtual bool IsDone() const { return m_done; }
    virtual const char* Name() const { return m_name.CStr(); }
    // The end: "impact_end" to the body, the timer 0, done.
    virtual void OnTimer() = 0;

    bool IsStarted() const { return m_started; }
    float Timer() const { return m_timer; }

protected:
    // Whether Start may act: neither done nor started.
    bool MayStart() const { return !m_done && !m_started; }
    // Started, with the timer.
    void MarkStarted(float time);
    void End();

    aiUNIT* m_unit;
    float m_timer = 0.0f;
    bool m_done = false;
    bool m_started = false;
    dsSTRING m_name;
};

class aiREACTION_ROLL_AWAY : public aiAVOID_REACTION {
public:
    aiREACTION_ROLL_AWAY(aiUNIT* unit, const m3dV& target) : aiAVOID_REACTION(unit, "RollAway"), m_target(target) {}
    // The body rolls to the target point.
    void Start() override;
    void OnTimer() override { End(); }
    const m3dV& Target() const { return m_target; }

private:
    m3dV m_target;
};

class aiREACTION_ROLL_AND_WAIT : public aiAVOID_REACTION {
public:
    aiREACTION_ROLL_AND_WAIT(aiUNIT* unit, const m3dV& target)
        : aiAVOID_REACTION(unit, "RollAwayAndWait"), m_target(target)
    {
    }
    // The body rolls to the target point, then sits down
    // ("impact_sit_down_left_start").
    void Start() override;
    void OnTimer() override { End(); }
    const m3dV& Target() const { return m_target; }

private:
    m3dV m_target;
};

class aiREACTION_FALL_DOWN : public aiAVOID_REACTION {
public:
    explicit aiREACTION_FALL_DOWN(aiUNIT* unit) : aiAVOID_REACTION(unit, "FallDown") {}
    // "impact_fall_down_start" to the body.
    void Start() override;
    void OnTimer() override { End(); }
};
