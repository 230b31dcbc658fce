// The draw-item lists: orders, per-thread sorts, merges, the frame's jobs
// and the keys the list draws hand to the render node store.

#include "engine/draw/vid_dip_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "engine/draw/rend_driver.h"

namespace {

// Covers the lists of draw items that several threads fill and that are then sorted per thread,
// merged and drawn. Sorting changes only an index array, so items stay where they were appended;
// merging puts copies into a separate array that lasts until the next merge, even when the
// threads' items are cleared. The lists are global, so the fixture sets them up for eight threads
// and frees them around each test. Draw tests install a hook that records the list, key and pass
// of each draw in a global vector.
struct DRAW_CALL {
    int list;
    uint16_t group;
    uint8_t low, high, flags;
    uint32_t pass;
};
// Global because the hook has no parameter through which a test could hand in its own storage.
std::vector<DRAW_CALL> gDraws;

void RecordDraw(int list, const vidDRAW_KEY& key, uint32_t pass)
{
    gDraws.push_back({list, key.group, key.low, key.high, key.flags, pass});
}

class DipLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vidInitDrawLists(8));
        gDraws.clear();
        vidSetDrawRangeHook(RecordDraw);
    }
    void TearDown() override
    {
        vidSetDrawRangeHook(nullptr);
        vidFreeDrawLists();
    }
    // An item of list l on thread t with the given group, sort value and kind.
    static vidDIP& Add(int l, int t, uint16_t group, float sortValue, uint8_t kind = 0, uint8_t level = 0)
    {
        vidDIP& d = *vidAppendDip(l, t);
        // Reset before the fields are set, so that those a test does not name start out alike in
        // all items and cannot decide a comparison.
        d.InitFull();
        d.group = group;
        d.sortValue = sortValue;
        d.kind = kind;
        d.level = level;
        d.thread = uint8_t(t);
        return d;
    }
    static std::vector<float> SortedValues(int l, int t)
    {
        const vidDIP_LIST& list = vidGetDipList(l);
        std::vector<float> out;
        // Reads through the index array, since the items themselves keep the order in which they
        // were appended.
        for (uint32_t i : list.order[size_t(t)])
            out.push_back(list.items[size_t(t)][i].sortValue);
        return out;
    }
};

TEST_F(DipLists, ExchangeAndHeapSortsAgree)
{
    // 100 items (exchange sort) and 101 (heap sort) with distinct keys, in
    // every list's order, come out as std::sort puts them.
    std::mt19937 random(7);
    for (int l = 0; l < vidDIP_LISTS; ++l) {
        for (int n : {100, 101, 257}) {
            vidSwapClearDrawLists();
            std::vector<float> keys(static_cast<size_t>(n));
            std::iota(keys.begin(), keys.end(), 1.0f);
            std::shuffle(keys.begin(), keys.end(), random);
            // All items share group and kind, so only the key can order them: through stateA where
            // the state decides, through sortValue where the distance does.
            for (float k : keys)
                Add(l, 3, 0x14, k).stateA = uint16_t(k);   // the state order follows stateA
            vidSortThreadOrder(vidGetDipList(l), 3, vidDipListOrder(l));
            std::vector<float> expected = keys;
            // Lists 0, 3 and 4 come out ascending, by state or front to back; the others put the
            // largest value first.
            if (l == 0 || l == 3 || l == 4)
                std::sort(expected.begin(), expected.end());
            else
                std::sort(expected.begin(), expected.end(), std::greater<float>());
            EXPECT_EQ(SortedValues(l, 3), expected) << l << " " << n;
            // The items themselves never move.
            EXPECT_EQ(vidGetDipList(l).items[3][0].sortValue, keys[0]);
        }
    }
    // State order: group first, then kind.
    vidSwapClearDrawLists();
    Add(0, 0, 0x20, 1.0f, 9);
    Add(0, 0, 0x10, 2.0f, 9);
    Add(0, 0, 0x10, 3.0f, 4);
    vidSortThreadOrder(vidGetDipList(0), 0, vidDipOrderState);
    // Group 0x10 comes before 0x20, and within it kind 4 before 9. The sort values run the other
    // way, so an order by distance would not pass by chance.
    EXPECT_EQ(SortedValues(0, 0), (std::vector<float>{3.0f, 2.0f, 1.0f}));
}

TEST_F(DipLists, OrdersCompareTheNamedKeys)
{
    vidDIP a, b;
    a.InitFull();
    b.InitFull();
    // Front to back: within a group with 0x28 the state decides, not the distance.
    a.group = b.group = 0x28;
    a.sortValue = 1.0f;
    b.sortValue = 5.0f;
    a.kind = 7;
    b.kind = 2;
    // Item a is nearer but has kind 7 against 2, so it goes after b.
    EXPECT_GT(vidDipOrderFrontToBack(a, b), 0);
    a.group = b.group = 0x24;
    EXPECT_LT(vidDipOrderFrontToBack(a, b), 0);
    b.sortValue = 1.0f;
    // The kinds still differ, yet the result is 0: for group 0x24 the state is not used to break a
    // tie in distance.
    EXPECT_EQ(vidDipOrderFrontToBack(a, b), 0);
    // Back to front: view index, then level, then the farther first, then state.
    a.group = b.group = 0x0114;
    a.sortValue = 1.0f;
    b.sortValue = 5.0f;
    // The high byte of the group is the view index, equal here, so the farther b is drawn first.
    EXPECT_GT(vidDipOrderBackToFront(a, b), 0);
    b.group = 0x0014;
    EXPECT_GT(vidDipOrderBackToFront(a, b), 0);
    b.group = 0x0114;
    a.level = 1;
    EXPECT_GT(vidDipOrderBackToFront(a, b), 0);
    a.level = 0;
    b.sortValue = 1.0f;
    EXPECT_GT(vidDipOrderBackToFront(a, b), 0);   // equal distance: kind 7 after 2
    // The loose order: values within 1e-6 are equal, no state fall-back.
    b.sortValue = 1.0f + 1e-7f;
    // The kinds 7 and 2 would decide in the strict order above; here the tie stands.
    EXPECT_EQ(vidDipOrderBackToFrontLoose(a, b), 0);
    b.sortValue = 2.0f;
    EXPECT_GT(vidDipOrderBackToFrontLoose(a, b), 0);
}

TEST_F(DipLists, MergeTakesTheLowerThreadOnTies)
{
    // The pointer is only a number to compare and points at nothing. Both items get the same one,
    // so that they tie on all the keys set here and only the thread can separate them.
    Add(0, 5, 0x14, 0.0f, 3).object = reinterpret_cast<const void*>(5);
    Add(0, 2, 0x14, 0.0f, 3).object = reinterpret_cast<const void*>(5);
    Add(0, 2, 0x18, 0.0f, 1);
    Add(0, 7, 0x10, 0.0f, 1);   // one item: merged as it is
    // The merge reads each thread's sorted order, so all eight threads are sorted first, the empty
    // ones included.
    for (int t = 0; t < 8; ++t)
        vidSortThreadOrder(vidGetDipList(0), t, vidDipOrderState);
    vidMergeList(vidGetDipList(0), vidDipOrderState);
    const std::vector<vidDIP>& merged = vidGetDipList(0).merged;
    ASSERT_EQ(merged.size(), 4u);
    // Group 0x10 from thread 7 leads, then the tied pair of group 0x14 with thread 2 before 5,
    // although thread 5's item was added first, and group 0x18 last.
    EXPECT_EQ(merged[0].thread, 7);
    EXPECT_EQ(merged[1].thread, 2);
    EXPECT_EQ(merged[2].thread, 5);
    EXPECT_EQ(merged[3].group, 0x18);

    // Every thread empty: the merged count becomes 0.
    vidSwapClearDrawLists();
    EXPECT_EQ(merged.size(), 4u);   // kept until the next merge
    vidMergeList(vidGetDipList(0), vidDipOrderState);
    EXPECT_TRUE(merged.empty());
}

TEST_F(DipLists, JobsSortMergeAndSwap)
{
    Add(3, 1, 0x14, 3.0f);
    Add(3, 1, 0x14, 1.0f);
    Add(3, 4, 0x14, 2.0f);
    Add(5, 4, 0x18, 2.0f);
    vidDIP_SORT_JOB sort;
    // The target is the thread whose lists are to be sorted; the run sets it back to -1 when done.
    sort.target = 1;
    sort.Run(0);
    EXPECT_EQ(sort.target.load(), -1);
    EXPECT_EQ(SortedValues(3, 1), (std::vector<float>{1.0f, 3.0f}));

    vidDIP_MERGE_JOB mergeMain(1);
    mergeMain.Run(0);
    // Each merge job handles its own share of the lists: this one leaves list 3 alone, the next
    // merges it but not list 5, and the last takes list 5.
    EXPECT_TRUE(vidGetDipList(3).merged.empty());
    vidDIP_MERGE_JOB mergeThird(2);
    mergeThird.Run(0);
    ASSERT_EQ(vidGetDipList(3).merged.size(), 3u);
    // The value 2 from thread 4 falls between 1 and 3 from thread 1, so the merge interleaves
    // threads rather than joining them end to end.
    EXPECT_EQ(vidGetDipList(3).merged[1].sortValue, 2.0f);
    EXPECT_TRUE(vidGetDipList(5).merged.empty());
    vidDIP_MERGE_JOB mergeRest(4);
    mergeRest.Run(0);
    EXPECT_EQ(vidGetDipList(5).merged.size(), 1u);

    // The swap: counts cleared, side arrays traded, merged kept.
    vidThreadPartMatrices(1).emplace_back();
    int16_t matrices, extras;
    // The results are start indices: three matrices take 0 to 2, so the next request starts at 3.
    // A request for none gets -1 in both outputs.
    vidReservePalette(3, 1, matrices, extras);
    EXPECT_EQ(matrices, 0);
    EXPECT_EQ(extras, 0);
    vidReservePalette(2, 1, matrices, extras);
    EXPECT_EQ(matrices, 3);
    vidReservePalette(0, 1, matrices, extras);
    EXPECT_EQ(matrices, -1);
    EXPECT_EQ(extras, -1);
    const size_t memory = vidDrawListMemory();
    EXPECT_GT(memory, 0u);
    vidDIP_SWAP_CLEAR_JOB swap;
    swap.Run(0);
    EXPECT_TRUE(vidGetDipList(3).items[1].empty());
    EXPECT_TRUE(vidGetDipList(3).order[1].empty());
    EXPECT_TRUE(vidThreadPartMatrices(1).empty());
    EXPECT_TRUE(vidThreadBoneMatrices(1).empty());
    EXPECT_EQ(vidGetDipList(3).merged.size(), 3u);
    EXPECT_EQ(vidDrawListMemory(), memory);   // storage kept
    vidDIP_SWAP_CLEAR_JOB().Run(0);
    EXPECT_TRUE(vidThreadPartMatrices(1).empty());   // the old current, emptied on its return
    // TearDown frees the lists once more, so freeing has to work when they are already gone.
    vidFreeDrawLists();
    EXPECT_EQ(vidDrawListMemory(), 0u);
}

TEST_F(DipLists, DrawsHandTheirKeysAndPassesToTheStore)
{
    // Types 3 and 4 have no draw in the main list, so the hook must not be called at all.
    vidDrawMainList(2, 3, 0);
    vidDrawMainList(2, 4, 1);
    EXPECT_TRUE(gDraws.empty());
    // clang-format off
    const struct { int type, variant; uint16_t group; uint32_t pass; } cases[] = {
        {0, 0, 0x0218, 64}, {0, 1, 0x0214, 16}, {1, 0, 0x0228, 64}, {2, 1, 0x0224, 32}, {1, 1, 0x0224, 64},
    };
    // clang-format on
    for (const auto& c : cases) {
        gDraws.clear();
        // View 2 goes into the high byte of the group, and type and variant choose the low byte
        // and the pass. Type 0, variant 1 gives 0x0214 in pass 16; type 1, variant 1 gives 0x0224
        // in pass 64, while type 2 has the same group in pass 32.
        vidDrawMainList(2, c.type, c.variant);
        ASSERT_EQ(gDraws.size(), 1u);
        EXPECT_EQ(gDraws[0].list, 0);
        EXPECT_EQ(gDraws[0].group, c.group) << c.type << c.variant;
        EXPECT_EQ(gDraws[0].pass, c.pass) << c.type << c.variant;
    }
    gDraws.clear();
    vidDrawList1(1, 2, 5);
    vidDrawList2(1, 0, 9);
    vidDrawList5(3);
    ASSERT_EQ(gDraws.size(), 3u);
    EXPECT_EQ(gDraws[0].list, 1);
    // View 1 in the high byte with a low byte of 0; the other two arguments travel in the key's
    // low and high fields.
    EXPECT_EQ(gDraws[0].group, 0x100);
    EXPECT_EQ(gDraws[0].low, 2);
    EXPECT_EQ(gDraws[0].high, 5);
    EXPECT_EQ(gDraws[0].pass, 128u);
    EXPECT_EQ(gDraws[1].pass, 256u);
    EXPECT_EQ(gDraws[2].list, 5);
    EXPECT_EQ(gDraws[2].high, 255);
    EXPECT_EQ(gDraws[2].pass, 512u);

    // List 3 in four passes only with the video flag, the view's camera current.
    rendDRIVER driver;
    auto views = std::make_unique<rendVIEW_LIST>();
    m3dCAMERA camera;
    rendDRIVER::AddView(*views, camera, 0x2, 0, rendVIEW_VALUES{});
    gDraws.clear();
    vidDrawList3Passes(driver, *views, 0, 0);
    EXPECT_TRUE(gDraws.empty());
    vidDrawList3Passes(driver, *views, 0, 0x4000000);
    ASSERT_EQ(gDraws.size(), 4u);
    // The passes make the view's own camera current, by address, so the view list has to outlive
    // the driver's use of it.
    EXPECT_EQ(driver.GetCamera(), &views->views[0].camera);
    EXPECT_EQ(gDraws[0].group, 0x14);
    EXPECT_EQ(gDraws[1].pass, 4u);
    EXPECT_EQ(gDraws[2].group, 0x24);
    EXPECT_EQ(gDraws[3].pass, 8u);
}

TEST_F(DipLists, ShadowListOfOneThread)
{
    const float values[2] = {1.0f, 2.0f};
    // A thread of -1 only issues the draw. The group is view 1 in the high byte and 3 in the low
    // one, 0x103.
    vidDrawShadowList(1, 3, values, 7, -1);
    ASSERT_EQ(gDraws.size(), 1u);
    EXPECT_EQ(gDraws[0].list, 4);
    EXPECT_EQ(gDraws[0].group, 0x103);
    EXPECT_EQ(gDraws[0].flags, 1);
    EXPECT_EQ(gDraws[0].pass, 1024u);

    Add(4, 6, 0x14, 9.0f);
    Add(4, 6, 0x14, 4.0f);
    Add(4, 2, 0x14, 1.0f);
    // Static, so that the hook's lambda can use it without a capture; cleared because it outlives
    // the test.
    static std::vector<float> seen;
    seen.clear();
    // Looks at the merged items from inside the draw call, when the list holds what is about to be
    // drawn.
    vidSetDrawRangeHook([](int, const vidDRAW_KEY&, uint32_t) {
        for (const vidDIP& d : vidGetDipList(4).merged)
            seen.push_back(d.sortValue);
    });
    vidDrawShadowList(1, 3, values, 7, 6);
    EXPECT_EQ(seen, (std::vector<float>{4.0f, 9.0f}));   // only thread 6, front to back
    EXPECT_TRUE(vidGetDipList(4).items[6].empty());
    // Thread 2's item is cleared as well, although it was not drawn.
    EXPECT_TRUE(vidGetDipList(4).items[2].empty());
}

TEST(DipListSetup, ThreadCountsOutsideTheSlotsAreRefused)
{
    // Uses no fixture, because the fixture would already have set the lists up for eight threads.
    EXPECT_FALSE(vidInitDrawLists(0));
    EXPECT_FALSE(vidInitDrawLists(vidDIP_MAX_THREADS + 1));
    ASSERT_TRUE(vidInitDrawLists(2));
    EXPECT_EQ(vidGetDrawListThreadCount(), 2);
    // Two threads are numbered 0 and 1, and the lists 0 to 5, so this call and the next are each
    // one past the end and get null.
    EXPECT_EQ(vidAppendDip(0, 2), nullptr);
    EXPECT_EQ(vidAppendDip(6, 0), nullptr);
    EXPECT_NE(vidAppendDip(0, 1), nullptr);
    vidFreeDrawLists();
}

}   // namespace
