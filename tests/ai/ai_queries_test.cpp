// The AI query service: a query starts one update after its request, lives
// its time + 1 s, answers once, and kind-2 queries can be moved aside.
#include <gtest/gtest.h>

#include <memory>

#include "engine/ai/ai_queries.h"
#include "engine/ai/ai_unit.h"
#include "tests/actor/ia_actor_test_support.h"

namespace {

// Done after `steps` steps; counts its calls in shared counters.
struct LOG {
    int started = 0;
    int steps = 0;
    int destroyed = 0;
};

// stepsToDone is the number of Step calls needed before done is set; with 0, Start sets it at
// once. The tag tells a test which of several queries came back. The log is held by reference and
// written by the destructor, so it must outlive the query.
class FAKE_QUERY : public aiQUERY {
public:
    FAKE_QUERY(LOG& log, float time, int stepsToDone, int tag = 0)
        : aiQUERY(time), m_log(log), m_stepsToDone(stepsToDone), tag(tag)
    {
    }
    ~FAKE_QUERY() override { ++m_log.destroyed; }
    void Start() override
    {
        ++m_log.started;
        done = m_stepsToDone == 0;
    }
    void Step() override
    {
        ++m_log.steps;
        // Counts before comparing, so with 3 the third Step sets done; >= also keeps a query that
        // Start finished done if it is stepped.
        done = ++m_stepped >= m_stepsToDone;
    }

private:
    LOG& m_log;
    int m_stepsToDone;
    int m_stepped = 0;

public:
    int tag;
};

class AiQueries : public actor_test::IaActorTest {
protected:
    std::unique_ptr<FAKE_QUERY> Query(float time, int steps, int tag = 0)
    {
        return std::make_unique<FAKE_QUERY>(m_log, time, steps, tag);
    }
    // Declared before m_queries, hence destroyed after it: queries still held when a test ends
    // count into this log as they go.
    LOG m_log;
    aiQUERIES m_queries;
    aiUNIT m_unit;
    aiUNIT m_other;
};

TEST_F(AiQueries, AQueryStartsTheUpdateAfterItsRequestAndAnswersOnce)
{
    ASSERT_TRUE(m_queries.HasNoQuery(&m_unit, aiQUERY_VISIBILITY));
    ASSERT_TRUE(m_queries.Request(&m_unit, aiQUERY_VISIBILITY, -1, Query(0.0f, 0)));
    EXPECT_FALSE(m_queries.HasNoQuery(&m_unit, aiQUERY_VISIBILITY));
    EXPECT_TRUE(m_queries.HasNoQuery(&m_other, aiQUERY_VISIBILITY));
    EXPECT_FALSE(m_queries.IsReady(&m_unit, aiQUERY_VISIBILITY));   // done at once, but not started
    EXPECT_EQ(m_queries.TakeResult(&m_unit, aiQUERY_VISIBILITY), nullptr);
    EXPECT_EQ(m_log.destroyed, 0);   // a pending query is not taken
    m_queries.Update(0.1f);
    EXPECT_EQ(m_log.started, 1);
    EXPECT_TRUE(m_queries.IsReady(&m_unit, aiQUERY_VISIBILITY));
    EXPECT_FALSE(m_queries.IsReady(&m_unit, aiQUERY_FIRE_LINE));
    // Ownership passes to the caller, so the result stays usable after the service has dropped the
    // query.
    std::unique_ptr<aiQUERY> result = m_queries.TakeResult(&m_unit, aiQUERY_VISIBILITY);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->done);
    EXPECT_TRUE(m_queries.HasNoQuery(&m_unit, aiQUERY_VISIBILITY));
    EXPECT_FALSE(m_queries.Request(nullptr, aiQUERY_VISIBILITY, -1, Query(0.0f, 0)));
    EXPECT_FALSE(m_queries.Request(&m_unit, aiQUERY_VISIBILITY, -1, nullptr));
}

TEST_F(AiQueries, TakingAnUnfinishedQueryDestroysItWithoutAResult)
{
    m_queries.Request(&m_unit, aiQUERY_MELEE, -1, Query(5.0f, 3));
    m_queries.Update(0.1f);
    m_queries.Update(0.1f);
    EXPECT_FALSE(m_queries.IsReady(&m_unit, aiQUERY_MELEE));
    // Taking is not a mere poll: a started but unfinished query is lost, so a caller that still
    // wants the answer asks IsReady first.
    EXPECT_EQ(m_queries.TakeResult(&m_unit, aiQUERY_MELEE), nullptr);
    EXPECT_EQ(m_log.destroyed, 1);
    EXPECT_EQ(m_queries.CountActive(), 0);
}

TEST_F(AiQueries, TwoPathQueriesOfOneUnitBothRun)
{
    m_queries.Request(&m_unit, aiQUERY_PATH_CDT, -1, Query(1.0f, 0, 1));
    EXPECT_TRUE(m_queries.HasNoQuery(&m_unit, aiQUERY_PATH_CDT));   // kind 3 may hold several
    m_queries.Request(&m_unit, aiQUERY_PATH_CDT, -1, Query(1.0f, 0, 2));
    m_queries.Update(0.1f);
    EXPECT_EQ(m_log.started, 2);
    EXPECT_NE(m_queries.TakeResult(&m_unit, aiQUERY_PATH_CDT), nullptr);
    EXPECT_NE(m_queries.TakeResult(&m_unit, aiQUERY_PATH_CDT), nullptr);
    // Each take removes one query, so two requests give two answers and the third take finds none.
    EXPECT_EQ(m_queries.TakeResult(&m_unit, aiQUERY_PATH_CDT), nullptr);
}

TEST_F(AiQueries, AQueryLivesItsTimePlusOneSecond)
{
    struct CASE {
        float time;
        float dt;
        int updatesAlive;   // updates, the starting one included, after which it is still there
    };
    // The allowance is time + 1 s, less dt per update: 1.0 / 0.25 gives 4 updates, and so does 2.0
    // / 0.5. With exactly 0 left the query is still there; the next update removes it. Steps of
    // 0.25 and 0.5 are exact in binary, so rounding cannot shift the count.
    const CASE cases[] = {{0.0f, 0.25f, 4}, {0.0f, 0.5f, 2}, {1.0f, 0.5f, 4}, {0.0f, 2.0f, 1}};
    for (const CASE& c : cases) {
        aiQUERIES queries;
        // 1000 steps are more than the loop below can reach, so only the time can end this query.
        queries.Request(&m_unit, aiQUERY_TRAJECTORY, 0, Query(c.time, 1000));
        queries.Update(c.dt);   // starts it, then its time counts down
        int alive = 1;
        while (queries.CountActive() == 1 && alive < 100) {
            queries.Update(c.dt);
            alive += queries.CountActive();
        }
        EXPECT_EQ(alive, c.updatesAlive) << c.time << " " << c.dt;
    }
}

TEST_F(AiQueries, DetachedTrajectoryQueriesNeverAnswerNewRequests)
{
    m_queries.Request(&m_unit, aiQUERY_TRAJECTORY, 0, Query(5.0f, 0, 1));
    m_queries.Request(&m_other, aiQUERY_TRAJECTORY, 0, Query(5.0f, 0, 9));
    m_queries.Update(0.1f);
    m_queries.Request(&m_unit, aiQUERY_TRAJECTORY, 1, Query(5.0f, 0, 2));   // still pending
    // Both the started and the pending query move from 0 and 1 to numbers from aiQUERY_DETACHED
    // up, which frees 0 and 1 while the old queries live on.
    m_queries.DetachKind2(&m_unit);
    EXPECT_TRUE(m_queries.HasNoQuery(&m_unit, aiQUERY_TRAJECTORY, 0));
    EXPECT_TRUE(m_queries.HasNoQuery(&m_unit, aiQUERY_TRAJECTORY, 1));
    EXPECT_FALSE(m_queries.HasNoQuery(&m_other, aiQUERY_TRAJECTORY, 0));   // other units keep theirs
    EXPECT_FALSE(m_queries.HasNoQuery(&m_unit, aiQUERY_TRAJECTORY, aiQUERY_DETACHED));

    m_queries.Request(&m_unit, aiQUERY_TRAJECTORY, 0, Query(5.0f, 3, 3));
    m_queries.Update(0.1f);
    // Tag 1 is already done, so this would be true if number 0 still reached it.
    EXPECT_FALSE(m_queries.IsReady(&m_unit, aiQUERY_TRAJECTORY, 0));   // the new one is not done
    std::unique_ptr<aiQUERY> old = m_queries.TakeResult(&m_unit, aiQUERY_TRAJECTORY, aiQUERY_DETACHED);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(static_cast<FAKE_QUERY*>(old.get())->tag, 1);
    // A second detachment goes above the numbers in use.
    m_queries.DetachKind2(&m_unit);
    // Tag 1 was taken from aiQUERY_DETACHED; tag 2 keeps + 1, and tag 3, just moved from 0, gets +
    // 2.
    EXPECT_FALSE(m_queries.HasNoQuery(&m_unit, aiQUERY_TRAJECTORY, aiQUERY_DETACHED + 1));
    EXPECT_FALSE(m_queries.HasNoQuery(&m_unit, aiQUERY_TRAJECTORY, aiQUERY_DETACHED + 2));
}

TEST_F(AiQueries, ClearAndAGoneUnitDestroyTheirQueries)
{
    {
        aiUNIT gone;
        m_queries.Request(&gone, aiQUERY_VISIBILITY, -1, Query(5.0f, 0));
        m_queries.Request(&m_unit, aiQUERY_VISIBILITY, -1, Query(5.0f, 0));
        m_queries.Update(0.1f);
        m_queries.Request(&gone, aiQUERY_MELEE, -1, Query(5.0f, 0));
    }
    m_queries.Update(0.1f);
    // One was started and one still pending when their unit went.
    EXPECT_EQ(m_log.destroyed, 2);
    EXPECT_EQ(m_queries.CountActive(), 1);
    m_queries.Request(&m_unit, aiQUERY_MELEE, -1, Query(5.0f, 0));
    m_queries.Clear();
    // The earlier two plus the started and the pending query of m_unit.
    EXPECT_EQ(m_log.destroyed, 4);
    EXPECT_EQ(m_queries.CountActive() + m_queries.CountPending(), 0);
}

}   // namespace
