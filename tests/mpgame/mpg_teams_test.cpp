// The team table: known teams, relations stored per pair and read either
// way, the neutral team standing neutral to all.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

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

// A team id keeps its answer between reads: each change of the team list or
// of the id between two reads shows in the next read, as a fresh id asking
// the table would answer.
TEST_F(GsTeams, ATeamIdReadsTheTableAfterEveryChange)
{
    gsTEAM_ID id(dsSTRID("LATE"));
    struct STEP {
        const char* change;
        void (*apply)(gsTEAMS&, gsTEAM_ID&);
        const char* stored;   // the id's team after the change
    };
    const STEP steps[] = {
        {"nothing yet", [](gsTEAMS&, gsTEAM_ID&) {}, "LATE"},
        {"the team added", [](gsTEAMS& t, gsTEAM_ID&) { t.AddTeam(dsSTRID("LATE")); }, "LATE"},
        {"the team removed", [](gsTEAMS& t, gsTEAM_ID&) { t.RemoveTeam(dsSTRID("LATE")); }, "LATE"},
        {"added again", [](gsTEAMS& t, gsTEAM_ID&) { t.AddTeam(dsSTRID("LATE")); }, "LATE"},
        {"the table cleared", [](gsTEAMS& t, gsTEAM_ID&) { t.Clear(); }, "LATE"},
        {"another team added", [](gsTEAMS& t, gsTEAM_ID&) { t.AddTeam(dsSTRID("PLAYERS")); }, "LATE"},
        {"the id set to it", [](gsTEAMS&, gsTEAM_ID& i) { i.Set(dsSTRID("PLAYERS")); }, "PLAYERS"},
        {"the id set to an unknown", [](gsTEAMS&, gsTEAM_ID& i) { i.Set(dsSTRID("NOBODY")); }, "NOBODY"},
        {"that one added", [](gsTEAMS& t, gsTEAM_ID&) { t.AddTeam(dsSTRID("NOBODY")); }, "NOBODY"},
        {"another id copied in", [](gsTEAMS&, gsTEAM_ID& i) { i = gsTEAM_ID(dsSTRID("LATE")); }, "LATE"},
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(m_teams, id);
        const dsSTRID stored(step.stored);
        const dsSTRID fresh = m_teams.IsKnownTeam(stored) ? stored : gsTeamNeutralId();
        EXPECT_EQ(id.Get(), fresh);
        EXPECT_EQ(id.Get(), fresh);
    }
}

// Lists worked out from teams are kept while the standing count stands
// still: every change a team answer can read moves it (the list, a
// relation, a stored team set, made, copied over or gone); a read or a
// refused or empty change does not.
TEST_F(GsTeams, EveryChangeATeamAnswerReadsMovesTheStandingCount)
{
    const dsSTRID players("PLAYERS");
    const dsSTRID raiders("RAIDERS");
    const dsSTRID late("LATE");
    std::optional<gsTEAM_ID> id;
    struct STEP {
        const char* change;
        std::function<void()> apply;
        bool moves;
    };
    const STEP steps[] = {
        {"an id made", [&] { id.emplace(players); }, true},
        {"the id read", [&] { (void)id->Get(); }, false},
        {"the id set", [&] { id->Set(raiders); }, true},
        {"another id copied over it", [&] { *id = gsTEAM_ID(late); }, true},
        {"a relation read", [&] { (void)m_teams.GetRelation(players, raiders); }, false},
        {"a relation set", [&] { m_teams.SetRelation(players, raiders, gsTEAM_ENEMY); }, true},
        {"a relation refused", [&] { m_teams.SetRelation(gsTeamNeutralId(), raiders, gsTEAM_ENEMY); }, false},
        {"a team added", [&] { m_teams.AddTeam(late); }, true},
        {"a known team added again", [&] { m_teams.AddTeam(late); }, false},
        {"a team removed", [&] { m_teams.RemoveTeam(late); }, true},
        {"the id gone", [&] { id.reset(); }, true},
        {"the table cleared", [&] { m_teams.Clear(); }, true},
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.change);
        const uint64_t before = gsTEAMS::StandingChanges();
        step.apply();
        EXPECT_EQ(gsTEAMS::StandingChanges() != before, step.moves);
    }
}

}   // namespace
