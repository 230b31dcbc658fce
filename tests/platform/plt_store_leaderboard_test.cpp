/*
 * Exercises the local leaderboards and the user presence through their public calls. A request
 * returns a number at once; the result can be taken by that number, while the answer callback
 * waits for the next pltStoreRunCallbacks. The fixture registers one recording callback per answer
 * kind and resets the boards around each test, because they are shared by the whole process. The
 * file tests write, reset and reload, or feed damaged bytes made from a valid pack.
 */
#include "platform/plt_store_leaderboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/plt_store.h"
#include "platform/plt_store_presence.h"

namespace {

// Every answer delivered, as "kind:request:success".
struct ANSWERS : pltSTORE_CALLBACK {
    // The size is checked before the cast, since the callback receives untyped data. The id logged
    // is the one the record was registered under, which is how a log line tells the answer kinds
    // apart.
    void Run(const void* data, int size) override
    {
        ASSERT_EQ(size, int(sizeof(pltLEADERBOARD_ANSWER)));
        const auto* answer = static_cast<const pltLEADERBOARD_ANSWER*>(data);
        log.push_back(std::to_string(id) + ":" + std::to_string(answer->request) + ":" +
                      std::to_string(answer->success));
    }
    std::vector<std::string> log;
};

// The rank stays unset here: the leaderboard works it out when rows are requested. The score is
// repeated as text in values, so a row read back can be checked in both places.
pltLEADERBOARD_ROW Row(uint64_t id, const char* name, int64_t score)
{
    pltLEADERBOARD_ROW row;
    row.userId = id;
    row.name = name;
    row.score = score;
    row.values = {{"kills", std::to_string(score)}};
    return row;
}

class Leaderboard : public testing::Test {
protected:
    void SetUp() override
    {
        pltLeaderboardReset();
        // The ids index the array, so they must lie within two of pltSTORE_LEADERBOARD_ROWS: the
        // write answer, 1103, lands in slot 2 because rows is 1101.
        for (int id : {pltSTORE_LEADERBOARD_ROWS, pltSTORE_LEADERBOARD_OWN_ROW, pltSTORE_LEADERBOARD_WRITE})
            pltStoreRegisterCallback(&m_answers[id - pltSTORE_LEADERBOARD_ROWS], id);
    }
    void TearDown() override
    {
        // Shutting the store down first unregisters the records while m_answers still exists.
        pltStoreShutdown();
        pltLeaderboardReset();
    }
    // The logs are joined slot by slot, so the result is grouped by answer kind and not by
    // delivery order. A rows answer therefore precedes a write answer even when the write was
    // requested first.
    std::vector<std::string> Delivered()
    {
        pltStoreRunCallbacks();
        std::vector<std::string> all;
        for (ANSWERS& record : m_answers) {
            all.insert(all.end(), record.log.begin(), record.log.end());
            record.log.clear();
        }
        return all;
    }
    // Takes the result without running callbacks, so it relies on the result being ready as soon
    // as the request returns. An empty result must still be taken successfully; it is not the same
    // as a missing one.
    static std::vector<std::string> Ranks(int32_t request)
    {
        std::vector<pltLEADERBOARD_ROW> rows;
        EXPECT_TRUE(pltLeaderboardTakeResult(request, rows));
        std::vector<std::string> out;
        for (const pltLEADERBOARD_ROW& row : rows)
            out.push_back(std::to_string(row.rank) + ":" + row.name);
        return out;
    }
    std::string Path(const char* name) const { return testing::TempDir() + "plt_leaderboard_" + name; }
    ANSWERS m_answers[3];
};

TEST_F(Leaderboard, AnswersArriveOnTheNextRunNeverInsideTheRequest)
{
    const int32_t write = pltLeaderboardWrite("KILLS", Row(7, "ann", 3));
    const int32_t rows = pltLeaderboardRequestRows("KILLS", 1, 10);
    EXPECT_NE(write, 0);
    EXPECT_NE(write, rows);
    for (const ANSWERS& record : m_answers)
        EXPECT_TRUE(record.log.empty());
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"1101:" + std::to_string(rows) + ":1",
                                                     "1103:" + std::to_string(write) + ":1"}));
    EXPECT_TRUE(Delivered().empty());
    std::vector<pltLEADERBOARD_ROW> taken;
    EXPECT_TRUE(pltLeaderboardTakeResult(rows, taken));
    EXPECT_FALSE(pltLeaderboardTakeResult(rows, taken)) << "a result is taken once";
}

TEST_F(Leaderboard, RowsAreRankedByScoreTiesKeepTheirOrderAndAWriteReplacesTheUsersRow)
{
    pltLeaderboardWrite("B", Row(1, "ann", 5));
    pltLeaderboardWrite("B", Row(2, "bob", 9));
    pltLeaderboardWrite("B", Row(3, "cid", 5));
    EXPECT_EQ(Ranks(pltLeaderboardRequestRows("B", 1, 10)), (std::vector<std::string>{"1:bob", "2:ann", "3:cid"}));
    // Bob drops from 9 to 1, so the order becomes ann, cid, bob. Ranks 2 to 3, both ends included,
    // then give cid and bob.
    pltLeaderboardWrite("B", Row(2, "bob", 1));
    EXPECT_EQ(Ranks(pltLeaderboardRequestRows("B", 2, 3)), (std::vector<std::string>{"2:cid", "3:bob"}));
    EXPECT_EQ(Ranks(pltLeaderboardRequestOwnRow("B", 3)), (std::vector<std::string>{"2:cid"}));
    EXPECT_TRUE(Ranks(pltLeaderboardRequestOwnRow("B", 99)).empty());
    EXPECT_TRUE(Ranks(pltLeaderboardRequestRows("other", 1, 10)).empty());
    EXPECT_TRUE(Ranks(pltLeaderboardRequestRows("B", 5, 1)).empty());
}

TEST_F(Leaderboard, AnOverlongTextFailsTheWriteAndStoresNothing)
{
    pltLEADERBOARD_ROW row = Row(1, "ann", 5);
    // One character over the limit in a single value is enough to refuse the whole row, name and
    // score included.
    row.values.emplace_back("note", std::string(pltLEADERBOARD_MAX_TEXT + 1, 'x'));
    const int32_t write = pltLeaderboardWrite("B", row);
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"1103:" + std::to_string(write) + ":0"}));
    EXPECT_TRUE(Ranks(pltLeaderboardRequestRows("B", 1, 10)).empty());
}

TEST_F(Leaderboard, WritesSaveTheFileAndANewRunReadsThemBack)
{
    const std::string path = Path("saved");
    std::remove(path.c_str());
    ASSERT_TRUE(pltLeaderboardSetFile(path));
    pltLeaderboardWrite("B", Row(1, "ann", 5));
    pltLeaderboardWrite("B", Row(2, "bob", 9));
    // After the reset the rows can only come from the file, so the checks below prove that it was
    // written and read.
    pltLeaderboardReset();
    ASSERT_TRUE(pltLeaderboardSetFile(path));
    std::vector<pltLEADERBOARD_ROW> rows;
    ASSERT_TRUE(pltLeaderboardTakeResult(pltLeaderboardRequestRows("B", 1, 2), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "bob");
    EXPECT_EQ(rows[0].userId, 2u);
    EXPECT_EQ(rows[0].values, (std::vector<std::pair<std::string, std::string>>{{"kills", "9"}}));
    std::remove(path.c_str());
}

TEST_F(Leaderboard, ATruncatedOrForeignFileIsKeptAsBadAndTheBoardsStartEmpty)
{
    std::vector<pltLEADERBOARD> boards{{"B", {Row(1, "ann", 5)}}};
    const std::vector<uint8_t> whole = pltLeaderboardPack(boards);
    struct CASE {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longer = whole;
    longer.push_back(0);
    std::vector<uint8_t> hugeCount = whole;
    // The pack holds one board, so a count this large promises far more data than follows and the
    // parser has to stop at the end of the bytes.
    hugeCount[8] = 0xff;   // the board count
    const CASE cases[] = {
        {"truncated", std::vector<uint8_t>(whole.begin(), whole.end() - 3)},
        {"foreign", std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"trailing", longer},
        {"count", hugeCount},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        // A .bad file left by an earlier run could otherwise satisfy the comparison below.
        std::remove((path + ".bad").c_str());
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before pltLeaderboardSetFile opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pltLeaderboardSetFile(path));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
        EXPECT_TRUE(Ranks(pltLeaderboardRequestRows("B", 1, 10)).empty());
        // The damaged file must survive byte for byte under the new name and be gone from the old
        // one.
        std::ifstream bad(path + ".bad", std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(bad), {}), c.bytes);
        EXPECT_FALSE(std::ifstream(path).good());
        std::remove((path + ".bad").c_str());
    }
    std::vector<pltLEADERBOARD> parsed;
    // The undamaged bytes must parse, which shows that the cases above failed because of their
    // changes. Packing the parsed boards again has to give identical bytes.
    EXPECT_TRUE(pltLeaderboardParse(whole.data(), whole.size(), parsed));
    EXPECT_EQ(pltLeaderboardPack(parsed), whole);
}

TEST(Presence, APublishReplacesTheUsersPresenceAndOthersKeepTheirs)
{
    pltPresenceReset();
    EXPECT_EQ(pltPresenceGet("u1"), nullptr);
    pltPresencePublish("u1", {"menu", "", {}});
    pltPresencePublish("u2", {"playing", "", {{"level", "docks"}}});
    pltPresencePublish("u1", {"playing", "", {{"level", "yard"}}});
    ASSERT_NE(pltPresenceGet("u1"), nullptr);
    EXPECT_EQ(pltPresenceGet("u1")->mode, "playing");
    EXPECT_EQ(pltPresenceGet("u1")->properties[0].second, "yard");
    EXPECT_EQ(pltPresenceGet("u2")->properties[0].second, "docks");
    // The count is of publishes, not users: u1 published twice and u2 once.
    EXPECT_EQ(pltPresencePublishCount(), 3);
    pltPresenceReset();
}

}   // namespace
