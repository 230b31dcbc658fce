// Cached sphere sweeps: answered at once, or, for a question near the one
// answered last, from the kept answer with one refresh queued on the
// collision world and published at its collection.
#include <gtest/gtest.h>

#include "engine/colactor/cdt_sphere_query.h"
#include "tests/colactor/cdt_two_cubes_fixture.h"

namespace {

// Sweeps of a 0.2 sphere through the two cubes' scene.
class CdtSphereQuery : public CdtTwoCubes<cdtSPHERE_REQUEST> {
protected:
    void SetUp() override
    {
        // The base fills in the two end points and the filter, so the radius is all that is left
        // to set here.
        CdtTwoCubes::SetUp();
        m_request.radius = 0.2f;
    }
};

// Status 1 marks an answer published with nothing queued, and 0 a refresh still under way.
TEST_F(CdtSphereQuery, ANearQuestionTakesTheKeptAnswerAndQueuesOneRefresh)
{
    cdtSPHERE_QUERY_REC record;
    record.distanceLimit = 0.2f;
    cdtSPHERE_ANSWER out;
    ASSERT_TRUE(cdtSPHERE_QUERY_REC::Query(&record, m_request, out));
    EXPECT_EQ(out.hit.GetInstance(), m_near);
    EXPECT_EQ(out.index, 0);
    // The sphere stops one radius before the cube's face at x = 5: 5 - 0.2 = 4.8.
    EXPECT_NEAR(out.bestDistance, 4.8f, 0.02f);
    EXPECT_EQ(record.GetStatus(), 1);

    // The near cube goes; a question 0.1 on still gets the kept answer.
    MoveTo(m_near, -50.0f);
    // Counted after the cube has moved, so the difference below comes from the query alone.
    const int32_t queued = cdtGetQueuedCount();
    m_request.from.x = 0.1f;
    ASSERT_TRUE(cdtSPHERE_QUERY_REC::Query(&record, m_request, out));
    EXPECT_EQ(out.hit.GetInstance(), m_near);
    EXPECT_EQ(record.GetStatus(), 0);
    EXPECT_EQ(cdtGetQueuedCount(), queued + 1);
    cdtSPHERE_QUERY_REC::Query(&record, m_request, out);
    EXPECT_EQ(cdtGetQueuedCount(), queued + 1);   // queued once

    // The frame refreshes and publishes it.
    Frame();
    EXPECT_EQ(record.GetStatus(), 1);
    // The near cube now lies behind the start point, so only the far one is left in the sweep's
    // way.
    EXPECT_EQ(record.GetPublished().hit.GetInstance(), m_far);
    ASSERT_TRUE(cdtSPHERE_QUERY_REC::Query(&record, m_request, out));
    EXPECT_EQ(out.hit.GetInstance(), m_far);
}

TEST_F(CdtSphereQuery, AQuestionBeyondTheLimitOrThroughNoRecordIsAnsweredAtOnce)
{
    struct ROW {
        const char* what;
        bool record;
        float limit;
        float fromX;
    };
    const ROW rows[] = {
        {"no record", false, 0.0f, 0.0f},
        {"limit 0", true, 0.0f, 0.0f},
        {"moved beyond the limit", true, 0.2f, 0.3f},
    };
    // Each row asks three times, losing one cube after each of the first two answers. An answer
    // kept from the question before would therefore name a cube that has gone.
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        MoveTo(m_near, 5.0f);
        cdtSPHERE_QUERY_REC record;
        record.distanceLimit = row.limit;
        cdtSPHERE_QUERY_REC* used = row.record ? &record : nullptr;
        cdtSPHERE_ANSWER out;
        m_request.from.x = 0.0f;
        ASSERT_TRUE(cdtSPHERE_QUERY_REC::Query(used, m_request, out));
        EXPECT_EQ(out.hit.GetInstance(), m_near);
        MoveTo(m_near, -50.0f);
        const int32_t queued = cdtGetQueuedCount();
        // In the last row the start moves 0.3, past the limit of 0.2. With limit 0 even the
        // unchanged question is not served from the record.
        m_request.from.x = row.fromX;
        ASSERT_TRUE(cdtSPHERE_QUERY_REC::Query(used, m_request, out));
        EXPECT_EQ(out.hit.GetInstance(), m_far);
        EXPECT_EQ(cdtGetQueuedCount(), queued);
        MoveTo(m_far, -50.0f);
        // Steps on from the last question: the third row goes from 0.3 to 0.6, again 0.3 away.
        m_request.from.x += row.fromX;
        // A miss must overwrite the far cube's hit that out still holds.
        EXPECT_FALSE(cdtSPHERE_QUERY_REC::Query(used, m_request, out));
        EXPECT_EQ(out.index, -1);
        EXPECT_FLOAT_EQ(out.bestDistance, cdtSPHERE_NO_HIT);
        MoveTo(m_far, 10.0f);
    }
}

TEST_F(CdtSphereQuery, ARefreshWhoseFilterIsGonePublishesNoHit)
{
    // Made on the heap so that it can go between the queueing and the frame; the request holds it
    // only weakly.
    auto* filter = new cdtFILTER(0, ~0u, ~uint64_t(0));
    m_request.filter = dsWEAK_REF<cdtFILTER>(filter);
    cdtSPHERE_QUERY_REC record;
    record.distanceLimit = 0.2f;
    cdtSPHERE_ANSWER out;
    ASSERT_TRUE(cdtSPHERE_QUERY_REC::Query(&record, m_request, out));
    // The same question again takes the kept hit and queues the refresh.
    cdtSPHERE_QUERY_REC::Query(&record, m_request, out);
    EXPECT_EQ(record.GetStatus(), 0);
    delete filter;
    Frame();
    // The refresh completes even without its filter, and its miss replaces the kept hit.
    EXPECT_EQ(record.GetStatus(), 1);
    EXPECT_EQ(record.GetPublished().index, -1);
    EXPECT_FALSE(record.GetPublished().hit.IsHit());
}

TEST_F(CdtSphereQuery, ARecordDestroyedWhileQueuedIsSkipped)
{
    auto* record = new cdtSPHERE_QUERY_REC;
    record->distanceLimit = 0.2f;
    cdtSPHERE_ANSWER out;
    cdtSPHERE_QUERY_REC::Query(record, m_request, out);
    // The first query is answered at once; this second one puts the record in the queue.
    cdtSPHERE_QUERY_REC::Query(record, m_request, out);
    EXPECT_EQ(record->GetStatus(), 0);
    delete record;
    Frame();   // neither the job nor the collection touches it
}

}   // namespace
