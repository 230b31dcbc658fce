// Kill statistics: rewards by run length, the first kill after a death,
// kills that count nothing, streaks by the timer interval and by kind,
// the sound queue's rank and countdown, rewards off, the script object's
// functions, and a faulty "user_kill_stat" record.
#include "game/player/dro_kill_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace kill_stats_test {

// Feeds kills to a kill statistics manager and checks its counters, its sound queue and the events
// it fires. Load gives the manager a record parsed from text, Kill hands it a kill with a chosen
// time, and RECORDER stores the fired events as HEARD entries that Values filters by name. Since
// times are passed in, no test waits on a clock. Enable has to come before the kills, as a
// disabled manager counts nothing. The last test leaves the fixture's manager aside and drives the
// global one through its script object and an event.
struct HEARD {
    std::string event;
    int value = 0;
    int rp = 0;
    std::string streakType;
};

// Keeps the events in the order they were fired, which the streak test by kind relies on.
class RECORDER final : public dsEVENT_HANDLER {
public:
    void HandleEvent(const dsEVENT* event) override
    {
        HEARD heard;
        heard.event = dsEVENT_MGR::GetEventName(event->eventIndex).GetStr();
        // The three events don't carry the same parameters; a missing one leaves the default of 0
        // or an empty string.
        if (const dsDATA* v = event->FindParam(dsSTRID("value")))
            heard.value = v->AsInt();
        if (const dsDATA* v = event->FindParam(dsSTRID("RP")))
            heard.rp = v->AsInt();
        if (const dsDATA* v = event->FindParam(dsSTRID("streakType")))
            heard.streakType = v->AsString().CStr();
        heard_.push_back(heard);
    }
    std::vector<HEARD> heard_;
};

// The events the manager fires and the recorder listens to. SetUp and TearDown both walk this
// list, so a name added here is subscribed and unsubscribed together.
constexpr const char* kFired[] = {"Stat_AddReward", "Stat_KillInARow", "Stat_KillStreak"};

class droKillStats : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_ownEvents = !dsEVENT_MGR::IsCreated();
        ASSERT_TRUE(m_ownEvents ? dsEVENT_MGR::Create() : dsEVENT_MGR::AttachThread());
        for (const char* name : kFired)
            ASSERT_TRUE(dsEVENT_MGR::Subscribe(dsEVENT_MGR::RegisterEventByText(name), &m_recorder, 0));
        // Needed for the death event, which reaches the manager through the event system; Kill
        // calls the manager directly.
        ASSERT_TRUE(m_stats.Subscribe());
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so it must be unsubscribed before the fixture
        // is destroyed, and while the event manager still exists.
        for (const char* name : kFired)
            dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::RegisterEventByText(name), &m_recorder, 0);
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }

    void Load(const std::string& text)
    {
        // An error in the text shows up as a warning on stderr, not as a failed call, so the test
        // of faulty records captures that stream.
        m_stats.Load(psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "", "", "mem"), "test");
    }
    // A kill of the local player worth one frag.
    void Kill(float now, const char* damage = "bullet", bool headshot = false, const char* type = "")
    {
        // The frag makes the kill count; the defaults describe a plain bullet kill without head
        // shot or finishing move.
        dsVECTOR_PARAM_LIST params;
        params.AddInt(dsSTRID("fragsForKill"), 1);
        params.Add(dsSTRID("dmgtype"), dsDATA::FromString(dsSTRING(damage)));
        params.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING(type)));
        params.AddBool(dsSTRID("headshot"), headshot);
        m_stats.Kill(params, now);
    }
    std::vector<int> Values(const char* event) const
    {
        std::vector<int> values;
        // A reward's amount travels in "RP", the run or streak length in "value".
        for (const HEARD& h : m_recorder.heard_)
            if (h.event == event)
                values.push_back(std::string(event) == "Stat_AddReward" ? h.rp : h.value);
        return values;
    }

    droKILL_STAT_MGR m_stats;
    RECORDER m_recorder;
    bool m_ownEvents = false;
};

TEST_F(droKillStats, RunsEarnTheirRewardsAndADeathStartsAgain)
{
    Load("kill_in_a_row_rewards = [100, 200]\n");
    m_stats.Enable(true);
    // Five kills make four announcements, since a run starts at two. The second kill earns 100 and
    // the third 200; the fourth and fifth run past the end of the list and keep earning its last
    // entry. No streak kinds are loaded, so these rewards come from the run alone.
    for (int i = 0; i < 5; ++i)
        Kill(float(i) * 10.0f);
    EXPECT_EQ(Values("Stat_AddReward"), (std::vector<int>{100, 200, 200, 200}));
    EXPECT_EQ(Values("Stat_KillInARow"), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(m_stats.GetBestStreak(), 5);

    // The first kill after a death is a run of one.
    m_recorder.heard_.clear();
    // The death goes through the event system to check the subscription as well as the reset. The
    // recorder doesn't listen to this event, so its list stays empty.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("Stat_Die"));
    Kill(100.0f);
    EXPECT_TRUE(Values("Stat_KillInARow").empty());
    Kill(110.0f);
    EXPECT_EQ(Values("Stat_KillInARow"), (std::vector<int>{2}));
    EXPECT_EQ(m_stats.GetBestStreak(), 5) << "the best stays";
}

TEST_F(droKillStats, SuicidesTeamKillsAndKillsWorthNoFragsCountNothing)
{
    m_stats.Enable(true);
    const struct {
        const char* what;
        const char* key;
        bool flag;
    } cases[] = {
        {"a suicide", "IsSuicide", true},
        {"a team kill", "sameTeam", true},
        {"no frags", "fragsForKill", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dsVECTOR_PARAM_LIST params;
        // The third case has no flag to set: its zero frags are what rules the kill out.
        params.AddInt(dsSTRID("fragsForKill"), c.flag ? 1 : 0);
        if (c.flag)
            params.AddBool(dsSTRID(c.key), true);
        // A head shot and a finishing move are put on the kill, so that zero counters show the
        // kill was dropped before any of them was touched.
        params.AddBool(dsSTRID("headshot"), true);
        params.Add(dsSTRID("type"), dsDATA::FromString(dsSTRING("fatality_g0")));
        m_stats.Kill(params, 1.0f);
        EXPECT_EQ(m_stats.GetKillsInARow(), 0);
        EXPECT_EQ(m_stats.GetHeadshots(), 0);
        EXPECT_EQ(m_stats.GetFinishingMoves(), 0);
    }
    // A vector change counts its head shot, not the run.
    Kill(1.0f, "pcvVectorChange", true);
    EXPECT_EQ(m_stats.GetHeadshots(), 1);
    EXPECT_EQ(m_stats.GetKillsInARow(), 0);
    Kill(2.0f, "bullet", false, "fatality_g2");
    EXPECT_EQ(m_stats.GetFinishingMoves(), 1);
    // Disabled, nothing counts at all.
    m_stats.Disable();
    // The head shot total survives Disable, while the run reads 0 afterwards.
    Kill(3.0f, "bullet", true);
    EXPECT_EQ(m_stats.GetHeadshots(), 1);
    EXPECT_EQ(m_stats.GetKillsInARow(), 0);
}

TEST_F(droKillStats, AStreakHoldsWhileEachKillComesWithinTheInterval)
{
    Load("kill_streak_params = [{ name = \"any\"; timer_interval = 3; reward = [5] }]\n");
    // The gap must be less than 3. At 5.8 the kill at 0 is too old but the one at 2.9 is 2.9 away,
    // so the streak is 2 again and not 3; a gap of exactly 3 gives no streak.
    const struct {
        const char* what;
        std::vector<float> times;
        std::vector<int> streaks;
    } cases[] = {
        {"0, 1, 2", {0.0f, 1.0f, 2.0f}, {2, 3}},
        {"0, 2.9, 5.8: the first has left the queue", {0.0f, 2.9f, 5.8f}, {2, 2}},
        {"3 apart", {0.0f, 3.0f}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Enabling again empties the queue. Without that, the second case's kill at 0 would meet
        // the kills left by the first.
        m_stats.Enable(true);
        m_recorder.heard_.clear();
        for (float t : c.times)
            Kill(t);
        EXPECT_EQ(Values("Stat_KillStreak"), c.streaks);
        for (const HEARD& h : m_recorder.heard_) {
            if (h.event == "Stat_KillStreak") {
                EXPECT_EQ(h.streakType, "any");
            }
        }
    }
}

TEST_F(droKillStats, AKindWatchesItsOwnFlagBit)
{
    // Kinds at positions 0, 1 (not melee), 2 (melee), then up to 31, which
    // no kill flag sets.
    std::string kinds = "kill_streak_params = [";
    // The names are just labels: a kind's position in the list chooses the flag bit it watches, so
    // reordering the list changes what each kind counts.
    for (int k = 0; k < 32; ++k)
        kinds += "{ name = \"k" + std::to_string(k) + "\"; timer_interval = 10 }" + (k < 31 ? ", " : "");
    Load(kinds + "]\n");
    ASSERT_EQ(m_stats.GetKinds().size(), 32u);
    m_stats.Enable(true);
    // The interval of 10 keeps all four kills in the queue, so the flags alone decide. The second
    // melee kill gives k0=2 and k2=2. The first wave kill raises k0 to 3 and is k1's first, so k1
    // stays quiet; the second gives k0=4, k1=2 and k9=2. Events of one kill come in list order.
    Kill(0.0f, "melee");
    Kill(1.0f, "melee");
    Kill(2.0f, "grap_wave");
    Kill(3.0f, "grap_wave");
    std::vector<std::string> kindsHeard;
    for (const HEARD& h : m_recorder.heard_)
        if (h.event == "Stat_KillStreak")
            kindsHeard.push_back(h.streakType + "=" + std::to_string(h.value));
    EXPECT_EQ(kindsHeard, (std::vector<std::string>{"k0=2", "k2=2", "k0=3", "k0=4", "k1=2", "k9=2"}));
}

TEST_F(droKillStats, TheHighestRankQueuedPlaysOnceHalfASecondAfterTheLast)
{
    Load("kill_in_a_row_sounds = [\"row2\", \"row3\"]\nkill_streak_sounds = [\"streak2\", \"streak3\"]\n"
         "kill_streak_params = [{ name = \"any\"; timer_interval = 1 }]\n");
    // With rewards off nothing is announced, but the sounds play.
    m_stats.Enable(false);
    Kill(0.0f);
    // This kill is both a run of two and a streak of two, so "row2" and "streak2" compete with
    // equal rank.
    Kill(0.3f);
    EXPECT_EQ(m_stats.GetPendingSound(), dsSTRING("row2")) << "the earlier of equal ranks";
    // Leaves 0.2 s of the half second.
    m_stats.AdvanceSounds(0.3f);
    // A run of three outranks the queued sound and sets the countdown back to 0.5. After 0.45
    // there is 0.05 left, and the next 0.1 plays it; with the old 0.2 it would have played too
    // early.
    Kill(0.6f);
    EXPECT_EQ(m_stats.GetPendingSound(), dsSTRING("row3"));
    m_stats.AdvanceSounds(0.45f);
    EXPECT_TRUE(m_stats.GetPlayedSounds().empty()) << "the third kill restarted the countdown";
    m_stats.AdvanceSounds(0.1f);
    EXPECT_EQ(m_stats.GetPlayedSounds(), (std::vector<std::string>{"row3"}));
    // Playing empties the queue, so further time adds nothing.
    m_stats.AdvanceSounds(1.0f);
    EXPECT_EQ(m_stats.GetPlayedSounds().size(), 1u);
    EXPECT_TRUE(m_recorder.heard_.empty());
}

TEST_F(droKillStats, AFaultyRecordIsWarnedEntryByEntry)
{
    testing::internal::CaptureStderr();
    Load("kill_in_a_row_rewards = [100, \"many\", 300]\n"
         "kill_in_a_row_sounds = [\"row2\", 7, \"row4\"]\n"
         "kill_streak_params = [{ name = \"late\"; timer_interval = -1 }, { name = \"ok\"; timer_interval = 2 }, 5]\n");
    const std::string warned = testing::internal::GetCapturedStderr();
    // A bad reward is dropped and the rest close up, so 300 becomes the reward for a run of three.
    // Sounds are treated differently: their place stands for a run length, so a bad one keeps its
    // slot as an empty name.
    EXPECT_EQ(m_stats.GetInARowRewards(), (std::vector<int32_t>{100, 300}));
    ASSERT_EQ(m_stats.GetInARowSounds().size(), 3u);
    EXPECT_TRUE(m_stats.GetInARowSounds()[1].IsEmpty()) << "kept in its place, silent";
    ASSERT_EQ(m_stats.GetKinds().size(), 1u);
    EXPECT_EQ(m_stats.GetKinds()[0].name, dsSTRING("ok"));
    // The rejected kind must not take part in the longest interval.
    EXPECT_NEAR(m_stats.GetLongestInterval(), 2.0f, 1e-6f);
    for (const char* part :
         {"kill_in_a_row_rewards[1]", "kill_in_a_row_sounds[1]", "kill_streak_params[0]", "kill_streak_params[2]"})
        EXPECT_NE(warned.find(part), std::string::npos) << part << "\n" << warned;
    // No record: empty lists, runs still count.
    m_stats.Load(psSECTION(), "test");
    m_stats.Enable(true);
    Kill(0.0f);
    Kill(1.0f);
    EXPECT_EQ(Values("Stat_KillInARow"), (std::vector<int>{2}));
    EXPECT_TRUE(Values("Stat_AddReward").empty());
}

TEST_F(droKillStats, TheScriptObjectSwitchesItAndAnswersTheCounts)
{
    // This manager is separate from m_stats, and the checks below read the global one. It starts
    // disabled.
    ASSERT_TRUE(droCreateKillStatMgr());
    droKILL_STAT_MGR* manager = droGetKillStatMgr();
    ASSERT_NE(manager, nullptr);
    ASSERT_FALSE(manager->GetScriptObject().IsNull());
    EXPECT_TRUE(sslGetSystem()->HasObject(droKILL_STAT_OBJECT));
    EXPECT_FALSE(manager->IsEnabled());
    const sslOBJ_REF object = manager->GetScriptObject();
    dsDATA result;
    // The script function's argument says whether rewards are on as well.
    dsDATA yes = dsDATA::FromBool(true);
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("Enable"), &yes, 1, &result).IsOk());
    EXPECT_TRUE(manager->IsEnabled());
    EXPECT_TRUE(manager->AreRewardsEnabled());
    dsVECTOR_PARAM_LIST kill;
    kill.AddInt(dsSTRID("fragsForKill"), 1);
    // The kill arrives as an event, so this also shows that creating the manager subscribed it.
    // One kill is enough for a best of 1, although a run of one is not announced.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("Stat_KillLocal"), &kill);
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("Stat_GetBestStreak"), nullptr, 0, &result).IsOk());
    EXPECT_EQ(result.AsInt(), 1);
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("Disable"), nullptr, 0, &result).IsOk());
    EXPECT_FALSE(manager->IsEnabled());
    // Release has to take the script object out of the system too, or scripts could still find it
    // by name.
    droReleaseKillStatMgr();
    EXPECT_EQ(droGetKillStatMgr(), nullptr);
    EXPECT_FALSE(sslGetSystem()->HasObject(droKILL_STAT_OBJECT));
    iaMANAGER::Get().NextFrame();
}

}   // namespace kill_stats_test
