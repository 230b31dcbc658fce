// The zero-gravity behaviours on a game unit: the path's fly-shoot
// probability (clamped, drawn once in the first flight), the event each
// jump sends by the body's wall flags, the first acceptable melee point,
// the rebuild of a path into jumps, the kinds a request makes by gravity
// state, the cover's hideout pair, and the major path's cut into parts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ai/ai_behav_desc.h"
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/aibhv/ai_bhv_families.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_system.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_bhv_major_path.h"
#include "game/ai/dro_bhv_zero_ho.h"
#include "game/ai/dro_bhv_zero_path.h"
#include "game/ai/dro_bhv_zero_shoot.h"
#include "game/ai/dro_ho_user.h"
#include "game/ai/dro_kv_ai.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

// The zero path has its own Update and UpdateLate: a steady stack calls
// those, not the base path's frame in one call.
static_assert((bhvOwnHooks<bhvPATH>() & bhvHOOK_STEADY_FRAME) != 0);
static_assert((bhvOwnHooks<droBHV_ZERO_PATH>() & bhvHOOK_STEADY_FRAME) == 0);

TEST(DroZeroPath, TheFlyShootProbabilityIsClampedAndOneAlwaysShoots)
{
    EXPECT_FLOAT_EQ(droClampFlyShootProb(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(droClampFlyShootProb(-0.2f), 0.0f);
    EXPECT_FLOAT_EQ(droClampFlyShootProb(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(droClampFlyShootProb(std::nanf("")), 0.0f);
    // The generator's draw lies in [0, 1]: a draw of exactly 1 still shoots
    // at probability 1, and never at 0.
    EXPECT_TRUE(droFlyShootHits(1.0f, 1.0f));
    EXPECT_FALSE(droFlyShootHits(0.0f, 0.0f));
    EXPECT_TRUE(droFlyShootHits(0.2f, 0.25f));
    EXPECT_FALSE(droFlyShootHits(0.25f, 0.25f));
}

TEST(DroZeroPath, TheJumpEventFollowsTheBodysWallFlags)
{
    struct CASE {
        const char* what;
        droJUMP_BODY body;
        bool zeroJump;
        droJUMP_EVENT event;
    };
    const CASE cases[] = {
        {"on a wall with the grappler only", {true, false, true}, true, droJUMP_EVENT::GRAPPLER},
        {"on a wall with neither: waits", {true, false, false}, true, droJUMP_EVENT::WAIT},
        {"on a wall with wall jumps: leaves it", {true, true, true}, true, droJUMP_EVENT::LEAVE_WALL},
        {"off the walls, a zero-gravity jump: enters one", {false, false, false}, true, droJUMP_EVENT::ENTER_WALL},
        {"off the walls, a grapple point", {false, true, true}, false, droJUMP_EVENT::GRAPPLER},
        {"on a wall, a link without the jump flag", {true, true, false}, false, droJUMP_EVENT::JUMP},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(droChooseJumpEvent(c.body, c.zeroJump), c.event) << c.what;
    EXPECT_STREQ(droJumpEventName(droJUMP_EVENT::GRAPPLER), "wln_ho__try_jump_grappler");
    EXPECT_STREQ(droJumpEventName(droJUMP_EVENT::ENTER_WALL), "wln_ho__jump_enter_wln");
    EXPECT_STREQ(droJumpEventName(droJUMP_EVENT::LEAVE_WALL), "wln_ho__jump_leave_wln");
    EXPECT_EQ(droJumpEventName(droJUMP_EVENT::WAIT), nullptr);
}

TEST(DroZeroPath, TheFirstAcceptableMeleePointWins)
{
    // Candidates in generation order: the last would be the shortest, the
    // second is the first accepted; the search stops there.
    const std::vector<bool> acceptable = {false, true, true};
    std::vector<int32_t> asked;
    EXPECT_EQ(droFirstMeleePoint(3,
                                 [&](int32_t i) {
                                     asked.push_back(i);
                                     return acceptable[size_t(i)];
                                 }),
              1);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(droFirstMeleePoint(3, [](int32_t) { return false; }), -1);
    EXPECT_EQ(droFirstMeleePoint(0, [](int32_t) { return true; }), -1);
}

TEST(DroZeroPath, ARequestMakesTheZeroGravityKindsOnlyWhenWeightlessAndNotPumped)
{
    struct CASE {
        int32_t kind;
        uint32_t gravity;
        int32_t made;
    };
    const CASE cases[] = {
        {bhvPATH_KIND, droGS_ZERO_G, bhvZERO_PATH},
        {bhvPATH_KIND, droGS_ZERO_G | droGS_PUMPED, bhvPATH_KIND},
        {bhvPATH_KIND, 0, bhvPATH_KIND},
        {bhvHO_KIND, droGS_ZERO_G, bhvZERO_HO},
        {bhvSNS_KIND, droGS_ZERO_G, bhvZERO_SHOOT},
        {bhvMAJOR_PATH_KIND, 0, bhvDRO_MAJOR_PATH},
        {bhvMAJOR_PATH_KIND, droGS_ZERO_G | droGS_PUMPED, bhvDRO_MAJOR_PATH},
        {bhvTURRET_KIND, droGS_ZERO_G, bhvTURRET_KIND},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(droZeroGravityKind(c.kind, c.gravity), c.made) << bhvKindName(c.kind) << " " << c.gravity;
}

// Hideouts on two walls and a grapple point: a floor spot, two points of
// one surface 0.05 apart, a wall node whose nearest spot is w1, and a point
// in the air.
droHO_ZERO_GRAPH JumpGraph()
{
    droHO_ZERO_GRAPH graph;
    auto add = [&](const char* name, m3dV at, int32_t surface, uint32_t flags) {
        droHO_WAYPOINT waypoint;
        waypoint.name = name;
        waypoint.point = at;
        waypoint.surface = surface;
        waypoint.flags = flags;
        graph.waypoints.push_back(waypoint);
        return int32_t(graph.waypoints.size() - 1);
    };
    add("start", {0.0f, 0.0f, 0.0f}, 1, 0);
    add("a", {0.0f, 0.0f, 10.0f}, 2, droHO_WALL_HIDEOUT);
    add("a2", {0.05f, 0.0f, 10.0f}, 2, droHO_WALL_HIDEOUT);
    const int32_t wall = add("wall", {0.0f, 10.0f, 10.0f}, -1, 0);
    graph.waypoints[size_t(wall)].wall = true;
    const int32_t w1 = add("w1", {0.0f, 9.0f, 10.0f}, 3, droHO_WALL_HIDEOUT);
    const int32_t w2 = add("w2", {0.0f, 20.0f, 10.0f}, 3, droHO_WALL_HIDEOUT);
    graph.waypoints[size_t(wall)].links = {w1, w2};
    const int32_t air = add("air", {5.0f, 9.0f, 10.0f}, -1, 0);
    graph.waypoints[size_t(air)].grapple = true;
    return graph;
}

TEST(DroZeroPath, APathIsRebuiltIntoJumps)
{
    const droHO_ZERO_GRAPH graph = JumpGraph();
    std::vector<droZERO_JUMP> jumps;
    droWALL_JUMP_RULES rules;
    ASSERT_TRUE(droBuildZeroJumps(graph, droHO_RANK_CONTEXT(), {0, 1, 2, 3, 6}, rules, jumps));
    ASSERT_EQ(jumps.size(), 3u);
    // start -> a (a and a2 are one jump), a -> w1 (the wall's best hideout),
    // w1 -> air by the grappler.
    EXPECT_EQ(jumps[0].from, 0);
    EXPECT_EQ(jumps[0].to, 1);
    EXPECT_EQ(jumps[0].kind, droJUMP_KIND::WALL);
    EXPECT_EQ(jumps[1].to, 4);
    EXPECT_EQ(jumps[2].kind, droJUMP_KIND::GRAPPLER);
    // A wall that only allows the grappler turns every jump from it into one.
    rules.wallJump = false;
    ASSERT_TRUE(droBuildZeroJumps(graph, droHO_RANK_CONTEXT(), {1, 0}, rules, jumps));
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].kind, droJUMP_KIND::GRAPPLER);
    // A path entry that is no waypoint refuses the path.
    EXPECT_FALSE(droBuildZeroJumps(graph, droHO_RANK_CONTEXT(), {0, 99}, rules, jumps));
}

// Two walls, A (spots a1, a2) and N (spots n1, n2): a2 lies across A from
// a1 (its side variant 2), n2 round the corner of N from n1 (its variant 0).
droHO_ZERO_GRAPH TwoWallGraph()
{
    droHO_ZERO_GRAPH graph;
    auto add = [&](const char* name, m3dV at, int32_t surface, m3dV normal, m3dV facing) {
        droHO_WAYPOINT waypoint;
        waypoint.name = name;
        waypoint.point = at;
        waypoint.surface = surface;
        waypoint.normal = normal;
        waypoint.facing = facing;
        waypoint.flags = surface >= 0 ? uint32_t(droHO_WALL_HIDEOUT) : 0u;
        waypoint.wall = surface < 0;
        graph.waypoints.push_back(waypoint);
    };
    const m3dV up = {0.0f, 1.0f, 0.0f}, down = {0.0f, -1.0f, 0.0f}, ahead = {0.0f, 0.0f, 1.0f};
    add("A", {0.0f, 0.0f, 2.0f}, -1, up, ahead);
    add("a1", {0.0f, 0.0f, 0.0f}, 1, up, ahead);
    add("a2", {0.0f, 0.0f, 5.0f}, 2, down, ahead);
    add("N", {0.0f, 0.0f, 21.0f}, -1, up, ahead);
    add("n1", {0.0f, 0.0f, 20.0f}, 3, down, ahead);
    add("n2", {3.0f, 0.0f, 20.0f}, 4, ahead, down);
    graph.waypoints[0].links = {1, 2};
    graph.waypoints[3].links = {4, 5};
    return graph;
}

// A wall hideout hidden from the hop before is reached round the walls:
// by the side variants with that option, else through the hideout of the
// wall left that the next wall is reached from; with no way round, or no
// visibility test, the jump stays direct.
// A multi-jump plan: a jump and the hops after it along the surface it
// lands on go as one list; a jump to another surface or a grapple jump
// starts the next plan.
TEST(DroZeroPath, AMultiJumpPlanJoinsTheHopsAlongOneSurface)
{
    const droHO_ZERO_GRAPH graph = JumpGraph();
    // start -> a, a -> a2 (0.05 along surface 2), a2 -> w1 (surface 3),
    // w1 -> w2 (along 3), w2 -> air (grapple).
    const std::vector<droZERO_JUMP> jumps = {{0, 1, droJUMP_KIND::WALL},
                                             {1, 2, droJUMP_KIND::WALL},
                                             {2, 4, droJUMP_KIND::WALL},
                                             {4, 5, droJUMP_KIND::WALL},
                                             {5, 6, droJUMP_KIND::GRAPPLER}};
    const droJUMP_BODY free;
    droJUMP_BODY onWall;
    onWall.onWall = onWall.wallJump = true;
    droJUMP_BODY stuck;
    stuck.onWall = true;
    droJUMP_BODY grappler;
    grappler.onWall = grappler.grapplerJump = true;
    struct CASE {
        int32_t first;
        droJUMP_BODY body;
        bool inFlight;
        droJUMP_EVENT event;
        int32_t count;
        std::vector<int32_t> targets;
        bool flight;
    };
    const CASE cases[] = {
        // a2 lies within 0.1 of a: flown, not listed.
        {0, free, false, droJUMP_EVENT::ENTER_WALL, 2, {1}, true},
        {2, onWall, false, droJUMP_EVENT::LEAVE_WALL, 2, {4, 5}, true},
        // A hop along the surface it leaves from is a plain jump.
        {1, onWall, false, droJUMP_EVENT::JUMP, 1, {2}, false},
        {3, onWall, false, droJUMP_EVENT::JUMP, 1, {5}, false},
        {3, onWall, true, droJUMP_EVENT::REPLACE_LIST, 1, {5}, false},
        {2, onWall, true, droJUMP_EVENT::REPLACE_LIST, 2, {4, 5}, true},
        {3, stuck, false, droJUMP_EVENT::WAIT, 0, {}, false},
        // A grapple jump goes alone, also for a body already flying; from
        // a wall that allows wall jumps it is a plain jump, from one that
        // needs the grappler the grappler's.
        {4, onWall, true, droJUMP_EVENT::JUMP, 1, {6}, false},
        {4, free, false, droJUMP_EVENT::GRAPPLER, 1, {6}, false},
        {2, grappler, false, droJUMP_EVENT::GRAPPLER, 1, {4}, false},
        {5, free, false, droJUMP_EVENT::WAIT, 0, {}, false},
    };
    for (const CASE& c : cases) {
        const droJUMP_PLAN plan = droPlanJumps(graph, jumps, c.first, c.body, c.inFlight);
        EXPECT_EQ(plan.event, c.event) << c.first;
        EXPECT_EQ(plan.count, c.count) << c.first;
        EXPECT_EQ(plan.targets, c.targets) << c.first;
        EXPECT_EQ(plan.flight, c.flight) << c.first;
    }
    EXPECT_STREQ(droJumpEventName(droJUMP_EVENT::REPLACE_LIST), "wln_ho__jump_replace_list");
}

// Where a resumed path goes on: the first jump from the held spot, or the
// one after the first that lands there.
TEST(DroZeroPath, AResumedPathGoesOnFromTheSpotTheUnitHolds)
{
    // a -> b -> c -> a
    const std::vector<droZERO_JUMP> jumps = {{1, 2}, {2, 3}, {3, 1}};
    struct CASE {
        int32_t next, spot, expected;
    };
    const CASE cases[] = {
        {0, 1, 0},    // at the start: a leaves first, not the return to it
        {0, 2, 1},    // flown to b meanwhile
        {0, 3, 2},    // flown on to c
        {1, 1, 3},    // past b, back on a: the path is done
        {1, 7, 1},    // a spot the path does not touch
        {1, -1, 1},   // none held
        {3, 1, 3},    // already done
    };
    for (const CASE& c : cases)
        EXPECT_EQ(droZeroPathResumeIndex(jumps, c.next, c.spot), c.expected) << c.next << " " << c.spot;
}

// The unit's path options become the zero-gravity path's own flags.
TEST(DroZeroPath, ThePathOptionsTurnOnTheSideVariantsAndTheMeleeSwitch)
{
    EXPECT_EQ(droZeroPathOptionFlags(0x10), droZPATH_SIDE_VARIANTS);
    EXPECT_EQ(droZeroPathOptionFlags(0x40), droZPATH_NO_MELEE);
    EXPECT_EQ(droZeroPathOptionFlags(0x20 | 0x80), 0x8000u | 0x20000u);
    // Bits outside the four options give nothing.
    EXPECT_EQ(droZeroPathOptionFlags(0x1 | 0x100 | 0x1000), 0u);
    // None of them is a bit the engine's path keeps for itself.
    EXPECT_EQ(droZeroPathOptionFlags(0xFFFFFFFFu) & ~bhvPATH_SUBCLASS_BITS, 0u);
    EXPECT_EQ(droZPATH_MULTI_JUMP & ~bhvPATH_SUBCLASS_BITS, 0u);
    EXPECT_EQ(bhvPATH_SUBCLASS_BITS & bhvPATH_SECOND, 0u);
}

TEST(DroZeroPath, AHiddenWallHideoutIsReachedRoundTheWalls)
{
    const droHO_ZERO_GRAPH graph = TwoWallGraph();
    const auto hidden = [](int32_t a, int32_t b) { return !((a == 1 || a == 2) && b == 4); };
    const auto blind = [](int32_t a, int32_t b) { return a == b; };
    auto text = [](const std::vector<droZERO_JUMP>& jumps) {
        std::string out;
        for (const droZERO_JUMP& j : jumps)
            out += std::to_string(j.from) + ">" + std::to_string(j.to) + " ";
        return out;
    };
    struct CASE {
        const char* what;
        std::function<bool(int32_t, int32_t)> visible;
        bool sideVariants;
        const char* expected;
    };
    const CASE cases[] = {
        {"no visibility test", nullptr, false, "1>4 "},
        {"seen", [](int32_t, int32_t) { return true; }, false, "1>4 "},
        {"between the walls", hidden, false, "1>2 2>5 5>4 "},
        {"by the target's side variant", hidden, true, "1>5 5>4 "},
        {"no way round", blind, false, "1>4 "},
        {"no side variant seen", blind, true, "1>4 "},
    };
    for (const CASE& c : cases) {
        droHO_RANK_CONTEXT context;
        context.visible = c.visible;
        droWALL_JUMP_RULES rules;
        rules.sideVariants = c.sideVariants;
        std::vector<droZERO_JUMP> jumps;
        ASSERT_TRUE(droBuildZeroJumps(graph, context, {0, 3}, rules, jumps)) << c.what;
        EXPECT_EQ(text(jumps), c.expected) << c.what;
    }
    // The source's own side variant: a1 sees nothing of N, a2 (across A)
    // sees n1.
    droHO_RANK_CONTEXT context;
    context.visible = [](int32_t a, int32_t b) { return !(a == 1 && (b == 4 || b == 5)); };
    droWALL_JUMP_RULES rules;
    rules.sideVariants = true;
    std::vector<droZERO_JUMP> jumps;
    ASSERT_TRUE(droBuildZeroJumps(graph, context, {0, 3}, rules, jumps));
    EXPECT_EQ(text(jumps), "1>2 2>4 ");
}

// The enough-jump-length cut over spots 2 apart on a line (and one 10 on):
// two jumps become one flight while the ends lie within the length and see
// each other; grappler jumps, jumps to a marked point and a return to the
// start are kept; without a visibility test nothing is cut.
TEST(DroZeroPath, TheJumpLengthCutMergesShortHopsThatSeeEachOther)
{
    droHO_ZERO_GRAPH graph;
    for (const float x : {0.0f, 2.0f, 4.0f, 6.0f, 16.0f}) {
        droHO_WAYPOINT spot;
        spot.name = "s" + std::to_string(graph.Count());
        spot.point = {x, 0.0f, 0.0f};
        spot.surface = 1;
        graph.waypoints.push_back(spot);
    }
    auto hop = [](int32_t from, int32_t to, droJUMP_KIND kind = droJUMP_KIND::HIDEOUT, uint32_t point = 0) {
        droZERO_JUMP jump;
        jump.from = from;
        jump.to = to;
        jump.kind = kind;
        jump.point = point;
        return jump;
    };
    auto text = [](const std::vector<droZERO_JUMP>& jumps) {
        std::string out;
        for (const droZERO_JUMP& j : jumps)
            out += std::to_string(j.from) + ">" + std::to_string(j.to) + " ";
        return out;
    };
    const auto seeAll = [](int32_t, int32_t) { return true; };
    struct CASE {
        const char* what;
        std::vector<droZERO_JUMP> jumps;
        float enough;
        std::function<bool(int32_t, int32_t)> visible;
        const char* expected;
    };
    const CASE cases[] = {
        {"merged while within 5", {hop(0, 1), hop(1, 2), hop(2, 3), hop(3, 4)}, 5.0f, seeAll, "0>2 2>3 3>4 "},
        {"a longer length takes more", {hop(0, 1), hop(1, 2), hop(2, 3), hop(3, 4)}, 6.0f, seeAll, "0>3 3>4 "},
        {"no visibility test", {hop(0, 1), hop(1, 2)}, 5.0f, nullptr, "0>1 1>2 "},
        {"hidden from each other",
         {hop(0, 1), hop(1, 2)},
         5.0f,
         [](int32_t a, int32_t b) { return !(a == 0 && b == 2); },
         "0>1 1>2 "},
        {"the grappler", {hop(0, 1, droJUMP_KIND::GRAPPLER), hop(1, 2)}, 5.0f, seeAll, "0>1 1>2 "},
        {"a marked first landing", {hop(0, 1, droJUMP_KIND::HIDEOUT, 1), hop(1, 2)}, 5.0f, seeAll, "0>1 1>2 "},
        {"back to the start", {hop(0, 1), hop(1, 0)}, 5.0f, seeAll, "0>1 1>0 "},
    };
    for (const CASE& c : cases) {
        droHO_RANK_CONTEXT context;
        context.visible = c.visible;
        std::vector<droZERO_JUMP> jumps = c.jumps;
        droBHV_ZERO_PATH::CutByJumpLength(graph, context, c.enough, jumps);
        EXPECT_EQ(text(jumps), c.expected) << c.what;
    }
    // The merged flight lands as the second jump did.
    std::vector<droZERO_JUMP> jumps = {hop(0, 1), hop(1, 2, droJUMP_KIND::WALL, 3)};
    droHO_RANK_CONTEXT context;
    context.visible = seeAll;
    droBHV_ZERO_PATH::CutByJumpLength(graph, context, 5.0f, jumps);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].kind, droJUMP_KIND::WALL);
    EXPECT_EQ(jumps[0].point, 3u);
}

// The final jump to a wall lands on the spot of the first melee point the
// wall has one for; a wall without spots leaves the jump as it was.
TEST(DroZeroPath, TheFinalJumpToAWallLandsOnTheFirstMeleePointsSpot)
{
    const droHO_ZERO_GRAPH graph = JumpGraph();
    std::vector<droZERO_JUMP> jumps;
    ASSERT_TRUE(droBuildZeroJumps(graph, droHO_RANK_CONTEXT(), {0, 3}, droWALL_JUMP_RULES(), jumps));
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].to, 4);   // the wall's best hideout, w1
    // The first melee point lies by w2, a later one right on w1: w2 wins.
    const std::vector<m3dV> melee = {{0.0f, 19.0f, 10.0f}, {0.0f, 9.0f, 10.0f}};
    ASSERT_TRUE(droBHV_ZERO_PATH::AimAtMeleePoint(graph, 3, melee, {0.0f, 1.0f, 0.0f}, jumps));
    EXPECT_EQ(jumps[0].to, 5);
    EXPECT_EQ(jumps[0].point, uint32_t(droJUMP_POINT_MELEE | droJUMP_POINT_IN_USE));
    // No wall node at the end, or no melee points: nothing changes.
    std::vector<droZERO_JUMP> plain = {{0, 1, droJUMP_KIND::WALL}};
    EXPECT_FALSE(droBHV_ZERO_PATH::AimAtMeleePoint(graph, 1, melee, {0.0f, 1.0f, 0.0f}, plain));
    EXPECT_FALSE(droBHV_ZERO_PATH::AimAtMeleePoint(graph, 3, {}, {0.0f, 1.0f, 0.0f}, plain));
    EXPECT_EQ(plain[0].to, 1);
    EXPECT_EQ(plain[0].point, 0u);
}

// The straightening of a final melee flight along one wall: the hops over
// the wall's spots become one flight when the line to just in front of the
// melee spot is clear; anything else leaves the jumps as they were.
TEST(DroZeroPath, AFinalMeleeFlightAlongOneWallGoesStraightWhenClear)
{
    const droHO_ZERO_GRAPH graph = JumpGraph();   // wall 3 holds spots 4 and 5
    const uint32_t melee = droJUMP_POINT_MELEE | droJUMP_POINT_IN_USE;
    auto hop = [](int32_t from, int32_t to, droJUMP_KIND kind = droJUMP_KIND::WALL, uint32_t point = 0) {
        droZERO_JUMP jump;
        jump.from = from;
        jump.to = to;
        jump.kind = kind;
        jump.point = point;
        return jump;
    };
    auto text = [](const std::vector<droZERO_JUMP>& jumps) {
        std::string out;
        for (const droZERO_JUMP& j : jumps)
            out += std::to_string(j.from) + ">" + std::to_string(j.to) + " ";
        return out;
    };
    const auto clearAll = [](const m3dV&, const m3dV&) { return true; };
    struct CASE {
        const char* what;
        std::vector<droZERO_JUMP> jumps;
        int32_t wall;
        std::function<bool(const m3dV&, const m3dV&)> clear;
        bool straightened;
        const char* expected;
    };
    const CASE cases[] = {
        {"along the wall, clear", {hop(0, 4), hop(4, 5, droJUMP_KIND::WALL, melee)}, 3, clearAll, true, "0>5 "},
        {"blocked",
         {hop(0, 4), hop(4, 5, droJUMP_KIND::WALL, melee)},
         3,
         [](const m3dV&, const m3dV&) { return false; },
         false,
         "0>4 4>5 "},
        {"no ray test", {hop(0, 4), hop(4, 5, droJUMP_KIND::WALL, melee)}, 3, nullptr, false, "0>4 4>5 "},
        {"no melee point at the end", {hop(0, 4), hop(4, 5)}, 3, clearAll, false, "0>4 4>5 "},
        {"a hop off the wall", {hop(0, 1), hop(1, 5, droJUMP_KIND::WALL, melee)}, 3, clearAll, false, "0>1 1>5 "},
        {"a grapple hop",
         {hop(0, 4, droJUMP_KIND::GRAPPLER), hop(4, 5, droJUMP_KIND::WALL, melee)},
         3,
         clearAll,
         false,
         "0>4 4>5 "},
        {"one jump only", {hop(0, 5, droJUMP_KIND::WALL, melee)}, 3, clearAll, false, "0>5 "},
        {"no wall node", {hop(0, 4), hop(4, 5, droJUMP_KIND::WALL, melee)}, 1, clearAll, false, "0>4 4>5 "},
    };
    for (const CASE& c : cases) {
        droHO_RANK_CONTEXT context;
        context.clear = c.clear;
        std::vector<droZERO_JUMP> jumps = c.jumps;
        EXPECT_EQ(droBHV_ZERO_PATH::StraightenFinalFlight(graph, context, c.wall, jumps), c.straightened) << c.what;
        EXPECT_EQ(text(jumps), c.expected) << c.what;
    }
    // The line runs from the start to 0.75 in front of the final spot, and
    // the flight keeps the final jump's landing marks.
    m3dV tested[2] = {};
    droHO_RANK_CONTEXT context;
    context.clear = [&](const m3dV& from, const m3dV& to) {
        tested[0] = from;
        tested[1] = to;
        return true;
    };
    std::vector<droZERO_JUMP> jumps = {hop(0, 4), hop(4, 5, droJUMP_KIND::WALL, melee)};
    ASSERT_TRUE(droBHV_ZERO_PATH::StraightenFinalFlight(graph, context, 3, jumps));
    EXPECT_EQ(jumps[0].point, melee);
    EXPECT_NEAR(tested[0].z, 0.0f, 1e-4f);
    EXPECT_NEAR(tested[1].y, 20.0f, 1e-4f);
    EXPECT_NEAR(tested[1].z, 10.75f, 1e-4f);
}

// The point a jump at the enemy aims at: just off the centre of a body,
// most of the way to a placement without one; none when the unit stands at
// a bodiless enemy's placement.
TEST(DroZeroPath, AJumpAtTheEnemyAimsJustShortOfIt)
{
    struct CASE {
        const char* what;
        bool hasBody;
        m3dV centre, placement, unit;
        bool found;
        m3dV expected;
    };
    const CASE cases[] = {
        {"a body", true, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 10.0f}, true, {0.0f, 1.0f, 0.1f}},
        {"no body", false, {0.0f, 1.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, true, {3.1f, 0.0f, 0.0f}},
        {"at the placement", false, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, {2.0f, 2.0f, 2.0f}, false, {}},
        {"at a body's centre",
         true,
         {1.0f, 1.0f, 1.0f},
         {0.0f, 0.0f, 0.0f},
         {1.0f, 1.0f, 1.0f},
         true,
         {1.0f, 1.0f, 1.0f}},
    };
    for (const CASE& c : cases) {
        m3dV out = {-9.0f, -9.0f, -9.0f};
        ASSERT_EQ(droZeroEnemyJumpPoint(c.hasBody, c.centre, c.placement, c.unit, out), c.found) << c.what;
        if (!c.found)
            continue;
        EXPECT_NEAR(out.x, c.expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-4f) << c.what;
        EXPECT_NEAR(out.z, c.expected.z, 1e-4f) << c.what;
    }
}

// The approach notices over a plan's landing points: each fires once, in
// order, and a melee point given up after FlyToMelee fired asks to forget.
TEST(DroZeroPath, TheApproachNoticesFireOnceEachInOrder)
{
    using N = droZPATH_NOTICE;
    std::vector<std::string> fired;
    auto fire = [&](N notice) { fired.push_back(droZeroPathNoticeName(notice)); };
    droZPATH_NOTICES notices;
    notices.planMelee = true;
    notices.planEnemy = true;
    // Flying to a melee point: FlyToMelee now, Melee armed until landed.
    EXPECT_FALSE(notices.Observe(droJUMP_POINT_MELEE));
    EXPECT_EQ(notices.State(N::MELEE), droNOTICE_STATE::ARMED);
    EXPECT_EQ(notices.Fire(false, fire), 1);
    notices.Observe(droJUMP_POINT_MELEE);
    EXPECT_EQ(notices.Fire(false, fire), 0);
    notices.Landed();
    notices.Fire(false, fire);
    EXPECT_EQ(fired, (std::vector<std::string>{"FlyToMelee", "Melee"}));
    // The enemy point: FlyToEnemy, then ReachEnemy on the next other point;
    // a melee plan's other point asks to clear the final point's use.
    fired.clear();
    EXPECT_TRUE(notices.Observe(droJUMP_POINT_ENEMY));
    EXPECT_TRUE(notices.Observe(0));
    // Out of action nothing fires, and it stays pending.
    EXPECT_EQ(notices.Fire(true, fire), 0);
    notices.Fire(false, fire);
    EXPECT_EQ(fired, (std::vector<std::string>{"FlyToEnemy", "ReachEnemy"}));

    // Given up after FlyToMelee fired: ForgetFlyToMelee, FlyToMelee and
    // Melee back to idle.
    droZPATH_NOTICES forget;
    forget.planMelee = true;
    forget.Observe(droJUMP_POINT_MELEE);
    forget.Fire(false, nullptr);
    forget.Observe(droJUMP_POINT_MELEE | droJUMP_POINT_FORGET);
    EXPECT_EQ(forget.State(N::FORGET_FLY_TO_MELEE), droNOTICE_STATE::PENDING);
    EXPECT_EQ(forget.State(N::FLY_TO_MELEE), droNOTICE_STATE::IDLE);
    EXPECT_EQ(forget.State(N::MELEE), droNOTICE_STATE::IDLE);
    // A plan without melee or enemy points notices nothing.
    droZPATH_NOTICES none;
    none.Observe(droJUMP_POINT_MELEE | droJUMP_POINT_ENEMY);
    none.Landed();
    EXPECT_EQ(none.Fire(false, nullptr), 0);
}

TEST(DroZeroHo, TheCurrentHideoutComesFromTheRequestsSourceNode)
{
    droHO_PAIR_NODES nodes;
    nodes.exists = [](int32_t id) { return id >= 0 && id < 10; };
    nodes.reachable = [](int32_t id) { return id != 7; };
    nodes.linked = [](int32_t from, int32_t to) { return to == from + 1; };
    bhvHO_REQUEST request(4, hoEDGE_REF());
    request.previousId = 3;
    droHO_PAIR pair;
    // A wall node without a usable neighbour: the request's pair stands.
    auto none = [](int32_t) { return -1; };
    ASSERT_TRUE(droZeroHoStartPair(2, none, &request, nodes, pair));
    EXPECT_EQ(pair.current, 3);
    EXPECT_EQ(pair.target, 4);
    // Without a move request it fails at the start.
    EXPECT_FALSE(droZeroHoStartPair(2, none, nullptr, nodes, pair));
    // The component's answer comes first.
    ASSERT_TRUE(droZeroHoStartPair(
        2, [](int32_t) { return 5; }, &request, nodes, pair));
    EXPECT_EQ(pair.current, 2);
    EXPECT_EQ(pair.target, 5);
    // A request whose target is not reachable, or whose source does not
    // link to it, gives nothing.
    request.hideoutId = 7;
    request.previousId = 6;
    EXPECT_FALSE(droZeroHoStartPair(2, none, &request, nodes, pair));
    request.hideoutId = 4;
    request.previousId = 1;
    EXPECT_FALSE(droZeroHoStartPair(2, none, &request, nodes, pair));
}

std::vector<droROUTE_ENTRY> Route(const char* text)
{
    // n: normal node, z: weightless node, capitals: reached by a jump link.
    std::vector<droROUTE_ENTRY> route;
    for (const char* c = text; *c; ++c) {
        droROUTE_ENTRY entry;
        entry.zeroJump = *c == 'N' || *c == 'Z';
        entry.normalNode = *c == 'n' || *c == 'N';
        route.push_back(entry);
    }
    return route;
}

TEST(DroMajorPath, TheRouteIsCutAtEveryJumpLink)
{
    struct CASE {
        const char* route;
        std::vector<std::vector<int32_t>> parts;   // first, last, kind
        int32_t raised;
    };
    const CASE cases[] = {
        {"nnzz", {}, 0},
        {"nNzZnn", {{0, 0, 4}, {1, 3, 33}, {4, 5, 4}}, 2},
        {"Nnzz", {}, 0},
        {"NzZn", {{0, 2, 33}, {3, 3, 4}}, 1},
        {"nnNzZ", {{0, 1, 4}, {2, 4, 33}}, 2},
    };
    for (const CASE& c : cases) {
        std::vector<droSUBPATH> parts;
        EXPECT_EQ(droCutGravityRoute(Route(c.route), parts), c.raised) << c.route;
        ASSERT_EQ(parts.size(), c.parts.size()) << c.route;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].first, c.parts[i][0]) << c.route << " part " << i;
            EXPECT_EQ(parts[i].last, c.parts[i][1]) << c.route << " part " << i;
            EXPECT_EQ(parts[i].kind, c.parts[i][2]) << c.route << " part " << i;
        }
    }
}

TEST(DroMajorPath, APartStartingAtIndexOneKeepsEntryZeroAndLaterPartsRestartAtZero)
{
    bhvPATH_PARAMS start;
    for (int32_t i = 0; i < 6; ++i) {
        navPATH_POINT point;
        point.nodeId = int16_t(i);
        start.path.Append(point);
    }
    start.startIndex = 3;
    bhvPATH_PARAMS out;
    droSubpathRequest(start, {1, 3, 33}, 1, out);
    ASSERT_EQ(out.path.Count(), 4);
    EXPECT_EQ(out.path.At(0).nodeId, 0);
    EXPECT_EQ(out.path.At(3).nodeId, 3);
    EXPECT_EQ(out.kind, 33);
    EXPECT_EQ(out.startIndex, 0);
    droSubpathRequest(start, {4, 5, 4}, 2, out);
    ASSERT_EQ(out.path.Count(), 2);
    EXPECT_EQ(out.path.At(0).nodeId, 4);
    droSubpathRequest(start, {0, 0, 4}, 0, out);
    EXPECT_EQ(out.path.Count(), 1);
    EXPECT_EQ(out.startIndex, 3);
}

// --- on a unit's stack ---

class DroZeroUnit : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterKvBrain());
        ASSERT_TRUE(bhvRegisterFamilies());
        ASSERT_TRUE(droRegisterGameBehaviours());
        m_system = new KV_AI();
        aiSetSystem(m_system);
        Derive("t_zero_flier", droKV_BRAIN_CLASS, "");
        m_unit = dynamic_cast<droAI_UNIT*>(StartEntity("t_zero_flier", "t_zero_flier"));
        ASSERT_NE(m_unit, nullptr);
        m_unit->InitSubsystems();
        m_body = new cover_test::LOG_BODY(m_unit);
        m_unit->SetBody(m_body);
        m_stack = new bhvSTACK(m_unit);
        m_unit->GetSubsystems().best.Reset(m_stack);
    }
    void TearDown() override
    {
        aiSetSystem(nullptr);
        delete m_system;
        EntityTest::TearDown();
    }

    aiSYSTEM* m_system = nullptr;
    droAI_UNIT* m_unit = nullptr;
    cover_test::LOG_BODY* m_body = nullptr;
    bhvSTACK* m_stack = nullptr;
};

TEST_F(DroZeroUnit, ThePathStackMakesTheGameClassesByGravityState)
{
    m_unit->GetMotion().gravityState = droGS_ZERO_G;
    std::unique_ptr<bhvBASE> path(m_stack->CreateByKind(bhvPATH_KIND));
    ASSERT_NE(dynamic_cast<droBHV_ZERO_PATH*>(path.get()), nullptr);
    EXPECT_EQ(path->kind, bhvZERO_PATH);
    EXPECT_TRUE(path->IsKind(bhvPATH_KIND));
    std::unique_ptr<bhvBASE> cover(m_stack->CreateByKind(bhvHO_KIND));
    ASSERT_NE(dynamic_cast<droBHV_ZERO_HO*>(cover.get()), nullptr);
    // A script asking whether the unit runs an HO behaviour gets true.
    EXPECT_TRUE(cover->IsKind(bhvHO_KIND));
    // Pumped: the engine's path.
    m_unit->GetMotion().gravityState = droGS_ZERO_G | droGS_PUMPED;
    std::unique_ptr<bhvBASE> pumped(m_stack->CreateByKind(bhvPATH_KIND));
    EXPECT_EQ(dynamic_cast<droBHV_ZERO_PATH*>(pumped.get()), nullptr);
    EXPECT_NE(dynamic_cast<bhvPATH*>(pumped.get()), nullptr);
    EXPECT_EQ(pumped->kind, bhvPATH_KIND);
    std::unique_ptr<bhvBASE> major(m_stack->CreateByKind(bhvMAJOR_PATH_KIND));
    EXPECT_NE(dynamic_cast<droBHV_MAJOR_PATH*>(major.get()), nullptr);
    // Made outside the stack's entries: the live count is given back.
    aiSYSTEM::CountLiveBehaviours(-4);
}

TEST_F(DroZeroUnit, TheMajorPathCountsItsPartsOnlyWhenARestFollows)
{
    // normal, zero, normal: a take-off link on entry 1 (a normal node), a
    // landing link on entry 3 (a weightless node).
    navEDGE_DATA jump;
    jump.flags = droEDGE_ZERO_JUMP;
    auto route = [&](const char* text) {
        bhvPATH_PARAMS params;
        params.kind = bhvMAJOR_PATH_KIND;
        for (const char* c = text; *c; ++c) {
            navPATH_POINT point;
            point.nodeId = int16_t(c - text);
            point.nsId = (*c == 'n' || *c == 'N') ? 0 : -1;
            if (*c == 'N' || *c == 'Z')
                point.SetEdgeData(&jump);
            params.path.Append(point);
        }
        return params;
    };
    droBHV_MAJOR_PATH major(m_unit);
    major.ApplyParams(route("nNzZnn"));
    ASSERT_EQ(major.Subpaths().size(), 3u);
    EXPECT_EQ(major.Subpaths()[0].kind, bhvPATH_KIND);
    EXPECT_EQ(major.Subpaths()[1].kind, bhvZERO_PATH);
    EXPECT_EQ(major.Subpaths()[2].kind, bhvPATH_KIND);
    EXPECT_STREQ(major.StatusText(), "Count Subpaths:3");
    EXPECT_EQ(major.PushesLeft(), 3);
    // A route without jump links: one part, the whole request, no text.
    droBHV_MAJOR_PATH plain(m_unit);
    plain.ApplyParams(route("nnnn"));
    EXPECT_TRUE(plain.Subpaths().empty());
    EXPECT_EQ(plain.PushesLeft(), 1);
    EXPECT_STREQ(plain.StatusText(), "");
    // Ending on a flying part: no rest, the text as it was.
    droBHV_MAJOR_PATH flying(m_unit);
    flying.ApplyParams(route("nnNzZ"));
    EXPECT_EQ(flying.Subpaths().size(), 2u);
    EXPECT_STREQ(flying.StatusText(), "");
}

// After a flight the walk is asked anew from where the unit landed: a cut
// route through a waypoint it no longer passes becomes the path from the
// landing point to the route's last node; without a nav system the cut
// route stays.
TEST_F(DroZeroUnit, TheWalkAfterAFlightIsPlannedFromTheLandingPoint)
{
    auto manager = std::make_unique<navMANAGER>();
    navMANAGER* nav = manager.get();
    nav->Reset();
    m_system->SetNavManager(std::move(manager));
    auto add = [&](const char* name, m3dV at) {
        navNODE node{dsSTRING(name)};
        node.SetMatrixAtCenter(at);
        node.flags = navNODE_ACTIVE;
        return nav->AddWaypoint(node);
    };
    const int32_t before = add("before_flight", {-20.0f, 0.25f, 0.0f});
    const int32_t landing = add("landing", {0.0f, 0.25f, 0.0f});
    const int32_t goal = add("goal", {4.0f, 0.25f, 0.0f});
    navSYSTEM* floor = nav->AddSystem("floor");
    floor->AddTwoWayEdges(uint16_t(before), uint16_t(goal), nullptr, nullptr);
    floor->AddTwoWayEdges(uint16_t(landing), uint16_t(goal), nullptr, nullptr);
    navPATH cut;
    for (int32_t id : {before, goal}) {
        navPATH_POINT point;
        point.nodeId = int16_t(id);
        point.nsId = int16_t(nav->FindSystem("floor"));
        cut.Append(point);
    }
    navPATH walk;
    EXPECT_FALSE(droReplanAfterFlight(*m_unit, cut, walk));
    m_unit->GetState().position = {0.2f, 0.25f, 0.0f};
    m_unit->GetSubsystems().goal->SetNavSys(nav->FindSystem("floor"));
    ASSERT_TRUE(droReplanAfterFlight(*m_unit, cut, walk));
    EXPECT_EQ(walk.LastNodeId(), goal);
    for (int32_t i = 0; i < walk.Count(); ++i)
        EXPECT_NE(walk.At(i).nodeId, before);
    m_system->SetNavManager(nullptr);
}

// A class with "multiJump0G" starts its paths with the plan flag, its path
// options as flags; its body gets a jump and the hop along the wall after
// it as one event, and the next event only after both.
TEST_F(DroZeroUnit, AMultiJumpClassSendsAPlanAndGoesOnAfterIt)
{
    Derive("t_multi_flier", droKV_BRAIN_CLASS, "bhvModifiers { multiJump0G = 1 }\n");
    auto* unit = dynamic_cast<droAI_UNIT*>(StartEntity("t_multi_flier", "t_multi_flier"));
    ASSERT_NE(unit, nullptr);
    unit->InitSubsystems();
    auto* body = new cover_test::LOG_BODY(unit);
    unit->SetBody(body);
    unit->GetState().pathWord = 0x10 | 0x40;
    droHO_ZERO_GRAPH graph = JumpGraph();
    droHO_USER::SetZeroGraph(&graph);
    unit->GetMotion().gravityState = droGS_ZERO_G;
    bhvPATH_PARAMS params;
    navPATH_POINT point;
    point.nodeId = 0;
    params.path.Append(point);
    droBHV_ZERO_PATH path(unit);
    path.ApplyParams(params);
    ASSERT_TRUE(path.IsOpen());
    const uint32_t own = path.PathFlags() & bhvPATH_SUBCLASS_BITS;
    EXPECT_EQ(own, droZPATH_MULTI_JUMP | droZPATH_SIDE_VARIANTS | droZPATH_NO_MELEE | droZPATH_ZERO_START);
    EXPECT_FALSE(path.PathFlags() & bhvPATH_SECOND);
    path.TakeJumps({{0, 1, droJUMP_KIND::WALL}, {2, 4, droJUMP_KIND::WALL}, {4, 5, droJUMP_KIND::WALL}});
    body->events.clear();
    path.JumpStep();
    EXPECT_EQ(body->events, std::vector<std::string>{"wln_ho__jump_enter_wln"});
    EXPECT_EQ(path.SentCount(), 1);
    EXPECT_TRUE(unit->GetMotion().Has(droGS_IN_FLIGHT));
    body->flags = {"wln_jump"};
    path.JumpStep();
    body->flags = {"wln", "wln_jump_enabled"};
    path.JumpStep();
    // Landed on a: the leave to w1 and the hop to w2 go together.
    EXPECT_EQ(path.NextJump(), 1);
    EXPECT_EQ(path.SentCount(), 2);
    EXPECT_EQ(body->events.size(), 2u);
    EXPECT_EQ(body->events.back(), "wln_ho__jump_leave_wln");
    body->flags = {"wln_jump"};
    path.JumpStep();
    body->flags = {"wln", "wln_jump_enabled"};
    path.JumpStep();
    EXPECT_EQ(path.NextJump(), 3);
    EXPECT_FALSE(path.IsOpen());
    EXPECT_FALSE(path.flags & bhvFAILED);
    EXPECT_EQ(body->events.size(), 2u);
    // A class without the key keeps one jump an event.
    droBHV_ZERO_PATH single(m_unit);
    single.ApplyParams(params);
    EXPECT_FALSE(single.PathFlags() & droZPATH_MULTI_JUMP);
    droHO_USER::SetZeroGraph(nullptr);
}

// A path of jumps never walks: the base's walking switches (shooting while
// walking, the optimised step, failing an unreached waypoint) go off once
// it has jumps, while a path left without jumps keeps them for its walk.
// A subclass can only clear those base bits, never set them or others.
TEST_F(DroZeroUnit, AJumpPathTurnsTheBasesWalkingSwitchesOff)
{
    bhvPATH_PARAMS params;
    navPATH_POINT point;
    point.nodeId = 0;
    params.path.Append(point);
    params.shoot = true;
    params.optimizePath = true;
    droBHV_ZERO_PATH path(m_unit);
    path.ApplyParams(params);
    ASSERT_TRUE(path.IsOpen());
    EXPECT_TRUE(path.PathFlags() & droZPATH_ZERO_START);
    EXPECT_EQ(path.PathFlags() & bhvPATH_WALK_SWITCHES, bhvPATH_WALK_SWITCHES);
    path.TakeJumps({});
    EXPECT_EQ(path.PathFlags() & bhvPATH_WALK_SWITCHES, bhvPATH_WALK_SWITCHES);
    path.TakeJumps({{0, 1, droJUMP_KIND::WALL}});
    EXPECT_EQ(path.PathFlags() & bhvPATH_WALK_SWITCHES, 0u);
    EXPECT_TRUE(path.PathFlags() & bhvPATH_ALWAYS);

    struct OWN_PATH : bhvPATH {
        using bhvPATH::bhvPATH;
        void Change(uint32_t set, uint32_t clear) { ChangeOwnPathFlags(set, clear); }
    };
    OWN_PATH own(m_unit);
    own.ApplyParams(params);
    const uint32_t before = own.PathFlags();
    ASSERT_TRUE(before & bhvPATH_RUNNING);
    own.Change(bhvPATH_WALK_SWITCHES | bhvPATH_SECOND | bhvPATH_LOOP, bhvPATH_RUNNING | bhvPATH_ALWAYS);
    EXPECT_EQ(own.PathFlags(), before);
    own.Change(0, bhvPATH_SHOOTS);
    EXPECT_EQ(own.PathFlags(), before & ~bhvPATH_SHOOTS);
}

// Suspended with a jump sent: the jump is forgotten rather than waited for
// (the body may have flown it meanwhile), the stack is told the pair of the
// next jump, and on resumption the path goes on from where the unit is.
TEST_F(DroZeroUnit, ASuspendedPathHandsOnItsPairAndResumesFromTheSpotItHolds)
{
    auto manager = std::make_unique<navMANAGER>();
    navMANAGER* nav = manager.get();
    nav->Reset();
    m_system->SetNavManager(std::move(manager));
    droHO_ZERO_GRAPH graph = JumpGraph();
    for (const droHO_WAYPOINT& waypoint : graph.waypoints) {
        navNODE node{dsSTRING(waypoint.name.c_str())};
        node.SetMatrixAtCenter(waypoint.point);
        node.flags = navNODE_ACTIVE;
        nav->AddWaypoint(node);
    }
    droHO_USER::SetZeroGraph(&graph);
    m_unit->GetMotion().gravityState = droGS_ZERO_G;
    droBHV_ZERO_PATH path(m_unit);
    path.SetStack(m_stack);
    path.TakeJumps({{0, 1, droJUMP_KIND::WALL}, {1, 4, droJUMP_KIND::WALL}, {4, 5, droJUMP_KIND::WALL}});
    m_body->flags.clear();
    path.JumpStep();
    ASSERT_EQ(m_body->events.size(), 1u);
    EXPECT_TRUE(m_unit->GetMotion().Has(droGS_IN_FLIGHT));
    path.Deactivate();
    EXPECT_FALSE(m_unit->GetMotion().Has(droGS_IN_FLIGHT));
    const auto* request = dynamic_cast<const bhvHO_REQUEST*>(m_stack->FindPendingRequest(bhvREQUEST_HIDEOUT));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->previousId, nav->FindWaypoint("start"));
    EXPECT_EQ(request->hideoutId, nav->FindWaypoint("a"));
    // Above it the unit came to hold w1: the path goes on with the hop to w2.
    m_unit->GetState().position = graph.waypoints[4].point;
    path.Activate();
    EXPECT_EQ(path.NextJump(), 2);
    m_body->flags = {"wln", "wln_jump_enabled"};
    m_body->events.clear();
    for (int i = 0; i <= droZPATH_START_WAIT; ++i)
        path.JumpStep();
    EXPECT_EQ(m_body->events, std::vector<std::string>{"wln_ho__jump_leave_wln"});
    EXPECT_TRUE(path.IsOpen());
    droHO_USER::SetZeroGraph(nullptr);
    m_system->SetNavManager(nullptr);
}

TEST_F(DroZeroUnit, OneShootsInTheFirstFlightOnly)
{
    droBHV_ZERO_PATH path(m_unit);
    path.SetFlyShootProb(1.0f);
    // Before any jump runs nothing is rolled.
    EXPECT_FALSE(path.FlyShootRolled());
    m_body->flags = {"wln_jump"};
    path.JumpStep();
    EXPECT_TRUE(path.FlyShootRolled());
    EXPECT_TRUE(m_unit->GetMotion().flags & droMOTION_FLY_SHOOT);
    EXPECT_TRUE(path.flags & bhvSHOOT_ALLOWED);
    // Landed: the shot ends; a second flight is not shot from.
    m_body->flags.clear();
    path.JumpStep();
    EXPECT_FALSE(m_unit->GetMotion().flags & droMOTION_FLY_SHOOT);
    m_body->flags = {"wln_jump"};
    path.JumpStep();
    EXPECT_FALSE(m_unit->GetMotion().flags & droMOTION_FLY_SHOOT);
}

TEST_F(DroZeroUnit, AWallThatOnlyAllowsTheGrapplerSendsTheGrapplerJumpAndOneWithNeitherWaits)
{
    droHO_ZERO_GRAPH graph = JumpGraph();
    droHO_USER::SetZeroGraph(&graph);
    struct CASE {
        std::vector<std::string> flags;
        std::vector<std::string> events;
        bool waits;
        bool flight;
    };
    const CASE cases[] = {
        {{"wln", "grappler_jump_enabled"}, {"wln_ho__try_jump_grappler"}, false, false},
        {{"wln"}, {}, true, false},
        {{"wln", "wln_jump_enabled"}, {"wln_ho__jump_leave_wln"}, false, true},
        {{}, {"wln_ho__jump_enter_wln"}, false, true},
    };
    for (const CASE& c : cases) {
        droBHV_ZERO_PATH path(m_unit);
        path.TakeJumps({{0, 1, droJUMP_KIND::WALL}});
        m_body->flags = c.flags;
        m_body->events.clear();
        m_unit->GetMotion().gravityState = droGS_ZERO_G;
        path.JumpStep();
        EXPECT_EQ(m_body->events, c.events) << c.flags.size();
        EXPECT_EQ(path.WaitsOnWall(), c.waits);
        EXPECT_EQ(m_unit->GetMotion().Has(droGS_IN_FLIGHT), c.flight);
    }
    // After the last jump has landed the path ends.
    droBHV_ZERO_PATH path(m_unit);
    path.TakeJumps({{0, 1, droJUMP_KIND::WALL}});
    m_body->flags.clear();
    path.JumpStep();
    m_body->flags = {"wln_jump"};
    path.JumpStep();
    EXPECT_TRUE(path.IsOpen());
    m_body->flags.clear();
    path.JumpStep();
    EXPECT_FALSE(path.IsOpen());
    EXPECT_FALSE(m_unit->GetMotion().Has(droGS_IN_FLIGHT));
    droHO_USER::SetZeroGraph(nullptr);
}

// A jump sent waits for the body to show it: the frames before it starts
// neither send the next jump nor end the path; one the body never starts
// fails the path instead of ending it as flown.
TEST_F(DroZeroUnit, ASentJumpWaitsForTheBodyToStartIt)
{
    droHO_ZERO_GRAPH graph = JumpGraph();
    droHO_USER::SetZeroGraph(&graph);
    m_unit->GetMotion().gravityState = droGS_ZERO_G;
    const std::vector<std::string> onWall = {"wln", "wln_jump_enabled"};
    {
        droBHV_ZERO_PATH path(m_unit);
        path.TakeJumps({{0, 1, droJUMP_KIND::WALL}, {1, 0, droJUMP_KIND::WALL}});
        m_body->flags = onWall;
        m_body->events.clear();
        for (int i = 0; i < 5; ++i)
            path.JumpStep();
        EXPECT_EQ(m_body->events, std::vector<std::string>{"wln_ho__jump_leave_wln"});
        EXPECT_EQ(path.NextJump(), 0);
        EXPECT_TRUE(path.IsOpen());
        EXPECT_TRUE(m_unit->GetMotion().Has(droGS_IN_FLIGHT));
        // It runs, lands: the second jump goes out, and after it the end.
        m_body->flags = {"wln_jump"};
        path.JumpStep();
        m_body->flags = onWall;
        path.JumpStep();
        EXPECT_EQ(path.NextJump(), 1);
        EXPECT_EQ(m_body->events.size(), 2u);
        m_body->flags = {"wln_jump"};
        path.JumpStep();
        m_body->flags = onWall;
        path.JumpStep();
        EXPECT_FALSE(path.IsOpen());
        EXPECT_FALSE(path.flags & bhvFAILED);
    }
    {
        droBHV_ZERO_PATH path(m_unit);
        path.TakeJumps({{0, 1, droJUMP_KIND::WALL}});
        m_body->flags = onWall;
        m_body->events.clear();
        for (int i = 0; i <= droZPATH_START_WAIT; ++i)
            path.JumpStep();
        EXPECT_TRUE(path.IsOpen());
        path.JumpStep();
        EXPECT_FALSE(path.IsOpen());
        EXPECT_TRUE(path.flags & bhvFAILED);
        EXPECT_EQ(m_body->events.size(), 1u);
        EXPECT_FALSE(m_unit->GetMotion().Has(droGS_IN_FLIGHT));
    }
    droHO_USER::SetZeroGraph(nullptr);
}

// A grapple jump to a point in the air is a jump at the enemy: with none
// known the path fails at once, sending nothing.
TEST_F(DroZeroUnit, AGrappleJumpWithoutAnEnemyFailsThePath)
{
    droHO_ZERO_GRAPH graph = JumpGraph();
    droHO_USER::SetZeroGraph(&graph);
    m_unit->GetMotion().gravityState = droGS_ZERO_G;
    droBHV_ZERO_PATH path(m_unit);
    path.TakeJumps({{4, 6, droJUMP_KIND::GRAPPLER}});
    m_body->flags.clear();
    m_body->events.clear();
    path.JumpStep();
    EXPECT_FALSE(path.IsOpen());
    EXPECT_TRUE(path.flags & bhvFAILED);
    EXPECT_FALSE(path.GrappleTargetUsed());
    EXPECT_TRUE(m_body->events.empty());
    droHO_USER::SetZeroGraph(nullptr);
}

// With an enemy known the grapple jump goes out at it: the grappler's
// event, then the body turned towards the target, the jump marked the enemy.
TEST_F(DroZeroUnit, AGrappleJumpAimsAtAKnownEnemy)
{
    droHO_ZERO_GRAPH graph = JumpGraph();
    droHO_USER::SetZeroGraph(&graph);
    m_unit->GetMotion().gravityState = droGS_ZERO_G;
    ASSERT_NE(StartEntity("entity", "intruder"), nullptr);
    ASSERT_TRUE(m_unit->SetEnemy("intruder"));
    m_unit->GetState().enemyFlags &= ~aiENEMY_LOST;
    m_unit->GetState().enemy.origin = m_unit->GetPosition() + m3dV{0.0f, 0.0f, 10.0f};
    droBHV_ZERO_PATH path(m_unit);
    path.TakeJumps({{4, 6, droJUMP_KIND::GRAPPLER}});
    m_body->flags.clear();
    m_body->events.clear();
    path.JumpStep();
    EXPECT_TRUE(path.IsOpen());
    ASSERT_TRUE(path.GrappleTargetUsed());
    EXPECT_EQ(m_body->events, (std::vector<std::string>{"wln_ho__try_jump_grappler", "bfsm__orient_up"}));
    EXPECT_TRUE(path.Jumps()[0].point & droJUMP_POINT_ENEMY);
    EXPECT_NEAR(path.GrappleTarget().reach, path.DistReachEnemy(), 1e-6f);
    droHO_USER::SetZeroGraph(nullptr);
}

TEST_F(DroZeroUnit, AFlightToAMeleePointNoticesTheApproachThenTheLanding)
{
    droHO_ZERO_GRAPH graph = JumpGraph();
    droHO_USER::SetZeroGraph(&graph);
    droBHV_ZERO_PATH path(m_unit);
    path.TakeJumps({{0, 1, droJUMP_KIND::WALL, droJUMP_POINT_MELEE | droJUMP_POINT_IN_USE}});
    m_unit->GetMotion().gravityState = droGS_ZERO_G;
    m_body->flags.clear();
    path.JumpStep();
    m_body->flags = {"wln_jump"};
    path.JumpStep();
    EXPECT_EQ(path.Notices().State(droZPATH_NOTICE::FLY_TO_MELEE), droNOTICE_STATE::FIRED);
    EXPECT_EQ(path.Notices().State(droZPATH_NOTICE::MELEE), droNOTICE_STATE::ARMED);
    m_body->flags.clear();
    path.JumpStep();
    EXPECT_EQ(path.Notices().State(droZPATH_NOTICE::MELEE), droNOTICE_STATE::FIRED);
    EXPECT_EQ(path.Notices().State(droZPATH_NOTICE::REACH_ENEMY), droNOTICE_STATE::IDLE);
    EXPECT_FALSE(path.IsOpen());
    droHO_USER::SetZeroGraph(nullptr);
}

TEST_F(DroZeroUnit, NoShotInFlightAtProbabilityZero)
{
    droBHV_ZERO_PATH path(m_unit);
    m_body->flags = {"grappler_in_use"};
    path.JumpStep();
    EXPECT_TRUE(path.FlyShootRolled());
    EXPECT_FALSE(m_unit->GetMotion().flags & droMOTION_FLY_SHOOT);
    // A probability set after the first flight changes nothing for this
    // behaviour; it is stored clamped.
    m_body->flags.clear();
    path.JumpStep();
    path.SetFlyShootProb(1.5f);
    EXPECT_FLOAT_EQ(path.FlyShootProb(), 1.0f);
    m_body->flags = {"wln_jump"};
    path.JumpStep();
    EXPECT_FALSE(m_unit->GetMotion().flags & droMOTION_FLY_SHOOT);
    path.SetFlyShootProb(-0.2f);
    EXPECT_FLOAT_EQ(path.FlyShootProb(), 0.0f);
}

}   // namespace
