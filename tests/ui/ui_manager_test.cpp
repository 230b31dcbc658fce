// The UI manager: its start-up and shut-down, the frame's update with the
// users' input and the loading screen, the in-world frame slots, the pipes
// and the script object "ui".
#include "tests/ui/ui_test_support.h"

#include "engine/input/gsi_context.h"
#include "engine/user/sys_ui.h"
#include "engine/user/sys_user.h"

using namespace uitest;
using ui_new::UI_MANAGER;

namespace {

std::vector<int> gSwitchUi;
int gSkipLoadingScreen = 0;

void CountSwitchUi(const dsEVENT* event) { gSwitchUi.push_back(event->FindParam(dsSTRID("userID"))->AsInt()); }
void CountSkipLoadingScreen(const dsEVENT*) { ++gSkipLoadingScreen; }

class UiManagerTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        gSwitchUi.clear();
        gSkipLoadingScreen = 0;
        dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("switchUI"), CountSwitchUi, 0);
        dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("uiSkipLoadingScreen"), CountSkipLoadingScreen,
                                       0);
        Write("probe.uif", "type = \"test_frame\"\n");
    }

    // The user's context under the key, active, with `command` just let go
    // of when `off`.
    static void GiveContext(int user, const char* key, const char* command, bool active, bool off)
    {
        gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
        context->Activate(active);
        context->AddCmd(dsSTRID(command))->state = off ? gsiCMD_JUST_OFF : 0u;
        dsDATA value;
        value.AssignTyped(&gsiGetRefContextType(), &context);
        sslUserMng::Get()->GetUserDataList(user)->SetValue(dsSTRID(key), value);
    }

    // The root frame: a recording frame, loaded and started.
    static void ProbeRoot()
    {
        Manager()->SetRootFrame(Started("probe"));
        gCalls.clear();
    }
};

TEST_F(UiManagerTest, InitMakesTheManagerRootAndPipesOnce)
{
    Write("root.uif", "type = \"ui_frame_mgr\"\nframes = [\"hud\"]\nstartFrame = \"hud\"\n");
    Write("hud.uif", "type = \"ui_iface\"\nssl = \"override event OnInit\\n Note(\\\"hud: shown\\\")\\nend\"\n");
    StartUi();
    UI_MANAGER* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsEnabled());
    EXPECT_EQ(manager->GetUpdatePriority(), ui_new::UI_MANAGER_PRIORITY);
    EXPECT_TRUE(manager->GetFlags() & iaFLAG_STARTED);
    EXPECT_EQ(uiGetScreens(), manager);
    EXPECT_FALSE(sslGetSystem()->FindObject("ui").IsNull());
    ui_new::UI_FRAME* root = manager->GetRootFrame();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsStarted());
    EXPECT_EQ(gNotes, std::vector<std::string>{"hud: shown"});
    for (const char* name : {"hud", "matchResults"}) {
        const dsPIPE* pipe = dsGetPipeMgr()->FindPipe(dsSTRID(name));
        ASSERT_NE(pipe, nullptr) << name;
        EXPECT_EQ(pipe->GetQueueLimit(), ui_new::UI_PIPE_QUEUE_LIMIT);
    }

    // A second start-up creates nothing.
    const int objects = sslGetSystem()->GetObjectCount();
    ui_new::UI_CLASS_BRAND* registry = ui_new::UI_GetClassBrand();
    EXPECT_TRUE(ui_new::UI_Init());
    EXPECT_EQ(Manager(), manager);
    EXPECT_EQ(manager->GetRootFrame(), root);
    EXPECT_EQ(ui_new::UI_GetClassBrand(), registry);
    EXPECT_EQ(sslGetSystem()->GetObjectCount(), objects);
    EXPECT_EQ(gNotes.size(), 1u);

    // The shut-down stops the root frame and takes everything down.
    ui_new::UI_Shutdown();
    EXPECT_EQ(Manager(), nullptr);
    EXPECT_EQ(ui_new::UI_GetClassBrand(), nullptr);
    EXPECT_EQ(uiGetScreens(), nullptr);
    EXPECT_TRUE(sslGetSystem()->FindObject("ui").IsNull());
}

// Events fired into "hud" before the UI exists find no pipe; after it they
// wait for the HUD's reader, at most UI_PIPE_QUEUE_LIMIT of them.
TEST_F(UiManagerTest, TheHudPipeKeepsEventsForItsReaderWithinItsBound)
{
    const dsSTRID hud("hud");
    const char* const events[] = {"uiEntityMarkerAdd", "ShowText", "gravlink_energy"};
    for (const char* event : events)
        EXPECT_EQ(dsGetPipeMgr()->FireEvent(hud, dsSTRID(event), dsVECTOR_PARAM_LIST()), -1) << event;
    StartUi();
    for (const char* event : events)
        EXPECT_EQ(dsGetPipeMgr()->FireEvent(hud, dsSTRID(event), dsVECTOR_PARAM_LIST()), 1) << event;
    const dsPIPE* pipe = dsGetPipeMgr()->FindPipe(hud);
    EXPECT_EQ(pipe->GetQueuedCount(), 3);
    m_errors.Lines().clear();
    for (int i = 0; i < ui_new::UI_PIPE_QUEUE_LIMIT; ++i)
        dsGetPipeMgr()->FireEvent(hud, dsSTRID("uiEntityMarkerAdd"), dsVECTOR_PARAM_LIST());
    EXPECT_EQ(pipe->GetQueuedCount(), ui_new::UI_PIPE_QUEUE_LIMIT);
    EXPECT_EQ(pipe->GetDroppedCount(), 3);
    EXPECT_EQ(m_errors.Lines().size(), 1u);
}

// The first user, in index order, whose game context just let go of
// "game_ui" fires "switchUI"; an inactive context counts for nothing.
TEST_F(UiManagerTest, GameUiLetGoFiresOneSwitchUiForTheFirstUser)
{
    sslUserMng::Get()->AddUser(sysUSER::REF::Create());
    StartUi();
    ProbeRoot();
    struct CASE {
        bool active0, off0, active1, off1;
        std::vector<int> fired;
    };
    const CASE cases[] = {{true, true, true, true, {0}},
                          {true, false, true, true, {1}},
                          {false, true, true, true, {1}},
                          {true, false, true, false, {}}};
    for (const CASE& c : cases) {
        GiveContext(0, "input_ctx_game", "game_ui", c.active0, c.off0);
        GiveContext(1, "input_ctx_game", "game_ui", c.active1, c.off1);
        gSwitchUi.clear();
        Manager()->Update();
        dsEVENT_MGR::ProcessEvents();
        EXPECT_EQ(gSwitchUi, c.fired) << c.active0 << c.off0 << c.active1 << c.off1;
    }
    EXPECT_EQ(gSkipLoadingScreen, 0);
}

// Behind a loading screen the root frame gets no input and no update; only
// the primary user's let-go of "game_ui" or "ui_start" skips the screen.
TEST_F(UiManagerTest, BehindALoadingScreenTheRootGetsNothing)
{
    StartUi();
    ProbeRoot();
    Manager()->Update();
    EXPECT_EQ(gCalls, std::vector<std::string>{"probe:HandleInput"});

    Write("loading_screen.uif", "type = \"ui_loading_screen\"\n");
    ASSERT_TRUE(Manager()->StartLoadingThread());
    Manager()->ShowLoadingScreen(false);
    EXPECT_TRUE(uiIsLoadingScreenActive());
    struct CASE {
        const char* key;
        const char* command;
        int skips;
    };
    const CASE cases[] = {{"input_ctx_game", "game_ui", 1}, {"input_ctx_ui", "ui_start", 1}, {"input_ctx_ui", "ok", 0}};
    for (const CASE& c : cases) {
        sslUserMng::Get()->GetUserDataList(0)->Clear();
        GiveContext(0, c.key, c.command, true, true);
        gCalls.clear();
        gSkipLoadingScreen = 0;
        Manager()->Update();
        dsEVENT_MGR::ProcessEvents();
        EXPECT_EQ(gCalls, std::vector<std::string>{}) << c.key;
        EXPECT_EQ(gSkipLoadingScreen, c.skips) << c.key;
        EXPECT_TRUE(gSwitchUi.empty());
    }

    // "HideLoadingScreen()" of the script object "ui" takes it away.
    Call(Manager()->GetScriptObject(), "HideLoadingScreen");
    EXPECT_FALSE(uiIsLoadingScreenActive());
    gCalls.clear();
    Manager()->Update();
    EXPECT_EQ(gCalls, std::vector<std::string>{"probe:HandleInput"});
}

// A removed frame keeps its slot until the purge finds it ready; an index
// outside the slots is ignored.
TEST_F(UiManagerTest, InWorldSlotsAreFreedOnlyByThePurgeOfAReadyFrame)
{
    Write("screen.uif", "type = \"test_frame\"\n");
    StartUi();
    UI_MANAGER* ui = Manager();
    EXPECT_EQ(ui->AddIngameFrame("screen", dsSTRID("a")), 0);
    EXPECT_STREQ(ui->GetIngameFrame(0)->GetInstanceName().GetStr(), "screen_0");
    ui->RemoveIngameFrame(0);
    EXPECT_TRUE(ui->IsIngameFrameRemoved(0));
    EXPECT_EQ(ui->AddIngameFrame("screen", dsSTRID("b")), 1);
    EXPECT_STREQ(ui->GetIngameFrame(1)->GetInstanceName().GetStr(), "screen_1");
    ui->PurgeIngameFrames();
    EXPECT_EQ(ui->GetIngameFrame(0), nullptr);
    EXPECT_EQ(ui->AddIngameFrame("screen", dsSTRID("c")), 0);

    // Never ready: never deleted, and the array keeps its count.
    gNotReady["screen"] = true;
    ui->RemoveIngameFrame(1);
    for (int i = 0; i < 3; ++i)
        ui->PurgeIngameFrames();
    EXPECT_NE(ui->GetIngameFrame(1), nullptr);
    EXPECT_EQ(ui->GetIngameSlotCount(), 2);
    EXPECT_TRUE(ui->GetIngameFrameByTag(dsSTRID("b")).IsNull());
    EXPECT_FALSE(ui->GetIngameFrameByTag(dsSTRID("c")).IsNull());
    EXPECT_TRUE(dsDataToSslRef(Call(ui->GetScriptObject(), "GetIngameFrameByTag", {dsDATA(dsSTRING("c"))})) ==
                ui->GetIngameFrame(0)->GetScriptObject());

    gCalls.clear();
    for (int32_t index : {-1, 2, 99}) {
        ui->RemoveIngameFrame(index);
        ui->DrawIngameFrame(index);
        ui->SetIngameFrameViewport(ui_new::UI_SIZE{64.0f, 32.0f}, index);
        EXPECT_EQ(uiGetScreens()->GetFrame(index), nullptr);
    }
    ui->DrawIngameFrame(1);   // removed: not drawn
    EXPECT_EQ(gCalls, std::vector<std::string>{});
    ui->SetIngameFrameViewport(ui_new::UI_SIZE{64.0f, 32.0f}, 0);
    ui->DrawIngameFrame(0);
    EXPECT_EQ(gCalls, std::vector<std::string>{"screen:Draw"});
    EXPECT_EQ(ui->GetIngameFrame(0)->GetViewportRect().right, 64.0f);

    // The in-world screen table is the slot table; a frame that cannot be
    // made gives -1 and no slot.
    EXPECT_EQ(uiGetScreens()->Open("nothing_here", "t"), -1);
    gNotReady.clear();
    uiGetScreens()->Close(0);
    ui->PurgeIngameFrames();
    EXPECT_EQ(ui->GetIngameSlotCount(), 0);
}

TEST_F(UiManagerTest, TheScriptObjectUiAnswersWithoutASystemUi)
{
    StartUi();
    const sslOBJ_REF ui = Manager()->GetScriptObject();
    EXPECT_FALSE(Call(ui, "HasSystemUI", {dsDATA(dsSTRING("store"))}).AsBool());
    dsVECTOR_PARAM_LIST::REF params = dsVECTOR_PARAM_LIST::REF::Create();
    dsDATA list;
    list.AssignTyped(&dsGetRefParamListType(), &params);
    EXPECT_FALSE(Call(ui, "StartSystemUI", {dsDATA(0), dsDATA(dsSTRING("store")), list}).AsBool());
    Write("loading_screen.uif", "type = \"ui_loading_screen\"\n");
    ASSERT_TRUE(Manager()->StartLoadingThread());
    Call(ui, "ShowLoadingScreen");
    EXPECT_TRUE(uiIsLoadingScreenActive());
    iaSendMessage(Manager(), ui_new::UI_MSG_HIDE_LOADING_SCREEN, 0, nullptr);
    EXPECT_FALSE(uiIsLoadingScreenActive());
    Call(ui, "EnableScreenSaver", {dsDATA(true)});
    EXPECT_TRUE(dsDataToSslRef(Call(ui, "GetIngameFrameByTag", {dsDATA(dsSTRING("none"))})).IsNull());
}

// A system-UI service that has "signin" only, keeping what it was started
// with.
class SigninUi : public sysUI {
public:
    bool HasSystemUI(dsSTRID feature) const override { return feature == dsSTRID("signin"); }
    bool StartSystemUI(dsSTRID feature, const dsVECTOR_PARAM_LIST::REF& params, bool modal) override
    {
        started.push_back(feature);
        lists.push_back(params);
        modals.push_back(modal);
        return true;
    }
    std::vector<dsSTRID> started;
    std::vector<dsVECTOR_PARAM_LIST::REF> lists;
    std::vector<bool> modals;
};

// With a service, "ui" asks it: a feature it has starts modal with a copy
// of the parameters, plus the user's handle as "user" for an index inside
// the user list and without it outside; one it lacks never starts.
TEST_F(UiManagerTest, TheScriptObjectUiStartsWhatTheSystemUiHas)
{
    StartUi();
    SigninUi service;
    sysUI* previous = sysGetUI();
    sysSetUI(&service);
    sslUserMng::Get()->AddUser(sysUSER::REF::Create());
    const sslOBJ_REF ui = Manager()->GetScriptObject();
    dsVECTOR_PARAM_LIST::REF params = dsVECTOR_PARAM_LIST::REF::Create();
    params->AddInt(dsSTRID("mode"), 3);
    dsDATA list;
    list.AssignTyped(&dsGetRefParamListType(), &params);

    EXPECT_TRUE(Call(ui, "HasSystemUI", {dsDATA(dsSTRING("signin"))}).AsBool());
    EXPECT_FALSE(Call(ui, "HasSystemUI", {dsDATA(dsSTRING("store"))}).AsBool());
    EXPECT_FALSE(Call(ui, "StartSystemUI", {dsDATA(0), dsDATA(dsSTRING("store")), list}).AsBool());
    EXPECT_TRUE(Call(ui, "StartSystemUI", {dsDATA(0), dsDATA(dsSTRING("signin")), list}).AsBool());
    EXPECT_TRUE(Call(ui, "StartSystemUI", {dsDATA(5), dsDATA(dsSTRING("signin")), list}).AsBool());
    sysSetUI(previous);

    ASSERT_EQ(service.started.size(), 2u);
    EXPECT_EQ(service.modals, (std::vector<bool>{true, true}));
    for (const dsVECTOR_PARAM_LIST::REF& started : service.lists) {
        ASSERT_NE(started.Get(), params.Get()) << "the service gets a copy";
        ASSERT_NE(started->FindEntry(dsSTRID("mode")), nullptr);
        EXPECT_EQ(started->FindEntry(dsSTRID("mode"))->value.AsInt(), 3);
    }
    sysUSER::REF user;
    ASSERT_NE(service.lists[0]->FindEntry(dsSTRID("user")), nullptr);
    EXPECT_TRUE(sysDataToUser(service.lists[0]->FindEntry(dsSTRID("user"))->value, user));
    EXPECT_EQ(service.lists[1]->FindEntry(dsSTRID("user")), nullptr);
    EXPECT_EQ(params->FindEntry(dsSTRID("user")), nullptr) << "the script's list is left as it was";
}

}   // namespace
