// The frame manager: its description keys, the stack changed through the
// command queue, load and unload modes, and what the frames receive as
// they take and leave the top.
#include "tests/ui/ui_test_support.h"

using namespace uitest;
using ui_new::UI_FRAME_MGR;

namespace {

// A frame of "test_frame" whose script notes its starts and stops.
std::string RecordingUif(const std::string& name)
{
    return "type = \"test_frame\"\nssl = <<<\noverride event OnInit\n  Note(\"" + name +
           ": OnInit\")\nend\noverride event OnTerm\n  Note(\"" + name + ": OnTerm\")\nend\n>>>\n";
}

class UiFrameMgrTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        StartUi();
        for (const char* name : {"a", "b", "c"})
            Write(std::string(name) + ".uif", RecordingUif(name));
    }
    void TearDown() override
    {
        delete m_manager;
        UiTest::TearDown();
    }

    // A started manager from "screen.uif" with the given text after its
    // type, whose "OnChildExit" notes the name.
    UI_FRAME_MGR* Make(const std::string& keys, bool start = true)
    {
        Write("screen.uif", "type = \"ui_frame_mgr\"\n" + keys +
                                "\nssl = <<<\noverride event OnChildExit\n  Note(\"exit \" + name)\n"
                                "end\n>>>\n");
        m_manager = dynamic_cast<UI_FRAME_MGR*>(ui_new::CreateFrame("screen", "screen", nullptr, -1));
        EXPECT_NE(m_manager, nullptr);
        if (m_manager) {
            m_manager->Load();
            if (start)
                m_manager->Activate();
        }
        gNotes.clear();
        gCalls.clear();
        return m_manager;
    }

    void Queue(int32_t operation, const char* name = nullptr)
    {
        m_manager->QueueCommand(operation, dsSTRID(name ? name : ""));
    }

    std::string Stack() const
    {
        std::string text;
        for (dsSTRID name : m_manager->GetStack())
            text += (text.empty() ? "" : " ") + std::string(name.GetStr());
        return text;
    }

    UI_FRAME_MGR* m_manager = nullptr;
};

TEST_F(UiFrameMgrTest, LoadModesByName)
{
    struct CASE {
        const char* text;
        int32_t fallback;
        int32_t mode;
    };
    const CASE cases[] = {{"ON_INIT", 9, 0}, {"ON_TERM", 9, 1},  {"ON_SHOW", 9, 2},
                          {"ON_HIDE", 9, 3}, {"ON_RESET", 9, 4}, {"", 9, 9},
                          {"on_show", 9, 9}, {"ON_SHOWS", 7, 7}, {nullptr, 5, 5}};
    for (const CASE& c : cases)
        EXPECT_EQ(ui_new::UI_ParseLoadMode(c.text, c.fallback), c.mode) << (c.text ? c.text : "null");
}

TEST_F(UiFrameMgrTest, TheDescriptionListsTheFramesTheirModesAndTheStartFrame)
{
    Make("frames = [\"a\", \"b\", \"c\", \"a\"]\n"
         "a { load = \"ON_SHOW\"; unload = \"ON_HIDE\" }\n"
         "b { load = \"on_show\"; unload = \"ON_RESET\" }\n");
    EXPECT_EQ(m_manager->GetFrameCount(), 3);
    EXPECT_STREQ(m_manager->GetStartFrame().GetStr(), "NULL");
    EXPECT_EQ(m_manager->GetLoadMode(dsSTRID("a")), ui_new::UI_LOAD_ON_SHOW);
    EXPECT_EQ(m_manager->GetUnloadMode(dsSTRID("a")), ui_new::UI_LOAD_ON_HIDE);
    EXPECT_EQ(m_manager->GetLoadMode(dsSTRID("b")), ui_new::UI_LOAD_ON_INIT);
    EXPECT_EQ(m_manager->GetUnloadMode(dsSTRID("b")), ui_new::UI_LOAD_ON_RESET);
    EXPECT_EQ(m_manager->GetLoadMode(dsSTRID("c")), ui_new::UI_LOAD_ON_INIT);
    EXPECT_EQ(m_manager->GetUnloadMode(dsSTRID("c")), ui_new::UI_LOAD_ON_TERM);
    // Loading made the ON_INIT frames only; "NULL" shows nothing.
    EXPECT_EQ(m_manager->FindFrame(dsSTRID("a")), nullptr);
    EXPECT_NE(m_manager->FindFrame(dsSTRID("b")), nullptr);
    EXPECT_NE(m_manager->FindFrame(dsSTRID("c")), nullptr);
    EXPECT_EQ(Stack(), "");
}

TEST_F(UiFrameMgrTest, ShowOfTheTopStopsItAndStartsItAgain)
{
    Make("frames = [\"a\", \"b\"]\nstartFrame = \"a\"\n");
    EXPECT_EQ(Stack(), "a");
    Queue(UI_FRAME_MGR::CMD_SHOW, "a");
    m_manager->Update();
    EXPECT_EQ(Stack(), "a a");
    EXPECT_EQ(gNotes, (std::vector<std::string>{"a: OnTerm", "a: OnInit"}));
}

// A frame covered by ShowOver keeps running; uncovered, it gets the focus
// back, not a new start, after the cursor event at the last position.
TEST_F(UiFrameMgrTest, AFrameUncoveredAfterShowOverIsFocusedNotActivated)
{
    Make("frames = [\"a\", \"b\"]\nstartFrame = \"a\"\n");
    dsFIXED_PARAM_LIST<3> move;
    dsDATA type;
    type.AssignStrId(dsSTRID("move"));
    move.Add(dsSTRID("type"), type);
    move.Add(dsSTRID("x"), dsDATA::FromFloat(40.0f));
    move.Add(dsSTRID("y"), dsDATA::FromFloat(30.0f));
    m_manager->HandleMouseEvent(move);
    gCalls.clear();
    Queue(UI_FRAME_MGR::CMD_SHOW_OVER, "b");
    m_manager->Update();
    EXPECT_EQ(Stack(), "a b");
    EXPECT_TRUE(m_manager->FindFrame(dsSTRID("a"))->IsStarted());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:SetFocus(false)", "b:mouse move user -1 at 40,30", "b:Activate"}));

    gCalls.clear();
    gNotes.clear();
    Queue(UI_FRAME_MGR::CMD_HIDE, "b");
    m_manager->Update();
    EXPECT_EQ(Stack(), "a");
    EXPECT_EQ(gCalls, (std::vector<std::string>{"a:mouse move user -1 at 40,30", "a:SetFocus(true)"}));
    EXPECT_EQ(gNotes, (std::vector<std::string>{"b: OnTerm", "exit b"}));
}

TEST_F(UiFrameMgrTest, HideOfTheLastFrameRaisesOnChildExitAndActivatesNothing)
{
    Make("frames = [\"a\"]\nstartFrame = \"a\"\n");
    Queue(UI_FRAME_MGR::CMD_HIDE, "b");   // not the top: skipped
    Queue(UI_FRAME_MGR::CMD_HIDE, "a");
    m_manager->Update();
    EXPECT_EQ(Stack(), "");
    EXPECT_EQ(gNotes, (std::vector<std::string>{"a: OnTerm", "exit a"}));
    EXPECT_EQ(gCalls, std::vector<std::string>{});
    EXPECT_EQ(m_manager->GetQueuedCount(), 0);
    EXPECT_TRUE(m_manager->IsReady());
}

TEST_F(UiFrameMgrTest, NoInputReachesAFrameWhileACommandWaits)
{
    Make("frames = [\"a\", \"b\"]\nstartFrame = \"a\"\n");
    m_manager->HandleInput();
    EXPECT_EQ(gCalls, std::vector<std::string>{"a:HandleInput"});
    struct CASE {
        int32_t operation;
        bool blocks;
    };
    const CASE cases[] = {{UI_FRAME_MGR::CMD_SHOW, true},
                          {UI_FRAME_MGR::CMD_SHOW_OVER, true},
                          {UI_FRAME_MGR::CMD_HIDE, true},
                          {UI_FRAME_MGR::CMD_RESET, false}};
    for (const CASE& c : cases) {
        Queue(c.operation, "b");
        gCalls.clear();
        m_manager->HandleInput();
        EXPECT_EQ(gCalls.size(), c.blocks ? 0u : 1u) << c.operation;
        EXPECT_FALSE(m_manager->IsReady());
        m_manager->Update();
    }
}

// A frame that is not ready stops the pass at its command; those behind it
// wait with it, and the pass repeats until the frame is ready. A name the
// manager does not list is dropped, and what follows runs.
TEST_F(UiFrameMgrTest, ANotReadyFrameHoldsTheQueueAndAnUnknownNameIsDropped)
{
    Make("frames = [\"a\", \"b\", \"c\"]\n");
    gNotReady["b"] = true;
    Queue(UI_FRAME_MGR::CMD_SHOW, "a");
    Queue(UI_FRAME_MGR::CMD_SHOW, "b");
    Queue(UI_FRAME_MGR::CMD_SHOW, "c");
    m_manager->Update();
    m_manager->Update();
    EXPECT_EQ(Stack(), "a");
    EXPECT_EQ(m_manager->GetQueuedCount(), 2);
    gNotReady.clear();
    m_manager->Update();
    EXPECT_EQ(Stack(), "a b c");

    m_errors.Lines().clear();
    Queue(UI_FRAME_MGR::CMD_SHOW, "nobody");
    Queue(UI_FRAME_MGR::CMD_HIDE, "c");
    m_manager->Update();
    EXPECT_EQ(Stack(), "a b");
    ASSERT_EQ(m_errors.Lines().size(), 1u);
    EXPECT_EQ(m_errors.Lines()[0], "frame manager screen: Show of \"nobody\": not one of its frames\n");
}

// Shown while the manager is stopped, a frame waits on the stack; the
// manager's start activates the top.
TEST_F(UiFrameMgrTest, ShowBeforeTheManagerStartsActivatesOnlyWithIt)
{
    Make("frames = [\"a\"]\nstartFrame = \"a\"\n", false);
    EXPECT_EQ(Stack(), "a");
    EXPECT_FALSE(m_manager->FindFrame(dsSTRID("a"))->IsStarted());
    m_manager->Activate();
    EXPECT_TRUE(m_manager->FindFrame(dsSTRID("a"))->IsStarted());
    EXPECT_EQ(gNotes, std::vector<std::string>{"a: OnInit"});
    m_manager->Deactivate();
    EXPECT_FALSE(m_manager->FindFrame(dsSTRID("a"))->IsStarted());
}

// An ON_HIDE frame covered by Show is unloaded, waits until ready, then
// goes; SetLoadMode applies at once and keeps a mode it cannot read.
TEST_F(UiFrameMgrTest, UnloadModesAndSetLoadMode)
{
    Make("frames = [\"a\", \"b\", \"c\"]\nstartFrame = \"a\"\na { unload = \"ON_HIDE\" }\nc { load = \"ON_SHOW\" }\n");
    gNotReady["a"] = true;
    Queue(UI_FRAME_MGR::CMD_SHOW, "b");
    m_manager->Update();
    EXPECT_EQ(Stack(), "a b");
    EXPECT_EQ(m_manager->FindFrame(dsSTRID("a")), nullptr);
    EXPECT_EQ(m_manager->GetPendingCount(), 1);
    EXPECT_FALSE(m_manager->IsReady());
    gNotReady.clear();
    m_manager->Update();
    EXPECT_EQ(m_manager->GetPendingCount(), 0);
    EXPECT_TRUE(m_manager->IsReady());

    m_manager->SetLoadMode(dsSTRID("c"), "ON_INIT", "");
    EXPECT_NE(m_manager->FindFrame(dsSTRID("c")), nullptr);
    EXPECT_EQ(m_manager->GetUnloadMode(dsSTRID("c")), ui_new::UI_LOAD_ON_TERM);
    m_manager->SetLoadMode(dsSTRID("c"), "on_init", "ON_HIDE");
    EXPECT_EQ(m_manager->GetLoadMode(dsSTRID("c")), ui_new::UI_LOAD_ON_INIT);
    EXPECT_EQ(m_manager->FindFrame(dsSTRID("c")), nullptr);   // not on the stack: unloaded
    m_manager->SetLoadMode(dsSTRID("b"), "", "ON_HIDE");      // on the stack: stays
    EXPECT_NE(m_manager->FindFrame(dsSTRID("b")), nullptr);
}

// Show with a list keeps it for the frame; a later Show without one keeps
// it still. Reset pops everything, applies the ON_RESET modes and shows
// the start frame.
TEST_F(UiFrameMgrTest, ParamsKeptAcrossShowsAndReset)
{
    Make("frames = [\"a\", \"b\", \"c\"]\nstartFrame = \"a\"\nb { unload = \"ON_RESET\" }\n"
         "c { load = \"ON_RESET\" }\n");
    const sslOBJ_REF self = m_manager->GetScriptObject();
    dsVECTOR_PARAM_LIST::REF params = dsVECTOR_PARAM_LIST::REF::Create();
    params->AddInt(dsSTRID("level"), 7);
    dsDATA list;
    list.AssignTyped(&dsGetRefParamListType(), &params);
    Call(self, "Show", {dsDATA(dsSTRING("b")), list});
    Call(self, "ForceUpdate");
    EXPECT_EQ(dsDataToParams(Call(m_manager->FindFrame(dsSTRID("b"))->GetScriptObject(), "GetParams"))->Count(), 1);
    Call(self, "Show", {dsDATA(dsSTRING("c"))});
    Call(self, "ForceUpdate");
    EXPECT_EQ(Call(self, "GetStackTopName").AsString(), "c");
    EXPECT_TRUE(Call(self, "IsFrameOnStack", {dsDATA(dsSTRING("b"))}).AsBool());
    const dsVECTOR_PARAM_LIST::REF kept = dsDataToParams(Call(self, "GetFrameParams", {dsDATA(dsSTRING("b"))}));
    ASSERT_EQ(kept->Count(), 1);
    EXPECT_EQ(kept->Find(dsSTRID("level"))->AsInt(), 7);

    gNotes.clear();
    Call(self, "Reset");
    Call(self, "ForceUpdate");
    EXPECT_EQ(Stack(), "a");
    EXPECT_EQ(gNotes, (std::vector<std::string>{"c: OnTerm", "exit c", "exit b", "exit a", "a: OnInit"}));
    EXPECT_EQ(m_manager->FindFrame(dsSTRID("b")), nullptr);
    EXPECT_NE(m_manager->FindFrame(dsSTRID("c")), nullptr);
    EXPECT_EQ(dsDataToParams(Call(self, "GetFrameParams", {dsDATA(dsSTRING("nobody"))}))->Count(), 0);
}

}   // namespace
