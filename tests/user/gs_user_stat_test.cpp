// The user statistics' items, counted through a session into the scoreboard
// write, and each user's trophy system installed from "trophies.ps".
#include "engine/user/gs_user_stat.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ps/ps_text_reader.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/session/gs_session.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/stat_trophy_sys.h"
#include "engine/user/sys_user_pc.h"
#include "platform/plt_store_leaderboard.h"
#include "tests/support/ps_parse.h"
#include "tests/user/stat_test_support.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

namespace fs = std::filesystem;

// Items of each type text, one repeated id and one of another type; the
// board "ARENA" writes the item "kills" and ten times it as the rating.
constexpr char kItemStats[] = "items = [\n"
                              "  { id = kills; event = { name = OnKill } },\n"
                              "  { id = kills; event = { name = OnJump } },\n"
                              "  { id = jumps; type = \"\"; event = { name = OnJump } },\n"
                              "  { id = falls; type = counter; event = { name = OnFall } },\n"
                              "  { id = best; type = simple; aggregation = max; "
                              "event = { name = OnScore; value_param = points } },\n"
                              "  { id = clock; type = timer; event = { name = OnKill } }\n"
                              "]\n"
                              "scoreboards = [\n"
                              "  { name = \"ARENA\"; columns = [\n"
                              "      { name = \"rank\"; ui_entry = \"r\"; type = \"rank\" },\n"
                              "      { name = \"kills\"; ui_entry = \"k\"; item = \"Kills\" },\n"
                              "      { name = \"score\"; ui_entry = \"s\"; type = \"rating\"; item = \"Score\" } ] }\n"
                              "]\n"
                              "ssl = <<<\n"
                              "func Kills(drtIdx : int, stat : params) : int\n"
                              "  return stat.Get(\"kills\")\n"
                              "end\n"
                              "func Score(drtIdx : int, stat : params) : int\n"
                              "  return stat.Get(\"kills\") * 10\n"
                              "end\n"
                              ">>>\n";

// Runs a statistics object built from kItemStats over the local store, with a temporary folder
// first in the search path for "trophies.ps". SetUp builds from the bottom up: scripts, loader,
// store user, user manager, statistics. TearDown takes them down from the top. A test fires game
// events, then calls Frame to let the store answer and the statistics report, and compares the
// returned event lines as a whole list.
class UserStatTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        m_data = ProcessTempFolder("tvx_user_stat_data");
        // This overload throws when the old folder cannot be removed, so files left by an earlier
        // run stop the test here instead of being read by it.
        fs::remove_all(m_data);
        fs::create_directories(m_data);
        // First in the search, where other tests' folders may also hold a
        // "trophies.ps".
        psGetIncludePreprocessor().AddSearchDirectory(m_data.string().c_str(), false);
        sslSystem* scripts = sslGetSystem();
        scripts->Init();
        // Both types must be known before CreateFrom runs, because the "ssl" block declares the
        // parameter "stat" of Kills and Score as "params".
        scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType());
        scripts->RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
        ASSERT_TRUE(sslCreatePSLoader());
        // The leaderboards are emptied here and again in TearDown, so that a row written by
        // another test cannot change the ranks and row counts read here.
        pltLeaderboardReset();
        pltStoreSetTestUser("Ada", 42, pltPERSONA_ONLINE);
        StartUserLayer();
        ASSERT_TRUE(sslUserMng::Create());
        ASSERT_TRUE(sslUserStat::CreateFrom(tvxtest::ParseSection(kItemStats)));
        // The tests compare complete event lists, so a name added here can also make their
        // expected lists longer.
        m_log.Watch({"gsUserTrophySysChanged", "Stat_WriteStatsFinished", "onPrepareRowsFinished"});
    }
    void TearDown() override
    {
        // The statistics go first, while the user manager, the loader and the script system they
        // were built on still exist.
        sslUserStat::Destroy();
        sslUserMng::Destroy();
        sslDestroyPSLoader();
        sslGetSystem()->Term();
        pltStoreShutdown();
        pltLeaderboardReset();
        // The variable lives in the event manager and outlasts the statistics, so without this the
        // next test would start with the mode "arena" still set.
        dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText("CurrentMode", false));
        USER_FIXTURE::TearDown();
        psGetIncludePreprocessor().RemoveSearchDirectory(m_data.string().c_str());
        // With an error code argument remove_all does not throw, so a folder that cannot be
        // deleted does not fail a test that has already finished.
        fs::remove_all(m_data, m_ignored);
    }
    // The file written, the loader's cached sections dropped.
    void Write(const char* name, const std::string& text)
    {
        // The stream is a temporary: it is closed and flushed at the end of this statement, before
        // the cache is dropped. Opening it truncates the file, so a second Write of the same name
        // replaces the text.
        std::ofstream(m_data / name) << text;
        sslGetPSLoader()->ClearCache();
    }
    static sslUserStat& Stats() { return *sslUserStat::Get(); }
    // "ID=VALUE" of each item, in id order.
    static std::string Values()
    {
        // The handle is kept in a local so that the list stays in place for the whole loop.
        const dsVECTOR_PARAM_LIST::REF values = Stats().GetItems().GetValues();
        std::string text;
        for (int32_t i = 0; i < values->Count(); ++i)
            text += std::string(i ? " " : "") + values->Items()[i].name.GetStr() + "=" +
                    std::to_string(values->Items()[i].value.AsInt());
        return text;
    }
    // The store's answers, then the statistics' poll; the events it fired.
    static std::vector<std::string> Frame()
    {
        // The callbacks must run before Poll, which fires the events for answers that have
        // arrived. The other way round, an answer would be reported one Frame later.
        pltStoreRunCallbacks();
        sslUserStat::Poll();
        return EVENT_LOG::Take();
    }

    fs::path m_data;
    // Takes the result of the final folder removal and is not read.
    std::error_code m_ignored;
};

TEST_F(UserStatTest, ItemsAreUserCountersOfTheCounterTypesOncePerId)
{
    // "clock" (a timer) is left out; the second "kills" too, so its
    // "OnJump" counts only for "jumps".
    EXPECT_EQ(Stats().GetItems().GetCount(), 4);
    // Four of the six sections remain: "kills", "jumps" with its empty type, "falls" and "best".
    // An item at 0 reads as -1, so an untouched item cannot be told from a counted zero.
    EXPECT_EQ(Values(), "best=-1 falls=-1 jumps=-1 kills=-1") << "id order; 0 reads -1";
    EXPECT_EQ(Stats().GetItems().FindItem(dsSTRID("clock")), nullptr);
    // Events are counted from this call on; before a session is set the items ignore them.
    Stats().SetSession(gsSESSION_REF::Create().Get());
    stattest::Fire("OnJump");
    stattest::Fire("OnKill");
    stattest::Fire("OnScore", {{"points", dsDATA(7)}});
    // "best" aggregates by max over the parameter "points": 7 is taken first, then max(7, 3)
    // leaves it at 7.
    stattest::Fire("OnScore", {{"points", dsDATA(3)}});
    EXPECT_EQ(Values(), "best=7 falls=-1 jumps=1 kills=1");
}

TEST_F(UserStatTest, ItemsCountOnlyWhileASessionRunsAndStartAgainFromZero)
{
    stattest::Fire("OnKill");
    EXPECT_EQ(Values(), "best=-1 falls=-1 jumps=-1 kills=-1") << "no session yet";
    const gsSESSION_REF session = gsSESSION_REF::Create();
    Stats().SetSession(session.Get());
    stattest::Fire("OnKill");
    stattest::Fire("OnKill");
    // Ending the session stops the counting but does not reset: of the four kills fired, the two
    // inside the session remain.
    Stats().SetSession(nullptr);
    stattest::Fire("OnKill");
    EXPECT_EQ(Values(), "best=-1 falls=-1 jumps=-1 kills=2") << "the session's values stay after it";
    // Setting even the same session object again resets the items, so "kills" goes from 2 back to
    // 0, which reads -1.
    Stats().SetSession(session.Get());
    EXPECT_EQ(Values(), "best=-1 falls=-1 jumps=-1 kills=-1");
}

TEST_F(UserStatTest, TheItemsValuesAreWhatTheScoreboardWrites)
{
    // The mode is upper-cased before it is compared with the board names, so "arena" selects
    // "ARENA".
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("CurrentMode", false), dsDATA::FromString(dsSTRING("arena")));
    // This request takes over the current mode, without which the later update would match no
    // board. It also empties the final table, so the row has to be appended after it.
    ASSERT_TRUE(Stats().RequestOwnStat());
    Frame();
    Stats().SetSession(gsSESSION_REF::Create().Get());
    for (int kill = 0; kill < 3; ++kill)
        stattest::Fire("OnKill");
    Stats().SetSession(nullptr);
    // The items' values become one table row. The board's script functions receive that row as
    // "stat", so stat.Get("kills") reads the item of that id.
    dsVECTOR_PARAM_LIST::REF values = Stats().GetItems().GetValues();
    dsDATA row;
    row.AssignTyped(&dsGetRefParamListType(), &values);
    Stats().GetFinalStatTable()->Append(row);
    Stats().UpdateActiveUser();
    EXPECT_EQ(Frame(), (std::vector<std::string>{"Stat_WriteStatsFinished success=1"}));
    statSCOREBOARD& board = *Stats().GetScoreboard(dsSTRID("ARENA"));
    ASSERT_TRUE(board.PrepareRows(1, 10));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"onPrepareRowsFinished success=1"}));
    ASSERT_EQ(board.GetRowNum(), 1);
    // Three kills give 3 through Kills, and 3 * 10 = 30 through Score.
    EXPECT_EQ(board.GetRow(0)->Find(dsSTRID("kills"))->AsInt(), 3);
    EXPECT_EQ(board.GetRow(0)->Find(dsSTRID("score"))->AsInt(), 30);
}

TEST_F(UserStatTest, ASignedInUserGetsATrophySystemFromTheTrophiesFile)
{
    EXPECT_STREQ(sslGetSystem()->FindType("refTROPHY_SYS")->GetTypeName(), "refTROPHY_SYS");
    Write("trophies.ps", "Version = 2\nTrophies = [ { id = first; unlock = 1 } ]\n");
    ASSERT_TRUE(sslUserStat::LoadUserTrophySystem(0));
    EXPECT_EQ(EVENT_LOG::Take(), (std::vector<std::string>{"gsUserTrophySysChanged userID=0"}));
    // This handle is kept until the end of the test, so that the system made by the second load
    // can be compared with the first by address.
    const statTROPHY_SYS::REF first = sslUserMng::GetUserDataObject<statTROPHY_SYS>(0, statTrophySysKey());
    ASSERT_TRUE(first.Get());
    EXPECT_EQ(first->GetUserIdx(), 0);
    EXPECT_EQ(first->GetVersion(), 2);
    EXPECT_FALSE(first->IsLoaded()) << "the saves manager reads its data and finishes the load";
    // A second load replaces the system with a fresh one.
    ASSERT_TRUE(sslUserStat::LoadUserTrophySystem(0));
    // Drops the event of the second load, which the test does not check.
    EVENT_LOG::Take();
    EXPECT_NE(sslUserMng::GetUserDataObject<statTROPHY_SYS>(0, statTrophySysKey()).Get(), first.Get());
}

TEST_F(UserStatTest, NoTrophySystemForAUserNotSignedInOrAFileThatFails)
{
    Write("trophies.ps", "Version = 2\nTrophies = [ { id = first; unlock = 1 } ]\n");
    // A number is stored under the trophy key first, so that the last check can show that no
    // refused load replaced or removed it.
    sslUserMng::Get()->SetData(0, statTrophySysKey(), dsDATA(7));
    const sysUSER::REF user = sslUserMng::GetUserDataObject<sysUSER>(0, sysUserRefKey());
    ASSERT_TRUE(user.Get());
    static_cast<sysUSER_PC*>(user.Get())->SetActive(false);
    EXPECT_FALSE(sslUserStat::LoadUserTrophySystem(0)) << "signed out";
    // The user is made active again so that the refusals below come from the index or from the
    // file, not from the sign-out.
    static_cast<sysUSER_PC*>(user.Get())->SetActive(true);
    EXPECT_FALSE(sslUserStat::LoadUserTrophySystem(3)) << "no such user";
    EXPECT_FALSE(sslUserStat::LoadUserTrophySystem(-1));
    // The same trophy list without "Version". Write also clears the loader's cache, so this text
    // is read and not the earlier one.
    Write("trophies.ps", "Trophies = [ { id = first; unlock = 1 } ]\n");
    EXPECT_FALSE(sslUserStat::LoadUserTrophySystem(0)) << "no \"Version\"";
    EXPECT_TRUE(EVENT_LOG::Take().empty());
    EXPECT_EQ(sslUserMng::Get()->GetUserDataList(0)->Find(statTrophySysKey())->AsInt(), 7) << "left as it was";
}

}   // namespace
}   // namespace usertest
