// droBHV_ZERO_PATH: the zero-gravity path behaviour (kind ZERO_PATH 33, tag
// "ZGPATH", descriptor type "d_zero_path" under "d_path"). A weightless unit
// cannot walk: the path the navigation found is rebuilt into jumps between
// hideouts (droBuildZeroJumps over the level's hideout waypoints, game/cover
// dro_ho_zero_graph.h; a path node names its waypoint), and the body is
// driven through them by body events:
//
//   the body holds a wall hideout ("wln") with neither "wln_jump_enabled"
//   nor "grappler_jump_enabled"            waits on the wall (no event)
//   no wall involved, or the grappler needed ("wln", "grappler_jump_enabled"
//   without "wln_jump_enabled")            "wln_ho__try_jump_grappler"
//   a wall involved, the link no zero-gravity jump
//                                          "wln_ho__jump"
//   a zero-gravity jump, the body on a wall "wln_ho__jump_leave_wln"
//   a zero-gravity jump, the body on none   "wln_ho__jump_enter_wln"
//
// The last two set the gravity state's flight bit (0x2) until the jump
// ends. A jump runs while the body shows "wln_jump", "grappler_in_use" or
// "wln_jump_leave": a jump sent waits until the body shows it running (a
// body that has not started it within droZPATH_START_WAIT updates fails
// the path, said on stderr), and the next is issued once it has run and
// none shows. Once in its life,
// at the first update in which a jump runs, the behaviour draws against its
// fly-shoot probability ("ZGPATH_SetFlyShootProb(prob: float)", clamped to
// [0, 1]); a hit lets the unit shoot during that flight only (the two
// shooting switches and the motion's fly-shoot flag, cleared when it
// lands). A path without the level's waypoints walks as bhvPATH does.
// With the class's "multiJump0G" (path flag droZPATH_MULTI_JUMP) an event
// carries a plan: a jump and the hops after it along the surface it lands
// on (droPlanJumps). The unit's path options (droZeroPathOptionFlags) turn
// on the side variants and switch the melee points off.
// A grapple jump to a point in the air aims at the enemy
// (EnemyJumpTarget); with no enemy known the path fails. A final melee
// flight along one wall goes straight when its line is clear
// (StraightenFinalFlight).
//
// The start takes "enough0GJumpLength" and "distReachEnemy0G" of the class
// and fires "On_ZGPATH_Init"; the end clears the flight bit and the
// fly-shoot flag. The melee points of a final jump: the first acceptable in
// their given order wins (droFirstMeleePoint); none with path flag 0x10000
// or without "use0GHOMeleePts".
//
// The kinds a request makes in zero gravity (droZeroGravityKind): PATH,
// HO and SNS become ZERO_PATH, ZERO_HO and ZERO_SHOOT while the gravity
// state has 0x1 and not 0x4 (a pumped unit keeps the engine's); every
// MAJOR_PATH becomes DRO_MAJOR_PATH. The game's AI manager makes them
// (KV_AI::CreateBehaviour, dro_kv_ai.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/aibhv/ai_bhv_path.h"
#include "game/cover/dro_ho_zero_graph.h"

inline constexpr int32_t droBHV_ZERO_PATH_KIND = 33;
// The motion flag that lets the unit shoot while it flies.
inline constexpr uint32_t droMOTION_FLY_SHOOT = 0x1000;
// The path flag that turns the melee-point jumps off.
inline constexpr uint32_t droZPATH_NO_MELEE = 0x10000;
// The path flag that takes a hidden wall hideout round the walls' sides
// rather than through the hideouts between them.
inline constexpr uint32_t droZPATH_SIDE_VARIANTS = 0x4000;
// The path flag of the multi-jump plan (the class's "multiJump0G"): the
// body is sent several jumps as one list (droPlanJumps). A bit bhvPATH
// leaves to subclasses; its 0x800000 says the base walks its second path.
inline constexpr uint32_t droZPATH_MULTI_JUMP = 0x400000;
// The path flag every zero-gravity path starts with: the path is one of
// jumps between hideouts (kept when it falls back to a walk, which a
// caller can tell by Jumps()).
inline constexpr uint32_t droZPATH_ZERO_START = 0x2000000;
// The unit's path options (aiSTATE::pathWord, set by the behaviour
// modifiers "avoid3DHOPaths", "enableHOOn3DHOPath", "disable3DHOMeleePoints"
// and "force3DHONearEnemy") and the path flags each turns on at the start:
// 0x10 side variants (0x4000), 0x20 (0x8000), 0x40 no melee points
// (0x10000), 0x80 (0x20000).
inline constexpr uint32_t droZPATH_OPTION_BITS = 0x10 | 0x20 | 0x40 | 0x80;
// The path flags the options give (droZPATH_OPTION_BITS shifted into place).
uint32_t droZeroPathOptionFlags(uint32_t pathWord);
// The squared distance from the unit within which the nearest hideout spot
// counts as the one it holds when its path starts.
inline constexpr float droZPATH_HOLD_REACH_SQ = 4.0f;
// The updates a sent jump may take to show on the body before the path
// gives it up.
inline constexpr int32_t droZPATH_START_WAIT = 90;
// How far in front of the final spot (along its facing) the line of a
// straightened flight is tested.
inline constexpr float droZPATH_STRAIGHT_AHEAD = 0.75f;

// The body flags a jump is chosen by.
struct droJUMP_BODY {
    bool onWall = false;         // "wln"
    bool wallJump = false;       // "wln_jump_enabled"
    bool grapplerJump = false;   // "grappler_jump_enabled"
};

enum class droJUMP_EVENT : int32_t {
    WAIT = 0,           // on the wall, no jump allowed
    GRAPPLER = 1,       // "wln_ho__try_jump_grappler"
    JUMP = 2,           // "wln_ho__jump"
    LEAVE_WALL = 3,     // "wln_ho__jump_leave_wln"
    ENTER_WALL = 4,     // "wln_ho__jump_enter_wln"
    REPLACE_LIST = 5,   // "wln_ho__jump_replace_list": a plan for a body already flying
};
// The event for the next jump; zeroJump: the link is a zero-gravity jump
// (not a grapple point).
droJUMP_EVENT droChooseJumpEvent(const droJUMP_BODY& body, bool zeroJump);
// The body event's name; null for WAIT.
const char* droJumpEventName(droJUMP_EVENT event);

// A multi-jump plan: the jumps from one index the body is sent as one list.
struct droJUMP_PLAN {
    droJUMP_EVENT event = droJUMP_EVENT::WAIT;
    int32_t count = 0;              // the jumps it flies
    std::vector<int32_t> targets;   // the spots it lands on, in order
    bool flight = false;            // it leaves or enters a wall: the gravity state's flight bit
};
// The plan from jump `first`: the first jump with its event
// (droChooseJumpEvent; a hop along the surface it leaves from is a plain
// "wln_ho__jump"), then each hop after it that stays on the surface it
// starts from, until a grapple jump or a jump to another surface, which
// needs an event of its own and starts the next plan. A grapple jump, or
// one that needs the grappler, goes alone. A hop landing within
// droHO_SAME_POINT of the one before is flown but not listed. inFlight:
// the body is in a wall-jump flight ("wln_jump_fly"), which takes the list
// as a replacement (REPLACE_LIST).
// WAIT with no jumps while the body must wait on its wall, or past the end.
droJUMP_PLAN droPlanJumps(const droHO_ZERO_GRAPH& graph, const std::vector<droZERO_JUMP>& jumps, int32_t first,
                          const droJUMP_BODY& body, bool inFlight);

// prob clamped to [0, 1].
float droClampFlyShootProb(float prob);
// Whether a draw in [0, 1] shoots at the probability (1 always does).
bool droFlyShootHits(float draw, float prob);

// The flags of a jump's landing point.
enum : uint32_t {
    droJUMP_POINT_MELEE = 0x1,   // a melee point round the enemy
    droJUMP_POINT_IN_USE = 0x2,
    droJUMP_POINT_ENEMY = 0x4,    // the enemy itself
    droJUMP_POINT_FORGET = 0x8,   // a melee point the unit gives up
};

// The approach notices of a plan ("On_ZGPATH_FlyToMelee" ...), each idle,
// armed, pending or fired. A plan with melee points: a melee point marked
// forget turns a fired FlyToMelee into a pending ForgetFlyToMelee and
// resets FlyToMelee and Melee; another melee point makes FlyToMelee pending
// (ForgetFlyToMelee idle) unless it has fired, and arms Melee; any other
// point makes an armed Melee pending. A plan with enemy points: an enemy
// point makes FlyToEnemy pending unless it has fired and arms ReachEnemy;
// another point makes an armed ReachEnemy pending. Once no jump runs the
// armed Melee and ReachEnemy become pending. Pending ones fire in the
// order of droZPATH_NOTICE, once each, and are then fired.
enum class droZPATH_NOTICE : int32_t { FLY_TO_MELEE = 0, FORGET_FLY_TO_MELEE, MELEE, FLY_TO_ENEMY, REACH_ENEMY, COUNT };
enum class droNOTICE_STATE : int32_t { IDLE = 0, ARMED = 1, PENDING = 2, FIRED = 3 };
// The hook name of a notice ("FlyToMelee" ...).
const char* droZeroPathNoticeName(droZPATH_NOTICE notice);

class droZPATH_NOTICES {
public:
    // What the plan holds (set when its jumps are taken).
    bool planMelee = false;
    bool planEnemy = false;

    droNOTICE_STATE State(droZPATH_NOTICE notice) const { return m_states[size_t(notice)]; }
    // The landing point of the jump under way; true when a melee plan's
    // point is no melee point (the final point's in-use bit is to clear).
    bool Observe(uint32_t pointFlags);
    // No jump runs: the armed Melee and ReachEnemy become pending.
    void Landed();
    // The pending ones fired in order (none while out of action); the
    // number fired.
    int32_t Fire(bool outOfAction, const std::function<void(droZPATH_NOTICE)>& fire);
    void Reset();

private:
    droNOTICE_STATE& At(droZPATH_NOTICE notice) { return m_states[size_t(notice)]; }
    droNOTICE_STATE m_states[size_t(droZPATH_NOTICE::COUNT)] = {};
};

// The grapple target a jump at the enemy flies to (kind 3, within the
// grappler's near and far limits), marked the enemy.
struct droZERO_GRAPPLE_TARGET {
    m3dV point = {0.0f, 0.0f, 0.0f};
    int32_t kind = 3;
    float nearLimit = 30.0f;
    float farLimit = 320.0f;
    float reach = 0.05f;   // the distance that counts as reaching it ("distReachEnemy0G")
    uint32_t flags = droJUMP_POINT_ENEMY;
};
// Where a jump at the enemy aims: with a body, 0.1 from its centre towards
// the unit; without, its placement moved 0.9 towards the unit. False (no
// target) when the unit stands at the placement of an enemy without a body.
bool droZeroEnemyJumpPoint(bool hasBody, const m3dV& centre, const m3dV& placement, const m3dV& unit, m3dV& out);

// The index of the first candidate the test accepts, in order; -1 when none.
int32_t droFirstMeleePoint(int32_t count, const std::function<bool(int32_t)>& accept);

// The jump to go on with when the unit holds `spot` (-1: none known): of
// the jumps from `next` on, the first that leaves from there, or the one
// after the first that lands there, whichever comes first; `next` when
// none touches it.
int32_t droZeroPathResumeIndex(const std::vector<droZERO_JUMP>& jumps, int32_t next, int32_t spot);

// The kind a request of `kind` makes for a unit of that gravity state.
int32_t droZeroGravityKind(int32_t kind, uint32_t gravityState);

class droBHV_ZERO_PATH : public bhvPATH {
public:
    explicit droBHV_ZERO_PATH(aiUNIT* owner) : bhvPATH(owner) {}

    bool IsKind(int32_t kind) const override { return kind == droBHV_ZERO_PATH_KIND || kind == bhvPATH_KIND; }
    const char* Tag() const override { return "ZGPATH"; }
    const char* DescTypeName() const override { return "d_zero_path"; }
    // The path's start, then the jumps rebuilt, the shooting switches off,
    // the class's values taken, "On_ZGPATH_Init".
    void ApplyParams(const bhvPARAMS& params) override;
    // With jumps: the jump step; without: bhvPATH's.
    void Update() override;
    void UpdateLate() override;
    // The flight bit, the fly-shoot flag cleared, then bhvPATH's end.
    void OnEnded() override;
    // Suspended under a major behaviour: bhvPATH's; with jumps, the sent
    // jump is forgotten, the flight bit and the fly shot dropped, and the
    // stack's pending hideout request names the pair of the next jump (the
    // spot the unit holds and the one it was to jump to, as nodes), which
    // the zero-gravity cover takes as its pair.
    void Deactivate() override;
    // Resumed (and at the start): bhvPATH's; with jumps, the next jump is
    // found again from the spot the unit holds now (droZeroPathResumeIndex),
    // since what ran above it may have flown it elsewhere.
    void Activate() override;

    void SetFlyShootProb(float prob) { m_flyShootProb = droClampFlyShootProb(prob); }
    float FlyShootProb() const { return m_flyShootProb; }
    bool FlyShootRolled() const { return m_flyShootRolled; }
    bool WaitsOnWall() const { return m_waiting; }
    float EnoughJumpLength() const { return m_enoughJumpLength; }
    float DistReachEnemy() const { return m_distReachEnemy; }
    const std::vector<droZERO_JUMP>& Jumps() const { return m_jumps; }
    int32_t NextJump() const { return m_next; }
    // The jumps the last sent event flies (more than one for a plan).
    int32_t SentCount() const { return m_sentCount; }
    // The jumps to fly from the next update on (ApplyParams takes the
    // rebuilt ones). A path of jumps never walks: a list that is not empty
    // turns the base's walking switches off (bhvPATH_WALK_SWITCHES).
    void TakeJumps(std::vector<droZERO_JUMP> jumps);
    const droZPATH_NOTICES& Notices() const { return m_notices; }
    // One update of the jumps: a running jump rolls the fly shot once and
    // its landing point drives the approach notices; a sent jump not yet
    // running is waited for (failing after droZPATH_START_WAIT updates);
    // with none running the notices due fire and the next jump is issued
    // (or the path ends after the last).
    void JumpStep();

    // The rebuild of the path's nodes (by name) into jumps; false when the
    // level has no waypoints or a node is none of them. With melee points
    // round the enemy and a path ending at a wall node, the final jump lands
    // on the wall's spot matching the first melee point that has one
    // (droFirstMeleePoint), marked a melee point in use.
    // A start spot (the hideout the unit holds) other than the path's first
    // node is where the first jump leaves from. sideVariants: the
    // droZPATH_SIDE_VARIANTS way round a hidden wall hideout
    // (droBuildZeroJumps).
    static bool RebuildJumps(const navPATH& path, const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context,
                             std::vector<droZERO_JUMP>& out, const std::vector<m3dV>& meleePoints = {},
                             int32_t startSpot = -1, bool sideVariants = false);
    // The enough-jump-length cut: two jumps in a row (a to b, b to c), the
    // first to no marked point and neither needing the grappler, become
    // one flight a to c while a and c lie at most `enough` apart and c is
    // seen from a (the context's visibility test; without one nothing is
    // cut, since a flight could then pass through a wall). Repeats from
    // the merged jump.
    static void CutByJumpLength(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, float enough,
                                std::vector<droZERO_JUMP>& jumps);
    // The straightening of a final melee flight: when every jump of two or
    // more lands on a spot of wall node `wall`, the last one on a melee
    // point, and nothing blocks the line from the first jump's start to
    // droZPATH_STRAIGHT_AHEAD in front of the final spot (the context's
    // clear test; without one nothing changes), the jumps along the wall
    // become one flight from that start to the final spot. Whether it did.
    static bool StraightenFinalFlight(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t wall,
                                      std::vector<droZERO_JUMP>& jumps);
    // The final jump of `jumps` aimed at the first melee point wall node
    // `wall` has a spot for; false (nothing changed) when none has.
    // The grapple target at the unit's enemy (droZeroEnemyJumpPoint; an
    // entity with an instance counts as having a body): false without a
    // known enemy or a direction to it.
    bool EnemyJumpTarget(droZERO_GRAPPLE_TARGET& out) const;
    // The target of the last grapple jump at the enemy; whether one was made.
    const droZERO_GRAPPLE_TARGET& GrappleTarget() const { return m_grappleTarget; }
    bool GrappleTargetUsed() const { return m_grappleUsed; }
    static bool AimAtMeleePoint(const droHO_ZERO_GRAPH& graph, int32_t wall, const std::vector<m3dV>& meleePoints,
                                const m3dV& up, std::vector<droZERO_JUMP>& jumps);

private:
    void FlightFlags(bool shoot);
    void FireNotices();
    // With droZPATH_MULTI_JUMP: the plan from the next jump sent; false
    // (nothing sent) when the next jump goes alone.
    bool SendPlan(const droJUMP_BODY& body);

    std::vector<droZERO_JUMP> m_jumps;
    droZPATH_NOTICES m_notices;
    int32_t m_next = 0;
    int32_t m_sentCount = 1;
    bool m_issued = false;   // sent, not yet seen running
    bool m_flying = false;   // seen running, not yet landed
    int32_t m_startWait = 0;
    bool m_waiting = false;
    bool m_flyShootRolled = false;
    float m_flyShootProb = 0.0f;
    float m_enoughJumpLength = 2000000.0f;
    float m_distReachEnemy = 0.05f;
    droZERO_GRAPPLE_TARGET m_grappleTarget;
    bool m_grappleUsed = false;
};

// The current behaviour of the unit when it is an open zero-gravity path.
droBHV_ZERO_PATH* droCurrentZeroPath(aiUNIT& unit);
// "ZGPATH_SetFlyShootProb(prob: float)" on the unit's class.
bool droRegisterZeroPathScriptFunctions(const sslCLASS_REF& unitClass);
// The zero-gravity path, hideout and major path classes into the factory
// table, the script registrar of "d_zero_path", and the game factory that
// picks them by gravity state (unless one is installed).
bool droRegisterZeroBehaviours();
