// The uniform grid: build geometry, cell lists, queries over cells and boxes,
// cells taken from a file, and the result check.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/obj/obj_grid.h"

namespace {

// Elements are boxes; an element may be refused by the element test or have
// no box.
class BoxGrid : public objGRID {
public:
    // The two flags are read by the overrides below and nowhere else here, so a test can have an
    // element refused, or left without a box, while it still counts in GetElementCount and keeps
    // its number.
    struct ELEM {
        m3dBOX box;
        bool accepted = true;
        bool hasBox = true;
        int faces = 4;
    };
    std::vector<ELEM> elems;

    void Add(m3dV min, m3dV max) { elems.push_back({{min, max}}); }

    bool TestElement(int e, const void*) const override { return elems[static_cast<size_t>(e)].accepted; }
    int GetElementCount() const override { return static_cast<int>(elems.size()); }
    int GetFaceCount(int e) const override { return elems[static_cast<size_t>(e)].faces; }
    // Joins the boxes of refused elements and of those with hasBox false too, so the bounds can be
    // larger than what ends up in the cells.
    void GetBounds(m3dBOX& out) const override
    {
        out.Reset();
        for (const ELEM& e : elems)
            out.AddBox(e.box);
    }
    // The box is written even when the answer is false, so a caller has to go by the return value
    // and not by out.
    bool GetElementBox(int e, m3dBOX& out) const override
    {
        out = elems[static_cast<size_t>(e)].box;
        return elems[static_cast<size_t>(e)].hasBox;
    }
    bool TouchesBox(int e, const m3dBOX& b) const override { return elems[static_cast<size_t>(e)].box.Intersects(b); }
};

// Sorting makes the comparison independent of the order in which cells are visited. Duplicates are
// kept, so an element listed twice still fails against the expected list.
std::vector<uint16_t> Sorted(const objGRID_RESULT& r)
{
    std::vector<uint16_t> v(r.items, r.items + r.count);
    std::sort(v.begin(), v.end());
    return v;
}

// Elements spanning 0..25 in x and z, 0..4 in y.
void Span(BoxGrid& g)
{
    g.Add({0, 0, 0}, {1, 1, 1});
    g.Add({24, 3, 24}, {25, 4, 25});
}

TEST(ObjGrid, BuildGeometry)
{
    BoxGrid g;
    Span(g);
    // Sizes of -1 and counts of 0 leave the division to Build: the 25 units in x and z become 3
    // cells of 25 / 3 each.
    ASSERT_TRUE(g.Build(-1, -1, -1, 0, 0, 0, nullptr));
    const objGRID_GEOMETRY& geo = g.GetGeometry();
    EXPECT_EQ(geo.nx, 3);
    EXPECT_EQ(geo.ny, 1);   // one layer whatever the height
    EXPECT_EQ(geo.nz, 3);
    EXPECT_FLOAT_EQ(geo.size.x, 25.0f / 3.0f);
    EXPECT_FLOAT_EQ(geo.size.z, 25.0f / 3.0f);
    EXPECT_FLOAT_EQ(geo.size.y, 4.0f);
    EXPECT_EQ(g.GetCellCount(), 9);

    // A positive count fixes its own axis only: x becomes 25 / 2 = 12.5 per cell, while z keeps
    // its 3 cells.
    ASSERT_TRUE(g.Build(-1, -1, -1, 2, 0, 0, nullptr));
    EXPECT_EQ(g.GetGeometry().nx, 2);
    EXPECT_FLOAT_EQ(g.GetGeometry().size.x, 12.5f);
    EXPECT_EQ(g.GetGeometry().nz, 3);

    // A given box replaces the bounds; positive sizes count cells.
    m3dBOX box = {{0, 0, 0}, {40, 10, 20}};
    // The count is the quotient plus one: 40 / 10 gives 5 cells in x, 10 / 5 gives 3 in y and 20 /
    // 10 gives 3 in z.
    ASSERT_TRUE(g.Build(10, 5, 10, 0, 0, 0, &box));
    EXPECT_EQ(g.GetGeometry().nx, 5);
    EXPECT_EQ(g.GetGeometry().ny, 3);
    EXPECT_EQ(g.GetGeometry().nz, 3);
}

// A 2 x 1 x 2 grid of cells of 10 over 0..20 with an element straddling all
// four cells, one in a corner cell, one refused and one without a box.
class ObjGridQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_grid.Add({9, 0, 9}, {11, 1, 11});   // 0: four cells
        m_grid.Add({1, 0, 1}, {2, 1, 2});     // 1: cell (0, 0, 0)
        m_grid.Add({1, 0, 1}, {2, 1, 2});     // 2: refused
        // Set before Build runs, because refusal and the missing box have to keep an element out
        // of the cell lists themselves.
        m_grid.elems.back().accepted = false;
        m_grid.Add({15, 0, 15}, {16, 1, 16});   // 3: no box
        m_grid.elems.back().hasBox = false;
        m3dBOX box = {{0, 0, 0}, {20, 1, 20}};
        // The counts of 2 are needed beside the size of 10: by size alone an extent of 20 would be
        // cut into 3 cells, and the cell border would no longer run through element 0 at 10.
        ASSERT_TRUE(m_grid.Build(10, -1, 10, 2, 0, 2, &box));
        ASSERT_EQ(m_grid.GetCellCount(), 4);
    }

    // The result points into m_items, so a second call overwrites the items of the first. Check
    // one result before asking for the next. The 0xEEEE fill is no element number here, so a slot
    // counted but not written shows up.
    objGRID_RESULT Result(int capacity)
    {
        m_items.assign(static_cast<size_t>(capacity), 0xEEEE);
        objGRID_RESULT r;
        r.items = m_items.data();
        r.capacity = capacity;
        return r;
    }

    BoxGrid m_grid;
    std::vector<uint16_t> m_items;
};

TEST_F(ObjGridQuery, CellsHoldWhatTouchesThem)
{
    int inCells = 0;
    for (int c = 0; c < m_grid.GetCellCount(); ++c) {
        int n;
        const uint16_t* items = m_grid.GetCellItems(c, n);
        for (int i = 0; i < n; ++i) {
            EXPECT_NE(items[i], 2) << "refused element stored";
            EXPECT_NE(items[i], 3) << "element without a box stored";
            inCells += items[i] == 0;
        }
    }
    EXPECT_EQ(inCells, 4);
}

TEST_F(ObjGridQuery, WalkListsEachElementOnce)
{
    m3dGRID_SHELL_WALKER walk(m_grid.GetGeometry());
    walk.SetBox({0, 0, 0}, {20, 1, 20});
    objGRID_RESULT r = Result(16);
    m_grid.Query(walk, r, nullptr);
    EXPECT_EQ(Sorted(r), (std::vector<uint16_t>{0, 1}));

    // With room for one item the query must stop at the capacity. Which of the two elements comes
    // first is left open, hence the test for 0 or 1.
    objGRID_RESULT one = Result(1);
    walk.SetBox({0, 0, 0}, {20, 1, 20});
    m_grid.Query(walk, one, nullptr);
    ASSERT_EQ(one.count, 1);
    EXPECT_LE(one.items[0], 1);
}

TEST_F(ObjGridQuery, BoxQuery)
{
    struct CASE {
        m3dBOX box;
        std::vector<uint16_t> want;
    };
    // A box query answers by cell, without testing the element's own box: 12 to 13 lists element
    // 0, which ends at 11, because both share a cell. The last box covers the grid in x and z but
    // lies above its top at y = 1, so it finds nothing.
    const CASE cases[] = {
        {{{0, 0, 0}, {20, 1, 20}}, {0, 1}}, {{{12, 0, 12}, {13, 1, 13}}, {0}},
        {{{0, 0, 0}, {5, 1, 5}}, {0, 1}},   {{{12, 0, 0}, {13, 1, 20}}, {0}},   // two cells both holding 0
        {{{30, 0, 30}, {40, 1, 40}}, {}},                                       // outside the grid box
        {{{-5, 5, -5}, {25, 9, 25}}, {}},
    };
    for (const CASE& c : cases) {
        objGRID_RESULT r = Result(16);
        m_grid.QueryBox(c.box, r);
        EXPECT_EQ(Sorted(r), c.want) << c.box.min.x << " " << c.box.max.x;
    }
    // Room for exactly the two distinct elements: the repeats of element 0 from the other cells
    // must not use up a slot.
    objGRID_RESULT r = Result(2);
    m_grid.QueryBox({{0, 0, 0}, {20, 1, 20}}, r);
    EXPECT_EQ(r.count, 2);
}

TEST_F(ObjGridQuery, QueriesOnSeveralThreads)
{
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same int; they are read only after the
    // joins.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                uint16_t items[8];
                objGRID_RESULT r;
                r.items = items;
                r.capacity = 8;
                m3dGRID_SHELL_WALKER walk(m_grid.GetGeometry());
                walk.SetBox({0, 0, 0}, {20, 1, 20});
                m_grid.Query(walk, r, nullptr);
                std::vector<uint16_t> got(items, items + r.count);
                std::sort(got.begin(), got.end());
                bad[static_cast<size_t>(t)] += got != std::vector<uint16_t>{0, 1};
                // The result comes in with the count of the walk still in it. QueryBox has to
                // start again from 0, or the count would be 4 and not 2.
                m_grid.QueryBox({{0, 0, 0}, {20, 1, 20}}, r);
                bad[static_cast<size_t>(t)] += r.count != 2;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
}

TEST(ObjGrid, BoxQueryOverManyElements)
{
    // Two cells each holding elements 0..8999: numbers past 8000 are listed
    // once each.
    BoxGrid g;
    for (int i = 0; i < 9000; ++i)
        g.Add({0, 0, 0}, {20, 1, 20});
    objGRID_GEOMETRY geo = {};
    geo.nx = geo.ny = 1;
    geo.nz = 2;
    geo.min = {0, 0, 0};
    geo.max = {20, 1, 20};
    geo.size = {20, 1, 10};
    std::vector<uint16_t> cellItems;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9000; ++i)
            cellItems.push_back(static_cast<uint16_t>(i));
    // Cell c owns the items from starts[c] up to starts[c + 1], so two cells need three offsets
    // and the last one equals the item count.
    ASSERT_TRUE(g.SetCells(geo, {0, 9000, 18000}, cellItems));
    // Larger than the 18000 stored items, so repeats would show in the count and not be hidden by
    // the capacity.
    std::vector<uint16_t> items(20000);
    objGRID_RESULT r;
    r.items = items.data();
    r.capacity = 20000;
    g.QueryBox({{0, 0, 0}, {20, 1, 20}}, r);
    EXPECT_EQ(r.count, 9000);
}

TEST(ObjGrid, CellsFromFileAreChecked)
{
    BoxGrid g;
    Span(g);   // two elements
    objGRID_GEOMETRY geo = {};
    geo.nx = 2;
    geo.ny = 1;
    geo.nz = 1;
    geo.min = {0, 0, 0};
    geo.max = {20, 1, 10};
    geo.size = {10, 1, 10};
    struct CASE {
        std::vector<int32_t> starts;
        std::vector<uint16_t> items;
        bool ok;
    };
    // Two cells need three offsets, beginning at 0 and ending at the item count. The top bit of an
    // offset is not part of its value: 0x80000001 reads as 1.
    const CASE cases[] = {
        {{0, 1, 2}, {0, 1}, true},  {{0, int32_t(0x80000001u), 2}, {0, 1}, true},   // a mark bit
        {{0, 2, 1}, {0, 1}, false},                                                 // descending
        {{0, 1, 3}, {0, 1}, false},                                                 // past the items
        {{0, 1, 1}, {0, 1}, false},                                                 // items left over
        {{0, 1}, {0}, false},                                                       // too few offsets
        {{0, 1, 2}, {0, 2}, false},                                                 // element 2 of 2
        {{1, 1, 2}, {0, 1}, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(g.SetCells(geo, c.starts, c.items), c.ok) << c.starts[1] << " " << c.items.back();
    // The lists are swapped against the boxes: the second cell gets element 0, whose box ends at x
    // = 1. A query at x = 12 must still return 0, which shows that the given lists are used as
    // they are.
    ASSERT_TRUE(g.SetCells(geo, {0, 1, 2}, {1, 0}));
    uint16_t items[4];
    objGRID_RESULT r;
    r.items = items;
    r.capacity = 4;
    g.QueryBox({{12, 0, 0}, {13, 1, 1}}, r);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(items[0], 0);
}

TEST(ObjGrid, CheckResult)
{
    BoxGrid g;
    Span(g);   // two elements of 4 faces
    // Item i owns faceCounts[i] entries of faces from faceStarts[i]: element 0 has faces 3 and 0,
    // element 1 has face 1, and its second entry has none. An element may therefore appear twice.
    uint16_t items[3] = {0, 1, 1};
    uint16_t faceCounts[3] = {2, 1, 0};
    uint32_t faceStarts[3] = {0, 2, 3};
    uint16_t faces[4] = {3, 0, 1, 0};
    objGRID_RESULT r;
    r.items = items;
    r.faceCounts = faceCounts;
    r.faceStarts = faceStarts;
    r.faces = faces;
    r.count = 3;
    r.capacity = 3;
    r.faceCount = 3;
    r.faceCapacity = 4;
    EXPECT_TRUE(g.CheckResult(r));

    objGRID_RESULT over = r;
    over.capacity = 2;
    EXPECT_FALSE(g.CheckResult(over));
    faces[1] = 4;   // equals the element's face count
    EXPECT_FALSE(g.CheckResult(r));
    faces[1] = 0;
    items[2] = 2;   // not an element
    EXPECT_FALSE(g.CheckResult(r));
    items[2] = 1;
    // The run is measured against faceCapacity, not faceCount: it ends at 4 while faceCount stays
    // 3, and is accepted.
    faceStarts[1] = 3;   // 3 + 1 faces fits 4; 4 + 1 does not
    EXPECT_TRUE(g.CheckResult(r));
    faceStarts[1] = 4;
    EXPECT_FALSE(g.CheckResult(r));
}

}   // namespace
