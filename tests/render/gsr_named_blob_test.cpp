// Named level data blocks: release of one block and of the whole table.
#include <gtest/gtest.h>

#include "engine/render/gsr_named_blob.h"

TEST(NamedBlobTable, ReleaseFreesDataAndNameAndClearEmptiesTheTable)
{
    gsrNAMED_BLOB_TABLE& table = gsrGetNamedBlobTable();
    table.Clear();
    const uint8_t bytes[] = {1, 2, 3};
    gsrNAMED_BLOB* block = table.Add("shadow", bytes, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->data.Count(), 3);
    EXPECT_EQ(block->data[2], 3);
    EXPECT_EQ(table.Add("bad", nullptr, 4), nullptr);
    EXPECT_EQ(table.Add("bad", bytes, -1), nullptr);
    ASSERT_NE(table.Add("empty", nullptr, 0), nullptr);
    EXPECT_EQ(table.Count(), 2);

    dsNamedBlockRelease(*block);
    EXPECT_EQ(block->data.Count(), 0);
    EXPECT_TRUE(block->name.IsEmpty());

    table.Clear();
    EXPECT_EQ(table.Count(), 0);
}
