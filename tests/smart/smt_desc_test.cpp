// Smart-object descriptions: records loaded by name and cached, what a
// "parent" passes on, the action lists, members and entry actions of the
// two types, the script class, and the records that give no description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/smart/smt_desc.h"
#include "engine/ssl/ssl_system.h"
#include "tests/support/memory_files.h"

namespace {

std::vector<std::string> gLog;
void CaptureLog(const char* text) { gLog.push_back(text ? text : ""); }

class SmtDesc : public testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        sslGetSystem()->Init();
        m_oldHook = osSetLogOutputHook(&CaptureLog);
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        m_files.files["smt_bench"] = R"(
            type = "single"
            isAllowUserPlayer = false
            properties = [ "seat", "rest" ]
            action_list { enter = [ { name = "sit" ; isUseOwnerEnt = true ; placeChecker { distReach = 2 } },
                                    { name = "lie" } ]
                          inner = [ { name = "wave" } ] }
            sslObj = "var seats : int"
        )";
        m_files.files["smt_pair"] = R"(
            type = "group"
            smtList { seat_a { parent = "smt_bench.ps" } seat_b { parent = "seat_a" ; isAllowUserAi = false } }
        )";
    }
    void TearDown() override
    {
        smtClearDescCache();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
        osSetLogOutputHook(m_oldHook);
        sslGetSystem()->Term();
    }

    // A description read from the text over the parent.
    static smtDESC_REF Read(const char* text, const smtDESC_REF& parent = smtDESC_REF())
    {
        const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(text), nullptr, "test", "test.ps");
        return smtCreateDesc(section, parent);
    }
    static std::vector<std::string> EnterActions(const smtDESC_REF& desc)
    {
        dsVECTOR<dsSTRING> names;
        desc->CollectEnterActions(names);
        std::vector<std::string> out;
        for (const dsSTRING& name : names)
            out.emplace_back(name.CStr());
        return out;
    }
    static const smtDESC_SINGLE& Single(const smtDESC_REF& desc) { return dynamic_cast<const smtDESC_SINGLE&>(*desc); }
    static const smtDESC_GROUP& Group(const smtDESC_REF& desc) { return dynamic_cast<const smtDESC_GROUP&>(*desc); }

    tvxtest::MEMORY_FILES m_files;
    osOUTPUT_HOOK m_oldHook = nullptr;
};

using NAMES = std::vector<std::string>;

TEST_F(SmtDesc, ASingleRecordGivesItsFlagsActionsAndScriptClass)
{
    const smtDESC_REF bench = smtLoadDesc("smt_bench");
    ASSERT_TRUE(bench);
    EXPECT_EQ(bench->GetTypeName(), dsSTRING("single"));
    EXPECT_EQ(bench->GetUserFlags(), smtUSE_ACTOR_LOCK | smtALLOW_AI);
    EXPECT_EQ(bench->GetPropertyNames().Count(), 2);
    EXPECT_EQ(EnterActions(bench), (NAMES{"sit", "lie"}));
    const smtACTION_LISTS& lists = Single(bench).GetActionLists();
    ASSERT_EQ(lists.Count(), 2);
    EXPECT_EQ(lists[smtACTIONS_ENTER][0].flags, smtFLAGS_DEFAULT | smtUSE_OWNER_ENT);
    EXPECT_NEAR(lists[smtACTIONS_ENTER][0].reach.distReach, 2.0f, 1e-6f);
    EXPECT_EQ(lists[smtACTIONS_ENTER][0].ownershipUnit, -1);
    EXPECT_STREQ(lists[smtACTIONS_INNER][0].name.GetStr(), "wave");
    ASSERT_TRUE(bench->GetScriptClass());
    EXPECT_GE(bench->GetScriptClass().FindMember(dsSTRID("seats")), 0);
    EXPECT_GE(bench->GetScriptClass().FindMember(dsSTRID("owner")), 0);   // from the root class
    EXPECT_TRUE(bench->GetScriptClass().GetFlags() & sslCLASS_FINALIZED);
    // A single description makes a smart object of its own.
    EXPECT_TRUE(bench->CreateSmt(bench));
}

TEST_F(SmtDesc, TwoRequestsShareOneDescriptionUntilTheCacheIsCleared)
{
    const smtDESC_REF first = smtLoadDesc("smt_bench");
    const smtDESC_REF second = smtLoadDesc("smt_bench");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(m_files.reads["smt_bench"], 1);
    EXPECT_EQ(smtGetDescCache().Count(), 1);
    smtClearDescCache();
    EXPECT_EQ(smtGetDescCache().Count(), 0);
    const smtDESC_REF third = smtLoadDesc("smt_bench");
    EXPECT_NE(third.Get(), first.Get());
    EXPECT_EQ(m_files.reads["smt_bench"], 2);
    // The description held across the clear stays whole.
    EXPECT_EQ(EnterActions(first), (NAMES{"sit", "lie"}));
}

TEST_F(SmtDesc, RecordsThatGiveNoDescription)
{
    m_files.files["smt_blank"] = "";
    m_files.files["smt_odd"] = R"(type = "triple")";
    const struct CASE {
        const char* name;
    } cases[] = {{"smt_missing"}, {"smt_blank"}, {"smt_odd"}};
    for (const CASE& c : cases) {
        EXPECT_FALSE(smtLoadDesc(c.name)) << c.name;
    }
    EXPECT_EQ(smtGetDescCache().Count(), 0);
    EXPECT_FALSE(Read(R"(type = "other")"));
}

TEST_F(SmtDesc, AParentLoopIsRefusedWithALogLine)
{
    m_files.files["smt_loop_a"] = R"(parent = "smt_loop_b" ; isAllowUserAi = false)";
    m_files.files["smt_loop_b"] = R"(parent = "smt_loop_a" ; action_list { enter = [ { name = "b" } ] })";
    const smtDESC_REF a = smtLoadDesc("smt_loop_a");
    // a's request through b answers null: b has no parent, a has b.
    ASSERT_TRUE(a);
    EXPECT_EQ(EnterActions(a), (NAMES{"b"}));
    EXPECT_EQ(a->GetUserFlags() & smtALLOW_AI, 0);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_NE(gLog[0].find("smt_loop_a"), std::string::npos) << gLog[0];
}

TEST_F(SmtDesc, AChildStartsFromAParentOfItsOwnType)
{
    const smtDESC_REF bench = smtLoadDesc("smt_bench");
    const smtDESC_REF pair = smtLoadDesc("smt_pair");
    ASSERT_TRUE(bench);
    ASSERT_TRUE(pair);

    // Without "type" under a group: a group with the parent's members.
    const smtDESC_REF child = Read("isAllowUserPlayer = false", pair);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->GetTypeName(), dsSTRING("group"));
    ASSERT_EQ(Group(child).GetMembers().Count(), 2);
    EXPECT_EQ(Group(child).GetMembers()[0].desc.Get(), Group(pair).GetMembers()[0].desc.Get());

    // "single" under a group: the single defaults, its own keys only.
    const smtDESC_REF single = Read(R"(type = "single" ; isAllowUserAi = false)", pair);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->GetUserFlags(), smtUSE_ACTOR_LOCK | smtALLOW_PLAYER);
    EXPECT_TRUE(EnterActions(single).empty());
    EXPECT_FALSE(single->GetScriptClass());

    // A derived single keeps the inherited actions, updates one named
    // again in place and appends a new one with flags 0x0D, not the
    // description's; a property inherited and listed again is held once.
    const smtDESC_REF derived =
        Read(R"(action_list { enter = [ { name = "sit" ; isAllowUserAi = false }, { name = "stand" } ] }
                properties = [ "seat", "extra", "extra" ])",
             bench);
    ASSERT_TRUE(derived);
    EXPECT_EQ(EnterActions(derived), (NAMES{"sit", "lie", "stand"}));
    const dsVECTOR<smtACTION>& enter = Single(derived).GetActionLists()[smtACTIONS_ENTER];
    EXPECT_EQ(enter[0].flags, smtUSE_ACTOR_LOCK | smtUSE_OWNER_ENT | smtALLOW_PLAYER);
    EXPECT_NEAR(enter[0].reach.distReach, 2.0f, 1e-6f);   // its place checker stays
    EXPECT_EQ(enter[2].flags, smtFLAGS_DEFAULT);
    EXPECT_EQ(derived->GetUserFlags(), bench->GetUserFlags());
    EXPECT_EQ(derived->GetPropertyNames().Count(), 3);
    EXPECT_EQ(derived->GetScriptClass(), bench->GetScriptClass());

    // "clearActionList" then "action_list": exactly the new actions.
    const smtDESC_REF cleared =
        Read(R"(clearActionList = true ; action_list { enter = [ { name = "kneel" }, { name = "" } ] })", bench);
    EXPECT_EQ(EnterActions(cleared), (NAMES{"kneel"}));
    EXPECT_TRUE(Single(cleared).GetActionLists()[smtACTIONS_INNER].IsEmpty());

    // "clearSSl" with an empty "sslObj": no class; with a script: a class
    // derived from the inherited one.
    EXPECT_FALSE(Read(R"(clearSSl = true ; sslObj = "")", bench)->GetScriptClass());
    const smtDESC_REF scripted = Read(R"(sslObj = "var more : int")", bench);
    ASSERT_TRUE(scripted->GetScriptClass());
    EXPECT_NE(scripted->GetScriptClass(), bench->GetScriptClass());
    EXPECT_GE(scripted->GetScriptClass().FindMember(dsSTRID("seats")), 0);
    EXPECT_GE(scripted->GetScriptClass().FindMember(dsSTRID("more")), 0);
}

TEST_F(SmtDesc, GroupMembersAndTheirEntryActions)
{
    const smtDESC_REF pair = smtLoadDesc("smt_pair");
    ASSERT_TRUE(pair);
    const dsVECTOR<smtGROUP_MEMBER>& members = Group(pair).GetMembers();
    ASSERT_EQ(members.Count(), 2);
    // seat_a from the record, seat_b from seat_a with a key of its own.
    EXPECT_EQ(members[0].desc->GetUserFlags(), smtUSE_ACTOR_LOCK | smtALLOW_AI);
    EXPECT_EQ(members[1].desc->GetUserFlags(), smtUSE_ACTOR_LOCK);
    // Without group action lists: every member's entry actions.
    EXPECT_EQ(EnterActions(pair), (NAMES{"seat_a__sit", "seat_a__lie", "seat_b__sit", "seat_b__lie"}));
    // The group makes no smart object yet.
    EXPECT_FALSE(pair->CreateSmt(pair));

    // A derived group that lists an inherited member again keeps what its
    // section does not name; the member it does not list stays shared.
    const smtDESC_REF derived = Read(R"(smtList { seat_a { action_list { enter = [ { name = "perch" } ] } } }
                                        action_list = [ { seat_b = { action = "lie" } ; seat_a = { action = "perch" } } ])",
                                     pair);
    ASSERT_TRUE(derived);
    const dsVECTOR<smtGROUP_MEMBER>& again = Group(derived).GetMembers();
    ASSERT_EQ(again.Count(), 2);
    EXPECT_NE(again[0].desc.Get(), members[0].desc.Get());
    EXPECT_EQ(again[0].desc->GetUserFlags(), members[0].desc->GetUserFlags());
    EXPECT_EQ(again[1].desc.Get(), members[1].desc.Get());
    dsVECTOR<dsSTRING> seatA;
    again[0].desc->CollectEnterActions(seatA);
    EXPECT_EQ(seatA.Count(), 3);
    // With group action lists: their pairs in member order.
    EXPECT_EQ(EnterActions(derived), (NAMES{"seat_a__perch", "seat_b__lie"}));

    // A member whose parent names nothing starts from the single defaults.
    const smtDESC_REF lone = Read(R"(type = "group" ; smtList { solo { parent = "nobody" } })");
    ASSERT_EQ(Group(lone).GetMembers().Count(), 1);
    EXPECT_EQ(Group(lone).GetMembers()[0].desc->GetUserFlags(), smtFLAGS_DEFAULT);
    EXPECT_TRUE(EnterActions(lone).empty());
}

}   // namespace
