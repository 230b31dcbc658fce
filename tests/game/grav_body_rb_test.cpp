// The rigid-group gravity body on kit bodies: the gravity split into a
// gravity factor and a constant force, the mass of a group with a fixed
// body, the hold counter's collision switch, and the throw set-up of a
// push at a target.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/ds/ds_ptr_multimap.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/grav_body_rb.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// A Bullet sphere of the mass (0: fixed) in no world, with its proxy.
class KIT_BODY : public physBODY {
public:
    explicit KIT_BODY(float mass) : physBODY(nullptr)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            m_shape.calculateLocalInertia(mass, inertia);
        m_body =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &m_shape, inertia));
        SetProxy(new physBODY_PROXY(this, m_body.get(), nullptr));
    }
    ~KIT_BODY() override { SetProxy(nullptr); }
    // At p, turned by the angle (degrees) about y.
    void MoveTo(const m3dV& p, float turnY = 0.0f)
    {
        btTransform at = btTransform::getIdentity();
        at.setOrigin(btVector3(p.x, p.y, p.z));
        at.setRotation(btQuaternion(btVector3(0, 1, 0), turnY * SIMD_PI / 180.0f));
        m_body->setWorldTransform(at);
    }
    float Factor() const { return GetProxy()->GetGravityFactor(); }
    m3dV Force() const { return GetLink().GetForce(0); }
    bool Collides() const { return physTestBits(GetLink().flags, physLINK_OBJECT_COLLISIONS); }

private:
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_body;
};

class gravBodyRb : public ::testing::Test {
protected:
    void SetUp() override
    {
        osSetThreadIndex(0);
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        m_world = droWorldGravityStrength();
        ASSERT_GT(m_world, 1.0f);
    }
    void TearDown() override
    {
        gravSetRandom(nullptr);
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
        osSetThreadIndex(-1);
    }
    // The queued operations apply, the mirrors follow the kit bodies (what
    // the group reads).
    void Frame()
    {
        m_physics.PostStep(0.0f);
        m_physics.RefreshMirrors();
    }
    dsREF_PTR<gravBODY_RB> Group(const std::vector<physBODY*>& bodies, bool manipulable = true)
    {
        return dsREF_PTR<gravBODY_RB>(new gravBODY_RB(m_category.Get(), &m_map, bodies, nullptr, manipulable));
    }

    droPHYS_SYSTEM m_physics;
    float m_world = 0.0f;
    dsPTR_MULTIMAP m_map;
    dsREF_PTR<droPHYS_CATEGORY> m_category{new droPHYS_CATEGORY()};
};

TEST_F(gravBodyRb, GravityIsSplitIntoTheWorldFactorAndAConstantForce)
{
    struct CASE {
        m3dV gravity;   // in units of W
        float factor;
        m3dV force;   // per unit of mass, in units of W
    };
    const CASE cases[] = {
        {{0.0f, -1.0f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f}},  {{0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}},
        {{0.0f, -2.0f, 0.0f}, 1.0f, {0.0f, -1.0f, 0.0f}}, {{1.0f, 0.0f, 0.0f}, 0.0f, {1.0f, 0.0f, 0.0f}},
        {{0.0f, -0.5f, 0.0f}, 0.5f, {0.0f, 0.0f, 0.0f}},   // a part of the world's pull
        {{0.0f, 1.0f, 0.0f}, 0.0f, {0.0f, 1.0f, 0.0f}},    // upwards: all of it a force
    };
    const float mass = 20.0f;
    KIT_BODY body(mass);
    dsREF_PTR<gravBODY_RB> group = Group({&body});
    for (const CASE& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        // Start from another state so that each case really sets both.
        body.SetGravityFactor(0.25f);
        body.GetLink().Forces().Clear();
        body.GetLink().Forces().Push({5.0f, 5.0f, 5.0f});
        Frame();
        group->SetGravity(c.gravity * m_world);
        Frame();
        EXPECT_NEAR(body.Factor(), c.factor, 1e-5f);
        if (c.force.LengthSq() == 0.0f) {
            EXPECT_EQ(body.GetLink().CountForces(), 0);
        } else {
            ASSERT_EQ(body.GetLink().CountForces(), 1);
            const m3dV expected = c.force * (m_world * mass);
            EXPECT_NEAR(body.Force().x, expected.x, 1e-3f);
            EXPECT_NEAR(body.Force().y, expected.y, 1e-3f);
            EXPECT_NEAR(body.Force().z, expected.z, 1e-3f);
        }
    }
}

TEST_F(gravBodyRb, AGroupWithAFixedBodyHasNoMassAndIgnoresImpulses)
{
    KIT_BODY moving(20.0f);
    KIT_BODY other(30.0f);
    KIT_BODY fixed(0.0f);
    Frame();
    EXPECT_NEAR(Group({&moving, &other})->GetMass(), 50.0f, 1e-3f);

    dsREF_PTR<gravBODY_RB> group = Group({&moving, &fixed});
    EXPECT_EQ(group->GetMass(), 0.0f);
    group->ApplyImpulse({0.0f, 100.0f, 0.0f});
    group->ApplyForce({0.0f, 100.0f, 0.0f});
    Frame();
    m3dV v;
    moving.GetLinearVelocity(v);
    EXPECT_EQ(v.LengthSq(), 0.0f);
}

TEST_F(gravBodyRb, AnImpulseIsSharedByMassSoTheGroupMovesAsOne)
{
    KIT_BODY light(20.0f);
    KIT_BODY heavy(60.0f);
    Frame();
    dsREF_PTR<gravBODY_RB> group = Group({&light, &heavy});
    group->ApplyImpulse({0.0f, 80.0f, 0.0f});
    Frame();
    m3dV a;
    m3dV b;
    light.GetLinearVelocity(a);
    heavy.GetLinearVelocity(b);
    // 80 over a mass of 80: each body 1 upwards.
    EXPECT_NEAR(a.y, 1.0f, 1e-4f);
    EXPECT_NEAR(b.y, 1.0f, 1e-4f);
}

TEST_F(gravBodyRb, HoldingTurnsCollisionsOnAtTheSixteenthCall)
{
    KIT_BODY a(20.0f);
    KIT_BODY b(20.0f);
    dsREF_PTR<gravBODY_RB> group = Group({&a, &b});
    m3dQUAT rotation;
    rotation.SetIdentity();
    group->Grab();
    EXPECT_FALSE(a.Collides());
    for (int call = 1; call <= 15; ++call)
        group->Hold({0.0f, 2.0f, 0.0f}, rotation, 1.0f);
    EXPECT_NEAR(group->GetHoldCounter(), 0.495f, 1e-4f);
    EXPECT_FALSE(a.Collides());
    EXPECT_FALSE(b.Collides());
    group->Hold({0.0f, 2.0f, 0.0f}, rotation, 1.0f);
    EXPECT_NEAR(group->GetHoldCounter(), 0.528f, 1e-4f);
    EXPECT_TRUE(a.Collides());
    EXPECT_TRUE(b.Collides());

    // A new grab starts the count again.
    group->Grab();
    group->Hold({0.0f, 2.0f, 0.0f}, rotation, 1.0f);
    EXPECT_FALSE(a.Collides());
    group->ReleaseHold();
    EXPECT_TRUE(a.Collides());
}

TEST_F(gravBodyRb, AThrowAtATargetCloserThanFiveSetsNothingUp)
{
    KIT_BODY body(20.0f);
    dsREF_PTR<gravBODY_RB> group = Group({&body});
    m3dMATR orientation;
    orientation.SetIdentity();
    gravPUSH_RECORD record;
    record.throwAtTarget = true;

    record.target = {4.0f, 0.0f, 0.0f};
    group->Push({10.0f, 0.0f, 0.0f}, record, orientation);
    Frame();
    EXPECT_EQ(group->GetLastThrowDistance(), -1.0f);
    EXPECT_EQ(m_physics.CountHoldGroups(), 0);

    // 20 away: the category's fraction 0.3 of it, 6.
    record.target = {20.0f, 0.0f, 0.0f};
    group->Push({10.0f, 0.0f, 0.0f}, record, orientation);
    Frame();
    EXPECT_NEAR(group->GetLastThrowDistance(), 6.0f, 1e-4f);
    EXPECT_EQ(m_physics.CountHoldGroups(), 1);

    // No impulse, no throw.
    record.target = {40.0f, 0.0f, 0.0f};
    group->Push({0.0f, 0.0f, 0.0f}, record, orientation);
    EXPECT_EQ(group->GetLastThrowDistance(), -1.0f);

    // The short throw is always 5.
    gravPUSH_RECORD shortThrow;
    shortThrow.throwShort = true;
    group->Push({10.0f, 0.0f, 0.0f}, shortThrow, orientation);
    EXPECT_EQ(group->GetLastThrowDistance(), 5.0f);
}

TEST_F(gravBodyRb, TheGroupStandsForItsBodiesAndSkipsDeadOnes)
{
    auto a = std::make_unique<KIT_BODY>(20.0f);
    KIT_BODY b(20.0f);
    a->MoveTo({2.0f, 0.0f, 0.0f});
    b.MoveTo({4.0f, 0.0f, 0.0f});
    Frame();
    dsREF_PTR<gravBODY_RB> group = Group({a.get(), &b}, false);
    EXPECT_FALSE(group->IsManipulable());
    EXPECT_TRUE(Group({&b})->IsManipulable());
    m3dV at;
    group->GetPosition(at);
    EXPECT_NEAR(at.x, 3.0f, 1e-5f);
    EXPECT_EQ(group->GetMainBody(), a.get());
    a.reset();
    group->GetPosition(at);
    EXPECT_NEAR(at.x, 4.0f, 1e-5f);
    EXPECT_NEAR(group->GetMass(), 20.0f, 1e-3f);
    EXPECT_EQ(group->GetMainBody(), nullptr);
}

}   // namespace

namespace {

TEST_F(gravBodyRb, TheBoundsTakeInEveryLivingBodyAndTheAnglesAreTheMainBodys)
{
    KIT_BODY a(20.0f);
    KIT_BODY b(20.0f);
    a.MoveTo({0.0f, 0.0f, 0.0f}, 90.0f);
    b.MoveTo({4.0f, 1.0f, 0.0f});
    Frame();
    dsREF_PTR<gravBODY_RB> group = Group({&a, &b});
    m3dOBOX box;
    group->GetBounds(box);
    m3dV corners[8];
    box.GetCorners(corners);
    m3dV lo = corners[0];
    m3dV hi = corners[0];
    for (const m3dV& c : corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    // Outside a world the kit gives a body a box without size: each grows
    // by 0.301 and shrinks by 0.3 about its body.
    EXPECT_NEAR(lo.x, -0.001f, 1e-4f);
    EXPECT_NEAR(hi.x, 4.001f, 1e-4f);
    EXPECT_NEAR(lo.y, -0.001f, 1e-4f);
    EXPECT_NEAR(hi.y, 1.001f, 1e-4f);
    EXPECT_NEAR(hi.z, 0.001f, 1e-4f);

    m3dV angles;
    group->GetAngles(angles);
    EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(angles.y), 90.0f, 1e-2f);
    // Without a main body: the up vector.
    dsREF_PTR<gravBODY_RB> empty = Group({});
    empty->GetAngles(angles);
    EXPECT_FLOAT_EQ(angles.y, 1.0f);
    empty->GetBounds(box);
    EXPECT_FLOAT_EQ(box.size[0], 1.0f);   // the base box
}

}   // namespace

namespace {

TEST_F(gravBodyRb, AThrowStretchEndsWhereTheWayIsBlocked)
{
    objSCENE scene;
    ASSERT_TRUE(phystest::BuildGrid(scene));
    objSetScene(&scene);
    physWORLD* previous = objGetPhysWorld();
    phystest::TEST_WORLD ground;
    ground.groundY = 0.0f;
    KIT_BODY body(20.0f);
    body.MoveTo({0.0f, 10.0f, 0.0f});
    Frame();
    dsREF_PTR<gravBODY_RB> group = Group({&body});
    m3dMATR orientation;
    orientation.SetIdentity();
    gravPUSH_RECORD record;
    record.throwAtTarget = true;
    record.target = {0.0f, -20.0f, 0.0f};
    struct CASE {
        physWORLD* world;
        float stretch;   // the category's fraction 0.3 of the distance
    };
    const CASE cases[] = {{previous, 9.0f}, {&ground, 3.0f}};
    for (const CASE& c : cases) {
        objSetPhysWorld(c.world);
        group->Push({0.0f, -10.0f, 0.0f}, record, orientation);
        EXPECT_NEAR(group->GetLastThrowDistance(), c.stretch, 1e-3f);
    }
    // A wall nearer than 5 leaves no stretch at all.
    body.MoveTo({0.0f, 4.0f, 0.0f});
    Frame();
    group->Push({0.0f, -10.0f, 0.0f}, record, orientation);
    EXPECT_EQ(group->GetLastThrowDistance(), -1.0f);
    objSetPhysWorld(previous);
    objSetScene(nullptr);
}

}   // namespace
