// The dynamic element grid: its layout, filing by box, marked updates and
// their refresh, the box and segment visitors and the result lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/geom/cgm_grid.h"

namespace {

// Elements are boxes that the test moves; an element may be dead (not
// valid) or lack a box, and a query's argument may name one element to
// skip.
class MovingBoxes : public cgmGRID {
public:
    struct ELEM {
        m3dBOX box;
        bool hasBox = true;
        bool valid = true;
    };
    std::vector<ELEM> elems = std::vector<ELEM>(64);

    bool GetItemBox(int e, m3dBOX& out) const override
    {
        out = elems[size_t(e)].box;
        return elems[size_t(e)].hasBox;
    }
    bool ItemTouchesCell(int, const m3dBOX&) const override { return true; }
    bool ItemIsAlive(int e) const override { return elems[size_t(e)].valid; }
    bool ElementMatches(int e, const void* arg) const override { return arg && *static_cast<const int*>(arg) == e; }
    void OnRefresh() override { ++refreshes; }
    int refreshes = 0;

    void Place(int e, m3dV min, m3dV max) { elems[size_t(e)].box = {min, max}; }
};

const m3dBOX kWorld = {{0, 0, 0}, {100, 20, 100}};

// 10 x 2 x 10 cells of 10 (a size of 11 gives counts of 100 / 11 + 1).
void BuildWorld(MovingBoxes& g) { ASSERT_TRUE(g.Build(64, 0, 11, 11, 11, 0, 0, 0, &kWorld)); }

std::vector<uint16_t> BoxQuery(const cgmGRID& g, const m3dBOX& box, const void* arg = nullptr, int capacity = 64)
{
    cgmGRID_RESULT_LIST r(capacity);
    cgmGRID_BOX_VISITOR cells(g.GetGeometry(), box);
    g.Query(cells, r, arg);
    std::vector<uint16_t> v(r.items, r.items + r.count);
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<int> CellsOf(m3dGRID_WALKER& w, int capacity)
{
    std::vector<int> out;
    if (!w.Begin())
        return out;
    std::vector<int> batch(static_cast<size_t>(capacity));
    int n = 0;
    while (w.Next(batch.data(), n, capacity))
        out.insert(out.end(), batch.begin(), batch.begin() + n);
    return out;
}

TEST(CgmGrid, LayoutOfABuild)
{
    struct CASE {
        m3dBOX box;
        float size;
        int maxCells;
        int capacity;
        bool built;
        int nx, ny, nz;
    };
    // clang-format off
    const CASE cases[] = {
        {{{0, 0, 0}, {100, 20, 100}}, 10, 0, 8, true, 11, 3, 11},
        {{{0, 0, 0}, {100, 20, 100}}, 7, 0, 8, true, 11, 3, 11},     // cells of at least 10
        {{{0, 0, 0}, {100, 20, 100}}, 30, 0, 8, true, 4, 1, 4},
        {{{0, 0, 0}, {100, 20, 100}}, 10, 5, 8, true, 5, 3, 5},      // counts capped
        {{{0, 0, 0}, {100, 20, 100}}, 10, 0, 65536, true, 11, 3, 11},
        {{{0, 0, 0}, {100, 20, 100}}, 10, 0, 65537, false, 0, 0, 0},  // numbers need 16 bits
        {{{0, 0, 0}, {100, 20, 100}}, 10, 0, 0, false, 0, 0, 0},
        {{{0, 0, 0}, {100, 0, 100}}, 10, 0, 8, false, 0, 0, 0},      // flat box
    };
    // clang-format on
    for (const CASE& c : cases) {
        MovingBoxes g;
        EXPECT_EQ(g.Build(c.capacity, 0, c.size, c.size, c.size, c.maxCells, c.maxCells, c.maxCells, &c.box), c.built);
        EXPECT_EQ(g.IsBuilt(), c.built);
        const m3dGRID& geo = g.GetGeometry();
        EXPECT_EQ(geo.nx, c.nx);
        EXPECT_EQ(geo.ny, c.ny);
        EXPECT_EQ(geo.nz, c.nz);
        if (c.built) {
            EXPECT_FLOAT_EQ(geo.size.x, (c.box.max.x - c.box.min.x) / float(c.nx));
        }
    }
    MovingBoxes none;
    EXPECT_FALSE(none.Build(8, 0, 10, 10, 10, 0, 0, 0, nullptr));
}

TEST(CgmGrid, InsertFilesEveryCellOfTheBoxAndQueriesListOnce)
{
    MovingBoxes g;
    BuildWorld(g);
    // Straddles four cells in x and z, one layer in y.
    g.Place(5, {8, 1, 8}, {12, 2, 12});
    g.Place(6, {50, 1, 50}, {51, 2, 51});
    g.elems[7].hasBox = false;
    EXPECT_TRUE(g.Insert(5));
    EXPECT_TRUE(g.Insert(6));
    EXPECT_TRUE(g.Insert(7));
    EXPECT_FALSE(g.Insert(64));
    EXPECT_EQ(g.GetFiledCellCount(5), 4);
    EXPECT_EQ(g.GetFiledCellCount(6), 1);
    EXPECT_FALSE(g.IsFiled(7));

    EXPECT_EQ(BoxQuery(g, {{0, 0, 0}, {19, 5, 19}}), (std::vector<uint16_t>{5}));
    EXPECT_EQ(BoxQuery(g, kWorld), (std::vector<uint16_t>{5, 6}));
    // The query's own element is skipped; a box off the grid lists nothing.
    const int own = 5;
    EXPECT_EQ(BoxQuery(g, kWorld, &own), (std::vector<uint16_t>{6}));
    EXPECT_TRUE(BoxQuery(g, {{200, 0, 200}, {210, 5, 210}}).empty());

    // A result with room for one holds one and says it was cut.
    cgmGRID_RESULT_LIST one(1);
    cgmGRID_BOX_VISITOR all(g.GetGeometry(), kWorld);
    EXPECT_FALSE(g.Query(all, one, nullptr));
    EXPECT_EQ(one.count, 1);

    g.Remove(5);
    EXPECT_FALSE(g.IsFiled(5));
    EXPECT_EQ(BoxQuery(g, kWorld), (std::vector<uint16_t>{6}));
    g.RemoveAll();
    EXPECT_TRUE(BoxQuery(g, kWorld).empty());
    EXPECT_TRUE(g.IsBuilt());
}

TEST(CgmGrid, MovesTouchOnlyTheCellsThatChange)
{
    MovingBoxes g;
    BuildWorld(g);
    g.Place(1, {11, 1, 11}, {29, 2, 19});   // cells x 1..2, z 1
    g.Insert(1);
    int count = 0;
    const uint16_t* items = g.GetCellItems(g.GetGeometry().GetIndex(2, 0, 1), count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(items[0], 1);

    // One cell along x: out of x = 1, into x = 3, x = 2 kept.
    g.Place(1, {21, 1, 11}, {39, 2, 19});
    g.Insert(1);
    EXPECT_EQ(g.GetFiledCellCount(1), 2);
    g.GetCellItems(g.GetGeometry().GetIndex(1, 0, 1), count);
    EXPECT_EQ(count, 0);
    g.GetCellItems(g.GetGeometry().GetIndex(3, 0, 1), count);
    EXPECT_EQ(count, 1);
    // Far away: the old cells emptied, the new one filed.
    g.Place(1, {91, 1, 91}, {92, 2, 92});
    g.Insert(1);
    EXPECT_EQ(g.GetFiledCellCount(1), 1);
    EXPECT_EQ(BoxQuery(g, {{0, 0, 0}, {50, 20, 50}}), std::vector<uint16_t>{});
    // A box beyond the grid lands in the border cells.
    g.Place(1, {150, 1, 150}, {160, 2, 160});
    g.Insert(1);
    EXPECT_EQ(BoxQuery(g, {{95, 0, 95}, {100, 20, 100}}), (std::vector<uint16_t>{1}));
}

TEST(CgmGrid, MarkedElementsWaitForTheRefresh)
{
    MovingBoxes g;
    BuildWorld(g);
    g.Place(2, {1, 1, 1}, {2, 2, 2});
    g.Place(3, {41, 1, 41}, {42, 2, 42});
    g.Update(2, false);
    g.Update(2, false);
    g.Update(3, false);
    EXPECT_TRUE(g.IsPending(2));
    EXPECT_TRUE(BoxQuery(g, kWorld).empty());

    // A removal of a marked element takes it off the list as well.
    g.Update(3, true);
    EXPECT_FALSE(g.IsPending(3));
    g.Refresh();
    EXPECT_EQ(g.refreshes, 1);
    EXPECT_EQ(BoxQuery(g, kWorld), (std::vector<uint16_t>{2}));
    EXPECT_FALSE(g.IsPending(2));

    // A moved element is refiled; a dead one taken out.
    g.Place(2, {61, 1, 61}, {62, 2, 62});
    g.Update(2, false);
    g.Place(3, {41, 1, 41}, {42, 2, 42});
    g.Insert(3);
    g.elems[3].valid = false;
    g.Update(3, false);
    g.Refresh();
    EXPECT_EQ(BoxQuery(g, {{60, 0, 60}, {70, 20, 70}}), (std::vector<uint16_t>{2}));
    EXPECT_TRUE(BoxQuery(g, {{0, 0, 0}, {50, 20, 50}}).empty());
    EXPECT_FALSE(g.IsFiled(3));

    // Clear leaves nothing to refresh or query.
    g.Update(2, false);
    g.Clear();
    EXPECT_FALSE(g.IsBuilt());
    g.Refresh();
    EXPECT_TRUE(BoxQuery(g, kWorld).empty());
    EXPECT_FALSE(g.Insert(2));
}

TEST(CgmGridVisitors, BoxCellsComeInBatchesWithoutLoss)
{
    MovingBoxes g;
    BuildWorld(g);
    const m3dGRID& geo = g.GetGeometry();
    cgmGRID_BOX_VISITOR box(geo, {{5, 5, 5}, {25, 15, 15}});
    EXPECT_EQ(box.GetKind(), cgmVISIT_BOX);
    std::vector<int> expected;
    for (int x = 0; x <= 2; ++x)
        for (int y = 0; y <= 1; ++y)
            for (int z = 0; z <= 1; ++z)
                expected.push_back(geo.GetIndex(x, y, z));
    EXPECT_EQ(CellsOf(box, 1000), expected);
    EXPECT_EQ(CellsOf(box, 5), expected);

    // Clipped to the grid; off the grid, or in a grid without cells, no walk.
    cgmGRID_BOX_VISITOR over(geo, {{-50, -50, -50}, {5, 5, 5}});
    EXPECT_EQ(CellsOf(over, 16), (std::vector<int>{geo.GetIndex(0, 0, 0)}));
    cgmGRID_BOX_VISITOR off(geo, {{101, 0, 0}, {120, 5, 5}});
    EXPECT_FALSE(off.Begin());
    MovingBoxes unbuilt;
    cgmGRID_BOX_VISITOR none(unbuilt.GetGeometry(), kWorld);
    EXPECT_FALSE(none.Begin());
}

TEST(CgmGridVisitors, SegmentListsTheElementsAlongIt)
{
    MovingBoxes g;
    BuildWorld(g);
    g.Place(0, {1, 1, 1}, {2, 2, 2});       // cell (0, 0, 0)
    g.Place(1, {55, 1, 55}, {56, 2, 56});   // on the diagonal
    g.Place(2, {91, 1, 5}, {92, 2, 6});     // off it
    for (int e = 0; e < 3; ++e)
        g.Insert(e);
    cgmGRID_RESULT_LIST r(8);
    cgmGRID_SEGMENT_VISITOR diagonal(g.GetGeometry(), {-10, 1.5f, -10}, {200, 1.5f, 200});
    EXPECT_EQ(diagonal.GetKind(), cgmVISIT_SEGMENT);
    EXPECT_TRUE(g.Query(diagonal, r, nullptr));
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.items[0], 0);   // met from the first end on
    EXPECT_EQ(r.items[1], 1);
}

TEST(CgmGridResult, AppendKeepsWhatFits)
{
    cgmGRID_RESULT_LIST a(3), b(4);
    a.items[0] = 1;
    a.count = 1;
    for (int i = 0; i < 3; ++i)
        b.items[b.count++] = uint16_t(10 + i);
    EXPECT_EQ(a.Append(b), 2);   // room for two of the three
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a.items[2], 11);
    EXPECT_EQ(a.Append(b), 0);   // full
    b.count = 0;
    EXPECT_EQ(a.Append(b), 0);
    // Growing keeps the listed items.
    a.Reserve(10);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(a.items[1], 10);
}

}   // namespace
