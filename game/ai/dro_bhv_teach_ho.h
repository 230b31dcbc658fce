// droBHV_TEACH_HO: the teaching cover behaviour (kind TEACH_HO 36), the
// engine cover behaviour (bhvHO: tag "HO", descriptor type "d_ho") of a
// unit whose hideout requests teach hideouts (motion flag 0x10000, the unit
// parameter "ManipOnlyRaise"). While it runs, a game AI unit (one whose
// class mask holds kv_brain's) cannot use its gravity strikes: its start
// disables "low_gravity_weak", "low_gravity_fast", "shockwave",
// "high_gravity_weak" and "shockwave_hig" in this order, its end enables
// them again in the same order and resets the unit's look-at target and
// state label (what the manipulator's "*TEACH*" aim set). It cancels itself
// once the motion flag is cleared. The is-kind test answers true for
// TEACH_HO and HO.
//
// Its steps: the timer step keeps the aimed shot's second hold timer equal
// to its first; while the unit's weapon user runs a strike only the aiming
// part of the cover's shoot step runs (no shot, danger or cancel checks);
// in the aimed-shoot state (mode 2) the action trigger may aim the unit's
// manipulator at a teaching target (droAI_MANIP::Teach).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_ho.h"

inline constexpr int32_t droBHV_TEACH_HO_KIND = 36;
// The strikes the teaching cover holds back, in order.
inline constexpr const char* droTEACH_HO_STRIKES[] = {"low_gravity_weak", "low_gravity_fast", "shockwave",
                                                      "high_gravity_weak", "shockwave_hig"};
// What the teaching cover's float query answers, whatever it is handed.
inline constexpr float droTEACH_HO_FLOAT_QUERY = 2.0f;

class aiUNIT;

// Whether the unit's class mask holds kv_brain's (the five game AI unit
// classes; not the turret's brain).
bool droIsGameUnitClass(const aiUNIT& unit);

class droBHV_TEACH_HO : public bhvHO {
public:
    explicit droBHV_TEACH_HO(aiUNIT* owner) : bhvHO(owner) {}

    bool IsKind(int32_t kind) const override { return kind == droBHV_TEACH_HO_KIND || kind == bhvHO_KIND; }
    // The engine start, then the strikes disabled.
    void ApplyParams(const bhvPARAMS& params) override;
    // For a game unit: the strikes enabled again (once) and its look-at
    // target and state label reset; then the engine end.
    void OnEnded() override;
    // The engine step; the second hold timer takes the first's value; once
    // the motion flag is cleared, the behaviour cancels itself.
    void Tick(float dt) override;
    // While a strike runs, only the aiming part; otherwise the engine step,
    // then in the aimed-shoot state the action trigger.
    void ShootStep() override;

    // False while the shot gate is shut (the behaviour may not shoot now),
    // else whether the weapon user may start a shot.
    bool IsAttackReady();
    // True only while the motion flag 0x10000 is set, in mode 2, with the
    // shot allowed and IsAttackReady, no strike running, a game unit whose
    // manipulator can start and holds no ready candidate: then whether the
    // manipulator's teaching aim found a target.
    bool ActionTrigger(int32_t mode);
    // Whether the unit's weapon user runs a strike now.
    bool StrikeRunning() const;
    float FloatQuery(float value) const
    {
        (void)value;
        return droTEACH_HO_FLOAT_QUERY;
    }
    // The teaching aims the action trigger made.
    int32_t TeachAims() const { return m_teachAims; }

private:
    bool m_strikesHeld = false;
    int32_t m_teachAims = 0;
};

bool droRegisterTeachHoBehaviour();
