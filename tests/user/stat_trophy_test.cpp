// The trophy kinds: when each unlocks, what it fires, what it tells its
// observers and how a set moves through its members.
#include "engine/user/stat_trophy.h"

#include "engine/appstate/gs_frame_state.h"
#include "engine/user/stat_trophy_sys.h"
#include "tests/user/stat_test_support.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

using stattest::Fire;
using stattest::Parse;
using stattest::TROPHY_LOG;
using LINES = std::vector<std::string>;

// Holds one system for user 0. Load replaces it, enables its trophies and empties the log, so the
// log lines a test compares come only from its own events.
class STAT_TROPHY : public USER_FIXTURE {
protected:
    void TearDown() override
    {
        // The system goes before the base fixture is torn down, and the game time, which the timed
        // counter test moves, is put back to 0 for later tests.
        m_system.reset();
        gsFRAME_STATE::SetGameTime(0.0f);
        USER_FIXTURE::TearDown();
    }
    // A system of user 0 with the trophies, every one enabled.
    statTROPHY_SYS& Load(const std::string& trophies)
    {
        m_system = std::make_unique<statTROPHY_SYS>(0);
        EXPECT_TRUE(m_system->Load(Parse("Version = 1\nTrophies = [ " + trophies + " ]")))
            << m_system->GetError().CStr();
        for (int i = 0; i < m_system->GetTrophyCount(); ++i)
            m_system->GetTrophy(i)->Enable();
        TROPHY_LOG::Take();
        return *m_system;
    }
    statTROPHY& Trophy(const char* id) const
    {
        statTROPHY* trophy = m_system->FindTrophy(dsSTRID(id));
        EXPECT_NE(trophy, nullptr) << id;
        return *trophy;
    }

    TROPHY_LOG m_log;
    std::unique_ptr<statTROPHY_SYS> m_system;
};

TEST_F(STAT_TROPHY, CounterUnlocksOnItsThirdEventAndThenIgnoresThem)
{
    Load("{ id = c; RP = 2; unlock = 3; event = { name = ev } }");
    Fire("ev");
    Fire("ev");
    EXPECT_EQ(TROPHY_LOG::Take(), LINES{});
    Fire("ev");
    // The reward event and the unlock notices come out before the system's own points change, so
    // Stat_RPChanged is last.
    EXPECT_EQ(TROPHY_LOG::Take(),
              (LINES{"Stat_AddReward 2", "OnTrophyUnlocked c", "OnTrophyUnlockedEventOnly c", "Stat_RPChanged 2"}));
    EXPECT_TRUE(Trophy("c").IsUnlocked());
    Fire("ev");
    EXPECT_EQ(TROPHY_LOG::Take(), LINES{});
    EXPECT_EQ(Trophy("c").GetValue().AsInt(), 3);
    EXPECT_EQ(m_system->GetRewardPoints(), 2);
}

TEST_F(STAT_TROPHY, MilestonesAtEveryMultipleAndOnAReset)
{
    Load("{ id = m; unlock = 100; milestoneStep = 5; events = [ { name = ev }, { name = clr; action = reset } ] }");
    for (int i = 0; i < 11; ++i)
        Fire("ev");
    // Eleven events pass the multiples 5 and 10; the unlock value of 100 is far off, so no unlock
    // line appears.
    EXPECT_EQ(TROPHY_LOG::Take(), (LINES{"OnTrophyMilestoneReached m", "OnTrophyMilestoneReached m"}));
    Fire("clr");
    // The reset takes the value from 11 to 0, which counts as a multiple of 5 and is reported once
    // more.
    EXPECT_EQ(TROPHY_LOG::Take(), LINES{"OnTrophyMilestoneReached m"});
}

TEST_F(STAT_TROPHY, DisabledTrophyIgnoresItsEventsAndAnUnlockedOneLocksAgainOnASetReset)
{
    Load("{ id = c; unlock = 2; event = { name = ev } }");
    statTROPHY& counter = Trophy("c");
    counter.Disable();
    Fire("ev");
    Fire("ev");
    EXPECT_FALSE(counter.IsUnlocked());
    EXPECT_EQ(counter.GetValue().AsInt(), 0);
    // Enabling does not make up for events missed while disabled: the count starts from 0 and
    // needs two new ones.
    counter.Enable();
    Fire("ev");
    Fire("ev");
    EXPECT_TRUE(counter.IsUnlocked());
    // The action is applied directly, with no event bound to it. It both clears the count and
    // takes back the unlock.
    counter.Apply(statACTION_SET_RESET, dsDATA());
    EXPECT_FALSE(counter.IsUnlocked());
    EXPECT_EQ(counter.GetValue().AsInt(), 0);
}

TEST_F(STAT_TROPHY, TimedCounterCountsEventsInsideItsWindow)
{
    struct CASE {
        const char* expandable;
        float step;   // seconds between the three events
        bool unlocked;
    };
    // The window is 1000 ms. When fixed, all three events must fit in it: steps of 0.3 s span 0.6
    // s, steps of 0.6 s span 1.2 s. When expandable, only the gap between neighbours must fit, so
    // 0.6 s passes and 1.2 s fails.
    const CASE cases[] = {
        {"false", 0.3f, true},
        {"false", 0.6f, false},   // the first falls out before the third
        {"true", 0.6f, true},     // no gap longer than the window
        {"true", 1.2f, false},
    };
    for (const CASE& c : cases) {
        Load(std::string("{ id = t; type = timed_counter; unlock = 3; timer_interval = 1000; expandable_interval = ") +
             c.expandable + "; event = { name = ev } }");
        for (int i = 0; i < 3; ++i) {
            // The game time is moved before the event, because the counter places an event in its
            // window by that time.
            gsFRAME_STATE::SetGameTime(10.0f + c.step * float(i));
            Fire("ev");
        }
        EXPECT_EQ(Trophy("t").IsUnlocked(), c.unlocked) << c.expandable << " " << c.step;
    }
}

TEST_F(STAT_TROPHY, TimerUnlocksOnASubmitAfterCountingOrOnExpiry)
{
    Load("{ id = t; type = timer; timer_interval = 500; events = [ { name = go }, { name = done; action = submit } ] "
         "}, { id = u; type = timer; timer_interval = 500; is_auto_unlock = true; event = { name = go2 } }");
    statTROPHY& timer = Trophy("t");
    Fire("done");   // not started
    EXPECT_FALSE(timer.IsUnlocked());
    Fire("go");
    // One second is past the 500 ms interval. The timer still accepts the submit below, which
    // unlocks it.
    GAME_TIMER::UpdateAll(1.0f);   // without auto unlock the expiry does nothing
    EXPECT_FALSE(timer.IsUnlocked());
    Fire("done");
    EXPECT_TRUE(timer.IsUnlocked());

    statTROPHY& automatic = Trophy("u");
    Fire("go2");
    GAME_TIMER::UpdateAll(0.4f);
    EXPECT_FALSE(automatic.IsUnlocked());
    // 0.4 s plus 0.2 s is 0.6 s, past the 500 ms interval, and is_auto_unlock turns the expiry
    // into an unlock.
    GAME_TIMER::UpdateAll(0.2f);
    EXPECT_TRUE(automatic.IsUnlocked());
    EXPECT_EQ(TROPHY_LOG::Take(), (LINES{"OnTrophyUnlocked t", "OnTrophyUnlockedEventOnly t", "OnTrophyUnlocked u",
                                         "OnTrophyUnlockedEventOnly u"}));
}

TEST_F(STAT_TROPHY, RecordCounterKeepsItsLastSubmitAndNeverUnlocks)
{
    Load("{ id = r; type = record_counter; events = [ { name = add; value_param = n }, { name = end; action = submit "
         "} ] }");
    statTROPHY& record = Trophy("r");
    Fire("add", {{"n", dsDATA(7)}});
    // The 7 is only pending until the submit; then it becomes the score. The later 2 is not
    // submitted, so the readings stay at 7.
    EXPECT_EQ(record.GetScores(), 0);
    Fire("end");
    Fire("add", {{"n", dsDATA(2)}});
    EXPECT_EQ(record.GetScores(), 7);
    EXPECT_EQ(record.GetScoresMax(), 7);
    EXPECT_EQ(record.GetValue().AsInt(), 7);
    EXPECT_FALSE(record.IsUnlocked());
}

TEST_F(STAT_TROPHY, SetOfLevelsEnablesEachLevelInTurn)
{
    // Built without Load, which would enable B and C as well and hide the order in which the set
    // enables its levels.
    m_system = std::make_unique<statTROPHY_SYS>(0);
    ASSERT_TRUE(m_system->Load(Parse("Version = 1\nTrophies = [ { id = s; type = set; levels = [ "
                                     "{ id = A; event = { name = a } }, { id = B; event = { name = b } }, "
                                     "{ id = C; event = { name = c } } ] } ]")));
    Trophy("s").Enable();
    EXPECT_TRUE(Trophy("A").IsActive());
    EXPECT_FALSE(Trophy("B").IsActive());
    EXPECT_FALSE(Trophy("C").IsActive());
    // The event is lost, not kept for later: B needs a second b once A has unlocked and the set
    // has enabled it.
    Fire("b");   // B is not enabled yet
    EXPECT_FALSE(Trophy("B").IsUnlocked());
    Fire("a");
    EXPECT_TRUE(Trophy("B").IsActive());
    Fire("b");
    Fire("c");
    EXPECT_TRUE(Trophy("s").IsUnlocked());
    EXPECT_EQ(Trophy("s").GetChildrenCount(), 3);
}

TEST_F(STAT_TROPHY, DebugUnlockOfAnEnabledSetUnlocksItTwice)
{
    Load("{ id = s; type = set; set = [ { id = a }, { id = b } ] }");
    m_system->DBG_Unlock(dsSTRID("s"));
    const LINES lines = TROPHY_LOG::Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnTrophyUnlocked s"), 2);
    EXPECT_TRUE(Trophy("a").IsUnlocked());
    EXPECT_TRUE(Trophy("b").IsUnlocked());
}

TEST_F(STAT_TROPHY, UIInfoOfALockedCounter)
{
    Load("{ id = c; unlock = 5; RP = 3; params = { goal = 5 }; ui = { name = \"Five\"; desc = [ \"Get\", \"goal\", "
         "\"unlock\", \"nothing\" ] }; event = { name = ev } }");
    Fire("ev");
    Fire("ev");
    const dsVECTOR_PARAM_LIST::REF info = Trophy("c").GetUIInfo();
    EXPECT_EQ(info->Find(dsSTRID("scores"))->AsInt(), 2);
    EXPECT_EQ(info->Find(dsSTRID("scoresMax"))->AsInt(), 5);
    EXPECT_TRUE(info->Find(dsSTRID("locked"))->AsBool());
    EXPECT_EQ(info->Find(dsSTRID("childrenCount"))->AsInt(), 0);
    EXPECT_EQ(info->Find(dsSTRID("reward"))->AsInt(), 3);
    EXPECT_STREQ(info->Find(dsSTRID("id"))->ToString().CStr(), "c");
    EXPECT_STREQ(info->Find(dsSTRID("name"))->ToString().CStr(), "Five");
    // The first entry is taken as it stands and the others are looked up by name: goal in params,
    // unlock as the trophy's own unlock value. A name found in neither gives ERR, and the parts
    // are joined with commas.
    EXPECT_STREQ(info->Find(dsSTRID("desc"))->ToString().CStr(), "Get, 5, 5, ERR");
    EXPECT_EQ(Trophy("c").GetParams()->Find(dsSTRID("goal"))->AsInt(), 5);
}

}   // namespace
}   // namespace usertest
