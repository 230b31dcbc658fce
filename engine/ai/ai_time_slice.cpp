/*
 * Spreads the cost of AI units over frames and rates how closely players press on them. The slicer
 * first finds the frame's pick, then counts the active optimisable units, and only then writes the
 * results into every unit's state. The pressure object writes a value into each living unit's
 * state and keeps one sum of timed contributions; Test weighs the two against each other.
 */
#include "engine/ai/ai_time_slice.h"

#include <algorithm>

#include "engine/ai/ai_unit.h"
#include "engine/m3d/m3d_spline.h"

namespace {

constexpr float kTimeSliceEpsilon = 1e-6f;
constexpr float kNoPressure = 888.0f;

bool IsActive(const aiUNIT* unit) { return unit && !unit->IsDead() && !unit->IsLocked(); }

bool IsOptimizable(const aiUNIT* unit) { return (unit->GetState().flags & aiFLAG2_OPTIMIZABLE) != 0; }

}   // namespace

void aiTIME_SLICER::Update(const dsVECTOR<aiUNIT_ENTRY*>& units)
{
    const int32_t count = units.Count();
    aiUNIT* pick = nullptr;
    int32_t optimizable = 0;
    for (int32_t step = 0; step < count; ++step) {
        // The index survives between frames, so the search resumes after the last pick: with 3
        // units and index 1 it tries 2, 0, 1. The old pick comes last and is chosen again when it
        // alone qualifies.
        m_index = m_index + 1 >= count ? 0 : m_index + 1;
        aiUNIT* unit = units[m_index] ? units[m_index]->GetUnit() : nullptr;
        if (IsActive(unit) && IsOptimizable(unit)) {
            pick = unit;
            break;
        }
    }
    // Needs its own full pass, because the search above stops at the first match.
    for (const aiUNIT_ENTRY* entry : units)
        if (const aiUNIT* unit = entry ? entry->GetUnit() : nullptr; IsActive(unit) && IsOptimizable(unit))
            ++optimizable;
    for (aiUNIT_ENTRY* entry : units) {
        aiUNIT* unit = entry ? entry->GetUnit() : nullptr;
        if (!unit)
            continue;
        aiSTATE& state = unit->GetState();
        const bool skip = !unit->IsDead() && IsOptimizable(unit) && unit != pick;
        state.aimWord = skip ? state.aimWord | aiAIMWORD_SIMPLE : state.aimWord & ~aiAIMWORD_SIMPLE;
        state.timeSliceFactor = IsOptimizable(unit) ? static_cast<float>(optimizable + 10) * 0.1f : 0.0f;
    }
    m_pick = dsWEAK_REF<aiUNIT>(pick);
}

aiPRESSURE::aiPRESSURE() { m3dSplineFromText("0;0|5;0|6;1|10;2|30;6|100;100|888;100", m_curve.spline); }

void aiPRESSURE::Update(float dt, const dsVECTOR<aiUNIT_ENTRY*>& units, const dsVECTOR<aiPLAYER_ENTRY*>& players)
{
    m_timer -= dt;
    if (m_timer < kTimeSliceEpsilon) {
        for (aiUNIT_ENTRY* entry : units) {
            aiUNIT* unit = entry ? entry->GetUnit() : nullptr;
            if (!unit || unit->IsDead())
                continue;
            aiSTATE& state = unit->GetState();
            state.pressure = kNoPressure;
            for (const aiPLAYER_ENTRY* player : players) {
                if (!player)
                    continue;
                const m3dV to = player->GetPosition() - state.position;
                const bool behind = m3dV::Dot(state.forward, to) < 0.0f;
                // The 1 for standing behind is added before the minimum: a player behind at curve
                // value 2 counts as 3 and loses to one in front at 2.5.
                state.pressure = std::min(state.pressure, m_curve.Evaluate(to.Length()) + (behind ? 1.0f : 0.0f));
            }
        }
        m_timer = 0.0f;
    }
    m_sum = 0.0f;
    // Runs backwards so that an erase cannot make the loop skip an entry. Time is taken off before
    // summing, so a contribution of 0.01 s never counts in a 0.016 s frame.
    for (int32_t i = m_contributions.Count() - 1; i >= 0; --i) {
        m_contributions[i].timeLeft -= dt;
        if (m_contributions[i].timeLeft < kTimeSliceEpsilon)
            m_contributions.Erase(i);
        else
            m_sum += m_contributions[i].value;
    }
}

void aiPRESSURE::Add(float value, float time) { m_contributions.Push({value, time}); }

bool aiPRESSURE::Test(const aiUNIT& unit) const
{
    const float value = unit.GetState().pressure;
    if (value < 10.0f)
        return true;
    if (value >= 20.0f)
        return m_sum <= 20.0f;
    // With a sum of 25, a unit at pressure 15 passes (17.5) while one at 20 fails.
    return 0.7f * m_sum <= 20.0f;
}
