// Rigid bodies of the kit-based system: primitive shapes, bodies made from
// a body description, world membership and the body's own operations.
#include "engine/physkit/phys_rigid_object.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/m3d/m3d_obox.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body_mirror.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/physkit/phys_actions.h"
#include "engine/physkit/phys_body_desc.h"
#include "engine/physkit/phys_constraints.h"
#include "engine/physkit/phys_shape.h"
#include "engine/physkit/phys_system_hk.h"
#include "engine/physkit/phys_world.h"

namespace {

// Counts the steps it is called in; tells when it goes.
class COUNTING_CALLBACK : public physSTEP_CALLBACK {
public:
    COUNTING_CALLBACK(int* steps, bool* gone) : m_steps(steps), m_gone(gone) {}
    ~COUNTING_CALLBACK() override { *m_gone = true; }
    void OnStep(float, float) override { ++*m_steps; }

private:
    int* m_steps;
    bool* m_gone;
};

class RigidBodies : public ::testing::Test {
protected:
    void SetUp() override
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        m_system.InitKit();
        m_system.CreateWorld(bounds);
        ASSERT_TRUE(m_system.HasWorld());
    }
    std::unique_ptr<physRIGID_OBJECT> Make(const physBODY_DESC& desc, float radius = 0.5f)
    {
        m_shape.reset(m_system.CreateSphereShape(radius));
        return std::unique_ptr<physRIGID_OBJECT>(m_system.CreateRigidBody(&desc, m_shape.get(), nullptr));
    }
    int32_t BodiesInWorld() const { return m_system.GetKitWorld()->GetBulletWorld()->getNumCollisionObjects(); }

    physSYSTEM_HK m_system;
    std::unique_ptr<physSHAPE> m_shape;
};

TEST_F(RigidBodies, DescriptionsGiveMassInertiaDampingAndRestitution)
{
    struct CASE {
        const char* name;
        float mass;
        m3dV inertia;
        float restitution;
        float wantMass;
        bool explicitInertia;
        float wantRestitution;
    } cases[] = {
        {"the default mass rises to 15", 1.0f, {0, 0, 0}, -1.0f, 15.0f, false, 0.0f},
        {"a heavier mass stays", 40.0f, {0, 0, 0}, -1.0f, 40.0f, false, 0.0f},
        {"an explicit inertia", 20.0f, {2, 3, 4}, 0.25f, 20.0f, true, 0.25f},
        {"one tiny component: from the shape", 20.0f, {2, 1e-6f, 4}, -1.0f, 20.0f, false, 0.0f},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        physBODY_DESC desc;
        desc.mass = c.mass;
        desc.inertia = c.inertia;
        desc.restitution = c.restitution;
        auto body = Make(desc);
        ASSERT_NE(body, nullptr);
        btRigidBody* kit = body->GetKitBody();
        EXPECT_NEAR(1.0f / body->GetProxy()->GetInverseMass(), c.wantMass, 1e-3f);
        const btVector3 inv = kit->getInvInertiaDiagLocal();
        if (c.explicitInertia) {
            EXPECT_NEAR(1.0f / inv.x(), 2.0f, 1e-4f);
            EXPECT_NEAR(1.0f / inv.z(), 4.0f, 1e-4f);
        } else {
            // A solid sphere: 2/5 m r^2.
            EXPECT_NEAR(1.0f / inv.y(), 0.4f * c.wantMass * 0.25f, 1e-3f);
        }
        EXPECT_NEAR(kit->getRestitution(), c.wantRestitution, 1e-6f);
        EXPECT_NEAR(kit->getLinearDamping(), 0.0f, 1e-6f);
        EXPECT_NEAR(kit->getAngularDamping(), 0.5f, 1e-6f);
        EXPECT_EQ(body->GetLink().kind, 0);
        EXPECT_EQ(body->GetLink().back, body.get());
        EXPECT_EQ(kit->getUserPointer(), &body->GetLink());
        EXPECT_EQ(BodiesInWorld(), 0);
    }
}

TEST_F(RigidBodies, MotionKindsAndShapes)
{
    physBODY_DESC fixedDesc;
    fixedDesc.motionKind = physDESC_MOTION_FIXED;
    auto fixed = Make(fixedDesc);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetProxy()->GetMotionType(), MOTION_FIXED);
    physBODY_DESC keyDesc;
    keyDesc.motionKind = physDESC_MOTION_KEYFRAMED;
    auto keyed = Make(keyDesc);
    EXPECT_EQ(keyed->GetProxy()->GetMotionType(), MOTION_KEYFRAMED);
    physBODY_DESC fast;
    fast.motionKind = 2;
    EXPECT_EQ(Make(fast)->GetProxy()->GetQualityType(), 6);

    // A cylinder lower than twice the rounding keeps a core half-height of
    // 0.01; its core radius is the radius less the rounding.
    std::unique_ptr<physSHAPE> cylinder(m_system.CreateCylinderShape(0.5f, 0.04f));
    ASSERT_NE(cylinder, nullptr);
    auto* core = dynamic_cast<btCylinderShape*>(cylinder->GetKitShape().get());
    ASSERT_NE(core, nullptr);
    EXPECT_NEAR(core->getHalfExtentsWithoutMargin().y(), 0.01f, 1e-6f);
    EXPECT_NEAR(core->getHalfExtentsWithoutMargin().x(), 0.475f, 1e-6f);
    EXPECT_NEAR(core->getMargin(), 0.025f, 1e-6f);
    // A capsule along x between two points.
    std::unique_ptr<physSHAPE> capsule(m_system.CreateCapsuleShape(m3dV{0, 0, 0}, m3dV{2, 0, 0}, 0.25f));
    ASSERT_NE(capsule, nullptr);
    btVector3 lo, hi;
    capsule->GetKitShape()->getAabb(btTransform::getIdentity(), lo, hi);
    EXPECT_NEAR(lo.x(), -0.25f, 1e-3f);
    EXPECT_NEAR(hi.x(), 2.25f, 1e-3f);
    EXPECT_NEAR(hi.y(), 0.25f, 1e-3f);
    // Bad sizes make nothing.
    EXPECT_EQ(m_system.CreateSphereShape(0.0f), nullptr);
    EXPECT_EQ(m_system.CreateCapsuleShape(m3dV{0, 0, 0}, m3dV{NAN, 0, 0}, 1.0f), nullptr);
}

// A primitive below the kit's least size is refused; a moving body smaller
// than the kit's collision margin sweeps between steps whatever its speed,
// with its own bounding sphere, while a larger one sweeps only when fast
// for its size; a small sphere dropped on the ground rests on it.
TEST_F(RigidBodies, SmallBodiesSweepAndTooSmallShapesAreRefused)
{
    const float under = physMIN_SHAPE_SIZE * 0.5f;
    EXPECT_EQ(m_system.CreateSphereShape(under), nullptr);
    EXPECT_EQ(m_system.CreateBoxShape(m3dV{1.0f, under, 1.0f}), nullptr);
    EXPECT_EQ(m_system.CreateCylinderShape(under, 1.0f), nullptr);
    EXPECT_EQ(m_system.CreateCylinderShape(1.0f, under), nullptr);
    EXPECT_EQ(m_system.CreateCapsuleShape(m3dV{0, 0, 0}, m3dV{0, 1, 0}, under), nullptr);
    std::unique_ptr<physSHAPE> least(m_system.CreateSphereShape(physMIN_SHAPE_SIZE));
    EXPECT_NE(least, nullptr);

    physBODY_DESC desc;
    auto small = Make(desc, 0.02f);
    ASSERT_NE(small, nullptr);
    // Bullet's bounding sphere of a shape is its box's.
    const auto bounding = [](const physRIGID_OBJECT& object) {
        btVector3 centre;
        btScalar radius = 0;
        object.GetKitBody()->getCollisionShape()->getBoundingSphere(centre, radius);
        return float(radius);
    };
    ASSERT_LT(bounding(*small), physKIT_COLLISION_MARGIN);
    EXPECT_LT(small->GetKitBody()->getCcdMotionThreshold(), 1e-6f);
    EXPECT_NEAR(small->GetKitBody()->getCcdSweptSphereRadius(), bounding(*small), 1e-6f);
    std::unique_ptr<physSHAPE> largeShape(m_system.CreateSphereShape(0.5f));
    std::unique_ptr<physRIGID_OBJECT> large(m_system.CreateRigidBody(&desc, largeShape.get(), nullptr));
    EXPECT_NEAR(large->GetKitBody()->getCcdMotionThreshold(), bounding(*large) * 0.5f, 1e-6f);

    std::unique_ptr<physSHAPE> groundShape(m_system.CreateBoxShape(m3dV{10.0f, 0.5f, 10.0f}));
    physBODY_DESC groundDesc;
    groundDesc.motionKind = physDESC_MOTION_FIXED;
    groundDesc.transform.m[3][1] = -0.5f;
    std::unique_ptr<physRIGID_OBJECT> ground(m_system.CreateRigidBody(&groundDesc, groundShape.get(), nullptr));
    std::unique_ptr<physSHAPE> dropShape(m_system.CreateSphereShape(physMIN_SHAPE_SIZE));
    physBODY_DESC dropDesc;
    dropDesc.transform.m[3][1] = 2.0f;
    std::unique_ptr<physRIGID_OBJECT> drop(m_system.CreateRigidBody(&dropDesc, dropShape.get(), nullptr));
    m_system.AddToWorld(ground.get());
    m_system.AddToWorld(drop.get());
    for (int i = 0; i < 90; ++i)
        m_system.Step(1.0f / 30.0f);
    m3dMATR at;
    drop->GetProxy()->GetTransform(at);
    EXPECT_NEAR(at.m[3][1], physMIN_SHAPE_SIZE, 0.005f);
    m_system.RemoveFromWorld(drop.get());
    m_system.RemoveFromWorld(ground.get());
}

TEST_F(RigidBodies, WorldMembership)
{
    physBODY_DESC desc;
    auto body = Make(desc);
    m_system.AddToWorld(body.get());
    m_system.AddToWorld(body.get());
    EXPECT_EQ(BodiesInWorld(), 1);
    EXPECT_TRUE(body->GetProxy()->IsInWorld());
    m_system.RemoveObject(body.get());
    EXPECT_EQ(BodiesInWorld(), 0);
    m_system.RemoveFromWorld(body.get());
    EXPECT_FALSE(body->GetProxy()->IsInWorld());

    // Once the world has stepped, a dynamic body taken out wakes; a fixed
    // one does not.
    physBODY_DESC fixedDesc;
    fixedDesc.motionKind = physDESC_MOTION_FIXED;
    auto fixed = Make(fixedDesc);
    m_system.AddToWorld(body.get());
    m_system.AddToWorld(fixed.get());
    for (int i = 0; i < 3; ++i)
        m_system.Step(1.0f / 30.0f);
    ASSERT_GT(m_system.GetStepCounter(), 1);
    for (physRIGID_OBJECT* o : {body.get(), fixed.get()})
        o->GetKitBody()->setActivationState(ISLAND_SLEEPING);
    m_system.RemoveFromWorld(body.get());
    m_system.RemoveFromWorld(fixed.get());
    EXPECT_EQ(body->GetKitBody()->getActivationState(), ACTIVE_TAG);
    EXPECT_EQ(fixed->GetKitBody()->getActivationState(), ISLAND_SLEEPING);

    // A body may outlive its world: it is in none then.
    m_system.AddToWorld(body.get());
    m_system.DestroyWorld();
    EXPECT_FALSE(body->GetProxy()->IsInWorld());
    EXPECT_EQ(m_system.CreateRigidBody(&desc, m_shape.get(), nullptr), nullptr);
}

// A rigid body is a body with a proxy: an operation on it reaches the kit
// body, and the step's refresh brings the kit body's state to its mirror.
TEST_F(RigidBodies, OperationsReachTheKitBodyAndTheMirrorFollowsIt)
{
    osSetThreadIndex(0);
    physBODY_DESC desc;
    auto body = Make(desc);
    m_system.AddToWorld(body.get());
    ASSERT_NE(body->GetMirror(), nullptr);
    physCmdSetLinearVelocity(body->GetMirror(), {3, 0, 0});
    m_system.RunPendingPass();
    m_system.PostStep(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(body->GetKitBody()->getLinearVelocity().x(), 3.0f);
    m_system.Step(1.0f / 30.0f);
    m_system.PostStepSync(1.0f / 30.0f);
    m3dV mirrored;
    body->GetMirror()->GetLinearVelocity(mirrored);
    EXPECT_FLOAT_EQ(mirrored.x, body->GetKitBody()->getLinearVelocity().x());
    EXPECT_LT(mirrored.y, 0.0f);   // it has started to fall
    osSetThreadIndex(-1);
}

// Pinning joins the body to the world at its centre once; unpinning takes
// the constraint out, twice as harmlessly as once.
TEST_F(RigidBodies, PinAndUnpin)
{
    osSetThreadIndex(0);
    physBODY_DESC desc;
    auto body = Make(desc);
    m_system.AddToWorld(body.get());
    physCONSTRAINT_SET& constraints = m_system.GetKitWorld()->GetConstraints();
    auto apply = [&] {
        m_system.RunPendingPass();
        m_system.PostStep(1.0f / 30.0f);
    };
    physCmdPin(body->GetMirror());
    physCmdPin(body->GetMirror());
    apply();
    EXPECT_EQ(constraints.GetCount(), 1);
    ASSERT_NE(body->GetPin(), nullptr);
    for (int i = 0; i < 30; ++i)
        m_system.Step(1.0f / 30.0f);
    EXPECT_NEAR(body->GetKitBody()->getCenterOfMassPosition().y(), 0.0f, 1e-3f);   // held, not fallen
    physCmdUnpin(body->GetMirror());
    physCmdUnpin(body->GetMirror());
    apply();
    EXPECT_EQ(constraints.GetCount(), 0);
    EXPECT_EQ(body->GetPin(), nullptr);
    osSetThreadIndex(-1);
}

TEST_F(RigidBodies, LimitVelocitiesAndLocalBox)
{
    physBODY_DESC desc;
    auto body = Make(desc);
    m_system.AddToWorld(body.get());
    btRigidBody* kit = body->GetKitBody();
    struct CASE {
        const char* name;
        btVector3 v, w;
        float maxLinear, maxAngular, minUp;
        btVector3 wantV, wantW;
    } cases[] = {
        {"no limits: only the upward minimum", {3, -4, 0}, {0, 9, 0}, -1, -1, 2, {3, 2, 0}, {0, 9, 0}},
        {"speed limited first", {0, -10, 0}, {0, 0, 0}, 5, -1, 0, {0, 0, 0}, {0, 0, 0}},
        {"the minimum never above the speed", {0, -1, 0}, {0, 4, 3}, -1, 1, 5, {0, 1, 0}, {0, 0.8f, 0.6f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        kit->setLinearVelocity(c.v);
        kit->setAngularVelocity(c.w);
        body->LimitVelocities(c.maxLinear, c.maxAngular, c.minUp);
        EXPECT_LT((kit->getLinearVelocity() - c.wantV).length(), 1e-5f);
        EXPECT_LT((kit->getAngularVelocity() - c.wantW).length(), 1e-5f);
    }
    m3dOBOX box;
    ASSERT_TRUE(body->GetLocalBox(&box));
    EXPECT_NEAR(box.corner.x, -0.5f, 1e-4f);
    EXPECT_NEAR(box.size[1], 1.0f, 1e-4f);
    EXPECT_EQ(body->SetConstraintsActive(false), 0);
    body->SetCollisionLayer(5);
    EXPECT_EQ(body->GetFilterInfo(), 5u);
}

// A centre of mass off the body's origin: the body keeps its own frame
// (transform, local box) while it turns about the centre, and the inertia
// from the shape is taken about the centre.
TEST_F(RigidBodies, CentreOfMassFromTheDescription)
{
    physBODY_DESC desc;
    desc.centreOfMass = m3dV{0, 1, 0};
    desc.transform.SetRotationZDeg(90.0f);
    desc.transform.m[3][0] = 2.0f;
    desc.transform.m[3][1] = 3.0f;
    desc.transform.m[3][2] = 4.0f;
    auto body = Make(desc);
    ASSERT_NE(body, nullptr);
    physBODY_PROXY* proxy = body->GetProxy();
    m3dMATR t;
    proxy->GetTransform(t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(t.m[r][c], desc.transform.m[r][c], 1e-5f) << r << "," << c;
    // The body's y axis points along -x after the turn.
    const btVector3 centre = body->GetKitBody()->getCenterOfMassPosition();
    EXPECT_LT((centre - btVector3(1, 3, 4)).length(), 1e-5f);
    m3dV mirrored;
    proxy->GetCenterOfMassWorld(mirrored);
    EXPECT_NEAR(mirrored.x, 1.0f, 1e-5f);
    EXPECT_NEAR(mirrored.y, 3.0f, 1e-5f);
    // A solid sphere, 2/5 m r^2, moved by the parallel-axis rule off y.
    const btVector3 inv = body->GetKitBody()->getInvInertiaDiagLocal();
    EXPECT_NEAR(1.0f / inv.x(), 15.0f * (0.1f + 1.0f), 1e-3f);
    EXPECT_NEAR(1.0f / inv.y(), 15.0f * 0.1f, 1e-3f);
    m3dOBOX box;
    ASSERT_TRUE(body->GetLocalBox(&box));
    EXPECT_NEAR(box.corner.y, -0.5f, 1e-4f);
    EXPECT_NEAR(box.size[1], 1.0f, 1e-4f);
    // A push at the centre moves without turning; one at the origin turns.
    proxy->ApplyPointImpulse(m3dV{0, 0, 15}, m3dV{1, 3, 4});
    EXPECT_LT(body->GetKitBody()->getAngularVelocity().length(), 1e-6f);
    proxy->ApplyPointImpulse(m3dV{0, 0, 15}, m3dV{2, 3, 4});
    EXPECT_GT(body->GetKitBody()->getAngularVelocity().length(), 0.1f);
    // The transform written comes back as written, and a step keeps the frame.
    m_system.AddToWorld(body.get());
    m_system.Step(1.0f / 30.0f);
    proxy->GetTransform(t);
    m3dV now;
    proxy->GetCenterOfMassWorld(now);
    const btVector3 kitNow = body->GetKitBody()->getCenterOfMassPosition();
    EXPECT_LT((btVector3(now.x, now.y, now.z) - kitNow).length(), 0.05f);
    proxy->SetTransform(desc.transform);
    proxy->GetTransform(t);
    EXPECT_NEAR(t.m[3][0], 2.0f, 1e-5f);
    EXPECT_NEAR(t.m[3][1], 3.0f, 1e-5f);

    desc.centreOfMass = m3dV{NAN, 0, 0};
    EXPECT_EQ(Make(desc), nullptr);
}

// A keyframed body with its centre off its origin reaches the target in
// its own frame.
TEST_F(RigidBodies, AnOffCentreBodyIsKeyframedInItsOwnFrame)
{
    physBODY_DESC desc;
    desc.motionKind = physDESC_MOTION_KEYFRAMED;
    desc.centreOfMass = m3dV{0.5f, 1, 0};
    auto body = Make(desc);
    ASSERT_NE(body, nullptr);
    m_system.AddToWorld(body.get());
    m3dMATR target;
    target.SetRotationYDeg(30.0f);
    target.m[3][0] = 1.0f;
    target.m[3][2] = -2.0f;
    physKEYFRAME_SETTINGS hard;
    hard.flags = 0x01;
    body->GetProxy()->KeyframeTo(target, hard, 1.0f / 30.0f);
    m_system.Step(1.0f / 30.0f);
    m3dMATR now;
    body->GetProxy()->GetTransform(now);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(now.m[r][c], target.m[r][c], 1e-4f) << r << "," << c;
}

// A body's step actions run only while the body is in the world: they
// join with AddToWorld (not when added), leave with RemoveFromWorld and
// with the world; removing one deletes it once.
TEST_F(RigidBodies, StepActionsFollowTheBodyInAndOutOfTheWorld)
{
    physBODY_DESC desc;
    auto body = Make(desc);
    int steps[2] = {};
    bool gone[2] = {};
    physSTEP_ACTION* first = body->AddStepCallback(std::make_unique<COUNTING_CALLBACK>(&steps[0], &gone[0]));
    physSTEP_ACTION* second = body->AddStepCallback(std::make_unique<COUNTING_CALLBACK>(&steps[1], &gone[1]));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    EXPECT_EQ(body->AddStepCallback(nullptr), nullptr);
    EXPECT_EQ(body->CountStepActions(), 2);
    EXPECT_EQ(first->GetWorld(), nullptr);
    auto step = [&] {
        for (int i = 0; i < 3; ++i)
            m_system.Step(1.0f / 30.0f);
    };
    step();
    EXPECT_EQ(steps[0], 0);
    m_system.AddToWorld(body.get());
    EXPECT_EQ(first->GetWorld(), m_system.GetKitWorld()->GetBulletWorld());
    step();
    const int inWorld = steps[0];
    EXPECT_GT(inWorld, 0);
    EXPECT_EQ(steps[1], inWorld);
    m_system.RemoveFromWorld(body.get());
    EXPECT_EQ(first->GetWorld(), nullptr);
    step();
    EXPECT_EQ(steps[0], inWorld);
    m_system.AddToWorld(body.get());
    body->RemoveStepCallback(first);
    EXPECT_TRUE(gone[0]);
    body->RemoveStepCallback(first);
    EXPECT_EQ(body->CountStepActions(), 1);
    step();
    EXPECT_GT(steps[1], inWorld);
    // The world goes with the body in it: the action keeps no world, and
    // the body is freed after it without touching the world.
    m_system.DestroyWorld();
    EXPECT_EQ(second->GetWorld(), nullptr);
    body.reset();
    EXPECT_TRUE(gone[1]);
}

// A body step callback on a body in the world applies its link's force.
TEST_F(RigidBodies, ABodyStepCallbackPushesItsBody)
{
    physBODY_DESC desc;
    auto body = Make(desc);
    body->GetLink().Forces().Push(m3dV{150, 0, 0});
    body->AddStepCallback(std::make_unique<physBODY_STEP_CALLBACK>(body->GetKitBody()));
    m_system.AddToWorld(body.get());
    body->GetKitBody()->setGravity(btVector3(0, 0, 0));
    m_system.Step(1.0f / 30.0f);
    EXPECT_GT(body->GetKitBody()->getLinearVelocity().x(), 0.1f);
}

}   // namespace
