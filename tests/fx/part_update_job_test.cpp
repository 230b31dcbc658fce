// The particle update's frame: the preparation's sweep, the slots shared
// out among any number of threads (each top-level record once a frame,
// the linked families on the main thread), the paused frame and the
// per-thread tables sized past eight threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_draw_lists.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_system.h"
#include "engine/fx/part_threads.h"
#include "engine/fx/sfx_emitter_table.h"

namespace {

constexpr float kJobDt = 0.016f;

// Which thread ran the record's updates, and how often.
class THREAD_LISTENER final : public partLISTENER {
public:
    void Notify(const partPARTICLE_RING&, int32_t) override
    {
        calls.fetch_add(1, std::memory_order_relaxed);
        if (std::this_thread::get_id() != mainThread)
            offMain.fetch_add(1, std::memory_order_relaxed);
    }
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int32_t> calls{0};
    std::atomic<int32_t> offMain{0};
};

class PartUpdateJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        sfxReleaseAllEmitters();
        gsFRAME_STATE::SetCurrentMode(0);
        partSetUpdateStopped(false);
        m_desc = dsREF_PTR<DParticles>(new DParticles());
        m_desc->timeLife = partVALUE(1000.0f, 0.0f);
        m_desc->Finish();
    }
    void TearDown() override
    {
        for (partEMITTER* record : m_records)
            record->Release();
        m_records.clear();
        gsFRAME_STATE::SetCurrentMode(0);
        partSetUpdateStopped(false);
        sfxReleaseAllEmitters();
    }
    // An active record that emits nothing; the test holds a reference.
    partEMITTER* Record()
    {
        auto* record = new partEMITTER();
        record->desc = m_desc.Get();
        record->Start();
        m_records.push_back(record);
        return record;
    }
    // One frame: the preparation, then "part_update" on `threads` threads at
    // once (thread 0 the calling one), or thread 0 only after the others
    // have finished.
    static void Frame(int32_t threads, bool mainLast = false)
    {
        partPrepareUpdate(partCAMERA_SET(), kJobDt);
        std::vector<std::thread> workers;
        for (int32_t t = 1; t < threads; ++t)
            workers.emplace_back([t] { partRunUpdate(t); });
        if (mainLast)
            for (std::thread& worker : workers)
                worker.join();
        partRunUpdate(0);
        if (!mainLast)
            for (std::thread& worker : workers)
                worker.join();
    }

    dsREF_PTR<DParticles> m_desc;
    std::vector<partEMITTER*> m_records;
};

TEST_F(PartUpdateJob, EveryRecordOfAFullTableAdvancesOnceAFrameOnFourAndTwelveThreads)
{
    for (const int32_t threads : {4, 12}) {
        SCOPED_TRACE(threads);
        partSizeThreadTables(threads);
        EXPECT_GE(partGetThreadTableSize(), threads);
        EXPECT_GE(partGetDrawListThreads(), threads);
        EXPECT_GE(partGetLightListThreads(), threads);
        // 1,800 records: every 36th a parent whose linked emitter is the
        // next one.
        // Each with a particle to draw: every thread appends to the draw
        // list of its own index.
        THREAD_LISTENER parents;
        for (int32_t i = 0; i < sfxEMITTER_SLOTS; ++i) {
            partEMITTER* record = Record();
            record->drawData = std::make_unique<partDRAW_DATA>();
            record->particles.Push()->inverseLife = 1e-6f;
        }
        EXPECT_EQ(sfxGetEmitterTable().CountUsed(), sfxEMITTER_SLOTS);
        int32_t families = 0;
        for (size_t i = 0; i + 1 < m_records.size(); i += 36) {
            ASSERT_TRUE(m_records[i]->AttachChild(m_records[i + 1], partCHILD_LINKED, 0));
            m_records[i]->AddListener(&parents);
            ++families;
        }
        constexpr int32_t kFrames = 3;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            Frame(threads);
            EXPECT_EQ(partGetUpdatedCount(), sfxEMITTER_SLOTS - families);
        }
        // Each record's clock is the count of its updates.
        for (const partEMITTER* record : m_records) {
            if (!(record->flags2 & partFLAG2_CHILD)) {
                ASSERT_NEAR(record->totalTime, kFrames * kJobDt, 1e-5f) << "slot " << record->GetSlotIndex();
            }
        }
        size_t listed = 0;
        for (int32_t t = 0; t < partGetDrawListThreads(); ++t)
            listed += partGetDrawList(0, partRENDER_COMMON, t).size();
        // The linked records are listed by their parents: every record once.
        EXPECT_EQ(listed, size_t(sfxEMITTER_SLOTS));
        EXPECT_EQ(parents.calls.load(), families * kFrames);
        EXPECT_EQ(parents.offMain.load(), 0);
        for (partEMITTER* record : m_records)
            record->RemoveListener(&parents);
        TearDown();
        SetUp();
    }
}

// The table is cut into one run of slots a per-thread table, each with
// about as many records; a thread takes its own run first, then what the
// others left. Records crowded at the table's start or scattered, threads
// that never come (their runs taken by the others) and the main thread
// coming last: every record still advances exactly once a frame.
TEST_F(PartUpdateJob, RecordsOfRunsWhoseThreadsStartLateOrNeverAdvanceOnceAFrame)
{
    struct CASE {
        int32_t records;
        int32_t slotStep;               // records every slotStep slots
        std::vector<int32_t> threads;   // the indices that run, 0 last when listed
        bool mainLast;
    };
    const CASE cases[] = {
        {500, 1, {0, 1, 2, 3}, false}, {500, 1, {0, 5}, true}, {60, 29, {0, 1, 7}, false},
        {1, 1, {0, 3}, true},          {0, 1, {0, 1}, false},
    };
    partSizeThreadTables(8);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.records);
        SCOPED_TRACE(c.threads.size());
        // Fillers hold the slots between the records and are then dropped.
        std::vector<partEMITTER*> fillers;
        for (int32_t i = 0; i < c.records; ++i) {
            for (int32_t f = 1; f < c.slotStep; ++f)
                fillers.push_back(new partEMITTER());
            Record()->particles.Push()->inverseLife = 1e-6f;
        }
        for (partEMITTER* filler : fillers)
            filler->Release();
        sfxGetEmitterTable().ReleaseFinished();
        ASSERT_EQ(sfxGetEmitterTable().CountUsed(), c.records);
        constexpr int32_t kFrames = 3;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            partPrepareUpdate(partCAMERA_SET(), kJobDt);
            std::vector<std::thread> workers;
            for (const int32_t t : c.threads)
                if (t != 0)
                    workers.emplace_back([t] { partRunUpdate(t); });
            if (c.mainLast)
                for (std::thread& worker : workers)
                    worker.join();
            partRunUpdate(0);
            if (!c.mainLast)
                for (std::thread& worker : workers)
                    worker.join();
            EXPECT_EQ(partGetUpdatedCount(), c.records);
        }
        for (const partEMITTER* record : m_records)
            ASSERT_NEAR(record->totalTime, kFrames * kJobDt, 1e-5f) << "slot " << record->GetSlotIndex();
        TearDown();
        SetUp();
    }
}

TEST_F(PartUpdateJob, ALinkedRecordRunsOnTheMainThreadEvenWhenItStartsLast)
{
    THREAD_LISTENER linked;
    THREAD_LISTENER plain;
    for (int32_t i = 0; i < 64; ++i)
        Record()->AddListener(&plain);
    partEMITTER* parent = Record();
    ASSERT_TRUE(parent->AttachChild(Record(), partCHILD_LINKED, 0));
    parent->AddListener(&linked);
    for (int32_t frame = 0; frame < 4; ++frame)
        Frame(4, true);
    EXPECT_EQ(linked.calls.load(), 4);
    EXPECT_EQ(linked.offMain.load(), 0);
    // The workers finished every other record before the main thread came.
    EXPECT_EQ(plain.calls.load(), 64 * 4);
    EXPECT_EQ(plain.offMain.load(), 64 * 4);
    for (partEMITTER* record : m_records)
        record->RemoveListener(record == parent ? &linked : &plain);
}

// Children are run by their parents and drawn with them: a death child
// and a flight child holding particles are listed once each, also when
// two links name the same record, and a loop of links ends.
TEST_F(PartUpdateJob, ChildrenWithParticlesAreListedForDrawingWithTheirParent)
{
    auto drawable = [this] {
        partEMITTER* record = Record();
        record->drawData = std::make_unique<partDRAW_DATA>();
        record->particles.Push()->inverseLife = 1e-6f;
        return record;
    };
    partEMITTER* parent = drawable();
    partEMITTER* sparks = drawable();
    partEMITTER* trail = drawable();
    partEMITTER* empty = Record();
    ASSERT_TRUE(parent->AttachChild(sparks, partCHILD_DEATH, 1));
    ASSERT_TRUE(parent->AttachChild(sparks, partCHILD_COLLISION, 1));
    ASSERT_TRUE(parent->AttachChild(trail, partCHILD_FLIGHT, 0));
    ASSERT_TRUE(parent->AttachChild(empty, partCHILD_FLIGHT, 0));
    ASSERT_TRUE(sparks->AttachChild(trail, partCHILD_LINKED, 0));
    ASSERT_TRUE(trail->AttachChild(sparks, partCHILD_LINKED, 0));
    Frame(2);
    std::vector<const partEMITTER*> listed;
    for (int32_t t = 0; t < partGetDrawListThreads(); ++t)
        for (const partEMITTER* record : partGetDrawList(0, partRENDER_COMMON, t))
            listed.push_back(record);
    std::sort(listed.begin(), listed.end());
    std::vector<const partEMITTER*> expected{parent, sparks, trail};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // The two linked records hold each other; the table's release at the
    // end of the test drops their children, so the loop is freed too.
}

TEST_F(PartUpdateJob, APausedOrStoppedFrameAdvancesNothingAndStillListsTheParticles)
{
    partEMITTER* record = Record();
    record->drawData = std::make_unique<partDRAW_DATA>();
    partPARTICLE* particle = record->particles.Push();
    particle->velocity = m3dV{1.0f, 0.0f, 0.0f};
    particle->inverseLife = 0.5f;
    Frame(1);
    const float age = particle->age;
    const float x = particle->position.x;
    EXPECT_GT(age, 0.0f);

    struct CASE {
        const char* what;
        uint32_t mode;
        bool stopped;
    };
    for (const CASE& c :
         {CASE{"pause", gsMODE_PAUSE, false}, CASE{"freeze", gsMODE_FREEZE, false}, CASE{"the stop switch", 0, true}}) {
        SCOPED_TRACE(c.what);
        gsFRAME_STATE::SetCurrentMode(c.mode);
        partSetUpdateStopped(c.stopped);
        Frame(2);
        EXPECT_EQ(partGetUpdatedCount(), 0);
        EXPECT_FLOAT_EQ(record->particles.At(0).age, age);
        EXPECT_FLOAT_EQ(record->particles.At(0).position.x, x);
        EXPECT_FLOAT_EQ(record->totalTime, kJobDt);
        const std::vector<partEMITTER*>& listed = partGetDrawList(0, partRENDER_COMMON, 0);
        const std::vector<partEMITTER*>& listedBy1 = partGetDrawList(0, partRENDER_COMMON, 1);
        EXPECT_EQ(listed.size() + listedBy1.size(), 1u);
    }
    // The next running frame goes on where the first stopped.
    gsFRAME_STATE::SetCurrentMode(0);
    partSetUpdateStopped(false);
    Frame(1);
    EXPECT_EQ(partGetUpdatedCount(), 1);
    EXPECT_NEAR(record->particles.At(0).age, 2.0f * age, 1e-6f);
    EXPECT_NEAR(record->totalTime, 2.0f * kJobDt, 1e-6f);
}

TEST_F(PartUpdateJob, ThePreparationFreesARecordOnlyTheTableHoldsOnceItHasNoParticles)
{
    auto* alone = new partEMITTER();
    const int32_t aloneSlot = alone->GetSlotIndex();
    auto* busy = new partEMITTER();
    const int32_t busySlot = busy->GetSlotIndex();
    busy->particles.Push()->inverseLife = 1e-6f;
    busy->desc = m_desc.Get();
    // The table's references are the only ones left; neither is dead.
    alone->Release();
    busy->Release();
    Frame(1);
    EXPECT_EQ(sfxGetEmitterTable().Get(aloneSlot), nullptr);
    EXPECT_EQ(sfxGetEmitterTable().Get(busySlot), busy);
    busy->particles.Clear();
    Frame(1);
    EXPECT_EQ(sfxGetEmitterTable().Get(busySlot), nullptr);
}

TEST_F(PartUpdateJob, AThreadIndexPastTheTablesTakesNothing)
{
    partEMITTER* record = Record();
    partPrepareUpdate(partCAMERA_SET(), kJobDt);
    partRunUpdate(partGetThreadTableSize());
    partRunUpdate(-1);
    EXPECT_EQ(partGetUpdatedCount(), 0);
    EXPECT_FLOAT_EQ(record->totalTime, 0.0f);
    partRunUpdate(0);
    EXPECT_EQ(partGetUpdatedCount(), 1);
}

}   // namespace
