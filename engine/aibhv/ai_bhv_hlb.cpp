// The scripted fight behaviour: its decision step and the sub-behaviours
// it pushes.
#include "engine/aibhv/ai_bhv_hlb.h"

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_state.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_wp_coordinator.h"

namespace {

dsSTRID HlbHook(const char* name) { return bhvMakeHookId("HLB", name); }

bool InGroup(const bhvHLB& behaviour)
{
    const aiUNIT* unit = behaviour.GetOwner();
    return unit && aiWP_COORDINATOR::Accepts(*unit);
}

}   // namespace

bhvPARAMS& bhvHLB::GetDefaultParams()
{
    static bhvHLB_PARAMS params;
    params = bhvHLB_PARAMS();
    return params;
}

dsSTRID bhvHLB::HookNoticeWounded() const { return HlbHook("NoticeWounded"); }
dsSTRID bhvHLB::HookGoalBlocked() const { return HlbHook("GoalBlocked"); }
dsSTRID bhvHLB::HookStuck() const { return HlbHook("Stuck"); }
dsSTRID bhvHLB::HookTimer() const { return HlbHook("Timer"); }

void bhvHLB::OnStart()
{
    // Without a group the behaviour fails before its script hears "Init".
    if (!InGroup(*this)) {
        Fail();
        return;
    }
    bhvFireHook(*this, HlbHook("Init"), nullptr, 0, true);
}

void bhvHLB::Update()
{
    bhvSIMPLE::Update();
    DecisionStep();
}

void bhvHLB::OnTop()
{
    m_inOnTop = true;
    DecisionStep();
    m_inOnTop = false;
}

void bhvHLB::DecisionStep()
{
    if (!IsOpen())
        return;
    m_pathHasHideout = false;
    // Both marks are read once, before any hook runs. They are cleared before "WantForceMove"
    // fires, so a mark raised by that hook survives until the next decision step.
    const uint32_t marks = flags & (bhvHLB_MARK_A | bhvHLB_MARK_B);
    if (marks & bhvHLB_MARK_A)
        bhvFireHook(*this, HlbHook("AfraidOfReticle"), nullptr, 0, true);
    if (marks & bhvHLB_MARK_B)
        m_forceMoveMark = true;
    if (marks) {
        flags &= ~(bhvHLB_MARK_A | bhvHLB_MARK_B);
        bhvFireHook(*this, HlbHook("WantForceMove"), nullptr, 0, true);
    }
    // Asked again because the hooks above run script that may have ended the behaviour. A true
    // from "SubBhvEnd" means the script has answered, and the default push is skipped.
    if (!IsOpen() || bhvFireHook(*this, HlbHook("SubBhvEnd"), nullptr, 0, true))
        return;
    KeepPos(false, 0.0f);
}

void bhvHLB::UpdateBackground()
{
    if (!InGroup(*this)) {
        Fail();
        return;
    }
    bhvSTACK* stack = GetStack();
    if (const bhvBASE* above = stack ? stack->AboveIfBackground(this) : nullptr)
        if (above->IsOpen())
            FireQueuedHooks(*this);
}

void bhvHLB::OnLeaveTop()
{
    // Being covered by a pushed behaviour leaves this one open, and its reservation then stays.
    if (!IsOpen())
        ReleaseReservation();
}

void bhvHLB::OnLinkedFailed(int32_t id, int32_t kind)
{
    (void)id;
    (void)kind;
    // Cleared before the hook fires: the script may choose a new waypoint from inside it, and a
    // later clearing would wipe that choice.
    ClearChoice();
    bhvFireHook(*this, HlbHook("WantForceMove"), nullptr, 0, true);
}

void bhvHLB::Finish()
{
    // Tested before the base Finish runs; a behaviour that is already closed leaves the unit's
    // waypoint alone.
    if (IsOpen())
        if (aiUNIT* unit = GetOwner())
            aiWP_COORDINATOR::Release(*unit);
    bhvSIMPLE::Finish();
}

// Afterwards MoveToPoint answers false until a new path is taken. The force-move mark and the
// reticle values are kept.
void bhvHLB::ClearChoice()
{
    ReleaseReservation();
    m_path.Clear();
    m_selectedWaypoint = -1;
    m_dynamicTarget = false;
    m_moving = false;
    m_useHideout = false;
}

bool bhvHLB::KeepPos(bool wantUseHO, float time)
{
    // No hideout is ever reserved (the group holds no hideout waypoints),
    // so wanting one ends in the release every other case takes.
    (void)wantUseHO;
    ReleaseReservation();
    const aiUNIT* unit = GetOwner();
    if (!unit)
        return false;
    const aiSTATE& state = unit->GetState();
    // The open gate alone is not enough: with distFlank 0 the wait is pushed. The time reaches
    // only the wait.
    if ((state.aimWord & aiAIM_FLANK_GATE) && state.distFlank > 0.0f)
        return Push(bhvFLANK_KIND, "$FLANK", 0.0f, nullptr, false);
    return Push(bhvSNS_KIND, "$AUTO_SNS", time, nullptr, false);
}

void bhvHLB::SetReticleReaction(bool enable, float time, float distance)
{
    m_reticleEnable = enable;
    m_reticleTime = time;
    m_reticleDistance = distance;
}

void bhvHLB::CancelPath()
{
    if (m_pathHasHideout)
        return;
    ClearChoice();
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    bhvBASE* above = stack ? stack->AboveIfBackground(this) : nullptr;
    // Only a path walk is ended; a wait, flank or melee above stays.
    if (!above || !(above->IsKind(bhvPATH_KIND) || above->IsKind(bhvMAJOR_PATH_KIND)))
        return;
    // The aim-word bit decides whether the walk's own Finish runs first; OnEnded follows either
    // way.
    if (unit && (unit->GetState().aimWord & aiAIM_FINISH_PATH))
        above->Finish();
    above->OnEnded();
}

void bhvHLB::ForceNewPhase()
{
    if (m_pathHasHideout)
        return;
    ClearChoice();
}
