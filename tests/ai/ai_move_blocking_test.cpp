// Way-blocking detection: the blocked time and its flags, doubled counting,
// suspension, the blocker ahead, the body controller's reset, and the goal
// line test at its irregular intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/ai/ai_move_blocking.h"
#include "engine/ai/ai_system.h"
#include "tests/ai/ai_smart_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

using smart_test::SMART_UNIT;

// Runs the blocked-time step for the seconds in steps of 0.1.
void RunBlocked(aiMOVE_BLOCKING& blocking, float seconds)
{
    for (int i = 0; i < int(seconds * 10.0f + 0.5f); ++i)
        blocking.UpdateBlocked(0.1f);
}

TEST(AiMoveBlocking, AUnitStandingStillWithoutWantingToMoveIsNeverBlocked)
{
    aiMOVE_BLOCKING blocking;
    for (int i = 0; i < 30; ++i) {
        blocking.UpdateBlocked(0.1f);
        EXPECT_FALSE(blocking.IsBlocked());
    }
    EXPECT_EQ(blocking.blockedTime, 0.0f);
    // A time left from before decays to 0 and stops there.
    blocking.blockedTime = 1.0f;
    RunBlocked(blocking, 2.0f);
    EXPECT_EQ(blocking.blockedTime, 0.0f);
    EXPECT_EQ(blocking.flags & (aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG), 0u);
}

TEST(AiMoveBlocking, TheFlagsFollowTheBlockedTimeUpToThreeSeconds)
{
    const struct CASE {
        float seconds;
        uint32_t flags;
    } cases[] = {
        {0.3f, 0u},
        {1.0f, aiMOVE_BLOCKED_HALF},
        {1.9f, aiMOVE_BLOCKED_HALF},
        {2.2f, aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG},
        {6.0f, aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG},
    };
    for (const CASE& c : cases) {
        aiMOVE_BLOCKING blocking;
        blocking.flags = aiMOVE_WANTS;
        blocking.wantedVelocity = m3dV{2.0f, 0.0f, 0.0f};
        blocking.actualVelocity = m3dV{0.9f, 0.0f, 0.0f};   // below half the wanted speed
        RunBlocked(blocking, c.seconds);
        EXPECT_EQ(blocking.flags & (aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG), c.flags) << c.seconds;
        EXPECT_NE(blocking.flags & aiMOVE_BLOCKED_NOW, 0u);
        EXPECT_LE(blocking.blockedTime, aiBLOCKED_MAX);
        EXPECT_TRUE(blocking.IsBlocked());
    }
    // Fast enough: not blocked now, and the time runs back.
    aiMOVE_BLOCKING moving;
    moving.flags = aiMOVE_WANTS;
    moving.wantedVelocity = m3dV{2.0f, 0.0f, 0.0f};
    moving.actualVelocity = m3dV{1.1f, 0.0f, 0.0f};
    moving.blockedTime = 1.0f;
    RunBlocked(moving, 0.3f);
    EXPECT_EQ(moving.flags & aiMOVE_BLOCKED_NOW, 0u);
    EXPECT_NEAR(moving.blockedTime, 0.7f, 1e-4f);
}

TEST(AiMoveBlocking, DoubledCountingReachesHalfASecondInAQuarter)
{
    for (const float seconds : {0.2f, 0.3f}) {
        aiMOVE_BLOCKING blocking;
        blocking.flags = aiMOVE_WANTS | aiMOVE_DOUBLE_TIME;
        blocking.wantedVelocity = m3dV{1.0f, 0.0f, 0.0f};
        RunBlocked(blocking, seconds);
        EXPECT_EQ((blocking.flags & aiMOVE_BLOCKED_HALF) != 0, seconds > 0.25f) << seconds;
    }
    // Suspended: never blocked, whatever the time.
    aiMOVE_BLOCKING suspended;
    suspended.flags = aiMOVE_WANTS | aiMOVE_SUSPENDED;
    suspended.wantedVelocity = m3dV{1.0f, 0.0f, 0.0f};
    suspended.blockedTime = 1.0f;
    suspended.UpdateBlocked(0.1f);
    EXPECT_EQ(suspended.flags & aiMOVE_BLOCKED_NOW, 0u);
    EXPECT_FALSE(suspended.IsBlocked());
    // The second timer runs only with its bit.
    suspended.flags |= aiMOVE_SECOND_TIMER;
    suspended.UpdateBlocked(0.5f);
    EXPECT_NEAR(suspended.secondTimer, 0.5f, 1e-6f);
    suspended.flags &= ~aiMOVE_SECOND_TIMER;
    suspended.UpdateBlocked(0.5f);
    EXPECT_EQ(suspended.secondTimer, 0.0f);
}

// A stack that records the goal-blocked notices.
class NOTICE_STACK : public bhvSTACK {
public:
    using bhvSTACK::bhvSTACK;
    void NoticeGoalBlocked(float amount) override { notices.push_back(amount); }
    std::vector<float> notices;
};

class AiMoveBlockingScene : public phystest::CurrentSceneFixture {
protected:
    void SetUp() override
    {
        CurrentSceneFixture::SetUp();
        aiSetSystem(&m_ai);
        m_stack = new NOTICE_STACK(&m_unit);
        m_unit.GetSubsystems().best = dsSHARED_PTR<base_stack>(m_stack);
    }
    void TearDown() override
    {
        m_ai.GetTargets().Clear();
        aiSetSystem(nullptr);
        CurrentSceneFixture::TearDown();
    }
    aiSYSTEM m_ai;
    SMART_UNIT m_unit;
    NOTICE_STACK* m_stack = nullptr;
};

TEST_F(AiMoveBlockingScene, TheLineTestRunsAtIrregularIntervalsAndTellsTheStack)
{
    m_world.hasBox = true;
    m_world.box = m3dBOX{{-1.0f, -1.0f, 4.0f}, {1.0f, 3.0f, 5.0f}};
    aiMOVE_BLOCKING& blocking = m_unit.GetMovement().blocking;
    blocking.goal = m3dV{0.0f, 0.0f, 10.0f};

    // Without the state bit no test runs; the intervals stay in range.
    float low = 2.0f, high = 0.0f;
    for (int i = 0; i < 200; ++i) {
        blocking.LineTest(m_unit, 1.0f);
        low = std::min(low, blocking.lastInterval);
        high = std::max(high, blocking.lastInterval);
    }
    EXPECT_GE(low, aiLINE_TEST_MIN);
    EXPECT_LT(high, aiLINE_TEST_MAX);
    EXPECT_GT(high - low, 0.1f);   // irregular
    EXPECT_TRUE(m_stack->notices.empty());

    m_unit.GetState().stateWord |= aiSTATE_GOAL_LINE_TEST;
    blocking.lineTestCountdown = 0.5f;
    EXPECT_FALSE(blocking.LineTest(m_unit, 0.2f));   // still counting
    EXPECT_TRUE(blocking.LineTest(m_unit, 0.4f));
    ASSERT_EQ(m_stack->notices.size(), 1u);
    EXPECT_NEAR(m_stack->notices[0], 4.0f, 0.05f);
    // A free way tells nothing.
    m_world.hasBox = false;
    EXPECT_FALSE(blocking.GoalLineTest(m_unit));
}

TEST_F(AiMoveBlockingScene, TheBlockerIsTheNearestUnitAhead)
{
    SMART_UNIT near, far, beside, behind;
    for (aiUNIT* unit : {static_cast<aiUNIT*>(&m_unit), static_cast<aiUNIT*>(&near), static_cast<aiUNIT*>(&far),
                         static_cast<aiUNIT*>(&beside), static_cast<aiUNIT*>(&behind)})
        m_ai.EnsureAgent(unit);
    near.SetPosition(m3dV{0.2f, 0.0f, 1.5f});
    far.SetPosition(m3dV{0.0f, 0.0f, 2.5f});
    beside.SetPosition(m3dV{2.0f, 0.0f, 1.0f});
    behind.SetPosition(m3dV{0.0f, 0.0f, -1.0f});
    aiMOVE_BLOCKING& blocking = m_unit.GetMovement().blocking;
    blocking.goal = m3dV{0.0f, 0.0f, 20.0f};
    blocking.actualVelocity = m3dV{0.0f, 0.0f, 1.0f};
    blocking.lineTestCountdown = 1.0f;   // looks 2 m ahead along the velocity
    const int32_t nearId = near.GetHandle();
    EXPECT_EQ(blocking.FindBlocker(m_unit), nearId);
    EXPECT_EQ(m_unit.GetState().blockerId, nearId);

    // The near one goes aside: the far one blocks.
    near.SetPosition(m3dV{3.0f, 0.0f, 1.5f});
    EXPECT_EQ(blocking.FindBlocker(m_unit), far.GetHandle());

    // Standing with a short look-ahead keeps a blocker close by, else none.
    blocking.actualVelocity = m3dV{};
    blocking.flags |= aiMOVE_SUSPENDED;
    EXPECT_EQ(blocking.FindBlocker(m_unit), far.GetHandle());
    far.SetPosition(m3dV{0.0f, 0.0f, 7.0f});   // beyond four heights
    EXPECT_EQ(blocking.FindBlocker(m_unit), -1);

    // A stopped unit has none and no blocked time.
    blocking.blockedTime = 1.0f;
    m_unit.GetState().flags |= aiFLAG2_STOPPED;
    EXPECT_EQ(blocking.FindBlocker(m_unit), -1);
    EXPECT_EQ(blocking.blockedTime, 0.0f);
}

TEST_F(AiMoveBlockingScene, TheBodyControllerResetsTheBlockedState)
{
    aiMOVE_BLOCKING& blocking = m_unit.GetMovement().blocking;
    blocking.flags = aiMOVE_WANTS | aiMOVE_BLOCKED_NOW | aiMOVE_BLOCKED_HALF | aiMOVE_BLOCKED_LONG;
    blocking.blockedTime = 2.5f;
    m_unit.body->CountBlocked();
    m_unit.body->ResetBlocked();
    EXPECT_EQ(blocking.flags, uint32_t(aiMOVE_WANTS));
    EXPECT_EQ(blocking.blockedTime, 0.0f);
    EXPECT_EQ(m_unit.body->GetBlockedCount(), 0);

    // Its frame counts the blocked time from the unit's velocity.
    blocking.wantedVelocity = m3dV{0.0f, 0.0f, 2.0f};
    m_unit.GetState().velocity = m3dV{0.0f, 0.0f, 0.5f};
    m_unit.body->Update(0.1f);
    EXPECT_NEAR(blocking.blockedTime, 0.1f, 1e-6f);
}

// The body's move target is the blocker search's goal, and the unit found
// in the way is the unit state's blocker, the one its behaviours read.
TEST_F(AiMoveBlockingScene, TheMoveTargetIsTheGoalAndTheBlockerReachesTheUnitsState)
{
    SMART_UNIT ahead;
    m_ai.EnsureAgent(&m_unit);
    m_ai.EnsureAgent(&ahead);
    ahead.SetPosition(m3dV{0.0f, 0.0f, 1.0f});
    m_unit.body->SetMoveTarget(m3dV{0.0f, 0.0f, 6.0f}, 0.0f);
    EXPECT_EQ(m_unit.GetMovement().blocking.goal.z, 6.0f);
    m_unit.body->Update(0.1f);
    EXPECT_EQ(m_unit.GetState().blockerId, ahead.GetHandle());

    // Sent the other way, nobody stands in it.
    m_unit.body->SetMoveTarget(m3dV{0.0f, 0.0f, -6.0f}, 0.0f);
    m_unit.body->Update(0.1f);
    EXPECT_EQ(m_unit.GetState().blockerId, -1);
}

// A body that walks a world of its own answers the goal line itself: the
// segment it is asked about runs from the unit to the goal raised by half
// the unit's height, and the stack hears the distance to its hit.
class OWN_WORLD_BODY : public aiBODY {
public:
    using aiBODY::aiBODY;
    bool GoalLineHit(const m3dV& from, const m3dV& to, m3dV& hit) const override
    {
        asked.push_back({from, to});
        if (!wall)
            return false;
        hit = from + (to - from) * 0.25f;
        return true;
    }
    bool wall = true;
    mutable std::vector<std::pair<m3dV, m3dV>> asked;
};

TEST_F(AiMoveBlockingScene, TheGoalLineTestAsksTheUnitsBody)
{
    m_world.hasBox = true;   // the collision world's box is not the body's world
    m_world.box = m3dBOX{{-1.0f, -1.0f, 1.0f}, {1.0f, 3.0f, 2.0f}};
    auto* body = new OWN_WORLD_BODY(&m_unit);
    m_unit.SetBody(body);
    m_unit.body = nullptr;   // the unit let its own body go
    m_unit.GetState().stateWord |= aiSTATE_GOAL_LINE_TEST;
    aiMOVE_BLOCKING& blocking = m_unit.GetMovement().blocking;
    blocking.goal = m3dV{0.0f, 0.0f, 8.0f};
    EXPECT_TRUE(blocking.GoalLineTest(m_unit));
    ASSERT_EQ(body->asked.size(), 1u);
    EXPECT_NEAR(body->asked[0].second.y, 0.5f * blocking.height, 1e-6f);
    ASSERT_EQ(m_stack->notices.size(), 1u);
    EXPECT_NEAR(m_stack->notices[0], 0.25f * (body->asked[0].second - body->asked[0].first).Length(), 1e-5f);
    // Its free way tells nothing, though the box stands in the line.
    body->wall = false;
    EXPECT_FALSE(blocking.GoalLineTest(m_unit));
    EXPECT_EQ(m_stack->notices.size(), 1u);
}

}   // namespace
