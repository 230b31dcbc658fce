// The player input: the look curves and the horizontal acceleration, mouse
// mode, the description's keys, the control options and their events, the
// aim caches' ageing, and vibration and the script operations.
#include "engine/player/plr_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/input/gsi_context.h"
#include "engine/input/inp_action.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_force_feedback.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_shared_registration.h"
#include "engine/player/ws_aim_target.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/player/plr_reported_flags_support.h"

namespace plr_input_test {

std::vector<std::string> gCalls;

// Records each call, after the pad's tag.
class RECORDING_FEEDBACK : public inpFORCE_FEEDBACK_CTRL_BASE {
public:
    explicit RECORDING_FEEDBACK(std::string tag = "") : m_tag(std::move(tag)) {}
    bool SetDevice(inpDEVICE*) override { return true; }
    void Start(dsSTRID preset) override { gCalls.push_back(m_tag + "start " + preset.GetStr()); }
    void Stop(dsSTRID preset) override { gCalls.push_back(m_tag + "stop " + preset.GetStr()); }
    void StopAll() override { gCalls.push_back(m_tag + "stop all"); }
    void Update(float) override {}

private:
    std::string m_tag;
};

class PAD final : public inpDEVICE {
public:
    bool GetKeyName(int, char16_t* text) const override
    {
        text[0] = 0;
        return false;
    }
    using inpDEVICE::AdoptForceFeedback;
};

class PlrInput : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        sslUserMng::Create();
        cfgResetUserConfigs();
        gCalls.clear();
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterFireableProps());
        ASSERT_TRUE(inpRegisterInputActions());
        // Full sensitivity, so the curves show as they stand (the built-in
        // configuration gives 0.98).
        ASSERT_TRUE(cfgSetVar(0, "Controls.LookSensitivity", dsDATA::FromFloat(1.0f)));
        ASSERT_TRUE(cfgSetVar(0, "Controls.LookSensitivityPC", dsDATA::FromFloat(1.0f)));
        gsFRAME_STATE::SetFrameTime(0.1f);
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        gsFRAME_STATE::SetFrameTime(0.0f);
        cfgResetUserConfigs();
        sslUserMng::Destroy();
        m_descs.clear();
        inpUnregisterInputActions();
        EntityTest::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
        osSetThreadIndex(-1);
    }

    static psSECTION Parse(const char* text)
    {
        return psLOADER::Get()->ParseText(dsSTRING(text), "x", "", "mem").GetSectionDef("d");
    }
    // An input on a new entity with a description read from the text (a
    // section "d"), initialised, with a context of the commands bound.
    plrINPUT* Input(const char* text = "d {\n}\n", const char* entityName = "player_1")
    {
        entENTITY* entity = StartEntity("entity", entityName);
        auto* input = dynamic_cast<plrINPUT*>(propCreateObject(propGetBrand()->FindDesc("plr_input")));
        EXPECT_NE(input, nullptr);
        if (!input)
            return nullptr;
        dsREF_PTR<plrINPUT_DESC> desc(new plrINPUT_DESC());
        desc->ReadParams(Parse(text), "test");
        m_descs.push_back(desc);
        input->SetDesc(desc.Get());
        entity->GetContainer()->AppendPlain(input);
        input->Attach(entity, propCREATE_CONTEXT());
        EXPECT_TRUE(input->Init());
        gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
        for (const char* name : {"look_up", "look_down", "rotate_left", "rotate_right", "move_forward", "move_backward",
                                 "move_left", "move_right", "jump"})
            context->AddCmd(dsSTRID(name));
        input->SetContext(context);
        return input;
    }
    static void Set(plrINPUT* input, const char* name, float value, uint32_t state = gsiCMD_ON)
    {
        gsiCOMMAND* command = input->GetContext()->GetCmd(dsSTRID(name));
        ASSERT_NE(command, nullptr) << name;
        command->value = value;
        command->state = value != 0.0f ? state : 0u;
    }
    // One frame's look: the horizontal delta per second.
    static float TurnRate(plrINPUT* input)
    {
        input->ReadLook();
        return input->GetLookDelta().y / gsFRAME_STATE::GetFrameTime();
    }

    std::vector<dsREF_PTR<plrINPUT_DESC>> m_descs;
    bool m_ownEvents = false;
};

TEST_F(PlrInput, TheDefaultCurvesTurnByTheDeflection)
{
    plrINPUT* input = Input();
    ASSERT_NE(input, nullptr);
    struct CASE {
        float left, right, down, up;
        float yaw, pitch;   // per second
    };
    const CASE cases[] = {
        {1.0f, 0.0f, 0.0f, 0.0f, 105.0f, 0.0f},
        {0.965f, 0.0f, 0.0f, 0.0f, 70.0f, 0.0f},
        {0.5f, 0.0f, 0.0f, 0.0f, 36.27f, 0.0f},
        {0.0f, 0.5f, 0.0f, 0.0f, -36.27f, 0.0f},
        // The total deflection changes nothing on the default power curve.
        {0.5f, 0.0f, 1.0f, 0.0f, 36.27f, 90.0f},
        {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, -45.0f},
        // Both vertical commands at once cancel.
        {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const CASE& c : cases) {
        Set(input, "rotate_left", c.left);
        Set(input, "rotate_right", c.right);
        Set(input, "look_down", c.down);
        Set(input, "look_up", c.up);
        input->ReadLook();
        EXPECT_NEAR(input->GetLookDelta().y, c.yaw * 0.1f, 0.01f) << c.left << " " << c.right;
        EXPECT_NEAR(input->GetLookDelta().x, c.pitch * 0.1f, 0.01f) << c.down << " " << c.up;
        input->PostUpdate();
        EXPECT_EQ(input->GetLookDelta().y, 0.0f);
    }
}

TEST_F(PlrInput, TheDescriptionReadsCurvesActionsAndAcceleration)
{
    // The actions go with "clearInputCtrl"; the curves come from the text.
    plrINPUT* cleared = Input("d {\n input_ctrl {\n  a_jump { cmdNameList = [\"jump\"] }\n }\n"
                              " clearInputCtrl = true\n"
                              " gamepadSensSplineHor = \"0;0|1;200\"\n"
                              " gamepadSpeedKoefByTotalPower = \"0;0.5|1;0.5\"\n"
                              " accelSettingsHor {\n }\n}\n");
    ASSERT_NE(cleared, nullptr);
    ASSERT_NE(cleared->GetActionList(), nullptr);
    EXPECT_EQ(cleared->GetActionList()->Count(), 0);
    const plrINPUT_DESC& desc = *m_descs.back();
    EXPECT_EQ(desc.accel.timeBeforeAccel, 0.0f);
    EXPECT_EQ(desc.accel.accelValue, 0.0f);
    EXPECT_EQ(desc.accel.maxKoefValue, 0.0f);
    EXPECT_EQ(desc.accel.accelTriggerValue, 0.0f);
    EXPECT_EQ(desc.accel.accelRelaxTime, 0.0f);
    Set(cleared, "rotate_left", 0.5f);
    EXPECT_NEAR(TurnRate(cleared), 0.5f * 100.0f, 0.01f);
    // An empty acceleration section: any deflection is pushed, the factor
    // grows by 0.
    for (int i = 0; i < 5; ++i)
        cleared->ReadLook();
    EXPECT_EQ(cleared->GetAccelFactor(), 0.0f);

    plrINPUT* kept = Input("d {\n input_ctrl {\n  a_jump { cmdNameList = [\"jump\"] }\n }\n}\n", "player_2");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->GetActionList(), nullptr);
    EXPECT_EQ(kept->GetActionList()->Count(), 1);
}

// The input reads its description whether it is exactly plrINPUT_DESC or
// of a class made from it; one of another class leaves the default curves.
TEST_F(PlrInput, ADescriptionOfADerivedClassIsReadAndOneOfAnotherClassIsNot)
{
    struct DERIVED_DESC : plrINPUT_DESC {};
    const char* text = "d {\n gamepadSensSplineHor = \"0;0|1;200\"\n"
                       " gamepadSpeedKoefByTotalPower = \"0;0.5|1;0.5\"\n}\n";
    plrINPUT* input = Input(text);
    ASSERT_NE(input, nullptr);
    dsREF_PTR<DERIVED_DESC> derived(new DERIVED_DESC());
    derived->ReadParams(Parse(text), "test");
    const dsREF_PTR<propDESC> other(new propDESC());
    Set(input, "rotate_left", 0.5f);
    const struct {
        propDESC* desc;
        float rate;
    } cases[] = {{m_descs.back().Get(), 50.0f}, {derived.Get(), 50.0f}, {other.Get(), 36.27f}};
    for (const auto& c : cases) {
        input->SetDesc(c.desc);
        EXPECT_NEAR(TurnRate(input), c.rate, 0.01f) << c.rate;
        input->PostUpdate();
    }
}

TEST_F(PlrInput, TheHorizontalAccelerationGrowsAfterItsDelayAndRelaxes)
{
    plrINPUT* input = Input("d {\n accelSettingsHor {\n  timeBeforeAccel = 0.45\n  accelValue = 2\n"
                            "  maxKoefValue = 1\n  accelTriggerValue = 0.9\n  accelRelaxTime = 0.25\n }\n}\n");
    ASSERT_NE(input, nullptr);
    Set(input, "rotate_left", 1.0f);
    // The factor after each frame; each frame's delta uses the one before.
    const float factors[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    float before = 0.0f;
    for (int frame = 0; frame < 10; ++frame) {
        input->ReadLook();
        EXPECT_NEAR(input->GetLookDelta().y, 10.5f * (1.0f + before), 1e-3f) << frame;
        EXPECT_NEAR(input->GetAccelFactor(), factors[frame], 1e-4f) << frame;
        before = input->GetAccelFactor();
    }
    // Released: a deflection equal to the trigger (as the text reads "0.9",
    // a little above the float nearest 0.9) counts as released; the factor
    // drops in the third frame below it.
    Set(input, "rotate_left", m_descs.back()->accel.accelTriggerValue);
    input->ReadLook();
    EXPECT_NEAR(input->GetAccelFactor(), 1.0f, 1e-4f);
    input->ReadLook();
    EXPECT_NEAR(input->GetAccelFactor(), 1.0f, 1e-4f);
    input->ReadLook();
    EXPECT_EQ(input->GetAccelFactor(), 0.0f);
}

// The stick counts as pushed only beyond the trigger: a deflection equal
// to it counts as released, either way.
TEST_F(PlrInput, ADeflectionAtTheTriggerCountsAsReleased)
{
    // No delay, no relaxing: one frame pushed grows the factor by 0.1, one
    // released drops it.
    plrINPUT* input = Input("d {\n accelSettingsHor {\n  timeBeforeAccel = 0\n  accelValue = 1\n"
                            "  maxKoefValue = 10\n  accelTriggerValue = 0.5\n  accelRelaxTime = 0\n }\n}\n");
    ASSERT_NE(input, nullptr);
    const struct {
        const char* command;
        float deflection;
        bool pushed;
    } cases[] = {
        {"rotate_left", 0.5f, false},  {"rotate_right", 0.5f, false}, {"rotate_left", 0.51f, true},
        {"rotate_right", 0.51f, true}, {"rotate_left", 0.49f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.deflection));
        Set(input, "rotate_left", 0.0f);
        Set(input, "rotate_right", 0.0f);
        input->ReadLook();
        ASSERT_EQ(input->GetAccelFactor(), 0.0f);
        Set(input, c.command, c.deflection);
        input->ReadLook();
        EXPECT_NEAR(input->GetAccelFactor(), c.pushed ? 0.1f : 0.0f, 1e-6f);
    }
}

// While the body sprints the acceleration stands still: its factor and
// its timers keep their values, pushed or released, and go on from them
// after the sprint.
TEST_F(PlrInput, TheAccelerationStandsStillWhileSprinting)
{
    plrINPUT* input = Input("d {\n accelSettingsHor {\n  timeBeforeAccel = 0.15\n  accelValue = 2\n"
                            "  maxKoefValue = 1\n  accelTriggerValue = 0.5\n  accelRelaxTime = 0.15\n }\n}\n");
    ASSERT_NE(input, nullptr);
    plr_test::REPORTED_FLAGS reported = plr_test::AddReportedFlags(input->GetOwner());
    ASSERT_NE(reported.processor, nullptr);
    const struct {
        bool sprinting;
        float deflection;
        float factor;   // after the frame
    } frames[] = {
        {false, 1.0f, 0.0f},
        {false, 1.0f, 0.2f},
        {false, 1.0f, 0.4f},
        // Pushed or released, the sprint keeps the factor ...
        {true, 1.0f, 0.4f},
        {true, 1.0f, 0.4f},
        {true, 0.0f, 0.4f},
        {true, 0.0f, 0.4f},
        {true, 0.0f, 0.4f},
        // ... and the time pushed before it: the factor grows at once after it.
        {false, 1.0f, 0.6f},
    };
    int frame = 0;
    for (const auto& f : frames) {
        reported.Report(f.sprinting ? std::vector<const char*>{"loco_sprint"} : std::vector<const char*>{});
        Set(input, "rotate_left", f.deflection);
        input->ReadLook();
        EXPECT_NEAR(input->GetAccelFactor(), f.factor, 1e-5f) << "frame " << frame++;
    }
}

TEST_F(PlrInput, MouseModeIgnoresTheFrameTimeAndTheCurves)
{
    plrINPUT* input = Input("d {\n accelSettingsHor {\n  accelValue = 5\n  maxKoefValue = 1\n }\n}\n");
    ASSERT_NE(input, nullptr);
    input->SetMouseAndKeyboard(true);
    Set(input, "rotate_left", 0.3f);
    Set(input, "look_up", 0.2f);
    for (float dt : {0.01f, 0.1f, 0.5f}) {
        gsFRAME_STATE::SetFrameTime(dt);
        input->ReadLook();
        EXPECT_NEAR(input->GetLookDelta().y, 3.0f, 1e-5f) << dt;
        EXPECT_NEAR(input->GetLookDelta().x, -2.0f, 1e-5f) << dt;
    }
    EXPECT_EQ(input->GetAccelFactor(), 0.0f);
}

TEST_F(PlrInput, TheControlOptionsFollowTheirUsersConfiguration)
{
    cfgResetUserConfigs();
    plrINPUT* input = Input();
    ASSERT_NE(input, nullptr);
    // The built-in configuration: no inversion, 0.98.
    EXPECT_FALSE(input->IsInvertLook());
    EXPECT_NEAR(input->GetLookSensitivity(), 0.98f, 1e-6f);
    EXPECT_NEAR(input->GetLookSensitivityPC(), 0.98f, 1e-6f);

    ASSERT_TRUE(cfgSetVar(0, "Controls.InvertLook", dsDATA::FromBool(true)));
    EXPECT_TRUE(input->IsInvertLook());
    Set(input, "look_down", 1.0f);
    input->ReadLook();
    EXPECT_NEAR(input->GetLookDelta().x, -9.0f * 0.98f, 1e-3f);

    // Another user's change, and a section that is not exactly "Controls",
    // read nothing.
    ASSERT_TRUE(cfgSetVar(1, "Controls.LookSensitivity", dsDATA::FromFloat(0.5f)));
    EXPECT_NEAR(input->GetLookSensitivity(), 0.98f, 1e-6f);
    apCONFIG* config = cfgGetUserConfig(0);
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(cfgSetVar(0, "controls.LookSensitivity", dsDATA::FromFloat(0.5f)));
    EXPECT_NEAR(input->GetLookSensitivity(), 0.98f, 1e-6f);

    // A sensitivity that is not finite or below 0 reads as 1.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -2.0f}) {
        ASSERT_TRUE(cfgSetVar(0, "Controls.LookSensitivityPC", dsDATA::FromFloat(bad)));
        EXPECT_EQ(input->GetLookSensitivityPC(), 1.0f) << bad;
    }
    ASSERT_TRUE(cfgSetVar(0, "Controls.LookSensitivity", dsDATA::FromFloat(0.5f)));
    EXPECT_EQ(input->GetLookSensitivity(), 0.5f);
}

// The second local player has no user while the secondary index is -1: it
// reads no options, not those of the global configuration (user -1), and
// no change of that configuration reaches it.
TEST_F(PlrInput, APlayerWithoutAUserReadsNoOptions)
{
    const bool ownConfig = !apConfigGetGlobal();
    if (ownConfig) {
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg", true));
    }
    ASSERT_TRUE(cfgSetVar(-1, "Controls.InvertLook", dsDATA::FromBool(true)));
    ASSERT_TRUE(cfgSetVar(-1, "Controls.LookSensitivity", dsDATA::FromFloat(0.25f)));
    plrINPUT* first = Input("d {\n}\n", "player_1");
    plrINPUT* second = Input("d {\n}\n", "player_2");
    ASSERT_TRUE(first && second);
    for (plrINPUT* input : {first, second})
        ASSERT_GE(gsGetPlayerList().AddEntity(input->GetOwner(), sslOBJ_REF(), true), 0);
    ASSERT_TRUE(second->Init());
    EXPECT_EQ(plrINPUT::UserIndexOf(first->GetOwner()), 0);
    EXPECT_EQ(plrINPUT::UserIndexOf(second->GetOwner()), -1);
    EXPECT_FALSE(second->IsInvertLook());
    EXPECT_EQ(second->GetLookSensitivity(), 1.0f);
    ASSERT_TRUE(cfgSetVar(-1, "Controls.LookSensitivity", dsDATA::FromFloat(0.5f)));
    dsEVENT_MGR::ProcessEvents();
    EXPECT_EQ(second->GetLookSensitivity(), 1.0f);
    if (ownConfig)
        apConfigDestroyGlobal();
}

// Mouse mode inverts the vertical look by "Controls.InvertLookPC", the
// pad by "Controls.InvertLook": neither flag reaches the other device.
TEST_F(PlrInput, EachDeviceInvertsByItsOwnOption)
{
    plrINPUT* input = Input();
    ASSERT_NE(input, nullptr);
    const struct {
        bool mouse;
        bool invertPad;
        bool invertMouse;
        float vertical;   // for a full "look_down" (the pad over a frame of 0.1 s)
    } cases[] = {
        {true, false, false, 10.0f}, {true, true, false, 10.0f}, {true, false, true, -10.0f},
        {false, false, false, 9.0f}, {false, false, true, 9.0f}, {false, true, false, -9.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mouse ? "mouse" : "pad") + (c.invertPad ? ", InvertLook" : "") +
                     (c.invertMouse ? ", InvertLookPC" : ""));
        ASSERT_TRUE(cfgSetVar(0, "Controls.InvertLook", dsDATA::FromBool(c.invertPad)));
        ASSERT_TRUE(cfgSetVar(0, "Controls.InvertLookPC", dsDATA::FromBool(c.invertMouse)));
        input->SetMouseAndKeyboard(c.mouse);
        Set(input, "look_down", 1.0f);
        input->ReadLook();
        EXPECT_NEAR(input->GetLookDelta().x, c.vertical, 1e-4f);
    }
}

TEST_F(PlrInput, EveryInputAgesTheAimCaches)
{
    plrINPUT* first = Input("d {\n}\n", "player_1");
    plrINPUT* second = Input("d {\n}\n", "player_2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    entENTITY* target = StartEntity("entity", "target");
    wsAIM_VISIBILITY_CACHE& cache = wsAIM_VISIBILITY_CACHE::ForPlayer(0);
    cache.Clear();
    cache.Store(target, true);
    first->Update();
    second->Update();
    ASSERT_NE(cache.Find(target), nullptr);
    EXPECT_NEAR(cache.Find(target)->age, 0.2f, 1e-6f);
    cache.Clear();
    wsAIM_VISIBILITY_CACHE::ForPlayer(1).Clear();
}

TEST_F(PlrInput, NoContextGivesZerosAndFalseEdges)
{
    plrINPUT* input = Input();
    ASSERT_NE(input, nullptr);
    input->SetContext(gsiCONTEXT::REF());
    input->Update();
    input->ReadLook();
    EXPECT_EQ(input->GetLookDelta().x, 0.0f);
    EXPECT_EQ(input->GetLookDelta().y, 0.0f);
    EXPECT_EQ(input->GetMoveVector().z, 0.0f);
    EXPECT_FALSE(input->IsJustOn("jump"));
    input->SetVibration(dsSTRING("fx"), 1.0f, 1.0f, 1.0f);
    input->StopVibrationAll();
    EXPECT_TRUE(gCalls.empty());
}

// The simple camera rotation turns the input's own look (mouse mode: 10
// degrees a frame for each unit of input), its pitch held within 89 either
// way and its yaw wrapped; the look direction follows the angles.
TEST_F(PlrInput, TheSimpleRotationTurnsTheLookDirection)
{
    const float kDeg = 3.14159265f / 180.0f;
    struct CASE {
        const char* command;
        float value;
        int frames;
        float pitch;
        float yaw;
    };
    const CASE cases[] = {
        {"rotate_left", 0.0f, 1, 0.0f, 0.0f},       // no input: straight ahead
        {"rotate_left", 0.9f, 1, 0.0f, 9.0f},       // turns left
        {"rotate_right", 1.0f, 20, 0.0f, 160.0f},   // -200 wraps round
        {"look_up", 1.0f, 10, 89.0f, 0.0f},         // held at the limit
        {"look_down", 1.0f, 10, -89.0f, 0.0f},      // either way
        {"look_down", 0.25f, 1, -2.5f, 0.0f},
    };
    int n = 0;
    for (const CASE& c : cases) {
        plrINPUT* input = Input("d {\n}\n", ("player_" + std::to_string(++n)).c_str());
        ASSERT_NE(input, nullptr);
        input->SetMouseAndKeyboard(true);
        Set(input, c.command, c.value);
        for (int i = 0; i < c.frames; ++i)
            input->RotateCameraSimple();
        EXPECT_NEAR(input->GetSimplePitch(), c.pitch, 1e-4f) << c.command << " " << c.frames;
        EXPECT_NEAR(input->GetSimpleYaw(), c.yaw, 1e-4f) << c.command << " " << c.frames;
        // Pitch positive looks down, yaw positive turns toward +x.
        const m3dV look = input->GetLookDirection();
        const float p = c.pitch * kDeg;
        const float y = c.yaw * kDeg;
        EXPECT_NEAR(look.x, std::sin(y) * std::cos(p), 1e-4f) << c.command;
        EXPECT_NEAR(look.y, -std::sin(p), 1e-4f) << c.command;
        EXPECT_NEAR(look.z, std::cos(y) * std::cos(p), 1e-4f) << c.command;
    }
}

// The player camera's look direction is its owner's input's; an owner
// without an input gives none.
TEST_F(PlrInput, TheCamerasLookDirectionIsItsOwnersInputs)
{
    auto camera_of = [](entENTITY* entity) {
        auto* camera = dynamic_cast<plrCAMERA_BASE*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        EXPECT_NE(camera, nullptr);
        if (camera) {
            entity->GetContainer()->AppendPlain(camera);
            camera->Attach(entity, propCREATE_CONTEXT());
        }
        return camera;
    };
    plrINPUT* input = Input();
    ASSERT_NE(input, nullptr);
    input->SetMouseAndKeyboard(true);
    Set(input, "rotate_left", 3.0f);
    input->RotateCameraSimple();
    auto* owner = dynamic_cast<entENTITY*>(input->GetOwner());
    ASSERT_NE(owner, nullptr);
    plrCAMERA_BASE* camera = camera_of(owner);
    ASSERT_NE(camera, nullptr);
    m3dV look;
    ASSERT_TRUE(camera->GetLookDirection(look));
    EXPECT_NEAR(look.x, 0.5f, 1e-4f);
    EXPECT_NEAR(look.z, std::sqrt(0.75f), 1e-4f);

    plrCAMERA_BASE* alone = camera_of(StartEntity("entity", "no_input"));
    ASSERT_NE(alone, nullptr);
    EXPECT_FALSE(alone->GetLookDirection(look));
}

TEST_F(PlrInput, VibrationRequestsCarryTheDurationInMilliseconds)
{
    struct CASE {
        float duration;
        int32_t milliseconds;
    };
    const CASE cases[] = {{-1.0f, -1},
                          {-0.5f, -1},
                          {0.0f, 0},
                          {0.0015f, 1},
                          {2.5f, 2500},
                          {1e12f, 2147483647},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const CASE& c : cases) {
        const gsiVIBRATION_REQUEST request = plrINPUT::VibrationRequest(dsSTRING("fx"), 0.5f, 0.8f, c.duration);
        EXPECT_EQ(request.duration, c.milliseconds) << c.duration;
        EXPECT_EQ(request.flags, 5);
        EXPECT_EQ(request.lowStrength, 0.5f);
        EXPECT_EQ(request.highStrength, 0.8f);
        EXPECT_STREQ(request.name.CStr(), "fx");
    }
}

TEST_F(PlrInput, VibrationFollowsTheOptionAndEdgesLastOneFrame)
{
    plrINPUT* input = Input();
    ASSERT_NE(input, nullptr);
    PAD pad;
    pad.AdoptForceFeedback(new RECORDING_FEEDBACK());
    input->GetContext()->GetVibration().AddDevice(&pad);
    // The built-in configuration vibrates.
    input->ReadControlOptions();
    input->StartVibration(dsSTRID("hit"));
    ASSERT_TRUE(cfgSetVar(0, "Controls.JoyVibration", dsDATA::FromBool(false)));
    input->StartVibration(dsSTRID("hit"));
    input->StopVibration(dsSTRID("hit"));
    input->StopVibrationAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"start hit", "stop hit", "stop all"}));

    Set(input, "jump", 1.0f, gsiCMD_ON | gsiCMD_JUST_ON);
    EXPECT_TRUE(input->IsJustOn("jump"));
    Set(input, "jump", 1.0f, gsiCMD_ON);
    EXPECT_FALSE(input->IsJustOn("jump"));
    EXPECT_FALSE(input->IsJustOn("never_interned_command_name"));
    input->Term();
    input->GetContext()->GetVibration().ClearDevices();
}

TEST_F(PlrInput, EachPlayerVibratesItsOwnPad)
{
    plrINPUT* first = Input("d {\n}\n", "player_1");
    plrINPUT* second = Input("d {\n}\n", "player_2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PAD pads[2];
    plrINPUT* inputs[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        pads[i].AdoptForceFeedback(new RECORDING_FEEDBACK(i == 0 ? "1: " : "2: "));
        inputs[i]->GetContext()->GetVibration().AddDevice(&pads[i]);
        inputs[i]->GetContext()->GetVibration().Enable(true);
    }
    second->StartVibration(dsSTRID("hit"));
    first->StopVibrationAll();
    second->StopVibration(dsSTRID("hit"));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"2: start hit", "1: stop all", "2: stop hit"}));
    for (plrINPUT* input : inputs)
        input->GetContext()->GetVibration().ClearDevices();
}

}   // namespace plr_input_test
