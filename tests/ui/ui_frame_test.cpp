// UI frames made from ".uif" descriptions: finding the description, the
// class by "type", bad descriptions, the frame's script object over its
// starts and stops, and the natives of the frame script class.
#include "tests/ui/ui_test_support.h"

#include "engine/ssl/ssl_class.h"

using namespace uitest;
using ui_new::UI_FRAME;

namespace {

// A host that records the frames' requests and keeps parameters for them.
class RECORDING_HOST : public ui_new::UI_FRAME_HOST {
public:
    void StartFrame(dsSTRID name, int32_t user) override { requests.push_back(Text("start", name, user)); }
    void FinishFrame(dsSTRID name, int32_t user) override { requests.push_back(Text("finish", name, user)); }
    const dsVECTOR_PARAM_LIST* GetFrameParams(dsSTRID, int32_t) override { return hasParams ? &params : nullptr; }

    std::vector<std::string> requests;
    dsVECTOR_PARAM_LIST params;
    bool hasParams = false;

private:
    static std::string Text(const char* what, dsSTRID name, int32_t user)
    {
        return std::string(what) + " " + name.GetStr() + " " + std::to_string(user);
    }
};

class UiFrameTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        StartUi();
        m_errors.Lines().clear();
    }
};

TEST_F(UiFrameTest, ThePcDescriptionWinsAndTheTypeMatchesInAnyCase)
{
    struct CASE {
        const char* name;
        const char* pc;      // the "_pc" file's text, or null for none
        const char* plain;   // the plain file's text, or null for none
        const char* note;    // what the frame's OnInit notes
    };
    const CASE cases[] = {
        {"only_plain", nullptr, "type = \"ui_iface\"\nssl = \"override event OnInit\\n Note(\\\"plain\\\")\\nend\"\n",
         "plain"},
        {"both", "type = \"UI_IFACE\"\nssl = \"override event OnInit\\n Note(\\\"pc\\\")\\nend\"\n",
         "type = \"ui_iface\"\nssl = \"override event OnInit\\n Note(\\\"plain\\\")\\nend\"\n", "pc"},
        {"empty_pc", "// nothing\n",
         "type = \"Ui_Iface\"\nssl = \"override event OnInit\\n Note(\\\"plain\\\")\\nend\"\n", "plain"},
        {"only_pc", "type = \"ui_iFACE\"\nssl = \"override event OnInit\\n Note(\\\"pc\\\")\\nend\"\n", nullptr, "pc"},
    };
    for (const CASE& c : cases) {
        if (c.pc)
            Write(std::string(c.name) + "_pc.uif", c.pc);
        if (c.plain)
            Write(std::string(c.name) + ".uif", c.plain);
        gNotes.clear();
        UI_FRAME* frame = Started(c.name);
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_STREQ(frame->GetDesc()->GetClassName(), "ui_iface") << c.name;
        EXPECT_STREQ(frame->GetDescriptionName().GetStr(), c.name);
        EXPECT_EQ(gNotes, std::vector<std::string>{c.note}) << c.name;
        delete frame;
    }
    EXPECT_TRUE(m_errors.Lines().empty());
}

TEST_F(UiFrameTest, ABadDescriptionGivesNoFrameAndOneLineNamingIt)
{
    Write("broken.uif", "type = \"ui_iface\"\nssl = \n");
    Write("stranger.uif", "type = \"no_such_class\"\n");
    Write("typeless.uif", "input_enabled = 0\n");
    struct CASE {
        const char* name;
        const char* line;   // the start of the one error line
    };
    const CASE cases[] = {
        {"broken", "broken.uif("},
        {"stranger", "stranger.uif: \"type\" \"no_such_class\" names no UI class"},
        {"typeless", "typeless.uif: \"type\" \"\" names no UI class"},
        {"missing", "missing: no frame description (missing_pc.uif, missing.uif)"},
    };
    for (const CASE& c : cases) {
        m_errors.Lines().clear();
        EXPECT_EQ(ui_new::CreateFrame(c.name, c.name, nullptr, -1, true), nullptr) << c.name;
        ASSERT_EQ(m_errors.Lines().size(), 1u) << c.name;
        EXPECT_EQ(m_errors.Lines()[0].rfind(c.line, 0), 0u) << m_errors.Lines()[0];
    }
    // A missing description is said only when asked: a data folder may well
    // have no root frame.
    m_errors.Lines().clear();
    EXPECT_EQ(ui_new::CreateFrame("missing", "missing", nullptr, -1), nullptr);
    EXPECT_TRUE(m_errors.Lines().empty());
}

TEST_F(UiFrameTest, AScriptThatDoesNotCompileRunsWithItsClassScript)
{
    Write("faulty.uif", "type = \"ui_iface\"\nssl = \"override event OnInit\\n Note(\"\n");
    UI_FRAME* frame = Started("faulty");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsStarted());
    ASSERT_FALSE(frame->GetScriptObject().IsNull());
    EXPECT_TRUE(frame->GetScriptObject().GetClass() == frame->GetDesc()->GetClass());
    EXPECT_EQ(Call(frame->GetScriptObject(), "IsEnabled").AsBool(), true);
    ASSERT_EQ(m_errors.Lines().size(), 1u);
    EXPECT_EQ(m_errors.Lines()[0].rfind("frame faulty: its script does not compile", 0), 0u) << m_errors.Lines()[0];
    delete frame;
}

// Start() and Finish() reach the host only from a started frame: a call
// from "OnInit()" comes before the frame counts as started.
TEST_F(UiFrameTest, StartInsideOnInitDoesNothing)
{
    Write("asker.uif", "type = \"ui_iface\"\nssl = <<<\noverride event OnInit\n  Start()\n  Finish()\nend\n"
                       "func Ask\n  Start()\n  Finish()\nend\n>>>\n");
    RECORDING_HOST host;
    UI_FRAME* frame = Started("asker", &host, 1);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(host.requests.empty());
    Call(frame->GetScriptObject(), "Ask");
    EXPECT_EQ(host.requests, (std::vector<std::string>{"start asker 1", "finish asker 1"}));
    frame->Deactivate();
    host.requests.clear();
    Call(frame->GetScriptObject(), "Ask");
    EXPECT_TRUE(host.requests.empty());
    delete frame;

    // Without a host nothing is asked of anyone.
    UI_FRAME* alone = Started("asker");
    Call(alone->GetScriptObject(), "Ask");
    delete alone;
}

// One script object lives through every start: "OnInit()" twice on it;
// the objects its script made go at each stop; generated names count on
// across frames and starts.
TEST_F(UiFrameTest, TheScriptObjectOutlivesStopsAndItsMadeObjectsDoNot)
{
    Write("maker.uif", "type = \"ui_iface\"\nssl = <<<\noverride event OnInit\n  Note(\"init\")\nend\n"
                       "override event OnTerm\n  Note(\"term\")\nend\n"
                       "func Make(name : string) : object\n  return CreateObject(\"ssl_obj\", name)\nend\n>>>\n");
    UI_FRAME* frame = Started("maker");
    ASSERT_NE(frame, nullptr);
    const sslOBJ_REF object = frame->GetScriptObject();
    const sslOBJ_REF first = dsDataToSslRef(Call(object, "Make", {dsDATA(dsSTRING(""))}));
    const sslOBJ_REF named = dsDataToSslRef(Call(object, "Make", {dsDATA(dsSTRING("mine"))}));
    ASSERT_FALSE(first.IsNull());
    EXPECT_STREQ(named.GetName().CStr(), "mine");
    EXPECT_EQ(frame->GetCreatedObjectCount(), 2);

    frame->Deactivate();
    EXPECT_EQ(frame->GetCreatedObjectCount(), 0);
    EXPECT_TRUE(first.IsDead());
    frame->Activate();
    EXPECT_TRUE(frame->GetScriptObject() == object);
    EXPECT_FALSE(object.IsDead());
    EXPECT_EQ(gNotes, (std::vector<std::string>{"init", "term", "init"}));

    // The counter goes on in another frame.
    UI_FRAME* other = Started("maker");
    const sslOBJ_REF next = dsDataToSslRef(Call(other->GetScriptObject(), "Make", {dsDATA(dsSTRING(""))}));
    const std::string firstName = first.GetName().CStr();
    const std::string nextName = next.GetName().CStr();
    ASSERT_EQ(firstName.rfind("ssl_obj_", 0), 0u);
    EXPECT_EQ(std::stoi(nextName.substr(8)), std::stoi(firstName.substr(8)) + 1);

    // A type that names no class makes nothing; TermObject of an object the
    // frame did not make does nothing; of its own, destroys it.
    EXPECT_TRUE(dsDataToSslRef(Call(object, "CreateObject", {dsDATA(dsSTRING("no_such_class")), dsDATA(dsSTRING(""))}))
                    .IsNull());
    Call(object, "TermObject", {next.ToData()});
    EXPECT_FALSE(next.IsDead());
    Call(other->GetScriptObject(), "TermObject", {next.ToData()});
    EXPECT_TRUE(next.IsDead());
    delete other;
    delete frame;
}

TEST_F(UiFrameTest, PlayerIdAndParamsAsTheScriptSeesThem)
{
    Write("plain.uif", "type = \"ui_iface\"\n");
    struct CASE {
        int32_t user;
        int lock;   // -1: none, 0 unlock, 1 lock
        int script;
        int32_t native;
    };
    const CASE cases[] = {{-1, -1, 0, -1}, {0, -1, 0, 0}, {1, -1, 1, 1}, {1, 0, 0, -1}, {-1, 1, 0, 0}};
    for (const CASE& c : cases) {
        UI_FRAME* frame = Started("plain", nullptr, c.user);
        ASSERT_NE(frame, nullptr);
        if (c.lock >= 0)
            Call(frame->GetScriptObject(), "LockToPrimary", {dsDATA(c.lock == 1)});
        EXPECT_EQ(Call(frame->GetScriptObject(), "GetPlayerId").AsInt(), c.script) << c.user << " " << c.lock;
        EXPECT_EQ(frame->GetPlayerId(), c.native) << c.user << " " << c.lock;
        delete frame;
    }

    RECORDING_HOST host;
    UI_FRAME* frame = Started("plain", &host);
    EXPECT_EQ(dsDataToParams(Call(frame->GetScriptObject(), "GetParams"))->Count(), 0);
    host.hasParams = true;
    host.params.AddInt(dsSTRID("level"), 3);
    const dsVECTOR_PARAM_LIST::REF copy = dsDataToParams(Call(frame->GetScriptObject(), "GetParams"));
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->Find(dsSTRID("level"))->AsInt(), 3);
    copy->AddInt(dsSTRID("more"), 1);
    EXPECT_EQ(host.params.Count(), 1);
    delete frame;
}

// Reload takes a new script object from the description's "ssl" as it is
// now, and leaves the started flag as it was.
TEST_F(UiFrameTest, ReloadGivesANewScriptObjectAndKeepsTheStart)
{
    Write("live.uif", "type = \"ui_iface\"\nssl = \"override event OnInit\\n Note(\\\"old\\\")\\nend\"\n");
    UI_FRAME* frame = Started("live");
    ASSERT_NE(frame, nullptr);
    const sslOBJ_REF before = frame->GetScriptObject();
    Write("live.uif", "type = \"ui_iface\"\nssl = \"override event OnInit\\n Note(\\\"new\\\")\\nend\"\n");
    frame->Reload();
    EXPECT_TRUE(frame->IsStarted());
    EXPECT_FALSE(frame->GetScriptObject() == before);
    EXPECT_TRUE(before.IsDead());
    EXPECT_EQ(gNotes, (std::vector<std::string>{"old", "new"}));
    delete frame;
}

// The thirteen members sit at the same indices in every UI class's script
// class, where the shared table says.
TEST_F(UiFrameTest, EveryClassHasTheFrameMembersAtTheSharedIndices)
{
    Write("iface.uif", "type = \"ui_iface\"\n");
    Write("mgr.uif", "type = \"ui_frame_mgr\"\n");
    const char* const names[ui_new::UI_FRAME_MEMBER_COUNT] = {
        "OnInit",        "OnUpdate",  "OnTerm",  "Start",          "IsEnabled",    "Finish",    "GetPlayerId",
        "LockToPrimary", "GetParams", "GetData", "ClearDataCache", "CreateObject", "TermObject"};
    for (const char* name : {"iface", "mgr"}) {
        UI_FRAME* frame = Started(name);
        ASSERT_NE(frame, nullptr) << name;
        const sslCLASS_REF cls = frame->GetScriptObject().GetClass();
        for (int member = 0; member < ui_new::UI_FRAME_MEMBER_COUNT; ++member) {
            EXPECT_GE(ui_new::UI_GetFrameMemberIndex(member), 0) << names[member];
            EXPECT_EQ(cls.FindMember(dsSTRID(names[member])), ui_new::UI_GetFrameMemberIndex(member))
                << name << " " << names[member];
        }
        delete frame;
    }
}

}   // namespace
