// A body's mirror and its reads and writes: the refresh after the step,
// the read rule, the guards of the pushes, the freeze and motion state,
// and mirrors read on job threads while the main thread refreshes them.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// A Bullet sphere of mass 2 in no world with its proxy, listed for the
// refresh; a mass of 0 makes it a body of infinite mass.
class MIRROR_BODY : public physBODY {
public:
    // For mass 2 and radius 0.5 the inertia is 0.4 * 2 * 0.25 = 0.2 about each axis. With mass 0
    // it stays zero, and Bullet gives the body an inverse mass of 0.
    explicit MIRROR_BODY(float mass = 2.0f) : physBODY(nullptr)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            m_shape.calculateLocalInertia(mass, inertia);
        m_body =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &m_shape, inertia));
        SetProxy(new physBODY_PROXY(this, m_body.get(), nullptr));
    }
    // The proxy holds a raw pointer to the Bullet body, so it is let go here, before the members
    // are destroyed.
    ~MIRROR_BODY() override { SetProxy(nullptr); }
    btRigidBody& Kit() { return *m_body; }

private:
    // Must stay declared before m_body: members are destroyed in reverse order, and the Bullet
    // body points at this shape without owning it.
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_body;
};

// Keeps the events in the order they arrive, so a test can check both which motion changes
// happened and that a repeated request caused no second one.
class MIRROR_EVENT_SYSTEM : public physSYSTEM_HK {
public:
    void OnObjectEvent(void*, int event) override { events.push_back(event); }
    std::vector<int> events;
};

class PhysBodyMirror : public ::testing::Test {
public:
    // Index 0 marks the calling thread as the main one. The read rule goes by this index, so a
    // test that changes it has to put it back.
    void SetUp() override { osSetThreadIndex(0); }
    void TearDown() override { osSetThreadIndex(-1); }
    // The frame's post-step work: queued operations, then the refresh.
    void PostStepWork()
    {
        // The queued operations must run before the refresh: a velocity submitted by
        // SetLinearVelocity is then in the Bullet body when the mirror copies it, and one call is
        // enough to see it.
        m_system.RunPendingPass();
        m_system.PostStep(1.0f / 30.0f);
        m_system.PostStepSync(1.0f / 30.0f);
    }
    static float LinearX(const physBODY& body)
    {
        m3dV v;
        body.GetLinearVelocity(v);
        return v.x;
    }

    MIRROR_EVENT_SYSTEM m_system;
};

TEST_F(PhysBodyMirror, ReadsComeFromTheLastRefreshUnlessTheKitMayBeRead)
{
    struct CASE {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the fixture and the
        // body are passed in.
        void (*run)(PhysBodyMirror& t, MIRROR_BODY& body);
    };
    const CASE cases[] = {
        {"outside the passes the velocity is the last refresh's, whatever was submitted",
         [](PhysBodyMirror& t, MIRROR_BODY& b) {
             b.Kit().setLinearVelocity(btVector3(1, 0, 0));
             t.PostStepWork();
             EXPECT_FLOAT_EQ(LinearX(b), 1.0f);
             b.SetLinearVelocity(m3dV{5.0f, 0.0f, 0.0f});
             // The 5 is still queued, so the mirror goes on giving the 1 of the last refresh.
             EXPECT_FLOAT_EQ(LinearX(b), 1.0f);
             t.PostStepWork();
             EXPECT_FLOAT_EQ(LinearX(b), 5.0f);
         }},
        {"under the physics lock the kit body answers",
         [](PhysBodyMirror&, MIRROR_BODY& b) {
             b.Kit().setLinearVelocity(btVector3(2, 0, 0));
             // No refresh has run yet, so the mirror still has its initial 0 although the Bullet
             // body moves at 2.
             EXPECT_FLOAT_EQ(LinearX(b), 0.0f);
             physMEQ_LOCK lock;
             EXPECT_FLOAT_EQ(LinearX(b), 2.0f);
             EXPECT_FLOAT_EQ(b.GetInverseMass(), 0.5f);
         }},
        {"under the lock a body whose kit body is absent still reads its mirror",
         [](PhysBodyMirror&, MIRROR_BODY& b) {
             b.Kit().setLinearVelocity(btVector3(2, 0, 0));
             physSetBits(b.GetLink().state, physLINK_KIT_BODY_ABSENT);
             physMEQ_LOCK lock;
             EXPECT_FLOAT_EQ(LinearX(b), 0.0f);
             // The mirror was never refreshed, so its inverse mass is still 0, not the 0.5 of a
             // mass of 2.
             EXPECT_FLOAT_EQ(b.GetInverseMass(), 0.0f);
         }},
        {"a job thread under the lock reads the mirror",
         [](PhysBodyMirror&, MIRROR_BODY& b) {
             b.Kit().setLinearVelocity(btVector3(2, 0, 0));
             physMEQ_LOCK lock;
             // Only the index changes, not the thread that runs: the lock is held, yet index 3 is
             // answered from the mirror. Index 0 comes back before the lock is released at the end
             // of the case.
             osSetThreadIndex(3);
             EXPECT_FLOAT_EQ(LinearX(b), 0.0f);
             osSetThreadIndex(0);
         }},
        {"a body asleep now and at the last refresh is not copied again",
         [](PhysBodyMirror& t, MIRROR_BODY& b) {
             b.Kit().setLinearVelocity(btVector3(1, 0, 0));
             t.PostStepWork();
             EXPECT_TRUE(b.IsActive());
             b.Kit().setActivationState(ISLAND_SLEEPING);
             // Written after the body falls asleep. The next refresh sees it asleep now but awake
             // last time, so 2 is copied; the 3 set later meets a body asleep both times and is
             // skipped until the body wakes.
             b.Kit().setLinearVelocity(btVector3(2, 0, 0));
             // Falling asleep: copied once more, then no longer.
             t.PostStepWork();
             EXPECT_FALSE(b.IsActive());
             EXPECT_FLOAT_EQ(LinearX(b), 2.0f);
             b.Kit().setLinearVelocity(btVector3(3, 0, 0));
             t.PostStepWork();
             EXPECT_FLOAT_EQ(LinearX(b), 2.0f);
             b.Kit().activate(true);
             t.PostStepWork();
             EXPECT_FLOAT_EQ(LinearX(b), 3.0f);
         }},
        {"the dampings and the inverse mass are copied once",
         [](PhysBodyMirror& t, MIRROR_BODY& b) {
             b.Kit().setDamping(0.25f, 0.5f);
             t.PostStepWork();
             EXPECT_FLOAT_EQ(b.GetLinearDamping(), 0.25f);
             EXPECT_FLOAT_EQ(b.GetAngularDamping(), 0.5f);
             // Changed after the first refresh, so a second copy would show as 0.75. The mirror
             // must keep 0.25 and, after FreezeMass, the inverse mass of 0.5.
             b.Kit().setDamping(0.75f, 0.75f);
             b.GetProxy()->FreezeMass();
             t.PostStepWork();
             EXPECT_FLOAT_EQ(b.GetLinearDamping(), 0.25f);
             EXPECT_FLOAT_EQ(b.GetInverseMass(), 0.5f);
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        MIRROR_BODY body;
        c.run(*this, body);
        // Emptied while the body still exists, so that no operation left by one case runs in the
        // next.
        m_system.GetOperations().ClearAll();
    }
}

TEST_F(PhysBodyMirror, PushesThatAreTooSmallInvalidOrOnAnimatedBodiesSubmitNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        const char* what;
        m3dV push;
        bool animated;
        bool submits;
    };
    // The lower limit is on the squared length and lies between 1e-13, refused, and 1e-12,
    // accepted, which is a push of 1e-6. NaN needs its own case because every ordered comparison
    // with it is false. 4000001 is exact as a float, so it really is past the bound.
    const CASE cases[] = {
        {"squared length 1e-13", m3dV{std::sqrt(1e-13f), 0.0f, 0.0f}, false, false},
        {"not a number", m3dV{nan, 0.0f, 0.0f}, false, false},
        {"beyond 4,000,000", m3dV{0.0f, 4000001.0f, 0.0f}, false, false},
        {"on a body animation drives", m3dV{1.0f, 0.0f, 0.0f}, true, false},
        {"squared length 1e-12", m3dV{1e-6f, 0.0f, 0.0f}, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        MIRROR_BODY body;
        // Only the flag is set and the Bullet body stays dynamic, so a push that got past the
        // guard would show in its velocity.
        if (c.animated)
            body.SetFlagBits(physBODY_KEYFRAMED);
        body.ApplyForce(c.push);
        // Counted before the two impulses are given, so the number speaks for ApplyForce alone.
        EXPECT_EQ(m_system.GetOperations().CountSteps(true), c.submits ? 1 : 0);
        body.ApplyLinearImpulse(c.push);
        body.ApplyPointImpulse(c.push, m3dV{0.0f, 1.0f, 0.0f});
        PostStepWork();
        // An impulse of 1e-6 on a mass of 2 gives a speed near 5e-7. Its square is tiny but still
        // above zero as a float, so the check asks for more than zero and not for a size.
        EXPECT_EQ(body.Kit().getLinearVelocity().length2() > 0, c.submits);
        m_system.GetOperations().ClearAll();
    }
}

TEST_F(PhysBodyMirror, FreezingMakesFixedOnceAndUnfreezingRestores)
{
    MIRROR_BODY body;
    // Before its first refresh the mirror gives an inverse mass of 0, like a body of infinite
    // mass, and such bodies are not made fixed. The refresh therefore comes before the freeze.
    PostStepWork();
    body.Freeze(true);
    body.Freeze(true);
    EXPECT_TRUE(body.IsFixed());
    PostStepWork();
    // One event for two calls: the second Freeze finds the body frozen and submits nothing. The
    // body's own flags change at once, while the proxy follows when the queue runs.
    EXPECT_EQ(m_system.events, std::vector<int>{1033});
    EXPECT_TRUE(body.GetProxy()->IsFixed());
    body.Freeze(false);
    EXPECT_EQ(body.GetFlags() & (physBODY_FIXED | physBODY_FROZEN), 0u);
    PostStepWork();
    EXPECT_EQ(body.GetProxy()->GetMotionType(), MOTION_DYNAMIC);
    EXPECT_FALSE(body.IsFixed());
    // Going back to dynamic motion raises the same event number again, so the second entry belongs
    // to the unfreeze.
    EXPECT_EQ(m_system.events, (std::vector<int>{1033, 1033}));
    // The operation form runs the same steps when it applies.
    body.SetFrozenLater(true);
    // Unlike Freeze, the operation form leaves the flags alone until the queue runs.
    EXPECT_FALSE(body.IsFixed());
    PostStepWork();
    EXPECT_TRUE(body.GetProxy()->IsFixed());
}

TEST_F(PhysBodyMirror, InfiniteMassAndAnimatedBodiesAreNotMadeFixed)
{
    MIRROR_BODY heavy(0.0f);
    PostStepWork();
    heavy.MakeFixedForFreeze();
    EXPECT_EQ(heavy.GetFlags() & physBODY_FIXED, 0u);
    MIRROR_BODY animated;
    animated.MakeAnimDriven();
    animated.MakeAnimDriven();
    animated.MakeFixedForFreeze();
    EXPECT_EQ(animated.GetFlags() & physBODY_FIXED, 0u);
    PostStepWork();
    // The single 1032 comes from the two MakeAnimDriven calls. No 1033 beside it means that
    // neither attempt to make a body fixed reached the queue.
    EXPECT_EQ(m_system.events, std::vector<int>{1032});
    EXPECT_EQ(animated.GetProxy()->GetMotionType(), MOTION_KEYFRAMED);
    animated.RestoreMotion();
    EXPECT_FALSE(animated.IsAnimDriven());
    PostStepWork();
    EXPECT_EQ(animated.GetProxy()->GetMotionType(), MOTION_DYNAMIC);
}

// A body whose kit body answers a local box of sizes 2, 3 and 6 about its
// origin, or none.
class BOX_BODY : public MIRROR_BODY {
public:
    explicit BOX_BODY(bool hasBox) : m_hasBox(hasBox) {}
    bool GetLocalBox(m3dOBOX* out) const override
    {
        if (!m_hasBox)
            return false;
        // The first vector is a corner, not the centre: -1 + 2/2, -1.5 + 3/2 and -3 + 6/2 are all
        // 0, which puts the box about the origin.
        out->Set(m3dV{-1.0f, -1.5f, -3.0f}, m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f}, m3dV{0.0f, 0.0f, 1.0f},
                 m3dV{2.0f, 3.0f, 6.0f});
        return true;
    }

private:
    bool m_hasBox;
};

TEST_F(PhysBodyMirror, ReleaseTimersStandStillWhileTheBodyIsHeldOrFixed)
{
    struct CASE {
        const char* what;
        bool fixed;
        bool release;
        uint32_t flag;
    };
    const CASE cases[] = {
        {"a running timer detaches the body", false, false, physBODY_DETACHED},
        {"with the release flag it releases the body", false, true, physBODY_RELEASED},
        {"a fixed body's timer never runs", true, false, 0u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        MIRROR_BODY body;
        // With no timer started the tick returns 0. Once one is started it returns 1, even when
        // the timer stands still or runs out.
        EXPECT_EQ(body.TickReleaseTimer(1.0f, c.release), 0);
        if (c.fixed)
            body.SetFlagBits(physBODY_FIXED);
        body.StartReleaseTimer(0.5f);
        EXPECT_NE(body.GetFlags() & physBODY_SWITCH_OUT, 0u);
        EXPECT_EQ(body.TickReleaseTimer(0.3f, c.release), 1);
        EXPECT_EQ(body.GetFlags() & (physBODY_DETACHED | physBODY_RELEASED), 0u);
        // The first tick took 0.5 down to 0.2. This one finds less than its 0.3 left and sets the
        // flag without subtracting, so the timer still reads 0.2 at the end. A fixed body keeps
        // its 0.5.
        EXPECT_EQ(body.TickReleaseTimer(0.3f, c.release), 1);
        EXPECT_EQ(body.GetFlags() & (physBODY_DETACHED | physBODY_RELEASED), c.flag);
        EXPECT_FLOAT_EQ(body.GetReleaseTimer(), c.fixed ? 0.5f : 0.2f);
    }
}

TEST_F(PhysBodyMirror, AConstrainedBodysReleaseTimerNeverCountsDown)
{
    MIRROR_BODY body;
    physMIRROR_STATE state;
    state.constraintCount = 1;
    // The count is written straight into the mirror, with no real constraint, because the timer
    // takes it from there. A refresh would overwrite it, so none is run in this test.
    body.GetMirror()->Write(state);
    body.StartReleaseTimer(0.5f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(body.TickReleaseTimer(1.0f, true), 1);
    EXPECT_FLOAT_EQ(body.GetReleaseTimer(), 0.5f);
    EXPECT_EQ(body.GetFlags() & physBODY_RELEASED, 0u);
}

TEST_F(PhysBodyMirror, BoundsComeFromTheLocalBoxOnceAndMeetTheCameras)
{
    BOX_BODY boxed(true);
    // The radius: the length of the sizes, before the box grows.
    EXPECT_NEAR(boxed.GetBoundingRadius(), 7.0f, 1e-5f);
    // The local box grows by 0.301 on either side, so 6 becomes 6.602.
    EXPECT_NEAR(boxed.GetLocalBounds().size[2], 6.0f + 2.0f * 0.301f, 1e-5f);
    BOX_BODY bare(false);
    // Without a local box the radius is 0, but the bounds still have usable unit axes.
    EXPECT_FLOAT_EQ(bare.GetBoundingRadius(), 0.0f);
    EXPECT_FLOAT_EQ(bare.GetLocalBounds().axis[1].y, 1.0f);

    // At the step transform: moved to z = -20, in front of camera 0.
    physMIRROR_STATE state;
    state.stepTransform.SetTranslation(0.0f, 0.0f, -20.0f);
    // Places the body through its mirror alone. The Bullet body stays at the origin, so a refresh
    // here would undo the move.
    boxed.GetMirror()->Write(state);
    m3dOBOX world, shrunk;
    boxed.GetWorldBounds(world);
    boxed.GetShrunkWorldBounds(shrunk);
    m3dV centre;
    world.GetCenter(centre);
    EXPECT_NEAR(centre.z, -20.0f, 1e-4f);
    // The shrunk box is only 0.001 larger on either side than the body's own box: 2.002, where the
    // grown one has 2.602.
    EXPECT_NEAR(shrunk.size[0], 2.0f + 0.002f, 1e-4f);

    // The camera list is global, so it is emptied before the test counts on it and again at the
    // end. With no cameras the body is seen by none.
    gsClearCameras();
    EXPECT_FALSE(boxed.IsSeenByCamera());
    gsAddCamera();
    gsGetCamera(0)->BuildFrustum();
    EXPECT_TRUE(boxed.IsSeenByCamera());
    state.stepTransform.SetTranslation(0.0f, 0.0f, 50.0f);
    boxed.GetMirror()->Write(state);
    EXPECT_FALSE(boxed.IsSeenByCamera());
    gsClearCameras();
}

TEST_F(PhysBodyMirror, ABodyUnlistsItselfFromTheRefreshWhenItGoes)
{
    // Compared with the count before rather than with 0, so the test depends only on what this one
    // body adds.
    const size_t before = m_system.GetRefreshList().size();
    {
        MIRROR_BODY body;
        EXPECT_EQ(m_system.GetRefreshList().size(), before + 1);
    }
    EXPECT_EQ(m_system.GetRefreshList().size(), before);
    // A stale entry in the list would make this refresh touch a destroyed body.
    PostStepWork();
}

TEST_F(PhysBodyMirror, JobThreadsReadMirrorsAndSetFlagsWhileTheMainThreadRefreshes)
{
    constexpr int kBodies = 8;
    constexpr int kFrames = 200;
    // Held by pointer because each proxy keeps its body's address, which must not change as the
    // vector grows.
    std::vector<std::unique_ptr<MIRROR_BODY>> bodies;
    for (int i = 0; i < kBodies; ++i)
        bodies.push_back(std::make_unique<MIRROR_BODY>());
    std::atomic<bool> done{false};
    // The readers only count here; the expectation is checked once on the main thread after they
    // are joined.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        readers.emplace_back([&, t] {
            osSetThreadIndex(t + 1);
            // Each reader has its own bit, 0x10000, 0x20000 or 0x40000, in the same flag word. If
            // one thread's update overwrote another's, a bit could stay set and fail the flag
            // check at the end.
            const uint32_t bit = 0x10000u << t;
            while (!done.load()) {
                for (auto& body : bodies) {
                    // Each refresh moves the body to x = v = the frame's
                    // number: a whole copy agrees with itself.
                    const physMIRROR_STATE state = body->GetMirror()->Read();
                    // A copy taken halfway through a refresh could hold position 42 with velocity
                    // 41. Whole numbers up to 200 are exact as floats, so plain inequality is
                    // enough. Before the first refresh both are 0 and agree.
                    if (state.transform.m[3][0] != state.linearVelocity.x)
                        torn.fetch_add(1);
                    body->SetFlagBits(bit);
                    body->ClearFlagBits(bit);
                }
            }
        });
    }
    for (int frame = 1; frame <= kFrames; ++frame) {
        // Only the main thread touches the Bullet bodies; the readers see them through the
        // mirrors. Each body is kept awake because a sleeping one would not be copied again.
        for (auto& body : bodies) {
            btTransform at = btTransform::getIdentity();
            at.setOrigin(btVector3(btScalar(frame), 0, 0));
            body->Kit().setWorldTransform(at);
            body->Kit().setLinearVelocity(btVector3(btScalar(frame), 0, 0));
            body->Kit().activate(true);
        }
        m_system.PostStepSync(1.0f / 30.0f);
    }
    // Must come before the joins, since the readers loop until they see it.
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    for (auto& body : bodies) {
        // The exact value shows that every reader's bit was cleared and that the flag set at
        // construction survived.
        EXPECT_EQ(body->GetFlags(), uint32_t(physBODY_CONSTRUCTED));
        EXPECT_FLOAT_EQ(LinearX(*body), float(kFrames));
    }
}

}   // namespace
