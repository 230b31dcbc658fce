// Physics operations on one body: applied at once while physics objects
// may be touched directly, queued for the post-step pass otherwise; point
// impulses kept in the body's frame; bodies that die or lose their kit
// body; step operations in the substeps of exactly one step.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_cmd_body.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// A kit-based body in miniature: a Bullet sphere of mass 2 in no world,
// with its proxy.
class CMD_BODY : public physBODY {
public:
    CMD_BODY() : physBODY(nullptr)
    {
        btVector3 inertia(0, 0, 0);
        m_shape.calculateLocalInertia(2.0f, inertia);
        m_body =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(2.0f, nullptr, &m_shape, inertia));
        SetProxy(new physBODY_PROXY(this, m_body.get(), nullptr));
    }
    ~CMD_BODY() override { SetProxy(nullptr); }
    btRigidBody& Kit() { return *m_body; }
    m3dV Velocity() const
    {
        const btVector3& v = m_body->getLinearVelocity();
        return m3dV{float(v.x()), float(v.y()), float(v.z())};
    }

private:
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_body;
};

// Counts the object events of the motion changes.
class CMD_EVENT_SYSTEM : public physSYSTEM_HK {
public:
    void OnObjectEvent(void* object, int event) override
    {
        events.push_back(event);
        last = object;
    }
    std::vector<int> events;
    void* last = nullptr;
};

// Runs a function when the registry applies it.
class CMD_CALL_OP : public physCMD {
public:
    explicit CMD_CALL_OP(void (*call)(CMD_BODY&), CMD_BODY* body) : m_call(call), m_body(body) {}
    void Apply() override { m_call(*m_body); }

private:
    void (*m_call)(CMD_BODY&);
    CMD_BODY* m_body;
};

// Records the length of every substep it runs in.
class CMD_LENGTH_STEP : public physSTEP_CMD {
public:
    CMD_LENGTH_STEP(physBODY* body, std::vector<float>* lengths) : physSTEP_CMD(body), m_lengths(lengths) {}
    void Execute(float dt) override
    {
        if (GetBody())
            m_lengths->push_back(dt);
    }

private:
    std::vector<float>* m_lengths;
};

class PhysCmd : public ::testing::Test {
public:
    void SetUp() override { osSetThreadIndex(0); }
    void TearDown() override { osSetThreadIndex(-1); }
    // The frame's post-step work as far as the operations go.
    void PostStepWork()
    {
        m_system.RunPendingPass();
        m_system.PostStep(1.0f / 30.0f);
    }

    // First: Bullet allocates through the system's heap from then on.
    CMD_EVENT_SYSTEM m_system;
};

TEST_F(PhysCmd, OperationsApplyAtOnceOnlyWhilePhysicsMayBeTouched)
{
    struct CASE {
        const char* what;
        void (*run)(PhysCmd& t, CMD_BODY& body);
    };
    const CASE cases[] = {
        {"outside the passes a velocity waits for the post-step pass",
         [](PhysCmd& t, CMD_BODY& b) {
             physCmdSetLinearVelocity(b.GetMirror(), m3dV{1.0f, 0.0f, 0.0f});
             EXPECT_FLOAT_EQ(b.Velocity().x, 0.0f);
             t.PostStepWork();
             EXPECT_FLOAT_EQ(b.Velocity().x, 1.0f);
         }},
        {"under the physics lock it applies at once",
         [](PhysCmd&, CMD_BODY& b) {
             physMEQ_LOCK lock;
             physCmdSetLinearVelocity(b.GetMirror(), m3dV{0.0f, 2.0f, 0.0f});
             EXPECT_FLOAT_EQ(b.Velocity().y, 2.0f);
         }},
        {"one set while the post-step pass runs applies at once",
         [](PhysCmd& t, CMD_BODY& b) {
             physCMD::SubmitNoTarget(new CMD_CALL_OP(
                 [](CMD_BODY& body) {
                     physCmdSetLinearVelocity(body.GetMirror(), m3dV{0.0f, 0.0f, 3.0f});
                     EXPECT_FLOAT_EQ(body.Velocity().z, 3.0f);
                 },
                 &b));
             t.PostStepWork();
             EXPECT_FLOAT_EQ(b.Velocity().z, 3.0f);
         }},
        {"a job thread's operation waits for the pass even under the lock",
         [](PhysCmd& t, CMD_BODY& b) {
             {
                 physMEQ_LOCK lock;
                 osSetThreadIndex(2);
                 physCmdSetLinearVelocity(b.GetMirror(), m3dV{4.0f, 0.0f, 0.0f});
                 osSetThreadIndex(0);
             }
             EXPECT_FLOAT_EQ(b.Velocity().x, 0.0f);
             t.PostStepWork();
             EXPECT_FLOAT_EQ(b.Velocity().x, 4.0f);
         }},
        {"a body whose kit body is absent is left alone",
         [](PhysCmd& t, CMD_BODY& b) {
             physSetBits(b.GetLink().state, physLINK_KIT_BODY_ABSENT);
             physCmdSetLinearVelocity(b.GetMirror(), m3dV{5.0f, 0.0f, 0.0f});
             t.PostStepWork();
             EXPECT_FLOAT_EQ(b.Velocity().x, 0.0f);
         }},
        {"motion changes tell the physics system",
         [](PhysCmd& t, CMD_BODY& b) {
             physMEQ_LOCK lock;
             physCmdMakeKeyframed(b.GetMirror());
             physCmdMakeFixed(b.GetMirror());
             physCmdRestoreMotion(b.GetMirror());
             EXPECT_EQ(t.m_system.events, (std::vector<int>{1032, 1033, 1033}));
             EXPECT_EQ(t.m_system.last, &b);
             EXPECT_EQ(b.GetProxy()->GetMotionType(), MOTION_DYNAMIC);
         }},
        {"the low maximum speeds reach the body itself",
         [](PhysCmd&, CMD_BODY& b) {
             physMEQ_LOCK lock;
             physCmdSetLowMaxSpeeds(b.GetMirror());
             EXPECT_FLOAT_EQ(b.GetMaxLinearSpeed(), 25.0f);
             EXPECT_FLOAT_EQ(b.GetMaxAngularSpeed(), 0.01f);
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CMD_BODY body;
        m_system.events.clear();
        c.run(*this, body);
        m_system.GetOperations().ClearAll();
    }
}

TEST_F(PhysCmd, PointImpulsesTurnWithTheBodyUntilTheyApply)
{
    CMD_BODY body;
    // Given in the body's frame while it is unturned: along x at y = 1.
    physCmdPointImpulse(body.GetMirror(), m3dV{2.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f});
    physCmdPointImpulse(body.GetMirror(), m3dV{2.0f, 0.0f, 0.0f}, m3dV{0.0f, 1.0f, 0.0f});
    m3dMATR turned;
    turned.SetRotationZDeg(90.0f);
    body.GetProxy()->SetTransform(turned);
    PostStepWork();
    m3dV along;
    turned.RotateVectorTo(m3dV{1.0f, 0.0f, 0.0f}, along);
    // Two impulses of 2 on a mass of 2, both along the turned x axis.
    const m3dV v = body.Velocity();
    EXPECT_NEAR(v.x, 2.0f * along.x, 1e-5f);
    EXPECT_NEAR(v.y, 2.0f * along.y, 1e-5f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
    // Off the centre the impulses also turn the body, about z.
    EXPECT_GT(std::fabs(body.Kit().getAngularVelocity().z()), 0.0f);
    EXPECT_NEAR(body.Kit().getAngularVelocity().x(), 0.0f, 1e-6f);
}

TEST_F(PhysCmd, AnOperationForABodyDeletedBeforeThePassIsDeletedUnapplied)
{
    auto body = std::make_unique<CMD_BODY>();
    physCmdSetLinearVelocity(body->GetMirror(), m3dV{1.0f, 0.0f, 0.0f});
    physCmdPointImpulse(body->GetMirror(), m3dV{1.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 0.0f});
    body.reset();
    PostStepWork();
    physCmdActivate(nullptr);
    SUCCEED();
}

TEST_F(PhysCmd, AStepOperationRunsInEverySubstepOfTheNextStepOnly)
{
    m_system.InitKit();
    m_system.CreateWorld(nullptr);
    ASSERT_TRUE(m_system.HasWorld());
    CMD_BODY body;
    std::vector<float> lengths;
    // Outside the passes: it waits for the frame's pending pass.
    physSTEP_CMD::SubmitStep(new CMD_LENGTH_STEP(&body, &lengths));
    physStepForce(&body, m3dV{0.0f, 60.0f, 0.0f});
    m_system.Step(0.2f);
    EXPECT_TRUE(lengths.empty());
    PostStepWork();
    // The next frame's step: two substeps of 1/30 s.
    m_system.Step(0.2f);
    ASSERT_EQ(lengths.size(), 2u);
    for (float length : lengths)
        EXPECT_NEAR(length, 1.0f / 30.0f, 1e-6f);
    // 60 N on 2 kg over 1/15 s.
    EXPECT_NEAR(body.Velocity().y, 2.0f, 1e-4f);
    PostStepWork();
    m_system.Step(0.2f);
    EXPECT_EQ(lengths.size(), 2u);
    EXPECT_EQ(m_system.GetOperations().CountSteps(false), 0);
    // Submitted while physics may be touched: into the coming step.
    {
        physMEQ_LOCK lock;
        physSTEP_CMD::SubmitStep(new CMD_LENGTH_STEP(&body, &lengths));
    }
    m_system.Step(1.0f / 30.0f);
    EXPECT_EQ(lengths.size(), 3u);
    m_system.DestroyWorld();
}

TEST_F(PhysCmd, AStepOperationWhoseBodyDiedDoesNothingAndClearingDeletesThemAll)
{
    std::vector<float> lengths;
    auto body = std::make_unique<CMD_BODY>();
    {
        physMEQ_LOCK lock;
        physSTEP_CMD::SubmitStep(new CMD_LENGTH_STEP(body.get(), &lengths));
    }
    physSTEP_CMD::SubmitStep(new CMD_LENGTH_STEP(body.get(), &lengths));
    body.reset();
    m_system.GetOperations().SubstepPass(0.1f);
    EXPECT_TRUE(lengths.empty());
    EXPECT_EQ(m_system.GetOperations().CountSteps(false), 1);
    EXPECT_EQ(m_system.GetOperations().CountSteps(true), 1);
    m_system.GetOperations().ClearAll();
    EXPECT_EQ(m_system.GetOperations().CountSteps(false), 0);
    EXPECT_EQ(m_system.GetOperations().CountSteps(true), 0);
}

}   // namespace
