// The wall-edge search: the facing limits of the two scorers, distances
// beyond an edge's ends, the distance weight, the neighbour matching and
// the use counts of edge references.
#include "game/cover/dro_ho_edge_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/cover/ho_geom_rec.h"
#include "game/cover/dro_ho_geom_db.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

using cover_test::GeometryText;
using cover_test::WallQuad;

// A query at the position facing the direction (turned by `turn` degrees
// about y from -z, towards the walls of the fixture), up +y.
hoEDGE_QUERY QueryAt(const m3dV& position, float turn = 0.0f)
{
    hoEDGE_QUERY query;
    query.position = position;
    query.up = {0, 1, 0};
    const float radians = turn * 3.14159265f / 180.0f;
    query.forward = {std::sin(radians), 0.0f, -std::cos(radians)};
    return query;
}

// Walls facing +z: only their top edges (wound from +x to -x, end 1 at the
// wall's left) face a query looking along -z with up +y.
class WallSearch : public ::testing::Test {
protected:
    const hoGEOM_REC* AddWall(float x0, float x1, float z)
    {
        m_db.AddObject(m_world.Add({WallQuad(x0, x1, 1.0f, z)}, GeometryText("zero_g")));
        return m_db.WallTable().At(m_db.WallTable().Count() - 1);
    }
    static bool IsTop(const hoEDGE* edge)
    {
        m3dMATR frame;
        edge->FrameAt(frame, 0.0f, nullptr);
        return edge && frame.m[1][1] > 0.99f;
    }

    cover_test::STATIC_WORLD m_world;
    hoGEOM_DB_GAME m_db;
};

TEST_F(WallSearch, FacingBeyondFortyFiveDegreesIsNeverChosenEvenAlone)
{
    AddWall(0, 2, 0);
    struct CASE {
        float turn;
        bool found;
    };
    const CASE cases[] = {{0.0f, true}, {44.0f, true}, {-44.0f, true}, {46.0f, false}, {-46.0f, false}};
    for (const CASE& c : cases) {
        const hoEDGE_REF found = hoFindEdge(QueryAt({1, 1, 1}, c.turn));
        EXPECT_EQ(!found.IsEmpty(), c.found) << c.turn;
        if (!found.IsEmpty()) {
            EXPECT_TRUE(IsTop(found.GetEdge()));
        }
    }
}

TEST_F(WallSearch, TheHideoutSystemsScorerAcceptsSixtyDegreesOfFacing)
{
    const hoGEOM_REC* wall = AddWall(0, 2, 0);
    hoEDGE* top = nullptr;
    for (hoEDGE* edge : wall->edges)
        if (IsTop(edge))
            top = edge;
    ASSERT_NE(top, nullptr);
    struct CASE {
        float turn;
        bool wln, system;
    };
    const CASE cases[] = {{46.0f, false, true}, {59.0f, false, true}, {61.0f, false, false}, {10.0f, true, true}};
    for (const CASE& c : cases) {
        const hoEDGE_QUERY query = QueryAt({1, 1, 1}, c.turn);
        hoSCORE_RESULT wln;
        hoEDGE_SCORER_WLN().Score(wln, top, query, query.position);
        hoSCORE_RESULT system;
        hoScoreEdgeEnabled(system, top, query, query.position);
        EXPECT_EQ(wln.valid, c.wln) << c.turn;
        EXPECT_EQ(system.valid, c.system) << c.turn;
    }
    // A record touched by a marker: its unmarked edges are the system's to skip.
    const_cast<hoGEOM_REC*>(wall)->flags |= hoREC_MARKED;
    const hoEDGE_QUERY query = QueryAt({1, 1, 1});
    hoSCORE_RESULT system;
    hoScoreEdgeEnabled(system, top, query, query.position);
    EXPECT_FALSE(system.valid);
    hoSCORE_RESULT wln;
    hoEDGE_SCORER_WLN().Score(wln, top, query, query.position);
    EXPECT_TRUE(wln.valid);
    top->flags |= hoEDGE_MARKED;
    hoScoreEdgeEnabled(system, top, query, query.position);
    EXPECT_TRUE(system.valid);
}

TEST_F(WallSearch, BeyondAnEndTheNearerEndScoresAndGivesTheDistanceValue)
{
    AddWall(0, 2, 0);
    struct CASE {
        float x;
        float distanceValue;   // from end 1, at x = 0
        float toEdge;
    };
    const CASE cases[] = {{-1.0f, 0.0f, 1.0f}, {3.0f, 2.0f, 1.0f}, {0.5f, 0.5f, 0.0f}};
    for (const CASE& c : cases) {
        const hoEDGE_QUERY query = QueryAt({c.x, 1, 0});
        const hoEDGE_REF found = hoFindEdge(query);
        ASSERT_FALSE(found.IsEmpty()) << c.x;
        EXPECT_NEAR(found.GetDistance(), c.distanceValue, 1e-4f) << c.x;
        hoSCORE_RESULT result;
        hoEDGE_SCORER_WLN().Score(result, found.GetEdge(), query, query.position);
        EXPECT_NEAR(result.score, 0.2f * c.toEdge, 1e-3f) << c.x;
    }
}

TEST_F(WallSearch, OfEqualAnglesTheNearerWinsAndOnATieTheEarlier)
{
    const hoGEOM_REC* far = AddWall(0, 2, 0);
    const hoGEOM_REC* near = AddWall(0, 2, 0.5f);
    const hoEDGE_REF found = hoFindEdge(QueryAt({1, 1, 1.5f}));
    ASSERT_FALSE(found.IsEmpty());
    EXPECT_EQ(found.GetEdge()->Owner(), near);
    // Both at the same distance: the earlier record (lower index) stays.
    const hoEDGE_REF tie = hoFindEdge(QueryAt({1, 1, 0.25f}, 0.0f));
    ASSERT_FALSE(tie.IsEmpty());
    EXPECT_EQ(tie.GetEdge()->Owner(), far);
}

TEST_F(WallSearch, DisabledAndExcludedRecordsAreNoCandidates)
{
    const hoGEOM_REC* wall = AddWall(0, 2, 0);
    hoEDGE_QUERY query = QueryAt({1, 1, 1});
    query.excluded = wall;
    EXPECT_TRUE(hoFindEdge(query).IsEmpty());
    const_cast<hoGEOM_REC*>(wall)->enabled = 0;
    EXPECT_TRUE(hoFindEdge(QueryAt({1, 1, 1})).IsEmpty());
    const_cast<hoGEOM_REC*>(wall)->enabled = 1;
    const_cast<hoGEOM_REC*>(wall)->flags |= hoREC_DISABLE_FOR_PLAYER;
    query = QueryAt({1, 1, 1});
    EXPECT_FALSE(hoFindEdge(query).IsEmpty());
    query.flags |= hoQF_PLAYER;
    EXPECT_TRUE(hoFindEdge(query).IsEmpty());
    // Too far from the point for the search distance.
    EXPECT_TRUE(hoFindEdge(QueryAt({1, 1, 3})).IsEmpty());
}

TEST_F(WallSearch, ReferencesCountUsesOnlyWhileTheFlagIsSet)
{
    const hoGEOM_REC* wall = AddWall(0, 2, 0);
    hoEDGE* edge = wall->edges[0];
    ASSERT_EQ(wall->refCount.load(), 1);
    {
        hoEDGE_REF a(edge, 0.5f);
        hoEDGE_REF b(a);
        hoEDGE_REF c;
        c = b;
        EXPECT_EQ(wall->refCount.load(), 1);
    }
    EXPECT_EQ(wall->refCount.load(), 1);
    m_db.SetReferenceFlag(true);
    {
        hoEDGE_REF a(edge, 0.5f);
        hoEDGE_REF b(a);
        EXPECT_EQ(wall->refCount.load(), 3);
        EXPECT_FLOAT_EQ(b.GetDistance(), 0.5f);
        b.Reset();
        EXPECT_EQ(wall->refCount.load(), 2);
        b = a;
        b = a;   // the same edge again: no second use
        EXPECT_EQ(wall->refCount.load(), 3);
    }
    EXPECT_EQ(wall->refCount.load(), 1);
    m_db.SetReferenceFlag(false);
}

TEST_F(WallSearch, TheNeighbourMatchingWantsAValidEdgeOfTheFramesTilt)
{
    const hoGEOM_REC* wall = AddWall(0, 2, 0);
    dsVECTOR<hoEDGE*> list;
    hoEDGE* top = nullptr;
    for (hoEDGE* edge : wall->edges) {
        list.Push(edge);
        if (IsTop(edge))
            top = edge;
    }
    m3dMATR frame;
    top->FrameAt(frame, 0.0f, nullptr);
    EXPECT_EQ(hoFindNeighbourByFrame(list, frame), top);
    m3dMATR tilted = frame;
    tilted.RotateXDeg(35.0f, 1);   // up beyond 30 degrees
    EXPECT_EQ(hoFindNeighbourByFrame(list, tilted), nullptr);
    top->flags &= uint16_t(~hoEDGE_VALID);
    EXPECT_EQ(hoFindNeighbourByFrame(list, frame), nullptr);
}

}   // namespace
