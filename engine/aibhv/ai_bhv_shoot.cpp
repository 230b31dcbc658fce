/*
 * Runs a shoot behaviour as a chain of timed states. Tick counts the state time down, UpdateLate
 * ends the state and fires the StateEnd hook, and FillShootRequest and PoseStep turn the current
 * state into weapon and aim settings. The weapon user is started in OnStart and stopped in both
 * OnEnded and Finish.
 */
#include "engine/aibhv/ai_bhv_shoot.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_unit.h"

namespace {

// A state time below this has run out.
constexpr float kTimeOut = 1e-6f;
// What the time left reads while a run-out state waits for the weapon user.
constexpr float kBusyGrace = 0.5f;

dsSTRID ShootHook(const char* name) { return bhvMakeHookId("SHOOT", name); }

}   // namespace

bhvPARAMS& bhvSHOOT::GetDefaultParams()
{
    static bhvSHOOT_PARAMS params;
    params = bhvSHOOT_PARAMS();
    return params;
}

void bhvSHOOT::OnEnded()
{
    bhvSIMPLE::OnEnded();
    bhvWeaponUserOf(*this).StopUse();
}

void bhvSHOOT::Finish()
{
    bhvSIMPLE::Finish();
    bhvWeaponUserOf(*this).StopUse();
}

void bhvSHOOT::OnStart()
{
    if (!bhvFireHook(*this, ShootHook("Init"), nullptr, 0, true)) {
        Finish();
        return;
    }
    // A shoot behaviour that ended before stopped the weapon user.
    bhvWeaponUserOf(*this).StartUse();
}

void bhvSHOOT::Tick(float dt) { m_stateTime = m_stateTime > dt ? m_stateTime - dt : 0.0f; }

void bhvSHOOT::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    if (m_state != NONE && m_stateTime < kTimeOut && !bhvWeaponUserOf(*this).IsBusy()) {
        // The state is cleared before the hook fires, so the request bits of a state entered from
        // the hook are not wiped.
        m_state = NONE;
        flags &= ~kRequestBits;
    }
    // Fires whenever no state is set, so again on the next call if the hook returns true and no
    // state was entered; false gives cover.
    if (m_state == NONE && !bhvFireHook(*this, ShootHook("StateEnd"), nullptr, 0, true))
        EnterState(COVER, bhvSHOOT_DEFAULT_COVER);
}

bool bhvSHOOT::EnterState(STATE state, float time)
{
    m_state = state;
    m_stateTime = time;
    flags |= kRequestBits;
    return true;
}

float bhvSHOOT::StateTimeLeft() const
{
    if (m_state == NONE)
        return 0.0f;
    // Keeps callers from reading 0 while the state still holds: time 0 with a busy weapon user
    // reads 0.5.
    if (m_stateTime < kTimeOut && bhvWeaponUserOf(*this).IsBusy())
        return kBusyGrace;
    return m_stateTime;
}

void bhvSHOOT::FillShootRequest(aiSHOOT_REQUEST& request)
{
    bhvSIMPLE::FillShootRequest(request);
    switch (m_state) {
    case COVER:
        request.coverMode = 2;
        request.grenade = false;
        break;
    // Here grenade is only raised; without permission the value from the simple layer stays.
    case AIMED_SHOOT:
        if (const aiDANGER_LIST* dangers = aiGetDangerList(); dangers && dangers->MayThrowGrenade(GetOwner()))
            request.grenade = true;
        break;
    case BLIND_SHOOT:
        request.blindMode = 2;
        request.grenade = false;
        break;
    default: break;
    }
}

void bhvSHOOT::PoseStep() { ApplyAimMode(*this, m_state == AIMED_SHOOT ? 3 : m_state == BLIND_SHOOT ? 2 : 0); }

const char* bhvSHOOT::StatusText() const
{
    static const char* const kStates[] = {"", " Cover", " AimedShoot", " BlindShoot"};
    // The texts stand in the order of the STATE values; a value outside 0 to 3 gives the first,
    // empty text.
    return kStates[m_state >= 0 && m_state <= 3 ? m_state : 0];
}

dsSTRID bhvSHOOT::HookNoticeWounded() const { return ShootHook("NoticeWounded"); }
dsSTRID bhvSHOOT::HookGoalBlocked() const { return ShootHook("GoalBlocked"); }
dsSTRID bhvSHOOT::HookStuck() const { return ShootHook("Stuck"); }
dsSTRID bhvSHOOT::HookTimer() const { return ShootHook("Timer"); }
