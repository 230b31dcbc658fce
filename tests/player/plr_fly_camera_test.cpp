/*
 * Drives the debug fly camera and the input property it reads through whole update passes, and
 * checks the resulting view, player state and events. The shared fixture builds properties on test
 * entities and puts one camera in the list as the view. A test writes command values into an input
 * context, updates the input, then the fly camera, and reads position and direction back from that
 * view. The later tests add a player entity, whose camera, input context and body state machine
 * must be taken over and given back. Distances and angles rest on the fixed frame time of 0.1 s.
 */
#include "engine/player/plr_fly_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/input/gsi_context.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ent_entity_test_support.h"

namespace fly_camera_test {

// Checks each component on its own with a non-fatal expectation, so one call can report up to
// three wrong axes and the test goes on. Comparisons of angles pass a wider eps.
void ExpectNear(const m3dV& got, const m3dV& want, float eps = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// Each test gets a camera list holding a single view at the origin, looking along +z with +y up.
// The raw m_view pointer belongs to that list, so it must not be used once TearDown has cleared
// it.
class PlrFlyCamera : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        // The classes must be registered before Add, which looks their descriptions up by class
        // name.
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterFireableProps());
        ASSERT_TRUE(plrRegisterFlyCamera());
        gsClearCameras();
        m_view = gsGetCamera(gsAddCamera());
        // With up at +y and forward at +z, the sideways axis is -x. Left is therefore +x, which is
        // why turning or moving left gives positive x further down.
        m_view->SetAxes({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        // Differs on purpose from the 60 degrees the fly camera sets, so a test can tell that the
        // camera has written the field of view.
        m_view->SetFovDeg(80.0f);
        gsFRAME_STATE::SetFrameTime(0.1f);
    }
    void TearDown() override
    {
        gsClearCameras();
        gsFRAME_STATE::SetFrameTime(0.0f);
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }

    // A property of the class, with a description of the class read from
    // an empty section, appended to the entity and initialised.
    template <class PROP, class DESC>
    PROP* Add(entENTITY* entity, const char* cls, dsREF_PTR<DESC>& desc)
    {
        // The cast yields null both when nothing was created and when the object has another type.
        // Either way the failure names the class and the caller gets null, which it must check
        // before using the result.
        auto* prop = dynamic_cast<PROP*>(propCreateObject(propGetBrand()->FindDesc(cls)));
        EXPECT_NE(prop, nullptr) << cls;
        if (!prop)
            return nullptr;
        // The description goes into the caller's reference, which has to outlive the use of the
        // property. Passing the same variable for two properties would drop the caller's reference
        // to the first description, so tests with two inputs keep two variables.
        desc = new DESC();
        // The section has no entries, so the expected numbers in the tests are those of the
        // default parameters.
        desc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("d {\n}\n"), "x", "", "mem").GetSectionDef("d"), "test");
        prop->SetDesc(desc.Get());
        // The order matters: the description is set first, the property then joins the container
        // and is attached, and Init runs last, when it can rely on both its description and its
        // entity.
        entity->GetContainer()->AppendPlain(prop);
        prop->Attach(entity, propCREATE_CONTEXT());
        EXPECT_TRUE(prop->Init());
        return prop;
    }
    // A context with the commands, bound to the input property.
    static gsiCONTEXT::REF Context(plrINPUT* input)
    {
        // A command has to be added here before Set can find it by name. The returned reference is
        // the same context the input reads, so later writes through it reach the input directly.
        gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
        for (const char* name : {"look_up", "look_down", "rotate_left", "rotate_right", "move_forward", "move_backward",
                                 "move_left", "move_right", "accel", "switch_fly_mode"})
            context->AddCmd(dsSTRID(name));
        input->SetContext(context);
        return context;
    }
    // A failed lookup ends only this helper, not the test that called it, because the assertion
    // returns from the function it stands in.
    static void Set(const gsiCONTEXT::REF& context, const char* name, float value, uint32_t state = gsiCMD_ON)
    {
        gsiCOMMAND* command = context->GetCmd(dsSTRID(name));
        ASSERT_NE(command, nullptr) << name;
        command->value = value;
        // A value of 0 also clears the state, whatever was passed. The default state is "on"
        // without "just on", so a command set this way counts as held and not as a new press.
        command->state = value != 0.0f ? state : 0u;
    }
    // Read from the view itself and not from the fly camera, so the tests check what actually
    // reached the camera list.
    m3dV Position() const
    {
        m3dV p;
        m_view->GetAxes(&p, nullptr, nullptr, nullptr);
        return p;
    }
    m3dV Forward() const
    {
        m3dV z;
        m_view->GetAxes(nullptr, nullptr, nullptr, &z);
        return z;
    }

    m3dCAMERA* m_view = nullptr;
    dsREF_PTR<plrINPUT_DESC> m_inputDesc;
    dsREF_PTR<flyCAMERA_DESC> m_flyDesc;
};

// ReadLook and Update are called on the input alone here, with no fly camera, to pin down the
// values that the camera tests build on.
TEST_F(PlrFlyCamera, TheInputReadsTheLookAndMoveCommandsOnTheDefaultCurves)
{
    entENTITY* player = StartEntity("entity", "player_1");
    plrINPUT* input = Add<plrINPUT>(player, "plr_input", m_inputDesc);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(plrFindInput(player), input);

    // No context: every value 0.
    input->ReadLook();
    input->Update();
    ExpectNear(input->GetLookDelta(), {0.0f, 0.0f, 0.0f});
    ExpectNear(input->GetMoveVector(), {0.0f, 0.0f, 0.0f});

    const gsiCONTEXT::REF context = Context(input);
    struct CASE {
        float left, right, down, up;
        m3dV delta;   // at 0.1 s
    };
    // Horizontal speed rises in a straight line to 70 a second at 0.965, then steeply to 105 at 1.
    // An input of 0.5 gives 0.5 * 70 / 0.965, about 36.27 a second, or 3.627 in one frame. Left
    // and down are positive, right and up count against them.
    const CASE cases[] = {
        {1.0f, 0.0f, 0.0f, 0.0f, {0.0f, 10.5f, 0.0f}},    // full deflection: 105 a second
        {0.965f, 0.0f, 0.0f, 0.0f, {0.0f, 7.0f, 0.0f}},   // 70 a second
        {0.0f, 0.5f, 0.0f, 0.0f, {0.0f, -0.5f * 70.0f / 0.965f * 0.1f, 0.0f}},
        {0.0f, 0.0f, 0.5f, 0.0f, {4.5f, 0.0f, 0.0f}},   // vertical: 90 a second at 1
        {0.0f, 0.0f, 0.4f, 0.4f, {0.0f, 0.0f, 0.0f}},   // up with down: nothing
    };
    // All four commands are written in each round, so nothing is left over from the case before.
    // Each reading replaces the last delta: the final case expects 0 straight after 4.5.
    for (const CASE& c : cases) {
        Set(context, "rotate_left", c.left);
        Set(context, "rotate_right", c.right);
        Set(context, "look_down", c.down);
        Set(context, "look_up", c.up);
        input->ReadLook();
        ExpectNear(input->GetLookDelta(), c.delta, 1e-3f);
    }
    // The deltas last until the end of the update pass.
    input->PostUpdate();
    ExpectNear(input->GetLookDelta(), {0.0f, 0.0f, 0.0f});

    Set(context, "move_forward", 1.0f);
    Set(context, "move_left", 0.5f);
    input->Update();
    // Unlike the look delta, the move vector is not scaled by the frame time: forward 1 stays 1 on
    // z, and left 0.5 becomes +0.5 on x.
    ExpectNear(input->GetMoveVector(), {0.5f, 0.0f, 1.0f});
}

// The input and the fly camera sit on the same entity and nothing else connects them in this test.
// The input is updated first in each step, so that the camera works with the values of the current
// frame.
TEST_F(PlrFlyCamera, WhileOnItTurnsAndMovesViewZeroAndAccelMovesItNineTimesAsFar)
{
    entENTITY* owner = StartEntity("entity", "DbgCam");
    plrINPUT* input = Add<plrINPUT>(owner, "plr_input", m_inputDesc);
    auto* fly = Add<flyCAMERA>(owner, "fly_camera", m_flyDesc);
    ASSERT_NE(fly, nullptr);
    const gsiCONTEXT::REF context = Context(input);
    Set(context, "move_forward", 1.0f);

    // Off: nothing moves.
    input->Update();
    fly->Update();
    ExpectNear(Position(), {0.0f, 0.0f, 0.0f});
    fly->Activate(true);
    input->Update();
    fly->Update();
    // One unit of input * 10 units a second * 0.1 s = 1 unit along the view direction.
    ExpectNear(Position(), {0.0f, 0.0f, 1.0f});   // 10 units a unit of input a second
    EXPECT_FLOAT_EQ(m_view->GetFovDeg(), 60.0f);
    Set(context, "accel", 1.0f);
    input->Update();
    fly->Update();
    // With accel held the same input covers 9 units in the frame, so the camera goes from 1 to 10.
    ExpectNear(Position(), {0.0f, 0.0f, 10.0f});
    Set(context, "accel", 0.0f);
    // Forward is released before the turn, so the position check after it shows that turning alone
    // does not move the camera.
    Set(context, "move_forward", 0.0f);

    // A full turn to the left for 0.1 s: 10.5 degrees toward +x.
    Set(context, "rotate_left", 1.0f);
    input->Update();
    fly->Update();
    const float a = 10.5f * 3.14159265f / 180.0f;
    // 10.5 degrees are about 0.183 radians, so the direction becomes roughly (0.182, 0, 0.983).
    ExpectNear(Forward(), {std::sin(a), 0.0f, std::cos(a)}, 1e-3f);
    ExpectNear(Position(), {0.0f, 0.0f, 10.0f});
    // rotate_left is still held at 1 here, so an unchanged direction shows that the switched-off
    // camera ignores live input.
    fly->Activate(false);
    input->Update();
    fly->Update();
    ExpectNear(Forward(), {std::sin(a), 0.0f, std::cos(a)}, 1e-3f);
}

TEST_F(PlrFlyCamera, TheDebugCameraTakesOverThePlayerAndGivesControlBack)
{
    entENTITY* player = StartEntity("entity", "player_1");
    dsREF_PTR<plrINPUT_DESC> playerInputDesc;
    plrINPUT* playerInput = Add<plrINPUT>(player, "plr_input", playerInputDesc);
    auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
    ASSERT_NE(camera, nullptr);
    dsREF_PTR<plrCAMERA_DESC> cameraDesc(new plrCAMERA_DESC());
    cameraDesc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("c {\n}\n"), "x", "", "mem").GetSectionDef("c"), "t");
    camera->SetDesc(cameraDesc.Get());
    player->GetContainer()->AppendPlain(camera);
    camera->Attach(player, propCREATE_CONTEXT());
    ASSERT_TRUE(camera->Init());
    const gsiCONTEXT::REF playerContext = Context(playerInput);
    // The player's context starts active, so that the takeover can be seen switching it off and
    // the return switching it on.
    playerContext->Activate(true);

    entENTITY* owner = StartEntity("entity", "DbgCam");
    plrINPUT* input = Add<plrINPUT>(owner, "plr_input", m_inputDesc);
    dsREF_PTR<flyCAMERA_DBG_DESC> desc;
    auto* fly = Add<flyCAMERA_DBG>(owner, "fly_camera_dbg", desc);
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(propFindFlyCamera(owner->GetContainer()), fly);
    const gsiCONTEXT::REF context = Context(input);

    // Without a player it does nothing, even when switched on.
    fly->Activate(true);
    input->Update();
    fly->Update();
    EXPECT_TRUE(camera->IsCameraActive());
    // Switched off again because Activate(true) on a camera that is already on does nothing, and
    // the takeover below would then not happen.
    fly->Activate(false);

    // Linked to the player and switched on: the camera flies the player's
    // view with its own input, the player stands still.
    fly->SetPlayer(player);
    fly->Activate(true);
    EXPECT_TRUE(fly->IsOn());
    EXPECT_FALSE(camera->IsCameraActive());
    EXPECT_TRUE(context->IsActive());
    EXPECT_FALSE(playerContext->IsActive());
    EXPECT_TRUE(player->GetSuspendMask() & 0x1u);
    Set(context, "move_forward", 1.0f);
    input->Update();
    fly->Update();
    ExpectNear(Position(), {0.0f, 0.0f, 1.0f});

    // Switched on again: nothing more happens (a second switch would take
    // the player's context away again).
    playerContext->Activate(true);
    fly->Activate(true);
    EXPECT_TRUE(playerContext->IsActive());
    EXPECT_TRUE(player->GetSuspendMask() & 0x1u);
    // Undoes the manual activation above. The context has to be off here, or the check after
    // switching off could not show that the camera turned it back on.
    playerContext->Activate(false);

    fly->Activate(false);
    EXPECT_TRUE(camera->IsCameraActive());
    EXPECT_FALSE(context->IsActive());
    EXPECT_TRUE(playerContext->IsActive());
    EXPECT_FALSE(player->GetSuspendMask() & 0x1u);
}

// What the player's state machine heard, and what its body answers to the
// cover-info query.
struct BODY_LOG {
    // Events in the order they arrived. The order is part of what the tests compare, not just
    // which events came.
    std::vector<dsSTRID> heard;
    // A copy of the data from the latest placement, since the pointer in the callback is used only
    // during the call.
    plrPOS_DIR placed;
    bool inCover = false;
    std::shared_ptr<hoINTERACTION> cover;
    dsREF_PTR<hoUSER> user;
    // The callbacks are static and get the log as an untyped pointer, which is the address of a
    // local in the test. The state machine may therefore send these events only while that test
    // body is running.
    static void SetPosDir(void* log, void* data)
    {
        auto* self = static_cast<BODY_LOG*>(log);
        self->heard.push_back(dsSTRID("set_pos_dir"));
        self->placed = *static_cast<plrPOS_DIR*>(data);
    }
    static void GetHoInfo(void* log, void* data)
    {
        auto* self = static_cast<BODY_LOG*>(log);
        self->heard.push_back(dsSTRID("get_ho_info"));
        // The query is logged in either case. Leaving "current" untouched is how the body gives no
        // answer, which makes the caller fall back on the cover user.
        if (self->inCover)
            static_cast<plrHO_INFO*>(data)->current = self->cover;
    }
    static void Reset(void* log, void*) { static_cast<BODY_LOG*>(log)->heard.push_back(dsSTRID("reset")); }
};

// Each case switches the camera on and off once and compares the full list of events the body
// heard, so a missing, extra or misplaced event fails it.
TEST_F(PlrFlyCamera, SwitchingOffAsksTheBodyForItsCoverAndResetsABodyOutOfCover)
{
    entENTITY* player = StartEntity("entity", "player_1");
    dsREF_PTR<plrINPUT_DESC> playerInputDesc;
    Add<plrINPUT>(player, "plr_input", playerInputDesc);
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    dsREF_PTR<propFSM_DESC> fsmDesc(new propFSM_DESC());
    auto* fsm = new propFSM();
    fsm->SetDesc(fsmDesc.Get());
    player->GetContainer()->AppendPlain(fsm);
    fsm->Attach(player, propCREATE_CONTEXT());
    BODY_LOG log;
    fsm->Subscribe(dsSTRID("bfsm__set_pos_dir"), &BODY_LOG::SetPosDir, &log);
    fsm->Subscribe(dsSTRID("bfsm__get_ho_info"), &BODY_LOG::GetHoInfo, &log);
    fsm->Subscribe(fsmGetResetEventId(), &BODY_LOG::Reset, &log);

    entENTITY* owner = StartEntity("entity", "DbgCam");
    Add<plrINPUT>(owner, "plr_input", m_inputDesc);
    dsREF_PTR<flyCAMERA_DBG_DESC> desc;
    auto* fly = Add<flyCAMERA_DBG>(owner, "fly_camera_dbg", desc);
    ASSERT_NE(fly, nullptr);
    fly->SetPlayer(player);

    // The body's answer first; without one, the player's cover user while
    // it is active and not out of cover.
    log.cover = std::make_shared<hoINTERACTION>();
    struct CASE {
        bool bodyAnswers;
        bool userActive;
        hoUSER_STATE userState;
        bool reset;
    };
    // No reset if the body answers, or if the user is active in a state other than NONE. In the
    // last row the state says IN_COVER but the user is inactive, so its state does not count and
    // the body is reset.
    const CASE cases[] = {
        {false, false, hoUSER_STATE_NONE, true},     {true, false, hoUSER_STATE_NONE, false},
        {false, true, hoUSER_STATE_IN_COVER, false}, {false, true, hoUSER_STATE_ENTERING, false},
        {false, true, hoUSER_STATE_LEAVING, false},  {false, true, hoUSER_STATE_NONE, true},
        {false, false, hoUSER_STATE_IN_COVER, true},
    };
    // The cover user is tied to the player through its constructor. The log keeps a reference so
    // that it lives through all the cases.
    log.user = dsREF_PTR<hoUSER>(new hoUSER(player));
    for (const CASE& c : cases) {
        log.inCover = c.bodyAnswers;
        log.user->SetActive(c.userActive);
        log.user->SetState(c.userState);
        // Cleared before switching on, so the list covers both switches: the body is placed once,
        // then asked, and a reset can only come last.
        log.heard.clear();
        fly->Activate(true);
        fly->Activate(false);
        std::vector<dsSTRID> heard = {dsSTRID("set_pos_dir"), dsSTRID("get_ho_info")};
        if (c.reset)
            heard.push_back(dsSTRID("reset"));
        EXPECT_EQ(log.heard, heard) << c.bodyAnswers << " " << c.userActive << " " << c.userState;
    }
    log.user = dsREF_PTR<hoUSER>();
    log.cover.reset();
    // inCover is still false from the last case and the test has let go of its user, so neither
    // source reports cover.
    EXPECT_FALSE(plrIsInCover(player, nullptr));
}

// What "OnSwitchFlyMode" told: its "isOn" values.
std::vector<bool> gSwitchedOn;
// Subscribed as a plain function, hence the global list, which the test must clear before use. An
// event without "isOn" is recorded as false.
void OnSwitchFlyMode(const dsEVENT* event)
{
    const dsDATA* on = event->FindParam(dsSTRID("isOn"));
    gSwitchedOn.push_back(on && on->AsBool());
}

TEST_F(PlrFlyCamera, SwitchFlyModeTwiceGivesControlBackAtTheCamerasPlaceAndAnActivePlayerHoldsTheCamera)
{
    // The event manager is shared. The test creates it only if there is none, and at the end
    // destroys it only if it was the one to create it.
    const bool ownEvents = !dsEVENT_MGR::IsCreated();
    if (ownEvents) {
        ASSERT_TRUE(dsEVENT_MGR::Create());
    }
    const int32_t switched = dsEVENT_MGR::RegisterEventByText("OnSwitchFlyMode");
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(switched, &OnSwitchFlyMode, 0));
    gSwitchedOn.clear();

    // The player: input with a debug context, camera, body state machine.
    entENTITY* player = StartEntity("entity", "player_1");
    dsREF_PTR<plrINPUT_DESC> playerInputDesc;
    plrINPUT* playerInput = Add<plrINPUT>(player, "plr_input", playerInputDesc);
    const gsiCONTEXT::REF playerContext = Context(playerInput);
    playerContext->Activate(true);
    gsiCONTEXT::REF debug = gsiCONTEXT::REF::Create();
    for (const char* name : {"switch_fly_mode", "dbg_activate_player_in_fly_mode"})
        debug->AddCmd(dsSTRID(name));
    // Both debug commands are read from the player's debug context, not from the camera's own
    // input, so the camera can react to them only through its link to the player.
    playerInput->SetDebugContext(debug);
    auto* camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
    ASSERT_NE(camera, nullptr);
    dsREF_PTR<plrCAMERA_DESC> cameraDesc(new plrCAMERA_DESC());
    cameraDesc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("c {\n}\n"), "x", "", "mem").GetSectionDef("c"), "t");
    camera->SetDesc(cameraDesc.Get());
    player->GetContainer()->AppendPlain(camera);
    camera->Attach(player, propCREATE_CONTEXT());
    ASSERT_TRUE(camera->Init());
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    dsREF_PTR<propFSM_DESC> fsmDesc(new propFSM_DESC());
    auto* fsm = new propFSM();
    fsm->SetDesc(fsmDesc.Get());
    player->GetContainer()->AppendPlain(fsm);
    fsm->Attach(player, propCREATE_CONTEXT());
    BODY_LOG log;
    fsm->Subscribe(dsSTRID("bfsm__set_pos_dir"), &BODY_LOG::SetPosDir, &log);

    // The camera entity, linked by the player camera.
    entENTITY* owner = StartEntity("entity", "DbgCam");
    plrINPUT* input = Add<plrINPUT>(owner, "plr_input", m_inputDesc);
    dsREF_PTR<flyCAMERA_DBG_DESC> desc;
    auto* fly = Add<flyCAMERA_DBG>(owner, "fly_camera_dbg", desc);
    ASSERT_NE(fly, nullptr);
    camera->LinkDebugCamera(owner);
    // SetPlayer is not called in this test: linking from the player's camera must have set the
    // player on the fly camera.
    ASSERT_EQ(fly->GetPlayer(), player);
    const gsiCONTEXT::REF context = Context(input);
    Set(context, "move_forward", 1.0f);

    // One frame: the debug commands' states, then where the view is.
    auto frame = [&](uint32_t switchState, uint32_t activateState) {
        debug->GetCmd(dsSTRID("switch_fly_mode"))->state = switchState;
        debug->GetCmd(dsSTRID("dbg_activate_player_in_fly_mode"))->state = activateState;
        input->Update();
        fly->Update();
        input->PostUpdate();
        return Position();
    };
    // A new press has both bits set. A key that is merely held has only gsiCMD_ON and must not
    // switch anything.
    const uint32_t press = gsiCMD_ON | gsiCMD_JUST_ON;

    // Off: the player's input moves nothing here.
    ExpectNear(frame(0u, 0u), {0.0f, 0.0f, 0.0f});
    // Pressed: on, and the camera flies from this frame on.
    ExpectNear(frame(press, 0u), {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(fly->IsOn());
    EXPECT_FALSE(camera->IsCameraActive());
    EXPECT_TRUE(player->GetSuspendMask() & 0x1u);
    // The key is still held but not newly pressed: the mode stays on and the camera flies one more
    // unit, from 1 to 2.
    ExpectNear(frame(gsiCMD_ON, 0u), {0.0f, 0.0f, 2.0f});

    // The player activated: it plays, and look and move input leave the
    // camera where it is.
    Set(context, "rotate_left", 1.0f);
    ExpectNear(frame(0u, press), {0.0f, 0.0f, 2.0f});
    EXPECT_TRUE(fly->IsPlayerActive());
    EXPECT_FALSE(player->GetSuspendMask() & 0x1u);
    ExpectNear(frame(0u, 0u), {0.0f, 0.0f, 2.0f});
    // rotate_left was at full deflection for both frames, so the unchanged direction shows that
    // look input is ignored as well as movement.
    ExpectNear(Forward(), {0.0f, 0.0f, 1.0f});
    // Released before the camera takes input again, or the next frame would turn it away from +z
    // and the expected positions would no longer hold.
    Set(context, "rotate_left", 0.0f);
    // Deactivated: suspended again, the camera flies on.
    ExpectNear(frame(0u, press), {0.0f, 0.0f, 3.0f});
    EXPECT_FALSE(fly->IsPlayerActive());
    EXPECT_TRUE(player->GetSuspendMask() & 0x1u);

    // Pressed again: off; the body is placed at the camera, facing its view.
    ExpectNear(frame(press, 0u), {0.0f, 0.0f, 3.0f});
    EXPECT_FALSE(fly->IsOn());
    // Forward is still held, yet the frame that switches off does not move the camera. It stays at
    // 3, and that is the place handed to the body.
    ExpectNear(log.placed.position, {0.0f, 0.0f, 3.0f});
    ExpectNear(log.placed.direction, {0.0f, 0.0f, 1.0f});
    ExpectNear(log.placed.up, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(camera->IsCameraActive());
    EXPECT_TRUE(playerContext->IsActive());
    EXPECT_FALSE(context->IsActive());
    EXPECT_FALSE(player->GetSuspendMask() & 0x1u);
    // The activation key does nothing while off.
    ExpectNear(frame(0u, press), {0.0f, 0.0f, 3.0f});
    EXPECT_FALSE(fly->IsPlayerActive());
    EXPECT_FALSE(player->GetSuspendMask() & 0x1u);

    dsEVENT_MGR::ProcessEvents();
    // Exactly two entries, one for each real switch. Activating and deactivating the player in
    // between, and the ignored press at the end, add none.
    EXPECT_EQ(gSwitchedOn, (std::vector<bool>{true, false}));
    // Must name the same event, function and last argument as the subscription, and must come
    // before the manager may be destroyed.
    dsEVENT_MGR::Unsubscribe(switched, &OnSwitchFlyMode, 0);
    if (ownEvents)
        dsEVENT_MGR::Destroy();
}

// The camera is never activated in this test, so the freeze command is shown to work while the fly
// mode is off.
TEST_F(PlrFlyCamera, DbgFreezeTogglesThePauseBitOnEachPress)
{
    entENTITY* player = StartEntity("entity", "player_1");
    dsREF_PTR<plrINPUT_DESC> playerInputDesc;
    plrINPUT* playerInput = Add<plrINPUT>(player, "plr_input", playerInputDesc);
    gsiCONTEXT::REF debug = gsiCONTEXT::REF::Create();
    debug->AddCmd(dsSTRID("dbg_freeze"));
    playerInput->SetDebugContext(debug);

    entENTITY* owner = StartEntity("entity", "DbgCam");
    Add<plrINPUT>(owner, "plr_input", m_inputDesc);
    dsREF_PTR<flyCAMERA_DBG_DESC> desc;
    auto* fly = Add<flyCAMERA_DBG>(owner, "fly_camera_dbg", desc);
    ASSERT_NE(fly, nullptr);
    fly->SetPlayer(player);
    // The pause bit never suspends the camera's own entity.
    EXPECT_EQ(owner->GetSuspendableMask() & gsMODE_PAUSE, 0u);
    EXPECT_NE(player->GetSuspendableMask() & gsMODE_PAUSE, 0u);
    // The frozen flag is static and the pending mode is global to the frame state. Both are
    // cleared before and after the steps, so that no other test starts paused.
    flyCAMERA_DBG::SetFrozen(false);
    gsFRAME_STATE::ClearPendingMode(gsMODE_PAUSE);

    // {state of "dbg_freeze", frozen after the update}: held down without a
    // new press changes nothing, so the freeze lasts until the next press.
    const std::pair<uint32_t, bool> steps[] = {
        {0u, false}, {gsiCMD_ON | gsiCMD_JUST_ON, true},  {gsiCMD_ON, true},
        {0u, true},  {gsiCMD_ON | gsiCMD_JUST_ON, false}, {gsiCMD_ON | gsiCMD_JUST_ON, true},
    };
    for (const auto& [state, frozen] : steps) {
        debug->GetCmd(dsSTRID("dbg_freeze"))->state = state;
        // Zero movement and zero turn: Move is called only for its handling of the debug command.
        fly->Move({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
        EXPECT_EQ(flyCAMERA_DBG::IsFrozen(), frozen) << state;
        // The flag and the pending pause bit have to agree after each step, both when freezing and
        // when thawing.
        EXPECT_EQ((gsFRAME_STATE::GetPendingMode() & gsMODE_PAUSE) != 0, frozen) << state;
    }
    flyCAMERA_DBG::SetFrozen(false);
    gsFRAME_STATE::ClearPendingMode(gsMODE_PAUSE);
}

TEST_F(PlrFlyCamera, TheScriptMethodActivateIsBoundOnce)
{
    dsREF_PTR<flyCAMERA_DESC> desc(new flyCAMERA_DESC());
    const sslCLASS_REF cls = sslGetSystem()->CreateClass(sslCLASS_REF());
    ASSERT_FALSE(cls.IsNull());
    EXPECT_EQ(desc->RegisterNatives(cls), 1);
    EXPECT_GE(desc->natives.activate, 0);
    EXPECT_GE(cls.FindMember(dsSTRID("Activate")), 0);
    // A second registration on the same class again returns 1 and does not count up.
    EXPECT_EQ(desc->RegisterNatives(cls), 1);
}

}   // namespace fly_camera_test
