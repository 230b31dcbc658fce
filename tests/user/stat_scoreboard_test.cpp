// Scoreboards: their descriptions, the script type "refUSER_SCOREBOARD",
// and requests over the store layer's local leaderboards, finished by the
// statistics' poll.
#include "engine/user/stat_scoreboard.h"

#include <initializer_list>

#include "engine/session/gs_session.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_stat.h"
#include "platform/plt_store_leaderboard.h"
#include "tests/support/ps_parse.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

// Writes each column as "name:kind/dataType/item", separated by spaces, so that a whole
// description compares as one string. A plain column "kills" with the item "kill_count" gives
// "kills:0/0/kill_count".
std::string Columns(const sysUSER_SCOREBOARD& board)
{
    std::string text;
    for (const sysUSER_SCOREBOARD::COLUMN& column : board.GetColumns())
        text += std::string(text.empty() ? "" : " ") + column.name.GetStr() + ":" + std::to_string(column.kind) + "/" +
                std::to_string(column.dataType) + "/" + column.item.GetStr();
    return text;
}

class ScoreboardDescription : public USER_FIXTURE {};

TEST_F(ScoreboardDescription, ColumnsLoadByTheirKindAndDataType)
{
    // One case: the text between the brackets of "columns", whether Load accepts it, and the
    // columns present afterwards in the form made by Columns.
    struct CASE {
        const char* columns;
        bool loads;
        const char* read;
    };
    // Rank and gamertag columns keep no item, so "x" is dropped. A rating without "dataType" reads
    // as 1, the value "int32" gives, where other kinds default to 0. Loading stops at the first
    // bad column but leaves it in the list with what was read: the unknown "int16" keeps "a" and
    // "b" and never reaches "c".
    const CASE cases[] = {
        {"{ name = \"kills\"; ui_entry = \"k\"; item = \"kill_count\" }", true, "kills:0/0/kill_count"},
        {"{ name = \"r\"; ui_entry = \"u\"; type = \"rank\"; item = \"x\"; dataType = \"int32\" }", true, "r:1/1/"},
        {"{ name = \"g\"; ui_entry = \"u\"; type = \"gamertag\"; dataType = \"float\" }", true, "g:3/2/"},
        {"{ name = \"s\"; ui_entry = \"u\"; type = \"rating\"; item = \"score\" }", true, "s:2/1/score"},
        {"{ name = \"p\"; ui_entry = \"u\"; type = \"prop\"; dataType = \"string\" }", true, "p:0/3/"},
        {"{ name = \"a\"; ui_entry = \"u\" }, { name = \"b\"; ui_entry = \"u\"; dataType = \"int16\" }, "
         "{ name = \"c\"; ui_entry = \"u\" }",
         false, "a:0/0/ b:0/0/"},
        {"{ name = \"a\"; ui_entry = \"u\"; type = \"best\" }", false, "a:0/0/"},
        {"{ ui_entry = \"u\" }", false, ":0/0/"},
        {"{ name = \"a\" }", false, "a:0/0/"},
    };
    for (const CASE& c : cases) {
        const psSECTION section =
            tvxtest::ParseSection((std::string("name = \"B\"; columns = [ ") + c.columns + " ]").c_str());
        sysUSER_SCOREBOARD board;
        EXPECT_EQ(board.Load(section), c.loads) << c.columns;
        // The columns are compared after a failed Load too, because the part read before the
        // failure stays in the board.
        EXPECT_EQ(Columns(board), c.read) << c.columns;
    }
    // Neither a name nor columns are required for a description to load.
    sysUSER_SCOREBOARD empty;
    EXPECT_TRUE(empty.Load(tvxtest::ParseSection("durations = [\"week\", \"all\"]")));
    EXPECT_EQ(empty.GetColumns().Count(), 0);
    EXPECT_EQ(empty.GetDurations().Count(), 2);
}

// "KILLS": a rank, the name, the kills (the script's "Kills") and a rating.
constexpr char kStats[] = "scoreboards = [\n"
                          "  { name = \"KILLS\"; defaultView = \"all\"; columns = [\n"
                          "      { name = \"rank\"; ui_entry = \"r\"; type = \"rank\" },\n"
                          "      { name = \"who\"; ui_entry = \"w\"; type = \"gamertag\" },\n"
                          "      { name = \"kills\"; ui_entry = \"k\"; item = \"Kills\" },\n"
                          "      { name = \"score\"; ui_entry = \"s\"; type = \"rating\"; item = \"Score\" } ] },\n"
                          "  { name = \"KILLS\"; columns = [] },\n"
                          "  { name = \"broken\"; columns = [ { name = \"x\" } ] },\n"
                          "  { name = \"coop\" }\n"
                          "]\n"
                          "ssl = <<<\n"
                          "func Kills(drtIdx : int, stat : params) : int\n"
                          "  return stat.Get(\"kills\")\n"
                          "end\n"
                          "func Score(drtIdx : int, stat : params) : int\n"
                          "  return stat.Get(\"kills\") * 10\n"
                          "end\n"
                          ">>>\n";

// Runs requests against the boards of kStats with one online user. WriteKills publishes a score
// for that user, Frame completes what is pending and returns the events, and CallBoard reaches a
// board the way a script does, by method name.
class ScoreboardTest : public USER_FIXTURE {
protected:
    void SetUp() override
    {
        USER_FIXTURE::SetUp();
        sslSystem* scripts = sslGetSystem();
        scripts->Init();
        // The type "params" has to exist before CreateFrom, since the script functions in kStats
        // take a parameter of it.
        scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType());
        scripts->RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
        pltLeaderboardReset();
        pltStoreSetTestUser("Ada", 42, pltPERSONA_ONLINE);
        StartUserLayer();
        ASSERT_TRUE(sslUserMng::Create());
        // CreateFrom succeeds although one board in kStats is broken and one name is repeated;
        // such boards are left out without failing the rest.
        ASSERT_TRUE(sslUserStat::CreateFrom(tvxtest::ParseSection(kStats)));
        m_log.Watch({"onPrepareRowsFinished", "Stat_OwnStatRetrieved", "Stat_WriteStatsFinished"});
    }
    void TearDown() override
    {
        // Takes down in the reverse order of SetUp, so the statistics go while users, scripts and
        // store are still there.
        sslUserStat::Destroy();
        sslUserMng::Destroy();
        sslGetSystem()->Term();
        pltStoreShutdown();
        pltLeaderboardReset();
        // The variable belongs to the event manager and would carry the mode over into the next
        // test.
        for (const char* name : {"CurrentMode"})
            dsEVENT_MGR::ClearVarSlot(dsEVENT_MGR::RegisterVarByText(name, false));
        USER_FIXTURE::TearDown();
    }
    // The store's answers, then the statistics' poll; the events it fired.
    static std::vector<std::string> Frame()
    {
        // The store runs first, so that an answer it delivers is reported by the Poll of the same
        // Frame.
        pltStoreRunCallbacks();
        sslUserStat::Poll();
        return EVENT_LOG::Take();
    }
    // The statistics keep the board between calls, so a request started through one call can be
    // checked through the next.
    static statSCOREBOARD& Kills() { return *sslUserStat::Get()->GetScoreboard(dsSTRID("KILLS")); }
    // Starts a write of one score and leaves it pending: the caller's next Frame returns its
    // "Stat_WriteStatsFinished".
    static void WriteKills(int kills)
    {
        // "kills" is upper-cased by the request below and then matches the board "KILLS".
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("CurrentMode", false),
                            dsDATA::FromString(dsSTRING("kills")));
        dsVECTOR_PARAM_LIST::REF stat = dsVECTOR_PARAM_LIST::REF::Create();
        stat->AddInt(dsSTRID("kills"), kills);
        dsREF_VECTOR::REF table = dsREF_VECTOR::REF::Create();
        // The statistics share this vector and do not copy it, so the entry appended to "table"
        // further down is seen by Update.
        sslUserStat::Get()->SetFinalStatTable(table);
        // The request sets the current mode that Update needs, and it empties the table. An entry
        // added before this line would be lost.
        EXPECT_TRUE(sslUserStat::Get()->RequestOwnStat());
        // Finishes the own-score request and drops its event, so that it does not show up in the
        // caller's list.
        Frame();
        dsDATA entry;
        entry.AssignTyped(&dsGetRefParamListType(), &stat);
        table->Append(entry);
        sslUserStat::Get()->Update(7);
    }
    // Calls a method by its name on the board held in the value. A name that the type does not
    // know fails the test; a method that returns nothing leaves the result empty.
    static dsDATA CallBoard(dsDATA& board, const char* method, std::initializer_list<dsDATA> values = {})
    {
        // There is room for two values, the most that the calls in these tests pass. A method with
        // more needs a larger array.
        dsDATA arguments[2];
        int count = 0;
        for (const dsDATA& value : values)
            arguments[count++] = value;
        dsDATA result;
        EXPECT_TRUE(board.GetType()->CallFunction(dsSTRID(method), board.GetData(), arguments, count, &result))
            << method;
        return result;
    }
};

TEST_F(ScoreboardTest, TheStatisticsKeepTheBoardsThatLoadOncePerName)
{
    std::vector<std::string> names;
    for (const statSCOREBOARD::REF& board : sslUserStat::Get()->GetScoreboards())
        names.push_back(board->GetName().GetStr());
    // Sorted so that the test does not depend on the order in which the statistics keep their
    // boards.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"KILLS", "coop"}));
    // Four columns identify the first "KILLS", since the second one is declared with an empty
    // list.
    EXPECT_EQ(Kills().GetColNum(), 4) << "the first of the two named KILLS";
    EXPECT_STREQ(Kills().GetColName(3).GetStr(), "score");
    // Valid column indexes are 0 to 3; one past the end and a negative one both give an empty
    // name.
    EXPECT_TRUE(Kills().GetColName(4).IsEmpty());
    EXPECT_TRUE(Kills().GetColName(-1).IsEmpty());
}

TEST_F(ScoreboardTest, ANewScoreboardAnswersAsOneWithoutAPlatformSide)
{
    // No board is called "nowhere", yet the script value made from the answer can be called like
    // any other board.
    dsDATA board = statDataFromScoreboard(sslUserStat::Get()->GetScoreboard(dsSTRID("nowhere")));
    EXPECT_STREQ(board.GetType()->GetTypeName(), "refUSER_SCOREBOARD");
    // True even though there is no rank, so a script cannot use HasOwnScore alone to tell that a
    // score exists.
    EXPECT_TRUE(CallBoard(board, "HasOwnScore").AsBool());
    EXPECT_EQ(CallBoard(board, "GetUserRank").AsInt(), -1);
    EXPECT_EQ(CallBoard(board, "GetColNum").AsInt(), 0);
    EXPECT_FALSE(CallBoard(board, "PrepareRows", {dsDATA(1), dsDATA(10)}).AsBool());
    EXPECT_FALSE(CallBoard(board, "IsTimeout").AsBool());
    // An index outside the rows gives an empty parameter list, which a script can search without a
    // null check.
    EXPECT_EQ(dsDataToParams(CallBoard(board, "GetRow", {dsDATA(-1)}))->Count(), 0);
    dsDATA fresh = CallBoard(board, "ref_New");
    EXPECT_EQ(CallBoard(fresh, "GetUserRank").AsInt(), -1);
}

TEST_F(ScoreboardTest, RowsComeOnTheFrameAfterTheRequestAndASecondRequestWaits)
{
    WriteKills(3);
    // Delivers the pending write, so that the row exists before it is asked for.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"Stat_WriteStatsFinished success=1"}));
    statSCOREBOARD& board = Kills();
    EXPECT_TRUE(board.PrepareRows(1, 10));
    // The first request is still unanswered, so the board refuses this one; it is not queued.
    EXPECT_FALSE(board.PrepareRows(1, 10)) << "one request at a time";
    // Poll alone, without the store's callbacks: the request stays open and no event is fired.
    sslUserStat::Poll();
    EXPECT_TRUE(EVENT_LOG::Take().empty()) << "no answer before the store's run";
    EXPECT_EQ(Frame(), (std::vector<std::string>{"onPrepareRowsFinished success=1"}));
    ASSERT_EQ(board.GetRowNum(), 1);
    const dsVECTOR_PARAM_LIST::REF row = board.GetRow(0);
    EXPECT_EQ(row->Find(dsSTRID("rank"))->AsInt(), 1);
    EXPECT_STREQ(row->Find(dsSTRID("who"))->AsString().CStr(), "Ada");
    EXPECT_EQ(row->Find(dsSTRID("kills"))->AsInt(), 3);
    // The rating column calls Score, which gives 3 * 10 = 30, while "kills" holds the plain 3.
    EXPECT_EQ(row->Find(dsSTRID("score"))->AsInt(), 30);
    // No column of the board is called "name"; "who" is the gamertag column.
    EXPECT_STREQ(row->Find(dsSTRID("name"))->AsString().CStr(), "Ada") << "the gamer list merged in";
    EXPECT_STREQ(board.GetGamerIDByRank(1)->Find(dsSTRID("id"))->AsString().CStr(), "42");
    // With one row there is no rank 2, and the answer is an empty list instead of null.
    EXPECT_EQ(board.GetGamerIDByRank(2)->Count(), 0);
    // The own score.
    EXPECT_TRUE(sslUserStat::Get()->RequestOwnStat());
    EXPECT_EQ(Frame(), (std::vector<std::string>{"Stat_OwnStatRetrieved oldValues=0 success=1"}));
    EXPECT_EQ(board.GetUserRank(), 1);
    EXPECT_TRUE(board.HasOwnScore());
}

TEST_F(ScoreboardTest, AFailedRowRequestLeavesNoRowsAndStillFinishes)
{
    WriteKills(3);
    // Delivers the write and drops its event, so that the next list holds just the row request's.
    Frame();
    statSCOREBOARD& board = Kills();
    ASSERT_TRUE(board.PrepareRows(1, 10));
    Frame();
    ASSERT_EQ(board.GetRowNum(), 1);
    // Asked again while the row of the first request is still held, to show that a failure removes
    // old rows: the count goes from 1 to 0.
    ASSERT_TRUE(board.PrepareRows(1, 10));
    // Cancelled before the store runs. The request still ends with an event, so a script waiting
    // for it is not left hanging.
    board.Cancel();
    EXPECT_EQ(Frame(), (std::vector<std::string>{"onPrepareRowsFinished success=0"}));
    EXPECT_EQ(board.GetRowNum(), 0);
    // A failed own-score request fires nothing.
    ASSERT_TRUE(board.PrepareUserRows());
    // The user going offline ends the pending own-score request. Unlike a cancelled row request it
    // reports nothing, but it must free the board for the next one.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserOffline"));
    EXPECT_TRUE(Frame().empty());
    EXPECT_FALSE(board.IsBusy());
}

TEST_F(ScoreboardTest, RequestsNeedTheActiveUserOnline)
{
    // The user was online in SetUp and goes offline afterwards, so the state has to be looked at
    // when the request is made.
    pltStoreSetTestUser("Ada", 42, pltPERSONA_OFFLINE);
    EXPECT_FALSE(Kills().PrepareRows(1, 10));
    EXPECT_FALSE(Kills().PrepareUserRows());
    // A refused request must not mark the board as busy, or it would block later ones.
    EXPECT_FALSE(Kills().IsBusy());
}

TEST_F(ScoreboardTest, TheModeMatchesByUpperCaseTextAndTheTableEmptiesOnRequest)
{
    sslUserStat& stats = *sslUserStat::Get();
    // Before any request the current mode is empty: no board matches.
    stats.Update(0);
    // Update takes the mode stored by the last RequestOwnStat. None has been made yet, so there is
    // nothing to write.
    EXPECT_TRUE(Frame().empty());
    dsREF_VECTOR::REF table = dsREF_VECTOR::REF::Create();
    table->Append(dsDATA(1));
    stats.SetFinalStatTable(table);
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("CurrentMode", false), dsDATA::FromString(dsSTRING("coop")));
    // The comparison is between "COOP" and the board's own name "coop", so a board whose name is
    // not in upper case cannot be selected through the mode.
    EXPECT_FALSE(stats.RequestOwnStat()) << "\"coop\" is upper-cased and no longer matches";
    EXPECT_STREQ(stats.GetCurrentMode().CStr(), "COOP");
    // The table had one entry and is emptied even though the request was refused.
    EXPECT_EQ(table->GetCount(), 0) << "the script's own vector was emptied";
    // Mixed case works as long as the upper-case form is a board's name: "Kills" becomes "KILLS".
    dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("CurrentMode", false), dsDATA::FromString(dsSTRING("Kills")));
    EXPECT_TRUE(stats.RequestOwnStat());
}

TEST_F(ScoreboardTest, ASessionRaisesItsScriptEventsOnceAndTheSignOutDropsTheTrophySystem)
{
    sslUserStat& stats = *sslUserStat::Get();
    gsSESSION_REF session = gsSESSION_REF::Create();
    // Ending a session when none is set is allowed and changes nothing.
    stats.SetSession(nullptr);
    EXPECT_FALSE(stats.HasSession());
    stats.SetSession(session.Get());
    // A second session is set without ending the first. Sessions do not nest: a single null
    // afterwards leaves none.
    stats.SetSession(gsSESSION_REF::Create().Get());
    EXPECT_TRUE(stats.HasSession());
    stats.SetSession(nullptr);
    EXPECT_FALSE(stats.HasSession());
    sslUserMng::Get()->SetData(0, dsSTRID("trophy_sys"), dsDATA(1));
    dsVECTOR_PARAM_LIST params;
    // Index 5 belongs to no user, so the sign-out must leave the data of user 0 alone.
    params.AddInt(dsSTRID("userID"), 5);
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserSignedOut"), &params);
    EXPECT_TRUE(sslUserMng::Get()->HasData(0, dsSTRID("trophy_sys"))) << "an index outside the users";
    params.SetValue(dsSTRID("userID"), dsDATA(0));
    // The result is checked right after this call, without ProcessEvents, so the sign-out has to
    // be handled inside FireEvent.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText("gsUserSignedOut"), &params);
    EXPECT_FALSE(sslUserMng::Get()->HasData(0, dsSTRID("trophy_sys")));
}

}   // namespace
}   // namespace usertest
