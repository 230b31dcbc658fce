// The look trigger: the eye test's cone and sphere for an object of a
// positive radius, its geometry and the walls before it for radius 0, the
// random interval between tests from the first update, each player's own
// answers, a locked entity, the keys, and both classes registered.
#include "engine/world/ws_look_trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/prop_container.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_cam_desc.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_camera_registration.h"
#include "engine/ps/ps_loader.h"
#include "engine/world/ws_shared_registrations.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

class COUNTING_TRIGGER final : public wsLOOK_TRIGGER {
public:
    int events = 0;
    // Each event's answer and player, in order.
    std::vector<std::pair<bool, iaIACTOR*>> heard;

protected:
    void OnEye(bool seen, iaIACTOR* player) override
    {
        ++events;
        heard.emplace_back(seen, player);
    }
};

class WsLookTrigger : public entity_test::EntityTest {
protected:
    // An instance at (0, 0, 10), the eye at the origin.
    objINSTANCE* Target()
    {
        objINSTANCE* instance = NewInstance("target");
        m3dMATR placement;
        placement.SetTranslation(0.0f, 0.0f, 10.0f);
        instance->SetMatrix(placement);
        return instance;
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        EntityTest::TearDown();
    }
    // A listed player standing at (x, 0, 0) with a player camera there,
    // looking along +z turned `yaw` degrees about y.
    entENTITY* Player(const char* name, float x, float yaw)
    {
        entENTITY* player = StartEntity("entity", name);
        EXPECT_NE(player, nullptr);
        if (!player)
            return nullptr;
        player->GetInstance()->SetPosition({x, 0.0f, 0.0f});
        auto* camera = dynamic_cast<plrCAMERA_BASE*>(propCreateObject(propGetBrand()->FindDesc("plr_camera")));
        EXPECT_NE(camera, nullptr);
        if (!camera)
            return nullptr;
        m_cameraDesc = dsREF_PTR<plrCAMERA_DESC>(new plrCAMERA_DESC());
        camera->SetDesc(m_cameraDesc.Get());
        player->GetContainer()->AppendPlain(camera);
        camera->Attach(player, propCREATE_CONTEXT());
        EXPECT_TRUE(camera->Init());
        Aim(player, x, yaw);
        gsGetPlayerList().AddEntity(player, player->GetSslObj(), true);
        return player;
    }
    static void Aim(entENTITY* player, float x, float yaw)
    {
        auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(player->GetContainer()));
        ASSERT_NE(camera, nullptr);
        camera->GetRig().rotation.SetRotationYDeg(yaw);
        camera->GetRig().position = m3dV{x, 0.0f, 0.0f};
    }

    dsREF_PTR<plrCAMERA_DESC> m_cameraDesc;
};

// With a positive radius the object is a sphere: seen within the 60-degree
// cone when the view line meets it within maxDist, never from 61 degrees
// off (even where the line would meet a big sphere).
TEST_F(WsLookTrigger, APositiveRadiusIsASphereInTheViewCone)
{
    objINSTANCE* target = Target();
    struct CASE {
        float degreesOff;   // the view turned about y away from the object
        float radius;
        float maxDist;
        bool seen;
    };
    const CASE cases[] = {
        {0.0f, 1.0f, 1000.0f, true},     // straight ahead
        {5.0f, 1.0f, 1000.0f, true},     // the line passes 0.87 from the centre
        {10.0f, 1.0f, 1000.0f, false},   // 1.74 from it: a miss
        {0.0f, 1.0f, 8.0f, false},       // the sphere begins at 9
        {0.0f, 1.0f, 9.5f, true},       {59.0f, 12.0f, 1000.0f, true},
        {61.0f, 12.0f, 1000.0f, false},   // outside the cone, though the line meets it
        {180.0f, 1.0f, 1000.0f, false},   // behind
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degreesOff << " degrees, radius " << c.radius);
        wsLOOK_TRIGGER_PARAMS params;
        params.radius = c.radius;
        params.maxDist = c.maxDist;
        const float a = c.degreesOff * 3.1415927f / 180.0f;
        const m3dV forward{std::sin(a), 0.0f, std::cos(a)};
        EXPECT_EQ(wsLOOK_TRIGGER::EyeTest(nullptr, m3dV{0.0f, 0.0f, 0.0f}, forward, target, params), c.seen);
    }
}

// A unit cube looked at from the origin along +z: the object at z 10 to 11,
// a wall between at z 5 to 6 when a case puts it there.
class WsLookTriggerScene : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        m_cube = CubeTemplate({{0, 0, 0}});
        // The object's own faces answer the look trigger's own-geometry ray.
        m_cube->root->flags64[0] |= 0x80000000u;
    }

    objTEMPLATE* m_cube = nullptr;
};

// Radius 0: the object is seen only where the view line meets its geometry
// and no wall stands between; a positive radius looks through walls. The
// object never hides itself.
TEST_F(WsLookTriggerScene, GeometryAndWallsDecideForRadiusZero)
{
    objINSTANCE* target = Place(m_cube, m3dV{-0.5f, -0.5f, 10.0f});
    struct CASE {
        const char* what;
        float radius;
        bool wall;
        float x;   // the eye's offset across the view line
        bool seen;
    };
    const CASE cases[] = {
        {"radius 0, open view", 0.0f, false, 0.0f, true},
        {"radius 0, behind a wall", 0.0f, true, 0.0f, false},
        {"radius 2, behind a wall", 2.0f, true, 0.0f, true},
        // Within the cube's bounding sphere (0.87) but past its faces.
        {"radius 0, beside the faces", 0.0f, false, 0.7f, false},
        {"radius 2, beside the faces", 2.0f, false, 0.7f, true},
    };
    objINSTANCE* wall = nullptr;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.wall && !wall)
            wall = Place(m_cube, m3dV{-0.5f, -0.5f, 5.0f});
        if (wall) {
            if (c.wall)
                wall->Show();
            else
                wall->Hide();
            m_scene.RefreshInstanceGrid();
        }
        wsLOOK_TRIGGER_PARAMS params;
        params.radius = c.radius;
        EXPECT_EQ(wsLOOK_TRIGGER::EyeTest(nullptr, m3dV{c.x, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 1.0f}, target, params),
                  c.seen);
    }
}

// The first update tests at once; then the next test waits a random time
// in [timeToTriggerMin, timeToTrigger).
TEST_F(WsLookTrigger, TestsAtTheFirstUpdateThenAtRandomIntervals)
{
    objINSTANCE* target = Target();
    COUNTING_TRIGGER trigger;
    const wsLOOK_TRIGGER_PARAMS params;
    EXPECT_FLOAT_EQ(trigger.GetTimer(), 0.0f);
    trigger.Update(0.0f, target, params);   // the first update tests
    for (int test = 0; test < 20; ++test) {
        const float wait = trigger.GetTimer();
        EXPECT_GE(wait, 0.2f);
        EXPECT_LT(wait, 0.3f);
        trigger.Update(0.15f, target, params);   // too early for another
        EXPECT_NEAR(trigger.GetTimer(), wait - 0.15f, 1e-6f);
        trigger.Update(wait, target, params);   // past it: the next test
    }
    EXPECT_EQ(trigger.GetEntryCount(), 0);   // no players, no events
    EXPECT_EQ(trigger.events, 0);
}

// Each player has his own entry and his own answers: the one facing the
// object hears "true" at the first test, the one standing 20 aside (63
// degrees off his view) nothing until he turns to it.
TEST_F(WsLookTrigger, TwoPlayersGetTheirOwnOnEye)
{
    ASSERT_TRUE(plrRegisterCamera());
    objINSTANCE* target = Target();
    entENTITY* facing = Player("facing", 0.0f, 0.0f);
    entENTITY* aside = Player("aside", 20.0f, 0.0f);
    ASSERT_NE(facing, nullptr);
    ASSERT_NE(aside, nullptr);
    COUNTING_TRIGGER trigger;
    wsLOOK_TRIGGER_PARAMS params;
    params.radius = 1.5f;
    trigger.Update(0.0f, target, params);
    EXPECT_EQ(trigger.GetEntryCount(), 2);
    ASSERT_EQ(trigger.heard.size(), 1u);
    EXPECT_EQ(trigger.heard[0], std::make_pair(true, static_cast<iaIACTOR*>(facing)));

    // The one facing it turns away, the one aside to it (63.4 degrees to
    // his left); each hears his own change, in the players' order.
    Aim(facing, 0.0f, 90.0f);
    Aim(aside, 20.0f, -std::atan2(20.0f, 10.0f) * 57.295776f);
    trigger.Update(1.0f, target, params);
    ASSERT_EQ(trigger.heard.size(), 3u);
    EXPECT_EQ(trigger.heard[1], std::make_pair(false, static_cast<iaIACTOR*>(facing)));
    EXPECT_EQ(trigger.heard[2], std::make_pair(true, static_cast<iaIACTOR*>(aside)));
    trigger.Update(1.0f, target, params);   // nothing changed: no event
    EXPECT_EQ(trigger.heard.size(), 3u);
}

// A locked look-trigger entity tests nothing; unlocked it tests at its next
// update.
TEST_F(WsLookTrigger, ALockedEntityTestsNothing)
{
    ASSERT_TRUE(plrRegisterCamera());
    ASSERT_TRUE(wsRegisterLookTrigger());
    Derive("look", "ws_look_trigger", "LOOK_TRIGGER { radius = 1.5 }\n");
    auto* look = dynamic_cast<wsLOOK_TRIGGER_ENT*>(StartEntity("look", "look_1"));
    ASSERT_NE(look, nullptr);
    m3dMATR placement;
    placement.SetTranslation(0.0f, 0.0f, 10.0f);
    look->GetInstance()->SetMatrix(placement);
    ASSERT_NE(Player("player", 0.0f, 0.0f), nullptr);
    look->Lock();
    look->Update();
    EXPECT_EQ(look->GetEntryCount(), 0);
    EXPECT_FLOAT_EQ(look->GetTimer(), 0.0f);
    look->Unlock();
    look->Update();
    EXPECT_EQ(look->GetEntryCount(), 1);
    EXPECT_GE(look->GetTimer(), 0.2f);
}

TEST_F(WsLookTrigger, ReadsItsKeysAndRegistersBothForms)
{
    psLOADER loader;
    wsLOOK_TRIGGER_PARAMS params;
    params.Read(loader.ParseText(dsSTRING("timeToTriggerMin = 0.5\ntimeToTrigger = 0.75\nradius = 2\n"
                                          "maxDist = 40\nuseCenter = true\n"),
                                 "look", "", "mem"));
    EXPECT_FLOAT_EQ(params.timeToTriggerMin, 0.5f);
    EXPECT_FLOAT_EQ(params.timeToTrigger, 0.75f);
    EXPECT_FLOAT_EQ(params.radius, 2.0f);
    EXPECT_FLOAT_EQ(params.maxDist, 40.0f);
    EXPECT_TRUE(params.useCenter);

    ASSERT_TRUE(wsRegisterLookTrigger());
    Derive("look", "ws_look_trigger", "LOOK_TRIGGER { radius = 3 }\n");
    const auto* desc = dynamic_cast<const wsLOOK_TRIGGER_DESC*>(Desc("look"));
    ASSERT_NE(desc, nullptr);
    EXPECT_FLOAT_EQ(desc->params.radius, 3.0f);
    EXPECT_FLOAT_EQ(desc->params.timeToTrigger, 0.3f);
    EXPECT_NE(propGetBrand()->FindDesc("prop_look_trigger"), nullptr);
}

}   // namespace
