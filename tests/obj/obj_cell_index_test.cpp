// The cell index record: sizes, totals, the memory figure and walks.
#include "engine/obj/obj_cell_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/geom/cgm_grid.h"

namespace {

// A 2 x 2 x 1 grid of unit cells over (0, 0, 0) .. (2, 2, 1), ids below 5:
// cell 0 (x 0, y 0) lists 1 and 2, cell 1 (x 0, y 1) lists 2 and 3, cell 2
// lists 7 (out of range), cell 3 lists 4.
struct WALK_INDEX {
    objCELL_INDEX index;
    WALK_INDEX()
    {
        index.dims[0] = index.dims[1] = 2;
        index.dims[2] = 1;
        index.bounds.min = {0, 0, 0};
        index.bounds.max = {2, 2, 1};
        index.cellSize = {1, 1, 1};
        EXPECT_TRUE(index.Resize(4, 5, 6, 0, 0));
        const int32_t ranges[5] = {0, 2, 4, 5, 6};
        const uint16_t ids[6] = {1, 2, 2, 3, 7, 4};
        for (int i = 0; i < 5; ++i)
            index.ranges[i] = ranges[i];
        for (int i = 0; i < 6; ++i)
            index.ids[i] = ids[i];
    }
    // The ids a walk over the box visits, stopping after `limit`.
    std::vector<uint16_t> Walk(const m3dBOX& box, size_t limit = 100) const
    {
        struct VISIT {
            std::vector<uint16_t> ids;
            size_t limit;
        } visit{{}, limit};
        const m3dGRID grid = index.GetGrid();
        cgmGRID_BOX_VISITOR cells(grid, box);
        index.ChunkedWalk(
            cells,
            [](uint16_t id, void* argument) {
                VISIT& v = *static_cast<VISIT*>(argument);
                v.ids.push_back(id);
                return v.ids.size() < v.limit;
            },
            &visit);
        return visit.ids;
    }
};

TEST(ObjCellIndex, AWalkVisitsTheIdsOfItsCellsOnce)
{
    WALK_INDEX w;
    const m3dBOX column = {{0.1f, 0.1f, 0.1f}, {0.9f, 1.9f, 0.9f}};   // cells 0 and 1
    const m3dBOX all = {{-1, -1, -1}, {3, 3, 3}};
    EXPECT_EQ(w.Walk(column), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(w.Walk(all), (std::vector<uint16_t>{1, 2, 3, 4}));   // 7 is no id
    EXPECT_EQ(w.Walk(all, 2), (std::vector<uint16_t>{1, 2}));      // the visit stopped it
    EXPECT_TRUE(w.Walk({{5, 5, 5}, {6, 6, 6}}).empty());           // apart from the grid
    // A damaged record: a range running past the id list visits what is there.
    w.index.ranges[4] = 40;
    EXPECT_EQ(w.Walk(all), (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST(ObjCellIndex, AFreshIndexIsEmpty)
{
    const objCELL_INDEX index;
    EXPECT_EQ(index.CellCount(), 0);
    EXPECT_EQ(index.TotalIds(), 0);
    EXPECT_EQ(index.TotalSecondIds(), 0);
    EXPECT_EQ(index.MemorySize(), int64_t(sizeof(objCELL_INDEX)) + 4);
    EXPECT_EQ(index.flags, 0u);
    EXPECT_EQ(index.owner, nullptr);
    EXPECT_TRUE(index.IsValid());
}

// The flag bit of a range entry is the cell's, not part of its position.
TEST(ObjCellIndex, RangesIgnoreTheirFlagBit)
{
    objCELL_INDEX index;
    ASSERT_TRUE(index.Resize(2, 4, 5, 0, 0));
    index.ranges[0] = 0;
    index.ranges[1] = int32_t(0x80000003u);
    index.ranges[2] = 5;
    EXPECT_EQ(objCELL_INDEX::RangePosition(index.ranges[1]) - objCELL_INDEX::RangePosition(index.ranges[0]), 3);
    EXPECT_EQ(objCELL_INDEX::RangePosition(index.ranges[2]) - objCELL_INDEX::RangePosition(index.ranges[1]), 2);
    EXPECT_EQ(index.TotalIds(), 5);
    // Without any id values (n = 0) nothing is referenced.
    index.itemCount = 0;
    EXPECT_EQ(index.TotalIds(), 0);
}

TEST(ObjCellIndex, ResizeSetsSizesAndKeepsCapacity)
{
    objCELL_INDEX index;
    index.flags = objCELL_INDEX_SECOND_LEVEL;
    ASSERT_TRUE(index.Resize(10, 17, 30, 9, 40));
    EXPECT_EQ(index.ranges.Count(), 11);
    EXPECT_EQ(index.ids.Count(), 30);
    EXPECT_EQ(index.marks.Count(), 3);
    EXPECT_EQ(index.secondRanges.Count(), 31);
    EXPECT_EQ(index.secondIds.Count(), 40);
    EXPECT_EQ(index.secondItems.Count(), 18);
    EXPECT_EQ(index.secondMarks.Count(), 2);
    EXPECT_EQ(index.secondItemCount, 9);
    const int32_t rangeCapacity = index.ranges.Capacity();
    const int32_t idCapacity = index.ids.Capacity();

    ASSERT_TRUE(index.Resize(2, 17, 3, 9, 1));
    EXPECT_EQ(index.ranges.Count(), 3);
    EXPECT_EQ(index.ids.Count(), 3);
    EXPECT_EQ(index.secondIds.Count(), 1);
    EXPECT_EQ(index.ranges.Capacity(), rangeCapacity);
    EXPECT_EQ(index.ids.Capacity(), idCapacity);

    // A negative size changes nothing.
    EXPECT_FALSE(index.Resize(-1, 17, 3, 9, 1));
    EXPECT_EQ(index.ranges.Count(), 3);
}

TEST(ObjCellIndex, MemorySizeCountsBothLevels)
{
    objCELL_INDEX index;
    index.dims[0] = 2;
    index.dims[1] = 3;
    index.dims[2] = 1;
    ASSERT_TRUE(index.Resize(6, 20, 8, 0, 0));
    const int64_t own = int64_t(sizeof(objCELL_INDEX));
    EXPECT_EQ(index.MemorySize(), own + 20 / 8 + 4 * 7 + 2 * 8);

    index.flags = objCELL_INDEX_SECOND_LEVEL;
    ASSERT_TRUE(index.Resize(6, 20, 8, 12, 5));
    EXPECT_EQ(index.MemorySize(), own + 20 / 8 + 4 * 7 + 2 * 8 + 12 / 8 + 2 * 5 + 4 * 9 + 4 * 21);
    // Second ranges 0, 2, 2, 5, ...: the first TotalIds entries span 5.
    for (int32_t i = 0; i < index.secondRanges.Count(); ++i)
        index.secondRanges[i] = i == 0 ? 0 : i < 3 ? 2 : 5;
    index.ranges[0] = 0;
    for (int32_t i = 1; i < index.ranges.Count(); ++i)
        index.ranges[i] = 8;
    EXPECT_EQ(index.TotalIds(), 8);
    EXPECT_EQ(index.TotalSecondIds(), 5);
}

}   // namespace
