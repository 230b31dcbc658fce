// The camera-effect, turn and distance triggers: the depth of field follows
// the cursor only on a dynamic preset and by steps of 0.1, the vignette
// reaches both camera slots, the turns ask the camera for a yaw correction
// outside the accuracy, and the distance stages fire once a step.
#include "engine/player/plr_cam_triggers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_action.h"
#include "engine/fsm/use_processor.h"
#include "engine/fx/cam_dof.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_controllers.h"
#include "engine/player/plr_ctrl_keys.h"
#include "engine/player/plr_cursor.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ent_entity_test_support.h"

namespace plr_cam_triggers_test {

// The event manager calls a plain function with no link to the fixture, so the count lives at file
// level and SetUp puts it back to zero.
int gStages = 0;
void OnStage(const dsEVENT* /*event*/) { ++gStages; }

// Fixture that gives the triggers what they read at run time: a player with a camera and a cursor,
// and a context whose keys lead to them. Trigger() builds one from text, and the test runs it with
// Execute(m_context) and looks at the camera, the depth of field or the post-processing.
class PlrCamTriggers : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(dsEVENT_MGR::Create());
        // The subscription belongs to the event manager just created and goes with it in TearDown,
        // so it is made anew for each test.
        ASSERT_TRUE(
            dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::RegisterEventByText("DistanceStagePassed"), OnStage, 0));
        gStages = 0;
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(useRegisterActionBase());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterControllers());
        gsClearCameras();
        gsGetCamera(gsAddCamera());
        gsrGetPostProc().Reset();
        gsGetDof().Reset();

        m_player = StartEntity("entity", "player_1");
        ASSERT_NE(m_player, nullptr);
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        m_cameraDesc = new plrCAMERA_DESC();
        // An empty section is read, so the camera runs on the defaults of its description.
        m_cameraDesc->ReadParams(psLOADER::Get()->ParseText(dsSTRING("c {\n}\n"), "x", "", "mem").GetSectionDef("c"),
                                 "test");
        m_camera->SetDesc(m_cameraDesc.Get());
        m_player->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_player, propCREATE_CONTEXT());
        ASSERT_TRUE(m_camera->Init());
        m_cursor = new plrCURSOR();
        m_player->GetContainer()->AppendPlain(m_cursor);

        // The context holds addresses, not copies: a test can change m_user.direction between two
        // runs of a trigger and read m_accum after one. The members must therefore outlive the
        // context's use.
        m_user.owner = m_player;
        m_context.SetValue(gCtrlKeyUser, &m_user);
        m_context.SetValue(gCtrlKeyEntUser, m_player);
        m_context.SetValue(gPlrKeyCamera, m_camera);
        m_context.SetValue(gCtrlKeyAccumDist, &m_accum);
    }
    void TearDown() override
    {
        gsrGetPostProc().Reset();
        gsGetDof().Reset();
        gsClearCameras();
        dsEVENT_MGR::Destroy();
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        osSetThreadIndex(-1);
    }
    template <class DESC>
    dsREF_PTR<DESC> Trigger(const std::string& text)
    {
        const psSECTION root = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "root", "", "test.ps");
        psSECTION section;
        // The first value under the root is the trigger itself. Its key, such as "f" or "t", is
        // just the section's name; the class comes from the "type" field inside.
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), section)) << text;
        dsREF_PTR<ctrlDESC> desc = ctrlCreateTrigger(section.GetName(), section, "test", nullptr);
        // The result is null when nothing was created or when it is not of the class asked for, so
        // tests check it before use. The returned reference keeps the trigger alive after the
        // local one goes.
        return dsREF_PTR<DESC>(dynamic_cast<DESC*>(desc.Get()));
    }

    entENTITY* m_player = nullptr;
    plrCAMERA* m_camera = nullptr;
    plrCURSOR* m_cursor = nullptr;
    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
    useUSER m_user;
    ctrlCONTEXT m_context;
    float m_accum = 0.0f;
};

TEST_F(PlrCamTriggers, EverySixIsRegisteredUnderTheTriggerBase)
{
    for (const char* name :
         {"set_dynamic_dof_focus", "dynamic_dof", "vignette_effect", "turn_around", "turn_180", "calc_dist"}) {
        const BRAND_ENTRY* entry = ctrlGetTriggerBrand()->FindDesc(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_STREQ(entry->parent->name.CStr(), "base") << name;
    }
}

TEST_F(PlrCamTriggers, TheFocusFollowsTheCursorOnlyOnADynamicPresetAndBySteps)
{
    gsDOF_PRESETS presets;
    presets.Read(psLOADER::Get()
                     ->ParseText(dsSTRING("d { default {\n"
                                          "  ingame { near = 1\n focus = 5\n far = 50 }\n"
                                          "  aim_dof { near = 1\n focus = 5\n far = 50\n isDynamic = true }\n"
                                          "} }\n"),
                                 "x", "", "mem")
                     .GetSectionDef("d"));
    gsGetDof().SetPresets(&presets);
    // The states are rebuilt after the presets are set, so state 0 starts from "ingame" with its
    // focus of 5.
    gsGetDof().RebuildDofStates(1);
    // Both helpers fetch the state anew at each call, so they see the change a trigger made just
    // before.
    const auto target = [] { return gsGetDof().GetState(0).target; };
    const auto dynamic = [] { return (gsGetDof().GetState(0).flags & gsDOF_SETTINGS::FLAG_DYNAMIC) != 0; };

    // "ingame" is static: a focus changes nothing.
    auto focus = Trigger<plrTRIG_SET_DYNAMIC_DOF_FOCUS>("f { type = \"set_dynamic_dof_focus\" }");
    ASSERT_NE(focus.Get(), nullptr);
    EXPECT_TRUE(focus->Execute(m_context));
    EXPECT_FLOAT_EQ(target(), 5.0f);

    auto on =
        Trigger<plrTRIG_DYNAMIC_DOF>("d { type = \"dynamic_dof\"\n onDynamicDof = true\n dofName = \"aim_dof\" }");
    ASSERT_NE(on.Get(), nullptr);
    EXPECT_TRUE(on->Execute(m_context));
    ASSERT_TRUE(dynamic());

    // Without a hit: far away.
    EXPECT_TRUE(focus->Execute(m_context));
    EXPECT_FLOAT_EQ(target(), 2000000.0f);

    // Changes below a tenth are ignored.
    struct STEP {
        float focus;
        float target;
    };
    // Each value is compared with the target in force, not with the last one asked for. From 10,
    // 10.05 is 0.05 away and dropped; 10.25 is 0.25 away and taken; 10.2 is then 0.05 from 10.25
    // and dropped again.
    for (const STEP& step :
         {STEP{10.0f, 10.0f}, STEP{10.05f, 10.0f}, STEP{10.25f, 10.25f}, STEP{10.2f, 10.25f}, STEP{9.0f, 9.0f}}) {
        gsGetDof().SetDofFocusTarget(step.focus, 0);
        EXPECT_FLOAT_EQ(target(), step.target) << step.focus;
    }

    // Off: "ingame" again, and the cursor's hit is forgotten.
    entHIT_INFO hit;
    hit.SetPoint({0.0f, 0.0f, 10.0f});
    // The cursor gets a hit first, so that the check below shows it being cleared and not merely
    // missing from the start.
    m_cursor->SetAimHit(hit);
    // With "onDynamicDof" left out the trigger switches the effect off.
    auto off = Trigger<plrTRIG_DYNAMIC_DOF>("d { type = \"dynamic_dof\" }");
    EXPECT_TRUE(off->Execute(m_context));
    EXPECT_FALSE(dynamic());
    EXPECT_FALSE(m_cursor->GetAimHit().IsValid());
}

TEST_F(PlrCamTriggers, TheVignetteReachesBothSlots)
{
    // The five numbers all differ, so a field read or sent in place of another would show up in
    // the comparison.
    auto vignette = Trigger<plrTRIG_VIGNETTE>("v { type = \"vignette_effect\"\n enable = true\n transitionTime = 0.5\n"
                                              " fadeSize = 1.25\n fade = 0.3\n blurSize = 2.5\n blur = 0.75 }");
    ASSERT_NE(vignette.Get(), nullptr);
    EXPECT_TRUE(vignette->Execute(m_context));
    for (int32_t slot = 0; slot < 2; ++slot) {
        gsrPP_VIGNETTE_PARAMS sent;
        ASSERT_TRUE(gsrGetPostProc().GetRecord(slot, sent));
        EXPECT_TRUE(sent.enable) << slot;
        EXPECT_FLOAT_EQ(sent.transTime, 0.5f);
        EXPECT_FLOAT_EQ(sent.fadeSize, 1.25f);
        EXPECT_FLOAT_EQ(sent.fade, 0.3f);
        EXPECT_FLOAT_EQ(sent.blurSize, 2.5f);
        EXPECT_FLOAT_EQ(sent.blur, 0.75f);
    }
}

TEST_F(PlrCamTriggers, ATurnIsAskedOnlyOutsideTheAccuracy)
{
    plrTRIG_TURN_AROUND turn;
    turn.angleAcc = 10.0f;
    turn.angleDir = 0.0f;
    struct CASE {
        float angle;
        bool exact;
        float turn;
    };
    // Inside the accuracy the turn is zero, with the limit itself included, as -10 shows. Outside
    // it an exact turn takes the whole angle, while the other kind stops at the edge: 25 - 10 = 15
    // and -25 + 10 = -15. Angles are first brought to the shorter way round, so 190 becomes -170.
    const CASE cases[] = {{25.0f, false, 15.0f}, {25.0f, true, 25.0f}, {-25.0f, false, -15.0f},
                          {8.0f, false, 0.0f},   {-10.0f, true, 0.0f}, {190.0f, true, -170.0f}};
    for (const CASE& c : cases) {
        turn.isExact = c.exact;
        EXPECT_FLOAT_EQ(turn.TurnFor(c.angle), c.turn) << c.angle << (c.exact ? " exact" : "");
    }

    // Through the camera: the input 25 degrees off the camera's forward.
    ASSERT_NE(m_camera->GetRenderCamera(), nullptr);
    const m3dV view = m_camera->GetRenderCamera()->GetDirection();
    // The height is dropped because the turn is a matter of yaw. The length check below makes sure
    // enough of the vector is left to normalise.
    const m3dV forward = {view.x, 0.0f, view.z};
    ASSERT_GT(forward.Length(), 0.5f);
    auto around = Trigger<plrTRIG_TURN_AROUND>("t { type = \"turn_around\"\n angleAcc = 10\n angleDir = 0\n"
                                               " isExact = false }");
    ASSERT_NE(around.Get(), nullptr);
    // The user's direction is still unset here; it gets a value only further down.
    EXPECT_FALSE(around->Execute(m_context)) << "no input";
    const float radians = 25.0f / 57.295776f;
    m3dV f = forward;
    f.Normalize();
    // The level forward is turned by 25 degrees about the vertical axis. For a forward of (0, 0,
    // 1) this gives about (0.42, 0, 0.91).
    m_user.direction = {f.x * std::cos(radians) + f.z * std::sin(radians), 0.0f,
                        -f.x * std::sin(radians) + f.z * std::cos(radians)};
    const float before = m_camera->targetYaw;
    EXPECT_TRUE(around->Execute(m_context));
    // The input is 25 degrees off and the accuracy is 10, so the camera is asked for the remaining
    // 15. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(m_camera->targetYaw - before), 15.0f, 0.01f);

    // Within the accuracy: nothing, and true.
    around->angleAcc = 30.0f;
    // The target is set back to the present yaw and remembered, so an exact comparison shows that
    // the trigger wrote nothing: 25 degrees lie within the new accuracy of 30.
    const float kept = m_camera->targetYaw = m_camera->yaw;
    EXPECT_TRUE(around->Execute(m_context));
    EXPECT_EQ(m_camera->targetYaw, kept);

    auto back = Trigger<plrTRIG_TURN_180>("b { type = \"turn_180\" }");
    EXPECT_TRUE(back->Execute(m_context));
    EXPECT_FLOAT_EQ(m_camera->targetYaw, m_camera->yaw + 180.0f);
}

TEST_F(PlrCamTriggers, TheDistanceFiresOnceAStepAndKeepsTheRest)
{
    auto calc = Trigger<plrTRIG_CALC_DIST>("c { type = \"calc_dist\"\n distFireEvent = 1 }");
    ASSERT_NE(calc.Get(), nullptr);
    float accum = 0.0f;
    // One call fires at most one event, even when the distance covers more steps. 2.5 with a step
    // of 1 fires once and leaves 1.5; the next call adds nothing, fires for the rest and leaves
    // 0.5.
    EXPECT_EQ(calc->Accumulate(m_player, 2.5f, accum), 1);
    EXPECT_FLOAT_EQ(accum, 1.5f);
    EXPECT_EQ(gStages, 1);
    EXPECT_EQ(calc->Accumulate(m_player, 0.0f, accum), 1);
    EXPECT_FLOAT_EQ(accum, 0.5f);

    // A step of 0 or less never fires.
    for (float step : {0.0f, -1.0f}) {
        calc->distFireEvent = step;
        accum = 0.0f;
        EXPECT_EQ(calc->Accumulate(m_player, 3.0f, accum), 0) << step;
        // With such a step nothing is taken off either: the whole 3 stays in the sum.
        EXPECT_FLOAT_EQ(accum, 3.0f);
    }

    // The frame's displacement of the user's instance, into "accum_dist".
    calc->distFireEvent = 50.0f;
    m_player->GetInstance()->SetPosition({0.0f, 0.0f, 0.0f});
    // The snapshot marks where the frame began. The move from there to (3, 4, 0) has length 5, and
    // the step of 50 is far enough above it that no event takes anything off the sum.
    m_player->GetInstance()->SnapshotPosition();
    m_player->GetInstance()->SetPosition({3.0f, 4.0f, 0.0f});
    EXPECT_TRUE(calc->Execute(m_context));
    EXPECT_FLOAT_EQ(m_accum, 5.0f);
    ctrlCONTEXT empty;
    // A context without a user gives no displacement to add, and the trigger reports false.
    EXPECT_FALSE(calc->Execute(empty));
}

}   // namespace plr_cam_triggers_test
