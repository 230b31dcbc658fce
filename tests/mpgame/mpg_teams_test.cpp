// The team table: known teams, relations stored per pair and read either
// way, the neutral team standing neutral to all.
#include <gtest/gtest.h>

#include "engine/mpgame/mpg_teams.h"

namespace {

class GsTeams : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_teams.Clear();
        for (const char* team : {"PLAYERS", "RAIDERS", "GUARDS"})
            ASSERT_TRUE(m_teams.AddTeam(dsSTRID(team)));
    }
    void TearDown() override { m_teams.Clear(); }

    gsTEAMS& m_teams = gsTEAMS::Get();
};

TEST_F(GsTeams, TheNeutralTeamIsKnownAndNeutralToAll)
{
    EXPECT_TRUE(m_teams.IsKnownTeam(gsTeamNeutralId()));
    EXPECT_TRUE(m_teams.IsKnownTeam(dsSTRID("PLAYERS")));
    EXPECT_FALSE(m_teams.IsKnownTeam(dsSTRID("NOBODY")));
    EXPECT_FALSE(m_teams.IsKnownTeam(dsSTRID()));
    EXPECT_FALSE(m_teams.AddTeam(gsTeamNeutralId()));
    EXPECT_FALSE(m_teams.AddTeam(dsSTRID()));
    EXPECT_FALSE(m_teams.SetRelation(gsTeamNeutralId(), dsSTRID("PLAYERS"), gsTEAM_ENEMY));
    EXPECT_FALSE(m_teams.SetRelation(dsSTRID("PLAYERS"), dsSTRID("NOBODY"), gsTEAM_ENEMY));
    EXPECT_FALSE(m_teams.SetRelation(dsSTRID("PLAYERS"), dsSTRID("RAIDERS"), 3));
    EXPECT_EQ(m_teams.GetRelation(gsTeamNeutralId(), dsSTRID("PLAYERS")), gsTEAM_NEUTRAL);
}

TEST_F(GsTeams, ARelationIsReadForThePairOrElseTheReversedPair)
{
    const dsSTRID players("PLAYERS");
    const dsSTRID raiders("RAIDERS");
    const dsSTRID guards("GUARDS");
    ASSERT_TRUE(m_teams.SetRelation(players, raiders, gsTEAM_ENEMY));
    ASSERT_TRUE(m_teams.SetRelation(players, guards, gsTEAM_FRIEND));
    ASSERT_TRUE(m_teams.SetRelation(guards, players, gsTEAM_NEUTRAL));
    struct CASE {
        dsSTRID a;
        dsSTRID b;
        int32_t relation;
    };
    const CASE cases[] = {
        {players, raiders, gsTEAM_ENEMY},  {raiders, players, gsTEAM_ENEMY},    // only one way stored
        {players, guards, gsTEAM_FRIEND},  {guards, players, gsTEAM_NEUTRAL},   // both ways, each its own
        {raiders, guards, gsTEAM_NEUTRAL},                                      // none stored
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.GetStr() << " " << c.b.GetStr());
        EXPECT_EQ(m_teams.GetRelation(c.a, c.b), c.relation);
    }
    // A relation set again replaces the stored one.
    ASSERT_TRUE(m_teams.SetRelation(players, raiders, gsTEAM_FRIEND));
    EXPECT_EQ(m_teams.GetRelation(raiders, players), gsTEAM_FRIEND);
}

}   // namespace
