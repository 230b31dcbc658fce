// The gravity actions as velocity goals: the goal of each action kind; the
// rigid group's two lists (main actions on the main body, the others on
// every body) and its camera test; its zero-gravity mode; what
// Grab marks held; the thrown report of a push; the network seed; a
// ragdoll's lists on every bone; the player camera's gravity handler.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_ptr_multimap.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/cdt_char_constraints.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_actions.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_world.h"
#include "engine/player/plr_camera.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body_actions.h"
#include "game/gravity/grav_body_char.h"
#include "game/gravity/grav_body_rb.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/physkit/phys_ragdoll_fixture.h"

namespace {

gravACTION MakeAction(gravACTION_KIND kind, float duration, float value, m3dV vector)
{
    gravACTION action;
    action.kind = kind;
    action.duration = duration;
    action.value = value;
    action.vector = vector;
    return action;
}

TEST(gravBodyActions, EachActionKindBecomesItsVelocityGoal)
{
    struct CASE {
        gravACTION action;
        bool main;
        bool angular;
        uint8_t flags;
        m3dV vector;
    };
    const CASE cases[] = {
        {MakeAction(gravACTION_LIFT, 2.0f, 100.0f, {0.0f, 3.0f, 0.0f}),
         false,
         false,
         physGOAL_ENABLED | physGOAL_PUSH,
         {0.0f, 3.0f, 0.0f}},
        {MakeAction(gravACTION_SPIN_MOTOR, gravENDLESS, 1.5f, {0.0f, 0.0f, 2.0f}),
         true,
         true,
         physGOAL_ENABLED | physGOAL_PUSH | physGOAL_MAIN,
         {0.0f, 0.0f, 2.0f}},
        // The angle's vector carries nothing: a clamp of the spin.
        {MakeAction(gravACTION_SPIN_ANGLE, gravENDLESS, 3.1415927f, {1.0f, 1.0f, 1.0f}),
         true,
         true,
         physGOAL_ENABLED | physGOAL_CLAMP | physGOAL_MAIN,
         {0.0f, 0.0f, 0.0f}},
        {MakeAction(gravACTION_SPIN_ANGLE, 3.0f, 1.0f, {0.0f, 0.0f, 0.0f}),
         false,
         true,
         physGOAL_ENABLED | physGOAL_CLAMP,
         {0.0f, 0.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        bool angular = !c.angular;
        const physVELOCITY_GOAL goal = gravGoalOfAction(c.action, c.main, angular);
        EXPECT_EQ(angular, c.angular);
        EXPECT_EQ(goal.flags, c.flags);
        EXPECT_EQ(goal.remaining, c.action.duration);
        EXPECT_EQ(goal.limit, c.action.value);
        EXPECT_EQ(goal.damping, 0.0f);
        EXPECT_EQ(goal.vector.x, c.vector.x);
        EXPECT_EQ(goal.vector.y, c.vector.y);
        EXPECT_EQ(goal.vector.z, c.vector.z);
    }
    // The step applies the lift as an acceleration up to its limit.
    bool angular = false;
    const physVELOCITY_GOAL lift = gravGoalOfAction(cases[0].action, false, angular);
    const m3dV v = physApplyVelocityGoal(lift, {0.0f, 0.0f, 0.0f}, 0.5f);
    EXPECT_NEAR(v.y, 1.5f, 1e-6f);
}

// A Bullet sphere of the mass in no world, with its proxy, owned by the
// instance (may be null).
class GOAL_KIT_BODY : public physBODY {
public:
    // In the world when one is given.
    GOAL_KIT_BODY(float mass, objINSTANCE* owner, physKIT_WORLD* world = nullptr) : physBODY(owner), m_world(world)
    {
        btVector3 inertia(0, 0, 0);
        m_shape.calculateLocalInertia(mass, inertia);
        m_body =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &m_shape, inertia));
        SetProxy(new physBODY_PROXY(this, m_body.get(), world));
        if (world)
            world->GetBulletWorld()->addRigidBody(m_body.get());
    }
    ~GOAL_KIT_BODY() override
    {
        if (m_world)
            m_world->GetBulletWorld()->removeRigidBody(m_body.get());
        SetProxy(nullptr);
    }
    bool KeptAwake() const { return m_body->getActivationState() == DISABLE_DEACTIVATION; }
    void Sleep() { m_body->forceActivationState(ISLAND_SLEEPING); }
    int32_t Angular() { return GetLink().CountAngularGoals(); }
    int32_t Linear() { return GetLink().CountLinearGoals(); }

private:
    physKIT_WORLD* m_world;
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_body;
};

class gravBodyRbActions : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        osSetThreadIndex(0);
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        m_world = droWorldGravityStrength();
        ASSERT_GT(m_world, 1.0f);
        ASSERT_TRUE(propRegisterPhys());
        gravity_test::RegisterGravityProperty();
        m_entity = StartEntity("entity", "crate_1");
        ASSERT_NE(m_entity, nullptr);
        m_instance = m_entity->GetInstance();
        gsGetPlayerList().Clear();
        gsClearCameras();
    }
    void TearDown() override
    {
        gsGetPlayerList().Clear();
        gsClearCameras();
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }
    void Frame()
    {
        m_physics.PostStep(0.0f);
        m_physics.RefreshMirrors();
    }
    dsREF_PTR<gravBODY_RB> Group(const std::vector<physBODY*>& bodies)
    {
        return dsREF_PTR<gravBODY_RB>(new gravBODY_RB(m_category.Get(), &m_map, bodies, nullptr, true));
    }
    // The property of the class on the entity.
    propBASE* AddProperty(const char* cls)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(cls);
        if (!entry)
            return nullptr;
        propGetBrand()->ParseDescTree(entry);
        propBASE* property = propCreateObject(entry);
        property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        property->Attach(m_entity, propCREATE_CONTEXT{});
        m_entity->GetContainer()->AppendPlain(property);
        return property;
    }

    droPHYS_SYSTEM m_physics;
    float m_world = 0.0f;
    entENTITY* m_entity = nullptr;
    objINSTANCE* m_instance = nullptr;
    dsPTR_MULTIMAP m_map;
    dsREF_PTR<droPHYS_CATEGORY> m_category{new droPHYS_CATEGORY()};
};

TEST_F(gravBodyRbActions, TheMainActionsGoToTheMainBodyAndEachListIsClearedApart)
{
    GOAL_KIT_BODY main(20.0f, nullptr);
    GOAL_KIT_BODY other(20.0f, nullptr);
    dsREF_PTR<gravBODY_RB> group = Group({&main, &other});

    // Going weightless adds the zero-gravity spin: two main actions.
    group->SetGravity({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(main.Angular(), 2);
    EXPECT_EQ(other.Angular(), 0);
    const gravACTION lift = MakeAction(gravACTION_LIFT, 2.0f, 100.0f, {0.0f, 3.0f, 0.0f});
    group->AddAction(lift);
    EXPECT_EQ(main.Linear(), 1);
    EXPECT_EQ(other.Linear(), 1);

    group->ClearActions();
    EXPECT_EQ(main.Linear(), 0);
    EXPECT_EQ(other.Linear(), 0);
    EXPECT_EQ(main.Angular(), 2);   // the main actions stay

    group->AddAction(lift);
    group->ClearMainActions();
    EXPECT_EQ(main.Angular(), 0);
    EXPECT_EQ(main.Linear(), 1);   // the other list stays

    // Back at the world's strength the main actions go.
    group->SetGravity({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(main.Angular(), 2);
    group->SetGravity({0.0f, -m_world, 0.0f});
    EXPECT_EQ(main.Angular(), 0);

    // Grab clears the main actions; no action while zero gravity was found.
    group->SetGravity({0.0f, 0.0f, 0.0f});
    group->Grab();
    EXPECT_EQ(main.Angular(), 0);
    group->ClearActions();
    group->SetFlags(gravBODY_ZERO_FOUND);
    group->AddAction(lift);
    EXPECT_EQ(main.Linear(), 0);
}

TEST_F(gravBodyRbActions, ZeroGravityKeepsTheBodiesAwakeUntilGrabbedOrBackToGravity)
{
    GOAL_KIT_BODY a(20.0f, nullptr);
    GOAL_KIT_BODY b(20.0f, nullptr);
    dsREF_PTR<gravBODY_RB> group = Group({&a, &b});
    group->SetGravity({0.0f, 0.0f, 0.0f});
    Frame();
    for (GOAL_KIT_BODY* body : {&a, &b})
        EXPECT_TRUE(body->KeptAwake());
    // Grab leaves the mode.
    group->Grab();
    Frame();
    EXPECT_FALSE(a.KeptAwake());
    group->ReleaseHold();
    group->SetGravity({0.0f, 0.0f, 0.0f});
    Frame();
    EXPECT_TRUE(a.KeptAwake());

    // A gravity again: free to sleep.
    group->SetGravity({0.0f, -0.5f * m_world, 0.0f});
    Frame();
    for (GOAL_KIT_BODY* body : {&a, &b})
        EXPECT_FALSE(body->KeptAwake());
}

TEST_F(gravBodyRbActions, TheMainActionsDriveTheMainBodyOnlyWhileANearbyPlayerLooksAway)
{
    physKIT_WORLD world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    GOAL_KIT_BODY main(20.0f, nullptr, &world);
    dsREF_PTR<gravBODY_RB> group = Group({&main});
    // The spin's two actions, without the zero-gravity mode's keeping the
    // body awake.
    group->AddMainActions({MakeAction(gravACTION_SPIN_MOTOR, gravENDLESS, 1.0f, {0.0f, 1.0f, 0.0f}),
                           MakeAction(gravACTION_SPIN_ANGLE, gravENDLESS, 3.1415927f, {0.0f, 0.0f, 0.0f})});
    Frame();
    ASSERT_EQ(main.Angular(), 2);
    auto enabled = [&main]() {
        bool all = true;
        bool none = true;
        for (int32_t i = 0; i < main.GetLink().CountAngularGoals(); ++i) {
            const bool on = (main.GetLink().GetAngularGoal(i)->flags & physGOAL_ENABLED) != 0;
            all = all && on;
            none = none && !on;
        }
        EXPECT_TRUE(all || none);
        return all;
    };

    // No player near: the body counts as seen, its spin rests.
    group->Update(0.1f);
    EXPECT_FALSE(enabled());

    // A local player 10 away: its camera decides.
    entENTITY* player = StartEntity("entity", "player_1");
    ASSERT_NE(player, nullptr);
    player->GetInstance()->SetPosition({0.0f, 0.0f, 10.0f});
    gsGetPlayerList().AddEntity(player, sslOBJ_REF(), true);
    m3dCAMERA* camera = gsGetCamera(gsAddCamera());
    camera->SetPosition(0.0f, 0.0f, 10.0f);
    struct CASE {
        m3dV lookAt;
        bool driven;
    };
    const CASE cases[] = {{{0.0f, 0.0f, 0.0f}, false}, {{0.0f, 0.0f, 20.0f}, true}, {{0.0f, 0.0f, 0.0f}, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        camera->LookAt(c.lookAt);
        camera->Update();
        camera->BuildFrustum();
        main.Sleep();
        Frame();
        group->Update(0.1f);
        EXPECT_EQ(enabled(), c.driven);
        Frame();
        EXPECT_EQ(main.IsActive(), c.driven);   // woken only to be driven
    }

    // A player 30 or more away takes no part.
    player->GetInstance()->SetPosition({0.0f, 0.0f, 31.0f});
    camera->LookAt({0.0f, 0.0f, 60.0f});
    camera->Update();
    camera->BuildFrustum();
    group->Update(0.1f);
    EXPECT_FALSE(enabled());

    // Two local players near: the body counts as seen only while both see
    // it; one looking away is enough to drive it.
    player->GetInstance()->SetPosition({0.0f, 0.0f, 10.0f});
    entENTITY* second = StartEntity("entity", "player_2");
    ASSERT_NE(second, nullptr);
    second->GetInstance()->SetPosition({10.0f, 0.0f, 0.0f});
    gsGetPlayerList().AddEntity(second, sslOBJ_REF(), true);
    ASSERT_EQ(gsGetPlayerList().GetLocalCount(), 2);
    m3dCAMERA* secondCamera = gsGetCamera(gsAddCamera());
    ASSERT_NE(secondCamera, nullptr);
    secondCamera->SetPosition(10.0f, 0.0f, 0.0f);
    struct PAIR {
        m3dV firstLooksAt;
        m3dV secondLooksAt;
        bool driven;
    };
    const PAIR pairs[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},   // both see it
        {{0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, true},   // the second looks away
        {{0.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 0.0f}, true},   // the first looks away
    };
    for (const PAIR& c : pairs) {
        SCOPED_TRACE(int(&c - pairs));
        for (auto [view, at] : {std::pair{camera, c.firstLooksAt}, std::pair{secondCamera, c.secondLooksAt}}) {
            view->LookAt(at);
            view->Update();
            view->BuildFrustum();
        }
        group->Update(0.1f);
        EXPECT_EQ(enabled(), c.driven);
    }
}

TEST_F(gravBodyRbActions, GrabMarksTheBodiesAndTheirInstanceHeld)
{
    auto* phys = dynamic_cast<propPHYS*>(AddProperty("phys"));
    ASSERT_NE(phys, nullptr);
    GOAL_KIT_BODY a(20.0f, m_instance);
    GOAL_KIT_BODY b(20.0f, m_instance);
    dsREF_PTR<gravBODY_RB> group = Group({&a, &b});

    group->Grab();
    EXPECT_NE(m_instance->GetFlags2() & cdtINST2_SPECIAL_CONSTRAINT, 0u);
    for (GOAL_KIT_BODY* body : {&a, &b})
        EXPECT_TRUE(physTestBits(body->GetLink().flags, physLINK_HELD));

    group->ReleaseHold();
    EXPECT_EQ(m_instance->GetFlags2() & cdtINST2_SPECIAL_CONSTRAINT, 0u);
    EXPECT_FALSE(physTestBits(a.GetLink().flags, physLINK_HELD));

    // A special constraint a script set before the grab outlives the hold,
    // also over a second grab.
    m_instance->SetFlags2On(cdtINST2_SPECIAL_CONSTRAINT);
    group->Grab();
    group->Grab();
    group->ReleaseHold();
    EXPECT_NE(m_instance->GetFlags2() & cdtINST2_SPECIAL_CONSTRAINT, 0u);
    EXPECT_FALSE(physTestBits(a.GetLink().flags, physLINK_HELD));
    m_instance->SetFlags2Off(cdtINST2_SPECIAL_CONSTRAINT);
    // Grabbed twice without it, one release clears it.
    group->Grab();
    group->Grab();
    group->ReleaseHold();
    EXPECT_EQ(m_instance->GetFlags2() & cdtINST2_SPECIAL_CONSTRAINT, 0u);

    // The pump request byte is the physics property's.
    group->GetPumpRequest() = gravREQUEST_HIGH;
    EXPECT_EQ(phys->GetPumpRequest(), gravREQUEST_HIGH);
    // Without a physics property: the body's own.
    GOAL_KIT_BODY loose(20.0f, nullptr);
    dsREF_PTR<gravBODY_RB> alone = Group({&loose});
    EXPECT_EQ(alone->GetPumpRequest(), 0);
    EXPECT_FALSE(alone->HasLocalGravity());
}

TEST_F(gravBodyRbActions, APushMarksTheMainBodysSetThrownAndOpensItsActorWindow)
{
    auto* set = new physBODY_SET();
    physAttachBodySet(m_instance, set);
    GOAL_KIT_BODY a(20.0f, m_instance);
    dsREF_PTR<gravBODY_RB> group = Group({&a});
    EXPECT_FALSE(set->IsThrown());
    EXPECT_FALSE(set->IsActorWindowOpen());
    m3dMATR orientation;
    orientation.SetIdentity();
    group->Push({0.0f, 10.0f, 0.0f}, gravPUSH_RECORD{}, orientation);
    EXPECT_TRUE(set->IsThrown());
    EXPECT_TRUE(set->IsActorWindowOpen());
    physAttachBodySet(m_instance, nullptr);
}

TEST_F(gravBodyRbActions, TheSeedIsTheOwnersNetworkIdElseARandomDraw)
{
    GOAL_KIT_BODY a(20.0f, m_instance);
    dsREF_PTR<gravBODY_RB> group = Group({&a});
    m3dRAND rand{7};
    gravSetRandom(&rand);
    m3dRAND same{7};
    // No network id yet: the generator's draw.
    EXPECT_EQ(group->GetSeed(), same.NextRaw());
    // With one every call answers it: every machine draws alike.
    mpSYNC_RECORD record;
    record.netId = 77;
    record.entity = m_entity;
    ASSERT_TRUE(mpENTITY_MAP::Get().Register(&record));
    EXPECT_EQ(group->GetSeed(), 77);
    EXPECT_EQ(group->GetSeed(), 77);
    mpENTITY_MAP::Get().Release(77);
    gravSetRandom(nullptr);
}

}   // namespace
