// Hold groups: bodies held weightless and thrown until the first drifts
// beyond the radius or five seconds pass; groups whose first body died;
// a new group taking a body from an old one.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/os/os_thread.h"
#include "engine/phys/phys_body.h"
#include "engine/physkit/phys_body_proxy.h"
#include "engine/physkit/phys_hold_groups.h"
#include "engine/physkit/phys_system.h"

namespace {

// A Bullet sphere in no world with its proxy.
class HOLD_BODY : public physBODY {
public:
    HOLD_BODY() : physBODY(nullptr)
    {
        btVector3 inertia(0, 0, 0);
        m_shape.calculateLocalInertia(1.0f, inertia);
        m_body =
            std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &m_shape, inertia));
        SetProxy(new physBODY_PROXY(this, m_body.get(), nullptr));
    }
    // The proxy points at m_body, so it is dropped in this destructor's body, before the members
    // are destroyed; the base destructor would run too late for that.
    ~HOLD_BODY() override { SetProxy(nullptr); }
    void MoveTo(float x)
    {
        btTransform at = btTransform::getIdentity();
        at.setOrigin(btVector3(x, 0, 0));
        // This moves the Bullet body alone. The physBODY side learns of it at the next
        // RefreshMirrors, so a test calls Frame() before ticking the groups.
        m_body->setWorldTransform(at);
    }
    bool Thrown() const { return physTestBits(GetLink().flags, physLINK_THROWN); }
    float Gravity() const { return GetProxy()->GetGravityFactor(); }

private:
    btSphereShape m_shape{0.5f};
    std::unique_ptr<btRigidBody> m_body;
};

class PhysHoldGroups : public ::testing::Test {
public:
    void SetUp() override { osSetThreadIndex(0); }
    void TearDown() override { osSetThreadIndex(-1); }
    // The queued operations apply, the mirrors follow the kit bodies.
    void Frame()
    {
        // PostStep comes first so that the mirrors read bodies the operations have already
        // changed. Its zero time step adds nothing to a group's held time.
        m_system.PostStep(0.0f);
        m_system.RefreshMirrors();
    }

    physSYSTEM m_system;
};

TEST_F(PhysHoldGroups, AGroupLetsGoBeyondItsRadiusOrAfterFiveSeconds)
{
    struct CASE {
        const char* what;
        float moveTo;
        std::vector<float> ticks;
        bool released;
    };
    // Both limits are exclusive: 2.5 + 2.5 makes exactly 5 s and still holds, and a further 0.01 s
    // releases.
    const CASE cases[] = {
        {"moved 1.9 of a radius of 2", 1.9f, {0.1f}, false},
        {"moved 2.1 of a radius of 2", 2.1f, {0.1f}, true},
        {"at exactly 5 s", 0.0f, {2.5f, 2.5f}, false},
        {"at the first tick beyond 5 s", 0.0f, {2.5f, 2.5f, 0.01f}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        HOLD_BODY first, second;
        Frame();
        m_system.AddHoldGroup({&first, &second}, 2.0f, 0.75f);
        Frame();
        EXPECT_FLOAT_EQ(first.Gravity(), 0.0f);
        EXPECT_FLOAT_EQ(second.Gravity(), 0.0f);
        EXPECT_TRUE(first.Thrown() && second.Thrown());
        // The second body stays where it is, so a release of both shows that the first body's
        // drift decides for the whole group.
        first.MoveTo(c.moveTo);
        Frame();
        for (float dt : c.ticks)
            m_system.TickHoldGroups(dt);
        Frame();
        EXPECT_EQ(m_system.CountHoldGroups(), c.released ? 0 : 1);
        for (const HOLD_BODY* body : {&first, &second}) {
            // The factor 0.75 given to AddHoldGroup differs from the usual 1, so a match proves
            // that the given value was applied.
            EXPECT_FLOAT_EQ(body->Gravity(), c.released ? 0.75f : 0.0f);
            EXPECT_EQ(body->Thrown(), !c.released);
        }
        // The system is shared by all cases and two of them end with the group still held, so it
        // is emptied while this case's bodies are alive.
        m_system.DestroyWorld();
    }
}

TEST_F(PhysHoldGroups, GroupsThatLoseTheirFirstBodyOrABodyGoUnrestored)
{
    auto first = std::make_unique<HOLD_BODY>();
    HOLD_BODY second, third;
    m_system.AddHoldGroup({first.get(), &second}, 2.0f, 1.0f);
    first.reset();
    // Nothing has moved and 0.1 s is far below the limit, so the dead first body is the one reason
    // for the group to go.
    m_system.TickHoldGroups(0.1f);
    Frame();
    EXPECT_EQ(m_system.CountHoldGroups(), 0);
    // Dropping a group is not releasing it: the survivor keeps the thrown flag and zero gravity,
    // although the group was given a factor of 1 to restore.
    EXPECT_TRUE(second.Thrown());
    EXPECT_FLOAT_EQ(second.Gravity(), 0.0f);

    // A new group with a body of an old one replaces it: the old one's
    // other body stays as it was.
    HOLD_BODY fourth;
    m_system.AddHoldGroup({&third, &fourth}, 2.0f, 1.0f);
    m_system.AddHoldGroup({&fourth}, 2.0f, 1.0f);
    Frame();
    EXPECT_EQ(m_system.CountHoldGroups(), 1);
    EXPECT_TRUE(third.Thrown());
    EXPECT_FLOAT_EQ(third.Gravity(), 0.0f);
}

TEST_F(PhysHoldGroups, TheHoldOperationWantsEveryBodyAlive)
{
    HOLD_BODY kept;
    auto gone = std::make_unique<HOLD_BODY>();
    physSubmitHoldGroup({&kept, gone.get()}, 2.0f, 1.0f);
    // The body dies between the submission and the pass that applies it. One dead body voids the
    // whole group, so the living one is not held either, and an empty list makes no group.
    gone.reset();
    physSubmitHoldGroup({}, 2.0f, 1.0f);
    Frame();
    EXPECT_EQ(m_system.CountHoldGroups(), 0);
    physSubmitHoldGroup({&kept}, 2.0f, 1.0f);
    Frame();
    EXPECT_EQ(m_system.CountHoldGroups(), 1);
    EXPECT_TRUE(kept.Thrown());
}

}   // namespace
