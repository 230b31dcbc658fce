#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/colgeom/cgm_face_order.h"

namespace {

using ORDER_TRIANGLE = std::array<uint32_t, 3>;

// The triangles, each turned to start at its smallest index (a rotation
// keeps the winding), sorted.
std::vector<ORDER_TRIANGLE> OrderTriangles(const uint32_t* p, size_t n)
{
    std::vector<ORDER_TRIANGLE> out;
    for (size_t f = 0; f < n; ++f) {
        size_t k = 0;
        for (size_t c = 1; c < 3; ++c)
            if (p[3 * f + c] < p[3 * f + k])
                k = c;
        out.push_back({p[3 * f + k], p[3 * f + (k + 1) % 3], p[3 * f + (k + 2) % 3]});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A grid of cells x cells quads, two triangles each, rows in order.
std::vector<uint32_t> OrderGrid(uint32_t cells)
{
    std::vector<uint32_t> indices;
    const uint32_t row = cells + 1;
    for (uint32_t j = 0; j < cells; ++j)
        for (uint32_t i = 0; i < cells; ++i) {
            const uint32_t a = j * row + i;
            indices.insert(indices.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
        }
    return indices;
}

// Average transformed vertices per triangle through a FIFO cache.
double OrderAcmr(const dsVECTOR<uint32_t>& indices, size_t cacheSize)
{
    std::vector<uint32_t> fifo;
    size_t misses = 0;
    for (int32_t i = 0; i < indices.Count(); ++i) {
        if (std::find(fifo.begin(), fifo.end(), indices[i]) != fifo.end())
            continue;
        ++misses;
        fifo.push_back(indices[i]);
        if (fifo.size() > cacheSize)
            fifo.erase(fifo.begin());
    }
    return double(misses) / double(indices.Count() / 3);
}

// One triangle comes back as itself, perhaps rotated; the order keeps every
// triangle of a grid and, through a 32-entry FIFO, lowers its cache misses
// well below the row order (which loads every vertex twice); bad indices
// are refused.
TEST(CgmFaceOrder, OptimisedOrderKeepsEveryTriangleAndHitsTheCache)
{
    const uint32_t one[3] = {4, 9, 2};
    dsVECTOR<uint32_t> ordered;
    ASSERT_TRUE(cgmOptimizeTriangleOrder(1, one, 10, ordered));
    ASSERT_EQ(ordered.Count(), 3);
    EXPECT_EQ(OrderTriangles(ordered.Data(), 1), OrderTriangles(one, 1));

    const std::vector<uint32_t> grid = OrderGrid(40);
    const int32_t triangles = int32_t(grid.size() / 3);
    ASSERT_TRUE(cgmOptimizeTriangleOrder(triangles, grid.data(), 41 * 41, ordered));
    ASSERT_EQ(ordered.Count(), int32_t(grid.size()));
    EXPECT_EQ(OrderTriangles(ordered.Data(), size_t(triangles)), OrderTriangles(grid.data(), size_t(triangles)));
    dsVECTOR<uint32_t> rows;
    for (const uint32_t i : grid)
        rows.Push(i);
    EXPECT_LT(OrderAcmr(ordered, 32), 0.6);
    EXPECT_LT(OrderAcmr(ordered, 32), 0.6 * OrderAcmr(rows, 32));

    EXPECT_FALSE(cgmOptimizeTriangleOrder(triangles, grid.data(), 41 * 41 - 1, ordered));
    EXPECT_EQ(ordered.Count(), 0);
    EXPECT_FALSE(cgmOptimizeTriangleOrder(2, nullptr, 3, ordered));
    EXPECT_TRUE(cgmOptimizeTriangleOrder(0, nullptr, 0, ordered));
}

// A triangle that repeats a vertex is listed under each distinct vertex
// and emitted once; disconnected pieces are all emitted.
TEST(CgmFaceOrder, RepeatedVerticesAndSeparatePieces)
{
    const uint32_t indices[] = {0, 0, 1, 2, 3, 4, 5, 5, 5, 1, 0, 6, 7, 8, 9};
    dsVECTOR<uint32_t> ordered;
    ASSERT_TRUE(cgmOptimizeTriangleOrder(5, indices, 10, ordered));
    ASSERT_EQ(ordered.Count(), 15);
    EXPECT_EQ(OrderTriangles(ordered.Data(), 5), OrderTriangles(indices, 5));
}

// Unused vertices take the first numbers; the rest follow in order of first
// use, and the indices are rewritten.
TEST(CgmFaceOrder, RemapByFirstUse)
{
    std::vector<uint32_t> indices = {4, 2, 4, 0, 2, 5};
    dsVECTOR<int32_t> newToOld;
    EXPECT_EQ(cgmRemapVerticesByFirstUse(6, indices.data(), 6, newToOld), 4);
    ASSERT_EQ(newToOld.Count(), 6);
    EXPECT_EQ(std::vector<int32_t>(newToOld.Data(), newToOld.Data() + 6), (std::vector<int32_t>{1, 3, 4, 2, 0, 5}));
    EXPECT_EQ(indices, (std::vector<uint32_t>{2, 3, 2, 4, 3, 5}));

    std::vector<uint32_t> all = {2, 0, 1, 1, 2, 3};
    EXPECT_EQ(cgmRemapVerticesByFirstUse(6, all.data(), 4, newToOld), 4);
    EXPECT_EQ(all, (std::vector<uint32_t>{0, 1, 2, 2, 0, 3}));
    EXPECT_EQ(newToOld[0], 2);

    std::vector<uint32_t> outside = {0, 1, 6};
    EXPECT_EQ(cgmRemapVerticesByFirstUse(3, outside.data(), 6, newToOld), -1);
    EXPECT_EQ(outside, (std::vector<uint32_t>{0, 1, 6}));
    EXPECT_EQ(newToOld.Count(), 0);
}

// Strips: alternate triangles swap their first two corners; triangles that
// repeat an index are skipped.
TEST(CgmFaceOrder, StripToList)
{
    struct CASE {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> list;
    };
    const CASE cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 2, 3, 4, 5}, {0, 1, 2, 3, 2, 4, 3, 4, 5}},
        {{0, 1}, {}},
    };
    for (const CASE& test : cases) {
        dsVECTOR<uint16_t> out;
        EXPECT_EQ(cgmStripToList(int32_t(test.strip.size()), test.strip.data(), out), int32_t(test.list.size()));
        EXPECT_EQ(std::vector<uint16_t>(out.Data(), out.Data() + out.Count()), test.list);
    }
    dsVECTOR<uint16_t> out;
    EXPECT_EQ(cgmStripToList(5, nullptr, out), 0);
}

}   // namespace
