// The uniform-grid item index: its cell layout, the node pool and its
// sharing, pending updates that touch only the changed slabs and keep the
// marks and removals made while they read the boxes, the cell, batch and
// nearest queries, and the box visit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

#include "engine/geom/cgm_grid.h"

namespace {

// Items are boxes the test moves; ItemTouchesCell counts the cells offered, so a
// test sees how many cells a refiling touched.
class BoxItems : public objGRID_INDEX_DYNAMIC {
public:
    std::vector<m3dBOX> boxes = std::vector<m3dBOX>(64, m3dBOX{{1, 1, 1}, {2, 2, 2}});
    std::vector<bool> alive = std::vector<bool>(64, true);
    mutable int offered = 0;

    bool GetItemBox(int e, m3dBOX& out) const override
    {
        out = boxes[size_t(e)];
        return true;
    }
    bool ItemTouchesCell(int, const m3dBOX&) const override
    {
        ++offered;
        return true;
    }
    bool ItemIsAlive(int e) const override { return alive[size_t(e)]; }
};

const m3dBOX kBounds = {{0, 0, 0}, {100, 100, 100}};

int CellItemCount(const objGRID_INDEX& g, int x, int y, int z)
{
    int n = 0;
    g.GetCellItems(g.GetGeometry().GetIndex(x, y, z), n);
    return n;
}

std::vector<uint16_t> Items(const objGRID_RESULT& r) { return {r.items, r.items + r.count}; }

TEST(ObjGridIndex, InitLaysCellsOfAtLeastTenAndRefusesTooManyItems)
{
    struct CASE {
        float minCell;
        int maxCells;
        int count;
        float size;
    };
    const CASE cases[] = {{7, 0, 11, 100.0f / 11}, {7, 5, 5, 20}, {25, 0, 5, 20}, {10, 0, 11, 100.0f / 11}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.minCell);
        BoxItems g;
        ASSERT_TRUE(g.Init(16, nullptr, c.minCell, c.minCell, c.minCell, c.maxCells, c.maxCells, c.maxCells, &kBounds));
        EXPECT_EQ(g.GetGeometry().nx, c.count);
        EXPECT_EQ(g.GetGeometry().nz, c.count);
        EXPECT_FLOAT_EQ(g.GetGeometry().size.x, c.size);
    }
    BoxItems g;
    EXPECT_TRUE(g.Init(65536, nullptr, 7, 7, 7, 0, 0, 0, &kBounds));
    EXPECT_FALSE(g.Init(65537, nullptr, 7, 7, 7, 0, 0, 0, &kBounds));
    EXPECT_FALSE(g.IsBuilt());
    EXPECT_FALSE(g.Init(16, nullptr, 7, 7, 7, 0, 0, 0, nullptr));
}

TEST(ObjGridIndex, OwnPoolBlockIsCappedAndGrowsByBlocks)
{
    BoxItems small;
    ASSERT_TRUE(small.Init(4, nullptr, 50, 50, 50, 0, 0, 0, &kBounds));   // 3 x 3 x 3 cells
    ASSERT_TRUE(small.OwnsPool());
    EXPECT_EQ(small.GetPool()->GetBlockSize(), 4 * 8 + 3 * 3 * 6);

    BoxItems big;
    ASSERT_TRUE(big.Init(20000, nullptr, 7, 7, 7, 0, 0, 0, &kBounds));
    EXPECT_EQ(big.GetPool()->GetBlockSize(), objGRID_POOL_BLOCK_MAX);

    // 86 filings from a pool of 86 nodes, then one more block.
    for (int e = 0; e < 4; ++e)
        small.boxes[size_t(e)] = kBounds;   // 27 cells each
    for (int e = 0; e < 3; ++e)
        small.AddItem(e);
    EXPECT_EQ(small.GetPool()->GetBlockCount(), 1);
    EXPECT_EQ(small.GetPool()->GetFreeCount(), 86 - 81);
    small.AddItem(3);
    EXPECT_EQ(small.GetPool()->GetBlockCount(), 2);
    EXPECT_EQ(small.GetPool()->GetFreeCount(), 2 * 86 - 108);
    small.ClearCells();
    EXPECT_EQ(small.GetPool()->GetFreeCount(), 2 * 86);
}

TEST(ObjGridIndex, UpdatePendingRefilesOnlyChangedSlabs)
{
    BoxItems g;
    ASSERT_TRUE(g.Init(8, nullptr, 10, 10, 10, 10, 10, 10, &kBounds));   // cells of 10
    // 2 x 2 x 2 cells: x 1-2, y 1-2, z 1-2.
    g.boxes[0] = {{15, 15, 15}, {25, 25, 25}};
    g.MarkPending(0, false);
    g.UpdatePending();
    ASSERT_EQ(g.GetFiledCellCount(0), 8);
    EXPECT_EQ(g.offered, 8);

    // Unmoved (a new box in the same cells): nothing refiled.
    g.offered = 0;
    g.boxes[0] = {{16, 16, 16}, {24, 24, 24}};
    g.MarkPending(0, false);
    g.MarkPending(0, false);   // once, however often marked
    g.UpdatePending();
    EXPECT_EQ(g.offered, 0);
    EXPECT_EQ(g.GetFiledCellCount(0), 8);

    // One cell along x: the slab x = 1 leaves, the slab x = 3 joins.
    g.boxes[0] = {{25, 15, 15}, {35, 25, 25}};
    g.MarkPending(0, false);
    g.UpdatePending();
    EXPECT_EQ(g.offered, 4);
    EXPECT_EQ(CellItemCount(g, 1, 1, 1), 0);
    EXPECT_EQ(CellItemCount(g, 1, 2, 2), 0);
    EXPECT_EQ(CellItemCount(g, 2, 1, 1), 1);
    EXPECT_EQ(CellItemCount(g, 3, 2, 2), 1);
    EXPECT_EQ(g.GetFiledCellCount(0), 8);
    EXPECT_EQ(g.GetPool()->GetFreeCount(), g.GetPool()->GetBlockSize() - 8);

    // A dead item is taken out.
    g.alive[0] = false;
    g.MarkPending(0, false);
    g.UpdatePending();
    EXPECT_FALSE(g.IsFiled(0));
    EXPECT_EQ(g.GetPool()->GetFreeCount(), g.GetPool()->GetBlockSize());
}

TEST(ObjGridIndex, RemovalRequestForAPendingItemClearsItsEntry)
{
    BoxItems g;
    ASSERT_TRUE(g.Init(8, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    g.AddItem(1);
    g.AddItem(2);
    ASSERT_TRUE(g.IsFiled(1));
    g.MarkPending(1, false);
    g.MarkPending(2, false);
    g.MarkPending(1, true);
    EXPECT_FALSE(g.IsPending(1));
    EXPECT_FALSE(g.IsFiled(1));
    g.offered = 0;
    g.boxes[2] = {{51, 51, 51}, {52, 52, 52}};
    g.UpdatePending();   // skips the cleared entry, refiles item 2
    EXPECT_FALSE(g.IsFiled(1));
    EXPECT_EQ(g.offered, 1);
    EXPECT_EQ(CellItemCount(g, 5, 5, 5), 1);

    // A removal request for an item not pending removes it at once.
    g.MarkPending(2, true);
    EXPECT_FALSE(g.IsFiled(2));
}

// A refresh reads the items' boxes with the index unlocked, so other
// threads mark and remove items meanwhile; here the box reads themselves do
// it. A removal during the read stays, a mark during it is handled in the
// same refresh, with the box as it is then.
TEST(ObjGridIndex, MarksAndRemovalsWhileARefreshReadsTheBoxesAreKept)
{
    struct READ_HOOK_ITEMS : BoxItems {
        std::function<void(int)> onRead;
        bool GetItemBox(int e, m3dBOX& out) const override
        {
            if (onRead)
                onRead(e);
            return BoxItems::GetItemBox(e, out);
        }
    };
    READ_HOOK_ITEMS g;
    ASSERT_TRUE(g.Init(8, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    g.boxes[0] = {{11, 11, 11}, {12, 12, 12}};
    g.boxes[1] = {{21, 21, 21}, {22, 22, 22}};
    g.boxes[2] = {{31, 31, 31}, {32, 32, 32}};
    g.boxes[3] = {{41, 41, 41}, {42, 42, 42}};
    g.AddItem(0);
    int moves = 0;
    g.onRead = [&](int e) {
        if (e == 0)
            g.Remove(0);
        if (e == 1)
            g.MarkPending(2, false);   // not pending before
        if (e == 3 && moves++ == 0) {
            g.boxes[3] = {{71, 71, 71}, {72, 72, 72}};
            g.MarkPending(3, false);   // moved after its box was read
        }
    };
    for (int e : {0, 1, 3})
        g.MarkPending(e, false);
    g.UpdatePending();
    EXPECT_FALSE(g.IsFiled(0));
    EXPECT_EQ(CellItemCount(g, 2, 2, 2), 1);
    EXPECT_EQ(CellItemCount(g, 3, 3, 3), 1);
    EXPECT_EQ(CellItemCount(g, 4, 4, 4), 0);
    EXPECT_EQ(CellItemCount(g, 7, 7, 7), 1);
    for (int e = 0; e < 4; ++e)
        EXPECT_FALSE(g.IsPending(e)) << e;
}

TEST(ObjGridIndex, ResultKeepsTheFirstItemsMetAndQueriesSkipListedOnes)
{
    BoxItems g;
    ASSERT_TRUE(g.Init(16, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    for (int e = 0; e < 10; ++e)
        g.AddItem(e);   // all in cell (0, 0, 0); the newest is met first

    cgmGRID_RESULT_LIST r(4);
    cgmGRID_BOX_VISITOR cells(g.GetGeometry(), {{0, 0, 0}, {5, 5, 5}});
    ASSERT_TRUE(g.BeginQuery(cells, r));
    EXPECT_TRUE(g.QueryCells(cells, r));
    EXPECT_EQ(Items(r), (std::vector<uint16_t>{9, 8, 7, 6}));
    EXPECT_FALSE(g.QueryCells(cells, r));   // no cells left

    // Items left out keep their bits clear: a larger result takes them.
    r.Reserve(16);
    cgmGRID_BOX_VISITOR again(g.GetGeometry(), {{0, 0, 0}, {15, 15, 15}});
    ASSERT_TRUE(again.Begin());   // a fresh source, same visited bits
    EXPECT_TRUE(g.QueryCellBatches(again, r, nullptr));
    EXPECT_EQ(Items(r), (std::vector<uint16_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(ObjGridIndex, QueryNearestStopsAfterTheShellsPastTheFirstFind)
{
    BoxItems g;
    ASSERT_TRUE(g.Init(8, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    g.boxes[0] = {{51, 51, 51}, {52, 52, 52}};
    g.boxes[1] = {{61, 51, 51}, {62, 52, 52}};
    g.boxes[2] = {{95, 95, 95}, {99, 99, 99}};
    for (int e = 0; e < 3; ++e)
        g.AddItem(e);
    cgmGRID_RESULT_LIST r(8);
    ASSERT_TRUE(g.QueryNearest({55, 55, 55}, r, nullptr));
    std::vector<uint16_t> got = Items(r);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), 2), 0);

    BoxItems empty;
    ASSERT_TRUE(empty.Init(8, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    EXPECT_FALSE(empty.QueryNearest({55, 55, 55}, r, nullptr));
    EXPECT_EQ(r.count, 0);
}

TEST(ObjGridIndex, CopyToSharesThePoolUnlessTheSourceOwnsIt)
{
    BoxItems owner;
    ASSERT_TRUE(owner.Init(8, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    owner.boxes[3] = {{15, 15, 15}, {25, 15, 15}};
    owner.AddItem(3);
    owner.AddItem(4);

    BoxItems copy;
    ASSERT_TRUE(owner.CopyTo(copy));
    EXPECT_TRUE(copy.OwnsPool());
    EXPECT_NE(copy.GetPool(), owner.GetPool());
    EXPECT_EQ(copy.GetGeometry().nx, owner.GetGeometry().nx);
    EXPECT_EQ(CellItemCount(copy, 2, 1, 1), 1);
    EXPECT_EQ(copy.GetFiledCellCount(3), 2);

    objGRID_NODE_POOL pool(32);
    BoxItems sharing;
    ASSERT_TRUE(sharing.Init(8, &pool, 10, 10, 10, 0, 0, 0, &kBounds));
    EXPECT_FALSE(sharing.OwnsPool());
    sharing.AddItem(4);
    BoxItems second;
    ASSERT_TRUE(sharing.CopyTo(second));
    EXPECT_EQ(second.GetPool(), &pool);
    EXPECT_FALSE(second.OwnsPool());
    EXPECT_EQ(pool.GetFreeCount(), 30);
    second.Shutdown();   // its nodes go back; the pool stays
    EXPECT_EQ(pool.GetFreeCount(), 31);
    EXPECT_EQ(CellItemCount(sharing, 0, 0, 0), 1);
}

// BoxItems whose queries see the box moved by `shift` (objGRID_OPT_TRANSFORM).
class ShiftedBoxItems : public BoxItems {
public:
    m3dV shift = {0, 0, 0};
    void GetTransform(m3dMATR& out) const override
    {
        out.SetIdentity();
        out.m[3][0] = shift.x;
        out.m[3][1] = shift.y;
        out.m[3][2] = shift.z;
    }
};

// The box visit hands on what the box query lists, in its order, less what
// the test refuses: over items spread across cells and a cell holding more
// than one batch of them, for a table of boxes, with the walk stopped early
// and with the query box transformed.
TEST(ObjGridIndex, VisitBoxMeetsWhatTheBoxQueryListsInItsOrder)
{
    constexpr int kItems = 300;
    ShiftedBoxItems g;
    g.boxes.resize(kItems);
    g.alive.resize(kItems, true);
    ASSERT_TRUE(g.Init(kItems, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    uint32_t seed = 7;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * range;
    };
    for (int e = 0; e < kItems; ++e) {
        // Items 0 to 99 crowd into cell (5, 5, 5), 45.5 to 54.5 on each
        // axis; the others spread, some over several cells.
        const m3dV at = e < 100 ? m3dV{46 + next(7), 46 + next(7), 46 + next(7)} : m3dV{next(95), next(95), next(95)};
        const m3dV size = e < 100 ? m3dV{1, 1, 1} : m3dV{next(25), next(25), next(25)};
        g.boxes[size_t(e)] = {at, at + size};
        g.AddItem(e);
    }
    ASSERT_GE(CellItemCount(g, 5, 5, 5), 100);

    auto listed = [&g](const m3dBOX& box) {
        cgmGRID_RESULT_LIST r(kItems);
        cgmGRID_BOX_VISITOR cells(g.GetGeometry(), box);
        g.Query(cells, r, nullptr);
        return Items(r);
    };
    auto passes = [](int e) { return e % 3 != 1; };
    std::vector<m3dBOX> boxes = {
        kBounds,
        {{46, 46, 46}, {54, 54, 54}},   // the crowded cell
        {{-500, -500, -500}, {500, 500, 500}},
        {{20, 20, 20}, {20, 20, 20}},         // a point
        {{200, 200, 200}, {300, 300, 300}},   // outside
        {{60, 60, 60}, {40, 40, 40}},         // min above max
        {{0, 0, 0}, {__builtin_nanf(""), 10, 10}},
    };
    for (int i = 0; i < 40; ++i) {
        const m3dV min = {next(110) - 5, next(110) - 5, next(110) - 5};
        boxes.push_back({min, min + m3dV{next(40), next(40), next(40)}});
    }
    for (const m3dBOX& box : boxes) {
        SCOPED_TRACE(testing::Message() << box.min.x << " " << box.min.y << " " << box.min.z << " .. " << box.max.x
                                        << " " << box.max.y << " " << box.max.z);
        std::vector<uint16_t> expected;
        for (uint16_t e : listed(box))
            if (passes(e))
                expected.push_back(e);
        std::vector<uint16_t> met;
        EXPECT_TRUE(g.VisitBox(box, passes, [&met](int e) {
            met.push_back(uint16_t(e));
            return true;
        }));
        EXPECT_EQ(met, expected);
        // Stopped after the third: the first three, and false.
        if (expected.size() > 3) {
            met.clear();
            EXPECT_FALSE(g.VisitBox(box, passes, [&met](int e) {
                met.push_back(uint16_t(e));
                return met.size() < 3;
            }));
            EXPECT_EQ(met, std::vector<uint16_t>(expected.begin(), expected.begin() + 3));
        }
    }

    // Under the transform option both walk the shifted box: this one moved
    // onto cell (5, 5, 5) alone.
    g.shift = {30, 0, 0};
    g.SetOptions(objGRID_OPT_TRANSFORM);
    const m3dBOX box = {{16, 47, 47}, {23, 53, 53}};
    std::vector<uint16_t> met;
    g.VisitBox(
        box, [](int) { return true; },
        [&met](int e) {
            met.push_back(uint16_t(e));
            return true;
        });
    EXPECT_EQ(met, listed(box));
    EXPECT_EQ(met.size(), size_t(CellItemCount(g, 5, 5, 5)));
}

// Queries on several threads while the main thread moves items: each query
// holds the cells still, the moves wait for it (run under ThreadSanitizer
// too).
TEST(ObjGridIndex, QueriesFromSeveralThreadsWhileItemsMove)
{
    BoxItems g;
    ASSERT_TRUE(g.Init(64, nullptr, 10, 10, 10, 0, 0, 0, &kBounds));
    for (int e = 0; e < 64; ++e) {
        float x = float(e % 8) * 12.0f;
        g.boxes[size_t(e)] = {{x, 10, 10}, {x + 5, 15, 15}};
        g.AddItem(e);
    }
    std::vector<int> found(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&g, &found, t] {
            cgmGRID_RESULT_LIST r(64);
            for (int i = 0; i < 200; ++i) {
                cgmGRID_BOX_VISITOR cells(g.GetGeometry(), kBounds);
                if (g.BeginQuery(cells, r))
                    g.QueryCellBatches(cells, r, nullptr);
                found[size_t(t)] = std::max(found[size_t(t)], r.count);
            }
        });
    // Boxes change on this thread, the one that refiles them.
    for (int i = 0; i < 200; ++i) {
        int e = i % 64;
        g.boxes[size_t(e)].min.y = g.boxes[size_t(e)].min.y < 50 ? 60.0f : 10.0f;
        g.boxes[size_t(e)].max.y = g.boxes[size_t(e)].min.y + 5;
        g.MarkPending(e, false);
        g.UpdatePending();
    }
    for (std::thread& t : threads)
        t.join();
    for (int n : found)
        EXPECT_EQ(n, 64);
}

}   // namespace
