// aiNAV_AGENT: a unit's navigation agent. It knows the unit's current nav
// system, picks nodes for it (the nearest usable one, the node tests against
// a direction, the unit's reference position or its threats, the cover
// filter) and chooses how it moves: its transport modes (navTRANSPORT_MODE),
// read from the unit's configuration, by name, by the path's remaining
// length or by an automatic name's weight list ("AUTO(50,5)"). It turns a
// destination expression (nav_destination.h) into one path through several
// goals and nav systems (BuildCompoundPath), crosses from one nav system into
// another over the transition graph's links (BuildTransitionPath) and names
// the node a destination means (ResolveDestination).
//
// The current nav system is never kept here: it is the unit's goal's table
// index, read at each use, so that a removed system (the unit put on the
// automatic choice) is seen at once. What the agent keeps is the system it
// counts the unit in: each system's user count (on the AI system) follows
// the agent's SetSystem and ClearSystem, and entering a system with the
// notice registers it with the AI system (its danger map's entries).
//
// Each frame the top behaviour's late update runs Update with its may-move
// answer: the unit's movement target (the point a behaviour walks it to,
// SetMoveTarget) tested with the reach test gives the state word's in-reach
// bit and the time in reach; the stuck bookkeeping follows the movement's
// way blocking; a stuck unit's stack hears NoticeStuck at most every 2 s.
//
// What the agent asks of its unit (its owner id, reference position, threat
// state and list, cover rating, restricted modes) are the hooks below, with
// neutral answers until the unit's components give them.
//
// The agent is also the unit as the path searches see it (navUNIT): its
// queries' owner, whose sight filter leaves the unit's own body out of the
// visibility tests that join its position to a graph, and which suspends
// its behaviours' edge uses around a search in the unit's current system,
// so that the unit's own reservations do not count against it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_brain_desc.h"
#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_destination.h"
#include "engine/nav/nav_query.h"
#include "engine/nav/nav_sight.h"

class aiUNIT;
struct navNODE;
class navPATH;
class navSYSTEM;

// Usable nodes farther than this from the point are never the nearest.
inline constexpr float aiNAV_NEAREST_LIMIT = 1000.0f;
// The enemy distance a unit that feels no threat reads.
inline constexpr float aiNAV_NO_ENEMY_DIST = 2000000.0f;
// The least time between two stuck notices to the stack.
inline constexpr float aiNAV_STUCK_NOTICE_PERIOD = 2.0f;
// The surface reach test: the height between the unit and the point must
// stay below this.
inline constexpr float aiNAV_REACH_HEIGHT = 5.0f;
// Whether the point lies within radius of `from` across the unit's up axis,
// the height between them below aiNAV_REACH_HEIGHT: the reach of a place on
// the floor, as a waypoint's centre stands half a metre above the floor the
// unit's feet are on.
bool aiReachesAcrossFloor(const aiUNIT& unit, const m3dV& from, const m3dV& point, float radius);
// The same test of the node's centre with its reach radius (navDEFAULT_REACH
// without one of its own).
bool aiReachesNodeAcrossFloor(const aiUNIT& unit, const m3dV& from, const navNODE& node);
// A point this near is always in sight; the sight sweep stops this short of
// the point, with a sphere of this share of the unit's radius.
inline constexpr float aiNAV_SIGHT_NEAR = 0.55f;
inline constexpr float aiNAV_SIGHT_SHORT = 0.5f;
inline constexpr float aiNAV_SIGHT_RADIUS_SHARE = 0.6f;
// The group point's candidates: the group's centre, then this many points
// on a ring of this radius round it.
inline constexpr int32_t aiNAV_GROUP_RING_POINTS = 8;
inline constexpr float aiNAV_GROUP_RING_RADIUS = 2.0f;

// How a unit moves (walking, running, ...): an entry of the class
// description's "speedList" (ai_brain_desc.h); furtherDist is the per-call
// weight of an automatic name's list (below 0: maxDist applies).
using navTRANSPORT_MODE = aiSPEED_ENTRY;

// Name and event valid ids.
inline bool aiModeIsValid(const navTRANSPORT_MODE& mode) { return mode.name.IsValid() && mode.fsmEvent.IsValid(); }
// The weight when at least 0, else maxDist.
inline float aiModeThreshold(const navTRANSPORT_MODE& mode)
{
    return mode.furtherDist >= 0.0f ? mode.furtherDist : mode.maxDist;
}
// Valid, not forced-only, its threshold above 0.
inline bool aiModeIsEligible(const navTRANSPORT_MODE& mode)
{
    return aiModeIsValid(mode) && !mode.isForcedOnly && aiModeThreshold(mode) > 0.0f;
}
// Eligible, the enemy farther than minDistToEnemy and the goal nearer than
// maxDistToGoal (each when at least 0).
bool aiModeSuits(const navTRANSPORT_MODE& mode, float distToEnemy, float distToGoal);

// Whether the name is "AUTO" or starts with "AUTO(".
bool aiIsAutoModeName(const char* name);

// The owner a unit's path query names (its navigation agent), so that the
// search leaves the unit's own body out of its sight tests, passes its own
// node claims and suspends its behaviours' edge uses; null without a unit
// or an agent (a query of no one's).
const navUNIT* aiQueryOwner(const aiUNIT* unit);

// The unit enters the nav system at the table index: its agent and its
// goal take it and its group hears of the change. Nothing for an index that
// names no system.
void aiEnterNavSystem(aiUNIT& unit, int32_t index);

// A threat of the unit, as the threat test reads it.
struct aiNAV_THREAT {
    m3dV position = {0.0f, 0.0f, 0.0f};
    float weight = 0.0f;
    bool alive = true;
};

class aiNAV_AGENT : public navDEST_AGENT, public navUNIT {
public:
    // The unit may be under construction: nothing of it is read here.
    explicit aiNAV_AGENT(aiUNIT* owner, const m3dV& at = {0.0f, 0.0f, 0.0f});
    // The unit leaves the count of the system it was counted in.
    ~aiNAV_AGENT() override;
    aiNAV_AGENT(const aiNAV_AGENT&) = delete;
    aiNAV_AGENT& operator=(const aiNAV_AGENT&) = delete;

    // --- what the unit answers ---
    // The class description's "abilities" useNS (navSystemsOn).
    bool UsesNavSystems() const override { return navSystemsOn; }
    uint32_t GetNodeMask() const override { return nodeMask; }
    int32_t GetOwnerId() const override { return ownerId; }
    // Rates a simple active node's cover: two values, the larger decides.
    // Neutral: both 0 (every active node is in full cover).
    virtual void RateCover(const navNODE& node, float& a, float& b) const;
    // Whether the unit feels threatened (the unit's threat-state query).
    virtual bool IsThreatened() const { return false; }
    // The unit's threats, appended.
    virtual void CollectThreats(dsVECTOR<aiNAV_THREAT>& out) const { (void)out; }
    // The point the position test looks from; the agent's position.
    virtual m3dV ReferencePosition() const { return position; }
    // Whether the movement code restricts the mode now; none is.
    virtual bool IsModeRestricted(const navTRANSPORT_MODE& mode) const;
    // Where the unit stands (the agent's position without a unit) and its
    // world matrix (its instance's; else that position, unrotated).
    m3dV UnitPosition() const;
    virtual void UnitMatrix(m3dMATR& out) const;

    // --- the unit as the searches see it ---
    // The owner id (node claims).
    int32_t GetGroupId() const override { return ownerId; }
    void GetWorldMatrix(m3dMATR& out) const override { UnitMatrix(out); }
    // None: the unit has no configuration record of its own, so its edges
    // go at their plain cost and every edge kind stays open to it.
    const navUNIT_CONFIG* GetNavConfig() const override { return nullptr; }
    // Every instance but the unit's own (its instance at the time of the
    // call; without one, every instance).
    const cdtFILTER* GetSightFilter() const override;
    // In the unit's current system: its behaviours' edge uses suspended
    // before the search and resumed after it.
    void OnSearchSuspend(navSYSTEM* system) override;
    void OnSearchResume(navSYSTEM* system) override;

    // --- the nav system ---
    // The unit's current nav system (its goal's index); without a unit or
    // a goal, the one SetSystem named. Null for none, a bad index or a
    // deleted system.
    navSYSTEM* System() const;
    // The unit's current system becomes the one at the table index (the
    // goal's, or the agent's own without a unit or goal); a negative index
    // clears it. A system other than the one the unit is counted in moves
    // the unit's count from that one to this one; with notify, a unit that
    // walks in nav systems registers the system with the AI system.
    void SetSystem(int32_t index, bool notify = false);
    // The unit is in no system: its count goes, the goal takes the
    // automatic choice (the agent's own index -1 without a goal).
    void ClearSystem();
    // The table index the unit is counted in; -1 for none.
    int32_t CountedSystem() const { return m_counted; }
    // Over the current system's graph: a random entry's index (-1 without
    // a system or entries) and the node id of the entry at the index (-1
    // outside the graph).
    int32_t RandomEntryIndex() const;
    int32_t EntryNodeId(int32_t index) const;
    // Whether a path query from where the unit stands reaches the node of
    // the global id; false without a system or for a node outside it.
    bool ReachesNode(int32_t nodeId) const;
    // The search of a path in the current nav system from where the unit
    // stands (unrotated) to the system's node at the local index: whether it
    // found one (empty when the unit stands at the node). False without a
    // system or for a bad index.
    bool FindPathFromUnit(int32_t localNode, navPATH& out) const;
    // What the agent takes of the class description: its transport modes
    // (LoadModes) and whether it walks in nav systems.
    void TakeClassDesc(const aiBRAIN_DESC& desc);

    // --- the frame ---
    // The reach across the floor from the way split along and across the
    // unit's up axis (the part across given by its squared length).
    static bool ReachesSplit(const m3dV& along, float acrossSq, float radius)
    {
        return acrossSq < radius * radius && along.LengthSq() < aiNAV_REACH_HEIGHT * aiNAV_REACH_HEIGHT;
    }
    // Both timers count down (not below 0).
    void Tick(float dt);
    // Where the unit is walked to, in reach within reachRadius (at most 0:
    // navDEFAULT_REACH) by the straight distance, or with surface by the
    // distance across the unit's up axis (its height below
    // aiNAV_REACH_HEIGHT): a waypoint's centre stands above the floor the
    // unit's feet are on.
    void SetMoveTarget(const m3dV& point, float reachRadius, bool surface);
    void ClearMoveTarget();
    bool HasMoveTarget() const { return m_hasTarget; }
    const m3dV& MoveTarget() const { return m_target; }
    float ReachRadius() const { return m_reachRadius; }
    // The reach test of the point with the movement target's radius.
    bool IsInReach(const m3dV& point, bool surface) const;
    // The frame's step (the top behaviour's late update, its may-move
    // answer): the in-reach bit of the state word and the time in reach
    // (grown by dt) follow the movement target's reach test (no target:
    // both cleared); the motion the unit wants (WantStep); the stuck
    // bookkeeping; with mayMove, a pending look target of the unit is handed
    // to its stack (no longer pending); a stuck unit (state word
    // aiSTATE_STUCK) with the notice timer out has its stack's NoticeStuck
    // and the timer at aiNAV_STUCK_NOTICE_PERIOD. Inline in
    // ai_nav_agent_frame.h, which its callers include (declared inline
    // here, so that a caller without that header is told so when it
    // compiles).
    inline void Update(bool mayMove, float dt);
    float InReachTime() const { return m_inReachTime; }
    // The last may-move answer Update took.
    bool MayMove() const { return m_mayMove; }
    // The timers: 0 the agent's spare countdown, 1 the stuck notice's.
    float Timer(int32_t which) const { return which == 0 || which == 1 ? m_timers[which] : 0.0f; }
    // Whether the unit sees the point: within aiNAV_SIGHT_NEAR always; else
    // a sphere of aiNAV_SIGHT_RADIUS_SHARE of its body radius swept from it
    // to the point moved aiNAV_SIGHT_SHORT back toward it (its own instance
    // left out) must hit nothing.
    bool HasLineOfSight(const m3dV& point) const;
    // A point to join the unit's group at: the centre of its other living
    // members, then aiNAV_GROUP_RING_POINTS points round it (the first
    // toward the unit), the first in sight. False without a group or other
    // members, or when none is in sight.
    bool FindGroupPoint(m3dV& out) const;

    // --- paths ---
    // One path through the destination's tokens in order: a leg per token
    // (searched from the previous leg's end, or the unit, or the start
    // waypoint the AI manager's waypoint filter chooses, ai_nav_hooks.h; a
    // filter that chooses none fails the path), the meeting point
    // once, a '{' token a transition leg into that system (nothing when the
    // path is already in it). Without nav systems each leg is a point named
    // "ai_pos_N" (N the token's index) where the last leg ended and the
    // token's first candidate. The last point of a leg reached, or of the
    // path when the unit is already at a goal, has pointFlags 0x1.
    // hideoutLast: the last token is a hideout goal. False with the reason
    // in error (always set; "unknown error" before any); path cleared first.
    // With nav systems, after each wall link's point (nav_wall_link.h) come
    // the points of its sub-path, when the AI manager's smart-link filter
    // gives one (SpliceLinkSubPaths).
    bool BuildCompoundPath(const char* destination, navPATH& path, bool hideoutLast, dsSTRING& error);
    void SpliceLinkSubPaths(navPATH& path);
    // The node the destination's last token means (a '{' token: the
    // system's transition nodes): of its usable candidates the nearest the
    // unit (the first of equal ones), none farther than about 1414
    // (squared 2,000,000). Its id into nodeId (-1 first), its nav system
    // into system. Null with the reason in error.
    navNODE* ResolveDestination(const char* destination, int32_t& nodeId, navSYSTEM*& system, bool hideout,
                                dsSTRING& error);
    // A path from the start node (below 0: none; else a node that is not
    // usable under mask 6 only gives its centre) or the start matrix (null:
    // the unit's) in fromSystem (null: the current one) through the chain
    // of nav systems the transition graph finds into toSystem: in each
    // system a leg to a usable crossing, then the crossing's node of the
    // next system (its edge data's objIndex that system's id). False with
    // the reason in error; path cleared first.
    bool BuildTransitionPath(int32_t startNodeId, const m3dMATR* startMatrix, navSYSTEM* fromSystem,
                             navSYSTEM* toSystem, navPATH& path, dsSTRING& error);

    // --- nodes ---
    // The local index of the usable node (mask 6) whose centre is nearest
    // the point (the agent's position for null), nearer than
    // aiNAV_NEAREST_LIMIT; -1 for none or without a system.
    int16_t FindNearestNode(const m3dV* point = nullptr) const;
    // Whether a node of the system's graph is active; false without one.
    bool HasActiveSystemNode() const;
    // Copies the candidates that pass into kept, in order: the direction
    // test when the direction is not tiny, else the position test when the
    // unit feels no threat, else the threat test (strict) or mask 6 alone.
    // When strict and none passes, strict is cleared and a second pass runs.
    bool FilterNodes(const dsVECTOR<uint16_t>& candidates, dsVECTOR<uint16_t>& kept, const m3dV& direction,
                     navCOVER_TEST test, bool& strict) const;
    // The same passes on one node under the mask.
    bool TestNode(const navNODE& node, navCOVER_TEST test, uint32_t mask, bool& strict) const;
    void FilterByCover(float limit, const dsVECTOR<navCANDIDATE_COST>& candidates,
                       dsVECTOR<navCANDIDATE_COST>& kept) const override;

    // --- transport modes ---
    navTRANSPORT_MODE AdjustMode(const navTRANSPORT_MODE& requested, const char* requestedName, float distToEnemy,
                                 float distToGoal) const;
    navTRANSPORT_MODE FindMode(const navPATH& path, const char* name, int32_t fromIndex = 0,
                               const m3dV* endOverride = nullptr);
    navTRANSPORT_MODE FirstUsableMode() const;
    navTRANSPORT_MODE ModeByNameOrFirst(const char* name) const;
    bool SetCurrentMode(const char* name);
    // The modes become the description's "speedList", in its order.
    void LoadModes(const aiBRAIN_DESC& desc);
    void ResetCurrentMode() { currentMode = defaultMode; }
    // By the path's remaining length from fromIndex; an automatic name with
    // a list gives the modes' weights for this call (a bad list:
    // defaultMode).
    navTRANSPORT_MODE ChooseModeForPath(const navPATH& path, const char* name, int32_t fromIndex = 0,
                                        const m3dV* endOverride = nullptr);

    navTRANSPORT_MODE defaultMode;
    m3dV position = {0.0f, 0.0f, 0.0f};
    dsVECTOR<navTRANSPORT_MODE> modes;
    navTRANSPORT_MODE currentMode;
    int32_t ownerId = -1;
    uint16_t edgeMask = 12;   // navDEFAULT_EDGE_MASK
    uint32_t nodeMask = 6;
    bool navSystemsOn = true;
    // The unit, beside the members the frame step (Update) reads, so that
    // the step touches one or two cache lines of the agent.
    aiUNIT* unit = nullptr;

private:
    bool DirectionTest(const navNODE& node, const m3dV& direction, navCOVER_TEST test, bool strict) const;
    bool PositionTest(const navNODE& node, navCOVER_TEST test, uint32_t mask, bool strict) const;
    bool ThreatTest(const navNODE& node, navCOVER_TEST test, uint32_t mask) const;
    // The modes' weights from "AUTO(w1,w2,...)": false for a bad list.
    bool ReadWeights(const char* name);
    const navTRANSPORT_MODE* FindByName(const char* name) const;
    // A leg's query from the start node (below 0: the matrix) to the
    // candidates, under the agent's masks.
    bool FindLeg(navSYSTEM& system, int32_t startId, const m3dMATR& start, const dsVECTOR<uint16_t>& targets,
                 bool addPenalty, bool searchOption1, navPATH& leg);

    // The motion the unit wants (its movement's wanted velocity): while it
    // may move and its target is out of reach (`inReach`, the frame's reach
    // test), aiMOVE_WANTED_SPEED toward the target across its up axis
    // (`across`: the way to the target without its part along the up axis,
    // `acrossSq` its squared length); else none.
    inline void WantStep(bool mayMove, bool inReach, const m3dV& across, float acrossSq);
    // The stuck bookkeeping on `word`, the frame's copy of the state word:
    // its stuck bit follows the movement's long block while the target is
    // out of reach; only a bit set here is cleared here.
    inline void StuckStep(uint32_t& word);

    m3dV m_target = {0.0f, 0.0f, 0.0f};
    float m_reachRadius = 0.0f;
    bool m_hasTarget = false;
    bool m_surface = false;
    bool m_mayMove = true;
    bool m_stuckSet = false;
    float m_inReachTime = 0.0f;
    float m_timers[2] = {0.0f, 0.0f};
    int32_t m_systemIndex = -1;
    int32_t m_counted = -1;
    // The sight filter handed out, its ignored instance set at each call.
    mutable cdtFILTER m_sightFilter{CDTQ_FIRST_HIT, ~0u, cdtTYPE_MASK_ALL};
    // The legs' query, set afresh for each leg: its search scratch is kept,
    // so that repeated commands allocate little.
    navQUERY m_query{this};
    // The scratch lists of the path builders, emptied at each use.
    dsVECTOR<dsSTRING> m_tokens;
    dsVECTOR<uint16_t> m_candidates;
    dsVECTOR<uint16_t> m_crossings;
};
