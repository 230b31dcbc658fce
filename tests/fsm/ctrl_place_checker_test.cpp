// The place checker: a "ctrl_place_checker" controller of a door publishes
// its record in the door's context; "place_checker" conditions of the same
// door measure how far the user stands from it (once per frame and user)
// through their reach records, whether the line of sight is free, and the
// priority from the camera.
#include "engine/fsm/ctrl_place_checker.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_world.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/use_processor.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "tests/fsm/ctrl_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

m3dMATR At(const m3dV& p)
{
    m3dMATR m;
    m.SetTranslation(p.x, p.y, p.z);
    return m;
}

class CtrlPlaceChecker : public ctrltest::CtrlTest {
protected:
    void SetUp() override
    {
        CtrlTest::SetUp();
        Register();
        ASSERT_TRUE(ctrlRegisterOperators());
        objSetScene(&m_scene);
        m_door = MakeEntity({10.0f, 0.0f, 0.0f});
        m_userEntity = MakeEntity({10.0f, 0.0f, 0.0f});
        m_user.owner = m_userEntity;

        m_checker = dsREF_PTR<ctrlBASE>(ctrlCreateController("ctrl_place_checker"));
        ASSERT_TRUE(m_checker);
        m_checker->SetActor(m_door);
        m_doorContext.SetPassPtr(&m_pass);
        ASSERT_TRUE(m_checker->Attach(&m_doorContext));
        m_doorContext.SetValue(gCtrlKeyUser, &m_user);
        // Another controller of the door runs the conditions.
        m_other = dsREF_PTR<ctrlBASE>(ctrlCreateController("ctrl_plain"));
        ASSERT_TRUE(m_other);
        m_other->Attach(&m_doorContext);
        gsFRAME_STATE::SetFrameCounter(100);
    }
    void TearDown() override
    {
        m_other.Release();
        m_checker.Release();
        for (entENTITY* entity : m_entities)
            delete entity;
        objSetPhysWorld(nullptr);
        objSetScene(nullptr);
        gsClearCameras();
        gsGetPlayerList().Clear();
        gsFRAME_STATE::SetFrameCounter(0);
        CtrlTest::TearDown();
    }

    entENTITY* MakeEntity(const m3dV& position)
    {
        objINSTANCE* instance = m_scene.CreateInstance(nullptr, nullptr);
        instance->SetMatrix(At(position));
        auto* entity = new entENTITY();
        entity->SetInstance(instance);
        m_entities.push_back(entity);
        return entity;
    }

    void MoveUser(const m3dV& position) { m_userEntity->GetInstance()->SetMatrix(At(position)); }

    static dsREF_PTR<ctrlCONDITION_DESC> Checker(const std::string& keys = "")
    {
        const psSECTION section = Section("p { type = \"place_checker\"\n " + keys + " }");
        return ctrlCreateCondition(section.GetName(), section, "test", nullptr);
    }

    bool Evaluate(ctrlCONDITION_DESC& condition) { return condition.Evaluate(m_other->GetContext()); }

    // Builds the collision shapes of the scene's templates; outlives them.
    physSYSTEM m_physics;
    objSCENE m_scene;
    std::vector<entENTITY*> m_entities;
    entENTITY* m_door = nullptr;
    entENTITY* m_userEntity = nullptr;
    useUSER m_user;
    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_doorContext;
    dsREF_PTR<ctrlBASE> m_checker;
    dsREF_PTR<ctrlBASE> m_other;
};

TEST_F(CtrlPlaceChecker, TheControllerPublishesItsRecordAimedAtTheOwner)
{
    auto* info = static_cast<ctrlPLACE_CHECKER_INFO*>(m_doorContext.GetOwnValue(gCtrlKeyPlaceCheckerInfo.index));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, &static_cast<ctrlPLACE_CHECKER*>(m_checker.Get())->GetInfo());
    EXPECT_EQ(info->target.GetKind(), gsOBJ_PATH::KIND_INSTANCE);
    EXPECT_EQ(info->target.GetInstance(), m_door->GetInstance());
    EXPECT_EQ(info->frame, -1);
    EXPECT_FLOAT_EQ(info->distance, 2000000.0f);
}

TEST_F(CtrlPlaceChecker, DefaultReachIsTrueOnlyWhereUserAndTargetCoincide)
{
    dsREF_PTR<ctrlCONDITION_DESC> checker = Checker();
    struct CASE {
        m3dV user;
        bool expected;
    };
    const CASE cases[] = {
        {{10.0f, 0.0f, 0.0f}, true},
        {{10.01f, 0.0f, 0.0f}, false},
        {{10.0f, 1.0f, 0.0f}, false},
    };
    int32_t frame = 200;
    for (const CASE& c : cases) {
        gsFRAME_STATE::SetFrameCounter(++frame);
        MoveUser(c.user);
        EXPECT_EQ(Evaluate(*checker), c.expected) << c.user.x << " " << c.user.y;
    }
}

TEST_F(CtrlPlaceChecker, TheDistanceIsComputedOncePerFrameAndUser)
{
    dsREF_PTR<ctrlCONDITION_DESC> near = Checker();
    dsREF_PTR<ctrlCONDITION_DESC> far = Checker("distReach = 5");
    EXPECT_TRUE(Evaluate(*near));

    // Moved within the frame: every checker of the record reads the cached
    // distance.
    MoveUser({13.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Evaluate(*near));
    EXPECT_TRUE(Evaluate(*far));

    // A new frame recomputes.
    gsFRAME_STATE::SetFrameCounter(101);
    EXPECT_FALSE(Evaluate(*near));
    EXPECT_TRUE(Evaluate(*far));
    MoveUser({20.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Evaluate(*far));

    // So does another user in the same frame.
    useUSER second;
    second.owner = MakeEntity({10.0f, 0.0f, 0.0f});
    m_doorContext.SetValue(gCtrlKeyUser, &second);
    EXPECT_TRUE(Evaluate(*near));
}

TEST_F(CtrlPlaceChecker, CalcFromCenterMeasuresFromTheUsersCentrePoint)
{
    dsREF_PTR<ctrlCONDITION_DESC> checker = Checker("calcFromCenter = true\n distReach = 1");
    MoveUser({0.0f, 0.0f, 0.0f});
    m_user.centre = {10.5f, 0.0f, 0.0f};
    EXPECT_TRUE(Evaluate(*checker));
    gsFRAME_STATE::SetFrameCounter(101);
    m_user.centre = {12.0f, 0.0f, 0.0f};
    EXPECT_FALSE(Evaluate(*checker));
}

TEST_F(CtrlPlaceChecker, PriorityFromDistanceAndViewAngle)
{
    dsREF_PTR<ctrlCONDITION_DESC> checker = Checker("distReach = 10");
    m3dCAMERA camera;
    int32_t priority = -1;
    m_doorContext.SetValue(gCtrlKeyCamera, &camera);
    m_doorContext.SetValue(gCtrlKeyPostTriggerPriority, &priority);

    struct CASE {
        m3dV user;
        m3dV cameraAt;
        m3dV cameraDir;
        int32_t expected;
    };
    const CASE cases[] = {
        // At the target, which lies straight ahead of the camera: 100 + 100.
        {{10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 200},
        // 5 away (d = 0.5), straight ahead: 50 + 100.
        {{5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 150},
        // At the target, 90 degrees off the camera's axis: 100 + 0.
        {{10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 100},
        // 45 degrees off: a = 0.5, a * a = 0.25.
        {{10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, 125},
    };
    int32_t frame = 300;
    for (const CASE& c : cases) {
        gsFRAME_STATE::SetFrameCounter(++frame);
        MoveUser(c.user);
        camera.SetPositionV(c.cameraAt);
        camera.SetDirection(c.cameraDir);
        priority = -1;
        EXPECT_TRUE(Evaluate(*checker));
        EXPECT_EQ(priority, c.expected) << c.user.x << " " << c.cameraDir.z;
    }

    // Out of reach: false, and the priority is not written.
    gsFRAME_STATE::SetFrameCounter(++frame);
    MoveUser({30.0f, 0.0f, 0.0f});
    priority = -1;
    EXPECT_FALSE(Evaluate(*checker));
    EXPECT_EQ(priority, -1);
}

TEST_F(CtrlPlaceChecker, AnObstacleOnTheLineOfSightMakesItFalse)
{
    dsREF_PTR<ctrlCONDITION_DESC> checker = Checker("distReach = 10\n isNeedShootray = true");
    MoveUser({4.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Evaluate(*checker));

    // The line of sight asks the physics-side world, not the scene's
    // instances: a cube instance between the user's eyes (one unit up) and
    // the door does not matter, a box of the world does.
    ASSERT_TRUE(phystest::BuildGrid(m_scene));
    objINSTANCE* obstacle = m_scene.CreateInstance(phystest::CubeTemplate(m_scene, {{-0.5f, -0.5f, -0.5f}}), nullptr);
    obstacle->SetMatrix(At({7.0f, 0.7f, 0.0f}));
    obstacle->Show();
    obstacle->SetGroups(cdtGROUP_DEFAULT);
    m_scene.RefreshInstanceGrid();
    cdtFILTER instancesOnly = phystest::AllFilter(CDTQ_NO_PHYSICS_WORLD);
    cdtRESULT onTheLine;
    ASSERT_TRUE(cdtWORLD::CastSegment({4.0f, 1.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, &instancesOnly, &onTheLine));
    EXPECT_EQ(onTheLine.GetInstance(), obstacle);
    gsFRAME_STATE::SetFrameCounter(101);
    EXPECT_TRUE(Evaluate(*checker));

    phystest::TEST_WORLD world;
    world.hasBox = true;
    world.box = {{6.5f, 0.2f, -0.5f}, {7.5f, 1.2f, 0.5f}};
    objSetPhysWorld(&world);
    gsFRAME_STATE::SetFrameCounter(102);
    EXPECT_FALSE(Evaluate(*checker));

    // The body's eye point, when its source gives one: from above the box
    // the line passes over it.
    ctrlSetEyePointSource([](const iaIACTOR*, m3dV& out) {
        out = {4.0f, 3.0f, 0.0f};
        return true;
    });
    EXPECT_TRUE(Evaluate(*checker));
    ctrlSetEyePointSource([](const iaIACTOR*, m3dV&) { return false; });
    EXPECT_FALSE(Evaluate(*checker));   // none: one unit above the user
    ctrlSetEyePointSource(nullptr);

    // Without the line-of-sight test nothing on the line matters.
    dsREF_PTR<ctrlCONDITION_DESC> blind = Checker("distReach = 10");
    EXPECT_TRUE(Evaluate(*blind));
}

TEST_F(CtrlPlaceChecker, TheReachRecordsFacingTestTakesTheUsersDirection)
{
    // The door faces +z; the user stands 6 units off, within reach.
    dsREF_PTR<ctrlCONDITION_DESC> checker = Checker("distReach = 10\n angleReach = 30");
    MoveUser({4.0f, 0.0f, 0.0f});
    m_user.direction = {0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(Evaluate(*checker));
    m_user.direction = {1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(Evaluate(*checker));
    dsREF_PTR<ctrlCONDITION_DESC> always = Checker("distReach = 1\n alwaysReachable = true");
    EXPECT_TRUE(Evaluate(*always));
}

TEST_F(CtrlPlaceChecker, WithoutRecordOrUserTheConditionIsFalse)
{
    dsREF_PTR<ctrlCONDITION_DESC> checker = Checker("distReach = 100");
    // The record is read from the parent's own values only.
    EXPECT_FALSE(checker->Evaluate(m_doorContext));
    m_doorContext.ClearValue(gCtrlKeyUser);
    EXPECT_FALSE(Evaluate(*checker));
}

TEST_F(CtrlPlaceChecker, PlacementPriorityForALocalPlayer)
{
    gsPLAYER player;
    player.entity = m_userEntity;
    gsGetPlayerList().AddPlayerRecord(player);
    const int index = gsAddCamera();
    m3dCAMERA* camera = gsGetCamera(index);
    ASSERT_NE(camera, nullptr);
    camera->SetPositionV({0.0f, 0.0f, 0.0f});
    camera->SetDirection({1.0f, 0.0f, 0.0f});

    gsOBJ_PATH placement;
    EXPECT_EQ(ctrlPlaceCheckerPriority(m_userEntity, placement), 0);   // empty
    placement.SetPosition({5.0f, 0.0f, 0.0f});
    EXPECT_EQ(ctrlPlaceCheckerPriority(m_userEntity, placement), 150);
    placement.SetPosition({0.0f, 0.0f, 20.0f});
    EXPECT_EQ(ctrlPlaceCheckerPriority(m_userEntity, placement), 0);
    placement.SetObject(m_door->GetInstance());
    EXPECT_EQ(ctrlPlaceCheckerPriority(m_userEntity, placement), 100);   // 10 away, straight ahead
    EXPECT_EQ(ctrlPlaceCheckerPriority(m_door, placement), 0);           // no local player
}

}   // namespace
