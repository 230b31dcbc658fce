// Cached collision queries of the three kinds: answered at once the first
// time, then from the kept answer with a refresh in the background; the
// answer of a hit on a dead entity; the immediate runs; a refresh on
// another thread while the caller reads the record.
#include <gtest/gtest.h>

#include <thread>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/fx/cdt_cached_queries.h"
#include "tests/colactor/cdt_two_cubes_fixture.h"

namespace {

// Runs the shoot_ray, shoot_cyl and const_sphere queries against two cubes, through records that
// keep the last answer. The first query of a record fills it at once; later ones return what is
// kept and queue a refresh, which Frame carries out. The status is -1 for a new record, 1 with an
// answer in place and 0 while a refresh is pending. The fixture makes this variable the timer's
// source, so a test can let days pass without waiting.
float gCqNow = 0.0f;
float CqClock() { return gCqNow; }

class CdtCachedQueries : public CdtTwoCubes<cdtSEGMENT_REQUEST> {
protected:
    // The base fixture is set up first, since m_sphere takes its segment from the fixture's
    // m_request.
    void SetUp() override
    {
        CdtTwoCubes::SetUp();
        m_sphere.segment = m_request;
        m_sphere.radius = 0.25f;
        gCqNow = 0.0f;
        lvlTIMER::SetSource(CqClock);
    }
    // Takes CqClock out of the timer again, so that later tests do not run on this file's clock.
    void TearDown() override
    {
        CdtTwoCubes::TearDown();
        lvlTIMER::SetSource(nullptr);
    }

    cdtSPHERE_SEGMENT_REQUEST m_sphere;
};

// The cached query of each kind through a record of its own.
struct KIND {
    const char* name;
    // The record is untyped so that one loop can serve the three record types; each function casts
    // it back to its own.
    bool (*query)(void* record, const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out);
    void* (*make)();
    // Must belong to the same kind as make: deleting through void pointer or a wrong type would be
    // undefined.
    void (*destroy)(void*);
    int32_t (*status)(const void*);
};

bool QueryRay(void* record, const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    // A ray has no thickness, so the radius of the request is left out.
    return cdtCachedShootRay(static_cast<cdtQUERY_REC*>(record), request.segment, 3, out);
}
bool QueryCyl(void* record, const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    return cdtCachedShootCyl(static_cast<cdtSHOOT_CYL_REC*>(record), request, 3, out);
}
bool QuerySphere(void* record, const cdtSPHERE_SEGMENT_REQUEST& request, entNAME_REF_EX& out)
{
    return cdtCachedConstSphere(static_cast<cdtCONST_SPHERE_REC*>(record), request, 3, out);
}

const KIND kKinds[] = {
    {"shoot_ray", &QueryRay, [] { return static_cast<void*>(new cdtQUERY_REC); },
     [](void* r) { delete static_cast<cdtQUERY_REC*>(r); },
     [](const void* r) { return static_cast<const cdtQUERY_REC*>(r)->GetStatus(); }},
    {"shoot_cyl", &QueryCyl, [] { return static_cast<void*>(new cdtSHOOT_CYL_REC); },
     [](void* r) { delete static_cast<cdtSHOOT_CYL_REC*>(r); },
     [](const void* r) { return static_cast<const cdtSHOOT_CYL_REC*>(r)->GetStatus(); }},
    {"const_sphere", &QuerySphere, [] { return static_cast<void*>(new cdtCONST_SPHERE_REC); },
     [](void* r) { delete static_cast<cdtCONST_SPHERE_REC*>(r); },
     [](const void* r) { return static_cast<const cdtCONST_SPHERE_REC*>(r)->GetStatus(); }},
};

TEST_F(CdtCachedQueries, ANewRecordAnswersAtOnceThenFromTheKeptAnswerUntilTheRefresh)
{
    for (const KIND& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // The previous kind left the near cube at -50, so it is put back for each one.
        MoveTo(m_near, 5.0f);
        void* record = kind.make();
        entNAME_REF_EX out;
        EXPECT_EQ(kind.status(record), -1);
        ASSERT_TRUE(kind.query(record, m_sphere, out));
        EXPECT_EQ(out.result.instance, m_near);
        EXPECT_EQ(kind.status(record), 1);

        // The near cube goes: the kept answer, one refresh queued.
        MoveTo(m_near, -50.0f);
        // Two queries follow but the count rises by one: a record whose refresh is still pending
        // does not queue another.
        const int32_t queued = cdtGetQueuedCount();
        ASSERT_TRUE(kind.query(record, m_sphere, out));
        EXPECT_EQ(out.result.instance, m_near);
        EXPECT_EQ(kind.status(record), 0);
        kind.query(record, m_sphere, out);
        EXPECT_EQ(cdtGetQueuedCount(), queued + 1);

        // Time alone never makes the answer stale: eleven days later it is
        // kept.
        gCqNow += 1.0e6f;
        kind.query(record, m_sphere, out);
        EXPECT_EQ(out.result.instance, m_near);

        Frame();
        EXPECT_EQ(kind.status(record), 1);
        ASSERT_TRUE(kind.query(record, m_sphere, out));
        EXPECT_EQ(out.result.instance, m_far);
        // The query above queued a further refresh. It has to finish before the record it writes
        // to is destroyed.
        Frame();
        kind.destroy(record);
        gCqNow = 0.0f;
    }
}

TEST_F(CdtCachedQueries, ImmediateRunsFindTheNearCubeAndTheSphereStopsBeforeIt)
{
    entNAME_REF_EX out;
    ASSERT_TRUE(cdtRunShootRay(m_request, out));
    EXPECT_NEAR(out.position.x, 5.0f, 1e-3f);
    ASSERT_TRUE(cdtRunShootCyl(m_sphere, out));
    EXPECT_EQ(out.result.instance, m_near);
    ASSERT_TRUE(cdtRunConstSphere(m_sphere, out));
    // The centre stops a radius before the face; the distance is the moved
    // end's from the start.
    EXPECT_NEAR(out.position.x, 4.75f, 1e-2f);
    EXPECT_NEAR(out.result.dist, 4.75f, 1e-2f);

    // Both cubes now lie behind the start of the segment, so nothing is in its way.
    MoveTo(m_near, -50.0f);
    MoveTo(m_far, -60.0f);
    EXPECT_FALSE(cdtRunConstSphere(m_sphere, out));
    EXPECT_FLOAT_EQ(out.position.x, m_sphere.segment.to.x);   // the end, unmoved
    EXPECT_FALSE(cdtRunShootCyl(m_sphere, out));
}

TEST_F(CdtCachedQueries, AHitOnADeadEntityAnswersFalseThoughTheRecordKeepsIt)
{
    cdtSHOOT_CYL_REC record;
    entNAME_REF_EX out;
    ASSERT_TRUE(cdtCachedShootCyl(&record, m_sphere, 0, out));
    // A hit record whose entity is being destroyed.
    entENTITY* entity = new entENTITY();
    entity->SetInstance(m_near);
    ASSERT_TRUE(iaMANAGER::Get().StartObject(entity, 0));
    ASSERT_TRUE(cdtCachedShootCyl(nullptr, m_sphere, 0, out));
    ASSERT_EQ(out.hit.GetEntity(), entity);
    cdtSHOOT_CYL_REC withEntity;
    ASSERT_TRUE(cdtCachedShootCyl(&withEntity, m_sphere, 0, out));
    // The kept answer still names the entity, now on its way out. The query checks that when it
    // answers and leaves the published hit as it was.
    iaMANAGER::Get().RemoveObject(entity, nullptr);
    EXPECT_FALSE(cdtCachedShootCyl(&withEntity, m_sphere, 0, out));
    EXPECT_TRUE(withEntity.GetPublished().result.IsHit());
    EXPECT_EQ(withEntity.GetPublished().result.instance, m_near);
    // A refresh still queued runs while both records are in scope. Then the entity gives up
    // m_near, which it borrowed from the fixture, before the purge.
    Frame();
    entity->SetInstance(nullptr);
    iaMANAGER::Get().Purge();
}

TEST_F(CdtCachedQueries, SharedRecordsAnswerTheFirstQueryAtOnce)
{
    entNAME_REF_EX out;
    ASSERT_TRUE(cdtQueryShootCylShared(m_request.from, m_request.to, 0.25f, m_request.filter, out));
    EXPECT_EQ(out.result.instance, m_near);
    ASSERT_TRUE(cdtQueryConstSphereShared(m_request.from, m_request.to, 0.25f, m_request.filter, out));
    EXPECT_EQ(out.result.instance, m_near);
    Frame();
}

TEST_F(CdtCachedQueries, ARefreshOnAnotherThreadNeverWritesWhatTheCallerReads)
{
    cdtSHOOT_CYL_REC record;
    entNAME_REF_EX out;
    ASSERT_TRUE(cdtCachedShootCyl(&record, m_sphere, 0, out));
    for (int round = 0; round < 20; ++round) {
        // Queued before the thread starts, so the refresh has work while the loop below reads the
        // record. CollectDeferred comes only after the join, on the calling thread, and the status
        // is 1 again from there on.
        ASSERT_TRUE(cdtCachedShootCyl(&record, m_sphere, round, out));   // queues
        std::thread refresh([this] { m_world.RunDeferred(); });
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(cdtCachedShootCyl(&record, m_sphere, round, out));
        refresh.join();
        m_world.CollectDeferred();
        EXPECT_EQ(record.GetStatus(), 1);
        EXPECT_EQ(out.result.instance, m_near);
    }
}

}   // namespace
