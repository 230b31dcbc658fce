/*
 * Checks a uniform grid's mapping between points, cell coordinates and flat indices, and the
 * walkers that list the cells near a shape. A walker is given its shape first, may then be
 * transformed, and needs a successful Begin before Next hands out cells. Next fills the caller's
 * buffer up to a capacity and returns false once nothing is left. Shell walkers go outward from
 * the middle, while the segment walker follows the line from its start to its end.
 */
#include "engine/m3d/m3d_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

static m3dGRID MakeGrid(int nx, int ny, int nz, m3dV min, m3dV max)
{
    m3dGRID g = {nx, ny, nz, min, max, {}};
    // The cell size was left empty above and is derived here from the bounds and counts, so this
    // must come before any lookup.
    g.UpdateCellSizes();
    return g;
}

TEST(m3dGRID, CoordinatesOfPoints)
{
    // Cells are 1 wide in x. A point on a shared face belongs to the lower cell, so 1.0 gives 0
    // and 4.0 gives 3. Below the grid the answer is 0 even without clamping, but above it 9.0
    // gives 8 unless clamping is asked for.
    m3dGRID g = MakeGrid(4, 1, 1, {0, 0, 0}, {4, 1, 1});
    struct {
        float x;
        int cell;
    } cases[] = {{1.5f, 1}, {4.0f, 3}, {-0.5f, 0}, {1.0f, 0}, {0.0f, 0}};
    for (const auto& c : cases) {
        int i = -9;
        g.GetCoordsOf({c.x, 0.5f, 0.5f}, &i, nullptr, nullptr, false);
        EXPECT_EQ(i, c.cell) << c.x;
    }
    int i;
    g.GetCoordsOf({9.0f, 0, 0}, &i, nullptr, nullptr, false);
    EXPECT_EQ(i, 8);
    g.GetCoordsOf({9.0f, 0, 0}, &i, nullptr, nullptr, true);
    EXPECT_EQ(i, 3);
    // Bad coordinates give a clamped cell, never an overflowing conversion.
    EXPECT_EQ(g.GetIndexOf({1e30f, NAN, -1e30f}), 3);
}

TEST(m3dGRID, IndexRoundTripAndCellBoxes)
{
    // Three different counts, an offset minimum and cells of 1 x 2 x 1 make a mixed-up axis show.
    // Cell centres are used for the way back because they stay clear of the faces, where rounding
    // could pick a neighbour.
    m3dGRID g = MakeGrid(3, 4, 5, {-1, 0, 2}, {2, 8, 7});
    for (int idx = 0; idx < g.GetCellCount(); ++idx) {
        int i, j, k;
        g.GetCoords(idx, &i, &j, &k);
        ASSERT_TRUE(g.IsValid(i, j, k));
        ASSERT_EQ(g.GetIndex(i, j, k), idx);
        m3dBOX cell;
        g.GetCellBox(i, j, k, cell);
        m3dV centre;
        cell.GetCenter(centre);
        ASSERT_EQ(g.GetIndexOf(centre), idx);
    }
    EXPECT_FALSE(g.IsValid(3, 0, 0));
    EXPECT_FALSE(g.IsValid(0, -1, 0));
    m3dGRID empty = {};
    int i = 5;
    empty.GetCoords(3, &i, nullptr, nullptr);   // no division by zero
    EXPECT_EQ(i, 0);
}

TEST(m3dGRID, UpdateCellSizesAndCounts)
{
    // No extent in y makes the call return false, but x and z are still divided: 4 / 2 and 6 / 2.
    m3dGRID flat = {2, 2, 2, {0, 0, 0}, {4, 0, 6}, {}};
    EXPECT_FALSE(flat.UpdateCellSizes());
    EXPECT_FLOAT_EQ(flat.size.x, 2.0f);   // still gets sizes
    EXPECT_FLOAT_EQ(flat.size.z, 3.0f);

    // A zero count also returns false, but here the old sizes stay untouched.
    m3dGRID none = {0, 2, 2, {0, 0, 0}, {4, 4, 4}, {7, 7, 7}};
    EXPECT_FALSE(none.UpdateCellSizes());
    EXPECT_EQ(none.size.x, 7.0f);

    m3dGRID g = {0, 0, 0, {0, 0, 0}, {10, 4, 1}, {3, 2, 5}};
    // The count is the whole part of extent / size plus one, so an exact fit gets a spare cell: 10
    // / 3 gives 4, 4 / 2 gives 3 and 1 / 5 gives 1.
    g.UpdateCounts();
    EXPECT_EQ(g.nx, 4);
    EXPECT_EQ(g.ny, 3);
    EXPECT_EQ(g.nz, 1);
    EXPECT_EQ(m3dGridCountFor(10, 3), 4);
}

// Runs a walker to the end; returns the cells of each Next.
static std::vector<std::vector<int>> Walk(m3dGRID_WALKER& w, int capacity = 1000)
{
    std::vector<std::vector<int>> rounds;
    std::vector<int> buf(capacity);
    int count = 0;
    while (w.Next(buf.data(), count, capacity)) {
        rounds.emplace_back(buf.begin(), buf.begin() + count);
        // Ends a walk that would not finish by itself, so the size checks fail instead of the test
        // hanging.
        if (rounds.size() > 1000)
            break;
    }
    return rounds;
}

TEST(m3dGRID_SHELL_WALKER, ShellsOfAWholeGrid)
{
    m3dGRID g = MakeGrid(5, 5, 5, {0, 0, 0}, {5, 5, 5});
    m3dGRID_SHELL_WALKER w(g);
    // The box overhangs the grid by 1 on each side, so its middle is cell (2, 2, 2). The shells
    // then hold 1, 27 - 1 = 26 and 125 - 27 = 98 cells.
    w.SetBox({-1, -1, -1}, {6, 6, 6});
    ASSERT_TRUE(w.Begin());
    EXPECT_FLOAT_EQ(w.GetRadius(), 0.5f);
    auto rounds = Walk(w);
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_EQ(rounds[0].size(), 1u);
    EXPECT_EQ(rounds[1].size(), 26u);
    EXPECT_EQ(rounds[2].size(), 98u);
    EXPECT_EQ(rounds[0][0], g.GetIndex(2, 2, 2));
    // Every cell exactly once, each shell at its Chebyshev distance.
    std::set<int> seen;
    for (size_t r = 0; r < rounds.size(); ++r)
        for (int idx : rounds[r]) {
            EXPECT_TRUE(seen.insert(idx).second);
            int i, j, k;
            g.GetCoords(idx, &i, &j, &k);
            int ring = std::max({std::abs(i - 2), std::abs(j - 2), std::abs(k - 2)});
            EXPECT_EQ(ring, static_cast<int>(r));
        }
    EXPECT_EQ(seen.size(), 125u);
}

TEST(m3dGRID_SHELL_WALKER, ShellsLargerThanTheCapacitySpanSeveralCalls)
{
    // The same walk with room for 10 cells a call: shells of 26 and 98
    // cells come in parts, nothing is lost or repeated, and the radius
    // grows only when a shell is complete.
    m3dGRID g = MakeGrid(5, 5, 5, {0, 0, 0}, {5, 5, 5});
    m3dGRID_SHELL_WALKER w(g);
    w.SetBox({-1, -1, -1}, {6, 6, 6});
    ASSERT_TRUE(w.Begin());
    std::vector<int> buf(10);
    std::vector<int> all;
    int count = 0;
    ASSERT_TRUE(w.Next(buf.data(), count, 10));
    EXPECT_EQ(count, 1);
    const float afterFirst = w.GetRadius();
    ASSERT_TRUE(w.Next(buf.data(), count, 10));
    EXPECT_EQ(count, 10);
    EXPECT_EQ(w.GetRadius(), afterFirst);   // the second shell is not done
    all.insert(all.end(), buf.begin(), buf.begin() + count);
    while (w.Next(buf.data(), count, 10))
        all.insert(all.end(), buf.begin(), buf.begin() + count);
    std::set<int> seen(all.begin(), all.end());
    // The middle cell from the first call was never added to the list, which leaves 125 - 1.
    EXPECT_EQ(all.size(), 124u);
    EXPECT_EQ(seen.size(), 124u);
    EXPECT_EQ(seen.count(g.GetIndex(2, 2, 2)), 0u);

    ASSERT_TRUE(w.Begin());
    EXPECT_FALSE(w.Next(buf.data(), count, 0));   // no room: nothing, and done
    EXPECT_EQ(count, 0);
}

TEST(m3dGRID_SHELL_WALKER, BoxInsideOneCellAndOffCentreBox)
{
    m3dGRID g = MakeGrid(5, 5, 5, {0, 0, 0}, {5, 5, 5});
    m3dGRID_SHELL_WALKER w(g);
    // Lies within cell (1, 3, 0), so the walk ends after one round.
    w.SetBox({1.2f, 3.1f, 0.1f}, {1.8f, 3.9f, 0.9f});
    ASSERT_TRUE(w.Begin());
    auto rounds = Walk(w);
    ASSERT_EQ(rounds.size(), 1u);
    ASSERT_EQ(rounds[0].size(), 1u);
    EXPECT_EQ(rounds[0][0], g.GetIndex(1, 3, 0));

    // A 2x2x1 cell box: only its own cells, each once.
    w.SetBox({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 0.5f});
    ASSERT_TRUE(w.Begin());
    std::set<int> seen;
    for (const auto& r : Walk(w))
        for (int idx : r)
            EXPECT_TRUE(seen.insert(idx).second);
    EXPECT_EQ(seen,
              (std::set<int>{g.GetIndex(0, 0, 0), g.GetIndex(0, 1, 0), g.GetIndex(1, 0, 0), g.GetIndex(1, 1, 0)}));

    // Capacity limits what one Next writes.
    w.SetBox({-1, -1, -1}, {6, 6, 6});
    ASSERT_TRUE(w.Begin());
    int buf[4], count = 0;
    ASSERT_TRUE(w.Next(buf, count, 4));
    ASSERT_TRUE(w.Next(buf, count, 4));
    // The second shell has 26 cells, but the array has room for only 4.
    EXPECT_EQ(count, 4);
}

TEST(m3dGRID_SHELL_WALKER, ClippingFormRejectsOutsideAndBadBoxes)
{
    m3dGRID g = MakeGrid(5, 5, 5, {0, 0, 0}, {5, 5, 5});
    m3dGRID_SHELL_WALKER w(g);
    w.SetBox({6, 6, 6}, {7, 7, 7});
    EXPECT_FALSE(w.Begin());
    w.SetBox({0, 0, 0}, {NAN, 1, 1});
    EXPECT_FALSE(w.Begin());
    w.SetSegment({-3, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.1f);
    ASSERT_TRUE(w.Begin());
    EXPECT_GE(w.GetBox().min.x, 0.0f);   // cut to the grid
}

TEST(m3dGRID_SHELL_WALKER, PointFormStartsWithTheNearestCells)
{
    m3dGRID g = MakeGrid(4, 1, 1, {0, 0, 0}, {4, 1, 1});
    m3dGRID_SHELL_WALKER w(g);
    // The point is in cell 1, 0.2 from cell 0 and 0.8 from cell 2, so the first round pairs 1 with
    // 0. Later rounds still reach the whole grid.
    w.SetPoint({1.2f, 0.5f, 0.5f});
    ASSERT_TRUE(w.Begin());
    auto rounds = Walk(w);
    ASSERT_GE(rounds.size(), 2u);
    EXPECT_EQ(std::set<int>(rounds[0].begin(), rounds[0].end()), (std::set<int>{0, 1}));
    std::set<int> all;
    for (const auto& r : rounds)
        all.insert(r.begin(), r.end());
    EXPECT_EQ(all.size(), 4u);
}

TEST(m3dGRID_SHELL_WALKER, TransformMovesTheBox)
{
    m3dGRID g = MakeGrid(10, 10, 10, {0, 0, 0}, {10, 10, 10});
    m3dMATR M;
    M.SetRotationZDeg(90.0f);
    // The shift acts after the turn, which maps (x, y) to (5 - y, x). The box's y range 1..2
    // becomes x 4..3, so minimum and maximum have to be sorted again.
    M.Translate(5, 0, 0, 2);

    m3dGRID_SHELL_WALKER box(g);
    box.SetBox({1, 1, 1}, {3, 2, 2});
    box.Transform(M);
    EXPECT_TRUE(m3dV::IsNear(box.GetBox().min, {3, 1, 1}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(box.GetBox().max, {4, 3, 2}, 1e-5f));

    // The sphere form keeps a cube of the former half x extent.
    m3dGRID_SPHERE_WALKER sphere(g);
    sphere.SetSphere({2, 2, 2}, 1.0f);
    // The centre goes to (3, 2, 2), and the cube reaches 1 to each side of it.
    sphere.Transform(M);
    EXPECT_TRUE(m3dV::IsNear(sphere.GetBox().min, {2, 1, 1}, 1e-5f));
    EXPECT_TRUE(m3dV::IsNear(sphere.GetBox().max, {4, 3, 3}, 1e-5f));
}

TEST(m3dGRID_SEGMENT_WALKER, StepsCellByCell)
{
    m3dGRID g = MakeGrid(4, 4, 1, {0, 0, 0}, {4, 4, 1});
    m3dGRID_SEGMENT_WALKER w(g);
    // The line is sqrt(5) long and crosses x = 1 at a quarter, y = 1 at half and x = 2 at three
    // quarters of its length. After each Next, GetDistance tells where the line leaves the cell
    // just returned; the last cell is never left.
    w.SetSegment({0.5f, 0.5f, 0.5f}, {2.5f, 1.5f, 0.5f});
    ASSERT_TRUE(w.Begin());
    const float len = std::sqrt(5.0f);
    struct {
        int i, j;
        float leave;
    } expect[] = {{0, 0, 0.25f * len}, {1, 0, 0.5f * len}, {1, 1, 0.75f * len}, {2, 1, m3dGRID_NEVER}};
    for (const auto& e : expect) {
        int idx = -1, count = 0;
        ASSERT_TRUE(w.Next(&idx, count, 1));
        EXPECT_EQ(count, 1);
        EXPECT_EQ(idx, g.GetIndex(e.i, e.j, 0));
        EXPECT_NEAR(w.GetDistance(), e.leave, 1e-4f);
    }
    int idx, count;
    EXPECT_FALSE(w.Next(&idx, count, 1));
}

TEST(m3dGRID_SEGMENT_WALKER, ClipsToTheGridAndWalksBackwards)
{
    m3dGRID g = MakeGrid(4, 1, 1, {0, 0, 0}, {4, 1, 1});
    m3dGRID_SEGMENT_WALKER w(g);
    // Both ends are outside. Clipping starts the walk at x = 4, which counts as cell 3, and the
    // order follows the segment downwards.
    w.SetSegment({10, 0.5f, 0.5f}, {-10, 0.5f, 0.5f});
    ASSERT_TRUE(w.Begin());
    std::vector<int> cells;
    for (const auto& r : Walk(w))
        cells.insert(cells.end(), r.begin(), r.end());
    EXPECT_EQ(cells, (std::vector<int>{3, 2, 1, 0}));

    w.SetSegment({0.5f, 5, 0.5f}, {3.5f, 5, 0.5f});
    EXPECT_FALSE(w.Begin());   // misses the grid
    w.SetSegment({0.5f, 0.5f, 0.5f}, {INFINITY, 0.5f, 0.5f});
    EXPECT_FALSE(w.Begin());

    // A point-like segment reports its one cell.
    w.SetSegment({2.5f, 0.5f, 0.5f}, {2.5f, 0.5f, 0.5f});
    ASSERT_TRUE(w.Begin());
    auto rounds = Walk(w);
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0][0], 2);

    // Transform moves both ends before the walk.
    m3dMATR M;
    // Moves x from 2.5..5.5 to 0.5..3.5. Without the shift the walk could not reach cells 0 and 1.
    M.SetTranslation(-2, 0, 0);
    w.SetSegment({2.5f, 0.5f, 0.5f}, {5.5f, 0.5f, 0.5f});
    w.Transform(M);
    ASSERT_TRUE(w.Begin());
    cells.clear();
    for (const auto& r : Walk(w))
        cells.insert(cells.end(), r.begin(), r.end());
    EXPECT_EQ(cells, (std::vector<int>{0, 1, 2, 3}));
}
