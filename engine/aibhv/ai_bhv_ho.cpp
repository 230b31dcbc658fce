/*
 * Keeps a unit in the hideout of one navigation node and alternates there between cover, aimed
 * shooting and blind shooting. ApplyParams settles the node, OnTop claims it, and UpdateLate
 * enters the hideout before it lets the states run. When a state ends, the script's StateEnd hook
 * may choose the next one through the Enter methods; otherwise cover follows. ShootStep asks for
 * shots and checks danger and cancelling, while PoseStep turns the current state into body events
 * and an aim mode. They share m_state, the timers and the m_status bits, where 0x8 opens the first
 * state and 0x1 records a finished side step.
 */
#include "engine/aibhv/ai_bhv_ho.h"

#include <cmath>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_node_claims.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/ps/ps_section.h"

namespace {

// The unit must stand this close to the node to enter its hideout.
constexpr float kEnterDistance = 3.0f;
// Danger values below this never reach the script.
constexpr float kDangerThreshold = 50.0f;

// The manager's timed block (navTEMP_BLOCK_TIME, the 5 s the behaviour
// asks for), lifted by the AI system's frame.
void DefaultBlock(int32_t node, float seconds)
{
    (void)seconds;
    if (navMANAGER* manager = navGetManager())
        manager->BlockWaypointTemporarily(manager->GetNodeById(node));
}

// Replaceable through bhvSetHoNodeServices, so blocking a node need not go through the navigation
// manager.
bhvHO_NODE_SERVICES gNodeServices = {&DefaultBlock};

// Whether the unit may occupy the node under the hideout flags.
bool HoMayOccupy(const aiUNIT& unit, const navNODE& node, int32_t hideoutFlags)
{
    return aiMayOccupyNode(node, aiNodeClaimId(unit), static_cast<uint32_t>(hideoutFlags));
}

dsSTRID HoHook(const char* name) { return bhvMakeHookId("HO", name); }

aiBODY* HoBodyOf(const bhvBASE& behaviour)
{
    aiUNIT* unit = behaviour.GetOwner();
    return unit ? unit->GetBody() : nullptr;
}

bool HoWeaponBusy(const bhvBASE& behaviour) { return bhvWeaponUserOf(behaviour).IsBusy(); }

}   // namespace

void bhvSetHoNodeServices(const bhvHO_NODE_SERVICES& services)
{
    // A null block function is replaced by the default, which lets BlockHideout call the pointer
    // without a check.
    gNodeServices.block = services.block ? services.block : &DefaultBlock;
}

const bhvHO_NODE_SERVICES& bhvGetHoNodeServices() { return gNodeServices; }

// --- parameters ----------------------------------------------------------------------------

// --- lifecycle ----------------------------------------------------------------------------

bhvPARAMS& bhvHO::GetDefaultParams()
{
    static bhvHO_PARAMS params;
    // The static object is reset on each call, so changes made through an earlier reference do not
    // leak into the defaults. That reference still points to the same object and sees the reset.
    params = bhvHO_PARAMS();
    return params;
}

// Looks the node up anew on each call instead of keeping a pointer. An id of -1 means no hideout
// and gives null.
navNODE* bhvHO::Node() const
{
    navMANAGER* manager = m_hideoutId >= 0 ? navGetManager() : nullptr;
    return manager ? manager->GetNodeById(m_hideoutId) : nullptr;
}

void bhvHO::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    const auto* cover = dynamic_cast<const bhvHO_PARAMS*>(&params);
    aiUNIT* unit = GetOwner();
    // EnterHideout uses the agent without testing for it again, so a unit without one has to be
    // refused here.
    if (!cover || !unit || !unit->hoAgent || !unit->hoAgent->UsesHideouts()) {
        Fail();
        return;
    }
    m_hideoutId = cover->hideoutId;
    m_hideoutFlags = cover->hideoutFlags;
    navNODE* node = Node();
    // Another hideout is considered only if the requested one is missing or may not be occupied,
    // and the parameters allow it. The replacement has to pass the same test below.
    if ((!node || !HoMayOccupy(*unit, *node, m_hideoutFlags)) && cover->allowAnother) {
        // The navigation agent makes no hideout proposals: the stack's
        // pending request is the one other choice.
        const auto* request =
            GetStack() ? dynamic_cast<const bhvHO_REQUEST*>(GetStack()->FindPendingRequest(bhvREQUEST_HIDEOUT))
                       : nullptr;
        m_hideoutId = request ? request->hideoutId : -1;
        node = Node();
    }
    // The id goes back to -1 so that Node() gives null and neither OnTop nor BlockHideout acts on
    // a refused node.
    if (!node || !HoMayOccupy(*unit, *node, m_hideoutFlags)) {
        m_hideoutId = -1;
        Fail();
        return;
    }
    m_occupy = cover->occupy;
    m_endCondition = cover->endCondition;
    m_words[0] = cover->words[0];
    m_words[1] = cover->words[1];
    m_checkPoint = cover->checkPoint;
    m_distanceLimit = cover->distanceLimit;
    // A time of 0 or less leaves both the time and m_noTimeLimit as they were, so no limit is set
    // by this call.
    if (cover->timeToExecute > 1e-6f) {
        m_timeToExecute = cover->timeToExecute;
        m_noTimeLimit = false;
    }
    m_expectedDirection = cover->expectedDirection;
    m_turnToEnemy = cover->enableTurnToEnemy;
    m_turnThreshold = cover->turnThreshold;
}

void bhvHO::OnStart()
{
    // The script must accept the hideout in its Init hook. If it does not, the node is blocked for
    // a while and the behaviour fails.
    if (bhvFireHook(*this, HoHook("Init"), nullptr, 0, true))
        return;
    BlockHideout();
    Fail();
}

void bhvHO::OnEnded()
{
    // BLIND_SHOOT switches blind mode on in the weapon user, and ending in that state would
    // otherwise leave it on.
    bhvWeaponUserOf(*this).SetBlindMode(false);
    Complete();
}

// Covers destruction while the claim is still held; after OnLeaveTop it finds nothing left to
// release.
bhvHO::~bhvHO() { ReleaseHideout(); }

void bhvHO::OnTop()
{
    DropMoveRequest(*this);
    // A claim id of 0 or more in m_occupiedBy means the node is already held through this
    // behaviour, so coming to the top again does not claim it twice.
    if (m_occupy && m_occupiedBy < 0 && m_hideoutId >= 0 && GetOwner()) {
        // Held already (MoveToHO reserves it) or newly taken: held either way.
        m_occupiedBy = aiNodeClaimId(*GetOwner());
        aiOccupyNode(m_hideoutId, m_occupiedBy);
    }
}

void bhvHO::OnLeaveTop() { ReleaseHideout(); }

// Works from the stored claim id and not from the owner, so it can run when the owner is gone.
// m_hideoutId must still name the node claimed in OnTop. Resetting the id to -1 makes a second
// call do nothing.
void bhvHO::ReleaseHideout()
{
    if (m_occupiedBy >= 0)
        aiReleaseNode(m_hideoutId, m_occupiedBy);
    m_occupiedBy = -1;
}

void bhvHO::Activate()
{
    DropMoveRequest(*this);
    if (aiUNIT* unit = GetOwner(); unit && unit->hoAgent)
        unit->hoAgent->UpdateHideout();
}

void bhvHO::Deactivate()
{
    DropMoveRequest(*this);
    aiUNIT* unit = GetOwner();
    if (!unit || !unit->hoAgent || unit->hoAgent->CurrentHideout().IsEmpty())
        return;
    // Leaves the node and the exact place as a pending request. EnterHideout uses that place again
    // if it finds the request for the same node, and ApplyParams may take the node from it as the
    // other choice.
    if (bhvSTACK* stack = GetStack())
        stack->SetPendingRequest(new bhvHO_REQUEST(m_hideoutId, unit->hoAgent->CurrentHideout()));
    bhvWeaponUserOf(*this).StopUse();
}

void bhvHO::BlockHideout()
{
    if (Node())
        gNodeServices.block(m_hideoutId, bhvHO_BLOCK_TIME);
}

// --- frame --------------------------------------------------------------------------------

void bhvHO::Tick(float dt)
{
    // Stops at 0, so a timer of 0.02 with a step of 0.05 becomes 0 and not -0.03.
    const auto down = [dt](float& timer) { timer = std::fmax(timer - dt, 0.0f); };
    down(m_timeToExecute);
    down(m_aimedTimers[0]);
    down(m_aimedTimers[1]);
    down(m_coverTimer);
    down(m_dangerTimer);
    m_stateTime += dt;
}

// Entering comes first, then a running exit animation, then the end condition, and the state step
// last. Each of the first three can end the update before the state step is reached.
void bhvHO::UpdateLate()
{
    bhvSIMPLE::UpdateLate();
    if (m_cancelCooldown > 0)
        --m_cancelCooldown;
    // IsOpen is asked again because the calls made while entering may have closed the behaviour.
    if (!IsOpen() || !EnterHideout() || !IsOpen())
        return;
    if (m_animExitPending && kind == bhvHO_KIND) {
        aiBODY* body = HoBodyOf(*this);
        static const dsSTRID exitFlag("hideout_exit");
        const bool set = body && body->HasStateFlag(exitFlag);
        // The exit is over when the body's flag has been seen set and is then gone. Without
        // m_exitSeen the behaviour would finish before the body had raised the flag at all.
        if (!set && m_exitSeen) {
            Finish();
            return;
        }
        m_exitSeen = m_exitSeen || set;
    }
    // The end condition is an optional member function pointer; null means there is none.
    if (m_endCondition && (this->*m_endCondition)()) {
        Finish();
        return;
    }
    StateStep();
}

// False with tooFar unset means the node or unit is missing or the node may not be occupied. With
// tooFar set, distance is the only obstacle; exactly kEnterDistance still passes.
bool bhvHO::HideoutValid(bool& tooFar)
{
    tooFar = false;
    navNODE* node = Node();
    aiUNIT* unit = GetOwner();
    if (!node || !unit || !HoMayOccupy(*unit, *node, m_hideoutFlags))
        return false;
    if (node->DistanceTo(unit->GetPosition()) > kEnterDistance) {
        tooFar = true;
        return false;
    }
    return true;
}

// Called on each open update until it succeeds, after which m_entered makes it return at once. A
// hideout that is no longer valid, or that yields no place, fails the behaviour.
bool bhvHO::EnterHideout()
{
    if (m_entered)
        return true;
    navNODE* node = Node();
    aiUNIT* unit = GetOwner();
    if (!node || !unit)
        return false;
    bool tooFar = false;
    if (!HideoutValid(tooFar)) {
        bhvFireHook(*this, HoHook("MarkAbandoned"), nullptr, 0, true);
        Fail();
        return false;
    }
    aiHO_AGENT& agent = *unit->hoAgent;
    // The pending request's hideout for this node, else the agent's.
    const auto* request =
        GetStack() ? dynamic_cast<const bhvHO_REQUEST*>(GetStack()->FindPendingRequest(bhvREQUEST_HIDEOUT)) : nullptr;
    hoEDGE_HIDEOUT* action = nullptr;
    hoEDGE_REF place;
    // A request for another node, or one without a place, is ignored and the agent resolves the
    // place itself.
    if (request && request->hideoutId == m_hideoutId && !request->action.IsEmpty()) {
        place = request->action;
    } else {
        action = agent.ResolveNodeHideout(node, 1, 0.0f, !(m_hideoutFlags & 0x2), true);
        if (action && action->IsValid()) {
            place = action->position;
            agent.ApplySideFlag(place);
        }
    }
    const bool ready = !place.IsEmpty();
    if (ready) {
        // The weapon is stopped and aiming reset before the agent switches place. The Enter
        // methods start the weapon again.
        bhvWeaponUserOf(*this).StopUse();
        ApplyAimMode(*this, 0);
        agent.SwitchHideout(place);
        m_actionHandedOver = true;
        // A node marked with side A or B, without the computed flag, fixes the first turn: A gives
        // 1 (left), B gives 2 (right), and B wins if both are set. Turning to the enemy is
        // switched off so that it cannot replace this direction.
        if (!(node->flags & navNODE_SIDE_COMPUTED)) {
            if (node->flags & (navNODE_SIDE_A | navNODE_SIDE_B)) {
                m_turnToEnemy = false;
                m_turnPending = true;
                m_turnDirection = (node->flags & navNODE_SIDE_B) ? 2 : 1;
            }
        }
        // With a side given or computed, the unit does not step sideways to face the enemy.
        if (node->flags & (navNODE_SIDE_A | navNODE_SIDE_B | navNODE_SIDE_COMPUTED))
            sideStepEnabled = false;
        m_entered = true;
    }
    // The resolved hideout belongs to this method, and its place has been copied by now. Deleting
    // null is harmless when the request was used.
    delete action;
    if (!ready)
        Fail();
    return ready;
}

// The shooting flags must be cleared before the hook, because an Enter method called from the
// script sets them again. If the hook does not handle the end, two seconds of cover follow.
void bhvHO::EndState()
{
    m_stateTime = 0.0f;
    flags &= ~(bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT);
    if (!bhvFireHook(*this, HoHook("StateEnd"), nullptr, 0, true) && IsOpen())
        EnterCover(2.0f);
}

void bhvHO::StateStep()
{
    // Status 0x8 is set by ShootStep once the hideout is entered, so the script is not asked for a
    // first state before that.
    if (m_animExitPending || (m_state == NONE && !(m_status & 0x8)))
        return;
    bool ended = false;
    switch (m_state) {
    // Entered with no state yet: the script chooses the first one.
    case NONE: ended = true; break;
    // Cover lasts past its timer while a side step is under way or the weapon is busy.
    case COVER: ended = sideStep == 0 && m_coverTimer < 1e-6f && !HoWeaponBusy(*this); break;
    case AIMED_SHOOT:
        if (bhvWeaponUserOf(*this).ShotFinished())
            m_aimedTimers[0] = m_aimedTimers[1] = 0.0f;
        // The aiming time runs only once aiCOMBAT_START is set. Until then the timers are refilled
        // on each step: after EnterAimedShoot(3) they go back to 3 plus any extra, however many
        // ticks have passed.
        if (GetOwner() && (GetOwner()->GetState().combatWord & aiCOMBAT_START)) {
            ended = ShootTimeLeft() < 1e-6f && !HoWeaponBusy(*this);
        } else {
            m_aimedTimers[0] = m_aimedReload[0];
            m_aimedTimers[1] = m_aimedReload[1];
        }
        break;
    case BLIND_SHOOT: ended = ShootTimeLeft() < 1e-6f && !HoWeaponBusy(*this); break;
    default: break;
    }
    if (ended)
        EndState();
}

void bhvHO::ShootStep()
{
    aiUNIT* unit = GetOwner();
    // Condition bit 0x2 suspends the whole step: no shot request, no danger check and no
    // cancelling.
    if (!unit || (unit->GetState().conditionFlags & 0x2))
        return;
    SubmitShootRequest(*this);
    // The phase is 1 while the danger hook may run and 2 from then on, so code called from the
    // hook can tell the two apart.
    shootingPhase = 1;
    DangerCheck();
    shootingPhase = 2;
    if (m_entered)
        m_status |= 0x8;   // the hideout record reports its target once entered
    // True means the behaviour has just been ended, so no new direction is worked out.
    if (CancelCheck())
        return;
    if (navNODE* node = Node())
        AimDirectionStep(*node);
}

void bhvHO::PoseStep()
{
    if (m_animExitPending || !m_entered)
        return;
    aiBODY* body = HoBodyOf(*this);
    // Until the body reports it is ready, the whole pose waits, aim mode included.
    // AimDirectionStep keeps the stored direction meanwhile, so the turn is still known when the
    // wait ends.
    if (m_turnPending) {
        static const dsSTRID turnReady("turn_ready");
        if (!body || !body->HasStateFlag(turnReady))
            return;
        m_turnPending = false;
    }
    // Cover and no state use aim mode 0, blind shooting 2 and aimed shooting 3.
    int32_t mode = 0;
    if (m_state == COVER && body) {
        static const dsSTRID left("floor_hideout__turn_left");
        static const dsSTRID right("floor_hideout__turn_right");
        if (m_turnDirection == 1)
            body->SendEvent(left);
        else if (m_turnDirection == 2)
            body->SendEvent(right);
        static const dsSTRID moveLeft("move__move_left");
        static const dsSTRID moveRight("move__move_right");
        static const dsSTRID movedLeft("moved_left");
        static const dsSTRID movedRight("moved_right");
        if (sideStep != 0) {
            // The move event is repeated on each call until the body shows the matching flag. Then
            // the step is closed and status 0x1 set, which ShotPossible needs on nodes without a
            // computed side.
            if (body->HasStateFlag(sideStep == 1 ? movedLeft : movedRight)) {
                sideStep = 0;
                m_status |= 0x1;
            } else {
                body->SendEvent(sideStep == 1 ? moveLeft : moveRight);
            }
        }
    } else if (m_state == AIMED_SHOOT) {
        mode = 3;
    } else if (m_state == BLIND_SHOOT) {
        mode = 2;
    }
    // Holding the unit still is left out during a side step, as it would work against the
    // movement.
    if (sideStep == 0)
        StandStill(*this);
    ApplyAimMode(*this, automaticAim ? EvaluateAimMode(mode, *this) : 0);
}

float bhvHO::DangerValue()
{
    const aiUNIT* unit = GetOwner();
    aiSYSTEM* system = aiGetSystem();
    // Without a unit or system the danger is 0, which lies below the threshold, so the script is
    // not called.
    return unit && system ? system->GetDangerMap().ValueFor(unit, unit->GetPosition()) : 0.0f;
}

void bhvHO::DangerCheck()
{
    if (m_dangerTimer > 0.0f)
        return;
    // Danger is looked at every half second at most. If the script reacts, the pause is a full
    // second; a danger of exactly 50 already reaches it.
    m_dangerTimer = 0.5f;
    const float danger = DangerValue();
    if (danger >= kDangerThreshold && bhvFireHookFloat(*this, HoHook("ConsiderDangerReaction"), danger, true))
        m_dangerTimer = 1.0f;
}

// Returns true once it has failed or finished the behaviour, so the caller must stop there. It
// does nothing before the hideout is entered or while aiCOMBAT_START is unset.
bool bhvHO::CancelCheck()
{
    aiUNIT* unit = GetOwner();
    if (!m_entered || !unit || !(unit->GetState().combatWord & aiCOMBAT_START))
        return false;
    navNODE* node = Node();
    // The right to occupy the node can be lost while the unit is in it, and that ends the
    // behaviour without asking the script.
    if (node && !HoMayOccupy(*unit, *node, m_hideoutFlags)) {
        Fail();
        return true;
    }
    // The body's hideout action is done once the agent holds the hideout.
    const bool inHideout = unit->hoAgent && unit->hoAgent->IsInHideout();
    if (m_animExitPending || (m_actionHandedOver && inHideout)) {
        if (m_cancelCooldown > 0)
            return false;
        // UpdateLate counts this down by one per call, so two of those must pass before the script
        // is asked again.
        m_cancelCooldown = 2;
        if (bhvFireHook(*this, HoHook("ConsiderCancelling"), nullptr, 0, true)) {
            AbandonHideout();
            return true;
        }
        return false;
    }
    // The place has been handed over but the agent is not in it yet, so there is nothing to cancel
    // for now.
    if (inHideout || m_actionHandedOver)
        return false;
    bhvFireHook(*this, HoHook("MarkAbandoned"), nullptr, 0, true);
    Fail();
    return true;
}

void bhvHO::AimDirectionStep(const navNODE& node)
{
    if (!m_turnPending)
        m_turnDirection = 0;
    aiUNIT* unit = GetOwner();
    if (!unit || m_state != COVER)
        return;
    m3dMATR frame;
    node.GetCenterMatrix(frame);
    // Row 2 of the node's matrix serves as the facing and row 0 as the side axis. Only the sign
    // along the side axis is used, so that one needs no normalizing.
    m3dV facing = {frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    const m3dV sideAxis = {frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    m3dV toEnemy = unit->GetAimPoint() - unit->GetPosition();
    // A zero-length vector has no direction, so the turn and side step stay undecided this time.
    if (!facing.Normalize() || !toEnemy.Normalize())
        return;
    const float cosine = m3dV::Dot(toEnemy, facing);
    const int32_t towards = m3dV::Dot(toEnemy, sideAxis) > 0.0f ? 2 : 1;
    // The cosine falls as the enemy moves away from the facing. With a threshold of 0.5, an enemy
    // 90 degrees off has cosine 0 and causes a turn, while one at 30 degrees (0.87) does not.
    if (m_turnToEnemy && cosine < m_turnThreshold)
        m_turnDirection = towards;
    if (sideStepEnabled && sideStep == 0 && cosine < m_turnThreshold) {
        sideStep = towards;
        // Clearing 0x1 holds back shots until PoseStep has seen the side step finish, except on
        // nodes with a computed side.
        m_status &= ~0x1;
    }
}

void bhvHO::AbandonHideout()
{
    // Cleared before the hook so that an old value cannot block the node; only a value set during
    // this abandonment counts.
    invalidateOnAbandon = false;
    bhvFireHook(*this, HoHook("AbandonHO"), nullptr, 0, true);
    Finish();
    if (invalidateOnAbandon)
        BlockHideout();
}

void bhvHO::NoticeWounded(float amount)
{
    DropMoveRequest(*this);
    bhvFireHookFloat(*this, HookNoticeWounded(), amount, true);
    aiUNIT* unit = GetOwner();
    const uint32_t combat = unit ? unit->GetState().combatWord : 0;
    // The script hears of each wound, but the weapon is stopped only for an amount of at least
    // 0.001 and with neither combat bit set.
    if (!(combat & (0x100 | 0x800)) && amount >= 0.001f)
        bhvWeaponUserOf(*this).StopUse();
}

// --- states -------------------------------------------------------------------------------

bool bhvHO::EnterCover(float time)
{
    m_coverTimer = time;
    m_state = COVER;
    m_stateTime = 0.0f;
    wpnUSER_BASE& user = bhvWeaponUserOf(*this);
    user.SetBlindMode(false);
    // Both shooting flags are on in cover too. Combat bit 0x2000 marks this state; the two
    // shooting states clear it.
    flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
    if (aiUNIT* unit = GetOwner())
        unit->GetState().combatWord |= 0x2000;
    // Entering the hideout stopped the weapon user; each state uses it.
    user.StartUse();
    return true;
}

bool bhvHO::EnterAimedShoot(float time)
{
    // A refused shot changes nothing, so the current state and its timers go on.
    if (!ShotPossible(AIMED_SHOOT))
        return false;
    aiUNIT* unit = GetOwner();
    const float extra = unit ? unit->GetState().hoAimedShootExtraTime : 0.0f;
    m_aimedTimers[0] = m_aimedReload[0] = time;
    // With a time of 3 and an extra of 1.5 the timers start at 3 and 4.5. The reload copies let
    // StateStep restore them while the fight has not begun.
    m_aimedTimers[1] = m_aimedReload[1] = time + extra;
    m_state = AIMED_SHOOT;
    m_stateTime = 0.0f;
    wpnUSER_BASE& user = bhvWeaponUserOf(*this);
    user.SetBlindMode(false);
    flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
    if (unit)
        unit->GetState().combatWord &= ~0x2000u;
    user.StartUse();
    return true;
}

bool bhvHO::EnterBlindShoot(float time)
{
    if (!ShotPossible(BLIND_SHOOT))
        return false;
    m_aimedTimers[0] = m_aimedTimers[1] = m_aimedReload[0] = m_aimedReload[1] = time;
    m_state = BLIND_SHOOT;
    m_stateTime = 0.0f;
    wpnUSER_BASE& user = bhvWeaponUserOf(*this);
    user.SetBlindMode(true);
    // Blind shooting allows shots but takes the side-out flag away, whichever state came before.
    flags = (flags & ~bhvSHOOT_SIDE_OUT) | bhvSHOOT_ALLOWED;
    if (aiUNIT* unit = GetOwner())
        unit->GetState().combatWord &= ~0x2000u;
    user.StartUse();
    return true;
}

// Asks whether the weapon user would take a shot in the given state, without entering it. Status
// 0x8 is required, so nothing is possible before ShootStep has run in an entered hideout.
bool bhvHO::ShotPossible(int32_t forState)
{
    aiUNIT* unit = GetOwner();
    navNODE* node = Node();
    if (!unit || !(m_status & 0x8))
        return false;
    // A computed side is enough by itself; on other nodes status 0x1 must be set.
    const bool shootState = node && (node->flags & navNODE_SIDE_COMPUTED) ? true : (m_status & 0x1) != 0;
    wpnUSER_BASE& user = bhvWeaponUserOf(*this);
    if (!shootState || user.IsBusy() || (unit->GetState().hideoutWord & aiHO_NO_SHOOT) || user.HasNoWeapons())
        return false;
    const int32_t saved = m_state;
    // FillShootRequest reads m_state, so the wanted state is put in for the trial and the real one
    // restored straight after.
    m_state = forState;
    aiSHOOT_REQUEST request;
    FillShootRequest(request);
    m_state = saved;
    request.directFire = false;
    return user.AcceptsShoot(request);
}

float bhvHO::ShootTimeLeft()
{
    // The second timer serves while the weapon cannot fire (reloading).
    if (m_state == AIMED_SHOOT && !HoWeaponBusy(*this) && bhvWeaponUserOf(*this).HasNoWeapons())
        return m_aimedTimers[1];
    return m_aimedTimers[0];
}

float bhvHO::StateTimeLeft()
{
    switch (m_state) {
    // The state stays open while the weapon is busy, so a timer that has run out reports 0.5
    // instead of 0.
    case COVER: return (m_coverTimer < 1e-6f && HoWeaponBusy(*this)) ? 0.5f : m_coverTimer;
    case AIMED_SHOOT:
    case BLIND_SHOOT: {
        const float left = ShootTimeLeft();
        return (left < 1e-6f && HoWeaponBusy(*this)) ? 0.5f : left;
    }
    default: return 0.0f;
    }
}

bool bhvHO::ShotGate() { return bhvSIMPLE::ShotGate(); }

void bhvHO::FillShootRequest(aiSHOOT_REQUEST& request)
{
    request.grenade = false;
    bhvSIMPLE::FillShootRequest(request);
    // The modes are set after the base class has filled the request, so they take precedence.
    // Aimed shooting keeps what the base chose.
    if (m_state == COVER)
        request.coverMode = 2;
    else if (m_state == BLIND_SHOOT)
        request.blindMode = 2;
}

bool bhvHO::IsDirOK()
{
    // The navigation agent's direction evaluator for hideout nodes: a node
    // that exists passes with the expected direction unchanged.
    return Node() != nullptr;
}

// Empties the timers but leaves m_state alone. In cover, the next StateStep can then end the
// state, once no side step runs and the weapon is idle.
void bhvHO::ForceStopState()
{
    bhvWeaponUserOf(*this).StopUse();
    m_timeToExecute = 0.0f;
    m_stateTime = 0.0f;
    m_aimedTimers[0] = m_aimedTimers[1] = 0.0f;
    m_coverTimer = 0.0f;
}

bool bhvHO::AnimExitEvent(const char* event)
{
    aiBODY* body = HoBodyOf(*this);
    // Only the plain kind is accepted, because UpdateLate waits for the exit animation for that
    // kind alone. If the body refuses the event, nothing has changed.
    if (kind != bhvHO_KIND || !body || !event || !*event || !body->SendEvent(dsSTRID(event)))
        return false;
    bhvWeaponUserOf(*this).StopUse();
    // From here on StateStep and PoseStep do nothing, and UpdateLate finishes the behaviour when
    // the animation is over.
    m_animExitPending = true;
    return true;
}

const char* bhvHO::StatusText() const
{
    static const char* const kStates[] = {"", " Cover", " AimedShoot", " BlindShoot"};
    // The state number is the index, so the texts must keep the order of the state constants. A
    // number outside 0 to 3 shows the empty text.
    return kStates[m_state >= 0 && m_state <= 3 ? m_state : 0];
}

dsSTRID bhvHO::HookNoticeWounded() const { return HoHook("NoticeWounded"); }
dsSTRID bhvHO::HookGoalBlocked() const { return HoHook("GoalBlocked"); }
dsSTRID bhvHO::HookStuck() const { return HoHook("Stuck"); }
dsSTRID bhvHO::HookTimer() const { return HoHook("Timer"); }
dsSTRID bhvHO::HookNoticeGrenade() const { return HoHook("NoticeGrenade"); }
dsSTRID bhvHO::HookNoticeBonfire() const { return HoHook("NoticeBonfire"); }
dsSTRID bhvHO::HookNoticeTimedBomb() const { return HoHook("NoticeTimedBomb"); }
