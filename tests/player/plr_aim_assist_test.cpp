// Aim assistance of the camera controller: the tests of an attempt (input
// device, match kind, the use flags, the camera's pause and look-at), the
// turn to the target, and its end by time or by the player's own input.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_game_info.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/fsm_names.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_controller.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/player/plr_input.h"
#include "engine/player/plr_names.h"
#include "engine/props/prop_game_info.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/player/ws_aim_world_support.h"

namespace {

// Fixture that puts a player with a camera and an input property into a small aim world. SetUp
// stops short of the controller: a test calls Controller() with its own settings, which also
// places the enemy, and then drives either Update() or TryAimAssist().
class AimAssist : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(plrRegisterCamera());
        ASSERT_TRUE(plrRegisterInput());
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterGameInfo());
        ASSERT_TRUE(dsEVENT_MGR::Create());
        // The team table is shared by the whole process, so it is emptied before it is filled and
        // again in TearDown. A team left by another test would otherwise mix with these two.
        gsTEAMS::Get().Clear();
        gsTEAMS::Get().AddTeam(dsSTRID("PLAYERS"));
        gsTEAMS::Get().AddTeam(dsSTRID("RAIDERS"));
        gsTEAMS::Get().SetRelation(dsSTRID("RAIDERS"), dsSTRID("PLAYERS"), gsTEAM_ENEMY);
        wsSetAimWorld(&m_world);
        wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
        gsClearCameras();
        gsAddCamera();
        // The expected times rest on this frame length of 0.1: an aiming time of 0.25 reads 0.15
        // after one update, and a cooldown of 2 reads 1.9.
        gsFRAME_STATE::SetFrameTime(0.1f);

        m_desc = new plrCAMERA_DESC();
        m_owner = StartEntity("entity", "player_1");
        GameInfo(m_owner, "PLAYERS");
        m_camera = dynamic_cast<plrCAMERA*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        ASSERT_NE(m_camera, nullptr);
        m_camera->SetDesc(m_desc.Get());
        m_owner->GetContainer()->AppendPlain(m_camera);
        m_camera->Attach(m_owner, propCREATE_CONTEXT());
        ASSERT_TRUE(m_camera->Init());
        m_camera->OnLevelStart();
        m_input = dynamic_cast<plrINPUT*>(propCreateObject(propGetBrand()->FindDesc("plr_input")));
        ASSERT_NE(m_input, nullptr);
        m_inputDesc = new plrINPUT_DESC();
        m_input->SetDesc(m_inputDesc.Get());
        m_owner->GetContainer()->AppendPlain(m_input);
        m_input->Attach(m_owner, propCREATE_CONTEXT());
        m_commands = gsiCONTEXT::REF::Create();
        // The look commands have to exist in the context before a test can fetch one by name and
        // write its value, as the test of the player's own input does with "rotate_right".
        for (const char* name : {"look_up", "look_down", "rotate_left", "rotate_right"})
            m_commands->AddCmd(dsSTRID(name));
        m_input->SetContext(m_commands);
        gsGetPlayerList().AddEntity(m_owner, sslOBJ_REF(), true);
    }
    void TearDown() override
    {
        // The controller and the commands are released first, while the entities they work on and
        // the registered descriptions still exist.
        m_controller = dsREF_PTR<ctrlBASE>();
        m_commands = gsiCONTEXT::REF();
        // The global aim world points at a member of this fixture, so it is reset before the
        // fixture dies.
        wsSetAimWorld(nullptr);
        wsAIM_VISIBILITY_CACHE::ForPlayer(0).Clear();
        gsGetPlayerList().Clear();
        gsTEAMS::Get().Clear();
        gsClearCameras();
        dsEVENT_MGR::Destroy();
        gsFRAME_STATE::SetFrameTime(0.0f);
        EntityTest::TearDown();
        ctrlUnregisterDescriptions();
        osSetThreadIndex(-1);
    }

    void GameInfo(entENTITY* entity, const char* team)
    {
        // The tree is parsed before the entry's prototype is used as the description of the new
        // property. The team name given must be one that SetUp added, or the relation between
        // raiders and players does not apply to the entity.
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("game_info");
        propGetBrand()->ParseDescTree(entry);
        auto* info = dynamic_cast<propGAME_INFO*>(propCreateObject(entry));
        info->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        info->Attach(entity, propCREATE_CONTEXT{});
        entity->GetContainer()->AppendPlain(info);
        info->SetTeam(dsSTRID(team));
    }
    // The controller with the description's "aim_assist" section body; an
    // enemy 10 ahead of the camera's target position.
    plrCTRL_CAMERA* Controller(const std::string& assist)
    {
        // The caller's text lands inside the "aim_assist" section after the common keys, so
        // "aimingTime = 0" is enough to set one more field. The distance limit of 40 leaves room
        // for the enemy at 10.
        const std::string text = "ctrl_plr_camera { aim_assist { maxDist = 40\nminDistFocusAngle = 10\n"
                                 "maxDistFocusAngle = 10\nisTargetShape = false\n" +
                                 assist + " } }";
        dsREF_PTR<ctrlBASE> base(ctrlCreateController("ctrl_plr_camera"));
        auto* controller = dynamic_cast<plrCTRL_CAMERA*>(base.Get());
        EXPECT_NE(controller, nullptr);
        // GetDesc() hands out a const description. The cast lets the parsed fields be written into
        // the very object the controller already holds, before Attach() is called.
        auto* desc = const_cast<plrCTRL_CAMERA_DESC*>(dynamic_cast<const plrCTRL_CAMERA_DESC*>(controller->GetDesc()));
        EXPECT_NE(desc, nullptr);
        desc->DeclareFields(
            psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "x", "", "mem").GetSectionDef("ctrl_plr_camera"),
            "test");
        controller->SetActor(m_owner);
        EXPECT_TRUE(controller->Attach(nullptr));
        controller->SetUseFlags(&m_useFlags);
        // The permission flag is set here, so a test that wants assistance refused on these
        // grounds has to clear it. It is separate from the request flag that Request() sets.
        m_useFlags.Set(plrGetNames().aimAssistOn.GetIndex());
        // This reference keeps the returned raw pointer alive. A second call replaces it, so a
        // pointer from an earlier call must not be used afterwards.
        m_controller = base;

        m3dMATR view;
        m_camera->GetViewMatrix(view);
        const m3dV eye = m_camera->GetRig().GetTargetCameraPosition();
        // The third row of the view matrix is the view direction. The enemy stands exactly on that
        // line, so its angle from the view is about zero, well inside the focus angle of 10 set
        // above.
        m3dV forward = {view.m[2][0], view.m[2][1], view.m[2][2]};
        forward.Normalize();
        m_enemy = StartEntity("entity", "raider");
        m_enemy->GetInstance()->SetPosition(eye + forward * 10.0f);
        m_enemy->GetInstance()->SetGroups(1);
        GameInfo(m_enemy, "RAIDERS");
        // A second call adds another enemy to the world and leaves the first in place, while
        // m_enemy moves on to the newest.
        m_world.instances.push_back(m_enemy->GetInstance());
        return controller;
    }
    // One request serves one attempt: the update that acts on the flag clears it, so a test that
    // wants another attempt must call this again.
    void Request() { m_useFlags.Set(fsmNAME_ID(plrGetNames().performAimAssist.GetStr()).GetIndex()); }
    bool LooksAt() const { return (m_camera->GetFlags() & plrCAM_LOOK_AT) != 0; }
    static void SetVar(const char* name, bool value)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText(name, false), dsDATA::FromBool(value));
    }

    plrtest::POINT_WORLD m_world;
    dsREF_PTR<plrCAMERA_DESC> m_desc;
    dsREF_PTR<plrINPUT_DESC> m_inputDesc;
    entENTITY* m_owner = nullptr;
    entENTITY* m_enemy = nullptr;
    plrCAMERA* m_camera = nullptr;
    plrINPUT* m_input = nullptr;
    gsiCONTEXT::REF m_commands;
    STRID_FLAGS m_useFlags;
    dsREF_PTR<ctrlBASE> m_controller;
};

TEST_F(AimAssist, ARequestTurnsTheCameraToTheTargetUntilTheTimeRunsOut)
{
    plrCTRL_CAMERA* controller = Controller("aimingTime = 0.25\naimAssistCooldown = 2");
    controller->Update();
    EXPECT_FALSE(LooksAt()) << "nothing without a request";
    Request();
    controller->Update();
    EXPECT_TRUE(LooksAt());
    EXPECT_FALSE(m_useFlags.Test(fsmNAME_ID(plrGetNames().performAimAssist.GetStr()).GetIndex()))
        << "the request is used up";
    // The frame that starts the assistance already counts: 0.25 - 0.1 leaves 0.15. The next update
    // leaves 0.05 and the one after falls below zero, which is why the third frame no longer looks
    // at the target.
    EXPECT_NEAR(controller->GetAimAssistTimeLeft(), 0.15f, 1e-5f);
    EXPECT_NEAR(controller->GetAimAssistCooldown(), 1.9f, 1e-5f);
    controller->Update();
    EXPECT_TRUE(LooksAt());
    controller->Update();
    EXPECT_FALSE(LooksAt()) << "the time ran out";
    // Once over, the time left does not stay at the -0.05 that plain counting would give, but
    // reads -1 or less.
    EXPECT_LT(controller->GetAimAssistTimeLeft(), -1.0f + 1e-5f);
}

TEST_F(AimAssist, EachTestOfTheAttemptCanRefuseIt)
{
    struct CASE {
        const char* what;
        bool mouse, mp, coop, allowed, paused;
        bool assists;
    };
    const CASE cases[] = {
        {"a game pad in a single-player game", false, false, false, true, false, true},
        {"mouse and keyboard", true, false, false, true, false, false},
        {"a competitive match", false, true, false, true, false, false},
        {"co-op", false, true, true, true, false, true},
        {"not allowed by the use flags", false, false, false, false, false, false},
        {"within 3 s of a gravity change", false, false, false, true, true, false},
    };
    plrCTRL_CAMERA* controller = Controller("");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // An assistance started by the previous case would still hold the camera's look-at, and
        // the next case would be refused for that and not for its own condition.
        m_camera->StopScriptedView(-1.0f, false);
        m_input->SetMouseAndKeyboard(c.mouse);
        // Both variables are written in each case, because their values carry over from the case
        // before: the match must turn competitive for one row and co-op for a later one.
        SetVar("IsMP", c.mp);
        SetVar("IsCoop", c.coop);
        if (!c.allowed)
            m_useFlags.Clear(plrGetNames().aimAssistOn.GetIndex());
        else
            m_useFlags.Set(plrGetNames().aimAssistOn.GetIndex());
        m_camera->SetAimPauseTimer(c.paused ? 3.0f : 0.0f);
        // The attempt is called directly, so no request flag is needed and the return value can be
        // compared with what the camera does.
        EXPECT_EQ(controller->TryAimAssist(), c.assists);
        EXPECT_EQ(LooksAt(), c.assists);
    }
    // A running assistance is not restarted: the camera has a look-at target.
    EXPECT_FALSE(controller->TryAimAssist());
}

TEST_F(AimAssist, ThePlayersOwnInputOrAZeroAimingTimeEndsIt)
{
    plrCTRL_CAMERA* controller = Controller("");
    Request();
    // The command is shared with the input property through the context, so changing its value
    // here is the same as the player moving the stick.
    gsiCOMMAND* right = m_commands->GetCmd(dsSTRID("rotate_right"));
    right->value = 0.9f;
    right->state = gsiCMD_ON;
    controller->Update();
    EXPECT_FALSE(LooksAt()) << "a look input of 0.9 ends it on the first frame";
    right->value = 0.7f;
    // The first request was used up although the assistance ended in the same frame, so a new one
    // is needed to try 0.7 against the limit.
    Request();
    controller->Update();
    EXPECT_TRUE(LooksAt()) << "0.7 stays below the default 0.8";

    // The look-at left by the 0.7 case is dropped before the second controller is made, so
    // LooksAt() afterwards speaks for that controller alone.
    m_camera->StopScriptedView(-1.0f, false);
    plrCTRL_CAMERA* instant = Controller("aimingTime = 0");
    EXPECT_FALSE(instant->TryAimAssist());
    EXPECT_FALSE(LooksAt()) << "a zero aiming time finds the target and never looks at it";
}

}   // namespace
