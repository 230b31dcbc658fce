/*
 * Runs a hand-to-hand fight frame by frame. Update marks the unit's state words, then takes the
 * shooting, look and pose steps; the pose step leads to Replan, which turns the unit, sends a move
 * or makes it stand. Tick counts down the time limit and the replan timer, which UpdateLate and
 * PoseStep then test. The minigame part stands apart: NotifyMinigameHost records a host with the
 * points that admit the unit, and the later queries and UseMinigame work from that record until
 * the next notification.
 */
#include "engine/aibhv/ai_bhv_melee.h"
#include "engine/aibhv/ai_bhv_smart.h"

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"

namespace {

// A timer below this has run out.
constexpr float kMeleeTimeOut = 1e-6f;
// The rate the unit's look turns at.
constexpr float kMeleeLookRate = 0.5f;
// Nearer than this the enemy itself is the melee point; else the point
// stands this far short of the enemy.
constexpr float kMeleeContact = 1.55f;
constexpr float kMeleeStandOff = 1.5f;
// How near the unit must stand to count as at the point.
constexpr float kMeleeAtPoint = 0.2f;
// The shooting request bits a melee holds.
constexpr uint32_t kMeleeRequestBits = bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;

dsSTRID MeleeHook(const char* name) { return bhvMakeHookId("MEL", name); }

// The move toward the point with the unit's melee speed ("speedMelee").
aiMOVE_RECORD MeleeMove(aiUNIT& unit)
{
    const aiBRAIN_DESC* desc = unit.GetBrainDesc();
    const dsSTRID speed = desc ? desc->modifiers.speedMelee : dsSTRID("AUTO");
    const navTRANSPORT_MODE mode = unit.navAgent->ModeByNameOrFirst(speed.GetStr());
    aiMOVE_RECORD move;
    move.TakeMode(mode);
    return move;
}

}   // namespace

bhvPARAMS& bhvMELEE::GetDefaultParams()
{
    static bhvMELEE_PARAMS params;
    params = bhvMELEE_PARAMS();
    return params;
}

void bhvMELEE::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    // A limit of zero or below leaves m_noTimeLimit set, so the melee has no end by time.
    if (const auto* melee = dynamic_cast<const bhvMELEE_PARAMS*>(&params); melee && melee->timeLimit > kMeleeTimeOut) {
        m_timeLimit = melee->timeLimit;
        m_noTimeLimit = false;
    }
    flags |= kMeleeRequestBits;
    if (aiUNIT* unit = GetOwner()) {
        aiSTATE& state = unit->GetState();
        state.flags &= ~aiFLAG2_OPTIMIZABLE;
        state.aimWord &= ~aiAIMWORD_SIMPLE;
    }
}

void bhvMELEE::Finish()
{
    if (aiUNIT* unit = GetOwner()) {
        const aiBRAIN_DESC* desc = unit->GetBrainDesc();
        aiSTATE& state = unit->GetState();
        // Finish takes the flag from the descriptor, not from its value before the melee; without
        // a descriptor it stays cleared.
        if (desc && desc->abilities.abilOptimizable)
            state.flags |= aiFLAG2_OPTIMIZABLE;
        else
            state.flags &= ~aiFLAG2_OPTIMIZABLE;
    }
    bhvSIMPLE::Finish();
}

void bhvMELEE::Update()
{
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    aiSTATE& state = unit->GetState();
    state.aimWord |= aiAIMWORD_IN_MELEE;
    state.combatWord |= aiCOMBAT_MELEE;
    if (m_allowMove)
        state.aimWord |= aiAIMWORD_MELEE_MOVING;
    ShootStep();
    LookStep();
    if (CanPose())
        PoseStep();
    // A unit that may move is not ended here, however often its blows are refused.
    if (!m_allowMove && (flags & bhvSHOOT_REFUSED) && (state.combatWord & aiCOMBAT_MELEE_END))
        Finish();
}

void bhvMELEE::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    // m_timeLimit is 0 both when no limit was given and when one has run out; m_noTimeLimit tells
    // the two apart.
    if (!m_noTimeLimit && m_timeLimit < kMeleeTimeOut)
        Finish();
}

void bhvMELEE::Tick(float dt)
{
    m_timeLimit = m_timeLimit > dt ? m_timeLimit - dt : 0.0f;
    m_replan = m_replan > dt ? m_replan - dt : 0.0f;
}

void bhvMELEE::OnStart() { bhvFireHook(*this, MeleeHook("Init"), nullptr, 0, true); }

void bhvMELEE::NoticeGoalBlocked(float amount)
{
    // The hook's return value is dropped, so the melee finishes whatever the script answers.
    bhvFireHookFloat(*this, HookGoalBlocked(), amount, true);
    Finish();
}

void bhvMELEE::NoticeStuck()
{
    bhvFireHook(*this, HookStuck(), nullptr, 0, true);
    Finish();
}

bool bhvMELEE::AnyQuery()
{
    Finish();
    return false;
}

dsSTRID bhvMELEE::HookNoticeWounded() const { return MeleeHook("NoticeWounded"); }
dsSTRID bhvMELEE::HookGoalBlocked() const { return MeleeHook("GoalBlocked"); }
dsSTRID bhvMELEE::HookStuck() const { return MeleeHook("Stuck"); }
dsSTRID bhvMELEE::HookTimer() const { return MeleeHook("Timer"); }

void bhvMELEE::PoseStep()
{
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    // This bit outranks planning: the unit stands and the replan timer is not looked at.
    if (unit->GetState().hideoutWord & aiHO_NO_FIRE)
        StandStill(*this);
    else if (m_replan < kMeleeTimeOut)
        Replan();
    else
        bhvTurnLookToward(*unit, unit->GetPosition(), kMeleeLookRate);
    // Mode 1 is the automatic choice: applied as the evaluation decides.
    ApplyAimMode(*this, EvaluateAimMode(1, *this));
}

m3dV bhvMELEE::MeleePoint() const
{
    const aiUNIT* unit = GetOwner();
    if (!unit)
        return {0.0f, 0.0f, 0.0f};
    const aiENEMY_GEOMETRY& enemy = unit->GetState().enemy;
    const float length = enemy.offset.Length();
    // The contact case also keeps a zero length out of the division below. From 1.55 on, the shift
    // of 1.5 is shorter than the offset itself: an offset of (3, 0, 4) has length 5 and factor
    // -0.3, which moves the point by (-0.9, 0, -1.2), 1.5 long.
    if (length < kMeleeContact)
        return enemy.origin;
    return enemy.refPoint + enemy.offset * (-kMeleeStandOff / length);
}

// Contact, or a unit already at its point or keeping its place, ends in standing still; otherwise
// the unit gets a move or, under the approach bit, the taunt event. The caller must have checked
// the owner, as it is used here untested.
void bhvMELEE::Replan()
{
    aiUNIT* unit = GetOwner();
    aiSTATE& state = unit->GetState();
    if (bhvWeaponUserOf(*this).InMeleeContact()) {
        bhvTurnLookToward(*unit, state.enemy.origin, kMeleeLookRate);
    } else if (m_allowMove) {
        const m3dV point = MeleePoint();
        const bool there = aiDistanceTo(*unit, point) <= kMeleeAtPoint;
        bhvTurnLookToward(*unit, point, kMeleeLookRate);
        if (!there) {
            if (state.combatWord & aiCOMBAT_MELEE_APPROACH) {
                moveFlags |= bhvMOVE_STANDING;
                DropMoveRequest(*this);
                const aiBRAIN_DESC* desc = unit->GetBrainDesc();
                if (aiBODY* body = unit->GetBody(); body && desc && !desc->tauntFsmEvent.IsEmpty())
                    body->SendEvent(desc->tauntFsmEvent);
            } else {
                DropMoveRequest(*this);
                const aiMOVE_RECORD move = MeleeMove(*unit);
                bool run = true;
                SendMove(*this, move, point, run, kMeleeTimeOut);
            }
            // Leaves before the timer is set, so while the unit is still short of its point
            // m_replan stays run out and the next pose step plans again, even with the enemy
            // nearer than 3.0.
            return;
        }
    }
    StandStill(*this);
    // Reached just by a standing unit. With the enemy at 2.0 the next plan comes after 0.5 s; at
    // 3.0 or more it comes with the next pose step.
    if (state.enemy.distance < bhvMELEE_NEAR)
        m_replan = bhvMELEE_REPLAN;
}

// --- the minigame ----------------------------------------------------------------------------

void bhvMELEE::NotifyMinigame(const sslOBJ_REF& object) { NotifyMinigameHost(smtMinigameFromScript(object)); }

void bhvMELEE::NotifyMinigameHost(const dsSHARED_PTR<smtMINIGAME_HOST>& host)
{
    // Cleared before the host is looked at, so a null host, or one that admits the unit nowhere,
    // leaves no record. A set m_minigame therefore means that m_entries is not empty.
    m_minigame.Reset();
    m_entries.Clear();
    if (!host)
        return;
    dsVECTOR<smtUSE_POINT> points;
    host->GetMinigamePoints(points);
    for (const smtUSE_POINT& point : points)
        if (host->AdmitsUser(point, GetOwner()))
            m_entries.Push(point);
    if (!m_entries.IsEmpty())
        m_minigame = host;
}

int32_t bhvMELEE::UsableMinigameEntry() const
{
    const aiUNIT* unit = GetOwner();
    if (!m_minigame || !unit)
        return -1;
    // The first match in the host's order wins, not the nearest. A live point needs no nav node;
    // another one counts when the agent finds a node for it.
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        const smtUSE_POINT& point = m_entries[i];
        if (point.IsLive() || unit->navAgent->FindNearestNode(&point.position) >= 0)
            return i;
    }
    return -1;
}

bool bhvMELEE::MinigameEntryOpen(int32_t index) const
{
    if (index < 0 || !m_minigame)
        return false;
    const smtUSE_POINT& point = m_entries[index];
    // Admission was tested when the point was recorded, but is asked again because the host's
    // answer may have changed since. An index of -1 is turned away above, so callers can pass the
    // search result straight in.
    return m_minigame->AdmitsUser(point, GetOwner()) && !m_minigame->RefusesUsePoint(point);
}

bool bhvMELEE::CanUseMinigame(bool allowEnemyInHideout) const
{
    const aiUNIT* unit = GetOwner();
    if (!unit || !(unit->GetState().hideoutWord & aiHO_HAS_ENEMY))
        return false;
    // A unit without a tracker skips these tests and goes on to the entry.
    if (const aiENEMY_TRK* enemy = unit->GetSubsystems().enemy.Get()) {
        if (!allowEnemyInHideout && enemy->TimeInCover() > 0.0f)
            return false;
        // No real enemy to fight over, or one not to be fought.
        if (enemy->IsNone() || enemy->IsFrozen() || !enemy->IsShootable())
            return false;
    }
    return MinigameEntryOpen(UsableMinigameEntry());
}

bool bhvMELEE::UseMinigame(const char* name)
{
    aiUNIT* unit = GetOwner();
    const int32_t index = UsableMinigameEntry();
    // The enemy tests are made in CanUseMinigame and not repeated here; a caller that cares about
    // them has to ask that first.
    if (!unit || !MinigameEntryOpen(index))
        return false;
    base_stack* stack = unit->GetSubsystems().best.Get();
    if (!stack)
        return false;
    bhvSMART_PARAMS params;
    params.smt = m_minigame.DynamicCast<smtOBJ>();
    params.entry = {m_entries[index].group, m_entries[index].name};
    // A null or empty name both become null, so the push then carries no request name.
    if (!stack->PushByParams(params, true, name && *name ? name : nullptr))
        return false;
    // Both holds come after the push, so a push that fails leaves the enemy and the current strike
    // as they were.
    unit->LockEnemy(bhvMELEE_MINIGAME_HOLD);
    unit->GetWeaponUser().ExtendCurrent(bhvMELEE_MINIGAME_HOLD);
    return true;
}
