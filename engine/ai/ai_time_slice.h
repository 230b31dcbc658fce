// The AI manager's shared per-frame mechanisms over its units: the time
// slicing of optimisable units and the players' pressure on each unit.
//
// Time slicing: of the units whose flag word has aiFLAG2_OPTIMIZABLE
// ("abilOptimizable"), one a frame (a rotating pick over the unit list)
// takes its full update; every other optimisable unit gets the aim word's
// aiAIMWORD_SIMPLE (its components then run only the behaviour stack's
// UpdateB and UpdateC), cleared again when it is picked, when it is dead or
// when it is not optimisable. Each optimisable unit's time-slice factor is
// (active optimisable units + 10) * 0.1, 0 for the others.
//
// Pressure: each living unit's pressure value is the smallest, over the
// players, of the curve "0;0|5;0|6;1|10;2|30;6|100;100|888;100" at the
// distance to the player, plus 1 when the player stands behind it; 888
// without players. Timed contributions add to a shared sum.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"

class aiUNIT;
class aiUNIT_ENTRY;
class aiPLAYER_ENTRY;

class aiTIME_SLICER {
public:
    // The pick, then every unit's bit and factor.
    void Update(const dsVECTOR<aiUNIT_ENTRY*>& units);
    // The unit picked in the last update; null when none qualified (or it
    // is gone).
    aiUNIT* GetPick() const { return m_pick.Get(); }

private:
    int32_t m_index = -1;
    dsWEAK_REF<aiUNIT> m_pick;
};

class aiPRESSURE {
public:
    aiPRESSURE();
    // The units' pressure values from the players' positions, then the
    // contributions' times count down (the run out ones removed) and the
    // sum of the rest is kept.
    void Update(float dt, const dsVECTOR<aiUNIT_ENTRY*>& units, const dsVECTOR<aiPLAYER_ENTRY*>& players);
    // A value that counts for the time (seconds).
    void Add(float value, float time);
    float GetSum() const { return m_sum; }
    // Below 10: true; at least 20: whether the sum is at most 20; between:
    // whether 0.7 times the sum is.
    bool Test(const aiUNIT& unit) const;

private:
    struct CONTRIBUTION {
        float value;
        float timeLeft;
    };
    float m_timer = 0.0f;
    aiCURVE m_curve;
    dsVECTOR<CONTRIBUTION> m_contributions;
    float m_sum = 0.0f;
};
