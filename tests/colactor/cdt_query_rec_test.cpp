// Cached segment queries: answered at once the first time, then from the
// published answer with one refresh queued on the collision world, run by
// its deferred jobs and published at its collection.
#include <gtest/gtest.h>

#include "engine/appstate/lvl_timer.h"
#include "engine/colactor/cdt_query_rec.h"
#include "tests/colactor/cdt_two_cubes_fixture.h"

namespace {

// Time handed out by QrClock. Tests step it by hand, and SetUp puts it back to zero so that one
// test's time does not reach the next.
float gQrNow = 0.0f;
float QrClock() { return gQrNow; }

// The two cubes' scene with the level clock under the test's control.
class CdtQueryRec : public CdtTwoCubes<cdtSEGMENT_REQUEST> {
protected:
    void SetUp() override
    {
        CdtTwoCubes::SetUp();
        gQrNow = 0.0f;
        lvlTIMER::SetSource(QrClock);
    }
    void TearDown() override
    {
        CdtTwoCubes::TearDown();
        lvlTIMER::SetSource(nullptr);
    }
};

// Follows one record through its cycle: an immediate answer with status 1, a queued refresh with
// status 0, then status 1 again once the frame has published.
TEST_F(CdtQueryRec, TheFirstAnswerIsAtOnceThenOneRefreshIsQueued)
{
    cdtQUERY_REC record;
    entNAME_REF_EX out;
    ASSERT_TRUE(cdtQUERY_REC::Query(&record, m_request, 7, out));
    EXPECT_EQ(out.result.instance, m_near);
    EXPECT_EQ(record.GetStatus(), 1);
    EXPECT_TRUE(record.HasValidHit());

    // The near crate goes; the record still answers what it published.
    MoveTo(m_near, -50.0f);
    const int32_t queued = cdtGetQueuedCount();
    // The answer is knowingly stale: the near cube has already moved to -50, yet the published hit
    // is returned while the refresh waits.
    ASSERT_TRUE(cdtQUERY_REC::Query(&record, m_request, 8, out));
    EXPECT_EQ(out.result.instance, m_near);
    EXPECT_EQ(cdtGetQueuedCount(), queued + 1);
    EXPECT_EQ(record.GetStatus(), 0);
    EXPECT_EQ(record.GetTag(), 8);
    EXPECT_NE(m_world.GetState() & cdtSTATE_QUERIES_QUEUED, 0);
    // A refresh is already waiting, so a further query adds no second item to the queue.
    ASSERT_TRUE(cdtQUERY_REC::Query(&record, m_request, 9, out));
    EXPECT_EQ(cdtGetQueuedCount(), queued + 1);

    // The frame refreshes and publishes it.
    Frame();
    // The refresh sees the scene as it is now, so the cube at 10 has replaced the moved one in the
    // published answer.
    EXPECT_EQ(record.GetStatus(), 1);
    EXPECT_EQ(record.GetPublished().result.instance, m_far);
    ASSERT_TRUE(cdtQUERY_REC::Query(&record, m_request, 10, out));
    EXPECT_EQ(out.result.instance, m_far);
}

TEST_F(CdtQueryRec, ARecordDestroyedWhileQueuedIsSkipped)
{
    auto* record = new cdtQUERY_REC;
    entNAME_REF_EX out;
    cdtQUERY_REC::Query(record, m_request, 0, out);
    // The first query answered at once; it takes this second one to put a refresh in the queue,
    // leaving an item that outlives the record.
    cdtQUERY_REC::Query(record, m_request, 0, out);
    EXPECT_EQ(record->GetStatus(), 0);
    delete record;
    const int32_t processed = cdtGetProcessedCount();
    Frame();   // neither the job nor the collection touches it
    // The orphaned item still counts as processed, so it is consumed rather than left in the
    // queue.
    EXPECT_EQ(cdtGetProcessedCount(), processed + 1);
}

// With an interval of 0.5, the query at 0.1 comes too early and only queues a refresh. The one at
// 0.7 is past the interval, whether counted from 0 or from 0.1, so it runs at once.
TEST_F(CdtQueryRec, AnElapsedIntervalAnswersAtOnceThoughARefreshIsQueued)
{
    cdtQUERY_REC record;
    record.refreshInterval = 0.5f;
    entNAME_REF_EX out;
    cdtQUERY_REC::Query(&record, m_request, 0, out);
    gQrNow = 0.1f;
    cdtQUERY_REC::Query(&record, m_request, 0, out);
    EXPECT_EQ(record.GetStatus(), 0);
    MoveTo(m_near, -50.0f);
    gQrNow = 0.7f;
    ASSERT_TRUE(cdtQUERY_REC::Query(&record, m_request, 0, out));
    // Only an immediate run can see the move, as no frame has passed since the refresh was queued.
    // Status 1 shows the record no longer counts as waiting.
    EXPECT_EQ(out.result.instance, m_far);
    EXPECT_EQ(record.GetStatus(), 1);
    EXPECT_FLOAT_EQ(record.lastQueryTime, 0.7f);
}

// With no record there is no published answer to fall back on, so each move of a cube shows in the
// very next query and the queue count stays as it was.
TEST_F(CdtQueryRec, WithoutARecordEveryQueryRunsAtOnce)
{
    entNAME_REF_EX out;
    const int32_t queued = cdtGetQueuedCount();
    ASSERT_TRUE(cdtQUERY_REC::RunShared(m_request.from, m_request.to, m_request.filter, out, 0, nullptr));
    EXPECT_EQ(out.result.instance, m_near);
    MoveTo(m_near, -50.0f);
    ASSERT_TRUE(cdtQUERY_REC::Query(nullptr, m_request, 0, out));
    EXPECT_EQ(out.result.instance, m_far);
    MoveTo(m_far, -50.0f);
    EXPECT_FALSE(cdtQUERY_REC::Query(nullptr, m_request, 0, out));
    EXPECT_EQ(cdtGetQueuedCount(), queued);
}

// The request holds its filter weakly, so the filter can go while a refresh waits. The refresh
// then still completes, with status 1, but its empty answer replaces the earlier hit even though
// the cube has not moved.
TEST_F(CdtQueryRec, ARefreshWhoseFilterIsGonePublishesNoHit)
{
    auto* filter = new cdtFILTER(0, ~0u, ~uint64_t(0));
    m_request.filter = dsWEAK_REF<cdtFILTER>(filter);
    cdtQUERY_REC record;
    entNAME_REF_EX out;
    ASSERT_TRUE(cdtQUERY_REC::Query(&record, m_request, 0, out));
    cdtQUERY_REC::Query(&record, m_request, 0, out);
    delete filter;
    Frame();
    EXPECT_EQ(record.GetStatus(), 1);
    EXPECT_FALSE(record.HasValidHit());
    EXPECT_FALSE(record.GetPublished().result.IsHit());
}

// Listed instances answer through their own segment tests over their
// template shapes; a later one counts only when nearer.
class CdtQueryRecList : public phystest::SceneFixture {};

TEST_F(CdtQueryRecList, AListOfInstancesKeepsTheNearestWhateverTheOrder)
{
    objTEMPLATE* cube = CubeTemplate({{0, 0, 0}});
    objINSTANCE* nearer = Place(cube, m3dV{5, 0, 0});
    objINSTANCE* farther = Place(cube, m3dV{10, 0, 0});
    cdtFILTER filter = phystest::AllFilter(0);
    cdtSEGMENT_REQUEST request;
    request.from = {0, 0.5f, 0.5f};
    request.to = {20, 0.5f, 0.5f};
    request.filter = dsWEAK_REF<cdtFILTER>(&filter);
    // Near first checks that a farther hit does not overwrite a nearer one; far first checks that
    // a nearer hit replaces the one already held.
    for (const bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        const dsWEAK_REF<objINSTANCE> listed[2] = {dsWEAK_REF<objINSTANCE>(nearFirst ? nearer : farther),
                                                   dsWEAK_REF<objINSTANCE>(nearFirst ? farther : nearer)};
        request.count = 2;
        request.instances = listed;
        entNAME_REF_EX out;
        ASSERT_TRUE(cdtRunSegmentRequest(request, out));
        EXPECT_EQ(out.result.instance, nearer);
        EXPECT_NEAR(out.position.x, 5.0f, 1e-4f);
        EXPECT_TRUE(out.hit.IsValid());
    }
    // The nearer cube still stands in the segment's way at x = 5, but it is not listed, so the
    // farther one is the hit.
    const dsWEAK_REF<objINSTANCE> onlyFar[1] = {dsWEAK_REF<objINSTANCE>(farther)};
    request.count = 1;
    request.instances = onlyFar;
    entNAME_REF_EX out;
    ASSERT_TRUE(cdtRunSegmentRequest(request, out));
    EXPECT_EQ(out.result.instance, farther);
}

}   // namespace
