#include "engine/video/vid_visibility.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/ds/ds_startup.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/d3d9/d3d_adapter.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/d3d9/d3d_visibility.h"
#include "platform/d3d9/d3d9_null.h"
#include "tests/support/source_path.h"
#include "tests/video/null_adapter_driver.h"

namespace {

// A table scaled for a 1280 x 720 mode (a count step of 29 pixels).
vidVISIBILITY_TABLE ScaledTable()
{
    vidVISIBILITY_TABLE table;
    table.SetPixelTotal(1280 * 720);
    return table;
}

TEST(VidVisibilityTable, SubIndicesShareTheEntryOfTheirBaseKey)
{
    vidVISIBILITY_TABLE table = ScaledTable();
    EXPECT_TRUE(table.Record(0x1000, 29));
    EXPECT_TRUE(table.Record(0x1002, 58));
    const vidVISIBILITY_ENTRY* entry = table.Find(0x1000);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(table.Find(0x1003), entry);
    EXPECT_EQ(entry->key, 0x1000u);
    EXPECT_EQ(entry->counts[0], 1);
    EXPECT_EQ(entry->counts[1], vidVISIBILITY_NO_ANSWER);
    EXPECT_EQ(entry->counts[2], 2);
    EXPECT_EQ(entry->counts[3], vidVISIBILITY_NO_ANSWER);
    // It is the only entry in use.
    int used = 0;
    for (const vidVISIBILITY_ENTRY& e : table.entries)
        used += e.key != vidVISIBILITY_FREE_KEY;
    EXPECT_EQ(used, 1);
}

TEST(VidVisibilityTable, PixelsCountInStepsOfTheScreen)
{
    vidVISIBILITY_TABLE table = ScaledTable();
    ASSERT_EQ(table.pixelStep, 29);
    struct {
        uint32_t pixels;
        uint16_t count;
    } const cases[] = {
        {0, 0}, {1, 1}, {29, 1}, {30, 2}, {1280 * 720, 31780}, {1280 * 720 + 1, 31780}, {0xFFFFFFFFu, 31780},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(table.Record(0x2000, c.pixels));
        EXPECT_EQ(table.Find(0x2000)->counts[0], c.count) << c.pixels;
    }
    // The largest screen still counts at most 32,767.
    for (int32_t total : {32767, 32768, 3840 * 2160, 0x7FFFFFFF}) {
        table.SetPixelTotal(total);
        ASSERT_TRUE(table.Record(0x3000, uint32_t(total)));
        EXPECT_LE(table.Find(0x3000)->counts[0], 32767) << total;
        EXPECT_GT(table.Find(0x3000)->counts[0], 16383) << total;
    }
    // Without a mode nothing is visible.
    table.SetPixelTotal(0);
    ASSERT_TRUE(table.Record(0x4000, 500));
    EXPECT_EQ(table.Find(0x4000)->counts[0], 0);
}

TEST(VidVisibilityTable, KeysAreWholeAddressesAndCollisionsProbeOn)
{
    vidVISIBILITY_TABLE table = ScaledTable();
    EXPECT_EQ(table.Find(0x1000), nullptr);
    // Two addresses with the same low 32 bits, and a third that starts its
    // search at the same entry ((key / 16) mod 8,320).
    const uint64_t high = 0x00007FFF12345670ull;
    const uint64_t low = 0x12345670ull;
    const uint64_t sameStart = low + 16ull * vidVISIBILITY_ENTRIES;
    ASSERT_TRUE(table.Record(high | 1, 290));
    EXPECT_EQ(table.Find(low), nullptr);
    ASSERT_TRUE(table.Record(low, 29));
    ASSERT_TRUE(table.Record(sameStart, 58));
    ASSERT_NE(table.Find(high), nullptr);
    EXPECT_EQ(table.Find(high)->counts[1], 10);
    EXPECT_EQ(table.Find(low)->counts[0], 1);
    EXPECT_EQ(table.Find(sameStart)->counts[0], 2);
    EXPECT_GE(vidGetLongestVisibilityProbe(), 2);

    // The last entry wraps to the first.
    const uint64_t lastStart = 16ull * (vidVISIBILITY_ENTRIES - 1);
    ASSERT_TRUE(table.Record(lastStart, 29));
    ASSERT_TRUE(table.Record(lastStart + 16ull * vidVISIBILITY_ENTRIES, 29));
    EXPECT_EQ(table.entries[0].key, lastStart + 16ull * vidVISIBILITY_ENTRIES);

    EXPECT_EQ(vidVisibilityKey(reinterpret_cast<const void*>(uintptr_t(0x5000)), 6), 0x5002u);

    table.Clear();
    for (uint64_t key : {high, low, sameStart, lastStart})
        EXPECT_EQ(table.Find(key), nullptr) << key;
}

// A clear after records frees every entry, a second clear and a clear of a
// table that recorded nothing leave it free, and records after a clear
// are cleared by the next one; so are more records than the table keeps
// the places of.
TEST(VidVisibilityTable, ClearFreesWhatWasRecordedSinceTheLastClear)
{
    vidVISIBILITY_TABLE table = ScaledTable();
    auto freeEntries = [&table] {
        int count = 0;
        for (const vidVISIBILITY_ENTRY& e : table.entries)
            count += e.key == vidVISIBILITY_FREE_KEY && e.counts[0] == vidVISIBILITY_NO_ANSWER &&
                     e.counts[3] == vidVISIBILITY_NO_ANSWER;
        return count;
    };
    table.Clear();
    EXPECT_EQ(freeEntries(), vidVISIBILITY_ENTRIES);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(table.Record(0x1000, 29));
        ASSERT_TRUE(table.Record(0x1001, 29));   // the same entry
        ASSERT_TRUE(table.Record(0x2000 + 16 * round, 58));
        EXPECT_EQ(freeEntries(), vidVISIBILITY_ENTRIES - 2) << round;
        table.Clear();
        EXPECT_EQ(freeEntries(), vidVISIBILITY_ENTRIES) << round;
        EXPECT_EQ(table.Find(0x1000), nullptr) << round;
        table.Clear();
        EXPECT_EQ(freeEntries(), vidVISIBILITY_ENTRIES) << round;
    }
    for (int32_t count : {vidVISIBILITY_TRACKED_MADE, vidVISIBILITY_TRACKED_MADE + 1, vidVISIBILITY_ENTRIES}) {
        for (int32_t i = 0; i < count; ++i)
            ASSERT_TRUE(table.Record(uint64_t(i + 1) * 16, 29));
        EXPECT_EQ(freeEntries(), vidVISIBILITY_ENTRIES - count) << count;
        table.Clear();
        EXPECT_EQ(freeEntries(), vidVISIBILITY_ENTRIES) << count;
    }
}

TEST(VidVisibilityTable, AFullTableDropsTheRecordInsteadOfSearchingOn)
{
    vidVISIBILITY_TABLE table = ScaledTable();
    for (uint64_t i = 0; i < uint64_t(vidVISIBILITY_ENTRIES); ++i)
        ASSERT_TRUE(table.Record((i + 1) * 16, 1));
    EXPECT_FALSE(table.Record(0x7FFF0000ull, 1));
    EXPECT_EQ(table.Find(0x7FFF0000ull), nullptr);
    EXPECT_EQ(vidGetLongestVisibilityProbe(), vidVISIBILITY_ENTRIES);
    // Keys already in stay found, and their counts can change.
    ASSERT_TRUE(table.Record(16 * 100 + 3, 29 * 4));
    EXPECT_EQ(table.Find(16 * 100)->counts[3], 4);
}

// A started Direct3D driver on the default null adapter, opened at
// 1280 x 720.
struct VisDriverFixture : ::testing::Test {
    void SetUp() override
    {
        system = new d3d9NULL_SYSTEM();
        ASSERT_NO_FATAL_FAILURE(tvxtest::StartNullAdapterDriver(system, driver));
    }
    void TearDown() override
    {
        delete driver;
        EXPECT_EQ(system->LiveObjects(), 0u);
        system->Release();
    }
    bool Open()
    {
        const int32_t index = driver->FindBestMode(1280, 720);
        return index >= 0 && driver->SetMode(index, nullptr, 0, 0) && driver->Open();
    }
    d3d9NULL_DEVICE* Null() const { return system->Device(); }
    // After a loss: polls until the device may be reset, then closes.
    void CloseLostDevice()
    {
        bool notReset = false;
        for (int poll = 0; poll < 4 && !notReset; ++poll)
            notReset = driver->IsDeviceNotReset();
        EXPECT_TRUE(notReset);
        driver->Close();
    }
    // One pool query around nothing, tagged with the key.
    void Query(uint64_t key, uint32_t subIndex)
    {
        vidDRIVER_INTERFACE* pool = driver->GetInterface();
        ASSERT_EQ(pool->BeginQuery(), 0);
        pool->EndQuery(0, key, subIndex);
    }

    d3d9NULL_SYSTEM* system = nullptr;
    d3dDRIVER* driver = nullptr;
};

using VidVisibilitySwap = VisDriverFixture;
using VidVisibilityPool = VisDriverFixture;
using VidOcclusionQuery = VisDriverFixture;

TEST_F(VidVisibilitySwap, AnswersOfAFrameBecomeVisibleAtTheSwap)
{
    ASSERT_TRUE(Open());
    // Each query counts 29 pixels per id step past the first one made.
    uint32_t firstId = 0;
    system->QueryAnswers().occlusion = [&firstId](uint32_t id) {
        if (!firstId)
            firstId = id;
        return (id - firstId) * 29;
    };
    const uint64_t objectA = 0x00007F0000001000ull;
    const uint64_t objectB = 0x00007F0000002000ull;
    Query(objectA, 0);
    Query(objectB, 1);
    Query(objectA, 2);
    Query(0, 3);   // an untagged query is not recorded
    EXPECT_EQ(driver->FindVisibility(objectA), nullptr);

    driver->SwapVisibilityTables();
    const vidVISIBILITY_ENTRY* a = driver->FindVisibility(objectA);
    const vidVISIBILITY_ENTRY* b = driver->FindVisibility(objectB | 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->counts[0], 0);
    EXPECT_EQ(a->counts[2], 2);
    EXPECT_EQ(a->counts[1], vidVISIBILITY_NO_ANSWER);
    EXPECT_EQ(b->counts[1], 1);
    EXPECT_EQ(vidGetCurrentVisibilityTable(), vidGetVisibilityTable(1));

    // A frame without queries: the previous answers are gone.
    driver->SwapVisibilityTables();
    EXPECT_EQ(driver->FindVisibility(objectA), nullptr);
    EXPECT_EQ(vidGetCurrentVisibilityTable(), vidGetVisibilityTable(0));

    // The pool's queries are reused frame after frame.
    const uint32_t live = system->LiveQueries();
    Query(objectB, 0);
    driver->SwapVisibilityTables();
    EXPECT_NE(driver->FindVisibility(objectB), nullptr);
    EXPECT_EQ(system->LiveQueries(), live);

    // Clearing empties both tables.
    Query(objectA, 0);
    driver->ClearVisibility();
    driver->SwapVisibilityTables();
    EXPECT_EQ(driver->FindVisibility(objectA), nullptr);
    EXPECT_EQ(driver->FindVisibility(objectB), nullptr);
}

TEST_F(VidVisibilitySwap, TheFirstLookupStartsTheItemsQueriesUntilTheDriverStops)
{
    ASSERT_TRUE(Open());
    vidSetVisibilityWanted(false);
    driver->SwapVisibilityTables();
    EXPECT_FALSE(vidVisibilityWanted());
    EXPECT_EQ(driver->FindVisibility(0x4000), nullptr);
    EXPECT_TRUE(vidVisibilityWanted());
    driver->StopDriver();
    EXPECT_FALSE(vidVisibilityWanted());
}

TEST_F(VidVisibilitySwap, AnswersNotReadyAtTheSwapAreDropped)
{
    ASSERT_TRUE(Open());
    system->QueryAnswers().busyPolls = 1;
    Query(0x4000, 0);
    driver->SwapVisibilityTables();
    EXPECT_EQ(driver->FindVisibility(0x4000), nullptr);
    // A device lost at the swap answers nothing either.
    system->QueryAnswers().busyPolls = 0;
    Query(0x4000, 0);
    Null()->InjectLoss();
    driver->SwapVisibilityTables();
    EXPECT_EQ(driver->FindVisibility(0x4000), nullptr);
}

// The driver ends a frame waiting only for the frame before it: a query of
// an earlier frame is waited for where it is read (its answer counted as
// it would be once the device had finished that frame), while one of the
// frame reading it still answers only when it has.
TEST_F(VidVisibilitySwap, AnswersOfAnEarlierFrameAreWaitedForAtTheSwap)
{
    ASSERT_TRUE(Open());
    system->QueryAnswers().occlusionPixels = 40;
    system->QueryAnswers().busyPolls = 3;
    Query(0x4000, 0);
    ASSERT_TRUE(driver->RunFrame());
    Query(0x8000, 0);   // this frame's: not ready, dropped
    system->ClearLog();
    driver->SwapVisibilityTables();
    const vidVISIBILITY_ENTRY* earlier = driver->FindVisibility(0x4000);
    ASSERT_NE(earlier, nullptr);
    EXPECT_NE(earlier->counts[0], vidVISIBILITY_NO_ANSWER);
    EXPECT_EQ(driver->FindVisibility(0x8000), nullptr);
    // Four polls of the earlier query (three "not yet"), each with the wait
    // bit; one of this frame's, without it.
    const std::vector<d3d9CALL> polls = system->Calls(d3d9OP_GetData);
    ASSERT_EQ(polls.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(uint32_t(polls[i].args[1]) & d3d9GETDATA_WAIT, d3d9GETDATA_WAIT) << i;
    EXPECT_EQ(uint32_t(polls[4].args[1]) & d3d9GETDATA_WAIT, 0u);
}

TEST_F(VidVisibilityPool, FullOrFailingPoolIgnoresQueries)
{
    ASSERT_TRUE(Open());
    vidDRIVER_INTERFACE* pool = driver->GetInterface();
    system->QueryAnswers().occlusionPixels = 100;

    // A query that cannot be made: -1, and its end is ignored.
    const uint32_t live = system->LiveQueries();
    system->SetQueryLimit(live);
    EXPECT_EQ(pool->BeginQuery(), -1);
    pool->EndQuery(0, 0x8000, 0);
    system->SetQueryLimit(UINT32_MAX);
    // A query that cannot begin: -1 as well.
    system->FailNext(d3d9OP_Issue, D3DERR_INVALIDCALL);
    EXPECT_EQ(pool->BeginQuery(), -1);
    pool->EndQuery(0, 0x8000, 0);
    driver->SwapVisibilityTables();
    EXPECT_EQ(driver->FindVisibility(0x8000), nullptr);

    // 4,096 queries a frame; later ones answer 0 and make nothing.
    for (int32_t i = 0; i < vidVISIBILITY_QUERIES; ++i)
        Query(0x10000 + uint64_t(i) * 16, 0);
    const uint32_t made = system->LiveQueries();
    EXPECT_EQ(made, live + uint32_t(vidVISIBILITY_QUERIES));
    EXPECT_EQ(pool->BeginQuery(), 0);
    pool->EndQuery(0, 0x9000, 0);
    EXPECT_EQ(system->LiveQueries(), made);
    driver->SwapVisibilityTables();
    EXPECT_NE(driver->FindVisibility(0x10000), nullptr);
    EXPECT_NE(driver->FindVisibility(0x10000 + uint64_t(vidVISIBILITY_QUERIES - 1) * 16), nullptr);
    EXPECT_EQ(driver->FindVisibility(0x9000), nullptr);

    // Closing releases the pool's device queries.
    driver->Close();
    EXPECT_EQ(system->LiveQueries(), 0u);
    ASSERT_TRUE(driver->Open());
    Query(0xA000, 0);
    driver->SwapVisibilityTables();
    EXPECT_NE(driver->FindVisibility(0xA000), nullptr);
}

TEST_F(VidOcclusionQuery, AnswersAndLivesThroughAReset)
{
    EXPECT_EQ(driver->CreateOcclusionQuery(), nullptr);   // closed
    ASSERT_TRUE(Open());
    vidOCCLUSION_QUERY* query = driver->CreateOcclusionQuery();
    vidOCCLUSION_QUERY* other = driver->CreateOcclusionQuery();
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(query->IsReady());
    EXPECT_EQ(query->GetResult(), 0u);

    // Not answered yet: the previous result, until the device answers.
    system->QueryAnswers().occlusionPixels = 321;
    system->QueryAnswers().busyPolls = 1;
    query->Begin();
    EXPECT_FALSE(query->IsReady());
    query->End();
    EXPECT_EQ(query->GetResult(), 0u);
    EXPECT_FALSE(query->IsReady());
    EXPECT_EQ(query->GetResult(), 321u);
    EXPECT_TRUE(query->IsReady());
    system->ClearLog();
    EXPECT_EQ(query->GetResult(), 321u);
    EXPECT_EQ(system->CountCalls(d3d9OP_GetData), 0u);

    // Ended in an earlier frame: read, it is waited for.
    system->QueryAnswers().occlusionPixels = 55;
    system->QueryAnswers().busyPolls = 2;
    query->Begin();
    query->End();
    ASSERT_TRUE(driver->RunFrame());
    EXPECT_EQ(query->GetResult(), 55u);
    EXPECT_TRUE(query->IsReady());

    // A failing answer reads as 0.
    system->QueryAnswers().busyPolls = 0;
    query->Begin();
    query->End();
    Null()->InjectLoss();
    EXPECT_EQ(query->GetResult(), 0u);
    EXPECT_TRUE(query->IsReady());

    // Close releases the device queries; Open makes new ones, ready with 0.
    CloseLostDevice();
    EXPECT_EQ(system->LiveQueries(), 0u);
    query->Begin();   // without a device query: nothing
    EXPECT_TRUE(query->IsReady());
    EXPECT_EQ(query->GetResult(), 0u);
    ASSERT_TRUE(driver->Open());
    EXPECT_TRUE(query->IsReady());
    system->QueryAnswers().occlusionPixels = 7;
    query->Begin();
    query->End();
    EXPECT_EQ(query->GetResult(), 7u);

    // Destroying one keeps the other; a query not made here is left alone.
    driver->DestroyOcclusionQuery(query);
    d3dOCCLUSION_QUERY foreign(nullptr);
    driver->DestroyOcclusionQuery(&foreign);
    driver->DestroyOcclusionQuery(nullptr);
    other->Begin();
    other->End();
    EXPECT_EQ(other->GetResult(), 7u);
    // A query that could not be made does nothing and answers 0.
    EXPECT_FALSE(foreign.HasDeviceQuery());
    foreign.Begin();
    foreign.End();
    EXPECT_EQ(foreign.GetResult(), 0u);
    // `other` goes with the driver.
}

}   // namespace
