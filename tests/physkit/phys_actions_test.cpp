// Step actions in the kit world: the body step callback's force and
// velocity goals, the goal rule's modes, the held body's goal end, and one
// run per substep.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_actions.h"
#include "engine/physkit/phys_system.h"
#include "engine/physkit/phys_world.h"

namespace {

// Builds a goal for the tables below. By default it has one second left, enough for ten steps of
// kDt, and no damping, so a case names just the values it is about.
physVELOCITY_GOAL Goal(uint8_t flags, m3dV vector, float limit, float remaining = 1.0f, float damping = 0.0f)
{
    physVELOCITY_GOAL goal;
    goal.flags = flags;
    goal.vector = vector;
    goal.limit = limit;
    goal.remaining = remaining;
    goal.damping = damping;
    return goal;
}

// A sphere of mass 1 in the kit world, without gravity or damping, whose
// user pointer is the link of a body of a physics object; its step action
// is in the world.
class PhysActions : public ::testing::Test {
public:
    // Also called by hand between the cases of the step callback test, so it has to build a fresh
    // Bullet body each time. The body starts at rest, which lets the expected velocities be read
    // straight from force or goal times kDt.
    void SetUp() override
    {
        osSetThreadIndex(0);
        btVector3 inertia(0, 0, 0);
        // The inertia has to be non-zero, since Bullet gives a body with zero inertia an inverse
        // of zero, which no torque can turn.
        m_shape.calculateLocalInertia(1.0f, inertia);
        m_kit =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, inertia));
        m_world.GetBulletWorld()->addRigidBody(m_kit.get());
        // Has to follow addRigidBody, because Bullet gives a dynamic body the world's gravity when
        // it is added and would overwrite an earlier value.
        m_kit->setGravity(btVector3(0, 0, 0));
        m_kit->setDamping(0, 0);
        m_kit->setActivationState(DISABLE_DEACTIVATION);
        m_body.GetLink().kind = 0;
        m_body.GetLink().back = &m_body;
        // The factory below receives nothing but the Bullet body, so this pointer is the way from
        // there to the link's forces and goals. It is set before the action exists.
        m_kit->setUserPointer(&m_body.GetLink());
        m_action = physCreateBodyStepAction(m_kit.get());
        m_action->AddToWorld(m_world.GetBulletWorld());
    }
    void TearDown() override
    {
        // The action refers to the body and is in the world's action list, so it goes first, while
        // both are still alive. SetUp can then replace m_kit.
        m_action.reset();
        m_world.GetBulletWorld()->removeRigidBody(m_kit.get());
        osSetThreadIndex(-1);
    }
    // Advances the world by kDt, which comes to one substep: the last test counts two callbacks
    // for two calls.
    void Step() { m_world.StepDeltaTime(kDt); }
    m3dV Linear() const
    {
        const btVector3& v = m_kit->getLinearVelocity();
        return m3dV{float(v.x()), float(v.y()), float(v.z())};
    }
    m3dV Angular() const
    {
        const btVector3& v = m_kit->getAngularVelocity();
        return m3dV{float(v.x()), float(v.y()), float(v.z())};
    }

    static constexpr float kDt = 0.1f;
    // First: Bullet allocates through the system's heap from then on.
    physSYSTEM m_system;
    physKIT_WORLD m_world{m3dV{-100.0f, -100.0f, -100.0f}, m3dV{100.0f, 100.0f, 100.0f}};
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_kit;
    physBODY m_body{nullptr};
    // Declared last and so destroyed first, before the body, the shape and the world it works
    // with.
    std::unique_ptr<physSTEP_ACTION> m_action;
};

TEST_F(PhysActions, TheStepCallbackAppliesTheLinksForceAndGoals)
{
    struct CASE {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing. They get the fixture as
        // PhysActions&, which needs its members to be public.
        void (*run)(PhysActions& t, physBODY_LINK& link);
    };
    const CASE cases[] = {
        {"of three forces only the first applies, once per step",
         [](PhysActions& t, physBODY_LINK& link) {
             // Force 10 on mass 1 over 0.1 s adds 1 to the velocity. The second step adds 1 again,
             // so the force stays in the link after use. Either of the 99s would show up as 9.9.
             link.Forces().Push(m3dV{10.0f, 0.0f, 0.0f});
             link.Forces().Push(m3dV{0.0f, 99.0f, 0.0f});
             link.Forces().Push(m3dV{0.0f, 0.0f, 99.0f});
             t.Step();
             EXPECT_NEAR(t.Linear().x, 1.0f, 1e-5f);
             EXPECT_NEAR(t.Linear().y, 0.0f, 1e-6f);
             t.Step();
             EXPECT_NEAR(t.Linear().x, 2.0f, 1e-5f);
         }},
        {"of two live linear goals only the first applies and ticks",
         [](PhysActions& t, physBODY_LINK& link) {
             link.LinearGoals().Push(Goal(physGOAL_ENABLED | physGOAL_PUSH, m3dV{10.0f, 0.0f, 0.0f}, 100.0f));
             link.LinearGoals().Push(Goal(physGOAL_ENABLED | physGOAL_PUSH, m3dV{0.0f, 10.0f, 0.0f}, 100.0f));
             t.Step();
             EXPECT_NEAR(t.Linear().x, 1.0f, 1e-5f);
             EXPECT_NEAR(t.Linear().y, 0.0f, 1e-6f);
             // Time is taken from the goal that was applied, 1.0 - 0.1 = 0.9, while the one behind
             // it keeps its full second.
             EXPECT_NEAR(link.GetLinearGoal(0).remaining, 0.9f, 1e-6f);
             EXPECT_FLOAT_EQ(link.GetLinearGoal(1).remaining, 1.0f);
         }},
        {"two live angular goals both apply in order",
         [](PhysActions& t, physBODY_LINK& link) {
             // The push gives 20 x 0.1 = 2, which the clamp cuts to 1.5. In the opposite order the
             // clamp would see 0 and the result would be 2, so the value proves the order too.
             link.AngularGoals().Push(Goal(physGOAL_ENABLED | physGOAL_PUSH, m3dV{0.0f, 20.0f, 0.0f}, 100.0f));
             link.AngularGoals().Push(Goal(physGOAL_ENABLED | physGOAL_CLAMP, m3dV{0.0f, 0.0f, 0.0f}, 1.5f));
             t.Step();
             // Pushed to 2, then clamped to 1.5.
             EXPECT_NEAR(t.Angular().y, 1.5f, 1e-5f);
             EXPECT_NEAR(link.GetAngularGoal(1)->remaining, 0.9f, 1e-6f);
         }},
        {"a disabled angular goal keeps its time but neither wakes the sleeping body nor spins it",
         [](PhysActions& t, physBODY_LINK& link) {
             // Forced because SetUp chose DISABLE_DEACTIVATION, a state that Bullet's
             // setActivationState does not leave.
             t.m_kit->forceActivationState(ISLAND_SLEEPING);
             link.AngularGoals().Push(Goal(physGOAL_MAIN | physGOAL_PUSH, m3dV{0.0f, 20.0f, 0.0f}, 100.0f));
             t.Step();
             EXPECT_EQ(t.m_kit->getActivationState(), ISLAND_SLEEPING);
             EXPECT_FLOAT_EQ(t.Angular().y, 0.0f);
             // The time runs on although the goal is disabled: 1.0 - 0.1 = 0.9.
             EXPECT_NEAR(link.GetAngularGoal(0)->remaining, 0.9f, 1e-6f);
             // Enabled again, the same goal wakes the body and spins it.
             link.GetAngularGoal(0)->flags |= physGOAL_ENABLED;
             t.Step();
             EXPECT_TRUE(t.m_kit->isActive());
             EXPECT_NEAR(t.Angular().y, 2.0f, 1e-5f);
         }},
        {"a linear goal with damping 0.5 sets the damping and leaves the velocity",
         [](PhysActions& t, physBODY_LINK& link) {
             t.m_kit->setLinearVelocity(btVector3(3, 0, 0));
             link.LinearGoals().Push(
                 Goal(physGOAL_ENABLED | physGOAL_PUSH, m3dV{10.0f, 0.0f, 0.0f}, 100.0f, 1.0f, 0.5f));
             // Calls the callback without stepping the world, so the checks see just what it wrote
             // itself. Had the push been applied as well, the speed would be 3 + 10 x 0.1 = 4.
             t.m_action->GetCallback()->OnStep(kDt, 1.0f / kDt);
             EXPECT_FLOAT_EQ(float(t.m_kit->getLinearDamping()), 0.5f);
             EXPECT_FLOAT_EQ(t.Linear().x, 3.0f);
         }},
        {"a goal at remaining time exactly 0 applies once more",
         [](PhysActions& t, physBODY_LINK& link) {
             // Expiry means below zero, not at zero. The first step still pushes to 1 and leaves
             // the time negative, so the second step adds nothing.
             link.LinearGoals().Push(Goal(physGOAL_ENABLED | physGOAL_PUSH, m3dV{10.0f, 0.0f, 0.0f}, 100.0f, 0.0f));
             t.Step();
             EXPECT_NEAR(t.Linear().x, 1.0f, 1e-5f);
             EXPECT_LT(link.GetLinearGoal(0).remaining, 0.0f);
             t.Step();
             EXPECT_NEAR(t.Linear().x, 1.0f, 1e-5f);
         }},
        {"a body that animation drives is left alone",
         [](PhysActions& t, physBODY_LINK& link) {
             t.m_body.SetFlagBits(physBODY_KEYFRAMED);
             link.Forces().Push(m3dV{10.0f, 0.0f, 0.0f});
             t.Step();
             EXPECT_FLOAT_EQ(t.Linear().x, 0.0f);
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture has already run SetUp once, so each case tears that down and builds anew.
        // The last case's setup is left for the fixture's own TearDown.
        TearDown();
        // m_body outlives the Bullet body, and SetUp does not empty its queues, so goals or forces
        // of one case would otherwise act in the next.
        m_body.GetLink().Forces().Clear();
        m_body.GetLink().LinearGoals().Clear();
        m_body.GetLink().AngularGoals().Clear();
        m_body.SetFlags(physBODY_CONSTRUCTED);
        SetUp();
        c.run(*this, m_body.GetLink());
    }
}

// Calls the rule directly, with no world. Push adds vector x dt, clamp scales the velocity down to
// the limit, and with neither flag the speed moves towards the limit by the vector's length x dt,
// keeping the current direction.
TEST_F(PhysActions, TheGoalRuleByMode)
{
    struct CASE {
        const char* what;
        // The goal turns v into the expected w over one kDt. For the clamp beyond its limit, (6,
        // 8, 0) has length 10, so a limit of 5 halves it to (3, 4, 0). In the last case speed 5
        // drops by 10 x 0.1 to 4, still along -y.
        physVELOCITY_GOAL goal;
        m3dV v;
        m3dV w;
    };
    const CASE cases[] = {
        {"not enabled", Goal(physGOAL_PUSH, m3dV{10.0f, 0.0f, 0.0f}, 100.0f), m3dV{1.0f, 2.0f, 0.0f},
         m3dV{1.0f, 2.0f, 0.0f}},
        {"clamp beyond the limit", Goal(physGOAL_ENABLED | physGOAL_CLAMP, m3dV{}, 5.0f), m3dV{6.0f, 8.0f, 0.0f},
         m3dV{3.0f, 4.0f, 0.0f}},
        {"clamp within the limit", Goal(physGOAL_ENABLED | physGOAL_CLAMP, m3dV{}, 50.0f), m3dV{6.0f, 8.0f, 0.0f},
         m3dV{6.0f, 8.0f, 0.0f}},
        {"a push that would pass the limit along its vector does nothing",
         Goal(physGOAL_ENABLED | physGOAL_PUSH, m3dV{10.0f, 0.0f, 0.0f}, 1.5f), m3dV{1.0f, 0.0f, 0.0f},
         m3dV{1.0f, 0.0f, 0.0f}},
        {"approach at rest takes the goal's direction", Goal(physGOAL_ENABLED, m3dV{0.0f, 0.0f, 30.0f}, 10.0f),
         m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.0f, 0.0f, 3.0f}},
        // A goal vector too short for a direction still gives a step.
        {"approach at rest with a zero goal takes the x axis", Goal(physGOAL_ENABLED, m3dV{0.0f, 1e-7f, 0.0f}, 10.0f),
         m3dV{0.0f, 0.0f, 0.0f}, m3dV{1e-8f, 0.0f, 0.0f}},
        {"approach reaches a limit nearer than its step", Goal(physGOAL_ENABLED, m3dV{100.0f, 0.0f, 0.0f}, 2.0f),
         m3dV{0.0f, 1.0f, 0.0f}, m3dV{0.0f, 2.0f, 0.0f}},
        {"approach slows towards a lower limit", Goal(physGOAL_ENABLED, m3dV{10.0f, 0.0f, 0.0f}, 1.0f),
         m3dV{0.0f, -5.0f, 0.0f}, m3dV{0.0f, -4.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const m3dV w = physApplyVelocityGoal(c.goal, c.v, kDt);
        EXPECT_NEAR(w.x, c.w.x, 1e-5f);
        EXPECT_NEAR(w.y, c.w.y, 1e-5f);
        EXPECT_NEAR(w.z, c.w.z, 1e-5f);
        // The direction of a tiny result, beyond what the tolerance sees.
        if (c.w.x > 0.0f && c.w.x < 1e-6f) {
            EXPECT_GT(w.x, 0.0f);
        }
    }
}

TEST_F(PhysActions, AHeldBodysExpiredGoalStopsItAndPostsAnEndEachStepUntilItApplies)
{
    physBODY_LINK& link = m_body.GetLink();
    physSetBits(link.flags, physLINK_HELD);
    // Starts with its time already at -1, so the goal counts as expired in the first step and its
    // push never shows.
    link.LinearGoals().Push(Goal(physGOAL_ENABLED | physGOAL_PUSH, m3dV{10.0f, 0.0f, 0.0f}, 100.0f, -1.0f));
    m_kit->setLinearVelocity(btVector3(5, 0, 0));
    Step();
    EXPECT_FLOAT_EQ(Linear().x, 0.0f);
    Step();
    // Stepping alone does not release the body. The held bit stays set through both steps, until
    // PostStep handles the ends they posted.
    EXPECT_TRUE(physTestBits(link.flags, physLINK_HELD));
    // Two ends wait for the post-step pass: the first clears the bit.
    m_system.PostStep(kDt);
    EXPECT_FALSE(physTestBits(link.flags, physLINK_HELD));
    m_kit->setLinearVelocity(btVector3(5, 0, 0));
    Step();
    // With the held bit clear, the expired goal neither stops the body nor pushes it, so the speed
    // set above survives the step.
    EXPECT_FLOAT_EQ(Linear().x, 5.0f);
}

// Counts its steps.
class COUNT_CALLBACK : public physSTEP_CALLBACK {
public:
    // The counter belongs to the test, because the action owns the callback and destroys it, while
    // the count is still read afterwards.
    explicit COUNT_CALLBACK(int* steps) : m_steps(steps) {}
    void OnStep(float, float) override { ++*m_steps; }

private:
    int* m_steps;
};

TEST_F(PhysActions, AnActionRunsOncePerSubstepAndLeavesTheWorldWithItsOwner)
{
    int steps = 0;
    auto action = std::make_unique<physSTEP_ACTION>(m_kit.get(), std::make_unique<COUNT_CALLBACK>(&steps));
    action->AddToWorld(m_world.GetBulletWorld());
    // Adding the same action twice must not make it run twice: two steps count 2, not 4.
    action->AddToWorld(m_world.GetBulletWorld());
    Step();
    Step();
    EXPECT_EQ(steps, 2);
    // Bullet's world holds a bare pointer to an action, so the destructor has to take it out of
    // the world. The step that follows would otherwise call a destroyed object; here it runs and
    // the count stays at 2.
    action.reset();
    Step();
    EXPECT_EQ(steps, 2);
}

}   // namespace
