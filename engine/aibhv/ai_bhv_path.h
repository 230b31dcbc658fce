// The path behaviour bhvPATH (kind 4, descriptor type "d_path", tag "PATH";
// the type words "WALK" and "RUN" make it): walks an AI unit along a path
// of waypoints from the navigation manager's table.
//
// It applies its parameters at once (the path copied, optionally planned
// anew over the nav systems, prepared), then the first late update plans
// the first waypoint: the unit approaches each waypoint's centre in turn at
// the move its navigation agent chooses for the path's type ("WALK",
// "RUN"...), the move going out each frame (SendMove). A waypoint counts as
// reached once the unit is within its approach distance (its reach radius
// without one) across the floor: the unit's navigation agent tests it each
// frame (aiNAV_AGENT::Update, the in-reach bit). With "optimizePath" the
// current waypoint is passed without walking it when the unit already
// stands within reach of the one after it, measured the same way (the
// next-waypoint check). On the last segment the arrival waits until the
// body stands. Past the last waypoint a loop starts again at index 0; a path
// without loop finishes (a success), and so does any path at a stop
// waypoint (a "path" entry { name; isStop = true }: navPOINT_STOP), which
// is arrived at standing; or, while the unit is not engaged
// (combat word without 0x100), waits in "@Wait_Shoot_Allow_Move@" first. A
// waypoint whose node is gone (deleted or missing) fails the behaviour; a
// blocked waypoint ahead is walked round over the unit's nav system when a
// route exists, and a unit standing in the way is walked round sideways
// (unless the path word forbids it).
//
// The waits it pushes over itself are SNS waits (kind 12) made through the
// stack (bhvPushWait): "@Stuck_Wait@" when the movement finds the unit stuck
// (state word 0x200), at most once per 10 s, ending when no blocker remains;
// "@Wait_Penalty_Check@" at a hideout on the path whose penalty is above 60,
// ending when it falls to 50 or less, after which the same waypoint is
// planned again; an unnamed pause of 2 to 5 s after a big turn when the
// descriptor's "useSNSOnBigTurn" asks for it. A refused stuck wait fails
// the path. A stretch of hideouts that starts where the unit is in cover
// is walked by a hideout path (kind 6) pushed over the path; once it has
// ended the path goes on after the stretch. A waypoint whose link passes
// a smart object is used through a major smart-object behaviour pushed
// over the path (SmartObjectStep); the walk goes on from that waypoint.
// A waypoint reached by a hideout link (covers facing each other, or side
// by side) is reached from cover by a jump over or a roll between pushed
// over the path (HideoutLinkStep).
// With the shoot check a ready weapon near the enemy ends the walk.
//
// The hideout exit: a path that starts while the unit is in cover and its
// active cover request (ai_cover_request.h) wants it out, with the request
// not busy, first leaves the cover. The exit point is the last waypoint
// from the current one whose node still holds the unit's place; the way
// from the cover's position to it against the direction out of the cover
// (dot below -0.3) turns the unit out, aiming, until the request no longer
// wants it out; across it (below 0.3) there is no exit; along it the
// side and stance of the request choose the body event "ho_exit_left_sit",
// "ho_exit_left_stay", "ho_exit_right_sit" or "ho_exit_right_stay". While
// the body shows "ho_spec_move" without "ho_spec_move_end" the exit runs;
// then the walk starts. While the request wants the unit out the moves
// wait and the hideout agent sends the body out (again every 2 s).
//
// What it asks of the unit's navigation (approach, give up, the move for a
// path, a route over nav systems, the penalty of a waypoint's hideout) goes
// through bhvPATH_SERVICES, whose defaults work on the unit's navigation
// agent, body and hideout agent.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_path.h"

class fioFILE;
class sslCLASS_REF;

// The aim word's bits the path behaviour writes and reads.
inline constexpr uint32_t aiAIMWORD_PATH_ACTIVE = 0x2;   // a path behaviour is active
inline constexpr uint32_t aiAIMWORD_REPLAN = 0x2000;     // plan the path again at the next OnTop
// The path word's bits (aiSTATE::pathWord) the path behaviour reads.
enum : uint32_t {
    aiPATH_NO_OPTIMIZE = 0x1,     // the descriptor's "optimizePath" does not apply
    aiPATH_NO_GO_AROUND = 0x2,    // the unit does not walk round a unit that blocks its way
    aiPATH_NO_STUCK_WAIT = 0x4,   // a stuck unit without a blocker fails its path
    aiPATH_PENALTY_FILTER = 0x100,
    aiPATH_NO_FILTER = 0x200,
    aiPATH_FOLLOW_TARGET = 0x1000,   // the target follows the current waypoint every frame
};

// The penalty above which a hideout on a path makes the unit wait, and the
// one at or below which the wait ends.
inline constexpr float bhvPATH_PENALTY_WAIT = 60.0f;
inline constexpr float bhvPATH_PENALTY_CLEAR = 50.0f;
// The least time between two stuck waits of one path.
inline constexpr float bhvPATH_STUCK_PERIOD = 10.0f;

// --- the SNS waits other behaviours push ---------------------------------------------------

// How a pushed wait ends.
enum bhvWAIT_END : int32_t {
    bhvWAIT_END_TIME = 0,         // its time is over
    bhvWAIT_END_NO_BLOCKER = 1,   // its time is over and no unit blocks the way
    bhvWAIT_END_PENALTY = 2,      // the penalty at the stand point is 50 or less
    bhvWAIT_END_COMBAT = 3,       // the combat word has 0x100
    bhvWAIT_END_WAY_CLEAR = 4,    // no unit within 1.5 of the way from the check point
};

// A wait as the pusher describes it.
struct bhvWAIT_ORDER {
    int32_t end = bhvWAIT_END_TIME;
    float time = 0.0f;
    bool useStandPoint = false;
    m3dV standPoint = {0.0f, 0.0f, 0.0f};
    m3dV checkPoint = {0.0f, 0.0f, 0.0f};
    // Bit 0: the penalty end reads only the same-team crowding.
    uint8_t option = 0;
};

// The default wait parameters: kind 12 carrying the order as it is.
class bhvWAIT_PARAMS : public bhvPARAMS {
public:
    bhvWAIT_PARAMS() { kind = bhvSNS_KIND; }
    bhvWAIT_ORDER order;
};

// Makes the kind-12 parameters of a wait (the SNS wait, ai_bhv_sns.h, takes
// the default ones as they are); the parameters live until the next call.
using bhvWAIT_MAKER = bhvPARAMS& (*)(const bhvWAIT_ORDER& order);
// Null: the default maker (bhvWAIT_PARAMS).
void bhvSetWaitMaker(bhvWAIT_MAKER maker);
// Pushes the wait as a major behaviour of the name over the pusher on its
// stack; whether the stack took it (false without a stack).
bool bhvPushWait(bhvBASE& pusher, const bhvWAIT_ORDER& order, const char* name);

// --- what the path asks of the unit's navigation -------------------------------------------

struct bhvPATH_SERVICES {
    // The unit approaches the point (with the may-move flag); whether the
    // approach is taken.
    bool (*approach)(aiUNIT& unit, const m3dV& point, bool mayMove);
    // The unit gives up its current move.
    void (*giveUp)(aiUNIT& unit);
    // The move for the path, its type and the index it starts from.
    aiMOVE_RECORD (*moveFor)(aiUNIT& unit, const navPATH& path, dsSTRID type, int32_t start);
    // A route over the unit's nav system through the path's waypoints in
    // order into out; false when a leg has none.
    bool (*planRoute)(aiUNIT& unit, const navPATH& path, navPATH& out);
    // The penalty of the waypoint's hideout; below 0 when the waypoint
    // holds no hideout.
    float (*hideoutPenalty)(aiUNIT& unit, const navNODE& node);
    // Whether the unit, where it stands, still reaches the waypoint's node
    // (within the tolerance of it, or over its nav system; true without
    // one).
    bool (*reaches)(aiUNIT& unit, int32_t nodeId, float tolerance);
};
// Null members keep the defaults.
void bhvSetPathServices(const bhvPATH_SERVICES& services);
const bhvPATH_SERVICES& bhvGetPathServices();

// --- the behaviour -------------------------------------------------------------------------

// The path flags (bhvPATH::PathFlags).
enum : uint32_t {
    bhvPATH_APPLIED = 0x1,
    bhvPATH_RUNNING = 0x2,
    bhvPATH_ARRIVAL_PENDING = 0x4,
    bhvPATH_MOVER_STOP = 0x8,
    bhvPATH_SHOOTS = 0x10,
    bhvPATH_ALWAYS = 0x20,
    bhvPATH_SMART_OBJECTS = 0x100,
    bhvPATH_HIDEOUTS = 0x200,
    bhvPATH_JUMP_OVER = 0x400,      // the unit jumps over a cover: "useJumpOverHO"
    bhvPATH_ROLL_BETWEEN = 0x800,   // the unit rolls between covers: "useRollBetweenHO"
    bhvPATH_OPTIMIZE = 0x1000,
    bhvPATH_HANDING_OVER = 0x2000,
    bhvPATH_LOOP = 0x100000,
    bhvPATH_FOLLOW = 0x200000,
    bhvPATH_SECOND = 0x800000,
    bhvPATH_ACTION_DONE = 0x4000000,
    bhvPATH_SHOOT_WAIT = 0x10000000,
    bhvPATH_ENDED_WAITING = 0x20000000,
};
// The path flag bits bhvPATH neither sets nor reads: a subclass keeps its
// own path options there (bhvPATH::ChangeOwnPathFlags). 0x800000 is not
// among them: it says the base walks its second (optimised) path.
inline constexpr uint32_t bhvPATH_SUBCLASS_BITS =
    0x4000u | 0x8000u | 0x10000u | 0x20000u | 0x400000u | 0x1000000u | 0x2000000u;
// The base's walking switches a subclass that does not walk may turn off
// (never on): shooting while walking, the optimised next step and the
// failure of a path whose waypoint the unit does not reach on foot.
inline constexpr uint32_t bhvPATH_WALK_SWITCHES = bhvPATH_SHOOTS | bhvPATH_OPTIMIZE | bhvPATH_FOLLOW;

// What bhvPATH::HideoutLinkStep did.
enum : int32_t {
    bhvPATH_LINK_NONE = 0,
    bhvPATH_LINK_ACTED = 1,   // a move pushed, or the path failed
    bhvPATH_LINK_AGAIN = 2,   // a new route: the plan starts again
};
// The most new routes round hideout links one plan takes before the path
// fails.
inline constexpr int32_t bhvPATH_LINK_ROUTES = 100;

// The hideout exit's states (bhvPATH::ExitState).
enum : int32_t {
    bhvPATH_EXIT_NONE = 0,
    bhvPATH_EXIT_CHOOSING = 1,
    bhvPATH_EXIT_LEFT_SIT = 2,
    bhvPATH_EXIT_LEFT_STAY = 3,
    bhvPATH_EXIT_RIGHT_SIT = 4,
    bhvPATH_EXIT_RIGHT_STAY = 5,
    bhvPATH_EXIT_TURN = 6,      // turned out of the cover while the request wants it out
    bhvPATH_EXIT_RUNNING = 7,   // the body's exit move runs
    bhvPATH_EXIT_DONE = 8,
};

// The marks that make a unit arrive at its current waypoint standing: a
// precise arrival asked on the last segment, or a big turn there. Every
// frame asks the answer (ArrivesStanding), so it is kept as each mark is
// set.
class bhvPATH_ARRIVAL {
public:
    bool Precise() const { return m_precise; }
    bool LastSegment() const { return m_lastSegment; }
    bool TurnMark() const { return m_turnMark; }
    bool ArrivesStanding() const { return m_standing; }
    void SetPrecise(bool on)
    {
        m_precise = on;
        Keep();
    }
    void SetLastSegment(bool on)
    {
        m_lastSegment = on;
        Keep();
    }
    void SetTurnMark(bool on)
    {
        m_turnMark = on;
        Keep();
    }

private:
    void Keep() { m_standing = (m_precise && m_lastSegment) || m_turnMark; }
    bool m_precise = true;
    bool m_lastSegment = false;
    bool m_turnMark = false;
    bool m_standing = false;
};

// Its own steps call one another directly, and the frame's steps run
// without a dispatch each; the game's zero-gravity path derives from it.
class bhvPATH : public bhvSIMPLE {
public:
    explicit bhvPATH(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    // The path's uses and marks released, the unimportant mark cleared,
    // then Complete.
    void OnEnded() override;
    void OnLinkedFailed(int32_t other, int32_t otherKind) override;
    // The simple layer's frame (ShootStep, LookStep, PoseStep when CanPose)
    // on this class's steps.
    void Update() override;
    void UpdateLate() override;
    // The two halves in one call, with the owner read once.
    bool UpdateSteadyFrame(bhvSTACK& stack) override;
    void Tick(float dt) override;
    void OnTop() override;
    void Activate() override;
    // The move dropped; the stack's pending hideout request names the
    // current waypoint's node.
    void Deactivate() override;
    void NoticeWounded(float amount) override;
    // The body is back in control after `time`: the move dropped; after a
    // second or more the path fails when the unit no longer reaches the
    // current waypoint.
    void TopSignalF(float time) override;
    bool TopQuery(int32_t value) override;
    // The path's edge uses suspended and resumed around another search.
    void ActiveSignalB() override { m_path.SuspendAll(); }
    void ActiveSignalC() override { m_path.ResumeAll(); }
    const char* Tag() const override { return "PATH"; }
    dsSTRID HookNoticeWounded() const override;
    dsSTRID HookGoalBlocked() const override;
    dsSTRID HookStuck() const override;
    dsSTRID HookTimer() const override;
    dsSTRID HookNoticeGrenade() const override;
    dsSTRID HookNoticeBonfire() const override;
    dsSTRID HookNoticeTimedBomb() const override;
    // The last waypoint's centre; false for a loop or an empty path.
    bool GetTargetPos(m3dV& out) const override;
    // " [*]" after the kind's text while the path is running.
    const char* KindName() const override;
    const char* DescTypeName() const override { return "d_path"; }
    const navPATH* WalkPath(int32_t& current) const override
    {
        current = m_index;
        return &m_path;
    }
    // The simple layer's request; near the current waypoint (within 2.0)
    // on a precise last segment or at a turn, the near-target flag.
    void FillShootRequest(aiSHOOT_REQUEST& request) override;
    // Steps 1 to 4 of the late update: the stand test, the main step, the
    // pause after a big turn and the arrival.
    void UpdateC() override;
    void PoseStep() override;
    void LookStep() override;
    // The simple layer's shot, then with the shoot check the check.
    void ShootStep() final;
    // The simple layer's answers, final here so that the frame's steps
    // take them without a dispatch.
    bool CanPose() final { return bhvSIMPLE::CanPose(); }
    bool MayMove() final { return bhvSIMPLE::MayMove(); }

    // The current waypoint (-1 before the first) and the path walked.
    int32_t CurrentIndex() const { return m_index; }
    const navPATH& Path() const { return m_path; }
    uint32_t PathFlags() const { return m_pathFlags; }
    const m3dV& Target() const { return m_target; }
    bool IsImportant() const { return m_important; }
    // Set while the way turns at the current waypoint by more than the
    // unit's big-turn angle ("pathAngleBigTurn"): the unit arrives there
    // as at the end before it turns.
    bool TurnMark() const { return m_arrival.TurnMark(); }
    bool Inertia() const { return m_inertia; }
    const aiMOVE_RECORD& Move() const { return m_move; }
    // The path type (the move's name).
    dsSTRID Type() const { return m_type; }
    bool Precise() const { return m_arrival.Precise(); }
    int32_t ExitState() const { return m_exitState; }
    // The waypoint the hideout exit heads for (-1 before it chose).
    int32_t ExitIndex() const { return m_exitIndex; }

protected:
    // Clears, then sets, path flags among bhvPATH_SUBCLASS_BITS; of the
    // base's own bits only bhvPATH_WALK_SWITCHES may be cleared, so a
    // subclass cannot stop or redirect the walk by an option.
    void ChangeOwnPathFlags(uint32_t set, uint32_t clear)
    {
        const uint32_t clearable = bhvPATH_SUBCLASS_BITS | bhvPATH_WALK_SWITCHES;
        m_pathFlags = (m_pathFlags & ~(clear & clearable)) | (set & bhvPATH_SUBCLASS_BITS);
    }
    // Chooses and approaches the next target; false when it ended the run.
    virtual bool PlanStep();
    // To the next waypoint; false when the path ended (or waits).
    virtual bool Advance();
    // The smart object the current waypoint's link passes through (its
    // edge data's name), for a unit that uses smart objects on paths: a
    // major smart-object behaviour (walk there and use it) pushed over the
    // path, linked to it, after which the same waypoint is planned again;
    // a refused push fails the path. A unit not engaged (combat word
    // without 0x100) first waits in "@Wait_Shoot_Allow_Move@". Whether it
    // acted.
    virtual bool SmartObjectStep();
    // The hideout link the current waypoint is reached by (its edge data:
    // navEDGE_LINK_GROUP joins covers facing each other, a jump over;
    // navEDGE_CONTACT covers side by side, a roll between), for a unit in
    // cover and engaged (combat word 0x100) that may make that move
    // (bhvPATH_JUMP_OVER, bhvPATH_ROLL_BETWEEN): a hideout special move
    // (kind 7, ai_bhv_ho_manoeuvre.h) from the waypoint before to this one
    // pushed over the path, linked to it, with the path's move (a refused
    // push fails the path); the walk goes on from this waypoint. A
    // penalty-filtered cover there above bhvPATH_PENALTY_WAIT is walked
    // round instead (RouteAroundLink; none fails the path). A unit that may
    // not jump fails a path over a jump link. bhvPATH_LINK_NONE when
    // the waypoint has no such link or nothing is to be done,
    // bhvPATH_LINK_ACTED, or bhvPATH_LINK_AGAIN after a new route.
    virtual int32_t HideoutLinkStep(const navNODE& node);
    // The current waypoint walked round: its two links shut while a route
    // over the unit's nav system from the waypoint before (the unit's place
    // before the first) to the one after it is searched; the route takes
    // their place. False (the path as it was) without one.
    virtual bool RouteAroundLink();
    // The hideout on the current waypoint, under the filter: a wait pushed
    // for its penalty, or a stretch of hideouts handed over.
    virtual bool HideoutStep(const navNODE& node);
    // With the unit in cover and the waypoints from the current one on
    // hideouts: a hideout path (kind 6) pushed over that stretch, linked to
    // this path; whether it was.
    virtual bool HideoutStretchStep();
    virtual void StuckCheck();
    // The blocked current waypoint (and those after it) walked round: a
    // route over the unit's nav system to the first usable one ahead takes
    // their place; false when there is none.
    virtual bool ReplanAround();

private:
    // A route over the nav system from the waypoint passed last (the unit's
    // place before the first) to the graph node target; false when none.
    bool FindRouteFromLast(const aiUNIT& unit, navSYSTEM& system, int32_t target, navPATH& route) const;
    // The route, then the path's waypoints from keepFrom on, becomes the
    // path, walked from its start.
    void TakeRoute(navPATH& route, int32_t keepFrom);
    // Steps 1 to 4 of the late update for the owner, which the caller
    // read; false when the update ends there.
    // The inline members below are defined and used in ai_bhv_path.cpp
    // alone: the frame's steps run without a call each.
    inline bool LateSteps(aiUNIT* unit);
    // Update's and UpdateLate's work for the owner.
    inline void RunUpdate(aiUNIT* unit);
    inline void RunUpdateLate(aiUNIT* unit);
    // The work of LookStep and PoseStep for the owner, which Update runs
    // directly.
    inline void RunLookStep(aiUNIT* unit);
    // The pose step's aim mode takes the shooting phase given.
    inline void RunPoseStep(aiUNIT* unit, int32_t phase);
    // The turn mark from the unit, the current and the next waypoint; run
    // by RefreshTarget once the target is the current waypoint's point.
    void TurnCheck();
    // Until the first move is sent: the inertia flag set while the way to
    // the current waypoint turns back from the start (by the big-turn
    // angle).
    void InertiaCheck();
    bool MainStep();
    bool ArrivalStep();
    // Whether the arrival starts the hideout exit (the unit in cover, its
    // cover request there and not busy); only once a run.
    bool HideoutExitStarts();
    // The exit's frame; true once it is done.
    bool ExitStep();
    int32_t ChooseExit();
    // With the shoot time at most 2 s and the enemy within the reach
    // distance: a ready weapon (one that may start a shot) or a listed
    // danger, while the unit holds a weapon, ends the walk for the fight
    // (FinishAndMarkHlb with bhvHLB_MARK_A).
    void ShootCheck();
    bool ExitInProgress() const { return m_exitState > bhvPATH_EXIT_NONE && m_exitState < bhvPATH_EXIT_DONE; }
    void ResumeStep();
    bool ArrivalTest();
    inline bool NextWaypointStep();
    int32_t NextWaypointCheck() const;
    void RebuildMove();
    void RefreshTarget();
    // The unit's navigation agent takes the current waypoint as the unit's
    // movement target (its in-reach bit comes from the agent's update),
    // measured over the floor; nothing before the first plan.
    void TellAgentTarget() const;
    const navNODE* NodeAt(int32_t index) const;
    m3dV PointAt(int32_t index) const;
    bool IsRunning() const { return (m_pathFlags & bhvPATH_RUNNING) != 0; }
    // A timer's time left (0 once it has run out), whether it still runs
    // (TIMER_OUT or more left: less counts as run out), and a timer set to
    // run out after `time`.
    static constexpr double TIMER_OUT = 1e-6;
    float TimeLeft(double end) const { return end > m_clock ? float(end - m_clock) : 0.0f; }
    bool TimerRuns(double end) const { return end - m_clock >= TIMER_OUT; }
    void StartTimer(double& end, float time) const { end = m_clock + double(time); }
    // The target moved sideways round the unit that blocks the way (the
    // state's blocker, a unit of the AI system): when it stands between
    // the unit and the target, within 1.4 body radii of the way, the way
    // is turned to pass it at that distance. False (out untouched) when
    // nothing is to be walked round.
    bool AvoidBlocker(const m3dV& target, m3dV& out) const;
    // A blocker of the unit's own group, walked round, is asked to give way
    // (bhvAskToYield: a waiting unit steps aside) away from the way.
    void AskBlockerAside() const;
    // Where the moves go: the target, or the point round the blocker.
    const m3dV& MoveGoal() const { return m_avoiding ? m_steer : m_target; }

    // The members every frame reads and writes come first, beside the
    // simple layer's move request the sent move is compared with, so that
    // a unit's frame touches few cache lines; the rest follow.
    aiMOVE_RECORD m_move;
    uint32_t m_pathFlags = 0;
    int32_t m_index = -1;
    int32_t m_exitState = bhvPATH_EXIT_NONE;
    int32_t m_nextState = 0;    // 0 none, 1 waiting, 2 check
    float m_approach = -1.0f;   // the current waypoint's approach distance; -1: its reach radius
    m3dV m_target = {0.0f, 0.0f, 0.0f};
    m3dV m_steer = {0.0f, 0.0f, 0.0f};   // the target moved round the blocker
    m3dV m_side = {0.0f, 0.0f, 1.0f};
    bhvPATH_ARRIVAL m_arrival;
    bool m_avoiding = false;
    bool m_useSnsOnBigTurn = false;
    bool m_wasMoving = false;
    bool m_approachAccepted = false;
    bool m_rebuildPending = false;
    bool m_inertia = false;
    bool m_moveSent = false;
    bool m_standSkip = false;
    bool m_sideSet = false;
    bool m_shootCheck = false;
    // The timers run on the behaviour's own clock (the time its ticks
    // added up): each is the clock time it runs out at, so a tick is one
    // addition whatever the timers are.
    double m_clock = 0.0;
    double m_moverEnd = 0.0;
    double m_nextEnd = 0.0;
    double m_rebuildEnd = 0.0;
    navPATH m_path;
    double m_stuckEnd = 0.0;
    double m_shootEnd = 0.0;
    int32_t m_startIndex = -1;
    dsSTRID m_type;
    int32_t m_lastNode = -1;
    bool m_important = true;
    bool m_waypointAction = true;
    float m_turnCos = -1.0f;   // the cosine under which a turn is big
    int32_t m_filter = bhvPATH_FILTER_NEVER;
    m3dV m_start = {0.0f, 0.0f, 0.0f};
    float m_reach = -1.0f;   // the distance that reaches it; -1 before the first
    float m_speed = -1.0f;
    float m_reachDistance = 0.0f;
    int32_t m_exitIndex = -1;
    // New routes round hideout links since the last approach.
    int32_t m_linkRoutes = 0;
    mutable char m_kindName[32] = {};
};

// The unit's current behaviour when it is an open path behaviour (kind 4);
// null otherwise.
bhvPATH* bhvCurrentPath(aiUNIT& unit);

// "PATH_IsImportant" on the unit's script class; false when it does not
// bind.
bool bhvRegisterPathScriptFunctions(const sslCLASS_REF& unitClass);

// A walk in a checkpoint (ai_bhv_path_save.cpp): the least a unit needs to
// walk on after a load. bhvSavePathWalk writes, for the unit's open path
// behaviour of its stack, the chunk aiCHUNK_WALK: the version (1), the
// behaviour's name, the path type, the loop, shoot and precise-arrival
// flags, the waypoint ids and the current waypoint; nothing without a path
// on a stack. bhvLoadPathWalk reads it (up to `end`, the chunk's end) and
// pushes a path under the saved name over the waypoints from the saved one
// on (a loop's passed ones after them: the same round); a chunk that is cut, of another version, with a count over the
// chunk's bytes or naming a waypoint the level lacks pushes nothing (false).
void bhvSavePathWalk(const aiUNIT& unit, fioFILE& file);
bool bhvLoadPathWalk(aiUNIT& unit, fioFILE& file, int32_t end);
