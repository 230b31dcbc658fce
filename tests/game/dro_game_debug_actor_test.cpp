// The game debug actor, driven by a scripted input context: the zero
// gravity switch restores the manager's mode when pressed twice; the magnet
// plane changes the gravity only when the camera's ray hits something
// within 500; the grappler upgrade wraps to the first; the clock switch
// flips the frame's mode bit 2; a level start with or without "path_hint".
#include "game/app/dro_game_debug_actor.h"

#include <gtest/gtest.h>

#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_phys_world.h"
#include "engine/online/gs_player_list.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravlink/prop_grap_mng.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// Input is faked at the command level: Press marks a command in m_context as newly pressed and
// runs one frame, and the tests then read what the frame changed in the gravity manager, the
// pending frame mode, a property or an instance. Much of that state is global, so SetUp clears it
// on the way in and TearDown on the way out.
class DroGameDebugActor : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        gravity_test::StartGravityLevel(m_physics);
        // The tests use droGetGravity() without a null check, so a missing manager has to stop the
        // test here.
        ASSERT_NE(droGetGravity(), nullptr);
        ASSERT_TRUE(phystest::BuildGrid(*m_scene));
        objSetPhysWorld(&m_world);
        m_context = gsiCONTEXT::REF::Create();
        sslUserInputMng::SetDbgContext(m_context);
        ASSERT_TRUE(droRegisterDebugActor());
        ASSERT_NE(dbgGetGameDebugActor(), nullptr);
        // A second registration keeps the one actor.
        dbgGAME_DEBUG_ACTOR* first = dbgGetGameDebugActor();
        ASSERT_TRUE(dbgRegisterGameDebugActor());
        EXPECT_EQ(dbgGetGameDebugActor(), first);
        gsGetPlayerList().Clear();
        // The pending mode outlives a fixture. A bit left set would turn the first "dbg_stop_time"
        // press into a switch off and reverse both expectations of the clock test.
        gsFRAME_STATE::ClearPendingMode(dbgSTOP_TIME_MODE);
        apSetState(APP_LEVEL_RUNNING);
    }
    void TearDown() override
    {
        apClearState(APP_LEVEL_RUNNING);
        gsFRAME_STATE::ClearPendingMode(dbgSTOP_TIME_MODE);
        gsGetPlayerList().Clear();
        gsClearCameras();
        dbgRemoveGameDebugActor();
        sslUserInputMng::SetDbgContext(gsiCONTEXT::REF());
        m_context = gsiCONTEXT::REF();
        // The world is a member of this fixture, so the global pointer must be reset before the
        // fixture is destroyed.
        objSetPhysWorld(nullptr);
        iaMANAGER::Get().RemoveAll();
        iaMANAGER::Get().NextFrame();
        EntityTest::TearDown();
    }
    // One frame with the command pressed this frame.
    void Press(const char* command)
    {
        // A command is added on its first press and found again after that, so repeated presses in
        // a test act on the same command object.
        gsiCOMMAND* cmd = m_context.Get()->GetCmd(dsSTRID(command));
        if (!cmd)
            cmd = m_context.Get()->AddCmd(dsSTRID(command));
        // Both bits are set for one frame and cleared after it. Without the clearing, the plain
        // RunFrame that ends the gravity mode test would count as a third press and move the mode
        // off 3.
        cmd->state = gsiCMD_ON | gsiCMD_JUST_ON;
        RunFrame();
        cmd->state = 0;
    }
    // A camera at `at` looking along `direction`.
    static void Camera(const m3dV& at, const m3dV& direction)
    {
        // Earlier cameras go first, so the new one is the only candidate for the debug ray. The
        // assertion below leaves only this helper: a failed camera marks the test as failed but
        // the caller runs on.
        gsClearCameras();
        m3dCAMERA* camera = gsGetCamera(gsAddCamera());
        ASSERT_NE(camera, nullptr);
        camera->SetPositionV(at);
        camera->SetDirection(direction);
    }

    physSYSTEM m_physics;
    phystest::TEST_WORLD m_world;
    gsiCONTEXT::REF m_context;
};

TEST_F(DroGameDebugActor, TwoZeroGravityPressesRestoreTheMode)
{
    droGRAVITY* gravity = droGetGravity();
    for (int start : {0, 1, 3}) {
        SCOPED_TRACE(start);
        gravity->SetGravityMode(start);
        Press("switch_zero_gravity");
        // From mode 3 the first press gives 0 and the second 3 again. From mode 0 the first press
        // must give some mode other than 0, and the second returns to 0.
        EXPECT_EQ(gravity->GetMode() == 0, start != 0);
        Press("switch_zero_gravity");
        EXPECT_EQ(gravity->GetMode(), start);
    }
    // An unpressed frame changes nothing.
    RunFrame();
    // 3 is the last start value of the loop, restored by its second press.
    EXPECT_EQ(gravity->GetMode(), 3);
}

TEST_F(DroGameDebugActor, TheMagnetPlaneTakesTheSurfaceTheCameraSeesWithin500)
{
    droGRAVITY* gravity = droGetGravity();
    const m3dV before = gravity->GetDefaultDirection();
    Camera({0, 0, 0}, {0, 0, 1});
    Press("set_magnet_plane");   // nothing in the scene
    EXPECT_NEAR((gravity->GetDefaultDirection() - before).Length(), 0.0f, 1e-6f);

    // A unit cube 600 ahead is out of reach; one 10 ahead is hit on its
    // face looking back at the camera.
    objTEMPLATE* cube = phystest::CubeTemplate(*m_scene, {m3dV{0, 0, 0}});
    objINSTANCE* far = m_scene->CreateInstance(cube, nullptr);
    // The cube spans 0 to 1 on its own axes, so the half unit offsets put the ray through the
    // middle of its face, not along an edge. That leaves distance as the reason for the miss.
    far->SetPosition(m3dV{-0.5f, -0.5f, 600.0f});
    far->Show();
    far->SetGroups(1);
    m_scene->RefreshInstanceGrid();
    Press("set_magnet_plane");
    EXPECT_NEAR((gravity->GetDefaultDirection() - before).Length(), 0.0f, 1e-6f);

    objINSTANCE* near = m_scene->CreateInstance(cube, nullptr);
    near->SetPosition(m3dV{-0.5f, -0.5f, 10.0f});
    near->Show();
    near->SetGroups(1);
    m_scene->RefreshInstanceGrid();
    Press("set_magnet_plane");
    // The face at z = 10 looks back along (0, 0, -1). The new pull runs into the surface, against
    // that normal, so it is (0, 0, 1). The far cube is still in the scene and lies behind this one
    // on the same ray.
    const m3dV pull = gravity->GetDefaultDirection();
    EXPECT_NEAR(pull.z, 1.0f, 1e-4f);
    EXPECT_NEAR(pull.y, 0.0f, 1e-4f);
}

TEST_F(DroGameDebugActor, TheGrapplerUpgradeWrapsToTheFirst)
{
    ASSERT_TRUE(propRegisterGrapMng());
    entENTITY* player = StartEntity("entity", "player");
    ASSERT_NE(player, nullptr);
    psLOADER loader;
    dsREF_PTR<propGRAP_MNG_DESC> desc(new propGRAP_MNG_DESC());
    // The ids are 1 to 3 while GetUpgradeIndex counts places in the list from 0, so the default
    // "a" has id 1 and index 0.
    desc->ReadParams(loader.ParseText(dsSTRING("defaultUpgrade = \"a\"\nupgrades {\n a { idUpgrade = 1 }\n"
                                               " b { idUpgrade = 2 }\n c { idUpgrade = 3 }\n}\n"),
                                      "x", "", "mem"),
                     "test");
    auto* equipment = new propGRAP_MNG();
    equipment->SetDesc(desc.Get());
    equipment->Attach(player, propCREATE_CONTEXT{});
    player->GetContainer()->AppendPlain(equipment);
    ASSERT_TRUE(equipment->Init());
    ASSERT_EQ(equipment->GetUpgradeIndex(), 0);

    // The entity already exists and carries the property; it is only absent from the player list,
    // which shows that the command reaches its target through that list.
    Press("dbg_grappler_upgrade");   // no player yet
    EXPECT_EQ(equipment->GetUpgradeIndex(), 0);
    gsGetPlayerList().AddEntity(player, player->GetSslObj(), true);
    // With three upgrades, index 0 steps to 1, then 2, and the third press wraps to 0.
    for (int expected : {1, 2, 0}) {
        Press("dbg_grappler_upgrade");
        EXPECT_EQ(equipment->GetUpgradeIndex(), expected);
    }
}

TEST_F(DroGameDebugActor, TheClockSwitchFlipsModeBitTwo)
{
    Press("dbg_stop_time");
    // Masking with the one bit keeps other pending mode bits out of the comparison.
    EXPECT_NE(gsFRAME_STATE::GetPendingMode() & dbgSTOP_TIME_MODE, 0u);
    Press("dbg_stop_time");
    EXPECT_EQ(gsFRAME_STATE::GetPendingMode() & dbgSTOP_TIME_MODE, 0u);
}

TEST_F(DroGameDebugActor, TheLevelStartEnablesThePathHintWhenThereIsOne)
{
    StartLevel();   // no "path_hint": nothing to do
    RunFrame();
    objINSTANCE* hint = NewInstance("path_hint");
    // The flag is set by hand, so finding it clear at the end proves that the second level start,
    // or the frame after it, enabled the instance.
    hint->SetFlagsOn(objINST_DISABLED);
    StartLevel();
    RunFrame();
    EXPECT_EQ(hint->GetFlags() & objINST_DISABLED, 0u);
}

}   // namespace
