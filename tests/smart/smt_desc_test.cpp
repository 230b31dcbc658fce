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
    // The group's object has a place for each member.
    const dsSHARED_PTR<smtOBJ> object = pair->CreateSmt(pair);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetSubCount(), 2);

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

namespace {

// Whether the class has the member, and of which kind (-1: none).
int KindOf(const sslCLASS_REF& cls, const char* name)
{
    const int index = cls.FindMember(dsSTRID(name));
    return index < 0 ? -1 : cls.GetMemberKind(index);
}

TEST_F(SmtDesc, EachTypesRootClassHasItsOwnDeclarations)
{
    struct CASE {
        const char* name;
        int single;   // the member's kind in a single's root class (-1: none)
        int group;    // and in a group's
    };
    const CASE cases[] = {
        {"Abort", MK_CB_FUNC, MK_CB_FUNC},
        {"IsOccupied", MK_CB_FUNC, MK_CB_FUNC},
        {"GetClientId", MK_CB_FUNC, MK_CB_FUNC},
        {"MPSendEvent", MK_CB_FUNC, MK_CB_FUNC},
        {"dbgName", MK_STORED_MEMBER, MK_STORED_MEMBER},
        {"owner", MK_STORED_MEMBER, MK_STORED_MEMBER},
        {"user", MK_STORED_MEMBER, -1},
        {"group", MK_STORED_MEMBER, -1},
        {"OnInit", MK_EVENT, MK_EVENT},
        {"OnDenyEnterSmt", MK_EVENT, MK_EVENT},
        {"RequestOwnership", MK_CB_FUNC, -1},
        {"ReleaseOwnership", MK_CB_FUNC, -1},
        {"GetOwnership", MK_CB_FUNC, -1},
        {"SetLogicSyncState", MK_CB_FUNC, -1},
        {"EnableLogicSync", MK_CB_FUNC, -1},
        {"OnLogicSyncTimeout", MK_EVENT, -1},
        {"OnEnterSmt", MK_EVENT, -1},
        {"OnLogicSyncStart", MK_EVENT, MK_EVENT},
        {"SubSmt", -1, MK_CB_FUNC},
        {"GetSubSmtCount", -1, MK_CB_FUNC},
        {"GetSubSmt", -1, MK_CB_FUNC},
        {"ForceLogicSync", -1, MK_CB_FUNC},
        {"OnUpdate", -1, MK_EVENT},
    };
    const smtDESC_REF single = Read(R"(sslObj = "var mine : int")");
    const smtDESC_REF group = Read(R"(type = "group" ; sslObj = "var mine : int")");
    ASSERT_TRUE(single && single->GetScriptClass());
    ASSERT_TRUE(group && group->GetScriptClass());
    for (const CASE& c : cases) {
        EXPECT_EQ(KindOf(single->GetScriptClass(), c.name), c.single) << c.name;
        EXPECT_EQ(KindOf(group->GetScriptClass(), c.name), c.group) << c.name;
    }
    // The default arguments of the signatures are filled in.
    const sslCLASS_REF cls = single->GetScriptClass();
    EXPECT_EQ(cls.GetParamCount(cls.FindMember(dsSTRID("SetLogicSyncState"))), 3);
}

TEST_F(SmtDesc, ADerivedClassInheritsTheDeclarationsAndClearSslStartsANewRoot)
{
    const smtDESC_REF parent = Read(R"(sslObj = "func Twice(n : int) : int\n return n * 2\nend\n")");
    ASSERT_TRUE(parent && parent->GetScriptClass());
    const int members = parent->GetScriptClass().GetMemberCount();
    // The child's class adds only its own script: the natives are the
    // parent's, found through the base, and its script may call both.
    const smtDESC_REF child = Read(R"(sslObj = "func Quad(n : int) : int\n return Twice(Twice(n))\nend\n")", parent);
    ASSERT_TRUE(child && child->GetScriptClass());
    const sslCLASS_REF cls = child->GetScriptClass();
    EXPECT_EQ(cls.GetMemberCount(), members + 1);
    EXPECT_EQ(cls.FindMember(dsSTRID("RequestOwnership")),
              parent->GetScriptClass().FindMember(dsSTRID("RequestOwnership")));
    sslOBJ_REF object = sslGetSystem()->CreateObject(cls, "child", nullptr);
    dsDATA argument = dsMakeIntData(3);
    dsDATA result;
    ASSERT_TRUE(object.CallFuncByName(dsSTRID("Quad"), &argument, 1, &result).IsOk());
    EXPECT_EQ(result.AsInt(), 12);
    sslGetSystem()->RemoveObject(object);

    // "clearSSl" with a script: a root with every declaration again and
    // none of the parent's functions.
    const smtDESC_REF fresh = Read(R"(clearSSl = true ; sslObj = "var mine : int")", parent);
    ASSERT_TRUE(fresh && fresh->GetScriptClass());
    EXPECT_LT(fresh->GetScriptClass().FindMember(dsSTRID("Twice")), 0);
    EXPECT_EQ(KindOf(fresh->GetScriptClass(), "RequestOwnership"), MK_CB_FUNC);
    EXPECT_EQ(KindOf(fresh->GetScriptClass(), "OnLogicSyncTimeout"), MK_EVENT);
}

TEST_F(SmtDesc, AScriptThatDoesNotCompileStillFinalisesItsClass)
{
    const smtDESC_REF broken = Read(R"(sslObj = "func Broken\n break\nend\n")");
    ASSERT_TRUE(broken && broken->GetScriptClass());
    EXPECT_NE(broken->GetScriptClass().GetFlags() & sslCLASS_FINALIZED, 0);
    EXPECT_FALSE(gLog.empty());
}

}   // namespace
