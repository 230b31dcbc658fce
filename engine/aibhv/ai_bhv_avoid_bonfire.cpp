/*
 * Answers a fire danger with at most one roll, all of it timed by a single countdown. ApplyParams
 * takes the danger up, works out the escape point and leaves it pending; PoseStep spends it; Tick
 * ends the behaviour when the countdown is out. ApplyParams has to come first, since it stores the
 * danger id the search looks up. The stack's danger state is shared with the command code, so
 * OnEnded releases it with care.
 */
#include "engine/aibhv/ai_bhv_avoid_bonfire.h"

#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_unit.h"

namespace {

// A timer below this has run out.
constexpr float kBonfireTimeOut = 1e-6f;

}   // namespace

bhvPARAMS& aiAVOID_BONFIRE::GetDefaultParams()
{
    static bhvAV_BONFIRE_PARAMS params;
    params = bhvAV_BONFIRE_PARAMS();
    return params;
}

void aiAVOID_BONFIRE::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    const auto* bonfire = dynamic_cast<const bhvAV_BONFIRE_PARAMS*>(&params);
    const bhvAV_BONFIRE_PARAMS defaults;
    const bhvAV_BONFIRE_PARAMS& own = bonfire ? *bonfire : defaults;
    m_dangerId = own.dangerId;
    if (aiUNIT* unit = GetOwner())
        if (auto* stack = dynamic_cast<bhvSTACK*>(unit->GetSubsystems().best.Get()))
            stack->SetDangerState(bhvDANGER_TAKEN);
    // m_escapePending stays false on this path, so PoseStep leaves the short timer alone. At a dt
    // of 0.04 it goes 0.1, 0.06, 0.02, 0, and the third Tick finishes.
    if (!own.reactions.rollAway) {
        m_timer = aiBONFIRE_NO_ROLL_TIME;
        return;
    }
    if (!FindEscapePoint(m_escapePoint)) {
        Fail();
        return;
    }
    // The point is fixed here: PoseStep rolls to it even if the fire has moved or left the danger
    // list by then.
    m_escapePending = true;
}

void aiAVOID_BONFIRE::OnEnded()
{
    // Only bhvDANGER_TAKEN is cleared; any other state was written by someone else since and
    // stays.
    if (aiUNIT* unit = GetOwner())
        if (auto* stack = dynamic_cast<bhvSTACK*>(unit->GetSubsystems().best.Get());
            stack && stack->DangerState() == bhvDANGER_TAKEN)
            stack->SetDangerState(0);
    Complete();
}

void aiAVOID_BONFIRE::Tick(float dt)
{
    m_timer = m_timer > dt ? m_timer - dt : 0.0f;
    if (m_timer < kBonfireTimeOut)
        Finish();
}

void aiAVOID_BONFIRE::TopSignalI(int32_t value)
{
    (void)value;
    const aiUNIT* unit = GetOwner();
    const aiPERCEPTION* perception = unit ? bhvPerceptionOf(*unit) : nullptr;
    // The signal's value is not compared with m_dangerId. What counts is the unit's record, so a
    // removal that leaves a danger in it does not end the behaviour.
    if (!perception || perception->GetDanger().kind == aiDANGER_NONE)
        Finish();
}

void aiAVOID_BONFIRE::PoseStep()
{
    if (!m_escapePending)
        return;
    if (aiUNIT* unit = GetOwner())
        bhvRollTo(*unit, m_escapePoint);
    // Cleared so that later pose steps neither roll again nor put the timer back to 0.75 s, which
    // would keep it from running out.
    m_escapePending = false;
    m_timer = aiBONFIRE_ROLL_TIME;
}

bool aiAVOID_BONFIRE::FindEscapePoint(m3dV& out)
{
    const aiUNIT* unit = GetOwner();
    const aiDANGER_LIST* dangers = aiGetDangerList();
    const aiFIRE_DANGER* fire = dangers ? dangers->FindFire(m_dangerId) : nullptr;
    m3dV position;
    if (!unit || !fire || !aiDangerCentre(fire->object.Get(), position))
        return false;
    const aiSTATE& state = unit->GetState();
    return bhvFindEscapePoint(
        position, state.position, state.up,
        [this](const m3dV& from, const m3dV& to) { return EscapeRayBlocked(from, to); }, out);
}

bool aiAVOID_BONFIRE::EscapeRayBlocked(const m3dV& from, const m3dV& to) const
{
    const aiUNIT* unit = GetOwner();
    // Without a unit every ray counts as blocked.
    return !unit || bhvEscapeRayBlocked(*unit, from, to);
}
