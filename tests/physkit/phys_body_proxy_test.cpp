// The rigid-body proxy over a Bullet body in the kit world: skipped
// velocity writes, motion and quality changes saved and restored, mass
// freezing, clamping, keyframing to the owner's target, the step
// transform, a body in no world, force fields, gravity factors, inertia,
// constraints and spin.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>

#include "engine/m3d/m3d_rand.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world.h"

namespace {

// A body whose clamp goes to its proxy, as a kit-based body's does.
class KIT_BODY : public physBODY {
public:
    KIT_BODY() : physBODY(nullptr) {}
    void ClampVelocities() override
    {
        // The pointer stays null until SetUp has built the proxy, because the proxy itself needs
        // this owner first. A clamp that comes in between does nothing.
        if (proxy)
            proxy->ClampVelocities();
    }
    physBODY_PROXY* proxy = nullptr;
};

// A sphere of mass 2 (inverse mass 0.5) at the origin, without gravity,
// in the kit world or in none.
class PhysBodyProxy : public ::testing::Test {
protected:
    // The table tests also call this to get a fresh body and proxy for each case. Assigning m_body
    // deletes the previous body, so a caller that runs it again has to reset the old proxy first,
    // while the body it refers to still exists.
    void SetUp() override
    {
        btVector3 inertia(0, 0, 0);
        // For a solid sphere Bullet takes 0.4 * mass * radius squared on each axis, here 0.4 * 2 *
        // 0.25 = 0.2.
        m_shape.calculateLocalInertia(2.0f, inertia);
        // With a null motion state the body's own world transform is the one pose to look at, and
        // it starts as the identity.
        m_body =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(2.0f, nullptr, &m_shape, inertia));
        m_world.GetBulletWorld()->addRigidBody(m_body.get());
        // This has to follow the add: Bullet writes the world's gravity into a dynamic body as it
        // enters the world, which would overwrite a zero set earlier.
        m_body->setGravity(btVector3(0, 0, 0));
        m_proxy = std::make_unique<physBODY_PROXY>(&m_owner, m_body.get(), &m_world);
        m_owner.proxy = m_proxy.get();
    }
    void TearDown() override
    {
        // Bullet gives a body the index -1 while it is in no world, so a test may take the body
        // out itself and still end here.
        if (m_body->getWorldArrayIndex() >= 0)
            m_world.GetBulletWorld()->removeRigidBody(m_body.get());
    }

    static m3dV Velocity(const physBODY_PROXY& proxy)
    {
        m3dV v;
        proxy.GetLinearVelocity(v);
        return v;
    }

    // First: Bullet allocates through the system's heap from then on.
    physSYSTEM m_system;
    // Members are destroyed in reverse order, so the proxy goes first, then the owner, the body
    // and the shape, and the world and the system last. Moving one of them changes what is still
    // alive when the others are destroyed.
    physKIT_WORLD m_world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_body;
    // One owner serves every case of a table, so speed limits and a target set in one case are
    // still there in the next unless they are set again.
    KIT_BODY m_owner;
    std::unique_ptr<physBODY_PROXY> m_proxy;
};

TEST_F(PhysBodyProxy, TheMotionRulesHoldOnABulletBody)
{
    struct CASE {
        const char* what;
        // The lambdas capture nothing, so they fit a plain function pointer. A case reaches the
        // fixture's objects through these three parameters alone.
        void (*run)(physBODY_PROXY& proxy, btRigidBody& body, physBODY& owner);
    };
    const CASE cases[] = {
        {"the same linear velocity again does not wake a sleeping body",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             // This differs from a new body's zero velocity, so it is written and gives the next
             // writes something to be compared with.
             p.SetLinearVelocity(m3dV{1.0f, 2.0f, 3.0f});
             b.setActivationState(ISLAND_SLEEPING);
             // An offset of 5e-7 is still several float steps at 1 and 2, so the values really
             // differ and the skip works by a tolerance, not by exact equality. The write after it
             // is 0.1 off on z and has to wake the body as well as arrive.
             p.SetLinearVelocity(m3dV{1.0f + 5e-7f, 2.0f - 5e-7f, 3.0f});
             EXPECT_EQ(b.getActivationState(), ISLAND_SLEEPING);
             p.SetLinearVelocity(m3dV{1.0f, 2.0f, 3.1f});
             EXPECT_EQ(b.getActivationState(), ACTIVE_TAG);
             EXPECT_NEAR(Velocity(p).z, 3.1f, 1e-6f);
             b.setActivationState(ISLAND_SLEEPING);
             // A new body already has no spin, so writing zero is a repeat too and must leave it
             // asleep.
             p.SetAngularVelocity(m3dV{0.0f, 0.0f, 0.0f});
             EXPECT_EQ(b.getActivationState(), ISLAND_SLEEPING);
         }},
        {"made fixed twice, one restore gives the first motion back",
         [](physBODY_PROXY& p, btRigidBody&, physBODY&) {
             // The saved state must be the one from before the first change. If each call saved
             // again, the restore below would give back keyframed or fixed motion instead of
             // dynamic motion with quality 4 and inverse mass 0.5.
             p.MakeKeyframed();
             EXPECT_EQ(p.GetMotionType(), MOTION_KEYFRAMED);
             EXPECT_EQ(p.GetQualityType(), 1);
             p.MakeFixed();
             p.MakeFixed();
             EXPECT_TRUE(p.IsFixed());
             EXPECT_EQ(p.GetQualityType(), 0);
             EXPECT_FLOAT_EQ(p.GetInverseMass(), 0.0f);
             p.RestoreMotion();
             EXPECT_EQ(p.GetMotionType(), MOTION_DYNAMIC);
             EXPECT_EQ(p.GetQualityType(), 4);
             EXPECT_FLOAT_EQ(p.GetInverseMass(), 0.5f);
             // The body has to be back in the world after the changes of motion type, not just
             // carry the right values.
             EXPECT_TRUE(p.IsInWorld());
         }},
        {"a restore without a saved state and a second mass freeze change nothing",
         [](physBODY_PROXY& p, btRigidBody&, physBODY&) {
             p.RestoreMotion();
             EXPECT_EQ(p.GetMotionType(), MOTION_DYNAMIC);
             p.RestoreMass();
             EXPECT_FLOAT_EQ(p.GetInverseMass(), 0.5f);
             // A second freeze that saved the mass again would store the frozen inverse mass of 0,
             // and the restore could no longer give back 0.5.
             p.FreezeMass();
             p.FreezeMass();
             EXPECT_FLOAT_EQ(p.GetInverseMass(), 0.0f);
             // Freezing the mass leaves the motion type alone: the inverse mass is 0, yet the body
             // counts neither as fixed nor as keyframed.
             EXPECT_FALSE(p.IsFixedOrKeyframed());
             p.RestoreMass();
             EXPECT_FLOAT_EQ(p.GetInverseMass(), 0.5f);
         }},
        {"a clamp with limits of 0 clamps to 0.0001",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY& o) {
             // A limit of 0 is raised to 0.0001, so the clamp leaves a tiny velocity that still
             // has a direction.
             o.SetMaxSpeeds(0.0f, 0.0f);
             p.SetLinearVelocity(m3dV{3.0f, 0.0f, 4.0f});
             p.SetAngularVelocity(m3dV{0.0f, 2.0f, 0.0f});
             p.ClampVelocities();
             EXPECT_NEAR(b.getLinearVelocity().length(), 0.0001f, 1e-9f);
             // The clamp scales the whole vector instead of cutting each component: (3, 0, 4) has
             // length 5 and shrinks to 0.0001 with x / z still 3 / 4.
             EXPECT_NEAR(b.getLinearVelocity().x() / b.getLinearVelocity().z(), 0.75f, 1e-5f);
             EXPECT_NEAR(b.getAngularVelocity().y(), 0.0001f, 1e-9f);
         }},
        {"a clamp within the limits changes nothing",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             p.SetLinearVelocity(m3dV{60.0f, 0.0f, 80.0f});   // 100: the limit
             p.ClampVelocities();
             EXPECT_NEAR(b.getLinearVelocity().length(), 100.0f, 1e-3f);
             // The spin is the contrast to the speed above: 30 lies over the owner's angular limit
             // of 20 and is cut to it, while a length of exactly 100 passes.
             p.SetAngularVelocity(m3dV{0.0f, 30.0f, 0.0f});
             p.ClampVelocities();
             EXPECT_NEAR(b.getAngularVelocity().y(), 20.0f, 1e-5f);
         }},
        {"a floating body never sleeps; after the clean-up it may, a keyframed one stays awake",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             p.SetFloating(true);
             EXPECT_EQ(b.getActivationState(), DISABLE_DEACTIVATION);
             b.setActivationState(ISLAND_SLEEPING);   // Bullet's own call cannot end it
             EXPECT_EQ(b.getActivationState(), DISABLE_DEACTIVATION);
             // Bullet's setActivationState does nothing while deactivation is disabled, as just
             // checked, so the proxy needs another way to bring the body back to the active state.
             p.SetFloating(false);
             EXPECT_EQ(b.getActivationState(), ACTIVE_TAG);
             b.setActivationState(ISLAND_SLEEPING);
             EXPECT_EQ(b.getActivationState(), ISLAND_SLEEPING);
             // A keyframed body has its own reason to stay awake. Ending the floating state must
             // not take that away, so the result differs from the dynamic body above.
             p.MakeKeyframed();
             p.SetFloating(true);
             p.SetFloating(false);
             EXPECT_EQ(b.getActivationState(), DISABLE_DEACTIVATION);
         }},
        {"quality class 3 leaves the quality; 0-2 set it and the sweep",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             // A new dynamic body has quality 4, and class 3 must keep it. Class 2 gives 6 and
             // class 0 gives 2.
             p.SetQualityClass(3);
             EXPECT_EQ(p.GetQualityType(), 4);
             p.SetQualityClass(2);
             EXPECT_EQ(p.GetQualityType(), 6);
             EXPECT_GT(b.getCcdMotionThreshold(), 0.0f);
             EXPECT_GT(b.getCcdSweptSphereRadius(), 0.0f);
             // Run after class 2 on purpose: the sweep threshold is above 0 by now, so reading 0
             // shows that class 0 clears it rather than finding it unset.
             p.SetQualityClass(0);
             EXPECT_EQ(p.GetQualityType(), 2);
             EXPECT_FLOAT_EQ(b.getCcdMotionThreshold(), 0.0f);
         }},
        {"keyframing to the target it is at zeroes the velocities only",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY& o) {
             m3dMATR at;
             at.SetTranslation(0.0f, 0.0f, 0.0f);
             // KeyframeToTarget takes no matrix; it reads the target stored on the owner, so this
             // has to come first.
             o.SetTargetTransform(at);
             p.SetLinearVelocity(m3dV{1.0f, 0.0f, 0.0f});
             p.SetAngularVelocity(m3dV{0.0f, 1.0f, 0.0f});
             // The velocities set above would carry the body off its target during the next step.
             // Already there, it needs none, and its position must not be touched either.
             p.KeyframeToTarget(1.0f / 30.0f);
             EXPECT_FLOAT_EQ(b.getLinearVelocity().length(), 0.0f);
             EXPECT_FLOAT_EQ(b.getAngularVelocity().length(), 0.0f);
             EXPECT_FLOAT_EQ(b.getWorldTransform().getOrigin().length(), 0.0f);
         }},
        {"keyframing to a target elsewhere drives the body towards it",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY& o) {
             m3dMATR there;
             there.SetTranslation(2.0f, 0.0f, 0.0f);
             o.SetTargetTransform(there);
             p.KeyframeToTarget(1.0f / 30.0f);
             // Only the direction is checked: along x towards the target at 2, with nothing on y.
             // How much of the way one call covers is left open here, unlike in the hard case
             // below.
             EXPECT_GT(b.getLinearVelocity().x(), 0.0f);
             EXPECT_NEAR(b.getLinearVelocity().y(), 0.0f, 1e-6f);
         }},
        {"a hard keyframe reaches the target over the step",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             m3dMATR there;
             there.SetTranslation(0.0f, 1.0f, 0.0f);
             physKEYFRAME_SETTINGS hard;
             // With this flag the velocity covers the whole distance in the given time: 1 unit
             // over 0.5 s is 2 units per second.
             hard.flags = 0x01;
             p.KeyframeTo(there, hard, 0.5f);
             EXPECT_NEAR(b.getLinearVelocity().y(), 2.0f, 1e-5f);
         }},
    };
    // Every case starts from a new body and proxy, so sleep states, motion types and masses do not
    // leak into the next. The trace names the case when an expectation fails.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // The proxy goes before SetUp replaces the body it was built on.
        m_proxy.reset();
        // The owner is shared, and one case sets both limits to 0. Without this, later cases would
        // clamp to 0.0001.
        m_owner.SetMaxSpeeds(100.0f, 20.0f);
        SetUp();
        c.run(*m_proxy, *m_body, m_owner);
    }
}

TEST_F(PhysBodyProxy, AStepTransformLiesAtTheWorldsCurrentTime)
{
    m3dMATR start;
    start.SetTranslation(1.0f, 0.0f, 0.0f);
    m_proxy->SetTransform(start);
    m_proxy->SetLinearVelocity(m3dV{3.0f, 0.0f, 0.0f});
    // The substep is computed; the current time stays at 0.
    m_world.StepDeltaTime(1.0f / 30.0f);
    // The lag between the two times is what the rest of the test rests on. If they were equal,
    // both transforms below would be the same and the check would show nothing.
    ASSERT_LT(m_world.GetCurrentTime(), m_world.GetComputedTime());
    m3dMATR now, step;
    m_proxy->GetTransform(now);
    m_proxy->GetStepTransform(step);
    // The body itself is already at the computed time: 1 + 3 * 1/30 = 1.1. The step transform goes
    // back to the current time 0, where the body was still at 1, and so does the centre of mass
    // below.
    EXPECT_NEAR(now.m[3][0], 1.1f, 1e-5f);
    EXPECT_NEAR(step.m[3][0], 1.0f, 1e-5f);
    m3dV centre;
    m_proxy->GetCenterOfMassWorld(centre);
    EXPECT_NEAR(centre.x, 1.0f, 1e-5f);
    // Our matrices and Bullet's agree on the axes.
    m3dMATR turned;
    // A conversion that mixed up rows and columns would return a turn of -90 degrees, with the
    // signs of two entries swapped. The identity or a half turn would hide that.
    turned.SetRotationZDeg(90.0f);
    m_proxy->SetTransform(turned);
    m3dMATR back;
    m_proxy->GetTransform(back);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(back.m[i][j], turned.m[i][j], 1e-6f) << i << "," << j;
}

TEST_F(PhysBodyProxy, ABodyInNoWorldSkipsActivationAndFilterUpdates)
{
    m_world.GetBulletWorld()->removeRigidBody(m_body.get());
    EXPECT_FALSE(m_proxy->IsInWorld());
    m_body->setActivationState(ISLAND_SLEEPING);
    // In a world, a changed velocity wakes a sleeping body. Here the write and the impulse must
    // still arrive while the activation is left out.
    m_proxy->SetLinearVelocity(m3dV{1.0f, 0.0f, 0.0f});
    m_proxy->ApplyLinearImpulse(m3dV{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_body->getActivationState(), ISLAND_SLEEPING);
    // The impulse of 1 on an inverse mass of 0.5 adds 0.5 to the velocity of 1 set before.
    EXPECT_NEAR(m_body->getLinearVelocity().x(), 1.5f, 1e-6f);
    m_proxy->MakeFixed();
    EXPECT_TRUE(m_proxy->IsFixed());
    // Changing the motion type must not put the body into the world as a side effect.
    EXPECT_EQ(m_body->getWorldArrayIndex(), -1);
    m_proxy->RestoreMotion();
    m3dMATR moved;
    moved.SetTranslation(0.0f, 4.0f, 0.0f);
    m_proxy->SetTransform(moved);
    m3dMATR step;
    // Without a world there is no current time to go back to, so the step transform is simply the
    // body's own transform.
    m_proxy->GetStepTransform(step);
    EXPECT_FLOAT_EQ(step.m[3][1], 4.0f);
}

TEST_F(PhysBodyProxy, TheRegistrysClampReachesTheProxyThroughTheMirror)
{
    class CLAMP_OP : public physCMD {
    public:
        // The operation is bound to the body's mirror, not to the body, so the clamp has to find
        // its way back from the mirror to the owner and from there through KIT_BODY to the proxy.
        explicit CLAMP_OP(physBODY* body) : physCMD(physCMD_BODY, body->GetMirror()) {}
        bool WantsClamp() const override { return true; }
    };
    // The operation is queued and run with this thread at index 0. The last line puts the index
    // back to -1 for the tests that follow.
    osSetThreadIndex(0);
    m_owner.SetMaxSpeeds(1.0f, 1.0f);
    m_proxy->SetLinearVelocity(m3dV{0.0f, 10.0f, 0.0f});
    m_system.GetOperations().QueueForThread(new CLAMP_OP(&m_owner));
    // The clamp takes place in this pass, not when the operation is queued. It brings the speed of
    // 10 down to the owner's limit of 1.
    m_system.GetOperations().PostStepPass();
    EXPECT_NEAR(m_body->getLinearVelocity().y(), 1.0f, 1e-6f);
    osSetThreadIndex(-1);
}

// A field that pushes with a fixed force at a fixed point and, when asked
// to, halves the velocities afterwards; it records what its probe saw.
class PUSH_FIELD : public physFORCE_FIELD {
public:
    // The force is filled in whatever the result is, so a case with acts false shows that the
    // return value decides about the push and not a zero force. The point is the body's centre, so
    // the push adds no spin.
    bool ComputeForce(const physVELOCITY_PROBE& probe, float, m3dV& force, m3dV& point) override
    {
        seen = probe.Probe(m3dV{0.0f, 0.0f, 1.0f}, m3dV{1.0f, 0.0f, 0.0f});
        ++computed;
        force = m3dV{0.0f, 30.0f, 0.0f};
        point = m3dV{0.0f, 0.0f, 0.0f};
        return acts;
    }
    // The return value tells the caller whether to take the changed velocities over; with false
    // they stay as the push left them.
    bool AdjustVelocities(m3dV& linear, m3dV& angular) override
    {
        if (!halves)
            return false;
        linear = linear * 0.5f;
        angular = angular * 0.5f;
        return true;
    }
    bool acts = true;
    bool halves = false;
    int computed = 0;
    m3dV seen{0.0f, 0.0f, 0.0f};
};

TEST_F(PhysBodyProxy, TheKitQuantitiesReachTheBulletBody)
{
    struct CASE {
        const char* what;
        void (*run)(physBODY_PROXY& proxy, btRigidBody& body, physBODY& owner);
    };
    const CASE cases[] = {
        {"a live field pushes at its point over dt, probing with the mirrored velocity",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY& o) {
             // The mirror and the Bullet body get velocities on different axes, so the probe's
             // result shows which part came from which.
             physMIRROR_STATE mirrored;
             mirrored.linearVelocity = m3dV{0.0f, 7.0f, 0.0f};
             o.GetMirror()->Write(mirrored);
             p.SetLinearVelocity(m3dV{2.0f, 0.0f, 0.0f});
             // Put to sleep so that the check at the end shows the push waking the body.
             b.setActivationState(ISLAND_SLEEPING);
             PUSH_FIELD field;
             dsWEAK_REF<physFORCE_FIELD> ref(&field);
             p.ApplyFieldForce(ref, 0.1f);
             // The reference is used up by one call: it is empty afterwards, although the field
             // itself is still alive.
             EXPECT_EQ(ref.Get(), nullptr);
             // The reference velocity, its x replaced by the body's own.
             EXPECT_NEAR(field.seen.x, 2.0f, 1e-5f);
             EXPECT_NEAR(field.seen.y, 7.0f, 1e-5f);
             // 30 N over 0.1 s on 2 kg.
             EXPECT_NEAR(b.getLinearVelocity().y(), 1.5f, 1e-5f);
             EXPECT_EQ(b.getActivationState(), ACTIVE_TAG);
         }},
        {"a field may change the velocities after its push",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             PUSH_FIELD field;
             field.halves = true;
             dsWEAK_REF<physFORCE_FIELD> ref(&field);
             p.ApplyFieldForce(ref, 0.1f);
             // The push gives 1.5 and the halving then makes it 0.75. Halving before the push
             // would have left 1.5.
             EXPECT_NEAR(b.getLinearVelocity().y(), 0.75f, 1e-5f);
         }},
        {"a field that does not act, and one that is gone, push nothing",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             PUSH_FIELD field;
             field.acts = false;
             dsWEAK_REF<physFORCE_FIELD> ref(&field);
             p.ApplyFieldForce(ref, 0.1f);
             // The reference is used up here as well, even though the field refused to act.
             EXPECT_EQ(ref.Get(), nullptr);
             // The field dies at the end of the inner block while the weak reference stays, so the
             // call gets a reference with nothing behind it and has to do nothing.
             dsWEAK_REF<physFORCE_FIELD> gone;
             {
                 PUSH_FIELD dead;
                 gone.Set(&dead);
             }
             p.ApplyFieldForce(gone, 0.1f);
             EXPECT_FLOAT_EQ(b.getLinearVelocity().length(), 0.0f);
         }},
        {"the gravity factor keeps its upper 16 bits and survives a filter update",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             // The world's gravity is -9.8 on y, and half of it is -4.9. The value 0.5 fits in the
             // upper 16 bits of a float exactly, so it reads back unchanged.
             p.SetGravityFactor(0.5f);
             EXPECT_FLOAT_EQ(p.GetGravityFactor(), 0.5f);
             EXPECT_NEAR(b.getGravity().y(), -4.9f, 1e-5f);
             // Bullet writes the world's full gravity into a dynamic body that is added again, so
             // the scaled value has to hold after the update too.
             p.UpdateCollisionFilter();
             EXPECT_NEAR(b.getGravity().y(), -4.9f, 1e-5f);
             // 1/3 loses its lower 16 bits: 0.333, not 0.3333333.
             p.SetGravityFactor(1.0f / 3.0f);
             // Cut to its upper 16 bits, 1/3 is 0.33203125. That is about 0.0013 too low, which
             // the tolerance of 2e-3 allows.
             EXPECT_NEAR(p.GetGravityFactor(), 1.0f / 3.0f, 2e-3f);
             EXPECT_NE(p.GetGravityFactor(), 1.0f / 3.0f);
             p.SetGravityFactor(0.0f);
             EXPECT_FLOAT_EQ(b.getGravity().length(), 0.0f);
             p.SetGravityFactor(1.0f);
             p.UpdateCollisionFilter();
             EXPECT_NEAR(b.getGravity().y(), -9.8f, 1e-5f);
         }},
        {"inertia is set as its diagonal and outlasts a frozen mass",
         [](physBODY_PROXY& p, btRigidBody&, physBODY&) {
             // Bullet keeps a body's inertia as three inverse values along its own axes. The
             // entries of 0.5 off the diagonal have no place there and read back as 0.
             m3dMATR3 full{{{2.0f, 0.5f, 0.0f}, {0.5f, 4.0f, 0.0f}, {0.0f, 0.0f, 8.0f}}};
             p.SetInertiaLocal(full);
             m3dMATR3 got;
             p.GetInertiaLocal(got);
             EXPECT_NEAR(got.m[0][0], 2.0f, 1e-5f);
             EXPECT_NEAR(got.m[1][1], 4.0f, 1e-5f);
             EXPECT_NEAR(got.m[2][2], 8.0f, 1e-4f);
             EXPECT_FLOAT_EQ(got.m[0][1], 0.0f);
             // The 0 is an edge case: its inverse is stored as 0, and it has to read back as 0
             // rather than as a division by zero. Bullet sets mass and inertia in one call, so
             // freezing and restoring the mass must carry the inertia along.
             p.SetInertiaDiagonal(1.0f, 0.0f, 3.0f);
             p.FreezeMass();
             p.RestoreMass();
             p.GetInertiaLocal(got);
             EXPECT_NEAR(got.m[0][0], 1.0f, 1e-5f);
             EXPECT_FLOAT_EQ(got.m[1][1], 0.0f);
             EXPECT_NEAR(got.m[2][2], 3.0f, 1e-5f);
         }},
        {"the damage multiplier is kept",
         [](physBODY_PROXY& p, btRigidBody&, physBODY&) {
             EXPECT_FLOAT_EQ(p.GetDamageMultiplier(), 1.0f);
             p.SetDamageMultiplier(2.5f);
             EXPECT_FLOAT_EQ(p.GetDamageMultiplier(), 2.5f);
         }},
        {"a spin without random sets the angular velocity; with it adds a unit direction times z",
         [](physBODY_PROXY& p, btRigidBody& b, physBODY&) {
             p.SetSpin(m3dV{1.0f, 2.0f, 3.0f}, false);
             EXPECT_NEAR(b.getAngularVelocity().y(), 2.0f, 1e-6f);
             p.SetAngularVelocity(m3dV{0.0f, 0.0f, 0.0f});
             // A fixed state makes the random direction the same in every run.
             m3dGlobalRand().state = 1234;
             p.SetSpin(m3dV{0.0f, 0.0f, 3.0f}, true);
             // The direction has length 1, so from rest the spin's length is exactly the z value
             // of 3, whichever way it points.
             EXPECT_NEAR(b.getAngularVelocity().length(), 3.0f, 1e-5f);
             const btVector3 first = b.getAngularVelocity();
             // With z at 0 nothing is added. Had the random spin replaced the old one, the
             // velocity would now be 0 instead of the first one.
             p.SetSpin(m3dV{0.0f, 0.0f, 0.0f}, true);
             EXPECT_NEAR((b.getAngularVelocity() - first).length(), 0.0f, 1e-6f);
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The same order as in the motion table: out of the world, proxy gone, then a new body.
        TearDown();
        m_proxy.reset();
        SetUp();
        m_body->setGravity(btVector3(0, 0, 0));
        c.run(*m_proxy, *m_body, m_owner);
    }
}

TEST_F(PhysBodyProxy, OnlyConstraintsInAWorldCount)
{
    EXPECT_EQ(m_proxy->CountConstraints(), 0);
    btPoint2PointConstraint pin(*m_body, btVector3(0, 0, 0));
    m_world.GetBulletWorld()->addConstraint(&pin);
    EXPECT_EQ(m_proxy->CountConstraints(), 1);
    // The world holds a plain pointer to a constraint on this test's stack, so it has to come out
    // before the function ends. It also shows that a constraint which still exists, but is in no
    // world, does not count.
    m_world.GetBulletWorld()->removeConstraint(&pin);
    EXPECT_EQ(m_proxy->CountConstraints(), 0);
}

}   // namespace
