// The cell index record: sizes, totals and the memory figure.
#include "engine/obj/obj_cell_index.h"

#include <gtest/gtest.h>

namespace {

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
