// The trophy system: its file, templates, id order, rewards, script object
// and saved data byte for byte.
#include "engine/user/stat_trophy_sys.h"

#include <memory>

#include "engine/fio/fio_file_mem.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/sys_user_trophies.h"
#include "tests/user/stat_test_support.h"
#include "tests/user/user_test_support.h"

namespace usertest {
namespace {

using stattest::Fire;
using stattest::Parse;
using stattest::TROPHY_LOG;
using BYTES = std::vector<uint8_t>;
using LINES = std::vector<std::string>;

// Builds systems from configuration text and drives them by events or debug calls. Write and Read
// pass the saved data through an in-memory file.
class TROPHY_SYS : public USER_FIXTURE {
protected:
    // The trophies singleton and the local achievement list outlive a test, and two tests compare
    // that list in full. Without this clean-up, names unlocked in one would still be there in the
    // other.
    void TearDown() override
    {
        sysUSER_TROPHIES::DestroySingleton();
        pltStoreClearUnlockedAchievements();
        USER_FIXTURE::TearDown();
    }
    static std::unique_ptr<statTROPHY_SYS> Make(const std::string& text, int user = 0)
    {
        auto system = std::make_unique<statTROPHY_SYS>(user);
        EXPECT_TRUE(system->Load(Parse(text))) << system->GetError().CStr();
        return system;
    }
    static std::string Ids(const statTROPHY_SYS& system)
    {
        std::string ids;
        for (int i = 0; i < system.GetTrophyCount(); ++i)
            ids += std::string(ids.empty() ? "" : " ") + system.GetTrophy(i)->GetId().GetStr();
        return ids;
    }
    static BYTES Write(const statTROPHY_SYS& system)
    {
        fioFILE_MEM file;
        EXPECT_TRUE(file.OpenWrite(64, fioFLAG_WRITE));
        EXPECT_TRUE(system.WriteData(file));
        return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
    }
    // Takes the bytes by value, so callers can pass const data or a cut-down temporary, and the
    // copy lives until ReadData has returned.
    static bool Read(statTROPHY_SYS& system, BYTES bytes)
    {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        return system.ReadData(file);
    }

    TROPHY_LOG m_log;
};

TEST_F(TROPHY_SYS, FilesThatFailTheLoad)
{
    struct CASE {
        const char* text;
        const char* error;   // a part of the reason
    };
    // In turn: no version, a negative one, a type name in the wrong case, a repeated id, a ref to
    // an id that nothing defines, and a set without members.
    const CASE cases[] = {
        {"Trophies = [ { id = a } ]", "Version"},
        {"Version = -1", "Version"},
        {"Version = 1\nTrophies = [ { id = a; type = Counter } ]", "Counter"},   // byte for byte
        {"Version = 1\nTrophies = [ { id = a }, { id = a } ]", "twice"},
        {"Version = 1\nTrophies = [ { id = a; type = ref } ]", "\"a\""},
        {"Version = 1\nTrophies = [ { id = s; type = set } ]", "\"s\""},
    };
    for (const CASE& c : cases) {
        statTROPHY_SYS system(0);
        EXPECT_FALSE(system.Load(Parse(c.text))) << c.text;
        EXPECT_NE(std::string(system.GetError().CStr()).find(c.error), std::string::npos)
            << c.text << ": " << system.GetError().CStr();
    }
}

TEST_F(TROPHY_SYS, VersionAloneRefsAndIdOrder)
{
    EXPECT_EQ(Make("Version = 2")->GetTrophyCount(), 0);
    // Trophies are kept in byte order of their ids, not in file order: B is 0x42, _ is 0x5F, a is
    // 0x61 and b is 0x62. The ref to b adds no entry, so five items give four trophies.
    const auto system = Make("Version = 1\nTrophies = [ { id = b }, { id = _u }, { id = B }, { id = b; type = ref }, "
                             "{ id = a } ]");
    EXPECT_EQ(Ids(*system), "B _u a b");
}

TEST_F(TROPHY_SYS, TemplatesFillTheirArgumentsAndYieldToTheTrophysKeys)
{
    // The names in tplArgs are replaced inside the tplValue text by the trophy's parentArgs in the
    // same order, and TROPHY_ID becomes the trophy's own id. For k with [ wolf, 3 ] the text reads
    // unlock = 3 and event name k_wolf.
    const char* const tpl = "Version = 1\nTemplates = [ { tplId = kills; tplArgs = [ WHAT, COUNT ]; "
                            "tplValue = \"unlock = COUNT; RP = 9; event = { name = TROPHY_ID_WHAT }\"; RP = 4 } ]\n";
    const auto system = Make(std::string(tpl) + "Trophies = [ { id = k; parent = kills; parentArgs = [ wolf, 3 ] }, "
                                                "{ id = one; parent = kills; parentArgs = [ wolf ] }, "
                                                "{ id = own; parent = kills; parentArgs = [ x, 2 ]; RP = 1 } ]");
    const statTROPHY& k = *system->FindTrophy(dsSTRID("k"));
    EXPECT_EQ(k.DBG_GetUnlockValue(), 3);
    EXPECT_EQ(k.GetRP(), 4);                                     // the template's keys over its text
    EXPECT_EQ(system->FindTrophy(dsSTRID("own"))->GetRP(), 1);   // the trophy's over both
    // One argument for two names: the text is dropped.
    EXPECT_EQ(system->FindTrophy(dsSTRID("one"))->DBG_GetUnlockValue(), 1);
    // Events count only for enabled trophies, so without this the three k_wolf events below would
    // not unlock k.
    for (int i = 0; i < system->GetTrophyCount(); ++i)
        system->GetTrophy(i)->Enable();
    for (int i = 0; i < 3; ++i)
        Fire("k_wolf");
    EXPECT_TRUE(k.IsUnlocked());
}

TEST_F(TROPHY_SYS, ArgumentsThatWouldBreakOutOfTheTemplateAreRefused)
{
    // N stands between quotes in the template text, so an argument holding a quote could end the
    // string early and add a key such as RP = 99. A quote, a brace or an escaped line break makes
    // Load fail with the trophy's id in the error; the plain space in Top Gun passes.
    const char* const tpl = "Version = 1\nTemplates = [ { tplId = t; tplArgs = [ N ]; "
                            "tplValue = \"unlock = 1; ui = { name = \\\"N\\\" }\" } ]\n";
    for (const char* value : {"\"\\\"; RP = 99\"", "\"} RP = 99 {\"", "\"a\\nRP = 99\""}) {
        statTROPHY_SYS system(0);
        EXPECT_FALSE(system.Load(
            Parse(std::string(tpl) + "Trophies = [ { id = bad; parent = t; parentArgs = [ " + value + " ] } ]")))
            << value;
        EXPECT_NE(std::string(system.GetError().CStr()).find("\"bad\""), std::string::npos) << system.GetError().CStr();
    }
    const auto fine = Make(std::string(tpl) + "Trophies = [ { id = ok; parent = t; parentArgs = [ \"Top Gun\" ] } ]");
    EXPECT_STREQ(fine->FindTrophy(dsSTRID("ok"))->GetUIInfo()->Find(dsSTRID("name"))->ToString().CStr(), "Top Gun");
}

TEST_F(TROPHY_SYS, RewardsReachEverySystemOnce)
{
    const auto first = Make("Version = 1");
    const auto second = Make("Version = 1", 1);
    TROPHY_LOG::Take();
    Fire("Stat_AddReward", {{"RP", dsDATA(5)}});
    EXPECT_EQ(first->GetRewardPoints(), 5);
    EXPECT_EQ(second->GetRewardPoints(), 5);
    // The one reward event is logged once, followed by a Stat_RPChanged from each of the two
    // systems, though they belong to different users.
    EXPECT_EQ(TROPHY_LOG::Take(), (LINES{"Stat_AddReward 5", "Stat_RPChanged 5", "Stat_RPChanged 5"}));
}

TEST_F(TROPHY_SYS, UnlocksReachTheLocalAchievementList)
{
    ASSERT_TRUE(sysUSER_TROPHIES::CreateSingleton());
    const auto system = Make("Version = 1\nTrophies = [ { id = first; event = { name = ev } } ]");
    system->GetTrophy(0)->Enable();
    Fire("ev");
    EXPECT_EQ(pltStoreGetUnlockedAchievements(), std::vector<std::string>{"first"});
}

TEST_F(TROPHY_SYS, DataIsWrittenByteForByte)
{
    const auto system = Make("Version = 3\nTrophies = [ { id = b; unlock = 10; event = { name = ev } }, "
                             "{ id = a; unlock = 10 } ]");
    Fire("Stat_AddReward", {{"RP", dsDATA(7)}});
    system->DBG_SetValue(dsSTRID("a"), 4);
    system->DBG_Unlock(dsSTRID("b"));
    // The header holds little-endian 32-bit fields: the second is the version, 3, and the third
    // the reward points, 7. The trophies follow in id order, so a's value 4 comes before b
    // although b is declared first. The debug unlock saved b as its unlock value, 10 (0x0A).
    EXPECT_EQ(Write(*system), (BYTES{0x0E, 0, 0, 0, 0x03, 0, 0, 0, 0x07, 0, 0, 0, 0x04, 0x0A}));
}

TEST_F(TROPHY_SYS, ValueWidthsFollowUnlock)
{
    // The width of a counter depends on its unlock value: 255 still fits one byte, 256 needs two
    // and 65536 needs four.
    const auto system = Make("Version = 1\nTrophies = [ { id = a; unlock = 255 }, { id = b; unlock = 256 }, "
                             "{ id = c; unlock = 65536 }, { id = d; type = timer }, { id = e; type = record_counter }, "
                             "{ id = f; type = set; set = [ { id = a; type = ref } ] } ]");
    // The 12-byte header, then one term per saved trophy in id order: a, b, c, the timer and the
    // record counter. The set has no term.
    EXPECT_EQ(Write(*system).size(), size_t(12 + 1 + 2 + 4 + 1 + 8));
    system->DBG_SetValue(dsSTRID("a"), 300);   // past one byte: saved as its top, still unlocked
    BYTES bytes = Write(*system);
    EXPECT_EQ(bytes[12], 0xFF);
    const auto other = Make("Version = 1\nTrophies = [ { id = a; unlock = 255 } ]");
    // Thirteen bytes are the header and a's single byte. That byte is 255, which reaches the
    // unlock value, so the 300 cut down on saving still loads as unlocked.
    EXPECT_TRUE(Read(*other, BYTES(bytes.begin(), bytes.begin() + 13)));
    EXPECT_TRUE(other->GetTrophy(0)->IsUnlocked());
}

TEST_F(TROPHY_SYS, DataOfAnotherVersionOrTooShortIsRefused)
{
    const BYTES data{0x0E, 0, 0, 0, 0x03, 0, 0, 0, 0x07, 0, 0, 0, 0x04, 0x0A};
    const auto v4 = Make("Version = 4\nTrophies = [ { id = a; unlock = 10 }, { id = b; unlock = 10 } ]");
    // The data says version 3, so a system of version 4 rejects it and takes over neither points
    // nor values.
    EXPECT_FALSE(Read(*v4, data));
    EXPECT_EQ(v4->GetRewardPoints(), 0);
    EXPECT_EQ(v4->GetTrophy(0)->GetValue().AsInt(), 0);

    const auto v3 = Make("Version = 3\nTrophies = [ { id = a; unlock = 300 } ]");
    EXPECT_FALSE(Read(*v3, BYTES(data.begin(), data.begin() + 12)));
    EXPECT_EQ(v3->GetRewardPoints(), 0);
    // 13 bytes: the header, then a 2-byte counter that is not all there.
    EXPECT_TRUE(Read(*v3, BYTES(data.begin(), data.begin() + 13)));
    // A partly read file counts as a success: the header's points are applied, while the counter
    // that lacks its second byte keeps 0.
    EXPECT_EQ(v3->GetRewardPoints(), 7);
    EXPECT_EQ(v3->GetTrophy(0)->GetValue().AsInt(), 0);
}

TEST_F(TROPHY_SYS, AFullReadReReportsEveryUnlockedTrophyAndRecomputesSets)
{
    const char* const text = "Version = 1\nTrophies = [ { id = s; type = set; set = [ { id = a }, { id = b } ] } ]";
    const auto saved = Make(text);
    saved->DBG_Unlock(dsSTRID("a"));
    saved->DBG_Unlock(dsSTRID("b"));
    const BYTES bytes = Write(*saved);
    // Created after saved did its unlocks, so the list checked at the end comes from the read. s
    // was not unlocked by hand; it follows from a and b.
    ASSERT_TRUE(sysUSER_TROPHIES::CreateSingleton());
    const auto loaded = Make(text);
    EXPECT_TRUE(Read(*loaded, bytes));
    EXPECT_TRUE(loaded->FindTrophy(dsSTRID("s"))->IsUnlocked());
    EXPECT_EQ(pltStoreGetUnlockedAchievements(), (std::vector<std::string>{"a", "b", "s"}));
}

}   // namespace
}   // namespace usertest
