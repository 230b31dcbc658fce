// droHO_ZERO_GRAPH: the hideout waypoints a unit in zero gravity moves
// between, and the two pieces of work done on them: ranking neighbouring
// hideouts (the game's hideout-use component, game/ai dro_ho_user.h) and
// rebuilding a found navigation path into the jumps a weightless unit makes
// (the zero-gravity path behaviour, game/ai dro_bhv_zero_path.h).
//
// A waypoint is a hideout spot (its link point, the surface normal it sits
// on, the direction it faces) or a wall node, whose link is a wall link: a
// node standing for a wall whose hideouts are its neighbours. A wall
// hideout carries droHO_WALL_HIDEOUT (0x200); a waypoint without a surface
// (surface < 0) is a free point in the air, reached only by the grappler.
//
// A hideout spot must lie on a surface; only grapple points and wall nodes
// may lack one.
//
// Scores follow the unit's facing rules: the squared distance between link
// points, weighted by how far the surface turns from the unit's up and from
// the enemy (multipliers of the unit's class), and raised by
// (1.5 - cosine) x 2000 when a spot faces the enemy's aim point at a cosine
// below 0.5 while the enemy is known. Lowest wins; 2,000,000 stands for none.
//
// Loaded from parameter text (droLoadZeroGraph): sections "waypoints" (one
// section a waypoint: at, normal, facing, surface, flags, wall, links,
// placement, hideout) and a "path" string of waypoint names; a level's
// graph (droLoadZeroWaypoints) has no path.
//
// Main thread only (the ordered-neighbour scratch list is shared).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/m3d/m3d_vector.h"

class psSECTION;

// Waypoint flags.
enum : uint32_t {
    droHO_WALL_HIDEOUT = 0x200,   // a hideout on a wall
    droHO_TOP_BIT = 0x80000000,   // pose directions kept as they are
};
// The score that stands for none, the farthest placement a neighbour may
// lie at, the squared reach of a listed link point, and the facing rule.
inline constexpr float droHO_NO_SCORE = 2000000.0f;
inline constexpr float droHO_MAX_PLACEMENT = 50.0f;
inline constexpr float droHO_REACH_SQ = 400.0f;
inline constexpr float droHO_FACING_LIMIT = 0.5f;
inline constexpr float droHO_FACING_PENALTY = 2000.0f;
// Two jump points on one surface this close along it are one jump.
inline constexpr float droHO_SAME_POINT = 0.1f;

struct droHO_WAYPOINT {
    std::string name;
    m3dV point = {0.0f, 0.0f, 0.0f};    // the link point
    m3dV normal = {0.0f, 1.0f, 0.0f};   // the surface normal (up axis of the link's frame)
    m3dV facing = {0.0f, 0.0f, 1.0f};
    int32_t surface = -1;   // below 0: no surface
    uint32_t flags = 0;
    bool wall = false;      // the link is a wall link
    bool grapple = false;   // a grapple target in the air: needs no surface
    bool active = true;
    bool usable = true;       // the navigation's use test for the unit
    float placement = 0.0f;   // the larger distance of placing the unit there
    std::vector<int32_t> links;
    // The wall hideout a jump to this waypoint lands on, as the hideout
    // system names it ("zg_walls/wall_a"); empty: the waypoint's own name.
    std::string hideout;
    const std::string& HideoutName() const { return hideout.empty() ? name : hideout; }
};

class droHO_ZERO_GRAPH {
public:
    std::vector<droHO_WAYPOINT> waypoints;

    int32_t Count() const { return int32_t(waypoints.size()); }
    const droHO_WAYPOINT* At(int32_t i) const { return i >= 0 && i < Count() ? &waypoints[size_t(i)] : nullptr; }
    // -1 for an unknown name.
    int32_t Find(const std::string& name) const;
    // A hideout spot: exists, active, usable and not a wall node.
    bool IsSpot(int32_t i) const;
    // The facing cosine of waypoint i towards the point (0 for a zero
    // direction).
    float FacingCosine(int32_t i, const m3dV& point) const;
};

// What the ranking knows of the unit and its enemy.
struct droHO_RANK_CONTEXT {
    m3dV up = {0.0f, 1.0f, 0.0f};   // the body's up, or the world's
    m3dV eye = {0.0f, 0.0f, 0.0f};
    m3dV enemy = {0.0f, 0.0f, 0.0f};   // the enemy's reference point
    m3dV aim = {0.0f, 0.0f, 0.0f};     // the perception's aim point
    bool enemyLost = true;
    float upPenalty = 3.0f;      // "find0GHOPenaltyMultDirUp"
    float enemyPenalty = 1.0f;   // "find0GHOPenaltyMultDirUp2Enemy"
    uint32_t excludedFlags = 0;
    // Whether a spot lies in cover from the enemy (a clear ray fails);
    // empty: every spot passes.
    std::function<bool(int32_t spot)> cover;
    // Whether spot b can be seen from spot a; empty: always.
    std::function<bool(int32_t a, int32_t b)> visible;
    // Whether nothing blocks the segment between two points; empty: every
    // segment counts as blocked.
    std::function<bool(const m3dV& from, const m3dV& to)> clear;
};

// The score of a neighbour: squared distance to the eye x the up factor x
// the enemy factor.
float droHoNeighbourScore(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t spot);
// (1.5 - facing cosine towards the aim point) x 2000 while the enemy is
// known and the cosine is below 0.5; 0 otherwise.
float droHoFacingPenalty(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t spot);
// The best neighbouring hideout of wall node `from`, `excluded` left out;
// `from` itself when it is no wall node; -1 when none. The first spot that
// beats 2,000,000 is taken at once; a later, lower one replaces it only when
// it passes the cover test.
int32_t droHoBestNeighbour(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t from,
                           int32_t excluded);
// s first, then wall node a's usable spots by ascending score (distance to
// t's link point, turned by the facing of s, plus the facing penalty);
// whether the list holds anything.
bool droHoOrderedNeighbours(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t a, int32_t s,
                            int32_t t, std::vector<int32_t>& out);
// Of the listed spots, the first for which one of wall node a's spots lies
// within a squared 400 of it and can be seen from it: the nearest such
// neighbour (entry: the listed spot). b when the list is empty or a is no
// wall node; -1 when none is found.
int32_t droHoReachableHideout(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t a,
                              const std::vector<int32_t>& list, int32_t b, int32_t& entry);

// The nearest of wall node a's spots other than b that lies in a direction
// from spot b: 0 round a corner on the same side (b's normal and n's
// facing, b's facing and n's normal at a cosine of 0.7 or more), 1 round
// the other way (b's facing and n's normal at -0.7 or less, b's normal and
// n's facing at 0.7 or more), 2 across (facings at 0.7 or more, normals at
// -0.7 or less); -1 when none.
int32_t droHoDirectionalNeighbour(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context, int32_t a,
                                  int32_t b, int32_t direction);
// The spot of wall node w that best matches a placement (position, up): the
// lowest (2 - normal . -up) x squared distance among spots placed within
// 50; w itself when it is no wall node; -1 when none.
int32_t droHoPlacementNeighbour(const droHO_ZERO_GRAPH& graph, int32_t w, const m3dV& position, const m3dV& up);

// The hideout spot nearest the point within the squared distance; -1 when
// none.
int32_t droHoNearestSpot(const droHO_ZERO_GRAPH& graph, const m3dV& point, float maxDistSq);

// How a jump is made.
enum class droJUMP_KIND : int32_t {
    WALL = 0,       // lands on a wall hideout
    HIDEOUT = 1,    // lands on another hideout
    GRAPPLER = 2,   // needs the grappler: a point without a surface, or a wall that only allows it
};
const char* droJumpKindName(droJUMP_KIND kind);

struct droZERO_JUMP {
    int32_t from = -1;
    int32_t to = -1;
    droJUMP_KIND kind = droJUMP_KIND::HIDEOUT;
    // The landing point's flags (game/ai dro_bhv_zero_path.h: melee point 1,
    // in use 2, the enemy 4, a melee point given up 8).
    uint32_t point = 0;
};

// What the body allows on a wall hideout ("wln_jump_enabled",
// "grappler_jump_enabled").
struct droWALL_JUMP_RULES {
    bool wallJump = true;
    bool grapplerJump = true;
    // A wall hideout not seen from the hop before is reached round a side
    // of either wall (the path's side-variant option) rather than through
    // the hideouts between the two walls.
    bool sideVariants = false;
};

// The path (waypoint indices) rebuilt into jumps: a wall node becomes its
// best neighbouring hideout seen from the hop before (a wall node without
// one is dropped); points on one surface within droHO_SAME_POINT of the last
// are one jump. When the context's visibility test says that hideout is not
// seen from where the last hop ended, the unit goes round: with
// rules.sideVariants by the first of the side variants of the two spots
// (directions 1 and 2 of the start, 0 of the target) that sees and is seen
// in turn; without, by the hideout of the wall left that the new wall is
// reached from (droHoOrderedNeighbours, droHoReachableHideout) and the
// hideout reached there, before the chosen one. False when a path entry is
// no waypoint.
bool droBuildZeroJumps(const droHO_ZERO_GRAPH& graph, const droHO_RANK_CONTEXT& context,
                       const std::vector<int32_t>& path, const droWALL_JUMP_RULES& rules,
                       std::vector<droZERO_JUMP>& out);

// Reads the waypoints alone; false with the problem in `problem`.
bool droLoadZeroWaypoints(const psSECTION& root, droHO_ZERO_GRAPH& graph, std::string& problem);
// Reads the graph and the path from parameter text; false with the problem
// in `problem` (an unknown waypoint, a hideout without a surface...).
bool droLoadZeroGraph(const psSECTION& root, droHO_ZERO_GRAPH& graph, std::vector<int32_t>& path, std::string& problem);
