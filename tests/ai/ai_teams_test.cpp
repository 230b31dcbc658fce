// Teams as the AI sees them: friendliness of two objects, the relation
// setters, and the count of neutral units around a point.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Checks how the AI reads teams from the global gsTEAMS table, from two actors' friendliness to
// the team kept by an object's record. The table is shared by the whole process, so SetUp empties
// it and registers RED, BLUE and GREEN, and TearDown empties it again. Tests place entities
// derived from "teamed" through Member, change relations or teams, then compare the answers with
// small case tables. The neutral count is the exception: it runs on units in an AI system of its
// own.
class AiTeams : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // A failed ASSERT here leaves SetUp early and gtest then skips the test body, though
        // TearDown still runs.
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        Derive("teamed", "entity", "properties {\n info {\n  type = \"game_info\"\n }\n}\n");
        gsTEAMS::Get().Clear();
        for (const char* team : {"RED", "BLUE", "GREEN"})
            gsTEAMS::Get().AddTeam(dsSTRID(team));
    }
    void TearDown() override
    {
        gsTEAMS::Get().Clear();
        EntityTest::TearDown();
    }
    // A null team leaves the entity without a team set, which is how the tests get a neutral one.
    // EXPECT is used because ASSERT needs a function returning void, so a failed start is reported
    // and null is returned.
    entENTITY* Member(const char* name, const char* team)
    {
        entENTITY* entity = StartEntity("teamed", name);
        EXPECT_NE(entity, nullptr);
        if (entity && team)
            propGetGameInfo(entity)->SetTeam(dsSTRID(team));
        return entity;
    }
};

TEST_F(AiTeams, FriendlyMeansNeutralBothWays)
{
    // Only the RED to BLUE and RED to GREEN directions are set. The reversed case is still
    // expected to be unfriendly, so one hostile direction is enough to spoil the pair.
    ASSERT_TRUE(aiSetTeamsRelation("RED", "BLUE", gsTEAM_ENEMY));
    ASSERT_TRUE(gsTEAMS::Get().SetRelation(dsSTRID("RED"), dsSTRID("GREEN"), gsTEAM_FRIEND));
    entENTITY* red = Member("red", "RED");
    entENTITY* red2 = Member("red2", "RED");
    entENTITY* blue = Member("blue", "BLUE");
    entENTITY* green = Member("green", "GREEN");
    entENTITY* neutral = Member("neutral", nullptr);
    iaIACTOR notAnEntity;
    struct CASE {
        const char* what;
        const iaIACTOR* a;
        const iaIACTOR* b;
        bool friendly;
    };
    const CASE cases[] = {
        {"itself", red, red, true},
        {"one team, no stored pair", red, red2, true},
        {"enemies", red, blue, false},
        {"enemies reversed", blue, red, false},
        {"friends are not friendly", red, green, false},
        {"neutral with anything", neutral, blue, true},
        {"not an entity", red, &notAnEntity, false},
        {"null", nullptr, nullptr, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(aiIsFriendly(c.a, c.b), c.friendly) << c.what;
    EXPECT_EQ(aiGetObjectTeam(blue), dsSTRID("BLUE"));
    // An actor that is not an entity reads as neutral, yet the table above expects it not to be
    // friendly. The two answers must therefore not be derived from each other.
    EXPECT_EQ(aiGetObjectTeam(&notAnEntity), gsTeamNeutralId());
}

TEST_F(AiTeams, RelationsNeedKnownTeamsOtherThanNeutral)
{
    struct CASE {
        const char* from;
        const char* to;
        int32_t relation;
        bool stored;
    };
    // The rows run in order against one table: RED to BLUE becomes enemy first, then BLUE to RED
    // neutral. PURPLE was never registered, so its row must be refused.
    const CASE cases[] = {
        {"RED", "BLUE", gsTEAM_ENEMY, true},    {"BLUE", "RED", gsTEAM_NEUTRAL, true},
        {"RED", "PURPLE", gsTEAM_ENEMY, false}, {"NEUTRAL", "RED", gsTEAM_ENEMY, false},
        {"", "RED", gsTEAM_ENEMY, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(aiSetTeamsRelation(c.from, c.to, c.relation), c.stored) << c.from << "->" << c.to;
    // Still enemy after the later BLUE to RED row, since each direction is stored on its own.
    EXPECT_EQ(gsTEAMS::Get().GetRelation(dsSTRID("RED"), dsSTRID("BLUE")), gsTEAM_ENEMY);
    EXPECT_FALSE(aiIsEnemyOfPlayers(dsSTRID("RED")));
}

TEST_F(AiTeams, NeutralsAroundCountTheCallerAndTheRim)
{
    aiSYSTEM system;
    // The current system is a local of this test, so the pointer has to be reset before the test
    // returns.
    aiSetSystem(&system);
    std::vector<std::unique_ptr<aiUNIT>> units;
    std::vector<std::unique_ptr<aiUNIT_ENTRY>> entries;
    // Distances from the caller at 0 are 0, 3, 5, 5.001 and 7. The fourth lies just past a radius
    // of 5, and the fifth is on the negative side.
    for (float x : {0.0f, 3.0f, 5.0f, 5.001f, -7.0f}) {
        units.push_back(std::make_unique<aiUNIT>());
        units.back()->SetPosition({x, 0.0f, 0.0f});
        entries.push_back(std::make_unique<aiUNIT_ENTRY>(units.back().get(), 0));
        system.GetUnitEntries().Push(entries.back().get());
    }
    const aiUNIT& caller = *units[0];
    struct CASE {
        float radius;
        int32_t count;
    };
    // Radius 0 finds the caller alone; 5 finds 0, 3 and 5 itself, so the rim is included; 6 adds
    // 5.001; 100 takes all five.
    for (const CASE& c : {CASE{0.0f, 1}, CASE{5.0f, 3}, CASE{6.0f, 4}, CASE{100.0f, 5}})
        EXPECT_EQ(aiCountNeutralsAround(caller, caller.GetPosition(), c.radius), c.count) << c.radius;
    // Its entry stays in the system's list, so the count drops from 5 to 4 only if the entry
    // notices that its unit is gone.
    units[1].reset();   // a gone unit is not counted
    EXPECT_EQ(aiCountNeutralsAround(caller, caller.GetPosition(), 100.0f), 4);
    // The list holds raw pointers to entries that are destroyed before the system, as locals go in
    // reverse order, so it is emptied first.
    system.GetUnitEntries().Clear();
    aiSetSystem(nullptr);
    EXPECT_EQ(aiCountNeutralsAround(caller, caller.GetPosition(), 100.0f), 0);
}

TEST_F(AiTeams, TeamSectionRegistersTeamsThenSetsTheirRelations)
{
    gsTEAMS& teams = gsTEAMS::Get();
    // Set beforehand so that removing GREEN through "-GREEN" has a stored relation to drop; the
    // last case expects neutral.
    ASSERT_TRUE(teams.SetRelation(dsSTRID("GREEN"), dsSTRID("BLUE"), gsTEAM_ENEMY));
    // "GOLD" and "SILVER" are named before the section registers them; the
    // entries without a sign, the bare sign and the unknown "PLUM" are skipped.
    (void)dsSTRID("GOLD");
    (void)dsSTRID("SILVER");
    const char* text = "RegisteredTeamIDs = [\"+GOLD\", \"+SILVER\", \"-GREEN\", \"RED\", \"+\", \"\"]\n"
                       "Teams {\n"
                       "  GOLD { enemy = [\"+SILVER\", \"+RED\", \"+PLUM\"]; friend = [\"+BLUE\"] }\n"
                       "  SILVER { enemy = [\"+GOLD\"]; neutral = [\"-GOLD\"] }\n"
                       "  RED { enemy = [\"+BLUE\"]; friend = [\"+BLUE\"]; neutral = [\"+GOLD\"] }\n"
                       "}\n";
    teams.ApplySection(psLOADER::Get()->ParseText(dsSTRING(text), "root", "", "mem"));
    struct CASE {
        const char* from;
        const char* to;
        int32_t relation;
    };
    // RED names BLUE as both enemy and friend and ends as friend. "-GOLD" in SILVER's neutral list
    // changes nothing, so SILVER stays an enemy of GOLD.
    const CASE cases[] = {
        {"GOLD", "SILVER", gsTEAM_ENEMY},  {"SILVER", "GOLD", gsTEAM_ENEMY}, {"GOLD", "BLUE", gsTEAM_FRIEND},
        {"RED", "BLUE", gsTEAM_FRIEND},    {"RED", "GOLD", gsTEAM_NEUTRAL},  {"GOLD", "RED", gsTEAM_ENEMY},
        {"GREEN", "BLUE", gsTEAM_NEUTRAL},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(teams.GetRelation(dsSTRID(c.from), dsSTRID(c.to)), c.relation) << c.from << "->" << c.to;
    EXPECT_TRUE(teams.IsKnownTeam(dsSTRID("GOLD")));
    EXPECT_FALSE(teams.IsKnownTeam(dsSTRID("GREEN")));
    EXPECT_FALSE(teams.IsKnownTeam(dsSTRID("PLUM")));
    teams.ApplySection(psSECTION());
    EXPECT_FALSE(teams.RemoveTeam(gsTeamNeutralId()));
}

// An object's record keeps the game information it found: each change
// between two reads (the team set, the team dropped from the table, the
// object gone with its property) shows in the next read.
TEST_F(AiTeams, ObjectRecordReadsTheTeamAfterEveryChange)
{
    entENTITY* crate = Member("crate", "RED");
    ASSERT_NE(crate, nullptr);
    aiTARGET_OBJECT record(crate);
    EXPECT_EQ(record.GetObjectTeam(), dsSTRID("RED"));
    // The second read, with nothing changed in between, must give the same answer from the kept
    // information.
    EXPECT_EQ(record.GetObjectTeam(), dsSTRID("RED"));
    propGetGameInfo(crate)->SetTeam(dsSTRID("BLUE"));
    EXPECT_EQ(record.GetObjectTeam(), dsSTRID("BLUE"));
    EXPECT_EQ(record.GetTeam(), dsSTRID("BLUE"));
    // The crate still carries BLUE, but a team no longer in the table reads as neutral.
    ASSERT_TRUE(gsTEAMS::Get().RemoveTeam(dsSTRID("BLUE")));
    EXPECT_EQ(record.GetObjectTeam(), gsTeamNeutralId());
    propGetGameInfo(crate)->SetTeam(dsSTRID("GREEN"));
    EXPECT_EQ(record.GetObjectTeam(), dsSTRID("GREEN"));
    // From here on only the record is used, not the crate pointer.
    iaMANAGER::Get().RemoveObject(crate, nullptr);
    iaMANAGER::Get().Purge();
    EXPECT_EQ(record.GetObjectTeam(), gsTeamNeutralId());
    EXPECT_EQ(record.GetTeam(), gsTeamNeutralId());
}

}   // namespace
