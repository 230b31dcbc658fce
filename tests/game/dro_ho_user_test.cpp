// The game's hideout-use component: the ranking of a wall's neighbouring
// hideouts over a small table of waypoints (placement limit, the facing
// multipliers and penalty, the cover test of a later better spot, the
// reachable hideout's limit), and, on a game unit, the holds' body events
// and the path to the enemy's cover.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/cover/ho_edge.h"
#include "engine/nav/nav_manager.h"
#include "engine/ps/ps_loader.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_ho_user.h"
#include "game/ai/dro_kv_ai.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/aibhv/ai_bhv_cover_support.h"

namespace {

// A wall node (0) and spots on the floor facing +z, at the given x.
droHO_ZERO_GRAPH WallWithSpots(const std::vector<float>& xs)
{
    droHO_ZERO_GRAPH graph;
    droHO_WAYPOINT wall;
    wall.name = "wall";
    wall.wall = true;
    graph.waypoints.push_back(wall);
    for (size_t i = 0; i < xs.size(); ++i) {
        droHO_WAYPOINT spot;
        spot.name = "s" + std::to_string(i);
        spot.point = {xs[i], 0.0f, 0.0f};
        spot.surface = 1;
        spot.links = {0};
        graph.waypoints.push_back(spot);
        graph.waypoints[0].links.push_back(int32_t(i + 1));
    }
    return graph;
}

droHO_RANK_CONTEXT Neutral()
{
    droHO_RANK_CONTEXT context;
    context.upPenalty = 1.0f;
    context.enemyPenalty = 1.0f;
    return context;
}

TEST(DroHoRanking, BestNeighbourFollowsDistancePlacementAndFacing)
{
    struct CASE {
        const char* what;
        std::vector<float> xs;
        std::vector<float> placements;
        float upPenalty;
        int32_t best;
    };
    const CASE cases[] = {
        {"both multipliers 1.0: the nearest usable", {5.0f, 2.0f, 8.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, 2},
        {"a placement farther than 50 is never best", {5.0f, 2.0f, 8.0f}, {0.0f, 50.5f, 0.0f}, 1.0f, 1},
        {"a placement of exactly 50 still counts", {5.0f, 2.0f}, {0.0f, 50.0f}, 1.0f, 2},
        {"every placement too far: none", {5.0f}, {51.0f}, 1.0f, -1},
    };
    for (const CASE& c : cases) {
        droHO_ZERO_GRAPH graph = WallWithSpots(c.xs);
        for (size_t i = 0; i < c.placements.size(); ++i)
            graph.waypoints[i + 1].placement = c.placements[i];
        droHO_RANK_CONTEXT context = Neutral();
        context.upPenalty = c.upPenalty;
        EXPECT_EQ(droHoBestNeighbour(graph, context, 0, -1), c.best) << c.what;
    }
}

TEST(DroHoRanking, TheUpPenaltyWeighsASurfaceTurnedFromTheBody)
{
    // s0 near on a surface whose reversed normal points away from the up
    // (its normal is the world's up: d_up = -1), s1 farther on a ceiling
    // (d_up = 1, no penalty). With multiplier 3 the near one costs 3 times.
    droHO_ZERO_GRAPH graph = WallWithSpots({2.0f, 3.0f});
    graph.waypoints[1].normal = {0.0f, 1.0f, 0.0f};
    graph.waypoints[2].normal = {0.0f, -1.0f, 0.0f};
    droHO_RANK_CONTEXT context = Neutral();
    EXPECT_EQ(droHoBestNeighbour(graph, context, 0, -1), 1);
    context.upPenalty = 3.0f;
    EXPECT_NEAR(droHoNeighbourScore(graph, context, 1), 4.0f * 3.0f, 1e-3f);
    EXPECT_NEAR(droHoNeighbourScore(graph, context, 2), 9.0f, 1e-3f);
    EXPECT_EQ(droHoBestNeighbour(graph, context, 0, -1), 2);
    // A negative multiplier counts as 0: a turned surface costs less.
    context.upPenalty = -4.0f;
    EXPECT_NEAR(droHoNeighbourScore(graph, context, 1), 0.0f, 1e-3f);
}

TEST(DroHoRanking, TheFacingPenaltyAppliesBelowACosineOfAHalfWhileTheEnemyIsKnown)
{
    droHO_ZERO_GRAPH graph = WallWithSpots({0.0f});
    // The spot faces +z; an aim point at the cosine c in the x-z plane.
    struct CASE {
        float cosine;
        bool lost;
        float penalty;
    };
    const CASE cases[] = {{0.25f, false, 2500.0f},
                          {0.5f, false, 0.0f},
                          {0.9f, false, 0.0f},
                          {-1.0f, false, 5000.0f},
                          {0.25f, true, 0.0f}};
    for (const CASE& c : cases) {
        droHO_RANK_CONTEXT context = Neutral();
        context.enemyLost = c.lost;
        const float sine = std::sqrt(1.0f - c.cosine * c.cosine);
        context.aim = {10.0f * sine, 0.0f, 10.0f * c.cosine};
        EXPECT_NEAR(droHoFacingPenalty(graph, context, 1), c.penalty, 0.5f) << "cosine " << c.cosine;
    }
}

TEST(DroHoRanking, ALaterBetterSpotTheEnemySeesDoesNotReplaceTheFirst)
{
    droHO_ZERO_GRAPH graph = WallWithSpots({6.0f, 2.0f, 4.0f});
    droHO_RANK_CONTEXT context = Neutral();
    context.enemyLost = false;
    context.enemy = {0.0f, 0.0f, 20.0f};
    std::vector<int32_t> asked;
    // Only s2 lies in cover; s1 is seen along a clear ray.
    context.cover = [&](int32_t spot) {
        asked.push_back(spot);
        return spot == 3;
    };
    // s0 is taken untested; s1 (better) is seen and skipped; s2 (better than
    // s0) is in cover and replaces it.
    EXPECT_EQ(droHoBestNeighbour(graph, context, 0, -1), 3);
    EXPECT_EQ(asked, (std::vector<int32_t>{2, 3}));
    // With every later spot seen, the first stands.
    context.cover = [](int32_t) { return false; };
    EXPECT_EQ(droHoBestNeighbour(graph, context, 0, -1), 1);
    // The excluded spot and a node that is no wall.
    EXPECT_EQ(droHoBestNeighbour(graph, context, 0, 1), 2);
    EXPECT_EQ(droHoBestNeighbour(graph, context, 2, -1), 2);
}

TEST(DroHoRanking, OrderedNeighboursPutTheSourceFirstThenTheNearestToTheTarget)
{
    droHO_ZERO_GRAPH graph = WallWithSpots({0.0f, 9.0f, 3.0f, 6.0f});
    std::vector<int32_t> out;
    ASSERT_TRUE(droHoOrderedNeighbours(graph, Neutral(), 0, 1, 2, out));
    EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 4, 3, 1}));
    // A source that is no spot: only the source.
    EXPECT_TRUE(droHoOrderedNeighbours(graph, Neutral(), 0, 0, 2, out));
    EXPECT_EQ(out, (std::vector<int32_t>{0}));
}

TEST(DroHoRanking, TheReachableHideoutNeedsASpotWithinASquared400ThatCanBeSeen)
{
    // The wall's spots at x 0 and 30; the listed spots elsewhere.
    droHO_ZERO_GRAPH graph = WallWithSpots({0.0f, 30.0f});
    for (float x : {19.0f, 21.0f, 55.0f}) {
        droHO_WAYPOINT spot;
        spot.name = "far" + std::to_string(int(x));
        spot.point = {x, 0.0f, 0.0f};
        spot.surface = 2;
        graph.waypoints.push_back(spot);
    }
    const int32_t near19 = 3, near21 = 4, far55 = 5;
    int32_t entry = 7;
    droHO_RANK_CONTEXT context = Neutral();
    EXPECT_EQ(droHoReachableHideout(graph, context, 0, {far55}, 1, entry), -1);
    EXPECT_EQ(entry, -1);
    // 19 lies within 20 of the spot at 0 (361 < 400), also within 11 of 30:
    // the nearer one wins.
    EXPECT_EQ(droHoReachableHideout(graph, context, 0, {far55, near19}, 1, entry), 2);
    EXPECT_EQ(entry, near19);
    // Nothing seen from the listed spot: -1.
    context.visible = [](int32_t, int32_t) { return false; };
    EXPECT_EQ(droHoReachableHideout(graph, context, 0, {near21}, 1, entry), -1);
    // An empty list answers the target as it is.
    EXPECT_EQ(droHoReachableHideout(graph, context, 0, {}, 1, entry), 1);
}

TEST(DroHoRanking, DirectionalAndPlacementNeighboursFollowTheSurfaces)
{
    // b on the floor facing +z; c round the corner on the wall ahead (its
    // normal -z, facing up: direction 1); d across on the ceiling (normal
    // down, facing +z: direction 2); e on the same floor farther on.
    droHO_ZERO_GRAPH graph = WallWithSpots({0.0f, 0.0f, 0.0f, 3.0f});
    graph.waypoints[2].point = {0.0f, 1.0f, 1.0f};
    graph.waypoints[2].normal = {0.0f, 0.0f, -1.0f};
    graph.waypoints[2].facing = {0.0f, 1.0f, 0.0f};
    graph.waypoints[3].point = {0.0f, 2.0f, 0.0f};
    graph.waypoints[3].normal = {0.0f, -1.0f, 0.0f};
    graph.waypoints[3].facing = {0.0f, 0.0f, 1.0f};
    const droHO_RANK_CONTEXT context = Neutral();
    EXPECT_EQ(droHoDirectionalNeighbour(graph, context, 0, 1, 1), 2);
    EXPECT_EQ(droHoDirectionalNeighbour(graph, context, 0, 1, 2), 3);
    EXPECT_EQ(droHoDirectionalNeighbour(graph, context, 0, 1, 0), -1);
    EXPECT_EQ(droHoDirectionalNeighbour(graph, context, 1, 2, 1), -1);   // not from a wall node
    // The match weighs a spot whose normal is the placement's reversed up
    // least: at x 3 with the up reversed, e; just under the ceiling, d.
    EXPECT_EQ(droHoPlacementNeighbour(graph, 0, {3.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}), 4);
    EXPECT_EQ(droHoPlacementNeighbour(graph, 0, {0.0f, 1.9f, 0.0f}, {0.0f, 1.0f, 0.0f}), 3);
    EXPECT_EQ(droHoPlacementNeighbour(graph, 2, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), 2);
}

// A tracker whose enemy is the given actor.
class FIXED_ENEMY : public aiENEMY_TRK {
public:
    using aiENEMY_TRK::aiENEMY_TRK;
    iaIACTOR* GetEnemy() const override { return enemy; }
    iaIACTOR* enemy = nullptr;
};

droENEMY_COVER gCoverAnswer;
bool AnswerCover(iaIACTOR* enemy, droENEMY_COVER& out)
{
    (void)enemy;
    out = gCoverAnswer;
    return true;
}

class DroHoUser : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterKvBrain());
        m_system = new KV_AI();
        aiSetSystem(m_system);
        Derive("t_wall_user", droKV_BRAIN_CLASS, "");
        m_unit = dynamic_cast<droAI_UNIT*>(StartEntity("t_wall_user", "t_wall_user"));
        ASSERT_NE(m_unit, nullptr);
        m_unit->InitSubsystems();
        m_body = new cover_test::LOG_BODY(m_unit);
        m_unit->SetBody(m_body);
        m_enemy = new FIXED_ENEMY(m_unit);
        m_enemy->enemy = m_unit;
        m_unit->GetSubsystems().enemy.Reset(m_enemy);
        m_graph = WallWithSpots({1.0f, 2.0f});
        droHO_USER::SetZeroGraph(&m_graph);
        droHO_USER::SetEnemyCoverQuery(&AnswerCover);
    }
    void TearDown() override
    {
        droHO_USER::SetZeroGraph(nullptr);
        droHO_USER::SetEnemyCoverQuery(nullptr);
        aiSetSystem(nullptr);
        delete m_system;
        EntityTest::TearDown();
    }
    droHO_USER* User() { return dynamic_cast<droHO_USER*>(m_unit->hoAgent.get()); }

    aiSYSTEM* m_system = nullptr;
    droAI_UNIT* m_unit = nullptr;
    cover_test::LOG_BODY* m_body = nullptr;
    FIXED_ENEMY* m_enemy = nullptr;
    droHO_ZERO_GRAPH m_graph;
};

TEST_F(DroHoUser, AUnitThatUsesHideoutsGetsTheGameComponent)
{
    ASSERT_NE(User(), nullptr);
    EXPECT_EQ(User()->HideoutFrom(0), 1);
    EXPECT_EQ(User()->HideoutFrom(2), 2);
}

// The unit's ranking view carries the visibility test between waypoints:
// in an empty world every pair of spots sees each other, an unknown index
// sees nothing.
TEST_F(DroHoUser, TheRankingViewTellsWhichWaypointsSeeEachOther)
{
    droHO_USER* user = User();
    ASSERT_NE(user, nullptr);
    const droHO_RANK_CONTEXT context = user->RankContext();
    ASSERT_TRUE(bool(context.visible));
    EXPECT_TRUE(context.visible(1, 2));
    EXPECT_FALSE(context.visible(1, 99));
    EXPECT_FALSE(context.visible(-1, 2));

    // A waypoint seen from a hold: an empty world hides nothing; a hold
    // without an edge or an unknown waypoint sees nothing.
    const int32_t waypoint = aiFindOrCreateWaypoint("t_seen_from_hold");
    ASSERT_GE(waypoint, 0);
    hoEDGE edge(0, 1, 0);
    edge.PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 6.0f);
    const hoEDGE_REF hold(&edge, 2.0f);
    EXPECT_TRUE(user->WaypointVisibleFromHold(hold, waypoint));
    EXPECT_FALSE(user->WaypointVisibleFromHold(hoEDGE_REF(), waypoint));
    EXPECT_FALSE(user->WaypointVisibleFromHold(hold, -1));
}

TEST_F(DroHoUser, HoldsRaiseTheEnterLeaveAndChangeEvents)
{
    droHO_USER* user = User();
    ASSERT_NE(user, nullptr);
    // A hold that is not valid is entered the wall way: enter, then orient.
    user->OnEnteredHideout(hoEDGE_REF());
    EXPECT_EQ(m_body->events, (std::vector<std::string>{"hideout__enter", "bfsm__orient_up"}));
    m_body->events.clear();
    // Leaving raises what the engine's agent raises.
    user->SendLeave();
    aiHO_AGENT engine(m_unit);
    std::vector<std::string> ours = m_body->events;
    m_body->events.clear();
    engine.SendLeave();
    EXPECT_EQ(ours, (std::vector<std::string>{"hideout__leave"}));
    EXPECT_EQ(ours, m_body->events);
    m_body->events.clear();
    // A hold that is no wall hold changes side as the engine's does.
    hoEDGE_REF out;
    user->SendChangeSide(out, hoEDGE_REF());
    EXPECT_EQ(m_body->events, (std::vector<std::string>{"hideout__change_side"}));
}

TEST_F(DroHoUser, OnlyACoverInteractionGivesAPathToTheEnemysCover)
{
    droHO_USER* user = User();
    ASSERT_NE(user, nullptr);
    std::vector<int32_t> path;
    bool flag = true;
    gCoverAnswer.kind = dsSTRID("itrc_other");
    gCoverAnswer.point = m_graph.waypoints[2].point;
    EXPECT_FALSE(user->PathToEnemyCover(1, path, flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(path.empty());
    gCoverAnswer.kind = dsSTRID("itrc_ho");
    EXPECT_TRUE(user->PathToEnemyCover(1, path, flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(path, (std::vector<int32_t>{1, 0, 2}));
    // A lost enemy: no path, the flag stays false.
    m_unit->GetState().enemyFlags |= aiENEMY_LOST;
    EXPECT_FALSE(user->PathToEnemyCover(1, path, flag));
    EXPECT_FALSE(flag);
}

// The hideout system's melee points round the enemy, as the melee paths
// see them: one cover path each, the unit its mover, the enemy its target,
// ending at the point's place; none without "use0GHOMeleePts".
class DROHO_MELEE_SYS : public hideout_sys {
public:
    hoEDGE edge{0, 1, 0};
    std::vector<float> offsets;
    void GetMeleePoints(const hoGEOM_REC*, entENTITY*, entENTITY*, dsVECTOR<dsSHARED_PTR<hoMOVER>>& out, bool) override
    {
        for (float offset : offsets) {
            auto* hideout = new hoEDGE_HIDEOUT_WLN(hoEDGE_QUERY());
            hideout->position.Set(&edge, offset);
            out.Insert(out.Count(), dsSHARED_PTR<hoMOVER>(new droHO_MOVER(hideout)));
        }
    }
};

TEST_F(DroHoUser, TheMeleePathsAreCoverPathsFromTheUnitToTheEnemy)
{
    DROHO_MELEE_SYS system;
    system.edge.PlaceStraight({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 6.0f);
    system.offsets = {1.0f, 4.0f};
    aiHO_AGENT::SetHideoutSystem(&system);
    droHO_USER* user = User();
    ASSERT_NE(user, nullptr);
    std::vector<droHO_COVER_PATH> paths;
    user->useMeleePoints = false;
    EXPECT_FALSE(user->MeleePaths(paths));
    user->useMeleePoints = true;
    ASSERT_TRUE(user->MeleePaths(paths));
    ASSERT_EQ(paths.size(), 2u);
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(paths[i].Mover(), static_cast<entENTITY*>(m_unit));
        EXPECT_EQ(paths[i].Target(), static_cast<entENTITY*>(m_unit));   // the fixture's enemy is the unit
        EXPECT_FALSE(paths[i].flags & hoPATH_FIXED);
    }
    std::vector<m3dV> points;
    ASSERT_TRUE(user->MeleePoints(points));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[1].x - points[0].x, 3.0f, 1e-4f);
    EXPECT_NEAR(points[0].y, paths[0].Position().y, 1e-4f);
    // A lost enemy gives none.
    m_unit->GetState().enemyFlags |= aiENEMY_LOST;
    EXPECT_FALSE(user->MeleePaths(paths));
    EXPECT_TRUE(paths.empty());
    aiHO_AGENT::SetHideoutSystem(nullptr);
}

// A level's hideout waypoints: no path is asked for, a waypoint names the
// wall hideout its jumps land on (its own name without one), and a faulty
// table is refused with its problem.
TEST(DroHoLevelGraph, TheLevelsWaypointsNameTheirWallHideoutsAndAFaultyTableIsRefused)
{
    psLOADER loader;
    droHO_ZERO_GRAPH graph;
    std::string problem;
    const psSECTION good = loader.ParseText(
        dsSTRING("waypoints {\n"
                 "  zg_a { at = [-1.9, 41.5, 0]; normal = [1, 0, 0]; facing = [0, 1, 0]; surface = 1; flags = 512;"
                 " links = \"zg_b\"; hideout = \"zg_walls/wall_a\" }\n"
                 "  zg_b { at = [1.9, 41.5, 0]; normal = [-1, 0, 0]; facing = [0, 1, 0]; surface = 2; flags = 512;"
                 " links = \"zg_a\" }\n"
                 "}\n"),
        "root", "", "mem");
    ASSERT_TRUE(droLoadZeroWaypoints(good, graph, problem)) << problem;
    ASSERT_EQ(graph.Count(), 2);
    EXPECT_EQ(graph.At(0)->HideoutName(), "zg_walls/wall_a");
    EXPECT_EQ(graph.At(1)->HideoutName(), "zg_b");
    EXPECT_EQ(graph.At(0)->links, (std::vector<int32_t>{1}));
    EXPECT_TRUE(graph.IsSpot(1));
    // The two walls' hideouts jump to each other as wall jumps.
    std::vector<droZERO_JUMP> jumps;
    ASSERT_TRUE(droBuildZeroJumps(graph, droHO_RANK_CONTEXT(), {1, 0}, droWALL_JUMP_RULES(), jumps));
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].kind, droJUMP_KIND::WALL);

    const struct {
        const char* text;
        const char* problem;
    } faulty[] = {
        {"path = \"a\"\n", "no waypoints section"},
        {"waypoints { a { at = [0, 0, 0]; surface = 1; links = \"b\" } }\n", "waypoint a links to unknown waypoint b"},
        {"waypoints { a { at = [0, 0, 0] } }\n", "hideout a has no surface"},
    };
    for (const auto& c : faulty) {
        problem.clear();
        EXPECT_FALSE(droLoadZeroWaypoints(loader.ParseText(dsSTRING(c.text), "root", "", "mem"), graph, problem))
            << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

}   // namespace
