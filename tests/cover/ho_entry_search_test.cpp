// The hideout system's entry search on a low crate (2 wide, 0.5 high) standing on a floor in
// a collision world: the candidate it hands the player's cover entry (edge
// frame, range, flags, record values, object, place), what it refuses, the
// free-space test, the neighbour searches from a cover user, the search
// record an entry makes (floor and the game's wall cover), and the search
// installed and taken back with its system.
#include "engine/cover/ho_entry_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_user.h"
#include "game/cover/dro_hideout_sys.h"
#include "tests/cover/cover_mesh_support.h"

namespace {

constexpr float kEntryEps = 1e-4f;

class EntrySearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_world.Add({cover_test::GroundQuad()}, "");
        m_crate = m_world.Add(cover_test::BoxQuads({-1.0f, 0.0f, -0.5f}, {1.0f, 0.5f, 0.5f}),
                              "cdt_hideout_geometry\nprotection\n0.25\n\n");
        m_crate->SetName("crate");
        m_db.AddObject(m_crate);
        m_sys.InstallEntrySearch();
    }

    // A player standing at the place, looking (and its ray running) along
    // the facing, the ray half a unit up.
    static hoENTRY_QUERY Query(const m3dV& at, const m3dV& facing)
    {
        hoENTRY_QUERY query;
        const m3dV up{0.0f, 1.0f, 0.0f};
        m3dMATR placement;
        placement.SetIdentity();
        const m3dV side = m3dV::Cross(up, facing);
        const m3dV rows[4] = {side, up, facing, at};
        for (int32_t r = 0; r < 4; ++r) {
            placement.m[r][0] = rows[r].x;
            placement.m[r][1] = rows[r].y;
            placement.m[r][2] = rows[r].z;
        }
        query.SetPlacements(placement, placement, false);
        query.SetRay(at + up * 0.5f, facing, up);
        return query;
    }

    static m3dV Row(const m3dMATR& m, int32_t row) { return hoMatrixRow(m, row); }

    cover_test::COLLISION_WORLD m_world;
    hoGEOM_DB m_db;
    hideout_sys m_sys;
    m3dOBJECT* m_crate = nullptr;
};

TEST_F(EntrySearch, ACrateAheadGivesItsEdgeWithTheRecordsValues)
{
    ASSERT_EQ(hoHIDEOUT_SYS::GetSearch(), &m_sys.EntrySearch());
    std::unique_ptr<hoCANDIDATE> candidate(hoHIDEOUT_SYS::Search(Query({0.2f, 0.0f, 1.2f}, {0.0f, 0.0f, -1.0f})));
    ASSERT_NE(candidate, nullptr);
    // The crate's front top edge: z out of the cover towards the player.
    const m3dMATR entry = candidate->GetEntryFrame();
    EXPECT_NEAR(Row(entry, 2).z, 1.0f, kEntryEps);
    EXPECT_NEAR(Row(entry, 1).y, 1.0f, kEntryEps);
    EXPECT_NEAR(Row(entry, 3).y, 0.5f, kEntryEps);
    EXPECT_NEAR(Row(entry, 3).z, 0.5f, kEntryEps);
    // Entered at the point of the edge nearest to the player.
    EXPECT_NEAR(Row(entry, 3).x, 0.2f, kEntryEps);
    EXPECT_NEAR(candidate->edgeLength, 2.0f, kEntryEps);
    EXPECT_LE(candidate->usableLeft, candidate->entryPosition);
    EXPECT_GE(candidate->usableRight, candidate->entryPosition);
    EXPECT_FALSE(candidate->IsHigh());
    EXPECT_NE(candidate->edgeFlags & hoCANDIDATE::EDGE_LOW, 0u);
    EXPECT_NEAR(candidate->protection, 0.25f, kEntryEps);
    // A body stands at the search's low cover radius in front of it.
    EXPECT_NEAR(candidate->standDistance, hoCORNER_RADIUS_LOW, kEntryEps);
    EXPECT_EQ(candidate->owner.Get(), nullptr);   // the level's static cover
    EXPECT_EQ(candidate->object, m_crate);
    EXPECT_STREQ(candidate->objectName.CStr(), "crate");
    ASSERT_NE(candidate->place.GetEdge(), nullptr);
    EXPECT_EQ(candidate->place.GetEdge()->Owner(), m_db.RecordOf(m_crate, hoKIND_NORMAL));
    EXPECT_NEAR(candidate->place.GetDistance(), candidate->entryPosition, kEntryEps);

    // The cover user takes the values and the place over.
    dsREF_PTR<hoUSER> user = hoHIDEOUT_SYS::GetCoverUser(candidate.release(), nullptr);
    ASSERT_TRUE(user.Get());
    EXPECT_NEAR(user->damageFactor, 0.25f, kEntryEps);
    EXPECT_NEAR(user->standDistance, hoCORNER_RADIUS_LOW, kEntryEps);
    EXPECT_TRUE(user->wideAngle);
    EXPECT_FALSE(user->high);
    EXPECT_NE(user->place.GetEdge(), nullptr);
}

TEST_F(EntrySearch, NothingBehindTooFarTooLowOrDisabled)
{
    struct CASE {
        const char* what;
        m3dV at;
        m3dV facing;
    };
    const CASE cases[] = {
        {"facing away", {0.2f, 0.0f, 1.2f}, {0.0f, 0.0f, 1.0f}},
        {"more than one unit from the edge", {0.2f, 0.0f, 1.7f}, {0.0f, 0.0f, -1.0f}},
        {"far from any cover", {50.0f, 0.0f, 50.0f}, {0.0f, 0.0f, -1.0f}},
        // Its point raised by the cover height 0.7 to 0.6 below the edge.
        {"more than 0.5 below the edge line", {0.2f, -0.8f, 1.2f}, {0.0f, 0.0f, -1.0f}},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<hoCANDIDATE> candidate(hoHIDEOUT_SYS::Search(Query(c.at, c.facing)));
        EXPECT_EQ(candidate, nullptr) << c.what;
    }
    m_db.RecordOf(m_crate, hoKIND_NORMAL)->enabled = 0;
    std::unique_ptr<hoCANDIDATE> disabled(hoHIDEOUT_SYS::Search(Query({0.2f, 0.0f, 1.2f}, {0.0f, 0.0f, -1.0f})));
    EXPECT_EQ(disabled, nullptr);
}

// A player standing on the floor in front of cover from knee to waist high
// and a little above (the highest edge validation keeps stands 1.2 above
// the floor) finds its front top edge.
TEST(EntrySearchStanding, ACoverFromKneeToWaistHighIsFoundFromTheFeet)
{
    for (const float height : {0.3f, 1.0f, 1.15f}) {
        cover_test::COLLISION_WORLD world;
        world.Add({cover_test::GroundQuad()}, "");
        m3dOBJECT* crate = world.Add(cover_test::BoxQuads({-1.0f, 0.0f, -0.5f}, {1.0f, height, 0.5f}),
                                     "cdt_hideout_geometry\nprotection\n1\n\n");
        hoGEOM_DB db;
        db.AddObject(crate);
        hideout_sys system;
        system.InstallEntrySearch();
        hoENTRY_QUERY query;
        m3dMATR placement;
        placement.SetTranslation(0.2f, 0.0f, 1.2f);
        placement.m[2][2] = -1.0f;   // facing -z, towards the crate
        placement.m[0][0] = -1.0f;
        query.SetPlacements(placement, placement, false);
        query.SetRay(m3dV{0.2f, 0.5f, 1.2f}, m3dV{0.0f, 0.0f, -1.0f}, m3dV{0.0f, 1.0f, 0.0f});
        std::unique_ptr<hoCANDIDATE> candidate(hoHIDEOUT_SYS::Search(query));
        ASSERT_NE(candidate, nullptr) << height;
        const m3dMATR entry = candidate->GetEntryFrame();
        EXPECT_NEAR(hoMatrixRow(entry, 3).y, height, kEntryEps);
        EXPECT_NEAR(hoMatrixRow(entry, 2).z, 1.0f, kEntryEps);
    }
}

TEST_F(EntrySearch, TheFreeSpaceTestSeesWhatStandsInFrontButNotTheCover)
{
    std::unique_ptr<hoCANDIDATE> candidate(hoHIDEOUT_SYS::Search(Query({0.2f, 0.0f, 1.2f}, {0.0f, 0.0f, -1.0f})));
    ASSERT_NE(candidate, nullptr);
    EXPECT_TRUE(candidate->FreeSpaceTest(0.2f, 0.5f, 0.3f));
    // A thin post where the body would stand.
    m_world.Add(cover_test::BoxQuads({0.15f, 0.0f, 0.7f}, {0.25f, 2.0f, 0.9f}), "");
    EXPECT_FALSE(candidate->FreeSpaceTest(0.2f, 0.5f, 0.3f));
}

TEST_F(EntrySearch, NeighboursAlongTheChainAndRoundTheOuterCorner)
{
    dsREF_PTR<hoUSER> user =
        hoHIDEOUT_SYS::GetCoverUser(hoHIDEOUT_SYS::Search(Query({0.0f, 0.0f, 1.2f}, {0.0f, 0.0f, -1.0f})), nullptr);
    ASSERT_TRUE(user.Get());
    const hoEDGE* front = user->place.GetEdge();
    ASSERT_NE(front, nullptr);
    // Along the edge: the place moves by the distance, on the same edge.
    std::unique_ptr<hoCANDIDATE> along(hoHIDEOUT_SYS::FindAlongWall(*user, 0.1f));
    ASSERT_NE(along, nullptr);
    EXPECT_EQ(along->place.GetEdge(), front);
    EXPECT_NEAR(along->entryPosition, user->place.GetDistance() + 0.1f, kEntryEps);
    // The crate's corners are outer corners: no continuing neighbour (mode
    // 6), but one round each corner (7 left, 8 right), facing sideways.
    m3dV x = hoMatrixRow(user->GetEdgeFrame(), 0);
    std::unique_ptr<hoCANDIDATE> ahead(hoHIDEOUT_SYS::FindAdjacent(nullptr, *user, x, 6));
    EXPECT_EQ(ahead, nullptr);
    for (int32_t mode : {7, 8}) {
        std::unique_ptr<hoCANDIDATE> corner(hoHIDEOUT_SYS::FindAdjacent(nullptr, *user, x, mode));
        ASSERT_NE(corner, nullptr) << mode;
        EXPECT_NE(corner->place.GetEdge(), front) << mode;
        const m3dV out = hoMatrixRow(corner->edgeFrame, 2);
        EXPECT_NEAR(std::fabs(out.x), 1.0f, kEntryEps) << mode;
        // Entered at the corner they share.
        const m3dV point = hoMatrixRow(corner->GetEntryFrame(), 3);
        EXPECT_LE(std::fabs(point.z), 0.5f + kEntryEps) << mode;
        EXPECT_NEAR(std::fabs(point.x), 1.0f, kEntryEps) << mode;
        EXPECT_NEAR(corner->standDistance, hoCORNER_RADIUS_LOW, kEntryEps) << mode;
    }
    EXPECT_EQ(hoHIDEOUT_SYS::FindAdjacent(nullptr, *user, x, 5), nullptr);
    hoUSER bare(nullptr);
    EXPECT_EQ(hoHIDEOUT_SYS::FindAlongWall(bare, 0.1f), nullptr);
}

TEST_F(EntrySearch, TheSearchGoesWithItsSystem)
{
    {
        hideout_sys other;
        other.InstallEntrySearch();
        EXPECT_EQ(hoHIDEOUT_SYS::GetSearch(), &other.EntrySearch());
    }
    EXPECT_EQ(hoHIDEOUT_SYS::GetSearch(), nullptr);
    EXPECT_EQ(hoHIDEOUT_SYS::Search(Query({0.2f, 0.0f, 1.2f}, {0.0f, 0.0f, -1.0f})), nullptr);
    // A system that is not the installed one leaves the search alone.
    m_sys.InstallEntrySearch();
    {
        hideout_sys bystander;
    }
    EXPECT_EQ(hoHIDEOUT_SYS::GetSearch(), &m_sys.EntrySearch());
}

// The search record of an entry: the player's, with the entry's limits and
// ray; the game makes a wall cover entry the zero-gravity entry search.
TEST(EntrySearchRecord, TheEntrysLimitsAndRayAndTheGamesWallEntry)
{
    hoENTRY_QUERY entry;
    entry.distance = 3.0f;
    entry.divergence = 30.0f;
    entry.maxDirDiff = 60.0f;
    entry.placement.SetTranslation(1.0f, 0.0f, 2.0f);
    entry.SetRay({1.0f, 0.5f, 2.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    hideout_sys engine;
    dro_hideout_sys game;
    for (hideout_sys* sys : {&engine, static_cast<hideout_sys*>(&game)}) {
        hoPARAMS query;
        sys->EntryQuery(entry, query);
        EXPECT_NE(query.flags & hoQF_PLAYER, 0);
        EXPECT_EQ(query.flags & hoQF_ZERO_GRAVITY, 0);
        EXPECT_EQ(query.queryType, 4);
        EXPECT_NEAR(query.searchDistance, 3.0f, kEntryEps);
        EXPECT_NEAR(query.jumpCone, 30.0f, kEntryEps);
        EXPECT_NEAR(query.angleLimit, 60.0f, kEntryEps);
        EXPECT_NEAR(query.position.z, 2.0f, kEntryEps);
        EXPECT_NEAR(query.wantedPosition.y, 0.5f, kEntryEps);
        EXPECT_NEAR(query.direction.x, 1.0f, kEntryEps);
    }
    entry.flags |= hoQUERY_WALL;
    hoPARAMS wall;
    game.EntryQuery(entry, wall);
    EXPECT_NE(wall.flags & hoQF_ZERO_GRAVITY, 0);
    EXPECT_EQ(wall.queryType, droQUERY_ENTER_ZERO_G);
    EXPECT_NEAR(wall.searchDistance, 5.0f, kEntryEps);
    hoPARAMS engineWall;
    engine.EntryQuery(entry, engineWall);
    EXPECT_NE(engineWall.flags & hoQF_ZERO_GRAVITY, 0);
    EXPECT_EQ(engineWall.queryType, 4);
}

}   // namespace
