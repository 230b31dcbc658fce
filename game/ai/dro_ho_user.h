// droHO_USER: the game AI unit's hideout-use component. A unit whose class
// enables "useHO", "useJumpOverHO" or "useRollBetweenHO" gets it in place
// of the engine's hideout agent (droAI_UNIT::CreateHideoutUser); other units
// keep the engine's.
//
// It answers the zero-gravity questions over the level's hideout waypoints
// (droHO_ZERO_GRAPH, game/cover dro_ho_zero_graph.h, installed by the level
// with SetZeroGraph): the best neighbouring hideout of a wall node ranked by
// how its surface faces the body's up and the enemy (the class's
// "find0GHOUseBodyDirUp", "find0GHOPenaltyMultDirUp",
// "find0GHOPenaltyMultDirUp2Enemy"), the neighbour order between two spots,
// the reachable hideout from a list, the melee points round the enemy
// ("use0GHOMeleePts") and the path to the cover the enemy holds (only a
// cover interaction, kind "itrc_ho", counts).
//
// Whether one hideout waypoint sees another (the ranking's and the jump
// cut's visibility test): a sphere of radius 0.5 swept between the two link
// points, each lifted 0.55 off its surface, meets nothing but the unit's own
// instance (engine/nav navPointVisible).
//
// The cover test of a neighbour casts a ray from the unit's aim point to
// a quarter unit below the spot's link point (query flags 2, group mask
// 0xFFFF9677, type mask 16, the unit's own instance ignored): a clear ray
// means the enemy sees the spot.
//
// Holds on a wall hideout (an edge of the wall geometry, hoEDGE_WLN) differ
// from the engine's: entering raises "hideout__enter" with the hold, then
// "bfsm__orient_up" with the hold's point; changing side raises
// "hideout__change" and orients the same way. Leaving raises
// "hideout__leave" as the engine's agent does.
//
// The level's hideout waypoints are the record "zg_hideouts.ps" (the
// waypoints section of droLoadZeroWaypoints; a waypoint's name is the
// navigation waypoint a path passes, its "hideout" the wall hideout a jump
// lands on), read the first time a unit asks for the graph while none is
// installed: once, its count or its fault told on the debug output; a game
// without the record has none.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ai/ai_ho_agent.h"
#include "engine/ds/ds_strid.h"
#include "game/cover/dro_ho_cover_path.h"
#include "game/cover/dro_ho_zero_graph.h"

class droAI_UNIT;
class iaIACTOR;
class objINSTANCE;

// The visibility test's body radius and its clearance off a surface.
inline constexpr float droHO_SIGHT_RADIUS = 0.5f;
inline constexpr float droHO_SIGHT_LIFT = 0.05f;

// What the enemy's body answers about the cover it holds: the interaction's
// kind ("itrc_ho" for a cover, empty for none) and where it is.
struct droENEMY_COVER {
    dsSTRID kind;
    m3dV point = {0.0f, 0.0f, 0.0f};
};
// Asks the enemy's body; false when it holds no valid interaction.
using droENEMY_COVER_QUERY = bool (*)(iaIACTOR* enemy, droENEMY_COVER& out);

class droHO_USER : public aiHO_AGENT {
public:
    explicit droHO_USER(droAI_UNIT* unit);

    // The class's zero-gravity cover values, read at construction.
    bool avoidZeroCovers = false;
    bool useMeleePoints = false;
    bool useBodyUp = false;
    float upPenalty = 3.0f;
    float enemyPenalty = 1.0f;
    uint32_t excludedFlags = 0;

    // The ranking's view of the unit now (up, eye, enemy, aim, the cover
    // ray, the visibility test between waypoints).
    droHO_RANK_CONTEXT RankContext() const;
    // The graph answers for the unit (-1 / false without a graph).
    int32_t BestNeighbour(int32_t from, int32_t excluded) const;
    bool OrderedNeighbours(int32_t wall, int32_t from, int32_t to, std::vector<int32_t>& out) const;
    int32_t ReachableHideout(int32_t wall, const std::vector<int32_t>& list, int32_t target, int32_t& entry) const;
    // The hideout to use from the current one: its best neighbour for a wall
    // node, the node itself otherwise.
    int32_t HideoutFrom(int32_t current) const { return BestNeighbour(current, -1); }
    // The waypoint of the cover the enemy holds; -1 when it holds none, or
    // one that is no cover interaction ("itrc_ho"), which also clears flag.
    int32_t EnemyCoverWaypoint(bool& flag) const;
    // A path over the graph from `from` to the enemy's cover: false when the
    // enemy is lost, holds no cover or none is reached (flag as above).
    bool PathToEnemyCover(int32_t from, std::vector<int32_t>& out, bool& flag) const;
    // The melee approach paths: a cover path (game/cover dro_ho_cover_path.h)
    // for each of the hideout system's melee points round the enemy, the
    // unit its mover and the enemy its target; none without
    // "use0GHOMeleePts" or a known enemy.
    bool MeleePaths(std::vector<droHO_COVER_PATH>& out) const;
    // The points the melee paths end at, each path refreshed first.
    bool MeleePoints(std::vector<m3dV>& out) const;

    // --- holds ---
    void OnEnteredHideout(const hoEDGE_REF& ref) override;
    void SendChangeSide(hoEDGE_REF& out, const hoEDGE_REF& ref) override;
    // Whether the hold is on a wall hideout.
    static bool IsWallHold(const hoEDGE_REF& ref);
    // Whether the navigation waypoint is seen from the hold: from half a
    // unit down the hold's up axis, by a body of radius 0.5, the unit's
    // own instance left out (navWaypointVisible); false for a hold without
    // an edge or an unknown waypoint.
    bool WaypointVisibleFromHold(const hoEDGE_REF& hold, int32_t waypoint) const;
    // "bfsm__orient_up" with the hold's point.
    void OrientToHold(const hoEDGE_REF& ref) const;

    // The graph installed (tests, tools); without one, the level's.
    static void SetZeroGraph(const droHO_ZERO_GRAPH* graph);
    static const droHO_ZERO_GRAPH* GetZeroGraph();
    // Null: the body's "bfsm__get_ho_info".
    static void SetEnemyCoverQuery(droENEMY_COVER_QUERY query);

private:
    droAI_UNIT* m_owner;
};

// Whether hideout waypoint `to` is seen from `from` (the visibility test
// above; `self` the unit's own instance, left out); false for an unknown
// index.
bool droHoWaypointsSeeEachOther(const droHO_ZERO_GRAPH& graph, int32_t from, int32_t to, objINSTANCE* self);

// The shortest chain of linked waypoints from `from` to `to` (both
// included); false when none.
bool droHoLinkedPath(const droHO_ZERO_GRAPH& graph, int32_t from, int32_t to, std::vector<int32_t>& out);
