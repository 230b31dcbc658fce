#include "engine/aibhv/ai_bhv_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_cover_request.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_commands.h"
#include "engine/aibhv/ai_bhv_ho.h"
#include "engine/aibhv/ai_bhv_ho_manoeuvre.h"
#include "engine/aibhv/ai_bhv_ho_path.h"
#include "engine/aibhv/ai_bhv_simple_steps.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/nav/nav_link.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_system.h"
#include "engine/nav/nav_waypoint_path.h"
#include "engine/ps/ps_section.h"

namespace {

// The wait of the next-waypoint step and the delay of a deferred rebuild.
constexpr float kPathNextWait = 1.0f;
constexpr float kPathRebuildDelay = 0.2f;
// The pause after a big turn.
constexpr float kPathTurnPauseMin = 2.0f;
constexpr float kPathTurnPauseMax = 5.0f;
// How near the move point a standing unit counts as arrived on the last
// segment.
constexpr float kPathArrivalSlack = 2.0f;
// The combat word's bit that holds the unit where it stands.
constexpr uint32_t kPathCombatHold = 0x200;
// The shooting word's bit that holds the next-waypoint hand-over.
constexpr uint32_t kPathShootingHold = 0x2;
// A target that moves more than this (squared) is a new move.
constexpr float kPathTargetMoveSq = 1e-4f;
// Within this (squared) of the current waypoint a shot counts as near it.
constexpr float kPathNearTargetSq = 4.0f;
// The mover check's period.
constexpr float kPathMoverPeriod = 2.0f;
// The mover check's time when the leave is to go out on the next frame.
constexpr float kPathLeaveAgain = 2e-6f;
// The cosine between the way out and the cover's direction beyond which a
// hideout exit moves along the cover (or, negative, turns out of it).
constexpr float kPathExitAlong = 0.3f;
// The shoot check runs once the shoot time is down to this.
constexpr float kPathShootCheckTime = 2.0f;
// An eye this near its look point looks along the side direction, this far.
constexpr float kPathLookNear = 1.0f;
constexpr float kPathLookAhead = 16.0f;
// How many body radii from a blocker the way round it passes.
constexpr float kPathPassRadii = 1.4f;
// A step-aside direction whose part along the unit's facing reaches this
// loses that part; what is left must be this long.
constexpr float kPathAsideAlong = 0.5f;
constexpr float kPathAsideLeast = 0.05f;
// A side direction steeper than this (cosine with up) is replaced.
constexpr float kPathSideSteep = 0.9f;

bool PathNormalise(m3dV& v)
{
    const float length = v.Length();
    if (length < 1e-6f)
        return false;
    v = v * (1.0f / length);
    return true;
}

// The body's state flags a walk reads every frame, with their numbers
// taken once.
struct PATH_BODY_FLAGS {
    aiBODY_FLAG stay{dsSTRID("loco_stay")};
    aiBODY_FLAG stop{dsSTRID("move_stop")};
    aiBODY_FLAG special{dsSTRID("ho_spec_move")};
    aiBODY_FLAG specialEnd{dsSTRID("ho_spec_move_end")};
};

[[gnu::always_inline]] inline const PATH_BODY_FLAGS& PathBodyFlags()
{
    static const PATH_BODY_FLAGS flags;
    return flags;
}

[[gnu::always_inline]] inline bool PathBodyStands(const aiBODY* body)
{
    if (!body || body->IsNull())
        return false;
    const PATH_BODY_FLAGS& flags = PathBodyFlags();
    return body->HasStateFlag(flags.stay) || body->HasStateFlag(flags.stop);
}

// Whether the point's link leads somewhere of its own (through a smart
// object or an object).
bool PathHasOwnLink(const navPATH_POINT& point)
{
    const navEDGE_DATA* data = point.EdgeDataOf();
    return data && (!data->smtObjName.IsEmpty() || data->objIndex >= 0);
}

dsSTRID PathHook(const char* name) { return bhvMakeHookId("PATH", name); }

aiBODY* PathBodyOf(const bhvBASE& behaviour)
{
    aiUNIT* unit = behaviour.GetOwner();
    return unit ? unit->GetBody() : nullptr;
}

// --- the default services ---

bool PathApproach(aiUNIT& unit, const m3dV& point, bool mayMove)
{
    if (!mayMove)
        return false;
    if (aiBODY* body = unit.GetBody())
        body->SetMoveTarget(point, 0.0f);
    return true;
}

void PathGiveUp(aiUNIT& unit)
{
    if (aiBODY* body = unit.GetBody())
        body->SendEvent(bhvStandEvent());
}

aiMOVE_RECORD PathMoveFor(aiUNIT& unit, const navPATH& path, dsSTRID type, int32_t start)
{
    aiMOVE_RECORD move;
    move.name = type;
    if (!unit.navAgent)
        return move;
    static const dsSTRID none("NONE");
    const navTRANSPORT_MODE mode = type == none || !type.IsValid()
                                       ? unit.navAgent->FirstUsableMode()
                                       : unit.navAgent->FindMode(path, type.GetStr(), start);
    move.TakeMode(mode);
    return move;
}

bool PathPlanRoute(aiUNIT& unit, const navPATH& path, navPATH& out)
{
    navSYSTEM* system = unit.navAgent ? unit.navAgent->System() : nullptr;
    out.Clear();
    if (!system || path.IsEmpty())
        return false;
    out.Append(path.At(0));
    navPATH leg;
    for (int32_t i = 1; i < path.Count(); ++i) {
        dsVECTOR<uint16_t> to;
        to.Push(uint16_t(path.NodeIdAt(i)));
        if (!navFindWaypointPath(system->Graph(), path.NodeIdAt(i - 1), to, leg))
            return false;
        // A leg that begins where the last one ended adds that point once.
        for (int32_t k = 0; k < leg.Count(); ++k)
            if (k > 0 || leg.NodeIdAt(k) != out.LastNodeId())
                out.Append(leg.At(k));
        // The leg ends at the given waypoint: its stop mark goes with it.
        if (path.IsStopAt(i))
            out.SetStopAt(out.Count() - 1, true);
    }
    return true;
}

float PathHideoutPenalty(aiUNIT& unit, const navNODE& node)
{
    if (!unit.hoAgent)
        return -1.0f;
    // The search marks the node it resolves (0x1 when it finds no hideout,
    // which would block the waypoint): a copy answers.
    navNODE probe(node);
    std::unique_ptr<hoEDGE_HIDEOUT> hideout(unit.hoAgent->ResolveNodeHideout(&probe, 0, 0.0f, false, false));
    if (!hideout)
        return -1.0f;
    navPENALTY_MAP* map = navGetPenaltyMap();
    const float penalty = map ? map->GetNodePenalty(const_cast<navNODE*>(&node)) : 0.0f;
    // A node the danger map holds no entry for has no known danger.
    return penalty >= navDEFAULT_PENALTY ? 0.0f : penalty;
}

bool PathReaches(aiUNIT& unit, int32_t nodeId, float tolerance)
{
    const navNODE* node = navGetNodeById(nodeId);
    if (!node)
        return false;
    if (node->DistanceSqTo(unit.GetPosition()) <= tolerance * tolerance)
        return true;
    if (!unit.navAgent || !unit.navAgent->System())
        return true;
    return unit.navAgent->ReachesNode(nodeId);
}

constexpr bhvPATH_SERVICES kPathDefaults = {&PathApproach,  &PathGiveUp,         &PathMoveFor,
                                            &PathPlanRoute, &PathHideoutPenalty, &PathReaches};
bhvPATH_SERVICES gPathServices = kPathDefaults;

// --- the waits ---

bhvPARAMS& PathDefaultWait(const bhvWAIT_ORDER& order)
{
    static bhvWAIT_PARAMS params;
    params = bhvWAIT_PARAMS();
    params.order = order;
    return params;
}

bhvWAIT_MAKER gWaitMaker = &PathDefaultWait;

}   // namespace

void bhvSetWaitMaker(bhvWAIT_MAKER maker) { gWaitMaker = maker ? maker : &PathDefaultWait; }

bool bhvPushWait(bhvBASE& pusher, const bhvWAIT_ORDER& order, const char* name)
{
    bhvSTACK* stack = pusher.GetStack();
    if (!stack)
        return false;
    bhvPARAMS& params = gWaitMaker(order);
    params.kind = bhvSNS_KIND;
    return stack->PushByParams(params, true, name);
}

void bhvSetPathServices(const bhvPATH_SERVICES& services)
{
    const bhvPATH_SERVICES& defaults = kPathDefaults;
    gPathServices.approach = services.approach ? services.approach : defaults.approach;
    gPathServices.giveUp = services.giveUp ? services.giveUp : defaults.giveUp;
    gPathServices.moveFor = services.moveFor ? services.moveFor : defaults.moveFor;
    gPathServices.planRoute = services.planRoute ? services.planRoute : defaults.planRoute;
    gPathServices.hideoutPenalty = services.hideoutPenalty ? services.hideoutPenalty : defaults.hideoutPenalty;
    gPathServices.reaches = services.reaches ? services.reaches : defaults.reaches;
}

const bhvPATH_SERVICES& bhvGetPathServices() { return gPathServices; }

// --- the parameters ------------------------------------------------------------------------

// --- the behaviour -------------------------------------------------------------------------

bhvPARAMS& bhvPATH::GetDefaultParams()
{
    static bhvPATH_PARAMS params;
    params = bhvPATH_PARAMS();
    return params;
}

void bhvPATH::ApplyParams(const bhvPARAMS& params)
{
    bhvSIMPLE::ApplyParams(params);
    m_pathFlags |= bhvPATH_APPLIED;
    const auto* path = dynamic_cast<const bhvPATH_PARAMS*>(&params);
    aiUNIT* unit = GetOwner();
    if (!path || !unit) {
        Fail();
        return;
    }
    m_useSnsOnBigTurn = path->useSnsOnBigTurn;
    m_move = path->move;
    ownMoveHeld = false;
    m_startIndex = path->startIndex;
    m_type = path->type;
    m_arrival.SetPrecise(path->preciseArrival);
    m_important = path->important;
    m_speed = path->speed;
    m_filter = path->filter;
    // The big-turn angle's cosine (-1 without one: no turn is big).
    const aiBRAIN_DESC* brain = unit->GetBrainDesc();
    m_turnCos = brain ? brain->modifiers.pathAngleBigTurn : -1.0f;
    m_start = unit->GetPosition();
    m_moveSent = false;
    m_inertia = false;
    m_sideSet = false;
    aiSTATE& state = unit->GetState();
    if (path->path.IsEmpty()) {
        Fail();
        return;
    }
    m_path = path->path;
    // Planned anew only where the unit's agent offers a route (it is in a
    // nav system); else walked as given.
    if (path->useNavSystems && unit->navAgent && unit->navAgent->System()) {
        navPATH planned;
        if (!gPathServices.planRoute(*unit, path->path, planned)) {
            Fail();
            return;
        }
        m_path = planned;
    }
    m_path.Prepare();
    m_pathFlags |= bhvPATH_ALWAYS | bhvPATH_FOLLOW;
    if (path->loop)
        m_pathFlags |= bhvPATH_LOOP;
    if (path->shoot) {
        m_pathFlags |= bhvPATH_SHOOTS;
        flags |= bhvSHOOT_ALLOWED | bhvSHOOT_SIDE_OUT;
    }
    if (path->optimizePath && !(state.pathWord & aiPATH_NO_OPTIMIZE))
        m_pathFlags |= bhvPATH_OPTIMIZE;
    // A unit without a class takes the abilities' defaults.
    static const aiBRAIN_DESC kNoClass;
    const aiBRAIN_DESC* desc = unit->GetBrainDesc() ? unit->GetBrainDesc() : &kNoClass;
    if (desc->abilities.useSmartObjects)
        m_pathFlags |= bhvPATH_SMART_OBJECTS;
    if (desc->abilities.useHO)
        m_pathFlags |= bhvPATH_HIDEOUTS;
    if (desc->abilities.useJumpOverHO)
        m_pathFlags |= bhvPATH_JUMP_OVER;
    if (desc->abilities.useRollBetweenHO)
        m_pathFlags |= bhvPATH_ROLL_BETWEEN;
    if (state.pathWord & aiPATH_NO_FILTER)
        m_filter = bhvPATH_FILTER_NEVER;
    else if (state.pathWord & aiPATH_PENALTY_FILTER)
        m_filter = bhvPATH_FILTER_PENALTY;
    state.aimWord &= ~aiAIMWORD_REPLAN;
    m_waypointAction = path->waypointAction;
    m_shootCheck = path->shootCheck || (state.flags & aiFLAG2_REACT_TO_RETICLE) != 0;
    StartTimer(m_shootEnd, path->shootTime);
    m_reachDistance = path->reachDistance;
    m_index = -1;
    m_reach = -1.0f;
    // Nothing is in reach before the first waypoint is planned.
    if (unit->navAgent)
        unit->navAgent->ClearMoveTarget();
    RefreshTarget();
    m_pathFlags |= bhvPATH_RUNNING;
    MainStep();
}

void bhvPATH::OnEnded()
{
    m_path.ClearTemporaryMarks();
    if (aiUNIT* unit = GetOwner())
        unit->GetState().stateWord &= ~aiSTATE_UNIMPORTANT_PATH;
    Complete();
}

void bhvPATH::OnLinkedFailed(int32_t other, int32_t otherKind)
{
    (void)other, (void)otherKind;
    Fail();
}

void bhvPATH::Tick(float dt) { m_clock += double(dt); }

void bhvPATH::Activate()
{
    aiUNIT* unit = GetOwner();
    if (IsRunning()) {
        m_pathFlags |= bhvPATH_MOVER_STOP;
        if (unit && unit->hoAgent)
            unit->hoAgent->CancelLeave();
    } else {
        bhvSIMPLE::Activate();
    }
    if (m_pathFlags & bhvPATH_APPLIED) {
        PlanStep();
        m_pathFlags &= ~bhvPATH_APPLIED;
    }
    if (unit) {
        unit->GetState().aimWord |= aiAIMWORD_PATH_ACTIVE;
        m_side = unit->GetState().forward;
        if (!PathNormalise(m_side))
            m_side = {0.0f, 0.0f, 1.0f};
    }
}

void bhvPATH::Deactivate()
{
    DropMoveRequest(*this);
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    // The next behaviour learns where the path stood (the cover behaviour
    // takes the body's hideout there for that node).
    if (bhvSTACK* stack = GetStack(); stack && m_index >= 0 && m_index < m_path.Count())
        stack->SetPendingRequest(new bhvHO_REQUEST(m_path.NodeIdAt(m_index),
                                                   unit->hoAgent ? unit->hoAgent->CurrentHideout() : hoEDGE_REF()));
    unit->GetState().aimWord &= ~aiAIMWORD_PATH_ACTIVE;
}

void bhvPATH::OnTop()
{
    DropMoveRequest(*this);
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    aiSTATE& state = unit->GetState();
    if (!m_important)
        state.stateWord |= aiSTATE_UNIMPORTANT_PATH;
    // Behaviours above may have walked the unit elsewhere: its target is
    // this path's waypoint again.
    TellAgentTarget();
    const bool replan = (state.aimWord & aiAIMWORD_REPLAN) != 0;
    state.aimWord &= ~aiAIMWORD_REPLAN;
    if ((m_pathFlags & (bhvPATH_ACTION_DONE | bhvPATH_SHOOT_WAIT)) || replan)
        PlanStep();
}

void bhvPATH::NoticeWounded(float amount)
{
    if (m_pathFlags & bhvPATH_SECOND)
        return;
    TopSignalB();
    bhvFireHookFloat(*this, HookNoticeWounded(), amount, true);
}

void bhvPATH::TopSignalF(float time)
{
    if (m_pathFlags & bhvPATH_SECOND)
        return;
    TopSignalB();
    aiUNIT* unit = GetOwner();
    if (!unit || time < 1.0f || !(m_pathFlags & bhvPATH_FOLLOW) || m_index < 0 || m_index >= m_path.Count())
        return;
    aiBODY* body = PathBodyOf(*this);
    const float tolerance = std::max(body ? body->BodyRadius() : 0.5f, 0.5f);
    if (!gPathServices.reaches(*unit, m_path.NodeIdAt(m_index), tolerance))
        Fail();
}

bool bhvPATH::TopQuery(int32_t value)
{
    (void)value;
    return FinishNearEnemy(*this, m_reachDistance);
}

bool bhvPATH::GetTargetPos(m3dV& out) const
{
    if ((m_pathFlags & bhvPATH_LOOP) || m_path.IsEmpty())
        return false;
    m_path.GetCenterAt(m_path.Count() - 1, out);
    return true;
}

const char* bhvPATH::KindName() const
{
    if (!IsRunning())
        return bhvKindName(kind);
    std::snprintf(m_kindName, sizeof m_kindName, "%s [*]", bhvKindName(kind));
    return m_kindName;
}

dsSTRID bhvPATH::HookNoticeWounded() const { return PathHook("NoticeWounded"); }
dsSTRID bhvPATH::HookGoalBlocked() const { return PathHook("GoalBlocked"); }
dsSTRID bhvPATH::HookStuck() const { return PathHook("Stuck"); }
dsSTRID bhvPATH::HookTimer() const { return PathHook("Timer"); }
dsSTRID bhvPATH::HookNoticeGrenade() const { return PathHook("NoticeGrenade"); }
dsSTRID bhvPATH::HookNoticeBonfire() const { return PathHook("NoticeBonfire"); }
dsSTRID bhvPATH::HookNoticeTimedBomb() const { return PathHook("NoticeTimedBomb"); }

// --- the frame -----------------------------------------------------------------------------

[[gnu::always_inline]] inline bool bhvPATH::LateSteps(aiUNIT* unit)
{
    LateLayerStep(unit, MayMove());
    if (!IsOpen() || !unit)
        return false;
    aiSTATE& state = unit->GetState();
    if (aiBODY* body = unit->GetBody(); body && body->HasStateFlag(PathBodyFlags().stop)) {
        StandStill(*this);
        if (state.stateWord & aiSTATE_IN_REACH)
            m_approachAccepted = true;
    }
    // A walk under way (not running) has no main step to take.
    if (IsRunning() && (!MainStep() || !IsOpen()))
        return false;
    if (m_useSnsOnBigTurn && (state.stateWord & aiSTATE_TURNED)) {
        state.stateWord &= ~aiSTATE_TURNED;
        bhvWAIT_ORDER pause;
        pause.time = m3dSharedRand().NextFloatRange(kPathTurnPauseMin, kPathTurnPauseMax);
        bhvPushWait(*this, pause, nullptr);
        return false;
    }
    // A precise end and a big turn are arrived at standing.
    if (m_arrival.ArrivesStanding()) {
        if (ArrivalTest())
            return false;
    } else if (state.stateWord & aiSTATE_IN_REACH) {
        PlanStep();
        return false;
    }
    return true;
}

void bhvPATH::UpdateC() { LateSteps(GetOwner()); }

void bhvPATH::UpdateLate() { RunUpdateLate(GetOwner()); }

[[gnu::always_inline]] inline void bhvPATH::RunUpdateLate(aiUNIT* unit)
{
    if (!LateSteps(unit))
        return;
    aiSTATE& state = unit->GetState();
    // The next-waypoint step, which leaves the arrival mark as it is, waits
    // while an arrival is pending.
    if ((m_pathFlags & bhvPATH_ARRIVAL_PENDING) || NextWaypointStep())
        return;
    if (!(m_pathFlags & bhvPATH_LOOP) && m_path.IsBlockedAt(m_index)) {
        if (ReplanAround())
            return;
    }
    // Read whole: the agent's frame stored the word just before.
    if (aiWholeWord(state.stateWord) & aiSTATE_STUCK)
        StuckCheck();
}

bool bhvPATH::ReplanAround()
{
    aiUNIT* unit = GetOwner();
    navSYSTEM* system = unit && unit->navAgent ? unit->navAgent->System() : nullptr;
    if (!system || m_index < 0)
        return false;
    int32_t ahead = m_index;
    while (ahead < m_path.Count() && m_path.IsBlockedAt(ahead))
        ++ahead;
    const int32_t local = ahead < m_path.Count() ? system->Graph().FindById(m_path.NodeIdAt(ahead)) : -1;
    if (local < 0)
        return false;
    navPATH route;
    if (!FindRouteFromLast(*unit, *system, local, route))
        return false;
    TakeRoute(route, ahead + 1);
    PlanStep();
    return true;
}

bool bhvPATH::FindRouteFromLast(const aiUNIT& unit, navSYSTEM& system, int32_t target, navPATH& route) const
{
    m3dMATR at;
    at.SetTranslation(unit.GetPosition().x, unit.GetPosition().y, unit.GetPosition().z);
    navQUERY query(aiQueryOwner(&unit));
    if (m_index > 0)
        query.startNodeId = int16_t(m_path.NodeIdAt(m_index - 1));
    else
        query.startMatrixSource = &at;
    query.targetNodeId = int16_t(target);
    return query.FindPath(system, route) && !route.IsEmpty();
}

void bhvPATH::TakeRoute(navPATH& route, int32_t keepFrom)
{
    for (int32_t i = keepFrom; i < m_path.Count(); ++i)
        route.Append(m_path.At(i));
    m_path.ClearTemporaryMarks();
    m_path = route;
    m_path.Prepare();
    m_index = -1;
    m_lastNode = -1;
    m_startIndex = -1;
}

void bhvPATH::TellAgentTarget() const
{
    aiUNIT* unit = GetOwner();
    if (unit && unit->navAgent && m_reach > 0.0f && m_index >= 0 && m_index < m_path.Count())
        unit->navAgent->SetMoveTarget(m_target, m_reach, true);
}

bool bhvPATH::MainStep()
{
    if (!IsRunning())
        return true;
    if (m_pathFlags & bhvPATH_APPLIED)
        return false;
    if (!(ExitInProgress() ? ExitStep() : ArrivalStep()))
        return false;
    ResumeStep();
    return true;
}

bool bhvPATH::ArrivalStep()
{
    m_pathFlags &= ~bhvPATH_RUNNING;
    if (m_pathFlags & bhvPATH_ARRIVAL_PENDING) {
        m_pathFlags &= ~bhvPATH_ARRIVAL_PENDING;
        PlanStep();
    }
    m_pathFlags |= bhvPATH_RUNNING;
    return IsOpen() && !HideoutExitStarts();
}

bool bhvPATH::HideoutExitStarts()
{
    aiUNIT* unit = GetOwner();
    if (!unit || m_exitState != bhvPATH_EXIT_NONE || !(m_pathFlags & bhvPATH_HIDEOUTS) || !unit->hoAgent)
        return false;
    const aiHO_AGENT& agent = *unit->hoAgent;
    const aiCOVER_REQUEST* request = aiActiveCoverRequest(unit);
    const bool busy = !request || request->IsBusy() || (unit->GetState().stateWord & aiSTATE_BODY_FALLING);
    if (m_index >= 0 && m_index < m_path.Count() && agent.CanUseNode(NodeAt(m_index))) {
        if (m_nextState != 0 && m_index + 1 < m_path.Count())
            m_pathFlags |= bhvPATH_ARRIVAL_PENDING;
        if (busy)
            return false;
    } else if (busy || !agent.IsInHideout()) {
        return false;
    }
    m_exitState = bhvPATH_EXIT_CHOOSING;
    return true;
}

int32_t bhvPATH::ChooseExit()
{
    aiUNIT* unit = GetOwner();
    const aiBODY* body = PathBodyOf(*this);
    const float radius = body ? body->BodyRadius() : 0.5f;
    const m3dV place = unit->GetPosition() + unit->GetState().up * (radius - 0.5f);
    // The exit heads past the waypoints whose nodes still hold the unit's
    // place (and lead nowhere of their own).
    int32_t exit = std::max(m_index, 0);
    while (exit + 1 < m_path.Count()) {
        const navNODE* next = NodeAt(exit + 1);
        if (!next || !aiReachesNodeAcrossFloor(*unit, place, *next) || PathHasOwnLink(m_path.At(exit + 1)))
            break;
        ++exit;
    }
    m_exitIndex = exit;
    const aiCOVER_REQUEST* request = aiActiveCoverRequest(unit);
    if (!request || !request->WantsOutOfCover())
        return bhvPATH_EXIT_DONE;
    m3dV out = request->CoverDirection();
    m3dV way = PointAt(exit) - request->CoverPosition();
    if (!PathNormalise(out) || !PathNormalise(way))
        return bhvPATH_EXIT_DONE;
    const float along = m3dV::Dot(out, way);
    if (along < -kPathExitAlong)
        return bhvPATH_EXIT_TURN;
    if (along < kPathExitAlong)
        return bhvPATH_EXIT_DONE;
    const bool standing = request->IsStanding();
    switch (request->CoverSide()) {
    case aiCOVER_SIDE_RIGHT: return standing ? bhvPATH_EXIT_RIGHT_STAY : bhvPATH_EXIT_RIGHT_SIT;
    case aiCOVER_SIDE_LEFT: return standing ? bhvPATH_EXIT_LEFT_STAY : bhvPATH_EXIT_LEFT_SIT;
    default: return bhvPATH_EXIT_DONE;
    }
}

bool bhvPATH::ExitStep()
{
    aiUNIT* unit = GetOwner();
    aiBODY* body = PathBodyOf(*this);
    if (!unit)
        return false;
    const PATH_BODY_FLAGS& bodyFlags = PathBodyFlags();
    const bool moving = body && body->HasStateFlag(bodyFlags.special);
    const bool ended = body && body->HasStateFlag(bodyFlags.specialEnd);
    if (moving && !ended) {
        m_exitState = bhvPATH_EXIT_RUNNING;
        return false;
    }
    if (m_exitState == bhvPATH_EXIT_RUNNING) {
        m_exitState = bhvPATH_EXIT_DONE;
        return true;
    }
    if (m_exitState == bhvPATH_EXIT_CHOOSING)
        m_exitState = ChooseExit();
    switch (m_exitState) {
    case bhvPATH_EXIT_LEFT_SIT:
    case bhvPATH_EXIT_LEFT_STAY:
    case bhvPATH_EXIT_RIGHT_SIT:
    case bhvPATH_EXIT_RIGHT_STAY: {
        static const dsSTRID names[] = {dsSTRID("ho_exit_left_sit"), dsSTRID("ho_exit_left_stay"),
                                        dsSTRID("ho_exit_right_sit"), dsSTRID("ho_exit_right_stay")};
        if (body)
            body->SendEvent(names[m_exitState - bhvPATH_EXIT_LEFT_SIT]);
        // The exit runs while the body shows its move; a body that takes no
        // exit move shows none, and the walk starts on the next frame.
        m_exitState = bhvPATH_EXIT_RUNNING;
        return false;
    }
    case bhvPATH_EXIT_TURN:
        if (aiIsAskedOutOfCover(unit)) {
            const int32_t mode = EvaluateAimMode((m_pathFlags & bhvPATH_SHOOTS) ? 1 : 0, *this);
            if (body)
                body->SetAimTarget(mode != 0 ? unit->GetAimPoint() : unit->GetLookPoint());
            return false;
        }
        m_exitState = bhvPATH_EXIT_DONE;
        return true;
    default: m_exitState = bhvPATH_EXIT_DONE; return true;
    }
}

void bhvPATH::ResumeStep()
{
    if (!IsRunning())
        return;
    m_pathFlags &= ~(bhvPATH_RUNNING | bhvPATH_SECOND);
    RebuildMove();
    if (m_pathFlags & bhvPATH_ARRIVAL_PENDING) {
        m_pathFlags &= ~bhvPATH_ARRIVAL_PENDING;
        PlanStep();
    }
    if (m_pathFlags & bhvPATH_MOVER_STOP) {
        m_pathFlags &= ~bhvPATH_MOVER_STOP;
        TopSignalB();
        if (aiUNIT* unit = GetOwner(); unit && unit->hoAgent)
            unit->hoAgent->UpdateHideout();
    }
}

void bhvPATH::RebuildMove()
{
    m_rebuildPending = false;
    m_startIndex = std::max(m_index, 0);
    if (aiUNIT* unit = GetOwner()) {
        m_move = gPathServices.moveFor(*unit, m_path, m_type, m_startIndex);
        ownMoveHeld = false;
    }
}

void bhvPATH::RefreshTarget()
{
    if (m_index >= 0 && m_index < m_path.Count()) {
        m_target = PointAt(m_index);
        TellAgentTarget();
    }
    TurnCheck();
}

void bhvPATH::TurnCheck()
{
    InertiaCheck();
    m_arrival.SetTurnMark(false);
    aiUNIT* unit = GetOwner();
    // Without a big-turn angle (a threshold of -1) no turn is big.
    if (!unit || m_turnCos <= -1.0f || m_index < 0 || m_index >= m_path.Count())
        return;
    int32_t next = m_index + 1;
    if (next >= m_path.Count()) {
        if (!(m_pathFlags & bhvPATH_LOOP))
            return;
        next = 0;
    }
    // RefreshTarget has just made the target the current waypoint's point.
    const m3dV at = m_target;
    m3dV in = at - unit->GetPosition();
    m3dV out = PointAt(next) - at;
    if (in.LengthSq() <= 1e-12f || out.LengthSq() <= 1e-12f || !PathNormalise(in) || !PathNormalise(out))
        return;
    m_arrival.SetTurnMark(m3dV::Dot(in, out) < m_turnCos);
}

void bhvPATH::InertiaCheck()
{
    aiUNIT* unit = GetOwner();
    const aiBODY* body = PathBodyOf(*this);
    if (m_moveSent || !unit || !body || body->IsNull() || PathBodyStands(body))
        return;
    const PATH_BODY_FLAGS& bodyFlags = PathBodyFlags();
    if (body->HasStateFlag(bodyFlags.special) || body->HasStateFlag(bodyFlags.specialEnd)) {
        m_inertia = false;
        m_moveSent = true;
        return;
    }
    if (m_index < 0 || m_index >= m_path.Count())
        return;
    m3dV back = m_start - unit->GetPosition();
    m3dV ahead = PointAt(m_index) - unit->GetPosition();
    if (PathNormalise(back) && PathNormalise(ahead) && m3dV::Dot(back, ahead) < m_turnCos)
        m_inertia = true;
}

const navNODE* bhvPATH::NodeAt(int32_t index) const
{
    if (index < 0 || index >= m_path.Count())
        return nullptr;
    // A point of no waypoint (a position: an evade point, a smart-object
    // entry) is walked to as its own node.
    const int32_t id = m_path.NodeIdAt(index);
    return id < 0 ? &m_path.At(index).node : navGetNodeById(id);
}

m3dV bhvPATH::PointAt(int32_t index) const
{
    m3dV point = {0.0f, 0.0f, 0.0f};
    if (const navNODE* node = NodeAt(index))
        node->GetCenter(point);
    else if (index >= 0 && index < m_path.Count())
        m_path.GetCenterAt(index, point);
    return point;
}

bool bhvPATH::ArrivalTest()
{
    aiUNIT* unit = GetOwner();
    aiBODY* body = PathBodyOf(*this);
    if (!unit)
        return false;
    const aiSTATE& state = unit->GetState();
    if (state.stateWord & aiSTATE_BODY_FALLING)
        return false;
    // A unit without a body stands once it is in reach.
    const bool bodiless = !body || body->IsNull();
    const bool standing = bodiless ? (state.stateWord & aiSTATE_IN_REACH) != 0 : PathBodyStands(body);
    if (!standing) {
        m_wasMoving = true;
        return false;
    }
    if (!(m_wasMoving || bodiless) || (state.combatWord & kPathCombatHold))
        return false;
    const float slack = std::max(kPathArrivalSlack, unit->GetSpeed());
    if (aiDistanceSqTo(*unit, m_target) > slack * slack)
        return false;
    m_wasMoving = false;
    PlanStep();
    return true;
}

[[gnu::always_inline]] inline bool bhvPATH::NextWaypointStep()
{
    if (m_rebuildPending && !TimerRuns(m_rebuildEnd))
        RebuildMove();
    if (m_nextState == 1) {
        if (TimerRuns(m_nextEnd))
            return false;
        m_nextState = 2;
    }
    if (m_nextState != 2)
        return false;
    switch (NextWaypointCheck()) {
    case 2:
        m_pathFlags |= bhvPATH_HANDING_OVER;
        PlanStep();
        m_pathFlags &= ~bhvPATH_HANDING_OVER;
        return true;
    case 1:
        m_nextState = 1;
        StartTimer(m_nextEnd, kPathNextWait);
        return false;
    default: m_nextState = 0; return false;
    }
}

int32_t bhvPATH::NextWaypointCheck() const
{
    aiUNIT* unit = GetOwner();
    if (!unit)
        return 0;
    if (unit->GetState().conditionFlags & kPathShootingHold)
        return 1;
    const int32_t next = m_index + 1;
    if (m_path.IsStopAt(m_index) || (next >= m_path.Count() && !(m_pathFlags & bhvPATH_LOOP)))
        return 0;
    const navNODE* node = NodeAt(next < m_path.Count() ? next : 0);
    if (!node)
        return 0;
    // The unit already stands where the next waypoint is: within its reach
    // across the floor (its centre stands above the floor the feet are on).
    aiBODY* body = PathBodyOf(*this);
    const float radius = body ? body->BodyRadius() : 0.5f;
    const m3dV at = unit->GetPosition() + unit->GetState().up * (radius - 0.5f);
    return aiReachesNodeAcrossFloor(*unit, at, *node) ? 2 : 1;
}

bool bhvPATH::Advance()
{
    aiUNIT* unit = GetOwner();
    if (m_pathFlags & bhvPATH_SHOOT_WAIT) {
        m_pathFlags &= ~bhvPATH_SHOOT_WAIT;
        if (m_pathFlags & bhvPATH_ENDED_WAITING) {
            Finish();
            return false;
        }
    } else if (m_pathFlags & bhvPATH_ACTION_DONE) {
        m_pathFlags &= ~bhvPATH_ACTION_DONE;
        return true;
    }
    // A transition's crossing reached (a point of another nav system whose
    // own edge data names that system) puts the unit in that system: the
    // rest of the walk and its searches are there.
    if (unit && m_index >= 0 && m_index < m_path.Count()) {
        const navPATH_POINT& point = m_path.At(m_index);
        const navEDGE_DATA* crossing = point.GetOwnEdgeData();
        if (point.nsId >= 0 && crossing && crossing->objIndex == point.nsId &&
            (!unit->navAgent || unit->navAgent->System() != navGetSystemById(point.nsId)))
            aiEnterNavSystem(*unit, point.nsId);
    }
    // A stop waypoint reached ends the walk there.
    if (m_path.IsStopAt(m_index)) {
        Finish();
        return false;
    }
    ++m_index;
    m_arrival.SetLastSegment(false);
    if (unit)
        unit->GetState().stateWord &= ~aiSTATE_IN_REACH;
    RefreshTarget();
    m_nextState = (m_pathFlags & bhvPATH_OPTIMIZE) ? 2 : 0;
    if (m_index < m_path.Count()) {
        // The walk ends at the last waypoint (without loop) or at a stop
        // waypoint: the unit arrives there standing.
        m_arrival.SetLastSegment(m_path.IsStopAt(m_index) ||
                                 (!(m_pathFlags & bhvPATH_LOOP) && m_index == m_path.Count() - 1));
        if (!(m_pathFlags & (bhvPATH_LOOP | bhvPATH_SECOND)) && m_index > 0)
            m_path.SetPassed(m_index - 1, true);
        return true;
    }
    if (m_pathFlags & bhvPATH_LOOP) {
        m_index = 0;
        RefreshTarget();
        if (m_startIndex >= 0)
            m_startIndex = 0;
        return true;
    }
    if (!unit || (unit->GetState().combatWord & aiCOMBAT_START)) {
        Finish();
        return false;
    }
    bhvWAIT_ORDER wait;
    wait.end = bhvWAIT_END_COMBAT;
    if (bhvPushWait(*this, wait, "@Wait_Shoot_Allow_Move@"))
        m_pathFlags |= bhvPATH_SHOOT_WAIT;
    m_pathFlags |= bhvPATH_ENDED_WAITING;
    m_index = m_path.Count() - 1;
    return false;
}

bool bhvPATH::PlanStep()
{
    if (IsRunning()) {
        m_pathFlags |= bhvPATH_ARRIVAL_PENDING;
        return true;
    }
    aiUNIT* unit = GetOwner();
    if (!unit)
        return false;
    if (!Advance())
        return false;
    if (m_startIndex < m_index) {
        if (m_pathFlags & bhvPATH_HANDING_OVER) {
            m_rebuildPending = true;
            StartTimer(m_rebuildEnd, kPathRebuildDelay);
            if (m_index > 0)
                m_startIndex = m_index - 1;
        } else {
            RebuildMove();
        }
    }
    const navNODE* node = NodeAt(m_index);
    if (!node || (node->flags & navNODE_DELETED)) {
        Fail();
        return false;
    }
    node->GetCenter(m_target);
    m_avoiding = false;
    const float own = m_path.ValueAt(m_index);
    m_approach = own > 0.0f ? own : -1.0f;
    float reach = m_approach;
    if (reach <= 0.0f)
        node->GetReachRadius(reach);
    m_reach = reach;
    TellAgentTarget();
    const int32_t nodeId = m_path.NodeIdAt(m_index);
    const bool fresh = nodeId != m_lastNode;
    m_lastNode = nodeId;
    DropMoveRequest(*this);
    if (fresh) {
        const int32_t link = HideoutLinkStep(*node);
        if (link == bhvPATH_LINK_AGAIN)
            return IsOpen() && PlanStep();
        if (link == bhvPATH_LINK_ACTED)
            return true;
    }
    if (fresh && m_waypointAction && SmartObjectStep())
        return true;
    if (fresh && (m_pathFlags & bhvPATH_HIDEOUTS) && HideoutStep(*node))
        return true;
    m_approachAccepted = false;
    m_linkRoutes = 0;
    return gPathServices.approach(*unit, m_target, MayMove());
}

int32_t bhvPATH::HideoutLinkStep(const navNODE& node)
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    const navEDGE_DATA* link = m_index > 0 ? m_path.EdgeDataAt(m_index) : nullptr;
    if (!unit || !stack || !link || !(link->flags & (navEDGE_LINK_GROUP | navEDGE_CONTACT)))
        return bhvPATH_LINK_NONE;
    const bool jump = (link->flags & navEDGE_LINK_GROUP) != 0;
    if (!(m_pathFlags & (jump ? bhvPATH_JUMP_OVER : bhvPATH_ROLL_BETWEEN))) {
        // Covers that face each other are crossed only by a jump; covers
        // side by side are walked between.
        if (!jump)
            return bhvPATH_LINK_NONE;
        Fail();
        return bhvPATH_LINK_ACTED;
    }
    if (!unit->hoAgent || !unit->hoAgent->IsInHideout() || !(unit->GetState().combatWord & aiCOMBAT_START))
        return bhvPATH_LINK_NONE;
    if (m_filter == bhvPATH_FILTER_PENALTY && gPathServices.hideoutPenalty(*unit, node) > bhvPATH_PENALTY_WAIT) {
        if (m_linkRoutes < bhvPATH_LINK_ROUTES && RouteAroundLink()) {
            ++m_linkRoutes;
            return bhvPATH_LINK_AGAIN;
        }
        Fail();
        return bhvPATH_LINK_ACTED;
    }
    // The move starts from the unit's cover (its hideout agent's current
    // one, which the move takes itself).
    bhvHO_SPEC_MOVE_PARAMS params;
    params.startNode = int16_t(m_path.NodeIdAt(m_index - 1));
    params.targetNode = int16_t(m_path.NodeIdAt(m_index));
    params.toHideout = gPathServices.hideoutPenalty(*unit, node) >= 0.0f;
    params.moveKind = jump ? 1 : 2;
    params.approach = m_move;
    params.AddLinkedId(id);
    if (!stack->PushByParams(params, true, nullptr)) {
        Fail();
        return bhvPATH_LINK_ACTED;
    }
    // The walk goes on from this waypoint once the move has ended (OnTop).
    m_pathFlags |= bhvPATH_ACTION_DONE;
    return bhvPATH_LINK_ACTED;
}

bool bhvPATH::RouteAroundLink()
{
    aiUNIT* unit = GetOwner();
    navSYSTEM* system = unit && unit->navAgent ? unit->navAgent->System() : nullptr;
    if (!system || m_index < 0 || m_index + 1 >= m_path.Count())
        return false;
    const int32_t local = system->Graph().FindById(m_path.NodeIdAt(m_index + 1));
    if (local < 0)
        return false;
    // The links into and out of the waypoint are shut while the search runs.
    navEDGE* shut[2] = {m_path.At(m_index).EdgeOf(), m_path.At(m_index + 1).EdgeOf()};
    uint16_t words[2] = {0, 0};
    for (int32_t i = 0; i < 2; ++i)
        if (shut[i]) {
            words[i] = shut[i]->word;
            shut[i]->word = uint16_t((shut[i]->word & ~navEDGE_OPEN) | navEDGE_BLOCKED);
        }
    navPATH route;
    const bool found = FindRouteFromLast(*unit, *system, local, route);
    for (int32_t i = 0; i < 2; ++i)
        if (shut[i])
            shut[i]->word = words[i];
    if (!found)
        return false;
    TakeRoute(route, m_index + 2);
    return true;
}

bool bhvPATH::SmartObjectStep()
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    const navEDGE_DATA* link = m_path.EdgeDataAt(m_index);
    if (!unit || !stack || !link || link->smtObjName.IsEmpty() || !(m_pathFlags & bhvPATH_SMART_OBJECTS))
        return false;
    // The same waypoint is planned again once the wait or the use has
    // ended (OnTop); the use then is not asked again.
    m_pathFlags |= bhvPATH_ACTION_DONE;
    if (!(unit->GetState().combatWord & aiCOMBAT_START)) {
        bhvWAIT_ORDER wait;
        wait.end = bhvWAIT_END_COMBAT;
        if (!bhvPushWait(*this, wait, "@Wait_Shoot_Allow_Move@")) {
            m_pathFlags &= ~bhvPATH_ACTION_DONE;
            return false;
        }
        m_lastNode = -1;
        return true;
    }
    bhvMAJOR_SMART_PARAMS params;
    params.smtName = link->smtObjName;
    params.typeSpeed = m_type;
    params.AddLinkedId(id);
    if (!stack->PushByParams(params, true, nullptr)) {
        m_pathFlags &= ~bhvPATH_ACTION_DONE;
        Fail();
    }
    return true;
}

bool bhvPATH::HideoutStep(const navNODE& node)
{
    aiUNIT* unit = GetOwner();
    if (!unit || m_filter == bhvPATH_FILTER_NEVER)
        return false;
    const float penalty = gPathServices.hideoutPenalty(*unit, node);
    if (penalty < 0.0f)
        return false;
    if (penalty <= bhvPATH_PENALTY_WAIT)
        return HideoutStretchStep();
    bhvWAIT_ORDER wait;
    wait.end = bhvWAIT_END_PENALTY;
    wait.useStandPoint = true;
    // The hideout's shoot point (the agent's place point; the waypoint's
    // centre where it places none).
    node.GetCenter(wait.standPoint);
    if (unit->hoAgent)
        unit->hoAgent->PlacePoint(wait.standPoint, &node, 1);
    if (!bhvPushWait(*this, wait, "@Wait_Penalty_Check@"))
        return false;
    // The same waypoint is planned again once the wait ends (OnTop).
    m_pathFlags |= bhvPATH_ACTION_DONE;
    m_lastNode = -1;
    return true;
}

bool bhvPATH::HideoutStretchStep()
{
    aiUNIT* unit = GetOwner();
    bhvSTACK* stack = GetStack();
    aiHO_AGENT* agent = unit ? unit->hoAgent.get() : nullptr;
    if (!stack || !agent || !agent->IsInHideout())
        return false;
    int32_t last = m_index;
    while (last + 1 < m_path.Count()) {
        const navNODE* next = NodeAt(last + 1);
        if (!next || gPathServices.hideoutPenalty(*unit, *next) < 0.0f)
            break;
        ++last;
    }
    // A lone hideout is walked to like any waypoint.
    if (last == m_index)
        return false;
    bhvHO_PATH_PARAMS params;
    for (int32_t i = m_index; i <= last; ++i)
        params.hideoutIds.Push(m_path.NodeIdAt(i));
    params.coverPath = agent->CurrentHideout();
    params.AddLinkedId(id);
    if (!stack->PushByParams(params, true, nullptr))
        return false;
    // The stretch is the hideout path's: the plan after it goes on from
    // its last waypoint.
    m_index = last;
    m_lastNode = m_path.NodeIdAt(last);
    RefreshTarget();
    return true;
}

void bhvPATH::StuckCheck()
{
    aiUNIT* unit = GetOwner();
    if (!unit)
        return;
    aiSTATE& state = unit->GetState();
    if (state.blockerId == -1 && ((state.pathWord & aiPATH_NO_STUCK_WAIT) || !m_important)) {
        gPathServices.giveUp(*unit);
        Fail();
        return;
    }
    if (!m_important) {
        gPathServices.giveUp(*unit);
        Finish();
        return;
    }
    if (TimerRuns(m_stuckEnd)) {
        gPathServices.giveUp(*unit);
        return;
    }
    StartTimer(m_stuckEnd, bhvPATH_STUCK_PERIOD);
    bhvWAIT_ORDER wait;
    wait.end = bhvWAIT_END_NO_BLOCKER;
    wait.time = state.timeStuckWait;
    if (!bhvPushWait(*this, wait, "@Stuck_Wait@")) {
        gPathServices.giveUp(*unit);
        Fail();
        return;
    }
    gPathServices.giveUp(*unit);
    state.stateWord |= aiSTATE_STUCK_WAIT;
    NoticeStuck();
}

void bhvPATH::FillShootRequest(aiSHOOT_REQUEST& request)
{
    bhvSIMPLE::FillShootRequest(request);
    aiUNIT* unit = GetOwner();
    if (!unit || m_index < 0 || m_index >= m_path.Count() || !m_arrival.ArrivesStanding())
        return;
    if (aiDistanceSqTo(*unit, PointAt(m_index)) < kPathNearTargetSq)
        request.nearTarget = true;
}

void bhvPATH::PoseStep() { RunPoseStep(GetOwner(), shootingPhase); }

[[gnu::always_inline]] inline void bhvPATH::RunPoseStep(aiUNIT* unit, int32_t phase)
{
    if (IsRunning() || !unit || ExitInProgress())
        return;
    // Asked out of cover, the unit sends its body out first (again every
    // 2 s; at once on the next frame while no hideout holds it yet).
    if (aiIsAskedOutOfCover(unit)) {
        if (!TimerRuns(m_moverEnd)) {
            if (unit->hoAgent)
                unit->hoAgent->SendLeaveEvent();
            StartTimer(m_moverEnd, kPathMoverPeriod);
        } else if (unit->hoAgent && !unit->hoAgent->IsInHideout()) {
            StartTimer(m_moverEnd, kPathLeaveAgain);
        }
        return;
    }
    aiBODY* body = unit->GetBody();
    StartTimer(m_moverEnd, kPathMoverPeriod);
    const bool standing = PathBodyStands(body);
    // The first frame the body stands after walking sends nothing.
    if (standing && m_wasMoving && !m_standSkip) {
        m_standSkip = true;
        m_inertia = false;
        return;
    }
    m_standSkip = false;
    if (standing)
        m_inertia = false;
    if (m_inertia && body) {
        static const dsSTRID inertia("move_floor__inertia_forced");
        body->SendEvent(inertia);
        return;
    }
    if (unit->GetState().combatWord & kPathCombatHold) {
        StandStill(*this);
    } else if (!m_approachAccepted && m_index >= 0) {
        const bool asked = m_arrival.ArrivesStanding();
        bool run = asked;
        bhv_steps::SendOwnMoveTo(*this, body, m_move, MoveGoal(), run);
        m_moveSent = true;
        // A move without arrival events cannot stop precisely.
        if (asked && !run) {
            m_arrival.SetPrecise(false);
            m_arrival.SetTurnMark(false);
        }
    }
    bhv_steps::ApplyAimModeTo(
        unit, body, bhv_steps::EvaluateAimModeInPhase(unit, (m_pathFlags & bhvPATH_SHOOTS) ? 1 : 0, phase, *this));
}

void bhvPATH::Update() { RunUpdate(GetOwner()); }

[[gnu::always_inline]] inline void bhvPATH::RunUpdate(aiUNIT* unit)
{
    ShootStep();
    RunLookStep(unit);
    // The shoot step has just set the shooting phase to 1.
    if (bhv_steps::CanPoseUnit(unit))
        RunPoseStep(unit, 1);
}

bool bhvPATH::UpdateSteadyFrame(bhvSTACK& stack)
{
    aiUNIT* unit = GetOwner();
    // Without a unit the base's frame (the same halves): below, the steps
    // inline here know the unit is there and do not test it again.
    if (!unit)
        return bhvBASE::UpdateSteadyFrame(stack);
    // The late half starts from the navigation agent's target: its line is
    // fetched while the first half runs.
    if (const aiNAV_AGENT* agent = unit->navAgent.get())
        __builtin_prefetch(&agent->MoveTarget());
    if (IsOpen())
        RunUpdate(unit);
    if (!stack.StillSteady())
        return false;
    stack.DropLookTarget();
    if (IsOpen())
        RunUpdateLate(unit);
    return true;
}

void bhvPATH::ShootStep()
{
    // The path keeps the simple layer's gate, whose first test is this
    // flag: a walk that may not shoot has its gate shut without a call.
    if (flags & bhvSHOOT_ALLOWED) {
        bhvSIMPLE::ShootStep();
    } else {
        flags = (flags & ~bhvSHOOT_RESULT_MASK) | bhvSHOOT_GATE_SHUT;
        shootingPhase = 1;
    }
    if (m_shootCheck)
        ShootCheck();
}

void bhvPATH::ShootCheck()
{
    aiUNIT* unit = GetOwner();
    if (!unit || TimeLeft(m_shootEnd) > kPathShootCheckTime || unit->GetState().enemy.distance > m_reachDistance)
        return;
    const wpnUSER_BASE& user = bhvWeaponUserOf(*this);
    if (user.HasNoWeapons())
        return;
    const aiDANGER_LIST* dangers = aiGetDangerList();
    const bool dangerListed = dangers && (!dangers->GetGrenades().IsEmpty() || !dangers->GetFires().IsEmpty() ||
                                          !dangers->GetBombs().IsEmpty());
    if (dangerListed || user.MayStartShot())
        FinishAndMarkHlb(*this, bhvHLB_MARK_A);
}

void bhvPATH::LookStep() { RunLookStep(GetOwner()); }

[[gnu::always_inline]] inline void bhvPATH::RunLookStep(aiUNIT* unit)
{
    if (!unit || m_index < 0)
        return;
    aiSTATE& state = unit->GetState();
    // Without a target to follow, a blocker to walk round or one walked
    // round until now, the goal stays where it is.
    const bool follow = (state.pathWord & aiPATH_FOLLOW_TARGET) != 0;
    if (follow || m_avoiding || state.blockerId != -1) {
        const m3dV before = MoveGoal();
        if (follow)
            RefreshTarget();
        m_avoiding = AvoidBlocker(m_target, m_steer);
        if (m_avoiding)
            AskBlockerAside();
        // A goal that moved is a new move.
        if ((MoveGoal() - before).LengthSq() > kPathTargetMoveSq)
            DropMoveRequest(*this);
    }
    // The look point half a unit under eye height over the target; an eye
    // at it looks ahead along the side direction, which the first look of
    // the run sets.
    const float eyeHeight = m3dV::Dot(state.eye - state.position, state.up);
    const m3dV eye = state.position + state.up * eyeHeight;
    m3dV look = m_target + state.up * (eyeHeight - 0.5f);
    if ((look - eye).LengthSq() < kPathLookNear * kPathLookNear) {
        look = eye + m_side * kPathLookAhead;
    } else if (!m_sideSet) {
        m_sideSet = true;
        m3dV side = look - eye;
        if (PathNormalise(side))
            m_side = side;
        // A steep look keeps the unit's facing as the side direction.
        if (std::fabs(m3dV::Dot(m_side, state.up)) > kPathSideSteep) {
            m_side = state.forward;
            if (!PathNormalise(m_side))
                m_side = {0.0f, 0.0f, 1.0f};
        }
    }
    // A look target the agent handed over while walking wins.
    if (const bhvSTACK* stack = GetStack(); stack && stack->HandedLookTarget())
        look = *stack->HandedLookTarget();
    unit->SetAimPoints(look, unit->GetAimPoint());
    state.aimWord &= ~aiAIM_HOLD_LOOK;
}

bool bhvPATH::AvoidBlocker(const m3dV& target, m3dV& out) const
{
    const aiUNIT* unit = GetOwner();
    if (!unit)
        return false;
    const aiSTATE& state = unit->GetState();
    if (state.blockerId == -1 || (state.pathWord & aiPATH_NO_GO_AROUND))
        return false;
    const aiSYSTEM* system = aiGetSystem();
    const aiUNIT* blocker = system ? system->FindUnitById(state.blockerId) : nullptr;
    if (!blocker || blocker == unit || blocker->IsDead())
        return false;
    const m3dV at = blocker->GetPosition();
    // A target the unit only has to come near is reached beside the
    // blocker.
    if (m_approach > 0.0f && (target - at).LengthSq() <= 4.0f * m_approach * m_approach)
        return false;
    // In the unit's ground plane.
    const m3dV& up = state.up;
    m3dV way = target - unit->GetPosition();
    way = way - up * m3dV::Dot(way, up);
    m3dV toBlocker = at - unit->GetPosition();
    toBlocker = toBlocker - up * m3dV::Dot(toBlocker, up);
    const float targetDistance = way.Length();
    if (targetDistance < 1e-6f)
        return false;
    way = way * (1.0f / targetDistance);
    const float along = m3dV::Dot(toBlocker, way);
    if (along < 1e-6f || along >= targetDistance)
        return false;
    const aiBODY* body = PathBodyOf(*this);
    const float clearance = kPathPassRadii * (body ? body->BodyRadius() : 0.5f);
    m3dV away = way * along - toBlocker;
    if (away.Length() >= clearance)
        return false;
    // Away from the blocker's side; one straight ahead is passed on the
    // side of up x way.
    if (!PathNormalise(away)) {
        away = m3dV::Cross(up, way);
        if (!PathNormalise(away))
            return false;
    }
    // The target moves so that the way passes the blocker at the clearance.
    out = target + away * (clearance * targetDistance / along);
    return true;
}

void bhvPATH::AskBlockerAside() const
{
    aiUNIT* unit = GetOwner();
    const aiSYSTEM* system = aiGetSystem();
    aiUNIT* blocker = unit && system ? system->FindUnitById(unit->GetState().blockerId) : nullptr;
    if (!blocker || !unit->GetState().group || blocker->GetState().group != unit->GetState().group)
        return;
    // The blocker steps away from the way, the side the target moved to;
    // a direction much along the unit's facing loses that part.
    m3dV aside = m_steer - m_target;
    if (!PathNormalise(aside))
        return;
    m3dV facing = unit->GetState().forward;
    if (PathNormalise(facing)) {
        const float along = m3dV::Dot(aside, facing);
        if (std::fabs(along) >= kPathAsideAlong) {
            aside = aside - facing * along;
            if (aside.Length() < kPathAsideLeast || !PathNormalise(aside))
                return;
        }
    }
    bhvAskToYield(*blocker, aside, unit->GetHandle());
}

bhvPATH* bhvCurrentPath(aiUNIT& unit) { return dynamic_cast<bhvPATH*>(CurrentBehaviourOfKind(unit, bhvPATH_KIND)); }
