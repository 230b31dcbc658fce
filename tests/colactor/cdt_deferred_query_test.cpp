// Deferred segment questions: the record pool's blocks and cyclic reuse,
// and a submitted question run by the world's deferred jobs and published
// at their collection.
#include "engine/colactor/cdt_deferred_query.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_object.h"
#include "tests/colactor/cdt_two_cubes_fixture.h"

namespace {

TEST(CdtDeferredPool, AFullBlockGrowsTheReusedSlotsComeBackAfterTheCursorWraps)
{
    cdtDEFERRED_POOL pool;
    std::vector<void*> first;
    for (int32_t i = 0; i < cdtDEFERRED_BLOCK_RECORDS; ++i)
        first.push_back(pool.AllocRecord());
    EXPECT_EQ(pool.BlockCount(), 1);
    // The 51st record, none freed: a second block.
    void* second = pool.AllocRecord();
    EXPECT_EQ(pool.BlockCount(), 2);
    for (void* record : first)
        EXPECT_NE(record, second);

    // Two records of the first block go back; the second block fills, the
    // cursor wraps to the first block and hands its first slot out again.
    cdtDEFERRED_POOL::FreeRecord(first[0]);
    cdtDEFERRED_POOL::FreeRecord(first[7]);
    for (int32_t i = 1; i < cdtDEFERRED_BLOCK_RECORDS; ++i)
        pool.AllocRecord();
    EXPECT_EQ(pool.AllocRecord(), first[0]);
    EXPECT_EQ(pool.BlockCount(), 2);
    // Its second slot is still in use: a third block, not a wait.
    void* third = pool.AllocRecord();
    EXPECT_EQ(pool.BlockCount(), 3);
    EXPECT_NE(third, first[7]);
    EXPECT_EQ(pool.InUseCount(), 2 * cdtDEFERRED_BLOCK_RECORDS);
}

TEST(CdtDeferredPool, DeletingARecordKeepsItsMemoryInThePool)
{
    cdtDEFERRED_POOL& pool = cdtGetDeferredPool();
    const int32_t inUse = pool.InUseCount();
    const int32_t blocks = pool.BlockCount();
    std::vector<cdtDEFERRED_QUERY*> records;
    for (int32_t i = 0; i < 3 * cdtDEFERRED_BLOCK_RECORDS; ++i)
        records.push_back(cdtDEFERRED_QUERY::Submit(cdtDEFERRED_DESC{}));   // no world: never run
    EXPECT_EQ(pool.InUseCount(), inUse + 3 * cdtDEFERRED_BLOCK_RECORDS);
    const int32_t grown = pool.BlockCount();
    EXPECT_GE(grown, blocks);
    for (cdtDEFERRED_QUERY* record : records) {
        EXPECT_FALSE(record->IsFinished());
        delete record;
    }
    EXPECT_EQ(pool.InUseCount(), inUse);
    // As many again fit in the blocks there are.
    for (cdtDEFERRED_QUERY*& record : records)
        record = cdtDEFERRED_QUERY::Submit(cdtDEFERRED_DESC{});
    EXPECT_EQ(pool.BlockCount(), grown);
    for (cdtDEFERRED_QUERY* record : records)
        delete record;
}

TEST(CdtDeferredPool, NoRecordAnswersNothing)
{
    EXPECT_EQ(cdtDEFERRED_QUERY::HitObject(nullptr), nullptr);
    const m3dV point = cdtDEFERRED_QUERY::HitPoint(nullptr);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(point.z, 0.0f);
    EXPECT_EQ(cdtDEFERRED_QUERY::HitDistance(nullptr), 2000000.0f);
}

class CdtDeferredQuery : public CdtTwoCubes<cdtDEFERRED_DESC> {};

TEST_F(CdtDeferredQuery, TheWorldRunsTheQuestionAndTheFrameFinishesIt)
{
    const int32_t queued = cdtGetQueuedCount();
    cdtDEFERRED_QUERY* hit = cdtDEFERRED_QUERY::Submit(m_request);
    cdtDEFERRED_DESC above = m_request;
    above.from.y = above.to.y = 3.0f;
    cdtDEFERRED_QUERY* clear = cdtDEFERRED_QUERY::Submit(above);
    EXPECT_EQ(cdtGetQueuedCount(), queued + 2);
    EXPECT_NE(m_world.GetState() & cdtSTATE_QUERIES_QUEUED, 0);
    EXPECT_FALSE(hit->IsFinished());
    EXPECT_FALSE(hit->HasHit());

    Frame();
    ASSERT_TRUE(hit->IsFinished());
    ASSERT_TRUE(clear->IsFinished());
    EXPECT_TRUE(hit->HasHit());
    EXPECT_EQ(hit->GetPublished().result.instance, m_near);
    EXPECT_NEAR(cdtDEFERRED_QUERY::HitPoint(hit).x, 5.0f, 1e-4f);
    EXPECT_NEAR(cdtDEFERRED_QUERY::HitDistance(hit), 5.0f, 1e-4f);
    EXPECT_EQ(cdtDEFERRED_QUERY::HitObject(hit), nullptr);   // a plain instance: no entity
    EXPECT_FALSE(clear->HasHit());
    delete hit;
    delete clear;
}

TEST_F(CdtDeferredQuery, TheHitEntityIsAnsweredWhileItLives)
{
    entENTITY crate;
    crate.SetInstance(m_near);
    cdtDEFERRED_QUERY* record = cdtDEFERRED_QUERY::Submit(m_request);
    Frame();
    ASSERT_TRUE(record->HasHit());
    EXPECT_EQ(cdtDEFERRED_QUERY::HitObject(record), &crate);
    // A dead entity's hit is no hit any more.
    crate.SetFlags(iaFLAG_DEAD);
    EXPECT_FALSE(record->HasHit());
    EXPECT_EQ(cdtDEFERRED_QUERY::HitObject(record), nullptr);
    delete record;
    crate.SetInstance(nullptr);
}

TEST_F(CdtDeferredQuery, ARecordDeletedBeforeTheFrameIsSkipped)
{
    cdtDEFERRED_QUERY* record = cdtDEFERRED_QUERY::Submit(m_request);
    delete record;
    // The world skips the deleted record's item and runs the next one.
    cdtDEFERRED_QUERY* again = cdtDEFERRED_QUERY::Submit(m_request);
    Frame();
    EXPECT_TRUE(again->IsFinished());
    EXPECT_TRUE(again->HasHit());
    delete again;
}

TEST_F(CdtDeferredQuery, ListedInstancesAreTheOnlyOnesTested)
{
    const dsWEAK_REF<objINSTANCE> listed[1] = {dsWEAK_REF<objINSTANCE>(m_far)};
    m_request.count = 1;
    m_request.instances = listed;
    cdtDEFERRED_QUERY* record = cdtDEFERRED_QUERY::Submit(m_request);
    Frame();
    ASSERT_TRUE(record->HasHit());
    EXPECT_EQ(record->GetPublished().result.instance, m_far);
    delete record;
}

TEST_F(CdtDeferredQuery, AListedInstanceRemovedBeforeTheQuestionRunsIsPassedOver)
{
    // Both cubes listed; the nearer one leaves the scene between the
    // question and the frame that runs it: the farther one is the hit, and
    // the removed one is never read.
    const dsWEAK_REF<objINSTANCE> listed[2] = {dsWEAK_REF<objINSTANCE>(m_near), dsWEAK_REF<objINSTANCE>(m_far)};
    m_request.count = 2;
    m_request.instances = listed;
    cdtDEFERRED_QUERY* record = cdtDEFERRED_QUERY::Submit(m_request);
    m_scene.RemoveInstance(m_near);
    m_near = nullptr;
    EXPECT_FALSE(listed[0].IsAlive());
    Frame();
    ASSERT_TRUE(record->IsFinished());
    ASSERT_TRUE(record->HasHit());
    EXPECT_EQ(record->GetPublished().result.instance, m_far);
    EXPECT_NEAR(cdtDEFERRED_QUERY::HitPoint(record).x, 10.0f, 1e-4f);
    delete record;
}

}   // namespace
