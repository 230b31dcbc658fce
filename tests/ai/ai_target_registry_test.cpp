// The target registry's counted entries, its player records, its agents and
// the cursor over agents and players.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/online/gs_player_list.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Each test gets a fresh registry as a member, while the player list behind gsGetPlayerList() is
// shared by all of them and has to be emptied by hand.
class TargetRegistry : public entity_test::EntityTest {
protected:
    void TearDown() override
    {
        // Players left in the list would reach the next test, and RefreshPlayersAndReset starts by
        // expecting a refresh that finds nobody.
        gsGetPlayerList().Clear();
        EntityTest::TearDown();
    }
    aiTARGET_REGISTRY m_registry;
};

TEST_F(TargetRegistry, CountedEntriesLiveUntilTheLastRelease)
{
    aiUNIT unit;
    aiTARGET_REGISTRY::ENTRY* first = m_registry.GetOrCreate(&unit);
    ASSERT_NE(first, nullptr);
    aiTARGET* record = first->record.Get();
    // The second request finds the existing entry and raises its count from 1 to 2, so two holds
    // must be given back before the entry goes.
    EXPECT_EQ(m_registry.GetOrCreate(&unit)->count, 2);
    EXPECT_EQ(m_registry.GetOrCreate(nullptr), nullptr);
    m_registry.Release(&unit);
    EXPECT_EQ(m_registry.GetRecord(&unit), record);
    // Releasing by object and by record draw on the same count: the object release took it from 2
    // to 1, this one takes it to 0 and the entry with it.
    m_registry.ReleaseRecord(record);
    EXPECT_EQ(m_registry.GetRecord(&unit), nullptr);
    // Releasing what is not there does nothing.
    m_registry.Release(&unit);
    m_registry.ReleaseRecord(record);
    EXPECT_TRUE(m_registry.GetEntries().IsEmpty());
}

TEST_F(TargetRegistry, EveryObjectFindsItsOwnEntryWhileEntriesComeAndGo)
{
    // Enough units for the index to grow past its first size; entries go
    // from the middle, the front and through their records, and come back.
    std::vector<std::unique_ptr<aiUNIT>> units(40);
    for (auto& unit : units)
        unit = std::make_unique<aiUNIT>();
    std::vector<bool> held(units.size(), false);
    // Checks every unit against held in both directions. A held unit is compared through the entry
    // its index leads to, not against a fixed index, because removals may move entries to other
    // positions.
    const auto expectAll = [&](const char* when) {
        for (size_t i = 0; i < units.size(); ++i) {
            const int32_t at = m_registry.Find(units[i].get());
            if (!held[i]) {
                EXPECT_EQ(at, -1) << when << " " << i;
                continue;
            }
            // In a lambda ASSERT_GE leaves only the lambda. That is enough to keep an index of -1
            // from reaching GetEntries() on the next line.
            ASSERT_GE(at, 0) << when << " " << i;
            EXPECT_EQ(m_registry.GetEntries()[at].object.Get(), units[i].get()) << when << " " << i;
        }
    };
    for (size_t i = 0; i < units.size(); ++i) {
        m_registry.Acquire(units[i].get());
        held[i] = true;
    }
    expectAll("all in");
    // The first entry, two neighbours in the middle and the last one: the ends and a removal right
    // beside an earlier one are where an index is most easily left pointing at the wrong entry.
    for (size_t i : {size_t(0), size_t(17), size_t(18), size_t(39)}) {
        m_registry.Release(units[i].get());
        held[i] = false;
    }
    expectAll("four released");
    m_registry.ReleaseRecord(m_registry.GetRecord(units[5].get()));
    held[5] = false;
    // Every held unit has a count of one here, so Remove and a single release lead to the same
    // result: no entry.
    m_registry.Remove(units[6].get());
    held[6] = false;
    expectAll("by record and removed");
    m_registry.Acquire(units[17].get());
    held[17] = true;
    expectAll("one back");
    // An object gone with its entry still held is not found.
    units[20].reset();
    // The entry of the dead unit is still in the registry with a reference to nothing, so a lookup
    // of null is the one that could match it by mistake.
    EXPECT_EQ(m_registry.Find(nullptr), -1);
    // Both vectors lose position 20 together to stay parallel. From here on, the number in a
    // failure message is one lower than the unit's original number for units after 20.
    held.erase(held.begin() + 20);
    units.erase(units.begin() + 20);
    expectAll("one object gone");
    m_registry.Clear();
    std::fill(held.begin(), held.end(), false);
    expectAll("cleared");
}

TEST_F(TargetRegistry, RefreshPlayersAndReset)
{
    // With no players listed the refresh reports false and leaves no records; one listed player is
    // enough for true.
    EXPECT_FALSE(m_registry.RefreshPlayers());
    EXPECT_TRUE(m_registry.GetPlayerTargets().IsEmpty());

    entENTITY* player = StartEntity("entity", "player");
    ASSERT_NE(player, nullptr);
    gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
    EXPECT_TRUE(m_registry.RefreshPlayers());
    EXPECT_TRUE(m_registry.RefreshPlayers());
    ASSERT_EQ(m_registry.GetPlayerTargets().Count(), 1);
    EXPECT_TRUE(m_registry.GetPlayerTargets()[0]->IsPlayerTarget());
    // The second refresh gave the first one's hold back.
    EXPECT_EQ(m_registry.GetEntries()[0].count, 1);
    // TargetOf must lead to the very record the refresh made, not to a second one for the same
    // entity.
    EXPECT_EQ(m_registry.TargetOf(player), m_registry.GetPlayerTargets()[0]);

    aiUNIT unit;
    for (int32_t i = 0; i < 5; ++i)
        m_registry.GetOrCreate(&unit);
    // The loop left a count of 5 and this request makes it 6. AddAgent takes over that sixth hold,
    // which is why Reset gives it back and the entry ends at 5.
    m_registry.AddAgent(m_registry.GetOrCreate(&unit));
    m_registry.Reset();
    EXPECT_TRUE(m_registry.GetPlayerTargets().IsEmpty());
    EXPECT_EQ(m_registry.AgentCount(), 0);
    EXPECT_EQ(m_registry.GetRecord(player), nullptr);
    // The agent's hold went back with the players'; the five others stay.
    ASSERT_EQ(m_registry.GetEntries().Count(), 1);
    EXPECT_EQ(m_registry.GetEntries()[0].count, 5);
}

// The AI system refreshes the player records whenever they are out of step
// with the player list: a player added, another in its place, none left.
TEST_F(TargetRegistry, PlayerRecordsAreInStepWhileTheyNameTheListsPlayersInOrder)
{
    // No players and no records also count as in step, so an empty game asks for no refresh.
    EXPECT_TRUE(m_registry.PlayersInStep());
    entENTITY* first = StartEntity("entity", "first");
    entENTITY* second = StartEntity("entity", "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    gsPLAYER_LIST& players = gsGetPlayerList();
    players.AddEntity(first, sslOBJ_REF(), true);
    EXPECT_FALSE(m_registry.PlayersInStep());
    ASSERT_TRUE(m_registry.RefreshPlayers());
    EXPECT_TRUE(m_registry.PlayersInStep());

    players.RemoveEntity(first);
    players.AddEntity(second, sslOBJ_REF(), true);
    // One player replaced another, so the list and the records both still have one element.
    // Comparing counts would miss this; the players themselves have to be compared.
    EXPECT_FALSE(m_registry.PlayersInStep());
    ASSERT_TRUE(m_registry.RefreshPlayers());
    EXPECT_TRUE(m_registry.PlayersInStep());
    ASSERT_EQ(m_registry.GetPlayerTargets().Count(), 1);
    EXPECT_TRUE(m_registry.GetPlayerTargets()[0]->IsObject(second));

    players.AddEntity(first, sslOBJ_REF(), false);
    EXPECT_FALSE(m_registry.PlayersInStep());
    ASSERT_TRUE(m_registry.RefreshPlayers());
    EXPECT_EQ(m_registry.GetPlayerTargets().Count(), 2);
    EXPECT_TRUE(m_registry.PlayersInStep());
    m_registry.Reset();
    // Reset drops the records but leaves the player list alone: two players listed against no
    // records is out of step again.
    EXPECT_FALSE(m_registry.PlayersInStep());
}

TEST_F(TargetRegistry, RemoveAgentTakesEverySlotOfTheUnit)
{
    aiUNIT a, b;
    // Each AddAgent is handed the hold that GetOrCreate just took, so a comes to two slots and two
    // holds, b to one of each.
    m_registry.AddAgent(m_registry.GetOrCreate(&a));
    m_registry.AddAgent(m_registry.GetOrCreate(&b));
    m_registry.AddAgent(m_registry.GetOrCreate(&a));
    // A null entry takes no slot, so the count below is 3 and not 4.
    m_registry.AddAgent(nullptr);
    ASSERT_EQ(m_registry.AgentCount(), 3);
    // HasAgent is more than a query: on finding the unit it also drops a repeated slot, so agent
    // counts and indices read before it may no longer hold afterwards.
    EXPECT_TRUE(m_registry.HasAgent(&a));
    EXPECT_EQ(m_registry.AgentCount(), 2);   // the second slot of a dropped
    // Gives a two slots again, so that RemoveAgent has a duplicate to deal with.
    m_registry.AddAgent(m_registry.GetOrCreate(&a));
    m_registry.RemoveAgent(&a);
    ASSERT_EQ(m_registry.AgentCount(), 1);
    EXPECT_EQ(m_registry.Agent(0)->GetObject(), &b);
    EXPECT_EQ(m_registry.Agent(1), nullptr);
    EXPECT_FALSE(m_registry.HasAgent(&a));
    // Every hold of a was given back.
    EXPECT_EQ(m_registry.GetRecord(&a), nullptr);
}

TEST_F(TargetRegistry, CursorSkipsTheExcludedUnitAndEndsWithThePlayers)
{
    aiUNIT a, b;
    m_registry.AddAgent(m_registry.GetOrCreate(&a));
    m_registry.AddAgent(m_registry.GetOrCreate(&b));
    entENTITY* player = StartEntity("entity", "player");
    ASSERT_NE(player, nullptr);
    gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
    ASSERT_TRUE(m_registry.RefreshPlayers());

    aiTARGET_CURSOR cursor(m_registry);
    dsVECTOR<const iaIACTOR*> seen;
    // The agents come first, then the players. With a excluded, the walk over a, b and the player
    // yields b and the player.
    for (cursor.Begin(&a); !cursor.IsEnd(); cursor.Next())
        seen.Push(cursor.Current()->GetObject());
    ASSERT_EQ(seen.Count(), 2);
    EXPECT_EQ(seen[0], &b);
    EXPECT_EQ(seen[1], player);
    // Past the end the cursor answers null and matches nothing, not even the player it visited
    // last.
    EXPECT_EQ(cursor.Current(), nullptr);
    EXPECT_FALSE(cursor.CurrentMatches(player));

    aiTARGET_REGISTRY empty;
    aiTARGET_CURSOR none(empty);
    // With nothing to visit, Begin lands directly on the end, and a null exclusion is accepted.
    none.Begin(nullptr);
    EXPECT_TRUE(none.IsEnd());
}

}   // namespace
